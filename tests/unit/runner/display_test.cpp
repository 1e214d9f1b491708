/*
 * Drives the runner's display without a terminal: keys are queued in a memory backend, the display
 * or a whole Runner job consumes them, and the tests read back screen rows, colours, bell counts
 * and keys left over. The key queue and bell count belong to the backend, so they carry on from
 * one call to the next within a test.
 */
#include "chain/runner/runner.h"
#include "chain/runner/runner_display.h"
#include "platform/tui/keys.h"
#include "platform/tui/kit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vosk;
using namespace vosk::tui;

namespace {

// A runner display over a memory kit that the test keeps a handle on.
struct MemoryDisplay {
    // The raw pointer is taken before the kit is moved into the display. It stays valid only while
    // that display lives, whoever owns it.
    explicit MemoryDisplay(int topL) {
        auto kit = std::make_unique<Kit>(std::make_unique<MemoryBackend>());
        kit_ = kit.get();
        display = makeKitDisplay(std::move(kit), topL);
    }
    MemoryBackend &keys() { return *kit_->memory(); }
    std::string row(int r) const { return kit_->screen().rowText(r); }
    Cell at(int r, int c) const { return kit_->screen().at(r, c); }
    std::unique_ptr<RunnerDisplay> display;
    Kit *kit_;
};

// The poll empties the queue: the 'a' behind Esc is swallowed too. An empty queue answers false at
// once instead of waiting.
TEST(RunnerDisplay, EscapePollReadsEveryWaitingKey) {
    MemoryDisplay d(0);
    d.keys().push({key::kEsc, 'a'});
    EXPECT_TRUE(d.display->escapeWaiting());
    EXPECT_EQ(d.keys().pending(), 0u);
    d.keys().push({'a', key::kDown});
    EXPECT_FALSE(d.display->escapeWaiting());
    EXPECT_FALSE(d.display->escapeWaiting());
}

TEST(RunnerDisplay, StatusLineAndResultWindow) {
    MemoryDisplay d(6);
    // The text is cut to 78 of the 80 columns, leaving the last two blank.
    d.display->showStatus(std::string(90, 'x'), 6);
    EXPECT_EQ(d.row(23), std::string(78, 'x') + "  ");
    EXPECT_EQ(d.at(23, 0).attr, 6);
    for (int i = 0; i < 20; ++i)
        d.display->resultLine("line " + std::to_string(i));
    // 17 rows from row 5, column 1: the last 17 lines remain.
    EXPECT_EQ(d.row(5).substr(0, 8), " line 3 ");
    EXPECT_EQ(d.row(21).substr(0, 9), " line 19 ");
    EXPECT_EQ(d.at(5, 1).attr, 21);
    // The row between the result window and the status line must stay untouched when the window
    // scrolls.
    EXPECT_EQ(d.row(22), std::string(80, ' '));
}

TEST(RunnerDisplay, ViewerKeys) {
    char pattern[] = "/tmp/vosk_viewer_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path file = fs::path(pattern) / "TEST.LOG";
    {
        std::ofstream out(file);
        for (int i = 1; i <= 30; ++i)
            out << "line " << i << (i == 2 ? "\tafter a tab" : "") << "\n";
    }
    MemoryDisplay d(0);
    auto &k = d.keys();
    // Up on the first line rings, Left is ignored, Down on the last line, 'x' and F1 ring, Esc ends.
    k.push({key::kUp, key::kDown, key::kDown, key::kLeft, key::kPgDn, key::kEnd, key::kDown, 'x', key::kF1, key::kEsc});
    d.display->viewFile("TEST.LOG", file.string());
    EXPECT_EQ(k.bells(), 4);
    EXPECT_EQ(k.pending(), 0u);
    // The two control bytes are the up and down arrows of the PC character set.
    EXPECT_EQ(d.row(23).substr(0, 56), "<\x18\x19,PgUp,PgDn,Home,End> scroll,<Esc> exit. FILE=TEST.LOG");
    EXPECT_EQ(d.at(23, 0).attr, 1);
    // The viewer is down again after Esc.
    EXPECT_EQ(d.row(3), std::string(80, ' '));

    // PgUp and Home go back up; Up on the first line rings again; Enter ends.
    k.push({key::kPgUp, key::kHome, key::kUp, key::kEnter});
    d.display->viewFile("TEST.LOG", file.string());
    // The count runs on from the first view, 4 + 1 = 5, so PgUp and Home did not ring.
    EXPECT_EQ(k.bells(), 5);
    fs::remove_all(pattern);
}

TEST(RunnerDisplay, ReportsWaitForAKeyOnTheStatusLine) {
    char pattern[] = "/tmp/vosk_runner_screen_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path old = fs::current_path();
    fs::current_path(pattern);
    std::ofstream("design.TRE") << "TREE FLGXXX\n";
    // Too long for the status line, so the front of the path gives way to "..." while the program
    // name and the instruction stay whole.
    const std::string deep = "/a/long/way/down/to/where/the/programs/are/";
    struct Case {
        const char *code;
        std::string directory;
        std::string status; // the whole instruction always shows
    } cases[] = {
        {"1", "/nowhere/", "STATUS: /nowhere/VOSKBPP.EXE      not found!    Press a key to return"},
        {"1", deep, "STATUS: ...e/programs/are/VOSKBPP.EXE      not found!    Press a key to return"},
        {"7", "/nowhere/", "STATUS: No program for program code 7.    Press a key to return"},
    };
    for (const auto &c : cases) {
        MemoryDisplay d(6);
        d.keys().push('x');
        // The display moves into the runner, and the screen checks below still work because the
        // runner outlives them within this pass.
        Runner runner({"VOSKSP", "Man", "1", "6", "design.pds", "00", "VOSK835", "T", c.code, "N"},
                      std::move(d.display));
        runner.setProgramDirectory(c.directory);
        Handover h = runner.runJob();
        EXPECT_EQ(d.row(23).substr(0, c.status.size()), c.status);
        EXPECT_LE(c.status.size(), 78u);
        EXPECT_EQ(d.at(23, 0).attr, 6);
        EXPECT_EQ(d.keys().bells(), 1);
        EXPECT_EQ(d.keys().pending(), 0u) << "the report waits for a key";
        EXPECT_FALSE(runner.continueFlag());
        // After the failed step control goes back to the menu, with the full directory and not the
        // shortened one shown.
        EXPECT_EQ(h.path, c.directory + "VOSKMENU.EXE");
        EXPECT_EQ(h.args, (std::vector<std::string>{"-R", "1", " "}));
    }
    fs::current_path(old);
    fs::remove_all(pattern);
}

} // namespace
