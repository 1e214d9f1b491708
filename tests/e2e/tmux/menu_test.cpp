// VOSKMENU end to end: plain runs that end before the screen, and tmux runs
// of the menus, Go to system and Quit, with exact rows where they are fixed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/tmux/tmux_session.h"

using vosk::test::readFile;
using vosk::test::TmuxSession;
namespace fs = std::filesystem;

namespace {

// The file is emptied first, so a second call replaces the old content, and binary mode keeps NUL
// bytes as they are, which the hand-off area needs. A file that cannot be opened is not reported
// here; it shows up in a later check.
void writeFile(const fs::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Takes a string because the box characters are several bytes long in UTF-8, which std::string(n,
// c) cannot repeat. An n of 0 gives an empty string.
std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// An installed tree in a scratch directory: root/EXE/VOSKMENU, root/DAT with
// the master settings file, drive C, a work directory and a hand-off area.
class MenuRun : public ::testing::Test {
protected:
    // mkdtemp fills in the X's of name itself, so name must be a writable array and each test gets
    // a tree of its own.
    MenuRun() {
        char name[] = "/tmp/vosk-menu-e2e-XXXXXX";
        scratch = mkdtemp(name);
        for (const char *d : {"root/EXE", "root/DAT", "work", "c"})
            fs::create_directories(scratch / d);
        // The program is copied, not run where it was built, because it judges its own path: a
        // copy under BIN is refused, and the settings file is looked for in the directory beside
        // EXE.
        fs::copy_file(VOSKMENU_PATH, scratch / "root/EXE/VOSKMENU");
        fs::copy_file(fs::path(VOSK_SOURCE_DIR) / "data/master/setup.vkn", scratch / "root/DAT/setup.vkn");
        // The area is 256 bytes, the program's path from byte 0 and its tail from byte 128, each
        // ended by a NUL. All zero therefore reads as nothing handed over.
        writeFile(scratch / "handoff", std::string(256, '\0'));
        fs::permissions(scratch / "handoff", fs::perms::owner_read | fs::perms::owner_write); // as a launcher makes it
        // These are added to the inherited environment at each start, so a test changes env before
        // the run it is meant for; a program already running does not see the change.
        env = {{"VOSK_DRIVE_C", (scratch / "c").string()},
               {"VOSK_HANDOFF", (scratch / "handoff").string()},
               {"VOSK_TEST_FREE_MEMORY", "1000000"}};
    }
    // The error_code form does not throw on a file system error, which must not leave a
    // destructor. This body runs before the members are destroyed, so the tree is removed while
    // tmux still exists.
    ~MenuRun() override {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
    std::string program() const { return (scratch / "root/EXE/VOSKMENU").string(); }
    // The path ends at the first NUL. With no NUL in the area, find gives npos and the whole text
    // is returned, so a missing end mark shows up in the comparison.
    std::string handedOver() {
        std::string area = readFile(scratch / "handoff");
        return area.substr(0, area.find('\0'));
    }
    // The second find starts at byte 128, past the path and its NUL. A NUL at 140 gives 140 - 128
    // = 12 characters. An area shorter than 256 bytes counts as having no tail.
    std::string handedTail() {
        std::string area = readFile(scratch / "handoff");
        return area.size() < 256 ? "" : area.substr(128, area.find('\0', 128) - 128);
    }
    // Runs the program without a terminal; its exit code and standard output.
    int plainRun(const std::string &prog, const std::vector<std::string> &args, std::string &out) {
        // Output is appended to out, so a caller that uses the same string again clears it first.
        // There is no time limit: a program that does not end blocks the test.
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        pid_t pid = fork();
        if (pid == 0) {
            // Standard output goes into the pipe and input comes from /dev/null, where a wait for
            // a key meets the end of the input at once. Standard error stays the test's own.
            dup2(fds[1], 1);
            int devnull = ::open("/dev/null", 0);
            dup2(devnull, 0);
            close(fds[0]);
            // The child leaves with _exit on failure: returning would run the rest of the tests a
            // second time in the copy. 126 means no work directory, 127 that the program could not
            // be started.
            if (chdir((scratch / "work").c_str()) != 0)
                _exit(126);
            // Set after the fork, so the variables reach this child and not the test process or
            // later runs.
            for (auto &[k, v] : env)
                setenv(k.c_str(), v.c_str(), 1);
            // The pointers lead into prog and args, which stay alive until execv takes over; execv
            // needs the null pointer at the end of the list.
            std::vector<char *> argv = {const_cast<char *>(prog.c_str())};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(prog.c_str(), argv.data());
            _exit(127);
        }
        // The parent must give up its write end: while it is open, the read below never sees the
        // end of the output.
        close(fds[1]);
        char buffer[4096];
        ssize_t n;
        // The pipe is emptied before waitpid. The other way round, a child with more output than
        // the pipe holds would block in write while the parent waits for it to end.
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // A program ended by a signal gives -1, the same as a pipe that could not be made, so
        // neither passes for an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool startInTmux(const std::vector<std::string> &args) {
        return tmux.start(program(), args, (scratch / "work").string(), env);
    }
    // VOSKAN on a design of VOSK835 (the launcher on PATH), then FILE, Go to
    // system: /bin/sh waits with the prompt "sys$ ".
    bool startVoskanThenGoToSystem() {
        // The launcher goes into the same EXE directory as the menu, and the PATH built below
        // begins with that directory.
        fs::copy_file(fs::path(VOSK_RUN_DIR) / "VOSKAN", scratch / "root/EXE/VOSKAN");
        writeFile(scratch / "work/d.pds", "CHIP mine VOSK835\n");
        // The launcher is started without the fixture's area, so handedOver() says nothing about
        // these runs.
        env.erase("VOSK_HANDOFF");
        env["SHELL"] = "/bin/sh";
        // A fixed prompt gives the wait below a text to look for, whatever the user's own shell
        // settings are.
        env["PS1"] = "sys$ ";
        // tmux sets a pane's PATH itself: the launcher gets it through env.
        std::string path = "PATH=" + (scratch / "root/EXE").string() + ":" + std::getenv("PATH");
        // env puts the new PATH in place and then looks up VOSKAN in it, so the typed VOSKAN in
        // the shell later finds the same copy.
        if (!tmux.start("/usr/bin/env", {path, "VOSKAN", "d.pds"}, (scratch / "work").string(), env) ||
            !tmux.waitFor("Device Name  : VOSK835"))
            return false;
        // FILE opens on its first entry, on row 3; four steps down lead to row 7, Go to system,
        // just above Quit on row 8.
        tmux.sendKeys({"Down", "Down", "Down", "Down", "Enter"});
        return tmux.waitFor("sys$");
    }

    fs::path scratch;
    // A map, so a test can replace or erase a single variable by its name and leave the others as
    // the constructor set them.
    std::map<std::string, std::string> env;
    // Declared last and so destroyed first of the members, before env and scratch.
    TmuxSession tmux;
};

// The three runs share one hand-off area, and their order matters: the check that nothing was
// handed over has to come before the last run, which writes "<end>".
TEST_F(MenuRun, PlainRunsThatEndBeforeTheScreen) {
    std::string out;
    fs::create_directories(scratch / "BIN");
    // The same program under a directory not called EXE. The message names the directory it was
    // found in, and it leaves the hand-off area untouched.
    fs::copy_file(program(), scratch / "BIN/VOSKMENU");
    EXPECT_EQ(plainRun((scratch / "BIN/VOSKMENU").string(), {}, out), 255);
    EXPECT_EQ(out, "\n Error: Invalid MENU EXE Path '" + (scratch / "BIN").string() + "'\n");
    EXPECT_EQ(handedOver(), "");

    out.clear();
    // Go to system sets this variable to ON. The value ONX has to be refused as well, so a value
    // that merely begins with ON counts as the marker.
    env["#$@RAM^&!"] = "ONX";
    EXPECT_EQ(plainRun(program(), {}, out), 1);
    EXPECT_EQ(out, "Use 'exit' to return to VOSKAN Menu.\n");
    // Left in place, the marker would also stop the next run, before it came to look at its design
    // file.
    env.erase("#$@RAM^&!");

    out.clear();
    // Unlike the two refusals above, a missing design file ends with code 0 and names "<end>", so
    // the chain stops in the normal way.
    EXPECT_EQ(plainRun(program(), {"missing.pds"}, out), 0);
    EXPECT_EQ(out, "\n Error: Design file 'missing.pds' does not exist\n");
    EXPECT_EQ(handedOver(), "<end>");
}

TEST_F(MenuRun, FatalDialogsEndTheChain) {
    std::string out;
    // Less free memory than the program accepts; the fixture's 1000000 is enough for it.
    env["VOSK_TEST_FREE_MEMORY"] = "399999";
    EXPECT_EQ(plainRun(program(), {}, out), 0); // no terminal: the key wait returns at once
    EXPECT_EQ(handedOver(), "<end>");

    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    env["VOSK_TEST_FREE_MEMORY"] = "1000000";
    fs::remove(scratch / "root/DAT/setup.vkn");
    // The first run left "<end>" here. Without zeroing the area, the last check would pass even if
    // the second run wrote nothing.
    writeFile(scratch / "handoff", std::string(256, '\0'));
    ASSERT_TRUE(startInTmux({}));
    ASSERT_TRUE(tmux.waitFor("Program can not continue...."));
    // Rows count from 0. The title has 10 characters, and 34 + 10 + 34 = 78 with the two corners
    // fills the 80 columns.
    EXPECT_EQ(tmux.row(0), "╔" + repeat("═", 34) + "VOSKAN 1.3" + repeat("═", 34) + "╗");
    EXPECT_EQ(tmux.row(8), "║" + std::string(15, ' ') + "VOSKAN Setup File not found!" + std::string(35, ' ') + "║");
    EXPECT_EQ(tmux.row(9).rfind("║" + std::string(15, ' ') + "File: ", 0), 0u);
    EXPECT_NE(tmux.row(9).find((scratch / "root/").string() + "dat/setup.vkn"), std::string::npos);
    EXPECT_EQ(tmux.row(23).rfind("STATUS: Severe error occurred!           Press any key to abort program", 0), 0u);
    tmux.sendKeys({"Enter"});
    EXPECT_EQ(tmux.waitExit(), 0);
    EXPECT_EQ(handedOver(), "<end>");
}

TEST_F(MenuRun, FreshStartMenusAndQuit) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    // Lower case, extra blanks, a line before it and a comment behind it: the device must still be
    // found, and shown in capitals.
    writeFile(scratch / "work/d.pds", "TITLE counter\nchip  mine  vosk835 ; the device\n");
    // Left-overs of an earlier session. A fresh start has to delete both, which is checked after
    // the program has ended.
    writeFile(scratch / "work/sp.log", "old");
    writeFile(scratch / "work/synt_stp.inf", "old");
    ASSERT_TRUE(startInTmux({"d.pds"}));
    ASSERT_TRUE(tmux.waitFor("Device Name  : VOSK835"));
    EXPECT_TRUE(fs::exists(scratch / "c/global.vkn"));
    // One copy of the screen serves all the row checks, so they speak of the same moment.
    std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(rows[1], "║ FILE   EDIT   RUN   VIEW   DOWNLOAD                                          ║");
    EXPECT_EQ(rows[3], "│ Begin new design         │                                                   ║");
    EXPECT_EQ(rows[8], "│ Quit                     │                                                   ║");
    // The field is 33 wide and shows at most 30 characters of the path. This scratch path with
    // /work has exactly 30, which leaves 33 - 30 = 3 blanks before the border.
    EXPECT_EQ(rows[17], "║                            │Cur.Directory: " + (scratch / "work").string().substr(0, 30) +
                            std::string(33 - std::min<size_t>(30, (scratch / "work").string().size()), ' ') + "│║");
    EXPECT_EQ(rows[18], "║                            │Input Format : Text                             │║");
    EXPECT_EQ(rows[19], "║                            │Design File  : d.pds                            │║");
    EXPECT_EQ(rows[20], "║                            │Device Name  : VOSK835                          │║");
    EXPECT_EQ(rows[23], "<Enter> or <F10> select, <Home,End,↑↓→←> move cursor, <Esc> exit");

    tmux.sendKeys({"F1"});
    EXPECT_TRUE(tmux.waitForRow(23, "STATUS: On-line help is not available for this field"));
    // Alt+Y on the bar is one key (the terminal sends Esc and y): no Quit.
    tmux.sendKeys({"Escape", "M-y"});
    // The text must not appear, so this wait runs its full time on success; 300 ms keeps that
    // short.
    EXPECT_FALSE(tmux.waitFor("Quitting", 300));
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor("Quitting  V O S K A N  Program"));
    EXPECT_EQ(tmux.row(11), "║                     Quitting  V O S K A N  Program                           ║");
    EXPECT_EQ(tmux.row(18), "║                       ║   Are you sure? S/Y/N  N   ║                         ║");
    EXPECT_EQ(tmux.row(23), "[S]ave options to Global.vkn & exit. [Y]es exit. [N]o return to main.");
    // x is none of S, Y and N: the field has to keep its N, and Enter must neither quit nor close
    // the question.
    tmux.sendKeys({"x", "Enter"});
    EXPECT_TRUE(
        tmux.waitForRow(18, "║                       ║   Are you sure? S/Y/N  N   ║                         ║"));
    tmux.sendKeys({"Y", "Enter"});
    EXPECT_EQ(tmux.waitExit(), 0);
    EXPECT_EQ(handedOver(), "<end>");
    // Y leaves without saving the options to Global.vkn, yet the design's own settings file is
    // still written, and it names the real design while the global file keeps TEST.PDS.
    EXPECT_NE(readFile(scratch / "work/d.vkn").find("[DESIGN_FILE]=d.pds"), std::string::npos);
    EXPECT_TRUE(fs::exists(scratch / "work/setup.vkn"));
    EXPECT_FALSE(fs::exists(scratch / "work/sp.log"));
    EXPECT_FALSE(fs::exists(scratch / "work/synt_stp.inf"));
    std::string global = readFile(scratch / "c/global.vkn");
    EXPECT_NE(global.find("[WORK_DIR]=" + (scratch / "work").string()), std::string::npos);
    EXPECT_NE(global.find("[DESIGN_FILE]=TEST.PDS"), std::string::npos); // only three keys change without S
}

TEST_F(MenuRun, GoToSystemAndTheDebugLog) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    writeFile(scratch / "work/d.pds", "CHIP mine VOSK835\n");
    env["SHELL"] = SHELL_STANDIN_PATH;
    ASSERT_TRUE(startInTmux({"-D", "d.pds"}));
    ASSERT_TRUE(tmux.waitFor("Go to system"));
    tmux.sendKeys({"Down", "Down", "Down", "Down", "Enter"});
    // Waits at most 300 times 10 ms, about 3 seconds. If the file never comes, the checks below
    // fail instead of the test hanging.
    for (int i = 0; i < 300 && !fs::exists(scratch / "work/shell.env"); ++i)
        usleep(10000);
    ASSERT_TRUE(tmux.waitFor("Device Name  : VOSK835"));
    EXPECT_TRUE(tmux.waitFor("│ Go to system"));
    EXPECT_NE(readFile(scratch / "work/shell.env").find("#$@RAM^&!=ON\n"), std::string::npos);
    // The first Escape closes the FILE menu, the second one on the bar asks the Quit question.
    tmux.sendKeys({"Escape"});
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor("Are you sure? S/Y/N"));
    tmux.sendKeys({"y", "Enter"});
    EXPECT_EQ(tmux.waitExit(), 0);
    // The whole log is compared, so an extra or missing line fails. Each argument is followed by a
    // blank, and the marker is set to ON before the shell and to OFF after it.
    EXPECT_EQ(readFile(scratch / "work/d.dbg"), "main():\n<COMMAND> " + program() +
                                                    " -D d.pds \n"
                                                    "goSystem()\n<SYSTEM> set #$@RAM^&!=ON\n"
                                                    "goSystem()\n<SYSTEM> set #$@RAM^&!=OFF\n");
}

// Go to system, then VOSKAN typed in that shell: the shell passes the marker
// on, so the second menu refuses to start on the same settings files.
TEST_F(MenuRun, VoskanInsideGoToSystemIsRefused) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(startVoskanThenGoToSystem());
    tmux.sendText("VOSKAN");
    tmux.sendKeys({"Enter"});
    EXPECT_TRUE(tmux.waitFor("Use 'exit' to return to VOSKAN Menu."));
    // The refused menu has ended and the shell still runs; leaving the shell brings back the first
    // menu, which must still work.
    tmux.sendText("exit");
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Device Name  : VOSK835"));
    tmux.sendKeys({"Escape", "Escape"});
    ASSERT_TRUE(tmux.waitFor("Are you sure? S/Y/N"));
    tmux.sendKeys({"y", "Enter"});
    // env was replaced by VOSKAN, so this is the launcher's exit code and not the menu's own.
    EXPECT_EQ(tmux.waitExit(), 0);
}

// The processes running the program at path.
std::vector<int> processesOf(const fs::path &path) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        // /proc also holds entries that are not processes; those have names with something other
        // than digits.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        // The link may be unreadable, because the process has just ended or belongs to another
        // user. The error is kept apart from ec and such an entry is skipped.
        fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        std::string state = readFile(entry.path() / "stat");
        // The program name in stat may itself contain a parenthesis, so the last one is taken. In
        // "123 (VOSKMENU) Z 1" it is at 13, and the four characters from there are ") Z ".
        size_t close = state.rfind(')');
        // A zombie has ended and merely waits for its parent to collect it, so it does not count
        // as running.
        bool zombie = close != std::string::npos && state.compare(close, 4, ") Z ") == 0;
        if (!linkError && exe == path && !zombie)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

// A terminal that hangs up while Go to system's shell runs: the shell takes
// the hang-up, and the menu, finding its terminal gone, ends too instead of
// reading it for ever.
TEST_F(MenuRun, TerminalHungUpDuringGoToSystemLeavesNoMenuBehind) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(startVoskanThenGoToSystem());
    tmux.hangUp(); // the launcher and the shell take the hang-up
    // The scratch directory belongs to this test alone, so no menu started elsewhere can match the
    // path.
    const fs::path menu = scratch / "root/EXE/VOSKMENU";
    std::vector<int> left = processesOf(menu);
    // The menu needs a moment to notice the hang-up: up to 200 further looks, 10 ms apart,
    // stopping as soon as none is left.
    for (int i = 0; i < 200 && !left.empty(); ++i) {
        usleep(10000);
        left = processesOf(menu);
    }
    EXPECT_TRUE(left.empty()) << "the menu still runs";
    // Reached with entries only when the check above has failed; a menu left running would outlive
    // the test.
    for (int pid : left)
        kill(pid, SIGKILL);
}

// A terminal smaller than 80x24: refused at start with the size needed, and a
// note in place of the menus while it is shrunk, never a clipped menu.
TEST_F(MenuRun, TerminalTooSmallGetsAClearMessageAndNoClippedMenu) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    writeFile(scratch / "work/d.pds", "CHIP mine VOSK835\n");
    // Started directly because startInTmux() has no way to pass a size.
    ASSERT_TRUE(tmux.start(program(), {"d.pds"}, (scratch / "work").string(), env, 60, 20));
    EXPECT_EQ(tmux.waitExit(), 0);
    std::string screen = tmux.text();
    // The message is longer than the 60 columns, so it is looked for in the text of the whole
    // screen and not in one row.
    EXPECT_NE(screen.find("Error: VOSKMENU needs a terminal of at least 80 columns and 24 rows; this one has 60 "
                          "columns and 20 rows."),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("FILE"), std::string::npos) << screen;
    EXPECT_EQ(handedOver(), "<end>");

    // The first session's program has ended, so the shrinking case gets a new one, at the normal
    // size.
    TmuxSession shrunk;
    ASSERT_TRUE(shrunk.start(program(), {"d.pds"}, (scratch / "work").string(), env));
    ASSERT_TRUE(shrunk.waitFor("Device Name  : VOSK835"));
    shrunk.resize(60, 20);
    ASSERT_TRUE(shrunk.waitFor("Make the terminal larger to go on.")) << shrunk.text();
    EXPECT_NE(shrunk.text().find("The terminal is 60x20"), std::string::npos);
    EXPECT_EQ(shrunk.text().find("FILE"), std::string::npos);
    shrunk.sendKeys({"Escape"}); // typed into a screen that cannot be seen: dropped
    // Back to a size that fits. The Escape sent before this must have no effect now, or FILE would
    // be found closed below.
    shrunk.resize(80, 25);
    ASSERT_TRUE(shrunk.waitFor("Device Name  : VOSK835"));
    EXPECT_TRUE(shrunk.waitFor("│ Begin new design")) << "the FILE menu is still open";
    shrunk.sendKeys({"Escape", "Escape"});
    ASSERT_TRUE(shrunk.waitFor("Are you sure? S/Y/N"));
    shrunk.sendKeys({"y", "Enter"});
    EXPECT_EQ(shrunk.waitExit(), 0);
}

// Files, the viewer, the picker and the editor from the menus.
TEST_F(MenuRun, EditorPickerViewerAndTheMerge) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    // A name that would run two commands if it ever passed through a shell. The files PWNED and
    // PWNED2 would then appear in the work directory.
    std::string design = "d;touch PWNED;$(touch PWNED2).pds";
    writeFile(scratch / "work" / design, "CHIP mine VOSK835\n");
    std::string longName = "a_file_with_a_quite_long_name_34.txt";
    writeFile(scratch / "work" / longName, "the text of the long file\n");
    // The editor named in the settings: the stand-in, found as a path.
    fs::create_directories(scratch / "c");
    std::string master = readFile(scratch / "root/DAT/setup.vkn");
    // The old text is 16 characters long, 13 for the key, one for the sign and 2 for vi. If the
    // master lacks it, replace throws and the test fails here.
    master.replace(master.find("[EDITOR_NAME]=vi"), 16, std::string("[EDITOR_NAME]=") + SHELL_STANDIN_PATH);
    writeFile(scratch / "root/DAT/setup.vkn", master);
    ASSERT_TRUE(startInTmux({design}));
    ASSERT_TRUE(tmux.waitFor("Device Name  : VOSK835"));

    // Set up..., Working environment, F1 on its first field.
    tmux.sendKeys({"Down", "Down", "Down", "Enter", "Enter"});
    ASSERT_TRUE(tmux.waitFor("Editor program:"));
    tmux.sendKeys({"F1"});
    EXPECT_TRUE(tmux.waitForRow(23, "STATUS: On-line help is not available for this field"));
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor("Are You Sure? Y/N"));
    tmux.sendKeys({"Y", "Enter"});
    ASSERT_TRUE(tmux.waitFor("Working environment"));

    // EDIT Text file: the editor gets the design's name as its only argument.
    tmux.sendKeys({"Escape", "Escape", "Right", "Enter", "Enter"});
    for (int i = 0; i < 300 && !fs::exists(scratch / "work/standin.args"); ++i)
        usleep(10000);
    EXPECT_EQ(readFile(scratch / "work/standin.args"), "[" + design + "]\n");
    EXPECT_FALSE(fs::exists(scratch / "work/PWNED"));
    EXPECT_FALSE(fs::exists(scratch / "work/PWNED2"));
    ASSERT_TRUE(tmux.waitFor("Auxiliary simulation file"));

    // VIEW Other file: "*.txt" offers the picker; the long name is viewed whole.
    tmux.sendKeys({"Escape", "Right", "Right", "Enter", "End", "Enter"});
    ASSERT_TRUE(tmux.waitFor("*.*"));
    tmux.sendText("*.txt");
    tmux.sendKeys({"F10"});
    // Asks for the first 13 of the name's 36 characters only. The file's text, waited for next,
    // proves that the full name reached the viewer.
    ASSERT_TRUE(tmux.waitFor("a_file_with_a"));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("the text of the long file"));
    tmux.sendKeys({"Escape"});

    // A missing file is reported.
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("*.*"));
    tmux.sendText("nothere.txt");
    tmux.sendKeys({"F10"});
    EXPECT_TRUE(tmux.waitFor("STATUS: Cannot open file: nothere.txt"));
    tmux.sendKeys({"Escape"});

    // F5 in a menu: the merged summaries (a fresh start deleted the old ones).
    writeFile(scratch / "work/simu_stp.inf", "SIMULATION SUMMARY\n");
    tmux.sendKeys({"F5"});
    // The result is kept so that the screen can be read before the assertion, which then prints
    // what was really there.
    bool merged = tmux.waitFor("*** Compile information not recorded! ***");
    std::string screen;
    for (const std::string &r : tmux.rows())
        screen += r + "\n";
    ASSERT_TRUE(merged) << screen;
    EXPECT_TRUE(tmux.waitFor("SIMULATION SUMMARY"));
    EXPECT_TRUE(tmux.waitFor("*** Logical Synthesis information not recorded! ***"));
    tmux.sendKeys({"Escape"});
}

TEST_F(MenuRun, CompilationThenFittingFormsLeaveBothScreens) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    fs::copy_file(fs::path(VOSK_SOURCE_DIR) / "data/txt.inf", scratch / "root/DAT/txt.inf");
    writeFile(scratch / "work/d.pds", "CHIP mine VOSK835\n");
    ASSERT_TRUE(startInTmux({"d.pds"}));
    ASSERT_TRUE(tmux.waitFor("Device Name  : VOSK835"));
    // The same way to Set up... as for the working environment, then one step down to the second
    // entry.
    tmux.sendKeys({"Down", "Down", "Down", "Enter", "Down", "Enter"});
    ASSERT_TRUE(tmux.waitFor("COMPILATION OPTIONS"));
    tmux.sendKeys({"F10"});
    ASSERT_TRUE(tmux.waitFor("VOSK FITTING OPTIONS"));
    EXPECT_TRUE(tmux.waitFor("Save last successful placement            <F3>"));
    tmux.sendKeys({"F10"});
    ASSERT_TRUE(tmux.waitFor("Logic synthesis options"));
    // The summary is written while the menu runs on, so the file is read again for up to about a
    // second until the second form's part is in it.
    for (int i = 0; i < 100 && readFile(scratch / "work/comp_stp.inf").find("FITTING") == std::string::npos; ++i)
        usleep(10000);
    std::string summary = readFile(scratch / "work/comp_stp.inf");
    size_t compile = summary.find("COMPILATION OPTIONS"), fitting = summary.find("VOSK FITTING OPTIONS");
    // npos is the largest size_t, so without these two checks a missing fitting part would still
    // pass the order check.
    EXPECT_NE(compile, std::string::npos);
    EXPECT_NE(fitting, std::string::npos);
    EXPECT_LT(compile, fitting);
}

// A job for the runner, and the return from one.
TEST_F(MenuRun, CompilationJobAndTheReturn) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    fs::copy_file(SHELL_STANDIN_PATH, scratch / "root/EXE/VOSKSP");
    writeFile(scratch / "work/d.pds", "CHIP mine VOSK835\n");
    fs::create_directories(scratch / "c");
    std::string master = readFile(scratch / "root/DAT/setup.vkn");
    // With Y changed to N, RUN goes straight to the job, with no options form to answer first. The
    // replaced text is 12 characters long.
    master.replace(master.find("[COMP_OPT]=Y"), 12, "[COMP_OPT]=N");
    writeFile(scratch / "root/DAT/setup.vkn", master);
    ASSERT_TRUE(startInTmux({"-D", "d.pds"}));
    ASSERT_TRUE(tmux.waitFor("Device Name  : VOSK835"));
    tmux.sendKeys({"Escape", "r", "Enter"});
    EXPECT_EQ(tmux.waitExit(), 0);
    // The menu does not run the job itself: it ends with code 0 and leaves the path and tail of
    // the next program in the area.
    EXPECT_EQ(handedOver(), (scratch / "root/EXE/VOSKSP").string());
    // The numbers after D, up to the N, are the same list that the log records as <ProgCode>
    // below.
    EXPECT_EQ(handedTail(), "Man 1 6 d.pds 00 VOSK835 D 0 1 2 3 4 20 5 N ");
    std::string log = readFile(scratch / "work/d.dbg");
    EXPECT_NE(log.find("spawnCall():\n=========SPAWN==========\n"), std::string::npos);
    EXPECT_NE(log.find("<ProgCode> = 0 1 2 3 4 20 5 N \n"), std::string::npos);

    // The runner starts the menu again with -R 1: the run log's end, then RUN on Compilation.
    std::string runLog;
    for (int i = 1; i <= 40; ++i)
        runLog += "log line " + std::to_string(i) + "\n";
    writeFile(scratch / "work/TEST.LOG", runLog); // the master's [RUN_LOG]
    TmuxSession again;
    ASSERT_TRUE(again.start(program(), {"-R", "1", "d.pds"}, (scratch / "work").string(), env));
    ASSERT_TRUE(again.waitFor("log line 40"));
    EXPECT_EQ(again.row(3).rfind("║log line 22 ", 0), 0u) << again.row(3); // opened at its end
    again.sendKeys({"Escape"});
    ASSERT_TRUE(again.waitFor("Other operations..."));
    std::vector<std::string> rows = again.rows();
    // Row 3 is the first entry below the bar, so Compilation there shows that RUN, and not FILE,
    // was opened.
    EXPECT_NE(rows[3].find("Compilation"), std::string::npos);
    again.sendKeys({"Escape", "Escape"});
    ASSERT_TRUE(again.waitFor("Are you sure? S/Y/N"));
    again.sendKeys({"y", "Enter"});
    EXPECT_EQ(again.waitExit(), 0);
}

TEST_F(MenuRun, JobRefusedWithoutADevice) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    fs::copy_file(SHELL_STANDIN_PATH, scratch / "root/EXE/VOSKSP");
    // Without a chip line the device stays "< None >", although the program for the job is in
    // place; the refusal comes from the device alone.
    writeFile(scratch / "work/d.pds", "no chip line\n");
    ASSERT_TRUE(startInTmux({"d.pds"}));
    ASSERT_TRUE(tmux.waitFor("Device Name  : < None >"));
    tmux.sendKeys({"Escape", "r", "Enter"});
    EXPECT_TRUE(tmux.waitFor("STATUS: Device not supported: < None >"));
    tmux.sendKeys({"Escape", "Escape"});
    ASSERT_TRUE(tmux.waitFor("Are you sure? S/Y/N"));
    tmux.sendKeys({"y", "Enter"});
    EXPECT_EQ(tmux.waitExit(), 0);
    // The refused job must not have left its path in the area: only the later quit writes to it.
    EXPECT_EQ(handedOver(), "<end>");
}

// The return from a JTAG job, and the chain file's editor on an existing file.
TEST_F(MenuRun, JtagStatusOnReturnAndTheChainEditor) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    writeFile(scratch / "work/d.pds", "CHIP mine VOSK835\n");
    // It has to exist before the start, because the return with -R 8 shows it before any menu.
    writeFile(scratch / "work/status.jtg", "JTAG chain programmed\n");
    writeFile(scratch / "work/d.CHN", "; the board\nVOSK835 p 6 cpu.jed;\n");
    std::string master = readFile(scratch / "root/DAT/setup.vkn");
    master.replace(master.find("[EDITOR_NAME]=vi"), 16, std::string("[EDITOR_NAME]=") + SHELL_STANDIN_PATH);
    writeFile(scratch / "root/DAT/setup.vkn", master);
    ASSERT_TRUE(startInTmux({"-R", "8", "d.pds"}));
    ASSERT_TRUE(tmux.waitFor("JTAG chain programmed"));
    tmux.sendKeys({"Escape"});
    // DOWNLOAD open on Program via cable...: Enter opens the cable menu.
    ASSERT_TRUE(tmux.waitFor("Download to programmer"));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Create/Edit configuration file"));
    // The name field comes up with the design's name and the ending CHN, so F10 can accept it
    // without typing.
    tmux.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux.waitFor("d.CHN"));
    tmux.sendKeys({"F10"});
    ASSERT_TRUE(tmux.waitFor("JTAG CHAIN FILE EDITOR"));
    EXPECT_TRUE(tmux.waitForRow(23, " Select one: (S)elect/(D)elete/(C)reate/(Q)uit ===> : :"));
    EXPECT_TRUE(tmux.waitFor("VOSK835"));
    // This prompt acts on the single key; no Enter is sent.
    tmux.sendText("q");
    for (int i = 0; i < 300 && !fs::exists(scratch / "work/standin.args"); ++i)
        usleep(10000);
    EXPECT_EQ(readFile(scratch / "work/standin.args"), "[d.CHN]\n");
    std::string chain = readFile(scratch / "work/d.CHN");
    // 12 + 22 + 18 = 52 characters: the board's line unchanged, the old entry turned into a
    // comment, and the start of the version line. What follows on that line is left out of the
    // comparison.
    EXPECT_EQ(chain.substr(0, 52), "; the board\n;VOSK835 p 6 cpu.jed;\n;EDIT VERSION===> ") << chain;
    // The last 22 characters are the entry's 20 with a line end on either side: after the old one
    // was commented out, it is written again as an active line.
    EXPECT_EQ(chain.substr(chain.size() - 22), "\nVOSK835 p 6 cpu.jed;\n") << chain;
    ASSERT_TRUE(tmux.waitFor("Review JTAG results..."));
    // One Escape more than elsewhere, because the cable menu is open inside DOWNLOAD: two close
    // the menus and the third asks to quit.
    tmux.sendKeys({"Escape", "Escape", "Escape"});
    ASSERT_TRUE(tmux.waitFor("Are you sure? S/Y/N"));
    tmux.sendKeys({"y", "Enter"});
    EXPECT_EQ(tmux.waitExit(), 0);
}

} // namespace
