// Jobs handed to the runner and the return from them.
#include "tests/unit/menu/shell_fixture.h"

#include "menu/shell_menus.h"

#include <sys/stat.h>

#include "platform/clock.h"
#include "platform/tui/keys.h"

namespace vosk::menu::test {

namespace k = tui::key;

// Captures a job at the point where the shell would leave for another program. prepare() builds a
// shell whose handOver seam fills this struct and then throws ProgramEnded; call() reports that
// throw as true and a plain return as false, and tail() joins the words for comparison. The
// content stays until the next hand-over or until a test empties it.
struct HandedOver {
    std::string path;
    std::vector<std::string> args;
};

// The base constructor has already built the scratch tree and made work the current directory, so
// bare names such as d.pds resolve there.
class JobsTest : public ShellTest {
protected:
    // The runner is a stub that is not executed, since the seam throws first. Its file still has
    // to exist: without it spawnCall reports that it cannot open the file.
    JobsTest() {
        writeFile(scratch / "root/EXE/VOSKSP", "#!/bin/sh\n");
        chmod((scratch / "root/EXE/VOSKSP").c_str(), 0755);
        writeFile(scratch / "work/d.pds", "CHIP x VOSK835\n");
    }
    // make() destroys the previous Shell, so a reference from an earlier prepare() must not be
    // used after another call.
    Shell &prepare() {
        Shell &s = make();
        // The store comes before the throw, so the words survive the unwinding. The throw stands
        // for a hand-over that does not come back; without it spawnCall would go on running.
        s.seams.handOver = [this](const std::string &path, const std::vector<std::string> &args) {
            handed = {path, args};
            throw ProgramEnded(0, true);
        };
        // Set by hand because parseMenuCommandLine does not run here. The closing slash belongs to
        // the value.
        s.root = (scratch / "root").string() + "/";
        s.setup.applySetupDefaults();
        s.setValue(KEY_DESIGN_FILE, "d.pds");
        s.designName = "d.pds";
        s.deviceName = "VOSK835";
        s.kit();
        return s;
    }
    // The words go out in another order than these parameters: retC and topL come first, then in,
    // out, the device, the trace letter, the codes and the batch letter. Exceptions other than
    // ProgramEnded pass through and fail the test.
    bool call(Shell &s, const std::string &in, const std::string &out, int type, const std::string &extra, int retC,
              int topL) {
        try {
            s.spawnCall(in, out, type, extra, retC, topL);
        } catch (const ProgramEnded &) {
            return true;
        }
        return false;
    }
    // Puts a blank after the last word too, so expected strings end in one.
    std::string tail() const {
        std::string t;
        for (const std::string &a : handed.args)
            t += a + " ";
        return t;
    }
    HandedOver handed;
};

// For type 0 the run mode picks the chain, and an unknown mode gives no codes. Type 1 gives 8 even
// under a mode that has a chain, and type 3 gives nothing.
TEST_F(JobsTest, ProgramCodesByJobAndRunMode) {
    Shell &s = prepare();
    using V = std::vector<std::string>;
    struct Case {
        const char *mode;
        int type;
        V codes;
    } cases[] = {
        {"ReRun Fitter", 0, {"5"}},
        {"Run All Through Parser", 0, {"0"}},
        {"Run All Programs", 0, {"0", "1", "2", "3", "4", "20", "5"}},
        {"Run All Through Post Processor", 0, {"0", "1"}},
        {"Run All Through STATE Machine", 0, {"0", "1", "2", "3"}},
        {"Run All Through Minimizer", 0, {"0", "1", "2", "3", "4", "20"}},
        {"rerun fitter", 0, {}}, // the words count with their case
        {"nothing at all", 2, {"8"}},
        {"Run All Programs", 1, {"8"}},
        {"", 5, {"11"}},
        {"", 8, {"16"}},
        {"", 12, {"21"}},
        {"", 13, {"16"}},
        {"", 14, {"22"}},
        {"", 3, {}},
    };
    for (const Case &c : cases) {
        s.setValue(KEY_RUN_MODE, c.mode);
        EXPECT_EQ(s.programCodes(c.type, ""), c.codes) << c.mode << " " << c.type;
    }
    // The extra text decides type 9: 14 with -TXT, 15 when it is empty.
    EXPECT_EQ(s.programCodes(9, " -TXT"), V{"14"});
    EXPECT_EQ(s.programCodes(9, ""), V{"15"});
    // Type 4 depends on the flag alone here: 13 when set, 10 when clear.
    s.deviceFamilyFlag = true;
    EXPECT_EQ(s.programCodes(4, ""), V{"13"});
    s.deviceFamilyFlag = false;
    EXPECT_EQ(s.programCodes(4, ""), V{"10"});
}

// The parser and the minimizer stages do not ship: a design whose ".pla" is
// there runs the fitter alone where the chain would end with it.
TEST_F(JobsTest, ADesignWithOnlyItsPlaRunsTheFitterAlone) {
    Shell &s = prepare();
    using V = std::vector<std::string>;
    const V all = {"0", "1", "2", "3", "4", "20", "5"};
    // The name follows designName, which prepare() set to d.pds.
    writeFile(scratch / "work/d.pla", "#ZAQ DEVICE VOSK835\n");
    struct Case {
        const char *mode;
        int type;
        V codes;
    } cases[] = {
        {"Run All Programs", 0, {"5"}},
        {"Run All Programs", 2, {"5", "8"}},
        {"Run All Through Minimizer", 0, {"0", "1", "2", "3", "4", "20"}},
        {"ReRun Fitter", 0, {"5"}},
    };
    // The minimizer row keeps its six codes because that chain ends in 20, not in 5. Type 2 puts
    // the shortened chain in front of its own code, which gives 5 and 8.
    for (const Case &c : cases) {
        s.setValue(KEY_RUN_MODE, c.mode);
        EXPECT_EQ(s.programCodes(c.type, ""), c.codes) << c.mode << " " << c.type;
    }
    s.setValue(KEY_RUN_MODE, "Run All Programs");
    writeFile(scratch / "root/EXE/VOSKP32.EXE", "#!/bin/sh\n"); // a parser that is installed
    chmod((scratch / "root/EXE/VOSKP32.EXE").c_str(), 0755);
    EXPECT_EQ(s.programCodes(0, ""), all);
    // The parser goes away again before the last check, so the missing d.pla is the one reason
    // left for the full chain.
    fs::remove(scratch / "root/EXE/VOSKP32.EXE");
    fs::remove(scratch / "work/d.pla");
    EXPECT_EQ(s.programCodes(0, ""), all) << "no product-term file: the chain as the run mode says";
}

// One Enter on the first item of menu 2 is enough: with KEY_COMP_OPT at N no form waits for keys
// before the job goes out.
TEST_F(JobsTest, CompilationWithoutFormsHandsTheJobOver) {
    Shell &s = prepare();
    s.setValue(KEY_COMP_OPT, "N");
    s.setValue(KEY_RUN_MODE, "Run All Programs");
    s.buildMenus();
    memory->push({k::kEnter});
    bool ended = false;
    try {
        s.kit().mn_proc(2, s.menus->bar);
    } catch (const ProgramEnded &) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(handed.path, (scratch / "root/EXE/VOSKSP").string());
    // Read in order: retC 1, topL 6, input d.pds, output 00, the device, T because tracing is off,
    // the seven codes of the full chain, and N for a clear batchFlag.
    EXPECT_EQ(tail(), "Man 1 6 d.pds 00 VOSK835 T 0 1 2 3 4 20 5 N ");
    EXPECT_TRUE(fs::exists(scratch / "work/d.vkn")); // the settings were saved
}

// Walks through accepted and refused jobs, with a new shell for each group so that flags and names
// do not carry over.
TEST_F(JobsTest, DeviceWordBatchFlagAndRefusals) {
    Shell &s = prepare();
    s.deviceName = "< None >";
    // A type 0 job needs a device. The 30 characters compared below end just before the device
    // name.
    EXPECT_FALSE(call(s, "d.pds", "00", 0, "", 1, 6));
    EXPECT_EQ(s.kit().screen().rowText(23).substr(0, 30), "STATUS: Device not supported: ");
    // Type 8 is accepted without a device, and 00 takes the place of the device word.
    ASSERT_TRUE(call(s, "d.pds", "PC2.EXE", 8, "", 7, 0));
    EXPECT_EQ(tail(), "Man 7 0 d.pds PC2.EXE 00 T 16 N ");

    Shell &b = prepare();
    b.batchFlag = true;
    ASSERT_TRUE(call(b, "d.pds", "00", 1, "", 0, 6));
    EXPECT_EQ(handed.args.back(), "Y");
    EXPECT_EQ(handed.args[1], "0");

    Shell &r = prepare();
    // The jobs above left their words in handed and may have saved d.vkn. Both are cleared so that
    // the checks for an empty hand-over and an absent file speak about the refusals.
    handed = {};
    fs::remove(scratch / "work/d.vkn");
    EXPECT_FALSE(call(r, "a b.pds", "00", 1, "", 2, 7));
    EXPECT_EQ(r.kit().screen().rowText(23).substr(0, 50), "STATUS: Cannot hand the job to the runner: a b.pds");
    std::string longName(110, 'n');
    EXPECT_FALSE(call(r, longName, "00", 1, "", 2, 7)); // a tail just over 127 characters
    EXPECT_NE(r.kit().screen().rowText(23).find("Cannot hand the job to the runner: nnn"), std::string::npos);
    EXPECT_TRUE(handed.args.empty());
    EXPECT_FALSE(fs::exists(scratch / "work/d.vkn")); // nothing saved for a refused job
    // Besides the name, the words Man 2 7 00 VOSK835 T 8 N and their blanks take 25 characters, so
    // 100 letters make 125 and pass while 110 make 135. Neither name exists as a file, so length
    // is what separates them.
    std::string fits(100, 'n');
    EXPECT_TRUE(call(r, fits, "00", 1, "", 2, 7));

    // prepare() does not write the runner again, so it stays missing for the next shell.
    fs::remove(scratch / "root/EXE/VOSKSP");
    Shell &m = prepare();
    EXPECT_FALSE(call(m, "d.pds", "00", 1, "", 2, 7));
    EXPECT_NE(m.kit().screen().rowText(23).find("STATUS: Cannot open file: "), std::string::npos);
}

// The log block ends in a time text, so the clock is held at zero and the zone at UTC to make it
// the same on every machine.
TEST_F(JobsTest, SpawnBlockInTheDebugLog) {
    setCalendarClockForTest([] { return std::time_t(0); });
    setenv("TZ", "UTC", 1);
    tzset();
    Shell &s = prepare();
    // Tracing opens the log and also turns the trace word from T to D, as the deBg line shows.
    s.traceActive = true;
    s.debugLogName = "d.dbg";
    ASSERT_TRUE(call(s, "d.pds", "00", 1, "", 2, 7));
    EXPECT_EQ(readFile(scratch / "work/d.dbg"), "spawnCall():\n=========SPAWN==========\n     Argument List\n"
                                                "     -------------\nSP    = " +
                                                    (scratch / "root/EXE/VOSKSP").string() +
                                                    "\n<runM>=Man\n<retC>=2\n<topL>=7\n<inFn>=d.pds\n<otFn>=00\n"
                                                    "<devN>=VOSK835\n<deBg>=D\n<ProgCode> = 8 N \n"
                                                    "=====Spawn with overlay ( VOSKSP.EXE )====== "
                                                    "Thu Jan  1 00:00:00 1970\n\n");
    // The clock is not part of the fixture, so the fixed time would otherwise outlast this test.
    setCalendarClockForTest({});
}

// Follows a return from a job: the result file is shown first, then the menus open at the item the
// code names. Code 1 shows run.log and lands on menu 2, item 0; code 101 lands on the same item
// without a viewer.
TEST_F(JobsTest, ResumeCodes) {
    writeFile(scratch / "work/run.log", "the run log\n");
    writeFile(scratch / "work/status.jtg", "jtag status\n");
    struct Case {
        int code;
        int menu, item;
        const char *shown; // a text of the viewer before the first menu key, or ""
    } cases[] = {
        {101, 2, 0, ""},          {1, 2, 0, "the run log"}, {5, 2, 3, ""},
        {8, 4, 1, "jtag status"}, {17, 3, 8, ""},           {22, 0, 1, ""},
        {23, 0, 4, ""},           {33, 0, 2, ""},           {9, 0, 0, ""},
    };
    for (const Case &c : cases) {
        Shell &s = prepare();
        s.setValue(KEY_RUN_LOG, "run.log");
        s.resumeCode = std::uint8_t(c.code);
        // Texts from an earlier case would otherwise satisfy shown().
        shots.clear();
        if (*c.shown)
            memory->push(k::kEsc); // leaves the viewer
        s.showResumeFile();
        // Showing the file must leave resumeCode alone, because the menu is still chosen from it.
        EXPECT_EQ(s.menuForResume(), c.menu) << c.code;
        if (*c.shown) {
            EXPECT_TRUE(shown(c.shown)) << c.code;
        }
        s.buildMenus();
        int item = -1;
        // Wraps the shell's own hook and keeps the item from the first call, before the Esc keys
        // move the user away.
        s.kit().hooks.resumeMenuItem = [&] {
            s.resumeMenuItem();
            if (item < 0)
                item = s.kit().currentForm->current;
        };
        memory->push({k::kEsc, k::kEsc});
        s.kit().mn_proc(s.menuForResume(), s.menus->bar);
        EXPECT_EQ(item, c.item) << c.code;
        // The code is used up once the menus have run, so a later menu does not jump again.
        EXPECT_EQ(s.resumeCode, 0) << c.code;
    }
}

} // namespace vosk::menu::test
