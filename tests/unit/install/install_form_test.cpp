// The installation form on the in-memory screen, keys scripted.
#include "install/install_form.h"

#include "capturing_backend.h"
#include "install_fixture.h"
#include "platform/disk_space.h"
#include "platform/tui/keys.h"

using namespace vosk::install;
using namespace vosk::install::test;
using namespace vosk::tui;

namespace {

// The kit's screen UI, also keeping every field message.
class RecordingUi : public KitUi {
public:
    using KitUi::KitUi;
    // The text is copied before it is passed on, since a string_view doesn't own its characters.
    // Tests compare the whole vector, so an extra or reordered message fails them too.
    void fieldMessage(std::string_view text) override {
        messages.emplace_back(text);
        KitUi::fieldMessage(text);
    }
    std::vector<std::string> messages;
};

// The members ui_ and installer_ declared here hide those of InstallFixture, so these tests drive
// the installer on the in-memory screen and leave the scripted one idle. The scratch drives and
// the environment guards still come from the base.
class InstallFormTest : public InstallFixture {
protected:
    InstallFormTest() : kit_(std::make_unique<CapturingBackend>()), ui_(kit_), installer_(ui_), form_(ui_, installer_) {
        // Off by default, so the free space of the host can't open a dialog in the middle of a key
        // script. The tests about the drive field turn it on again.
        installer_.freeSpaceCheck = false;
        dir_.write("disks/DISK1/INSTALL.VKN",
                   "*HELPMODE\nModes\n*HELPDRIVE\nThe drive\n*MODE\nInstall VOSKAN Software\n"
                   "Reinitialize VOSKAN Setup files\n*PORT\nlpt1\nlpt2\nlpt3\n");
        EXPECT_TRUE(form_.loadHelpFile());
        form_.define();
        // Each field records when the cursor enters it.
        for (int i = 0; i < form_.form().count(); ++i)
            form_.form().field(i).before = [this, i] {
                // The index is captured by value, so each field records its own number. The hooks
                // are set after define() and before up(), and the record in the low-space test
                // starts with field 0.
                visits_.push_back(i);
                return 1;
            };
        form_.up();
    }
    // The query is set through a free function and would outlive this fixture, so a test's
    // replacement is taken out here.
    ~InstallFormTest() override { vosk::setFreeSpaceQueryForTest({}); }
    // Keys and typed text share one queue, so a test writes its whole script in order before
    // read() consumes it.
    void keys(std::initializer_list<int> codes) { kit_.memory()->push(codes); }
    void type(const std::string &text) { kit_.memory()->type(text); }

    // The order of declaration matters: ui_ is built on kit_, installer_ on ui_, and form_ on
    // both.
    Kit kit_;
    RecordingUi ui_;
    Installer installer_;
    InstallForm form_;
    std::vector<int> visits_;
};

TEST_F(InstallFormTest, TheDefaultsInstallWithF10) {
    EXPECT_NE(kit_.screen().rowText(0).find("VOSKAN Installation"), std::string::npos);
    // Comparing rfind(text, 0) with 0 tests for a prefix: the row must begin with this text, and
    // what follows it is free.
    EXPECT_EQ(kit_.screen().rowText(2).rfind("\xBA   Installation Mode is             Install VOSKAN Software   ", 0),
              0u);
    EXPECT_NE(kit_.screen().rowText(22).find(kCopyrightLine), std::string::npos);
    keys({key::kF10});
    EXPECT_TRUE(form_.read());
    EXPECT_EQ(installer_.values.mode, "Install VOSKAN Software");
    EXPECT_EQ(installer_.values.root, "\\VOSKAN\\");
    EXPECT_EQ(kit_.screen().rowText(24).rfind(kFormPrompt, 0), 0u);
}

TEST_F(InstallFormTest, EnterOnTheLastFieldDoesNotInstall) {
    keys({key::kCtrlEnd, key::kEnter, key::kEsc});
    type("N\r"); // keep the values
    keys({key::kF10});
    EXPECT_TRUE(form_.read());
    EXPECT_EQ(ui_.messages.size(), 0u);
}

TEST_F(InstallFormTest, FloppyDriveIsRefusedAndEscYAborts) {
    installer_.freeSpaceCheck = true;
    keys({key::kDown});
    type("a");
    keys({key::kEnter}); // the check refuses: the cursor stays
    type("1");
    keys({key::kF10}); // every check runs: the first refusal keeps the cursor
    keys({key::kEsc});
    type("Y\r");
    EXPECT_FALSE(form_.read());
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Error: Install to Floppy Drive A is not allowed",
                                                      "Error: Drive character '1' must be Alphabetic"}));
    EXPECT_TRUE(installer_.overwriteConfirmed); // a Y answer sets it, whatever the dialog
}

TEST_F(InstallFormTest, YesSkipsTheChangesFieldAndUpStillReachesIt) {
    // Ctrl-End goes to the last field and each Up goes back one.
    keys({key::kCtrlEnd, key::kUp, key::kUp, key::kUp}); // field 5: Update AUTOEXEC.BAT ?
    keys({key::kEnter});                                 // Y: on to field 7
    keys({key::kUp});                                    // back up reaches field 6
    keys({key::kF10});
    EXPECT_TRUE(form_.read());
    // Without three entries, end() - 3 would point before the start of the vector. F10 enters no
    // field, so the last three visits are 5, 7 and 6.
    ASSERT_GE(visits_.size(), 3u);
    EXPECT_EQ(std::vector<int>(visits_.end() - 3, visits_.end()), (std::vector<int>{5, 7, 6}));
}

TEST_F(InstallFormTest, EscNKeepsTheValuesAndF2ChoosesAPort) {
    keys({key::kDown, key::kDown, key::kF5}); // root: cleared
    type("\\TOOLS\\");
    keys({key::kEsc});
    type("N\r");
    // Two Downs lead from the root, field 2, to the port, field 4. F2 opens the choices from the
    // *PORT section, where one Down moves from lpt1 to lpt2.
    keys({key::kDown, key::kDown, key::kF2, key::kDown, key::kEnter, key::kF10});
    EXPECT_TRUE(form_.read());
    EXPECT_EQ(installer_.values.root, "\\TOOLS\\");
    EXPECT_EQ(installer_.values.port, "lpt2");
    EXPECT_EQ(ui_.messages.size(), 0u);
}

TEST_F(InstallFormTest, FileNamesAndRootAreChecked) {
    // A refused entry keeps the cursor in its field, so each F5 clears the same root before the
    // next try: "C:\X\" names a drive, "\X" lacks the final backslash, and "\X\" passes.
    keys({key::kDown, key::kDown, key::kF5});
    type("C:\\X\\");
    keys({key::kEnter, key::kF5});
    type("\\X");
    keys({key::kEnter, key::kF5});
    type("\\X\\");
    keys({key::kCtrlEnd, key::kUp, key::kUp, key::kUp});
    // N makes Enter go on to field 6, the file name, which a Y would skip.
    type("N");
    keys({key::kEnter, key::kF5});
    type("AUTO_X.V94");
    keys({key::kEnter, key::kF5});
    type("AUTOX.V94");
    keys({key::kF10});
    EXPECT_TRUE(form_.read());
    EXPECT_EQ(ui_.messages,
              (std::vector<std::string>{"Error: Remove Drive Designator 'C:' from root directory definition",
                                        "Error: Root directory definition must end in '\\'",
                                        "Error: Character '_' is not allowed in file name"}));
    EXPECT_EQ(installer_.values.autoexecFile, "AUTOX.V94");
}

TEST_F(InstallFormTest, LowSpaceOpensTheDialogAndNKeepsTheDrive) {
    installer_.freeSpaceCheck = true;
    // Every path reports 4096, so the dialog opens whatever the host's disk holds.
    vosk::setFreeSpaceQueryForTest([](const std::string &) { return std::optional<uint64_t>(4096); });
    keys({key::kDown});
    type("c");
    keys({key::kEnter}); // the disk-space dialog, preset N
    keys({key::kEnter});
    keys({key::kEsc});
    type("Y\r");
    EXPECT_FALSE(form_.read());
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Error: Insufficient Disk space on Drive C"}));
    EXPECT_EQ(visits_, (std::vector<int>{0, 1})); // the cursor stayed in the drive field
    EXPECT_EQ(form_.form().current, 1);
}

TEST_F(InstallFormTest, F10StillInstallsAfterACheckAskedItsQuestion) {
    dir_.write("c/VOSKAN/EXE/VOSKAN", "#!/bin/sh\n");
    std::filesystem::permissions(dir_ / "c/VOSKAN/EXE/VOSKAN", std::filesystem::perms::owner_all);
    // One F10 is enough: once Enter has accepted the Y, the installation goes on without a second
    // F10.
    keys({key::kF10, key::kEnter}); // the root check asks; Y is preset
    EXPECT_TRUE(form_.read());
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Warning: VOSKAN Software already installed"}));
}

TEST_F(InstallFormTest, HelpShowsTheFieldsSection) {
    // F1 on the drive field, then any key closes the help.
    keys({key::kDown, key::kF1, 'x', key::kF10});
    EXPECT_TRUE(form_.read());
    // The cast holds because the constructor gave kit_ a CapturingBackend. The help is closed
    // again before read() returns, so the kept screens are searched and not the last one.
    auto &shown = static_cast<CapturingBackend &>(*kit_.memory());
    EXPECT_TRUE(shown.everShowed(" HELP "));
    EXPECT_TRUE(shown.everShowed("The drive"));
    // "Modes" stands only in the *HELPMODE section. The form's own label, "Installation Mode is",
    // doesn't contain it.
    EXPECT_FALSE(shown.everShowed("Modes"));
    EXPECT_EQ(installer_.values.drive, "C"); // the key that closed the help typed nothing
}

} // namespace
