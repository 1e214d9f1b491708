#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
