/*
 * Drives a Kit through an in-memory back end, which supplies queued keys and counts bells,
 * suspends and resumes, to check the shared message row, the bell option and key reading without a
 * terminal.
 */
#include "platform/tui/kit.h"

#include <gtest/gtest.h>

#include "platform/tui/keys.h"

using namespace vosk::tui;

namespace {

TEST(Kit, StatusAndHintLinesShareRow23) {
    Kit kit(std::make_unique<MemoryBackend>());
    kit.showHint("hint text");
    EXPECT_EQ(kit.screen().rowText(23).substr(0, 9), "hint text");
    EXPECT_EQ(kit.screen().at(23, 0).attr, 3);
    kit.showStatus("STATUS: " + std::string(100, 'x'));
    EXPECT_TRUE(kit.statusUp());
    EXPECT_EQ(kit.screen().rowText(23), "STATUS: " + std::string(70, 'x') + "  "); // cut at 78
    EXPECT_EQ(kit.screen().at(23, 0).attr, 6);
    // The status only covers the hint: removing it brings the earlier text back without another
    // showHint.
    kit.removeStatus();
    EXPECT_EQ(kit.screen().rowText(23).substr(0, 9), "hint text");
    kit.showHint(std::string(90, 'h'), 22);
    // A hint may take 79 columns, one more than a status.
    EXPECT_EQ(kit.screen().rowText(23), std::string(79, 'h') + " ");
    EXPECT_EQ(kit.screen().at(23, 0).attr, 22);
}

TEST(Kit, BellRingsOnlyWithTheBellOption) {
    Kit kit(std::make_unique<MemoryBackend>());
    kit.bell();
    kit.bellOption = false;
    kit.bell();
    EXPECT_EQ(kit.memory()->bells(), 1);
}

TEST(Kit, KeyReadFillsTheRecordAndLeavingTheScreenComesBack) {
    Kit kit(std::make_unique<MemoryBackend>());
    kit.memory()->push({'a', key::kF10});
    EXPECT_EQ(kit.readKey(), 'a');
    EXPECT_EQ(kit.readKey(), key::kF10);
    EXPECT_EQ(kit.keyRecord.code, key::kF10);
    EXPECT_THROW(kit.readKey(), KeyQueueEmpty);
    // The callback runs after the suspend and before the resume, so it sees 1 * 10 + 0, and its
    // result is passed through.
    EXPECT_EQ(kit.leaveScreenFor([&] { return kit.memory()->suspends() * 10 + kit.memory()->resumes(); }), 10);
    EXPECT_EQ(kit.memory()->resumes(), 1);

    Kit headless(std::make_unique<MemoryBackend>(MemoryBackend::WhenEmpty::Escape));
    EXPECT_EQ(headless.readKey(), key::kEsc);
}

} // namespace
