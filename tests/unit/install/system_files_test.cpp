/*
 * Runs the installer's updates of AUTOEXEC.BAT and CONFIG.SYS and its shell profile writer against
 * a scratch directory that stands for drive C, then compares the files left behind, the stored
 * result and the log. The two update tests walk tables of cases, and each pass removes the old
 * files and clears the log and result, because the installer and UI objects are shared by the
 * passes. The results feed the closing notes, which are tested by setting them directly. The
 * profile test goes further and lets a real shell source what was written.
 */
#include "install_fixture.h"

#include "install/final_notes.h"

using namespace vosk::install;
using namespace vosk::install::test;

namespace {

// Starts with its own CR LF, so a blank line separates it from earlier text. A file that ends
// without a line end gets that end first: "PATH C:\DOS" becomes that line, a blank line and the
// block.
const std::string kBlock = "\r\necho off\r\nREM C:\\VOSKAN\\ VOSKAN Environment Setup\r\n"
                           "PATH = %PATH%;C:\\VOSKAN\\EXE\r\nSET VOSKAN=C:\\VOSKAN\\\r\n";

class SystemFilesTest : public InstallFixture {
protected:
    // Finds the text anywhere in the log collected so far, so a test must clear logText before it
    // can tell one update's lines from those of the update before.
    bool logged(const std::string &text) const { return ui_.logText.find(text) != std::string::npos; }
    // Keeps a missing file apart from an empty one: the first gives nullopt, the second an empty
    // string.
    std::optional<std::string> cFile(const std::string &name) const {
        if (!cHas(name))
            return std::nullopt;
        return c(name);
    }
};

// One update of a start-up file: what lay there, the answer, and what lies
// there afterwards (nothing: the file does not exist).
struct UpdateCase {
    // Labels the case in failure output through SCOPED_TRACE.
    const char *name;
    std::optional<std::string> before;
    const char *answer;
    // Here nullopt is an expectation too: the file must not exist after the update.
    std::optional<std::string> after, backup, alternative;
    int result;
    // Needs to be just a part of the log, so a case may give the beginning of a line.
    const char *log;
};

TEST_F(SystemFilesTest, AutoexecUpdates) {
    // The marker differs from the one in kBlock by its lower case, and no PATH line names the
    // VOSKAN directory. The case that uses it expects no update, so the REM line alone has to be
    // recognised, whatever its case.
    const std::string marked = "PATH C:\\DOS\r\nrem c:\\voskan\\ voskan Environment Setup\r\n";
    const UpdateCase cases[] = {
        {"updated", "PATH C:\\DOS", "Y", "PATH C:\\DOS\r\n" + kBlock, "PATH C:\\DOS", std::nullopt, kUpdated,
         "C:\\AUTOEXEC.BAT saved to C:\\AUTOEXEC.BAK\nC:\\AUTOEXEC.BAT updated\n"},
        {"created", std::nullopt, "y", kBlock, std::nullopt, std::nullopt, kCreated,
         "AUTOEXEC.BAT not found\nC:\\AUTOEXEC.BAT updated\nnew AUTOEXEC.BAT created\n"},
        {"answer N", "PATH C:\\DOS\n", "N", "PATH C:\\DOS\n", std::nullopt, kBlock, kAlternative,
         "C:\\AUTOEXEC.V94 created to contain VOSKAN set-up statements\n"},
        {"missing, answer N", std::nullopt, "N", std::nullopt, std::nullopt, kBlock, kAlternative,
         "AUTOEXEC.BAT not found\nC:\\AUTOEXEC.V94 created"},
        {"already there", marked, "Y", marked, std::nullopt, std::nullopt, kUntouched,
         "no update to AUTOEXEC.BAT needed\n"},
    };
    for (const UpdateCase &u : cases) {
        SCOPED_TRACE(u.name);
        // A backup or alternative left by the previous case would otherwise be compared as if this
        // update had written it. Removing a file that is not there is no error.
        for (const char *f : {"AUTOEXEC.BAT", "AUTOEXEC.BAK", "AUTOEXEC.V94"})
            std::filesystem::remove(dir_.path() / "c" / f);
        if (u.before)
            dir_.write("c/AUTOEXEC.BAT", *u.before);
        ui_.logText.clear();
        // Two neighbouring cases expect kAlternative, so a result left standing from the first
        // could pass for the second's.
        installer_.autoexecResult = kUntouched;
        installer_.values.autoexecAnswer = u.answer;
        // Returns 0 for an answer of N and for a file that needs nothing as well; what happened is
        // told by autoexecResult.
        EXPECT_EQ(installer_.updateAutoexec("AUTOEXEC.V94"), 0);
        EXPECT_EQ(installer_.autoexecResult, u.result);
        EXPECT_EQ(cFile("AUTOEXEC.BAT"), u.after);
        EXPECT_EQ(cFile("AUTOEXEC.BAK"), u.backup);
        EXPECT_EQ(cFile("AUTOEXEC.V94"), u.alternative);
        EXPECT_TRUE(logged(u.log)) << ui_.logText;
        // The check above finds expected text but would not notice an extra line, so a false
        // report of creation is ruled out here.
        EXPECT_FALSE(logged("new AUTOEXEC.BAT created") && u.result != kCreated);
    }
}

TEST_F(SystemFilesTest, PathLinesAccumulateAndALongOneWarns) {
    // Both lines together with the appended directory stay far below 127 characters, so neither a
    // warning nor a prompt may come.
    dir_.write("c/AUTOEXEC.BAT", "@path c:\\dos\r\nPATH=%PATH%;C:\\UTIL\r\n");
    EXPECT_EQ(installer_.updateAutoexec("AUTOEXEC.V94"), 0);
    EXPECT_FALSE(logged("PATH limit"));
    EXPECT_TRUE(ui_.prompts.empty());

    // "PATH " and 115 letters make 120 characters. The update appends ";C:\VOSKAN\EXE", 14 more,
    // and even without the "PATH " prefix 115 + 14 = 129 passes the limit of 127.
    std::string longPath = "PATH " + std::string(115, 'D');
    ASSERT_EQ(longPath.size(), 120u);
    dir_.write("c/AUTOEXEC.BAT", longPath + "\r\n");
    // One key for the prompt after the warning; the queue being empty later shows that it was
    // read.
    ui_.keys = {'x'};
    EXPECT_EQ(installer_.updateAutoexec("AUTOEXEC.V94"), 0);
    EXPECT_TRUE(logged("\nWarning: C:\\VOSKAN\\EXE is appended to PATH\nPATH limit of 127 bytes is exceeded\n"));
    EXPECT_EQ(ui_.prompts.back(), "Hit any key to continue . . .       ");
    EXPECT_TRUE(ui_.keys.empty());
    EXPECT_EQ(c("AUTOEXEC.BAT"), longPath + "\r\n" + kBlock); // the block is still written

    // "%PATH%" appends to what earlier lines set; without it a line starts over.
    dir_.write("c/AUTOEXEC.BAT", longPath + "\r\nPATH C:\\DOS\r\n");
    ui_.prompts.clear();
    installer_.updateAutoexec("AUTOEXEC.V94");
    // The long first line still brings the warning, although the last PATH line is short. No key
    // is scripted here, so the prompt is answered by the queue's fallback, Esc.
    EXPECT_EQ(ui_.prompts.size(), 1u);
    // Neither line is too long alone. Joined, they hold 6 + 1 + 110 = 117 characters, and the
    // appended 14 make 131, above 127.
    dir_.write("c/AUTOEXEC.BAT", "PATH C:\\DOS\r\nPATH %PATH%;" + std::string(110, 'D') + "\r\n");
    installer_.updateAutoexec("AUTOEXEC.V94");
    // Prompts were not cleared in between, so two means that this update added one.
    EXPECT_EQ(ui_.prompts.size(), 2u);
}

// What the notes say for each result of the two updates; untouched files
// and nothing else to report: installed correctly.
TEST_F(SystemFilesTest, NotesTellWhatBecameOfTheStartUpFiles) {
    // Both rows are shared: they hold a file's result when there is something to report, and the
    // closing message and start command when both files were left alone.
    struct Case {
        int autoexec, config;
        const char *row10, *row12;
    } cases[] = {
        {kCreated, kUpdated, "AUTOEXEC.BAT was created to include VOSKAN setup statements",
         "The CONFIG.SYS file has been updated"},
        {kAlternative, kCreated, "Merge data in file AUTOEXEC.V94 with AUTOEXEC.BAT",
         "CONFIG.SYS was created to include VOSKAN setup statements"},
        {kUpdated, kAlternative, "The AUTOEXEC.BAT file has been updated",
         "Merge data in file CONFIG.V94 with CONFIG.SYS"},
        {kUntouched, kUntouched, "VOSKAN software has been installed correctly",
         "To use the software, enter: VOSKAN [Enter]"},
    };
    for (const Case &k : cases) {
        installer_.autoexecResult = k.autoexec;
        installer_.configResult = k.config;
        // Stay empty when no note lies at the position, which then fails the comparison.
        std::string at10, at12;
        bool reboot = false;
        for (const NoteLine &n : finalNotes(installer_)) {
            if (n.row == 10 && n.col == 10)
                at10 = n.text;
            if (n.row == 12 && n.col == 10)
                at12 = n.text;
            // The comparison binds tighter than |=, so the flag is set once one line matches and
            // later lines cannot clear it.
            reboot |= n.text == "Remove the installation disk and reboot: [Ctrl] [Alt] [Del]";
        }
        EXPECT_EQ(at10, k.row10);
        EXPECT_EQ(at12, k.row12);
        // One file with a result other than kUntouched is enough to ask for a reboot, and an
        // alternative file counts as well, though the system file itself did not change.
        EXPECT_EQ(reboot, k.autoexec != kUntouched || k.config != kUntouched) << k.row10;
    }
}

TEST_F(SystemFilesTest, ConfigUpdates) {
    // The last FILES line decides: 30, 8, 30 needs nothing, while 30 followed by 12 does, with
    // blanks, tabs and letter case ignored. That is why appending "FILES = 20" is enough and the
    // older "files = 15" can stay where it is.
    const UpdateCase cases[] = {
        {"files = 15, no final line end", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nfiles = 15", "Y",
         "DEVICE=C:\\DOS\\HIMEM.SYS\r\nfiles = 15\r\nFILES = 20\r\n", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nfiles = 15",
         std::nullopt, kUpdated, "C:\\CONFIG.SYS saved to C:\\CONFIG.BAK\nC:\\CONFIG.SYS updated\n"},
        {"FILES=30", "FILES=30\nfiles=8\nFILES=30\n", "Y", "FILES=30\nfiles=8\nFILES=30\n", std::nullopt, std::nullopt,
         kUntouched, "no update to CONFIG.SYS needed\n"},
        {"the last FILES line counts", "FILES=30\n  Files\t=\t12\n", "n", "FILES=30\n  Files\t=\t12\n", std::nullopt,
         "FILES = 20\r\n", kAlternative, "C:\\CONFIG.V94 created to contain VOSKAN set-up statements\n"},
        {"created", std::nullopt, "Y", "FILES = 20\r\n", std::nullopt, std::nullopt, kCreated,
         "CONFIG.SYS not found\nC:\\CONFIG.SYS updated\n"},
    };
    for (const UpdateCase &u : cases) {
        SCOPED_TRACE(u.name);
        for (const char *f : {"CONFIG.SYS", "CONFIG.BAK", "CONFIG.V94"})
            std::filesystem::remove(dir_.path() / "c" / f);
        if (u.before)
            dir_.write("c/CONFIG.SYS", *u.before);
        ui_.logText.clear();
        installer_.configResult = kUntouched;
        installer_.values.configAnswer = u.answer;
        EXPECT_EQ(installer_.updateConfigSys("CONFIG.V94"), 0);
        EXPECT_EQ(installer_.configResult, u.result);
        EXPECT_EQ(cFile("CONFIG.SYS"), u.after);
        EXPECT_EQ(cFile("CONFIG.BAK"), u.backup);
        EXPECT_EQ(cFile("CONFIG.V94"), u.alternative);
        EXPECT_TRUE(logged(u.log)) << ui_.logText;
    }
}

TEST_F(SystemFilesTest, FailedReplacementKeepsTheSystemFileAndTheAlternative) {
    dir_.write("c/CONFIG.SYS", "files=10\r\n");
    // The entry x keeps the directory from being empty, so it cannot simply be removed to make
    // room for the backup file.
    std::filesystem::create_directories(dir_ / "c/CONFIG.BAK/x"); // the backup cannot be written
    // The failed replacement is no failure of the step: it returns 0 and reports the alternative
    // file as the outcome.
    EXPECT_EQ(installer_.updateConfigSys("CONFIG.V94"), 0);
    EXPECT_EQ(installer_.configResult, kAlternative);
    EXPECT_TRUE(logged("Error: C:\\CONFIG.SYS not updated\n"));
    EXPECT_EQ(c("CONFIG.SYS"), "files=10\r\n");
    // Holds the old lines and the addition, a full replacement for the system file. After an
    // answer of N the alternative has the added statements alone.
    EXPECT_EQ(c("CONFIG.V94"), "files=10\r\nFILES = 20\r\n");

    // With no directory to write to, not even the alternative can be created, and this is the case
    // that returns -1.
    installer_.values.bootDir = "C:\\NOPE";
    EXPECT_EQ(installer_.updateAutoexec("AUTOEXEC.V94"), -1);
    EXPECT_TRUE(logged("Error: creating C:\\NOPE\\AUTOEXEC.V94\n"));
}

TEST_F(SystemFilesTest, ShellProfileQuotesItsPaths) {
    vosk::test::ScratchDir odd;
    // A blank, a single quote, a command substitution and backquotes are all characters that a
    // shell would act on if the profile or the printed command left them unquoted.
    std::string drive = odd / "it's $(x) `y`";
    std::filesystem::create_directories(drive + "/VOSKAN/EXE");
    // Points drive C at the odd directory for the rest of this test.
    EnvGuard driveC("VOSK_DRIVE_C", drive.c_str());
    ASSERT_TRUE(installer_.writeShellProfile());
    std::string profile = installer_.shellProfilePath();
    EXPECT_EQ(profile, drive + "/VOSKAN/voskan.sh");
    // A shell that sources it twice has the variable and one PATH entry.
    // The command the installer prints reads the profile whatever its path holds.
    const std::string read = installer_.shellProfileCommand();
    // The output path may stand in plain single quotes because it lies beside the odd directory
    // and not inside it. The two values are printed on a line each, to be split at the first line
    // feed below.
    std::string twice = read + "; " + read + "; printf '%s\\n%s\\n' \"$VOSKAN\" \"$PATH\" > '" + (odd / "out") + "'";
    ASSERT_EQ(vosk::runProgram("/bin/sh", {"-c", twice}).exitCode, 0);
    std::string out = odd.read("out");
    EXPECT_EQ(out.substr(0, out.find('\n')), drive + "/VOSKAN/");
    std::string exe = drive + "/VOSKAN/EXE";
    std::string path = out.substr(out.find('\n') + 1);
    // First and last occurrence agree when there is one entry, but also when there is none, so the
    // next check is needed to show that the entry exists.
    EXPECT_EQ(path.find(exe), path.rfind(exe));
    // The colon before and the line feed behind place the directory as a whole entry at the end of
    // PATH.
    EXPECT_NE(path.find(":" + exe + "\n"), std::string::npos);
}

} // namespace
