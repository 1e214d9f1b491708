// The option forms: fields by device, skip hooks, the log-name checks and
// the saved screens.
#include "tests/unit/menu/shell_fixture.h"

#include "platform/tui/keys.h"

namespace vosk::menu::test {

namespace k = tui::key;

// Drives the option forms with queued keys and records, for each present, the field that was
// current and the text of row 23. A form returns 1 when F10 accepts it and 0 when Esc is
// confirmed, and the tests then look at the settings and at the summary files in the work
// directory.
class OptionFormsTest : public ShellTest {
protected:
    // The presenter set here replaces the one from make(), so shots stays empty and shown() and
    // shotRow() have nothing to search in these tests.
    OptionFormsTest() {
        make();
        shell->root = (scratch / "root").string() + "/";
        shell->setup.applySetupDefaults();
        shell->setValue(KEY_BELL_OPT, "Y");
        writeFile(scratch / "work/d.pds", "CHIP x VOSK835\n");
        shell->setValue(KEY_DESIGN_FILE, "d.pds");
        shell->designName = "d.pds";
        shell->deviceName = "VOSK835";
        shell->kit();
        memory->onPresent = [this](const tui::Screen &s) {
            tui::Form *f = shell->kit().currentForm;
            // -9 marks a present with no form open, which no field index can equal.
            fields.push_back(f ? f->current : -9);
            screens.push_back(s.rowText(23));
            (void)s;
        };
    }
    // Both lists grow by one entry for each present until a test clears them.
    std::vector<int> fields;
    std::vector<std::string> screens;
};

// Checks that a skip hook works in both directions. With N the path is 0, 1, 4 and back to 1,
// stepping over threshold and maximum; with Y the second Tab stops at 2.
TEST_F(OptionFormsTest, GateSplitNoSkipsItsFieldsBothWays) {
    shell->setValue(KEY_GATE_SPLIT, "N");
    // Fields: 0 pairing, 1 gate split, 2 threshold, 3 maximum, 4 D/T, 5 polarity, ...
    memory->push({k::kTab, k::kTab, k::kUp, k::kEsc, 'Y', k::kEnter});
    // Esc needs the queued Y and Enter to confirm, and the result is 0. The comparison below takes
    // the first four entries, which leaves out what the question presents.
    EXPECT_EQ(shell->synthesisForm(12, 6), 0);
    EXPECT_EQ(std::vector<int>(fields.begin(), fields.begin() + 4), (std::vector<int>{0, 1, 4, 1}));
    // Cleared so that the first entry is again the first field of the newly opened form.
    fields.clear();
    shell->setValue(KEY_GATE_SPLIT, "Y");
    memory->push({k::kTab, k::kTab, k::kF10});
    EXPECT_EQ(shell->synthesisForm(12, 6), 1);
    EXPECT_EQ(std::vector<int>(fields.begin(), fields.begin() + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_NE(readFile(scratch / "work/synt_stp.inf").find("LOGIC SYNTHESIS OPTIONS"), std::string::npos);
    // A VOSK7 device has no pairing field; pairing is set.
    shell->deviceName = "VOSK755";
    // F10 is the only key here, so both values checked below come from the form itself and not
    // from typing.
    fields.clear();
    memory->push({k::kF10});
    EXPECT_EQ(shell->synthesisForm(12, 6), 1);
    EXPECT_EQ(shell->value(KEY_P_N), "N");
    EXPECT_EQ(shell->value(KEY_PAIR), "Y");
}

// A refused F10 leaves the form open, which is why Esc, Y and Enter follow it. Had the name been
// accepted, the form would have returned 1.
TEST_F(OptionFormsTest, LogNamesWithADriveOrBackslashAreRefused) {
    for (const char *name : {"c:run.log", "sub\\run.log"}) {
        shell->setValue(KEY_RUN_LOG, "old.log");
        memory->push(k::kHome);
        memory->type(std::string(name) + "      ");
        memory->push({k::kF10, k::kEsc, 'Y', k::kEnter});
        screens.clear();
        EXPECT_EQ(shell->compilationForm(10, 6), 0) << name;
        // The refusal may be overwritten by a later present, so all recorded status lines are
        // searched instead of the last one.
        bool refused = false;
        for (const std::string &l : screens)
            refused = refused || l.rfind(std::string("STATUS: Invalid input file: ") + name, 0) == 0;
        EXPECT_TRUE(refused) << name;
        EXPECT_EQ(shell->value(KEY_RUN_LOG), "old.log"); // Esc puts the copy back
    }
}

TEST_F(OptionFormsTest, CompilationThenFittingLeaveBothScreens) {
    memory->push(k::kHome);
    memory->type("run.log");
    memory->push(k::kF10);
    // The fitting part below adds to the summary this form writes, so the test stops here if the
    // form was not accepted.
    ASSERT_EQ(shell->compilationForm(10, 6), 1);
    EXPECT_EQ(shell->value(KEY_RUN_LOG), "run.log");
    EXPECT_TRUE(fs::exists(scratch / "work/run.log"));
    // Planted so that its removal by the fitting form can be seen.
    writeFile(scratch / "work/fitr.plc", "old");
    memory->push(k::kF10);
    ASSERT_EQ(shell->fittingForm(4, 18), 1);
    std::string summary = readFile(scratch / "work/comp_stp.inf");
    EXPECT_NE(summary.find("COMPILATION OPTIONS"), std::string::npos);
    EXPECT_NE(summary.find("VOSK FITTING OPTIONS"), std::string::npos);
    // The fitting screen is appended after the compilation screen and does not replace it.
    EXPECT_LT(summary.find("COMPILATION OPTIONS"), summary.find("VOSK FITTING OPTIONS"));
    // VOSK835: no zero-hold field, so [ZERO_HOLD_TM] is N and fitr.plc goes.
    EXPECT_EQ(shell->value(KEY_ZERO_HOLD_TM), "N");
    EXPECT_FALSE(fs::exists(scratch / "work/fitr.plc"));
    EXPECT_EQ(summary.find("Zero Hold Time"), std::string::npos);
    EXPECT_NE(summary.find("Global Clocks routable as Pterm Clocks?"), std::string::npos);
}

// The reverse of VOSK835: this device has the zero-hold field but not the other one, so a stored Y
// is forced to N. The summary also comes about when the fitting form runs alone.
TEST_F(OptionFormsTest, Vosk865HasNoPtermClockField) {
    shell->deviceName = "VOSK865";
    shell->setValue(KEY_PTERM_CLK, "Y");
    memory->push(k::kF10);
    ASSERT_EQ(shell->fittingForm(4, 18), 1);
    std::string summary = readFile(scratch / "work/comp_stp.inf");
    EXPECT_EQ(summary.find("Pterm Clocks"), std::string::npos);
    EXPECT_NE(summary.find("Zero Hold Time For Input Registers?"), std::string::npos);
    EXPECT_EQ(shell->value(KEY_PTERM_CLK), "N");
}

// F3 copies the design's placement, d.plc to d.blc, and must leave no temporary file behind.
TEST_F(OptionFormsTest, PlacementKeysInTheFittingForm) {
    writeFile(scratch / "work/d.plc", "placement");
    memory->push({k::kF3, k::kF10});
    ASSERT_EQ(shell->fittingForm(4, 18), 1);
    EXPECT_EQ(readFile(scratch / "work/d.blc"), "placement");
    EXPECT_FALSE(fs::exists(scratch / "work/tmp_file.@@1"));
    fs::remove(scratch / "work/d.plc");
    screens.clear();
    // Without d.plc the same key just reports. The form stays open, so F10 still accepts it with
    // 1.
    memory->push({k::kF3, k::kF10});
    ASSERT_EQ(shell->fittingForm(4, 18), 1);
    bool reported = false;
    for (const std::string &l : screens)
        reported = reported || l.rfind("STATUS: Placement file does not exist: d.plc", 0) == 0;
    EXPECT_TRUE(reported);
}

} // namespace vosk::menu::test
