// Start-up: the command line, the guard, the start-up dialogs, the main loop
// with its menus, Go to system and Quit.
#include "tests/unit/menu/shell_fixture.h"

#include "platform/tui/keys.h"

namespace vosk::menu::test {

namespace k = tui::key;

// Feeds word lists to parseMenuCommandLine and checks the return value, the fields it sets and the
// text it prints. Order matters: -R 9 before missing.pds accepts the absent file, while the name
// first is checked with no resume code yet, fails, and leaves the code at 0. After -M a number is
// taken as its value, but x.pds is read as a design name. Once d.pds is set, other.pds is passed
// over without a check.
TEST_F(ShellTest, CommandLineSwitches) {
    writeFile(scratch / "work/d.pds", "CHIP c VOSK835\n");
    struct Case {
        std::vector<std::string> words;
        int ok;
        std::string design;
        int batch, resume;
        bool debug;
        std::string printedText;
    } cases[] = {
        {{"d.pds"}, 1, "d.pds", -1, 0, false, ""},
        {{"-R", "9", "missing.pds"}, 1, "missing.pds", -1, 9, false, ""},
        {{"missing.pds", "-R", "9"}, 0, "", -1, 0, false, "\n Error: Design file 'missing.pds' does not exist\n"},
        {{"-BR"}, 1, "", 0, 0, false, ""},
        {{"-bs", "-D"}, 1, "", 1, 0, true, ""},
        {{"-BB", "nosuch.vkn"}, 0, "", 2, 0, false, "\n Error: Setup file 'nosuch.vkn' does not exist\n"},
        {{"-M", "x.pds"}, 0, "", -1, 0, false, "\n Error: Design file 'x.pds' does not exist\n"},
        {{"-M", "12", "d.pds", "other.pds"}, 1, "d.pds", -1, 0, false, ""},
        {{"-dx", "-r", "17", "-unknown"}, 1, "", -1, 17, true, ""}, // prefixes; an unknown switch is ignored
    };
    // The cases are not const because argv needs writable characters.
    for (Case &c : cases) {
        Shell &s = make();
        std::vector<char *> argv = {const_cast<char *>("VOSKMENU")};
        for (std::string &w : c.words)
            argv.push_back(w.data());
        EXPECT_EQ(s.parseMenuCommandLine(int(argv.size()), argv.data()), c.ok) << c.words[0];
        EXPECT_EQ(s.commandDesignName, c.design) << c.words[0];
        EXPECT_EQ(s.batchMode, c.batch) << c.words[0];
        EXPECT_EQ(s.resumeCode, c.resume) << c.words[0];
        EXPECT_EQ(s.debugTrace, c.debug) << c.words[0];
        EXPECT_EQ(printed(), c.printedText) << c.words[0];
        // The root is the parent of the program's directory, with a closing slash.
        EXPECT_EQ(s.root, (scratch / "root").string() + "/");
        // A new stream per case keeps printed() down to that case's text. The next make() passes
        // it to the next shell.
        std::fclose(out);
        std::free(outText);
        outText = nullptr;
        out = open_memstream(&outText, &outSize);
    }
}

// The last directory of the program path must be EXE in either case of letters. Neither directory
// is created here, so the text of the path decides.
TEST_F(ShellTest, ProgramDirectoryMustEndInExe) {
    for (const char *dir : {"BIN", "exe"}) {
        Shell &s = make();
        s.seams.programPath = [&] { return (scratch / dir / "VOSKMENU").string(); };
        std::vector<char *> argv = {const_cast<char *>("VOSKMENU")};
        if (std::string(dir) == "BIN") {
            try {
                s.parseMenuCommandLine(1, argv.data());
                // Reached only if the BIN path failed to end the program.
                ADD_FAILURE() << "no exit";
            } catch (const ProgramEnded &e) {
                EXPECT_EQ(e.code, 255);
            }
            EXPECT_EQ(printed(), "\n Error: Invalid MENU EXE Path '" + (scratch / "BIN").string() + "'\n");
        } else {
            EXPECT_EQ(s.parseMenuCommandLine(1, argv.data()), 1);
            // The root moves up with the path: scratch/exe gives scratch itself.
            EXPECT_EQ(s.root, scratch.string() + "/");
        }
    }
}

// Both names follow the same rule: a value that starts with capital ON stops the start, so ONX
// stops it too, while on and OFF let it through.
TEST_F(ShellTest, NestedStartGuard) {
    // The marker under its own name and under the one a POSIX shell passes on.
    struct Case {
        const char *name;
        const char *marker;
        bool stops;
    } cases[] = {{"#$@RAM^&!", "ON", true},          {"#$@RAM^&!", "ONX", true},
                 {"#$@RAM^&!", "on", false},         {"#$@RAM^&!", "OFF", false},
                 {"VOSK_SYSTEM_SHELL", "ON", true},  {"VOSK_SYSTEM_SHELL", "ONX", true},
                 {"VOSK_SYSTEM_SHELL", "on", false}, {"VOSK_SYSTEM_SHELL", "OFF", false}};
    for (const Case &c : cases) {
        // Both names are cleared first, so a marker from the previous row cannot decide this one.
        unsetenv("#$@RAM^&!");
        unsetenv("VOSK_SYSTEM_SHELL");
        setenv(c.name, c.marker, 1);
        Shell &s = make();
        bool stopped = false;
        try {
            // A return of 1 means the start may go on; a stop arrives as an exit with code 1.
            EXPECT_EQ(s.startupGuard(), 1);
        } catch (const ProgramEnded &e) {
            stopped = true;
            EXPECT_EQ(e.code, 1);
        }
        EXPECT_EQ(stopped, c.stops) << c.name << "=" << c.marker;
        if (c.stops) {
            EXPECT_NE(printed().find("Use 'exit' to return to VOSKAN Menu.\n"), std::string::npos);
        }
    }
    // The environment outlives the test, and a marker left at ON would stop later starts.
    unsetenv("#$@RAM^&!");
    unsetenv("VOSK_SYSTEM_SHELL");
}

// The limits are 80 columns and 24 rows, and the rows of the table fail one, the other, or both.
// The 80 by 24 case must print nothing.
TEST_F(ShellTest, TerminalTooSmallIsRefusedBeforeTheScreens) {
    struct Case {
        tui::DisplaySize size;
        bool refused;
    } cases[] = {{{79, 25}, true}, {{80, 23}, true}, {{60, 20}, true}, {{80, 24}, false}};
    for (const Case &c : cases) {
        std::fflush(out);
        // The stream is shared by all cases, so the length before the start marks where this
        // case's text begins.
        size_t before = outSize;
        Shell &s = make();
        memory->setSize(c.size);
        bool ended = false;
        try {
            EXPECT_EQ(s.startupGuard(), 1);
        } catch (const ProgramEnded &e) {
            // Takes the session flag, so a plain exit would not count as the refusal expected
            // here.
            ended = e.session;
        }
        EXPECT_EQ(ended, c.refused) << c.size.cols << "x" << c.size.rows;
        std::string text = printed().substr(before);
        if (c.refused)
            EXPECT_EQ(text, "\n Error: VOSKMENU needs a terminal of at least 80 columns and 24 rows; this one has " +
                                std::to_string(c.size.cols) + " columns and " + std::to_string(c.size.rows) +
                                " rows.\n");
        else
            EXPECT_EQ(text, "");
    }
}

// Tests both sides of the limit: 400000 bytes pass and 399999 do not. The second make() destroys
// the first shell, so enough is not used after it.
TEST_F(ShellTest, TooLittleMemoryEndsWithTheDialog) {
    Shell &enough = make(400000);
    EXPECT_EQ(enough.startupGuard(), 1);
    Shell &s = make(399999);
    // Closes the dialog, which leaves the dialog as the last shot taken.
    memory->push(k::kEnter);
    ProgramEnded end(0, false);
    try {
        s.startupGuard();
    } catch (const ProgramEnded &e) {
        end = e;
    }
    EXPECT_TRUE(end.session);
    // find counts bytes: the border character takes three in UTF-8 but one column, so a text in
    // column 16, counted from zero, is found at byte 18.
    EXPECT_EQ(shotRow(8).find("!! Insufficient main memory !!"), std::string("║").size() + 15);
    EXPECT_NE(shotRow(9).find("The MENU system asks for 400000 bytes to run."), std::string::npos);
    EXPECT_NE(shotRow(12).find("( Current memory only has 399999 free bytes available. )"), std::string::npos);
    EXPECT_NE(shotRow(10).find("Program can not continue...."), std::string::npos);
    EXPECT_NE(shotRow(23).find("STATUS: Severe error occurred!"), std::string::npos);
}

// Both faults in the master file end the session after a dialog. The message spells the directory
// as dat even though it is DAT on disk.
TEST_F(ShellTest, MissingMasterAndMasterWithoutVersion) {
    fs::remove(scratch / "root/DAT/setup.vkn");
    make();
    memory->push(k::kEnter);
    ProgramEnded end = run({});
    EXPECT_TRUE(end.session);
    EXPECT_NE(shotRow(8).find("VOSKAN Setup File not found!"), std::string::npos);
    EXPECT_NE(shotRow(9).find("File: " + (scratch / "root/").string() + "dat/setup.vkn"), std::string::npos);
    // A failed start must not leave a global file behind.
    EXPECT_FALSE(fs::exists(scratch / "c/global.vkn"));

    // This master can be read but has no version line, so the second dialog appears instead of the
    // first.
    writeFile(scratch / "root/DAT/setup.vkn", "[EDITOR_NAME]=vi\n");
    shots.clear();
    make();
    memory->push(k::kEnter);
    end = run({});
    EXPECT_TRUE(end.session);
    EXPECT_NE(shotRow(8).find("Invalid version in VOSKAN Setup File!"), std::string::npos);
}

// The seam stands in for the system's version; 2 lies below the limit of 3 that the dialog names.
TEST_F(ShellTest, DosBeforeThreeEndsWithTheDialog) {
    Shell &s = make();
    s.seams.dosMajorVersion = 2;
    memory->push(k::kEnter);
    ProgramEnded end = run({});
    EXPECT_TRUE(end.session);
    EXPECT_NE(shotRow(8).find("The MENU system does not support DOS version(s)"), std::string::npos);
    EXPECT_NE(shotRow(9).find("earlier than v3.0, please upgrade your DOS version!"), std::string::npos);
}

TEST_F(ShellTest, FreshStartQuitWithYesSavesAndEnds) {
    // Lower case, doubled blanks and a trailing comment must not hide the device, which is shown
    // below as VOSK835.
    writeFile(scratch / "work/d.pds", "title\nchip  mine  vosk835 ; the device\n");
    // Leftovers from an earlier session, planted so that their removal can be checked.
    writeFile(scratch / "work/sp.log", "x");
    writeFile(scratch / "work/comp_stp.inf", "x");
    make();
    // F1 on an item, Esc to the bar, Esc ends the menus: Quit asks; 'x' asks again; Y.
    memory->push({k::kF1, k::kEsc, k::kEsc, 'x', k::kEnter, 'y', k::kEnter});
    ProgramEnded end = run({"d.pds"});
    EXPECT_TRUE(end.session);
    EXPECT_TRUE(fs::exists(scratch / "c/global.vkn")); // the master's copy
    EXPECT_TRUE(shown("STATUS: On-line help is not available for this field"));
    EXPECT_TRUE(shown("Quitting  V O S K A N  Program"));
    EXPECT_TRUE(shown("Are you sure? S/Y/N"));
    EXPECT_TRUE(shown("Design File  : d.pds"));
    EXPECT_TRUE(shown("Device Name  : VOSK835"));
    // The settings are saved twice: under the design's name and in the work directory's setup.vkn,
    // which names the design.
    EXPECT_TRUE(fs::exists(scratch / "work/d.vkn"));
    EXPECT_NE(readFile(scratch / "work/setup.vkn").find("[DESIGN_FILE]=d.pds"), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch / "work/sp.log"));
    EXPECT_FALSE(fs::exists(scratch / "work/comp_stp.inf"));
}

TEST_F(ShellTest, QuitWithNReturnsToTheMenuAndGoToSystem) {
    make();
    // Go to system (FILE item 4), then Esc Esc, N, then Esc, Esc, S.
    memory->push({k::kDown, k::kDown, k::kDown, k::kDown, k::kEnter});
    memory->push({k::kEsc, k::kEsc, 'n', k::kEnter, k::kEsc, k::kEsc, 's', k::kEnter});
    ProgramEnded end = run({"-D"});
    EXPECT_TRUE(end.session);
    EXPECT_EQ(shellRuns, 1);
    // The marker is ON while the system shell runs and OFF once it returns, so only a start from
    // inside that shell is held back.
    EXPECT_EQ(shellMarker, "ON");
    EXPECT_STREQ(getenv("#$@RAM^&!"), "OFF");
    EXPECT_STREQ(getenv("VOSK_SYSTEM_SHELL"), "OFF");
    unsetenv("#$@RAM^&!");
    unsetenv("VOSK_SYSTEM_SHELL");
    // S writes the global file in full: the work directory's settings too.
    EXPECT_NE(readFile(scratch / "c/global.vkn").find("[WORK_DIR]=" + (scratch / "work").string()), std::string::npos);
}

// Each start runs Go to system once and then quits. The second start replaces d.dbg, so the log
// holds one command line and one ON and OFF pair, not two.
TEST_F(ShellTest, DebugLogOfTwoFreshStartsHoldsTheSecond) {
    writeFile(scratch / "work/d.pds", "CHIP c VOSK835\n");
    for (int start = 0; start < 2; ++start) {
        make();
        memory->push({k::kDown, k::kDown, k::kDown, k::kDown, k::kEnter, k::kEsc, k::kEsc, 'y', k::kEnter});
        run({"-D", "d.pds"});
    }
    std::string log = readFile(scratch / "work/d.dbg");
    EXPECT_EQ(log, "main():\n<COMMAND> VOSKMENU -D d.pds \n"
                   "goSystem()\n<SYSTEM> set #$@RAM^&!=ON\n"
                   "goSystem()\n<SYSTEM> set #$@RAM^&!=OFF\n");
    unsetenv("#$@RAM^&!");
    unsetenv("VOSK_SYSTEM_SHELL");
}

// The design's settings file carries another version. The first n declines it, so the shell starts
// without a design; the remaining keys quit from the menus.
TEST_F(ShellTest, VersionQuestionAtStartUp) {
    writeFile(scratch / "work/d.pds", "CHIP c VOSK835\n");
    writeFile(scratch / "work/d.vkn", "[VERSION]=VOSKAN 1.2\n[BELL_OPT]=N\n");
    make();
    memory->push({'n', k::kEnter, k::kEsc, k::kEsc, 'y', k::kEnter});
    run({"d.pds"});
    EXPECT_TRUE(shown("The version number (v1.2) in the VKN file belonging"));
    EXPECT_TRUE(shown("to the current design, 'd.vkn', is different"));
    EXPECT_TRUE(shown("Are you sure? Y/N"));
    EXPECT_TRUE(shown("Design File  : < None >"));
    // With the design dropped, the settings saved in the work directory keep the default log name.
    EXPECT_NE(readFile(scratch / "work/setup.vkn").find("[RUN_LOG]=@NO_NAME.LOG"), std::string::npos);
    EXPECT_EQ(readFile(scratch / "work/d.vkn"), "[VERSION]=VOSKAN 1.2\n[BELL_OPT]=N\n"); // untouched
}

// The values sit on the edges of the ranges: 1 to 6 give menu 2, 7 and 8 menu 4, 10 to 17 menu 3.
// 0, 9 and 18 fall outside and give menu 0.
TEST_F(ShellTest, ResumeCodeChoosesTheMenu) {
    Shell &s = make();
    struct Case {
        int code, menu;
    } cases[] = {{0, 0}, {1, 2}, {6, 2}, {7, 4}, {8, 4}, {9, 0}, {10, 3}, {17, 3}, {18, 0}};
    for (const Case &c : cases) {
        s.resumeCode = std::uint8_t(c.code);
        EXPECT_EQ(s.menuForResume(), c.menu) << c.code;
    }
}

} // namespace vosk::menu::test
