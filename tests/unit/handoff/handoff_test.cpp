/*
 * Checks how a program passes the path and arguments of the next program to its launcher, through
 * a 256-byte file named by an environment variable. handOverChain plays the finishing program and
 * writes the record; HandoffArea plays the launcher, which creates the file, sets the variable and
 * reads the record back. A second file, held by ChainDirectory, carries the working directory, and
 * failing to record it fails the hand-over as well. The variables belong to the whole process, so
 * the tests clear them before they end; otherwise a later test would find a stale file name.
 */
#include "common/handoff/handoff_writer.h"
#include "platform/chain_directory.h"
#include "platform/handoff_area.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

using namespace vosk;

namespace {

// Overwrites the record in place and neither creates nor shortens the file, so the area must
// already exist at full size.
void writeRaw(const std::string &file, const ChainHandoff &area) {
    int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, &area, sizeof area, 0), ssize_t(sizeof area));
    close(fd);
}

// Takes the whole record, including what lies behind the terminators, so that leftovers from an
// earlier record show up in a comparison.
std::string bytes(const ChainHandoff &area) {
    return std::string(reinterpret_cast<const char *>(&area), sizeof area);
}

// A launcher's area for each test; VOSK_HANDOFF names it while it lives.
class HandoffTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv(kHandoffVariable); }
    HandoffArea area_;
};

TEST_F(HandoffTest, RecordLayout) {
    ASSERT_TRUE(area_.ok());
    ASSERT_EQ(handOverChain("<end>", {}), 0);
    std::string end = bytes(area_.read());
    EXPECT_EQ(end.substr(0, 5), "<end>");
    // 5 characters and 251 zeros make up the 256 bytes: the unused rest of both fields is cleared.
    EXPECT_EQ(end.substr(5), std::string(251, '\0'));

    ASSERT_EQ(handOverChain("/x/VOSKMENU.EXE", {"-R", "5"}), 0);
    ChainHandoff next = area_.read();
    EXPECT_STREQ(next.path, "/x/VOSKMENU.EXE");
    // One blank follows each argument, the last included, and then comes the terminator.
    EXPECT_EQ(std::string(next.tail, 6), std::string("-R 5 \0", 6));
    // An argument of blanks only is written and vanishes in the splitting.
    ASSERT_EQ(handOverChain("p", {"-R", "1", " ", "-D"}), 0);
    // The blank argument adds itself and its own separator to the one after "1", which makes three
    // blanks.
    EXPECT_STREQ(area_.read().tail, "-R 1   -D ");
}

TEST_F(HandoffTest, LimitsAreKeptWholeOrRefused) {
    // Both fields hold 128 bytes, so 127 characters and the terminator fill one exactly.
    const std::string path127(127, 'p'), word63(63, 'w');
    // An empty argument still costs its separator: 64 + 63 + 1 = 128 is one too many. A blank
    // inside an argument is refused since it would split in two, while blanks at either end are
    // accepted.
    struct Case {
        std::string path;
        std::vector<std::string> args;
        const char *refusal; // null: accepted
    } cases[] = {
        {path127, {}, nullptr},
        {path127 + "p", {}, "Hand-off refused: program path is longer than 127 characters\n"},
        {"p", {word63, std::string(62, 'w')}, nullptr}, // 64 + 63 = 127 with the blanks
        {"p", {word63, word63}, "Hand-off refused: argument list is longer than 127 characters\n"},
        {"p", {word63, std::string(62, 'w'), ""}, "Hand-off refused: argument list is longer than 127 characters\n"},
        {"p", {"a b"}, "Hand-off refused: argument 'a b' holds a blank\n"},
        {"p", {"x", "a\tb"}, "Hand-off refused: argument 'a\tb' holds a blank\n"},
        {"p", {" lead", "trail\t"}, nullptr},
    };
    for (const auto &c : cases) {
        ChainHandoff before;
        // A known non-zero filling lets the refused cases prove that no byte changed. The two
        // terminators keep the strings bounded when read.
        std::memset(&before, 'z', sizeof before);
        before.path[127] = before.tail[127] = '\0';
        writeRaw(area_.name(), before);
        testing::internal::CaptureStderr();
        int code = handOverChain(c.path, c.args);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.refusal == nullptr) {
            EXPECT_EQ(code, 0) << c.path << err;
            EXPECT_EQ(area_.read().path, c.path);
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(err, c.refusal);
            EXPECT_EQ(bytes(area_.read()), bytes(before)) << "area touched by a refused hand-over";
        }
    }
}

TEST_F(HandoffTest, ShortenedAreaReadsAsZerosAndIsMadeWhole) {
    ASSERT_EQ(handOverChain("next", {"a"}), 0);
    // Leaves just "nex" in the file. The reader must supply zeros for the missing 253 bytes, and
    // it also brings the file back to 256.
    ASSERT_EQ(truncate(area_.name().c_str(), 3), 0);
    ChainHandoff got = area_.read();
    EXPECT_EQ(std::string(got.path, 4), std::string("nex\0", 4));
    EXPECT_EQ(got.tail[0], '\0');
    struct stat st;
    ASSERT_EQ(stat(area_.name().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 256);
    area_.clearPath();
    EXPECT_EQ(area_.read().path[0], '\0');
}

// VOSK_HANDOFF naming anything but what a launcher makes (a file of this
// user, mode 0600, 256 bytes) is refused, and that file keeps its bytes.
TEST(HandoffArea, OnlyALaunchersAreaIsTaken) {
    test::ScratchDir dir;
    const std::string bytes256(256, 'u');
    // Each file breaks one condition: the first two and the last have a wrong mode, the other two
    // a wrong size.
    struct Case {
        const char *name;
        std::string bytes;
        mode_t mode;
    } cases[] = {
        {"notes.txt", bytes256, 0644},      {"open.txt", bytes256, 0666}, {"short.txt", "user's text", 0600},
        {"long.txt", bytes256 + "u", 0600}, {"exec.txt", bytes256, 0700},
    };
    auto refused = [](const std::string &path) {
        setenv(kHandoffVariable, path.c_str(), 1);
        testing::internal::CaptureStderr();
        const int code = handOverChain("/x/VOSKMENU.EXE", {"-R", "1"});
        const std::string err = testing::internal::GetCapturedStderr();
        unsetenv(kHandoffVariable);
        EXPECT_EQ(code, 1) << path;
        EXPECT_EQ(err, "Hand-off failed: cannot open the hand-off area '" + path + "'\n");
    };
    for (const Case &c : cases) {
        dir.write(c.name, c.bytes);
        // Set explicitly because the mode given at creation depends on the umask.
        ASSERT_EQ(chmod((dir / c.name).c_str(), c.mode), 0);
        refused(dir / c.name);
        EXPECT_EQ(dir.read(c.name), c.bytes) << c.name;
    }
    // This file would be accepted under its own name, so the refusal below is due to the link
    // alone.
    dir.write("area", std::string(256, '\0'));
    ASSERT_EQ(chmod((dir / "area").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir / "area").c_str(), (dir / "link").c_str()), 0);
    refused(dir / "link");
    // Opening a FIFO for writing can wait for a reader, so this also shows that the refusal
    // returns instead of hanging.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    refused(dir / "fifo");
    EXPECT_EQ(dir.read("area"), std::string(256, '\0'));

    // The counter-check: the file the link pointed to is taken when named directly. 15 is the
    // length of the path.
    setenv(kHandoffVariable, (dir / "area").c_str(), 1);
    EXPECT_EQ(handOverChain("/x/VOSKMENU.EXE", {"-R", "1"}), 0);
    unsetenv(kHandoffVariable);
    EXPECT_EQ(dir.read("area").substr(0, 15), "/x/VOSKMENU.EXE");
}

// With the variable unset there is no launcher to tell. The hand-over still succeeds and prints
// the command, with the arguments joined as they would be in the record.
TEST(HandoffWithoutArea, NamesTheNextProgramOnStandardOutput) {
    unsetenv(kHandoffVariable);
    testing::internal::CaptureStdout();
    EXPECT_EQ(handOverChain("/x/VOSKMENU.EXE", {"-R", "1", " ", "-D"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Next program: \"/x/VOSKMENU.EXE\" arguments: \"-R 1   -D \"\n");
}

TEST(HandoffArea, RemovedWhenTheLauncherEnds) {
    // Copied out of the block, because the area and its name are gone when the removal is checked.
    std::string name;
    {
        HandoffArea area;
        ASSERT_TRUE(area.ok());
        name = area.name();
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        // The mask drops the file-type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(std::string(std::getenv(kHandoffVariable)), name);
    }
    EXPECT_NE(access(name.c_str(), F_OK), 0);
    unsetenv(kHandoffVariable);
}

// The launcher's directory file beside the area: the hand-over records where
// the program is, the launcher reads it back.
TEST(ChainDirectory, HandOverRecordsTheCurrentDirectory) {
    HandoffArea area;
    {
        // The inner block ends the directory file's life before the area's.
        ChainDirectory directory;
        ASSERT_TRUE(directory.ok());
        const std::string name = directory.name();
        EXPECT_FALSE(directory.recorded());
        ASSERT_EQ(handOverChain("next", {"a"}), 0);
        EXPECT_EQ(directory.recorded(), std::filesystem::current_path().string());
        directory.clear();
        EXPECT_FALSE(directory.recorded());
        // What is no absolute path is not taken.
        int fd = open(name.c_str(), O_WRONLY);
        // Written straight into the file after clear(), past the code that records a directory, so
        // recorded() itself has to reject the relative path.
        ASSERT_EQ(pwrite(fd, "rel/dir", 7, 0), 7);
        close(fd);
        EXPECT_FALSE(directory.recorded());
    }
    unsetenv(kWorkDirVariable);
    unsetenv(kHandoffVariable);
}

// A directory file that others could read or write, or no regular file, is
// refused, and so is the hand-over: the area stays as it was.
TEST(ChainDirectory, AFileOthersMayUseIsRefused) {
    HandoffArea area;
    char pattern[] = "/tmp/vosk_workdir_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, open644 = dir + "/open", link = dir + "/link";
    std::FILE *f = std::fopen(open644.c_str(), "w");
    std::fputs("kept", f);
    std::fclose(f);
    chmod(open644.c_str(), 0644);
    symlink(open644.c_str(), link.c_str());
    // In turn a regular file with mode 0644, a link to it, and a directory.
    for (const std::string &file : {open644, link, dir}) {
        setenv(kWorkDirVariable, file.c_str(), 1);
        std::string failure;
        EXPECT_FALSE(recordChainDirectory(failure)) << file;
        EXPECT_EQ(failure, "cannot record the working directory in '" + file + "'");
        // Starts each round with an empty path, so that a "next" written in spite of the refusal
        // would show.
        area.clearPath();
        testing::internal::CaptureStderr();
        EXPECT_EQ(handOverChain("next", {}), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Hand-off failed: " + failure + "\n");
        EXPECT_EQ(area.read().path[0], '\0');
    }
    std::FILE *kept = std::fopen(open644.c_str(), "r");
    EXPECT_EQ(std::fgetc(kept), 'k') << "a refused file is left as it was";
    std::fclose(kept);
    unsetenv(kWorkDirVariable);
    std::string failure;
    EXPECT_TRUE(recordChainDirectory(failure)) << "a program run alone records nothing";
    std::filesystem::remove_all(dir);
    unsetenv(kHandoffVariable);
}

} // namespace
