// Status messages, hints and the status-line question.
#include "tests/unit/menu/shell_fixture.h"

#include "platform/tui/keys.h"

namespace vosk::menu::test {

namespace k = tui::key;

// Looks at row 23 of the screen directly after each call, without running the menus. The bell
// setting is Y from the start, so a test that counts bells begins with sound on.
class StatusTest : public ShellTest {
protected:
    StatusTest() {
        make();
        shell->setValue(KEY_BELL_OPT, "Y");
        shell->kit();
    }
    // Returns the full 80 columns in the screen's own character codes, blanks included, so callers
    // trim it or count on the width.
    std::string line() { return shell->kit().screen().rowText(23); }
};

// Runs all messages through one shell, so a short text also has to wipe a longer one before it.
// Most names come from currentFileName, but message 19 takes deviceName and 26 takes scratchLine.
TEST_F(StatusTest, MessagesWithTheirAppendedTexts) {
    Shell &s = *shell;
    s.currentFileName = "a.pds";
    s.scratchLine = "current design file: ";
    s.deviceName = "VOSK999";
    struct Case {
        int n;
        std::string text;
    } cases[] = {
        {1, "STATUS: Severe error occurred!           Press any key to abort program"},
        {2, "STATUS: Cannot open file: a.pds"},
        {3, "STATUS: Cannot read file: a.pds"},
        {4, "STATUS: Invalid directory: a.pds"},
        {5, "STATUS: Cannot open device file: a.pds"},
        {7, "STATUS: Invalid input file: a.pds"},
        {9, "STATUS: No file(s) found!"},
        {10, "STATUS: Out of Memory!"},
        {11, "STATUS: File size too large for view, lines exceeded maximum are truncated!"},
        {12, "STATUS: Cannot open help table file: a.pds"},
        {13, "STATUS: Cannot open empty file: a.pds"},
        {14, "STATUS: Invalid input format!"},
        {15, "STATUS: Invalid file name extension: a.pds"},
        {16, "STATUS: Separated sim option only applied to TRAVIK.EXE"},
        {17, "STATUS: Placement file does not exist: a.pds"},
        {18, "STATUS: "},
        {20, "STATUS: This option is for VOSK devices only"},
        {21, "STATUS: On-line documentation is not available!"},
        {28, "STATUS: Insufficient disk space."},
        {30, "STATUS: Cannot hand the job to the runner: a.pds"},
        {31, "STATUS: Not named in Working environment: a.pds"},
        {32, "STATUS: "},
        {50, "STATUS: No help assigned for this token: a.pds"},
        {51, "STATUS: Stack overflow, no more pages can be stored!"},
        {52, "STATUS: No previous help menu available"},
        {53, "STATUS: "},
        {60, "STATUS: File name required for current instruction code!"},
        {61, "STATUS: 'Bypass Mode' required for this part name!"},
        {62, "STATUS: Numeric value required!"},
        {63, "STATUS: '' is not allowed, file must reside in current directory!"},
        {6, "STATUS: File name conflicts with current design file: a.pds"},
        {8, "STATUS: On-line help is not available for this field"},
        {19, "STATUS: Device not supported: VOSK999 "},
        {23, "STATUS: Working directory: a.pds not ready!, Cur.Dir is assumed."},
        {26, "STATUS: Insufficient disk space in current design file: "},
        {27, "STATUS: No '\\' or ':' allowed in file name input!"},
        {29, "Use Fitting option for this device."},
        {22, "STATUS: "},
        {64, "STATUS: Value is out of range! Please re-enter"},
        {65, "STATUS: "},
    };
    for (const Case &c : cases) {
        s.showStatusMessage(c.n);
        std::string shown = line();
        // Both sides lose their trailing blanks, because some messages end in one and the row is
        // padded to its full width.
        shown.erase(shown.find_last_not_of(' ') + 1);
        std::string want = c.text;
        want.erase(want.find_last_not_of(' ') + 1);
        EXPECT_EQ(shown, want) << c.n;
    }
    s.currentFileName = std::string(100, 'n');
    s.showStatusMessage(2);
    // The fixed part takes 26 characters, so 52 of the 100 letters fit before column 78 and two
    // blanks fill the row.
    EXPECT_EQ(line(), "STATUS: Cannot open file: " + std::string(52, 'n') + "  "); // cut at 78
}

// The bell count only grows, so each step compares with the total so far. Repeating the same
// message still rings.
TEST_F(StatusTest, BellRules) {
    Shell &s = *shell;
    s.showStatusMessage(9);
    s.showStatusMessage(9);
    EXPECT_EQ(memory->bells(), 2);
    // The flag silences a single message: the first 14 leaves the count at 2 and the flag set
    // again, and the second raises it to 3.
    s.beepFlag = false; // a validator's silent message
    s.showStatusMessage(14);
    EXPECT_EQ(memory->bells(), 2);
    s.showStatusMessage(14);
    EXPECT_EQ(memory->bells(), 3);
    s.setValue(KEY_BELL_OPT, "N");
    s.showStatusMessage(9);
    EXPECT_EQ(memory->bells(), 3);
}

// Checks the text and the colour of each hint. Most use attribute 3; the saving notice and hint
// 100 use 22. Hint 4 adds the file name for a.rpt but leaves it out for TMP_FILE.@@1.
TEST_F(StatusTest, Hints) {
    Shell &s = *shell;
    struct Case {
        int n;
        std::string file;
        std::string text;
        int attr;
    } cases[] = {
        {0, "", "<Enter> or <F10> select, <Home,End,\x18\x19\x1A\x1B> move cursor, <Esc> exit", 3},
        {1, "", "Saving new setup ....", 22},
        {4, "TMP_FILE.@@1", "<\x18\x19,PgUp,PgDn,Home,End> scroll,<Esc> exit.", 3},
        {4, "a.rpt", "<\x18\x19,PgUp,PgDn,Home,End> scroll,<Esc> exit. File=a.rpt", 3},
        {2, "", "<Enter> select file,   <\x18\x19,PgUp,PgDn,Home,End> scroll, <Esc> exit", 3},
        {5, "", "", 3},
        {6, "", "<Enter> select, <\x18\x19> move, <PgUp,PgDn> page, <Esc> previous menu, <F10> close", 3},
        {7, "", "<Enter> select device, <\x18\x19,PgUp,PgDn,Home,End> scroll, <Esc> exit", 3},
        {8, "", "<F10> form ok, <Esc> to abort", 3},
        {9, "", "[S]ave options to Global.vkn & exit. [Y]es exit. [N]o return to main.", 3},
        {10, "", "Enter a number from 1 to current total, <F10> form ok, <Esc> abort", 3},
        {100, "x.log", "STATUS: x.logOne moment", 22},
    };
    for (const Case &c : cases) {
        s.currentFileName = c.file;
        s.showHint(c.n);
        std::string shown = line();
        // For an all-blank row the search finds nothing and the position wraps to 0, so the whole
        // text is erased. That is how hint 5 compares equal to an empty string.
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(shown, c.text) << c.n;
        EXPECT_EQ(s.kit().screen().at(23, 0).attr, c.attr) << c.n;
    }
    // A hint keeps one more column than a status message: column 78 still holds a letter and 79 is
    // blank.
    s.currentFileName = std::string(100, 'f');
    s.showHint(101);
    EXPECT_EQ(line().size(), 80u);
    EXPECT_EQ(line()[78], 'f'); // cut at 79
    EXPECT_EQ(line()[79], ' ');
}

// The answers depend on the kind: for 4, y gives 2, n gives 1 and Esc gives 0, while for 0, y
// gives 1 and n gives 0.
TEST_F(StatusTest, QuestionOnTheStatusLine) {
    Shell &s = *shell;
    s.currentFileName = "f.vkn";
    struct Case {
        int kind;
        std::vector<int> keys;
        int answer;
    } cases[] = {
        {4, {'y'}, 2}, {4, {'n'}, 1}, {4, {k::kEsc}, 0}, {4, {'x', 'Y'}, 2},
        {0, {'y'}, 1}, {0, {'N'}, 0}, {5, {'x'}, 0},
    };
    for (const Case &c : cases) {
        for (int key : c.keys)
            memory->push(key);
        EXPECT_EQ(s.askOnStatusLine(false, "Start merge process using data in ", c.kind), c.answer) << c.kind;
        // Every key must have been read. For kind 4 the x is passed over and the question waits
        // for Y, while kind 5 takes x as an answer of 0.
        EXPECT_EQ(memory->pending(), 0u);
    }
    memory->push('y');
    std::string shown;
    // Keeps the row from the latest present, which is the question as it stood when its key was
    // read.
    memory->onPresent = [&](const tui::Screen &scr) { shown = scr.rowText(23); };
    s.askOnStatusLine(false, "Start merge process using data in ", 4);
    // With false the text starts the row directly, followed by the file name and the choices of
    // this kind.
    EXPECT_EQ(shown.substr(0, 57), "Start merge process using data in f.vkn? (Y/N) or <Esc>  ");
    memory->push('y');
    // With true the row opens with STATUS and a blank. The text brings its own leading blank,
    // hence the two in a row.
    s.askOnStatusLine(true, " exists!", 0);
    EXPECT_EQ(shown.substr(0, 16), "STATUS:  exists!");
}

// Back from a dialog, a shell, a directory change or the picker, the hint
// line shows the hint of the menu the user is back at.
TEST_F(ShellTest, HintOfTheLevelAfterDialogsShellAndPicker) {
    writeFile(scratch / "work/d.pds", "CHIP c VOSK835\n");
    // Gives the picker in the last case a file to offer.
    writeFile(scratch / "work/x.PL2", "disassembled\n");
    fs::create_directories(scratch / "work/sub");
    struct Case {
        const char *what;
        std::vector<int> keys; // from the FILE menu, back to a menu
    } cases[] = {
        {"Retrieve, Esc", {k::kDown, k::kEnter, k::kEsc}},
        {"Go to system", {k::kDown, k::kDown, k::kDown, k::kDown, k::kEnter}},
        {"Change directory, Esc", {k::kDown, k::kDown, k::kEnter, k::kEsc}},
        {"Change directory to sub", {k::kDown, k::kDown, k::kEnter, 's', 'u', 'b', k::kF10}},
        {"picker, Esc", {k::kRight, k::kRight, k::kRight, k::kEnd, k::kUp, k::kEnter, k::kEsc}},
    };
    for (const Case &c : cases) {
        // The case that changes to sub leaves the process there, so each case starts again from
        // work.
        fs::current_path(scratch / "work");
        shots.clear();
        make();
        for (int key : c.keys)
            memory->push(key);
        // F1 marks the moment; then Quit.
        memory->push({k::kF1, k::kEsc, k::kEsc, 'y', k::kEnter});
        // run() catches ProgramEnded itself, so an exception that arrives here has another cause.
        ASSERT_NO_THROW(run({"d.pds"})) << c.what;
        size_t marked = 0;
        // Finds the first shot with the F1 message. The shot before it shows the screen as it
        // stood when the user was back at the menu.
        while (marked < shots.size() && shots[marked][23].find("On-line help") == std::string::npos)
            ++marked;
        // There must be a shot before the marked one, since the next step reads it.
        ASSERT_TRUE(marked > 0 && marked < shots.size()) << c.what;
        std::string hint = shots[marked - 1][23];
        hint.erase(hint.find_last_not_of(' ') + 1);
        // Shots are stored as UTF-8 while hintText uses the screen's codes, so the arrows match
        // only after conversion.
        EXPECT_EQ(hint, tui::cp437ToUtf8(shell->hintText(0))) << c.what;
    }
}

} // namespace vosk::menu::test
