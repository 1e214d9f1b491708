// The installer in a tmux pane: the title, the form, F10, the disk prompt,
// the notes, and the installed tree afterwards. The disk set is made once
// from the install rules, as `make disks` makes it.
#include <gtest/gtest.h>

#include "platform/spawn.h"
#include "tests/e2e/tmux/tmux_session.h"
#include "tests/support/scratch_dir.h"

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using vosk::test::ScratchDir;
using vosk::test::TmuxSession;

namespace {

// Drives the installer through its screens. The disk set is built once for the suite, and each
// test works on its own copy with its own directory as drive C. A test writes any files it needs
// there, calls start, sends keys and waits for the text of the next screen before it sends more,
// then looks at the files left on the drive.
class InstallInTmux : public ::testing::Test {
protected:
    // Two steps in a fixed order: the install rules fill a plain tree, and the script then packs
    // that tree into disks. A failed assertion here means the tests have no disk set to copy.
    static void SetUpTestSuite() {
        sets_ = new ScratchDir;
        const std::string tree = *sets_ / "tree";
        ASSERT_EQ(
            vosk::runProgram(VOSK_CMAKE, {"--install", VOSK_BUILD_DIR, "--prefix", tree}, {*sets_ / "install.log"})
                .exitCode,
            0);
        ASSERT_EQ(
            vosk::runProgram(VOSK_SOURCE_DIR "/tools/make_disks.sh",
                             {tree, *sets_ / "disks", VOSK_BUILD_DIR "/bin/install", VOSK_SOURCE_DIR "/install/disk"},
                             {*sets_ / "disks.log"})
                .exitCode,
            0)
            << sets_->read("disks.log");
    }
    static void TearDownTestSuite() {
        delete sets_;
        // Cleared so that no dangling pointer stays in the static member.
        sets_ = nullptr;
    }
    void SetUp() override {
        if (!TmuxSession::available())
            GTEST_SKIP() << "tmux is not installed";
        fs::create_directories(dir_ / "c");
        // A copy rather than the shared set, because a test may change its disks: one below
        // deletes DISK2.
        fs::copy(*sets_ / "disks", dir_ / "disks", fs::copy_options::recursive);
    }
    // Starts DISK1/install with drive C on the scratch directory.
    void start(const std::vector<std::string> &args = {"-N"}, std::map<std::string, std::string> env = {}) {
        // The assignment overrides a drive given by the caller, while emplace leaves a VISUAL or
        // EDITOR that the caller has already put into env.
        env["VOSK_DRIVE_C"] = dir_ / "c";
        env.emplace("VISUAL", ""); // the settings name vi
        env.emplace("EDITOR", "");
        ASSERT_TRUE(tmux_.start(dir_ / "disks/DISK1/install", args, dir_.path().string(), env));
        // Waiting for the title's prompt here lets the caller send keys at once.
        ASSERT_TRUE(tmux_.waitFor("Press any key to continue"));
    }
    // Past the title to the form.
    void toForm() {
        tmux_.sendKeys({"x"});
        ASSERT_TRUE(tmux_.waitFor("VOSKAN Installation"));
    }
    // Paths are relative to drive C and use forward slashes, so C:\VOSKAN\EXE is asked for as
    // VOSKAN/EXE.
    bool has(const std::string &rest) const { return fs::exists(dir_.path() / "c" / rest); }
    std::string c(const std::string &rest) const { return dir_.read("c/" + rest); }

    static ScratchDir *sets_;
    // Declared before tmux_, so it is destroyed after it: the directory object outlives the
    // session that works in it.
    ScratchDir dir_;
    TmuxSession tmux_;
};

ScratchDir *InstallInTmux::sets_ = nullptr;

// The full run with the defaults. The drive starts with both DOS startup files and an old
// global.vkn, so that updating, backing up and removing are all seen in one installation.
TEST_F(InstallInTmux, TitleFormF10NotesAndTheInstalledTree) {
    dir_.write("c/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    // The last line has no line end, which the checks below rely on: the installer has to add one
    // before it appends its own line.
    dir_.write("c/CONFIG.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nfiles = 15");
    dir_.write("c/global.vkn", "[VERSION]=VOSKAN 1.3\n");
    start();
    EXPECT_EQ(tmux_.row(24), ""); // the image's last row is not shown
    EXPECT_NE(tmux_.row(7).find("VOSKAN 1.3"), std::string::npos);
    tmux_.sendKeys({"x"});
    ASSERT_TRUE(tmux_.waitFor("VOSKAN Installation"));
    // Whole rows are compared, borders and blanks included, so any shift in the form's layout
    // shows up here.
    EXPECT_EQ(tmux_.row(2), "║   Installation Mode is             Install VOSKAN Software                   ║");
    EXPECT_EQ(tmux_.row(3), "║       ... on Drive                 C                                         ║");
    EXPECT_EQ(tmux_.row(4), "║       ... starting at Directory    \\VOSKAN\\                                  ║");
    EXPECT_EQ(tmux_.row(6), "║   COMMAND.COM is in directory      C:\\                                       ║");
    EXPECT_EQ(tmux_.row(8), "║   Which parallel port will be used for programming via cable? lpt1           ║");
    EXPECT_EQ(tmux_.row(24), "Enter data.         [Esc] Cancel,  [F1] Help,  [F2] Options,  [F10] Install");
    tmux_.sendKeys({"F10"});
    ASSERT_TRUE(tmux_.waitFor("Final Installation Notes", 20000));
    EXPECT_EQ(tmux_.row(11), "║          The AUTOEXEC.BAT file has been updated                              ║");
    EXPECT_EQ(tmux_.row(13), "║          The CONFIG.SYS file has been updated                                ║");
    EXPECT_NE(tmux_.row(17).find("Remove the installation disk and reboot: [Ctrl] [Alt] [Del]"), std::string::npos);
    EXPECT_EQ(tmux_.row(21), "║          In a shell, first source voskan.sh: the command is shown on exit.   ║");
    tmux_.sendKeys({"x"});
    EXPECT_EQ(tmux_.waitExit(), 0);
    // Once the full screen has ended, the command stands whole on the terminal
    // (tmux's "Pane is dead" line takes the line above it).
    std::string after = tmux_.text();
    EXPECT_NE(after.find("    . '" + (dir_ / "c/VOSKAN/voskan.sh") + "'\nthen start it with VOSKAN.\n"),
              std::string::npos)
        << after;

    // Samples from the root and from each of the four subdirectories, not the full list of
    // installed files.
    for (const char *file :
         {"EXE/VOSKAN", "EXE/VOSKSP", "EXE/VOSKMENU", "EXE/VOSKFITR", "EXE/VOSK755.BSM", "EXE/VOSK845.BSM",
          "EXE/VOSK865.BSM", "DAT/VOSKFITR.MSG", "DAT/PHY_755.DAT", "DAT/VOSK865.dev", "DAT/(c)-copr.txt",
          "DAT/VOSKAN.SCR", "DOC/devices.md", "EXAMPLES/counter4.pla", "README.TXT", "FORM.TXT"})
        EXPECT_TRUE(has(std::string("VOSKAN/") + file)) << file;
    // Shares its golden file with the unit tests, so a change to the default settings must be made
    // there as well.
    EXPECT_EQ(c("VOSKAN/DAT/SETUP.VKN"), ScratchDir::readFile(VOSK_SOURCE_DIR "/tests/unit/install/golden/SETUP.VKN"));
    EXPECT_EQ(c("VOSKAN/EXE/VOSKPRO.STF"), "device_data = C:\\VOSKAN\\EXE\\;\nport = lpt1;\n");
    EXPECT_FALSE(has("global.vkn"));
    // The old content comes first, unchanged, and the installer's block follows after an empty
    // line. The .BAK file must hold the bytes from before the update.
    EXPECT_EQ(c("AUTOEXEC.BAT"), "PATH C:\\DOS\r\n\r\necho off\r\nREM C:\\VOSKAN\\ VOSKAN Environment Setup\r\n"
                                 "PATH = %PATH%;C:\\VOSKAN\\EXE\r\nSET VOSKAN=C:\\VOSKAN\\\r\n");
    EXPECT_EQ(c("AUTOEXEC.BAK"), "PATH C:\\DOS\r\n");
    // The old files = 15 line stays and FILES = 20 follows it. The CR LF between them is the one
    // the original lacked, and the backup still lacks it.
    EXPECT_EQ(c("CONFIG.SYS"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\nfiles = 15\r\nFILES = 20\r\n");
    EXPECT_EQ(c("CONFIG.BAK"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\nfiles = 15");
    // None of these names may be left on the drive after a finished installation.
    EXPECT_FALSE(has("AUTOEXEC.V94") || has("CONFIG.V94") || has("INSTALL.@@@"));

    // The installed fitter fits an example design, through VOSKAN and through
    // a shell that sourced the profile, from another directory.
    fs::create_directories(dir_ / "work");
    fs::copy_file(VOSK_SOURCE_DIR "/examples/counter4.pla", dir_ / "work/counter4.pla");
    // env -u removes an inherited VOSKAN, so the value can come only from the profile. The fitter
    // is called by its bare name, which needs the profile's PATH too.
    std::string script = "cd '" + (dir_ / "work") + "' && env -u VOSKAN sh -c '. " + (dir_ / "c/VOSKAN/voskan.sh") +
                         " && VOSKFITR counter4.pla -log shell.log'";
    EXPECT_EQ(vosk::runProgram("/bin/sh", {"-c", script}).exitCode, 0);
    EXPECT_NE(dir_.read("work/shell.log").find("SUCCESSFUL"), std::string::npos);
    // Here no profile is sourced: both variables are given by hand and the fitter is called by its
    // full path. The separate log name keeps the first run's log from passing for this one.
    std::string viaVoskan = "cd '" + (dir_ / "work") + "' && VOSK_DRIVE_C='" + (dir_ / "c") +
                            "' VOSKAN='C:\\VOSKAN\\' '" + (dir_ / "c/VOSKAN/EXE/VOSKFITR") +
                            "' counter4.pla -log voskan.log";
    EXPECT_EQ(vosk::runProgram("/bin/sh", {"-c", viaVoskan}).exitCode, 0);
    EXPECT_NE(dir_.read("work/voskan.log").find("SUCCESSFUL"), std::string::npos);
}

// The whole road of a first fit: install from the disk set, VOSKAN from a
// shell that sourced the profile, Change directory to the installed examples,
// Retrieve one, RUN Compilation with the defaults. The fit lands in the
// chosen directory, the run log says SUCCESSFUL, the menu comes back there,
// the report shows in the viewer, and Quit leaves the shell's screen clean.
TEST_F(InstallInTmux, FirstFitThroughTheMenuInTheChosenDirectory) {
    start();
    toForm();
    tmux_.sendKeys({"F10"});
    ASSERT_TRUE(tmux_.waitFor("Final Installation Notes", 20000));
    tmux_.sendKeys({"x"});
    ASSERT_EQ(tmux_.waitExit(), 0);

    // The shell starts in home, apart from the examples, so the checks further down can tell in
    // which of the two directories the fit wrote its files.
    const std::string home = dir_ / "home", examples = dir_ / "c/VOSKAN/EXAMPLES";
    fs::create_directories(home);
    // The menu's row is expected to show at most 30 characters of the path: one of 42 is cut to
    // its first 30, a shorter one stays whole.
    auto directoryRow = [](const std::string &dir) { return "Cur.Directory: " + dir.substr(0, 30); };
    TmuxSession menu;
    std::map<std::string, std::string> env = {{"VOSK_DRIVE_C", dir_ / "c"}, {"VOSK_TEST_FREE_MEMORY", "1000000"}};
    // && starts VOSKAN only if the profile was sourced without an error.
    ASSERT_TRUE(menu.start("/bin/sh", {"-c", ". '" + (dir_ / "c/VOSKAN/voskan.sh") + "' && VOSKAN"}, home, env));
    ASSERT_TRUE(menu.waitFor(directoryRow(home)));
    // The steps that later keys build on use ASSERT: keys sent to the wrong screen would only
    // produce misleading failures.
    menu.sendKeys({"Down", "Down", "Enter"});
    ASSERT_TRUE(menu.waitFor("Enter directory name"));
    menu.sendText("C:\\VOSKAN\\EXAMPLES");
    menu.sendKeys({"F10"});
    ASSERT_TRUE(menu.waitFor(directoryRow(examples)));
    // The cursor is still on the directory entry, and one step up is the entry that asks for a
    // file name.
    menu.sendKeys({"Up", "Enter"});
    ASSERT_TRUE(menu.waitFor("File name:"));
    menu.sendText("counter4.pds");
    menu.sendKeys({"F10"});
    ASSERT_TRUE(menu.waitFor("Device Name  : VOSK835"));
    menu.sendKeys({"Right", "Right", "Enter"});
    // The three forms come up in this order, and F10 accepts each with its values unchanged.
    for (const char *form : {"COMPILATION OPTIONS", "LOGIC SYNTHESIS OPTIONS", "VOSK FITTING OPTIONS"}) {
        ASSERT_TRUE(menu.waitFor(form)) << form;
        menu.sendKeys({"F10"});
    }
    // The runner fits and names the menu again, which shows the run log.
    ASSERT_TRUE(menu.waitFor("%%% VOSKFITR %%% SUCCESSFUL: counter4.pla processed.", 30000)) << menu.text();
    EXPECT_NE(dir_.read("c/VOSKAN/EXAMPLES/counter4.log").find("%%% VOSKFITR %%% SUCCESSFUL"), std::string::npos);
    for (const char *output : {"counter4.JED", "counter4.rpt", "counter4.tal", "counter4.plc"}) {
        EXPECT_TRUE(has(std::string("VOSKAN/EXAMPLES/") + output)) << output;
        // The same names must be absent from home, where they would land if the chosen directory
        // did not reach the fitter.
        EXPECT_FALSE(fs::exists(fs::path(home) / output)) << output;
    }
    menu.sendKeys({"Escape"});
    ASSERT_TRUE(menu.waitFor("Other operations..."));
    // Back in the menu, both the chosen directory and the design must have survived the
    // compilation.
    EXPECT_TRUE(menu.waitFor(directoryRow(examples)));
    EXPECT_TRUE(menu.waitFor("Design File  : counter4.pds"));
    // VIEW, Fitter reports..., Fitting: the report in the viewer.
    menu.sendKeys({"Right", "Down", "Down", "Enter", "Enter"});
    ASSERT_TRUE(menu.waitFor("Design Name = counter4.pla, Device = VOSK835"));
    menu.sendKeys({"Escape", "Escape", "Escape", "Escape"});
    ASSERT_TRUE(menu.waitFor("Are you sure? S/Y/N"));
    menu.sendKeys({"y", "Enter"});
    EXPECT_EQ(menu.waitExit(), 0);
    std::string shell = menu.text();
    // Texts from the run's screens; one still present after the exit means that the shell's screen
    // was not restored.
    for (const char *left : {"Compiling...", "routed", "VOSKAN 1.3", "STATUS"})
        EXPECT_EQ(shell.find(left), std::string::npos) << left << " stayed in the shell's screen:\n" << shell;
}

// Disk 1 unpacks normally and disk 2 is absent, so the installer stops halfway with files already
// on the drive.
TEST_F(InstallInTmux, MissingDiskIsAskedForAndEscYEnds) {
    fs::remove_all(dir_ / "disks/DISK2");
    start();
    tmux_.sendKeys({"x"});
    ASSERT_TRUE(tmux_.waitFor("VOSKAN Installation"));
    tmux_.sendKeys({"F10"});
    ASSERT_TRUE(tmux_.waitForRow(24, "Load Disk 2 on drive A    [Press any key to continue or <Esc> to abort]", 20000));
    // The log window, with the extraction lines of the first disk.
    EXPECT_EQ(tmux_.row(15).rfind("╔", 0), 0u);
    std::string log;
    // Row 15 is the window's top border, so its content is read from rows 16 to 22.
    for (int r = 16; r < 23; ++r)
        log += tmux_.row(r) + "\n";
    EXPECT_NE(log.find("De-Archiving exe-0:    *.* --> C:\\VOSKAN\\EXE"), std::string::npos) << log;
    // A key other than Esc tries again, and as the disk is still missing the same prompt is
    // expected.
    tmux_.sendKeys({"x"});
    ASSERT_TRUE(tmux_.waitForRow(24, "Load Disk 2 on drive A    [Press any key to continue or <Esc> to abort]"));
    tmux_.sendKeys({"Escape"});
    ASSERT_TRUE(tmux_.waitFor("Aborting Installation"));
    tmux_.sendKeys({"Y", "Enter"});
    EXPECT_EQ(tmux_.waitExit(), 0);
    // Aborting ends with 0 and leaves what the first disk brought, but the settings file is not
    // written. The other tests can therefore take SETUP.VKN as the sign of a finished
    // installation.
    EXPECT_FALSE(has("VOSKAN/DAT/SETUP.VKN"));
    EXPECT_TRUE(has("VOSKAN/EXE/VOSKAN"));
}

// Nothing gets past the form here, so the drive must have no VOSKAN directory at the end.
TEST_F(InstallInTmux, FieldMessagesAndTheAbortQuestion) {
    start();
    tmux_.sendKeys({"x"});
    ASSERT_TRUE(tmux_.waitFor("VOSKAN Installation"));
    tmux_.sendKeys({"Down", "a", "Enter"});
    EXPECT_TRUE(tmux_.waitForRow(23, "Error: Install to Floppy Drive A is not allowed"));
    // D is typed but not confirmed with Enter before Esc opens the question. After the answer N
    // the form must still show it.
    tmux_.sendKeys({"d", "Escape"});
    ASSERT_TRUE(tmux_.waitFor("Aborting Installation"));
    tmux_.sendKeys({"N", "Enter"});
    ASSERT_TRUE(
        tmux_.waitForRow(3, "║       ... on Drive                 D                                         ║"));
    tmux_.sendKeys({"Escape"});
    ASSERT_TRUE(tmux_.waitFor("Aborting Installation"));
    tmux_.sendKeys({"Enter"}); // Y is preset
    EXPECT_EQ(tmux_.waitExit(), 0);
    EXPECT_FALSE(has("VOSKAN"));
}

TEST_F(InstallInTmux, LowSpaceOpensTheDiskSpaceDialog) {
    // The empty list replaces the default -N argument. The environment value sets the free space
    // that the dialog below shows as 1000.
    start({}, {{"VOSK_TEST_FREE_BYTES", "1000"}});
    toForm();
    // Enter in the drive field sets off the check, so the drive is typed again although it is
    // already C.
    tmux_.sendKeys({"Down", "c", "Enter"});
    ASSERT_TRUE(tmux_.waitFor("Disk Space"));
    EXPECT_TRUE(tmux_.waitFor("Available Bytes          1000"));
    EXPECT_TRUE(tmux_.waitFor("Required  Bytes       5000000"));
    EXPECT_TRUE(tmux_.waitFor("Continue with install? Y/N N"));
    tmux_.sendKeys({"Enter"}); // N: the cursor stays in the drive field
    ASSERT_TRUE(
        tmux_.waitForRow(3, "║       ... on Drive                 C                                         ║"));
    tmux_.sendKeys({"Escape"});
    ASSERT_TRUE(tmux_.waitFor("Aborting Installation"));
    tmux_.sendKeys({"Enter"});
    EXPECT_EQ(tmux_.waitExit(), 0);
    EXPECT_FALSE(has("VOSKAN"));
}

// Has the same 1000 free bytes as the test before, which would open the Disk Space dialog. With an
// installation already in the directory, the overwrite question comes instead and the installation
// runs to its end.
TEST_F(InstallInTmux, OverwritingAnInstallationSkipsTheSpaceCheck) {
    // A stub program in EXE stands for the earlier installation. It is made executable in a
    // separate step after it is written.
    dir_.write("c/VOSKAN/EXE/VOSKAN", "#!/bin/sh\n");
    fs::permissions(dir_ / "c/VOSKAN/EXE/VOSKAN", fs::perms::owner_all);
    start({}, {{"VOSK_TEST_FREE_BYTES", "1000"}});
    toForm();
    tmux_.sendKeys({"Down", "Down", "F5"});
    tmux_.sendText("\\VOSKAN\\");
    tmux_.sendKeys({"Enter"});
    ASSERT_TRUE(tmux_.waitFor("Overwriting Existing VOSKAN Software"));
    // The dialog covers this row, so seeing it again proves that the dialog has closed before F10
    // is sent.
    const std::string underTheDialog =
        "║   Update AUTOEXEC.BAT ?            Y                                         ║";
    tmux_.sendKeys({"Enter"}); // Y is preset
    ASSERT_TRUE(tmux_.waitForRow(10, underTheDialog));
    tmux_.sendKeys({"F10"});
    // F10 runs every check: the root's question comes again, the space check
    // is gone.
    ASSERT_TRUE(tmux_.waitFor("Overwriting Existing VOSKAN Software"));
    tmux_.sendKeys({"Enter"});
    ASSERT_TRUE(tmux_.waitFor("Final Installation Notes", 20000));
    tmux_.sendKeys({"x"});
    EXPECT_EQ(tmux_.waitExit(), 0);
    EXPECT_TRUE(has("VOSKAN/DAT/SETUP.VKN"));
}

TEST_F(InstallInTmux, ThePortChosenWithF2ReachesBothSettingsFiles) {
    start();
    toForm();
    // Four steps down from the first field lead to the port. lpt3 is waited for because only the
    // opened list shows it; the field itself holds lpt1.
    tmux_.sendKeys({"Down", "Down", "Down", "Down", "F2"});
    ASSERT_TRUE(tmux_.waitFor("lpt3"));
    // One step down from the preset lpt1 is lpt2.
    tmux_.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux_.waitFor("programming via cable? lpt2"));
    tmux_.sendKeys({"F10"});
    ASSERT_TRUE(tmux_.waitFor("Final Installation Notes", 20000));
    tmux_.sendKeys({"x"});
    EXPECT_EQ(tmux_.waitExit(), 0);
    EXPECT_EQ(c("VOSKAN/EXE/VOSKPRO.STF"), "device_data = C:\\VOSKAN\\EXE\\;\nport = lpt2;\n");
    // The newlines on both sides pin the whole line, so a longer value that starts with lpt2 would
    // not match.
    EXPECT_NE(c("VOSKAN/DAT/SETUP.VKN").find("\n[JTAG_PORT]=lpt2\n"), std::string::npos);
}

// A plain TEST, as it needs neither the disk set nor tmux. The program runs straight from the
// build directory with its output going to a file, and must end with a message instead of drawing
// a screen.
TEST(InstallWithoutTerminal, SaysSoAndEndsWithOne) {
    ScratchDir dir;
    auto run = vosk::runProgram(VOSK_BUILD_DIR "/bin/install", {"-N"}, {dir / "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(dir.read("out"), "install: a terminal is needed\n");
}

} // namespace
