#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using namespace vosk;
using vosk::test::ScratchDir;

namespace {

size_t entryCount(const fs::path &dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(WholeFileTest, CommitReplacesTheTargetAndLeavesNoTemporary) {
    ScratchDir dir;
    dir.write("setup.vkn", "old\n");
    {
        WholeFileWriter writer(dir / "setup.vkn");
        ASSERT_TRUE(writer.isOpen());
        std::fputs("new\n", writer.stream());
        EXPECT_EQ(dir.read("setup.vkn"), "old\n"); // nothing visible before the commit
        EXPECT_TRUE(writer.commit());
    }
    EXPECT_EQ(dir.read("setup.vkn"), "new\n");
    EXPECT_EQ(entryCount(dir.path()), 1u);
    EXPECT_EQ(fs::status(dir / "setup.vkn").permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

// The file ends with the permissions any new file gets, whatever the
// permissions of the one it replaces.
TEST(WholeFileTest, TheWrittenFileHasThePermissionsTheUmaskGives) {
    ScratchDir dir;
    dir.write("out.jed", "old\n");
    fs::permissions(dir / "out.jed", fs::perms::owner_read);
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        const mode_t before = ::umask(mask);
        EXPECT_TRUE(writeWholeFile(dir / "out.jed", "new\n"));
        ::umask(before);
        EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "out.jed").permissions()), 0666 & ~mask) << std::oct << mask;
    }
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(WholeFileTest, AbandonedOrFailedWriteKeepsTheOldFile) {
    ScratchDir dir;
    dir.write("setup.vkn", "old\n");
    {
        WholeFileWriter writer(dir / "setup.vkn");
        std::fputs("half", writer.stream());
    } // no commit
    EXPECT_EQ(dir.read("setup.vkn"), "old\n");
    EXPECT_EQ(entryCount(dir.path()), 1u);

    // The rename fails when the target is a directory.
    fs::create_directory(dir / "taken");
    dir.write("taken/x", "");
    WholeFileWriter writer(dir / "taken");
    ASSERT_TRUE(writer.isOpen());
    EXPECT_FALSE(writer.commit());
    EXPECT_EQ(entryCount(dir.path()), 2u);

    EXPECT_FALSE(WholeFileWriter(dir / "missing/dir/file").isOpen());
    EXPECT_FALSE(writeWholeFile(dir / "missing/dir/file", "x"));
    EXPECT_TRUE(writeWholeFile(dir / "new.txt", "abc"));
    EXPECT_EQ(dir.read("new.txt"), "abc");
}

TEST(WholeFileTest, ExitRemovesAPendingTemporary) {
    ScratchDir dir;
    EXPECT_EXIT(
        {
            auto *writer = new WholeFileWriter(dir / "out.txt"); // never committed nor destroyed
            std::fputs("x", writer->stream());
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(entryCount(dir.path()), 0u);
}

// A signal that stops the run while an output is written leaves neither a
// temporary nor a changed target, and still ends the process by itself.
TEST(WholeFileTest, AStopSignalRemovesThePendingTemporaries) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        ScratchDir dir;
        dir.write("out.rpt", "old\n");
        EXPECT_EXIT(
            {
                WholeFileWriter report(dir / "out.rpt");
                WholeFileWriter timing(dir / "out.tal");
                std::fputs("new\n", report.stream());
                std::fflush(report.stream());
                kill(getpid(), sig);
            },
            ::testing::KilledBySignal(sig), "")
            << strsignal(sig);
        EXPECT_EQ(entryCount(dir.path()), 1u) << strsignal(sig);
        EXPECT_EQ(dir.read("out.rpt"), "old\n");
    }
}

void exitFromHandler(int) {
    _exit(42);
}

// A handler the process had before the first temporary (a terminal's
// restore, say) still runs, after the temporaries are gone.
TEST(WholeFileTest, AnEarlierHandlerRunsAfterTheCleanUp) {
    // A fresh process, with no handler of ours yet. It runs this test from
    // the start, so it is told the parent's directory.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<ScratchDir> own;
    if (std::getenv("VOSK_TEST_WRITE_DIR") == nullptr) {
        own.emplace();
        setenv("VOSK_TEST_WRITE_DIR", own->path().c_str(), 1);
    }
    const fs::path dir = std::getenv("VOSK_TEST_WRITE_DIR");
    EXPECT_EXIT(
        {
            signal(SIGTERM, exitFromHandler);
            WholeFileWriter writer((dir / "out.prd").string());
            kill(getpid(), SIGTERM);
        },
        ::testing::ExitedWithCode(42), "");
    unsetenv("VOSK_TEST_WRITE_DIR");
    EXPECT_EQ(entryCount(dir), 0u);
}

} // namespace
