// Shell utilities, the device table, file checks and the settings files.
#include "tests/unit/menu/shell_fixture.h"

#include <sys/stat.h>

#include "platform/tui/keys.h"

namespace vosk::menu::test {

// Exercises the shell's path, line, device and file-check helpers by direct calls, then the
// settings files through one whole run. The ShellTest cases get their Shell from make() and work
// in the fixture's scratch tree, where a bare name such as "d.pds" means a file under
// scratch/work. The line and device-table helpers are static, so their tests need no fixture.
// Answers to the shell's questions are queued in memory before the call that reads them.
TEST_F(ShellTest, InstallPathsAndExtensions) {
    Shell &s = make();
    s.root = (scratch / "root").string() + "/";
    EXPECT_EQ(s.installPath("dsngen", 0), s.root + "exe/dsngen.exe"); // missing: the DOS-style name
    writeFile(scratch / "root/EXE/DSNGEN", "#!/bin/sh\n");
    chmod((scratch / "root/EXE/DSNGEN").c_str(), 0755);
    EXPECT_EQ(s.installPath("dsngen", 0), (scratch / "root/EXE/DSNGEN").string()); // what the lookup finds
    EXPECT_EQ(s.installPath("setup.vkn", 1), s.root + "dat/setup.vkn");
    // Kind 4 joins the name to workDir, dropping its trailing blanks and adding the slash; kinds 0
    // and 1 above look under root instead.
    s.workDir = "/w/d  ";
    EXPECT_EQ(s.installPath("x.pds", 4), "/w/d/x.pds");

    // The last dot starts the extension, so "a.b.pds" becomes "a.b.log", but a dot at index 0
    // belongs to the name. Trailing blanks are dropped before the new extension goes on.
    struct Ext {
        const char *name, *ext, *result;
    } exts[] = {{"design", ".vkn", "design.vkn"},
                {".hidden", ".vkn", ".hidden.vkn"},
                {"a.b.pds", ".log", "a.b.log"},
                {"dir.x/design", ".vkn", "dir.vkn"},
                {"name  ", ".dbg", "name.dbg"}};
    for (const Ext &e : exts)
        EXPECT_EQ(Shell::replaceExtension(e.name, e.ext), e.result) << e.name;
    // Case is ignored and only the start of the extension has to match, so "pdsx" passes for
    // "PDS".
    EXPECT_EQ(Shell::hasExtension("a.pdsx", "PDS"), 1);
    EXPECT_EQ(Shell::hasExtension("a.sch", "PDS"), 0);
    EXPECT_EQ(Shell::hasExtension(".pds", "PDS"), 0);
}

TEST(ShellUtils, LineHelpers) {
    EXPECT_EQ(Shell::lastIndexOf("a b\tc", ' '), 3); // a tab after the last blank counts
    // A newline ends the line for these helpers: the blank in "x y" lies beyond it and is not
    // found.
    EXPECT_EQ(Shell::lastIndexOf("abc\nx y", ' '), -1);
    EXPECT_EQ(Shell::indexOfChar("abc", 'c'), 2);
    EXPECT_EQ(Shell::isAllChar("", ' '), 1);
    EXPECT_EQ(Shell::isAllChar(" \t ", ' '), 1);
    EXPECT_EQ(Shell::isAllChar(" x", ' '), 0);
    EXPECT_EQ(Shell::removeBlanks("a b c\nd e"), "abc");
    // The explicit length 5 keeps the NUL inside the string; the line ends there, at 2, whatever
    // size() says.
    EXPECT_EQ(Shell::lineLength(std::string("ab\0cd", 5)), 2u);
    std::string text = "chip  x vosk ; note";
    // The result is the index just past the word: "vosk" fills 8 to 11, which gives 12. The call
    // also changes its argument, leaving it in upper case and ending at that index, so a caller
    // that needs the rest must keep a copy.
    EXPECT_EQ(Shell::findWord(text, "VOSK", 4, true), 12);
    EXPECT_EQ(text, "CHIP  X VOSK");
    std::string other = "abc";
    EXPECT_EQ(Shell::findWord(other, "xyz", 3, false), -1);
}

TEST(ShellDevices, SupportedOverSevenCharacters) {
    // Only the first seven characters count, so the suffix "b" does no harm, while the six of
    // "VOSK83" are too few.
    EXPECT_EQ(Shell::isSupportedDevice(2, "VOSK835b"), 1);
    EXPECT_EQ(Shell::isSupportedDevice(1, "vosk755"), 1);
    EXPECT_EQ(Shell::isSupportedDevice(2, "VOSK83"), 0);
    EXPECT_EQ(Shell::isSupportedDevice(0, "VOSK835"), 0);
    EXPECT_EQ(Shell::isSupportedDevice(3, "VOSK835"), 0);
    EXPECT_EQ(Shell::devicePreliminaryFlag(2, "VOSK865"), 1);
    EXPECT_EQ(Shell::devicePreliminaryFlag(2, "VOSK835"), 0);
}

TEST_F(ShellTest, DeviceFromTheDesignsChipLine) {
    Shell &s = make();
    // The device is the third word of the line whose first word is CHIP, in either case and with
    // leading blanks allowed; "chips" does not match. A readable design that names no device still
    // gives result 0, with "< None >" as the device.
    struct Case {
        const char *text;
        int result;
        const char *device;
    } cases[] = {
        {"title x\n\tchip  mine  vosk835 ; the device\n", 0, "VOSK835"},
        {"CHIP mine VOSK865;\n", 0, "VOSK865"},
        {"CHIP mine\n", 0, "< None >"},
        {"chips mine VOSK835\nCHIP x\n", 0, "< None >"},
        {"nothing here\n", 0, "< None >"},
    };
    for (const Case &c : cases) {
        writeFile(scratch / "work/d.pds", c.text);
        std::string device;
        EXPECT_EQ(s.chipDeviceOfDesign("d.pds", device), c.result) << c.text;
        EXPECT_EQ(device, c.device) << c.text;
    }
    std::string device;
    EXPECT_NE(s.chipDeviceOfDesign("< None >", device), 0);
    EXPECT_NE(s.chipDeviceOfDesign("missing.pds", device), 0);
    // The two failures need different codes, so that a caller can tell "no design chosen" from
    // "file not there".
    EXPECT_NE(s.chipDeviceOfDesign("< None >", device), s.chipDeviceOfDesign("missing.pds", device));
}

// Every example design comes as a ".pds" beside its ".pla": Retrieve lists
// the ".pds" and takes the device from its CHIP line, the one the ".pla" names.
TEST_F(ShellTest, EveryExampleHasADesignFileNamingItsDevice) {
    Shell &s = make();
    int examples = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(VOSK_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".pla")
            continue;
        ++examples;
        std::string pla = readFile(entry.path());
        size_t at = pla.find("#ZAQ DEVICE ");
        ASSERT_NE(at, std::string::npos) << entry.path();
        // The marker is 12 characters long. With "#ZAQ DEVICE VOSK835" at offset 0 the newline is
        // at 19, so 19 - 0 - 12 leaves the 7 characters of the name. A trailing blank would become
        // part of it and fail the comparison.
        std::string named = pla.substr(at + 12, pla.find('\n', at) - at - 12);
        fs::path pds = fs::path(entry.path()).replace_extension(".pds");
        std::string device;
        EXPECT_EQ(s.chipDeviceOfDesign(pds.string(), device), 0) << pds;
        EXPECT_EQ(device, named) << pds;
    }
    // Without this check a directory with no ".pla" would pass, as the loop would compare nothing.
    EXPECT_GT(examples, 0);
}

TEST_F(ShellTest, EditorFoundOnThePathOnly) {
    Shell &s = make();
    fs::create_directories(scratch / "bin");
    writeFile(scratch / "bin/myed", "#!/bin/sh\n");
    chmod((scratch / "bin/myed").c_str(), 0755);
    writeFile(scratch / "work/inwork", "#!/bin/sh\n");
    chmod((scratch / "work/inwork").c_str(), 0755);
    // PATH is shared by the whole process, so it is copied before setenv replaces it and put back
    // at the end. The checks between are EXPECTs, which do not return early and skip that.
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (scratch / "bin").c_str(), 1);
    std::string name = "myed";
    EXPECT_EQ(s.resolveOnPath(name), 0);
    EXPECT_EQ(name, (scratch / "bin/myed").string());
    std::string local = "inwork"; // the current directory is not searched
    EXPECT_EQ(s.resolveOnPath(local), 1);
    EXPECT_EQ(local, "inwork");
    // A name that carries a directory is refused and left unchanged, though "myed" alone was just
    // found.
    std::string withDir = "tools\\myed";
    EXPECT_EQ(s.resolveOnPath(withDir), 1);
    EXPECT_EQ(withDir, "tools\\myed");
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(ShellTest, EmptyFilesGoOnlyWhenTheyAreScratch) {
    Shell &s = make();
    s.setValue(KEY_RUN_LOG, "run.log");
    for (const char *name : {"sp.log", "new.pds", "run.log", "TMP_FILE.@@1"})
        writeFile(scratch / "work" / name, "");
    // All four files are empty and give 0; the checks below show that the design file alone
    // survives.
    for (const char *name : {"sp.log", "new.pds", "run.log", "TMP_FILE.@@1"})
        EXPECT_EQ(s.fileCheck(name, "r", false, 0), 0) << name;
    EXPECT_FALSE(fs::exists(scratch / "work/sp.log"));
    EXPECT_FALSE(fs::exists(scratch / "work/run.log"));
    EXPECT_FALSE(fs::exists(scratch / "work/TMP_FILE.@@1"));
    EXPECT_TRUE(fs::exists(scratch / "work/new.pds"));
    writeFile(scratch / "work/full.pds", "x");
    EXPECT_EQ(s.fileCheck("full.pds", "r", true, 0), 1);
    // Kind 2: an existing file asks before it is overwritten.
    memory->push('n');
    EXPECT_EQ(s.fileCheck("full.pds", "r", true, 2), 0);
    memory->push('y');
    EXPECT_EQ(s.fileCheck("full.pds", "r", true, 2), 1);
    // The yes has already removed the old file by the time fileCheck returns.
    EXPECT_FALSE(fs::exists(scratch / "work/full.pds"));
    EXPECT_EQ(s.fileCheck("nodir/absent.pds", "a+", false, 2), 0); // cannot be created
    EXPECT_EQ(s.fileCheck("absent.pds", "r", false, 2), 1);
}

TEST_F(ShellTest, QuitWithYKeepsTheGlobalOptionsButTakesTheEditor) {
    fs::create_directories(scratch / "c");
    // These starting values differ from those set during the run, and WORK_DIR is absent, so the
    // checks below can tell what quitting wrote.
    writeFile(scratch / "c/global.vkn", "[VERSION]=VOSKAN 1.3\n[EDITOR_NAME]=old-ed\n[BELL_OPT]=N\n[COMP_OPT]=N\n");
    Shell &s = make();
    memory->push({tui::key::kEsc, tui::key::kEsc, 'y', tui::key::kEnter});
    // Throwing in place of a real exit keeps the test process alive to read the files afterwards.
    s.seams.exit = [](int code) { throw ProgramEnded(code, false); };
    // Change the editor and an option during the run, then quit with Y.
    s.kit().hooks.resumeMenuItem = [&] {
        s.setValue(KEY_EDITOR_NAME, "new-ed");
        s.setValue(KEY_COMP_OPT, "Y");
    };
    run({});
    std::string global = readFile(scratch / "c/global.vkn");
    EXPECT_NE(global.find("[EDITOR_NAME]=new-ed"), std::string::npos) << global;
    EXPECT_NE(global.find("[COMP_OPT]=N"), std::string::npos) << global;
    EXPECT_NE(global.find("[WORK_DIR]=" + (scratch / "work").string()), std::string::npos) << global;
    // The changed option is not lost: it goes to the setup file in the work directory, while the
    // global file keeps N.
    EXPECT_NE(readFile(scratch / "work/setup.vkn").find("[COMP_OPT]=Y"), std::string::npos);
}

} // namespace vosk::menu::test
