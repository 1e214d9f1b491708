/*
 * Calls the installer's field validators one by one with values a user could type and checks the
 * verdict, the message shown and the questions asked. Free disk space comes from a replaceable
 * query, so the space cases do not depend on the machine. A validator can leave state behind for
 * another: a confirmed overwrite found by the root directory check frees the drive check from its
 * space requirement. The command line reader is tested last.
 */
#include "install_fixture.h"

#include "platform/disk_space.h"

#include <sys/stat.h>

using namespace vosk::install;
using namespace vosk::install::test;

namespace {

class ValidatorTest : public InstallFixture {
protected:
    // The query is shared by the whole program, so it is reset in the destructor, which runs after
    // a failed assertion too, and later tests do not inherit it.
    ~ValidatorTest() override { vosk::setFreeSpaceQueryForTest({}); }
    // The value is copied into the function because the function outlives this call; nullopt plays
    // a query that failed.
    void freeBytes(std::optional<uint64_t> bytes) {
        vosk::setFreeSpaceQueryForTest([bytes](const std::string &) { return bytes; });
    }
};

struct DriveCase {
    const char *drive;
    bool noSpaceCheck;
    std::optional<uint64_t> free;
    bool valid;
    const char *message; // "" for none
};

TEST_F(ValidatorTest, DriveField) {
    // The letter is judged before the space: B is refused even with the space check off. Drive Q
    // fails although the query would report plenty. The last case needs a lower-case c, because
    // the check after the loop looks at the letter it leaves.
    const DriveCase cases[] = {
        {"a", false, 1ull << 40, false, "Error: Install to Floppy Drive A is not allowed"},
        {"B", true, 1ull << 40, false, "Error: Install to Floppy Drive B is not allowed"},
        {"1", false, 1ull << 40, false, "Error: Drive character '1' must be Alphabetic"},
        {"", false, 1ull << 40, false, "Error: Drive character ' ' must be Alphabetic"},
        {"d", true, std::nullopt, true, ""},   // "-N": no look at the space
        {"c", false, 6000000000ull, true, ""}, // above 32 bits counts as free
        {"c", false, std::nullopt, false, "Error: Get Disk Space on Drive C"},
        {"q", false, 1ull << 40, false, "Error: Get Disk Space on Drive Q"}, // no such drive
        {"c", false, 4999999, false, "Error: Insufficient Disk space on Drive C"},
    };
    for (const DriveCase &c : cases) {
        SCOPED_TRACE(c.drive);
        ui_.messages.clear();
        installer_.values.drive = c.drive;
        installer_.freeSpaceCheck = !c.noSpaceCheck;
        freeBytes(c.free);
        EXPECT_EQ(installer_.ValDrive(), c.valid);
        // An empty list is compared as "", so a valid drive must also show no message.
        EXPECT_EQ(ui_.messages.empty() ? "" : ui_.messages.back(), std::string(c.message));
    }
    EXPECT_EQ(installer_.values.drive, "C"); // upper-cased
}

TEST_F(ValidatorTest, LowSpaceAsksAndAnOverwriteSkipsTheCheck) {
    freeBytes(1000);
    // Each call with too little space takes one answer: the first declines, the second accepts the
    // drive all the same.
    ui_.diskSpaceAnswers = {'N', 'y'};
    EXPECT_FALSE(installer_.ValDrive());
    ASSERT_EQ(ui_.diskSpaceShown.size(), 1u);
    EXPECT_EQ(ui_.diskSpaceShown[0].availableBytes, 1000u);
    // Whole blocks are counted, rounded down, and the block size is taken from the result because
    // it may differ between file systems.
    EXPECT_EQ(ui_.diskSpaceShown[0].freeBlocks, 1000u / ui_.diskSpaceShown[0].blockSize);
    EXPECT_TRUE(installer_.ValDrive());

    // An installation already there needs no space.
    dir_.write("c/VOSKAN/DAT/(c)-copr.txt", "(c)\n");
    // Space is still 1000 bytes and the answers are used up, so another question would be declined
    // and the call would fail.
    EXPECT_TRUE(installer_.ValDrive());
    EXPECT_EQ(ui_.diskSpaceShown.size(), 2u);

    // After a Y to an overwrite question no space is required.
    std::filesystem::remove(dir_ / "c/VOSKAN/DAT/(c)-copr.txt");
    freeBytes(0);
    installer_.overwriteConfirmed = true;
    EXPECT_TRUE(installer_.ValDrive());
    EXPECT_EQ(ui_.diskSpaceShown.size(), 2u);
}

TEST_F(ValidatorTest, RootField) {
    // Faults are collected instead of stopping at the first: "C:X" gets both messages, in this
    // order. Blanks after the closing backslash do no harm.
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"C:\\X\\", {"Error: Remove Drive Designator 'C:' from root directory definition"}},
        {"\\X", {"Error: Root directory definition must end in '\\'"}},
        {"C:X",
         {"Error: Remove Drive Designator 'C:' from root directory definition",
          "Error: Root directory definition must end in '\\'"}},
        {"\\X\\   ", {}},
    };
    for (const auto &[root, messages] : cases) {
        SCOPED_TRACE(root);
        ui_.messages.clear();
        installer_.values.root = root;
        EXPECT_EQ(installer_.ValRoot(), messages.empty());
        EXPECT_EQ(ui_.messages, messages);
    }

    // "EXE\VOSKAN.EXE" finds the installed launcher EXE/VOSKAN.
    installer_.values.root = "\\VOSKAN\\";
    dir_.write("c/VOSKAN/EXE/VOSKAN", "#!/bin/sh\n");
    ::chmod((dir_ / "c/VOSKAN/EXE/VOSKAN").c_str(), 0755);
    // The first call is declined and leaves the flag unset; the second accepts and sets it. Both
    // calls ask, so the kind is recorded twice.
    ui_.confirmAnswers = {'N', 'Y'};
    EXPECT_FALSE(installer_.ValRoot());
    EXPECT_EQ(ui_.messages.back(), "Warning: VOSKAN Software already installed");
    EXPECT_FALSE(installer_.overwriteConfirmed);
    EXPECT_TRUE(installer_.ValRoot());
    EXPECT_TRUE(installer_.overwriteConfirmed);
    EXPECT_EQ(ui_.confirmKinds, (std::vector<int>{kConfirmSoftware, kConfirmSoftware}));
}

TEST_F(ValidatorTest, BootDirectoryMustExist) {
    installer_.values.bootDir = "C:\\";
    EXPECT_TRUE(installer_.ValCommandCom());
    installer_.values.bootDir = "C:\\NOPE";
    EXPECT_FALSE(installer_.ValCommandCom());
    // The expected text ends in a blank, which the comparison needs.
    EXPECT_EQ(ui_.messages.back(), "Error: Directory C:\\NOPE not found ");
}

TEST_F(ValidatorTest, AlternativeFileNames) {
    dir_.write("c/AUTOEXEC.V94", "old\n");
    installer_.values.autoexecFile = "AUTO_X.V94";
    // Field 7 is checked against autoexecFile and autoexecAnswer, field 9 further down against the
    // config pair.
    EXPECT_FALSE(installer_.ValFileOut(7));
    EXPECT_EQ(ui_.messages.back(), "Error: Character '_' is not allowed in file name");

    installer_.values.autoexecFile = "AUTOEXEC.V94";
    EXPECT_TRUE(installer_.ValFileOut(7)); // answer Y: an existing file is fine
    EXPECT_TRUE(ui_.confirmKinds.empty());

    // Only with an answer of n will the alternative file be wanted, so now the existing one needs
    // a confirmation.
    installer_.values.autoexecAnswer = "n";
    ui_.confirmAnswers = {'N', 'Y'};
    EXPECT_FALSE(installer_.ValFileOut(7));
    EXPECT_EQ(ui_.messages.back(), "Warning: File AUTOEXEC.V94 already exists");
    EXPECT_TRUE(installer_.ValFileOut(7));
    EXPECT_EQ(ui_.confirmKinds, (std::vector<int>{kConfirmFile, kConfirmFile}));

    installer_.values.configAnswer = "N";
    installer_.values.configFile = "CONFIG.V94";
    EXPECT_TRUE(installer_.ValFileOut(9)); // no such file
}

TEST_F(ValidatorTest, CommandLine) {
    // The first entry is the program name. The switch works in lower case, the drive gets a
    // backslash, and the further word does not replace it.
    const char *argv[] = {"install", "-n", "B:", "other"};
    installer_.readCommandLine(4, const_cast<char **>(argv));
    EXPECT_FALSE(installer_.freeSpaceCheck);
    EXPECT_EQ(installer_.sourceDrive, "B:\\");
}

} // namespace
