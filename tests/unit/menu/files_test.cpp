// The viewer, the picker, the loader, the F5 merge, the editor call, the
// field checks and the dialogs that use them.
#include "tests/unit/menu/shell_fixture.h"

#include <sys/stat.h>

#include "platform/tui/keys.h"

namespace vosk::menu::test {

namespace k = tui::key;

// Every test starts with a shell whose root lies under the scratch directory and whose screen
// already exists, so the status row can be read at once.
class FilesTest : public ShellTest {
protected:
    FilesTest() {
        make();
        shell->root = (scratch / "root").string() + "/";
        shell->readWorkDirectory();
        // The bell is switched on so that a count of zero bells later proves that the checks are
        // silent, not that the option is off.
        shell->setValue(KEY_BELL_OPT, "Y");
        shell->kit();
    }
    std::string line() {
        // Row 23 holds the status message. On a blank row find_last_not_of gives npos, adding 1
        // wraps it to 0, and the erase leaves an empty string.
        std::string l = shell->kit().screen().rowText(23);
        return l.erase(l.find_last_not_of(' ') + 1);
    }
    // Runs a check on a one-field form holding text; the check's answer.
    int check(int (Shell::*fn)(), const std::string &text) {
        tui::Form form;
        form.window.define(tui::WindowSpec(5, 5, 3, 40));
        std::string value = text;
        form.addField(0, 1, std::string(20, 'X'), &value, 200);
        shell->kit().formUpdate(form);
        // The checks take no arguments: they find the text through the kit's current form and that
        // form's current field, so both must be set before the call.
        shell->kit().currentForm = &form;
        form.current = 0;
        int r = (shell.get()->*fn)();
        // The text is taken from the field after the check, because a check may rewrite it, as
        // when "new" becomes "new.pds".
        checkedText = form.field(0).trimmedText();
        // The form lives on this function's stack, so the kit must not keep pointing at it after
        // the return.
        shell->kit().currentForm = nullptr;
        return r;
    }
    std::string checkedText;
};

TEST_F(FilesTest, WildcardsAndTheDirectoryListing) {
    // The rules are those of DOS: "*.*" also takes a name without a dot, "*." takes only such
    // names, "?" stands for one character and case is ignored. In the last case "*" covers "xx"
    // and "?" covers "Z".
    struct Case {
        const char *pattern, *name;
        bool match;
    } cases[] = {{"*.*", "noext", true},   {"*.", "noext", true},      {"*.", "a.pds", false},
                 {"*.PDS", "a.pds", true}, {"?.txt", "ab.txt", false}, {"a*b?.c", "AxxbZ.C", true}};
    for (const Case &c : cases)
        EXPECT_EQ(Shell::dosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    writeFile(scratch / "work/b.pds", "x");
    writeFile(scratch / "work/a.pds", "x");
    writeFile(scratch / "work/empty.pds", "");
    fs::create_directories(scratch / "work/dir.pds");
    // The listing is sorted although b.pds was written first, and it leaves out both the empty
    // file and the directory whose name matches.
    EXPECT_EQ(shell->listDirectory("*.pds", 0), (std::vector<std::string>{"a.pds", "b.pds"}));
    EXPECT_TRUE(shell->listDirectory("*.xyz", 0).empty());
    EXPECT_EQ(line(), "STATUS: No file(s) found!");
}

TEST_F(FilesTest, PickerKeepsWholeNames) {
    // The name has 36 characters, and the picker must return all of them however many its window
    // can show.
    std::string longName = "a_file_with_a_quite_long_name_34.txt";
    writeFile(scratch / "work" / longName, "text");
    // The string is both input and output: Enter replaces the pattern with the chosen name, while
    // Esc returns 0 and leaves the pattern alone.
    std::string pattern = "*.txt";
    memory->push(k::kEnter);
    EXPECT_EQ(shell->filePicker(pattern, 5, 10, false), 1);
    EXPECT_EQ(pattern, longName);
    pattern = "*.txt";
    memory->push(k::kEsc);
    EXPECT_EQ(shell->filePicker(pattern, 5, 10, false), 0);
    EXPECT_EQ(pattern, "*.txt");
}

TEST_F(FilesTest, ViewerTruncatesAt2000LinesAndStopsThere) {
    std::string text;
    for (int i = 1; i <= 2500; ++i)
        text += "line " + std::to_string(i) + "\n";
    writeFile(scratch / "work/long.txt", text);
    std::vector<std::string> statusRows, firstRows;
    // Both rows are recorded at each present because the size message is up only for a while: the
    // first record holds the warning, the last one the view after End.
    memory->onPresent = [&](const tui::Screen &s) {
        statusRows.push_back(s.rowText(23));
        firstRows.push_back(s.rowText(21));
    };
    memory->push({k::kEnd, k::kEsc});
    EXPECT_EQ(shell->viewFileAt("long.txt", 2, 0, 160, false, "", 0), 2);
    EXPECT_NE(statusRows.front().find("STATUS: File size too large for view"), std::string::npos);
    EXPECT_EQ(firstRows.back().substr(1, 9), "line 2000");
    // An empty file is not shown.
    writeFile(scratch / "work/empty.log", "");
    EXPECT_EQ(shell->viewFileAt("empty.log", 2, 0, 160, false, "", 0), 0);
    EXPECT_EQ(line(), "STATUS: Cannot open empty file: empty.log");
    EXPECT_TRUE(fs::exists(scratch / "work/empty.log"));
}

TEST_F(FilesTest, LoaderSectionsAndLongLines) {
    // A section runs from the line after its marker to the next line that starts with a star, so
    // "*B" yields two lines and neither marker.
    writeFile(scratch / "work/t.inf", "*A\none\n*B\n" + std::string(300, 'x') + "\ntwo\n*C\nthree\n");
    tui::MemoryFile file;
    file.fileName = "t.inf";
    file.width = 80;
    ASSERT_TRUE(shell->loadMemoryFile(file, "*B"));
    EXPECT_EQ(file.lines, (std::vector<std::string>{std::string(300, 'x'), "two"})); // whole lines
    // The width of 80 set above does not cut the text: widest reports the full 300.
    EXPECT_EQ(file.widest, 300u);
    file.fileName = "missing.inf";
    EXPECT_FALSE(shell->loadMemoryFile(file, ""));
    EXPECT_EQ(shell->loaderError, 6);
}

TEST_F(FilesTest, RunSetupMergeWithOnlyTheSimulationSummary) {
    // Only the simulation summary exists, so the merge must put a notice in the place of each of
    // the other two parts and then copy this text as it is.
    writeFile(scratch / "work/simu_stp.inf", "SIMULATION OPTIONS\n");
    // The merged log is opened in the viewer, which waits for a key; Esc closes it.
    memory->push(k::kEsc);
    EXPECT_EQ(shell->viewRunSetup(), 1);
    EXPECT_EQ(readFile(scratch / "work/CONFIG.LOG"), "*** Compile information not recorded! ***\n"
                                                     "    (select RUN | COMPILE options first)\n\n"
                                                     "*** Logical Synthesis information not recorded! ***\n"
                                                     "    (select RUN | COMPILATION options first)\n\n"
                                                     "SIMULATION OPTIONS\n");
    EXPECT_FALSE(fs::exists(scratch / "work/tmp_file.@@1"));
}

TEST_F(FilesTest, EditorRunsWithTheFileAsItsOnlyArgument) {
    // The script prints each argument in brackets on its own line, so a name split at its blanks
    // would show up as several lines.
    writeFile(scratch / "ed", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > ed.args\n");
    chmod((scratch / "ed").c_str(), 0755);
    shell->setValue(KEY_EDITOR_NAME, (scratch / "ed").string());
    // If the name went through a shell, the semicolons and the $( ) would run touch and leave
    // PWNED or PWNED2 behind; their absence shows that it is passed on as plain text.
    std::string name = "d;touch PWNED;$(touch PWNED2).pds";
    writeFile(scratch / "work" / name, "CHIP x VOSK835\n");
    EXPECT_EQ(shell->editFile(name), 2);
    EXPECT_EQ(readFile(scratch / "work/ed.args"), "[" + name + "]\n");
    EXPECT_FALSE(fs::exists(scratch / "work/PWNED"));
    EXPECT_FALSE(fs::exists(scratch / "work/PWNED2"));
    shell->setValue(KEY_EDITOR_NAME, "no-such-editor");
    EXPECT_EQ(shell->editFile(name), 0);
    EXPECT_EQ(line(), "STATUS: Cannot open file: no-such-editor");
}

TEST_F(FilesTest, ReservedNames) {
    const char *texts[] = {
        "reserved TRE file: ", "current design file: ", "current log file: ", "reserved file name: "};
    for (int kind = 1; kind <= 4; ++kind) {
        // The two names differ only in case and still conflict. The kind picks the wording, kind 1
        // using texts[0], and the message quotes the first name as given.
        EXPECT_EQ(shell->reservedNameCheck("VOSKAN2.TRE", "voskan2.tre", kind), 1);
        EXPECT_EQ(line(), std::string("STATUS: File name conflicts with ") + texts[kind - 1] + "VOSKAN2.TRE");
    }
    EXPECT_EQ(shell->reservedNameCheck("a.log", "b.log", 3), 0);
}

// An empty status in a row means that only the result is checked, not what the status row shows.
TEST_F(FilesTest, FieldChecks) {
    struct Case {
        int (Shell::*fn)();
        const char *text;
        int result;
        const char *status;
    } cases[] = {
        {&Shell::numberCheck, " 12 ", 1, ""},
        {&Shell::numberCheck, "1 2", 0, "STATUS: Invalid input format!"},
        {&Shell::numberCheck, "", 0, "STATUS: Invalid input format!"},
        {&Shell::inputFormatCheck, "1", 1, ""},
        {&Shell::inputFormatCheck, "3", 0, "STATUS: Invalid input format!"},
        {&Shell::plainFileNameCheck, "c:x.pds", 0, "STATUS: No '\\' or ':' allowed in file name input!"},
        {&Shell::plainFileNameCheck, "a b.pds", 0, "STATUS: Invalid input file: a b.pds"},
        {&Shell::plainFileNameCheck, "ok.pds", 1, ""},
        {&Shell::directoryCheck, "nowhere", 0, "STATUS: Invalid directory: nowhere"},
    };
    for (const Case &c : cases) {
        shell->showHint(5);
        EXPECT_EQ(check(c.fn, c.text), c.result) << c.text;
        // For a row without a status the expected text is compared with itself, which always
        // holds.
        EXPECT_EQ(c.status[0] ? line() : std::string(c.status), c.status) << c.text;
    }
    EXPECT_EQ(memory->bells(), 0); // check messages are silent
    // In mode 2 a missing design is accepted: the name gets its extension and the file is created.
    // Mode 0, set below, refuses a missing file. A wrong extension is refused even in mode 2.
    shell->formMode = 2;
    EXPECT_EQ(check(&Shell::designFileCheck, "new"), 1);
    EXPECT_EQ(checkedText, "new.pds");
    EXPECT_TRUE(fs::exists(scratch / "work/new.pds")); // a new design is created
    EXPECT_EQ(check(&Shell::designFileCheck, "x.sch"), 0);
    EXPECT_EQ(line(), "STATUS: Invalid file name extension: sch");
    shell->formMode = 0;
    EXPECT_EQ(check(&Shell::designFileCheck, "absent.pds"), 0);
    EXPECT_EQ(line(), "STATUS: Cannot open file: absent.pds");
    // A pattern opens the picker; the chosen name goes into the field.
    writeFile(scratch / "work/pick.pds", "x");
    // The key is queued before the check runs, because the picker reads it from inside the check.
    memory->push(k::kEnter);
    EXPECT_EQ(check(&Shell::plainFileNameCheck, "pi*.pds"), 1);
    EXPECT_EQ(checkedText, "pick.pds");
}

// The form checks a field when it is left and again on F10: the check leaves
// the directory reached in the field, so a relative name is followed once.
TEST_F(FilesTest, DirectoryCheckLeavesTheDirectoryReachedInTheField) {
    fs::create_directories(scratch / "work/sub/deeper");
    const std::string work = (scratch / "work").string(), sub = (scratch / "work/sub").string();
    EXPECT_EQ(check(&Shell::directoryCheck, "sub"), 1);
    EXPECT_EQ(checkedText, sub);
    // The second check gets the absolute path and stays in sub; a field still holding "sub" would
    // have been looked up inside sub itself.
    EXPECT_EQ(check(&Shell::directoryCheck, checkedText), 1);
    EXPECT_EQ(fs::current_path().string(), sub);
    EXPECT_EQ(check(&Shell::directoryCheck, ".."), 1);
    // The same goes for "..": checked twice as typed, it would climb from sub past work to the
    // scratch directory.
    EXPECT_EQ(check(&Shell::directoryCheck, checkedText), 1);
    EXPECT_EQ(fs::current_path().string(), work);
}

// No editor and no RS-232 program ship: "< None >" or a blank field names
// none and the form is accepted; the program is asked for where it is needed.
TEST_F(FilesTest, EnvironmentFormTakesNoneAndAsksWhereAProgramIsNeeded) {
    shell->setValue(KEY_EDITOR_NAME, "< None >");
    // A field of blanks is stored as "< None >" when the form is accepted, so later code has one
    // spelling to test for.
    shell->setValue(KEY_RS232_NAME, "   ");
    memory->push({k::kF10});
    EXPECT_EQ(shell->environmentForm(9, 6), 0);
    // The form returns 0 here and also when it is aborted below, so the return value cannot tell
    // the two apart; the used-up key and the stored values do.
    EXPECT_EQ(memory->pending(), 0u) << "accepted at once";
    EXPECT_EQ(shell->value(KEY_EDITOR_NAME), "< None >");
    EXPECT_EQ(shell->value(KEY_RS232_NAME), "< None >");
    // Accepting the form without an editor only puts the question off: the edit fails here, and
    // the message names the setting to fill in.
    EXPECT_EQ(shell->editFile("d.pds"), 0);
    EXPECT_EQ(line(), "STATUS: Not named in Working environment: Editor program");
    EXPECT_EQ(shell->programNamed(KEY_RS232_NAME), 0);
    EXPECT_EQ(line(), "STATUS: Not named in Working environment: RS-232 communication program");

    // A name that is not there still keeps the form at its field.
    shell->setValue(KEY_EDITOR_NAME, "nosuchedit");
    // F10 is refused because of the unknown editor, so the form needs the other three keys to be
    // left at all.
    memory->push({k::kF10, k::kEsc, 'y', k::kEnter}); // Esc asks the abort question
    EXPECT_EQ(shell->environmentForm(9, 6), 0);
    EXPECT_TRUE(shown("STATUS: Cannot open file: nosuchedit"));
}

TEST_F(FilesTest, FileNamePromptRepeatsForAMissingFile) {
    writeFile(scratch / "work/real.txt", "x");
    std::vector<std::string> lines;
    // Each status row is kept, since the prompt that follows the error message would have replaced
    // it by the time the call returns.
    memory->onPresent = [&](const tui::Screen &scr) { lines.push_back(scr.rowText(23)); };
    std::string name;
    memory->push({k::kF10, k::kEsc}); // "*.*" offers the picker; nothing picked: the prompt again
    memory->type("missing.txt");
    memory->push(k::kF10); // not there: "Cannot open file: ", the prompt again
    // The three trailing blanks bring the text to 11 characters, the length of "missing.txt", so
    // nothing of the refused name is left in the field.
    memory->type("real.txt   ");
    memory->push(k::kF10);
    EXPECT_EQ(shell->fileNamePrompt(name, 11, 24, 0), 1);
    EXPECT_EQ(name, "real.txt");
    bool reported = false;
    for (const std::string &l : lines)
        reported = reported || l.rfind("STATUS: Cannot open file: missing.txt", 0) == 0;
    EXPECT_TRUE(reported);
    // Kind 3 takes a new name.
    std::string fresh;
    memory->push(k::kHome);
    memory->type("new.txt");
    memory->push(k::kF10);
    // No new.txt exists on disk; with kind 0 above, a missing name brought the prompt back
    // instead.
    EXPECT_EQ(shell->fileNamePrompt(fresh, 11, 24, 3), 1);
    EXPECT_EQ(fresh, "new.txt");
}

TEST_F(FilesTest, JobDialogsAddExtensionsAndCheckBothNames) {
    writeFile(scratch / "work/d.JED", "jedec");
    std::string in = "d", out = "out", device = "VOSK835";
    // One F10 is enough because both names pass. The dialog writes the completed names back into
    // the strings it was given.
    memory->push(k::kF10);
    EXPECT_EQ(shell->disassemblyDialog(0, in, out, device, 13, 22), 1);
    EXPECT_EQ(in, "d.JED");
    EXPECT_EQ(out, "out.PL2");
    EXPECT_TRUE(shell->deviceFamilyFlag);
    // A missing input keeps the dialog open at its first field.
    in = "missing";
    // F10 is refused for the missing input, and the rest answers the abort question; a capital Y
    // serves as well as the small one used elsewhere.
    memory->push({k::kF10, k::kEsc, 'Y', k::kEnter});
    EXPECT_EQ(shell->inputOutputDialog(in, out, 12, 22), 0);
    writeFile(scratch / "work/x.pds", "x");
    in = " x.pds";
    // The name is set back to one without an extension so that this dialog has one to add: PDS
    // here, where the disassembly dialog added PL2.
    out = "out";
    memory->push(k::kF10);
    EXPECT_EQ(shell->inputOutputDialog(in, out, 12, 22), 1);
    // The leading blank is dropped, and the extension already there is kept in its small letters.
    EXPECT_EQ(in, "x.pds");
    EXPECT_EQ(out, "out.PDS");
}

} // namespace vosk::menu::test
