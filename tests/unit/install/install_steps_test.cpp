/*
 * Runs the installer's steps without a form, on scratch directories that stand for the drives. A
 * test lays out disks or old files, sets the installer's values and queues keys and answers on the
 * scripted UI, then compares the result, the log, the prompts and the files left on the drive.
 * runInstallSteps() gives -1 when it completes, 0 when the user aborts or unzip isn't found, and 1
 * when an extraction stops it. writeDefaultSetup() counts differently: 0 is success and -1 a
 * failure.
 */
#include "install_fixture.h"

#include <sys/stat.h>

#include <algorithm>

using namespace vosk::install;
using namespace vosk::install::test;

namespace {

class InstallStepsTest : public InstallFixture {
protected:
    // A prompt must match as a whole, blanks included, while logged() accepts any part of the
    // collected log.
    bool prompted(const std::string &text) const {
        return std::find(ui_.prompts.begin(), ui_.prompts.end(), text) != ui_.prompts.end();
    }
    bool logged(const std::string &text) const { return ui_.logText.find(text) != std::string::npos; }
};

TEST_F(InstallStepsTest, DirectoriesAreMadeOnceAndNamedInDosForm) {
    // The result counts the directories newly made: C:\VOSKAN and its DOC make 2, and the repeated
    // call makes 0.
    EXPECT_EQ(installer_.makeDirectoryPath("C:\\VOSKAN\\DOC"), 2);
    EXPECT_EQ(ui_.logText, "directory C:\\VOSKAN created\ndirectory C:\\VOSKAN\\DOC created\n");
    EXPECT_EQ(installer_.makeDirectoryPath("C:\\VOSKAN\\DOC"), 0);
    EXPECT_TRUE(cHas("VOSKAN/DOC"));
}

TEST_F(InstallStepsTest, FullInstallationFromTheDiskSet) {
    makeDiskSet();
    // An old settings file in the root of C, which the run has to remove.
    dir_.write("c/global.vkn", "[VERSION]=VOSKAN 1.3\n");
    EXPECT_EQ(installer_.runInstallSteps(), -1);
    // The five are C:\VOSKAN itself and its EXAMPLES, DOC, DAT and EXE.
    EXPECT_TRUE(logged("directory C:\\VOSKAN\\EXAMPLES created\n\nnumber of directories created = 5\n"));
    EXPECT_TRUE(logged("\nDe-Archiving examples:    *.* --> C:\\VOSKAN\\EXAMPLES\n"));
    EXPECT_TRUE(logged("\nDe-Archiving exe-2:    *.* --> C:\\VOSKAN\\EXE\n"));
    EXPECT_TRUE(prompted("Installing software . . .                          [Press <Esc> to abort]"));
    EXPECT_EQ(installer_.diskNumber, 3);
    EXPECT_EQ(c("VOSKAN/README.TXT"), "read me\n");
    EXPECT_EQ(c("VOSKAN/FORM.TXT"), "form\n");
    EXPECT_EQ(c("VOSKAN/DAT/voskan.scr"), "scr");
    EXPECT_EQ(c("VOSKAN/EXAMPLES/counter4.pla"), "pla\n");
    EXPECT_EQ(c("VOSKAN/DOC/devices.md"), "doc\n");
    EXPECT_EQ(c("VOSKAN/DAT/(c)-copr.txt"), "(c)\n");
    EXPECT_TRUE(cHas("VOSKAN/EXE/VOSKAN") && cHas("VOSKAN/EXE/VOSKFITR") && cHas("VOSKAN/EXE/VOSK755.BSM"));
    EXPECT_EQ(c("VOSKAN/DAT/SETUP.VKN"), dir_.readFile(VOSK_SOURCE_DIR "/tests/unit/install/golden/SETUP.VKN"));
    EXPECT_EQ(c("VOSKAN/EXE/VOSKPRO.STF"), "device_data = C:\\VOSKAN\\EXE\\;\nport = lpt1;\n");
    EXPECT_FALSE(cHas("global.vkn"));
    EXPECT_FALSE(cHas("INSTALL.@@@"));
    EXPECT_EQ(ui_.logShown, 1);
    EXPECT_EQ(ui_.logRemoved, 1);

    // A second installation over it makes no directories.
    ui_.logText.clear();
    // The first run ended on disk 3, but the first archives are on disk 1. The log is emptied as
    // well, so the line looked for can only come from the second run.
    installer_.diskNumber = 1;
    EXPECT_EQ(installer_.runInstallSteps(), -1);
    EXPECT_TRUE(logged("\nNO directories created ... directory structure already exists\n"));
}

// No editor ships: the settings name the user's, the first word of VISUAL,
// else of EDITOR, else vi; and no RS-232 program.
TEST_F(InstallStepsTest, TheSettingsNameTheUsersEditor) {
    // Only the first word counts, so "emacs -nw" gives emacs. An empty or blank VISUAL counts as
    // unset and EDITOR is used, with its path kept whole; if that is empty too, vi remains.
    struct Case {
        const char *visual, *editor, *named;
    } cases[] = {
        {nullptr, nullptr, "vi"}, {"emacs -nw", "nano", "emacs"},
        {"", "nano", "nano"},     {"  ", "/opt/ed/bin/ed", "/opt/ed/bin/ed"},
        {nullptr, "", "vi"},
    };
    for (const Case &k : cases) {
        // The variables must be set before defaultEditor() reads them. The guards live for one
        // pass of the loop.
        EnvGuard visual("VISUAL", k.visual), editor("EDITOR", k.editor);
        Installer fresh(ui_);
        fresh.values.editor = InstallValues::defaultEditor();
        EXPECT_EQ(fresh.values.editor, k.named);
        // writeDefaultSetup() doesn't make its directories; without DAT it returns -1, as the
        // drive D test shows.
        std::filesystem::create_directories(dir_ / "c/VOSKAN/DAT");
        std::filesystem::create_directories(dir_ / "c/VOSKAN/EXE");
        ASSERT_EQ(fresh.writeDefaultSetup(), 0);
        std::string setup = c("VOSKAN/DAT/SETUP.VKN");
        // The newlines at both ends tie the match to a whole line, so a longer editor name can't
        // pass.
        EXPECT_NE(setup.find(std::string("\n[EDITOR_NAME]=") + k.named + "\n"), std::string::npos) << setup;
        EXPECT_NE(setup.find("\n[RS232_NAME]=\n"), std::string::npos);
    }
}

TEST_F(InstallStepsTest, MissingDiskIsAskedForUntilAbort) {
    makeDiskSet(false);
    // The x answers the first prompt, but disk 2 still isn't there. The first Esc is answered N
    // and brings the third prompt; the second is answered Y and ends the run. That makes three
    // prompts and two questions.
    ui_.keys = {'x', 27, 27};
    ui_.confirmAnswers = {'N', 'Y'};
    EXPECT_EQ(installer_.runInstallSteps(), 0);
    EXPECT_EQ(std::count(ui_.prompts.begin(), ui_.prompts.end(),
                         "Load Disk 2 on drive A    [Press any key to continue or <Esc> to abort]"),
              3);
    EXPECT_EQ(ui_.confirmKinds, (std::vector<int>{kConfirmAbort, kConfirmAbort}));
    // Disk 1 was unpacked before the abort, and its files stay. The settings come after the
    // archives, so they weren't written.
    EXPECT_TRUE(cHas("VOSKAN/EXE/VOSKAN"));
    EXPECT_FALSE(cHas("VOSKAN/DAT/SETUP.VKN"));
    EXPECT_EQ(installer_.diskFullPosition, -1);
}

TEST_F(InstallStepsTest, EscDuringExtractionAsksToAbort) {
    makeDiskSet();
    ui_.waiting = {27};
    ui_.confirmAnswers = {'Y'};
    EXPECT_EQ(installer_.runInstallSteps(), 0);
    // The abort takes effect before EXAMPLES.ZIP, the first archive, is unpacked.
    EXPECT_FALSE(cHas("VOSKAN/EXAMPLES/counter4.pla"));
}

TEST_F(InstallStepsTest, DamagedArchiveStopsTheInstallation) {
    makeDiskSet();
    // This has to follow makeDiskSet(), which would otherwise replace it with a good archive.
    dir_.write("disks/DISK1/DOC.ZIP", "not a zip archive at all");
    EXPECT_EQ(installer_.runInstallSteps(), 1);
    EXPECT_TRUE(installer_.archiveFailed);
    // A full disk also ends the run with 1. The position of -1 together with archiveFailed tells
    // the two apart.
    EXPECT_EQ(installer_.diskFullPosition, -1);
    EXPECT_TRUE(logged("Error: de-archiving doc failed (unzip exit code 9)\n"));
    EXPECT_TRUE(cHas("VOSKAN/EXAMPLES/counter4.pla"));
    EXPECT_FALSE(cHas("VOSKAN/DAT/SETUP.VKN"));
}

TEST_F(InstallStepsTest, ModesAreComparedWithoutCaseAndTrailingBlanks) {
    makeDiskSet();
    installer_.values.mode = "INSTALL VOSKAN SOFTWARE   ";
    EXPECT_EQ(installer_.runInstallSteps(), -1);
    EXPECT_TRUE(cHas("VOSKAN/EXE/VOSKFITR"));

    // The first run filled drive C, so an empty directory takes its place; otherwise the checks
    // below that files are absent would fail.
    vosk::test::ScratchDir other;
    EnvGuard driveC("VOSK_DRIVE_C", other.path().c_str());
    installer_.values.mode = "Reinitialize VOSKAN Setup files";
    installer_.values.port = "lpt2";
    EXPECT_EQ(installer_.runInstallSteps(), -1);
    EXPECT_TRUE(std::filesystem::exists(other / "VOSKAN/DAT/SETUP.VKN"));
    EXPECT_FALSE(std::filesystem::exists(other / "VOSKAN/EXE/VOSKFITR"));
    EXPECT_FALSE(std::filesystem::exists(other / "VOSKAN/README.TXT"));
    EXPECT_EQ(other.read("VOSKAN/EXE/VOSKPRO.STF"), "device_data = C:\\VOSKAN\\EXE\\;\nport = lpt2;\n");
    EXPECT_NE(other.read("VOSKAN/DAT/SETUP.VKN").find("\n[JTAG_PORT]=lpt2\n"), std::string::npos);
}

TEST_F(InstallStepsTest, DriveDRemovesBothGlobalFiles) {
    dir_.write("c/global.vkn", "x");
    dir_.write("d/GLOBAL.VKN", "x");
    installer_.values.drive = "D";
    EXPECT_EQ(installer_.writeDefaultSetup(), -1); // D:\VOSKAN\DAT does not exist yet
    // The old files are removed even though the write fails, and the one on C goes although the
    // chosen drive is D. The two spellings differ in case, which matters on a file system that
    // tells them apart.
    EXPECT_FALSE(cHas("global.vkn"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "d/GLOBAL.VKN"));
    EXPECT_TRUE(logged("Error: creating D:\\VOSKAN\\DAT\\SETUP.VKN\n"));
}

TEST_F(InstallStepsTest, WithoutUnzipTheInstallationStops) {
    makeDiskSet();
    // The directory doesn't exist, so no program is found through PATH. The archives are already
    // built by then, with zip called by its full path.
    EnvGuard path("PATH", (dir_ / "nothing").c_str());
    ui_.keys = {'x'};
    EXPECT_EQ(installer_.runInstallSteps(), 0);
    EXPECT_TRUE(logged("Error: unzip not found on the PATH\n"));
    EXPECT_TRUE(ui_.keys.empty()); // a key was waited for
    EXPECT_FALSE(cHas("VOSKAN/README.TXT"));
}

TEST_F(InstallStepsTest, DiskFullInTheOutputStopsTheScanAndTheSteps) {
    dir_.write("c/INSTALL.@@@", "        1 file(s) copied\nDisk Full, README.TXT not copied\nafter\n");
    // Lines are copied to the log up to and including the one that reports the full disk, so
    // "after" isn't logged.
    EXPECT_EQ(installer_.scanForDiskFull(Installer::kScratch), 0);
    EXPECT_EQ(ui_.logText, "        1 file(s) copied\nDisk Full, README.TXT not copied\n");
    makeDiskSet();
    // The archives are good, so the stop comes from the Disk Full line above and not from a real
    // shortage. DOC.ZIP is second in order and is never reached.
    EXPECT_EQ(installer_.runInstallSteps(), 1); // the first extraction stops
    EXPECT_FALSE(cHas("VOSKAN/DOC/devices.md"));
}

} // namespace
