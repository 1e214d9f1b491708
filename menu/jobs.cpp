// Jobs handed to the runner: the runner's argument list built and checked
// whole, the settings saved, the screen closed, the hand-over; and the return
// from a job: the result file shown and the menu item reopened.
#include <cctype>
#include <ctime>
#include <filesystem>

#include "common/handoff/handoff_writer.h"
#include "menu/shell.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/program_lookup.h"
#include "platform/text.h"

namespace vosk::menu {

using namespace tui;

namespace {

// An empty setting and kNone both count as nothing chosen.
bool isNone(const std::string &s) {
    return s.empty() || s == kNone;
}

// A blank or tab between other characters: the launcher would split the word.
bool splits(const std::string &word) {
    // Blanks at the ends do not count: in " -jdm " the first character is at 1, the last at 4 and
    // the next blank at 5, so the word passes. In "a b" the blank at 1 lies before the last
    // character at 2, so it is refused.
    size_t first = word.find_first_not_of(" \t"), last = word.find_last_not_of(" \t");
    return first != std::string::npos && word.find_first_of(" \t", first) < last;
}

} // namespace

// Turns a job type into the program codes the runner works through in order. Types 0 and 2 depend
// on the run mode; extra matters only to type 9, where an empty one gives 15 and a filled one 14.
// An unlisted type gives an empty list.
std::vector<std::string> Shell::programCodes(int spawnType, const std::string &extra) const {
    auto compilation = [this]() -> std::vector<std::string> {
        const std::string mode = value(KEY_RUN_MODE);
        struct Row {
            const char *word;
            std::vector<std::string> codes;
        } rows[] = {{"ReRun", {"5"}},
                    {"Parser", {"0"}},
                    {"Post", {"0", "1"}},
                    {"STATE", {"0", "1", "2", "3"}},
                    {"Minimizer", {"0", "1", "2", "3", "4", "20"}},
                    {"Programs", {"0", "1", "2", "3", "4", "20", "5"}}};
        // The first row whose word occurs in the mode wins, so the order of the rows counts. "Run
        // All Through Parser" contains "Parser" and gives just 0; "Run All Programs" falls through
        // to the last row. A mode with none of the words gives no codes.
        for (const Row &r : rows)
            if (mode.find(r.word) != std::string::npos)
                return fitterAloneWhenOnlyItIsHere(r.codes);
        return {};
    };
    switch (spawnType) {
    case 0:
        return compilation();
    case 1:
        return {"8"};
    case 2: {
        // The simulation's code 8 is added after the compilation list has been settled, so a full
        // run gives 0 1 2 3 4 20 5 8, or 5 8 when the fitter stands alone.
        std::vector<std::string> codes = compilation();
        codes.push_back("8");
        return codes;
    }
    case 4:
        return {deviceFamilyFlag ? "13" : "10"};
    case 5:
        return {"11"};
    case 8:
    case 13:
        return {"16"};
    case 9:
        return {extra.empty() ? "15" : "14"};
    case 12:
        return {"21"};
    case 14:
        return {"22"};
    default:
        return {};
    }
}

// None of the compilation's programs before the fitter ships with this
// system: where the parser is not installed and the design's product-term
// file is there, a chain that ends with the fitter runs the fitter alone
// rather than stopping at the parser that is missing.
std::vector<std::string> Shell::fitterAloneWhenOnlyItIsHere(const std::vector<std::string> &codes) const {
    // Chains that stop before the fitter stay as they are, and so does the single 5 of a ReRun,
    // which has nothing to shorten.
    if (codes.size() < 2 || codes.back() != "5")
        return codes;
    const char *parser = value(KEY_SUPPORT_NT) == "Y" ? "VOSKPAR" : "VOSKP32";
    if (findProgram(installPath(parser, 0)))
        return codes;
    // Without a regular .pla file the full chain is kept. The error code overload makes a failed
    // file test count as "not there" instead of throwing.
    auto pla = dosToHostPath(replaceExtension(value(KEY_DESIGN_FILE), ".pla"));
    std::error_code ec;
    if (!pla || !std::filesystem::is_regular_file(*pla, ec))
        return codes;
    return {"5"};
}

// Returns only when the job is refused, and then with 0; an accepted job ends this process after
// the hand-over. Callers can therefore treat the code after the call as the refusal path. The
// checks run before the settings are saved or the screen is closed, so a refused job leaves the
// menu usable.
int Shell::spawnCall(const std::string &input, const std::string &output, int spawnType, const std::string &extra,
                     int retC, int topL) {
    // Types 4, 8, 12 and 13 start without a supported device; a caller that needs one for these
    // types has to test it itself, as downloadHandler does.
    if (spawnType != 4 && spawnType != 8 && spawnType != 12 && spawnType != 13 && !isSupportedDevice(2, deviceName)) {
        showStatusMessage(19);
        return 0;
    }
    std::string runner = installPath("VOSKSP", 0);
    if (!fileCheck(runner, "rb", true, 0))
        return 0;
    std::vector<std::string> words;
    // The order of the words is fixed: seven leading words, then the program codes, then the batch
    // letter. logSpawnArguments labels the first seven by position, so a new word among them needs
    // a new label there.
    words.push_back(spawnType == 4 && !isNone(jedecRunMode) ? jedecRunMode : "Man");
    words.push_back(std::to_string(retC));
    words.push_back(std::to_string(topL));
    words.push_back(input);
    words.push_back(output);
    words.push_back(isNone(deviceName) ? "00" : deviceName);
    words.push_back(traceActive ? "D" : "T");
    for (std::string &code : programCodes(spawnType, extra))
        words.push_back(code);
    words.push_back(batchFlag ? "Y" : "N");
    // The hand-off carries 127 characters of path and of tail and splits the
    // tail at blanks: a job it cannot carry whole is refused before anything
    // is saved or closed.
    size_t tail = 0;
    // Each word costs its length plus one for the separating blank: "Man" and "5" together take 6
    // characters.
    for (const std::string &w : words)
        tail += w.size() + 1;
    std::string refused;
    if (runner.size() > kChainTextMax)
        refused = runner;
    // The first word that would be split is kept for the message; later ones do not replace it.
    for (const std::string &w : words)
        if (refused.empty() && splits(w))
            refused = w;
    // When only the total is too long no single word is at fault, so the message names the input
    // file.
    if (refused.empty() && tail > kChainTextMax)
        refused = input;
    if (!refused.empty()) {
        currentFileName = refused;
        showStatusMessage(30);
        return 0;
    }
    if (spawnType == 12 || spawnType == 13) {
        std::string text = "Loading file...";
        showOnLine(text, kit().hintWindow(), 22, 79);
        kit().showHint(text, 22);
    } else if (spawnType == 8) {
        baseWindow.define(WindowSpec(0, 0, 25, 80, Border::None, 0x07));
        baseWindow.show(kit().screen());
        baseWindow.placeCursor(0, 0);
    }
    kit().refresh();
    // The order matters from here on. The settings are saved because this process is about to end,
    // the trace is written while the debug log can still take it, and the screen is closed before
    // the runner gets the terminal.
    saveSetup();
    deleteScratchFiles();
    if (traceActive)
        logSpawnArguments("spawnCall():", runner, words);
    closeDebugLog();
    closeShellScreen();
    std::fflush(seams.out);
    seams.handOver(runner, words);
    std::exit(0);
}

// The window starts two rows below row and ends above row 23: row 4 gives a start at 6 and a
// height of 17. The runner is told row + 4, here 8, as its top line. In a batch run no window is
// drawn.
int Shell::spawnCallInWindow(const std::string &input, const std::string &output, int spawnType, int row, int retC) {
    if (batchMode < 0) {
        WindowSpec layout(row + 2, 0, 23 - (row + 2), 80, Border::Double, 21);
        layout.flag = 1;
        runWindow.define(layout);
        runWindow.show(kit().screen());
    }
    int result = spawnCall(input, output, spawnType, "", retC, row + 4);
    // Reaching this line means the job was refused, so the window opened for it has to go again.
    if (!result && batchMode < 0)
        runWindow.remove();
    return result;
}

// A result of 1 says only that the file was found: it is also returned when spawnCall refused the
// job.
int Shell::spawnCallForFile(int spawnType, const std::string &file, const std::string &extra, int retC) {
    if (!fileCheck(file, "r", true, 0))
        return 0;
    spawnCall(file, "!!", spawnType, extra, retC, 0);
    return 1;
}

// Writes the argument list to the debug log, opening the log for appending if it is not open yet.
// If it cannot be opened the trace is dropped and the job goes on.
void Shell::logSpawnArguments(const char *traceName, const std::string &runner, const std::vector<std::string> &words) {
    if (!debugLogFile) {
        auto host = dosToHostPath(debugLogName);
        debugLogFile = host ? std::fopen(host->c_str(), "a+") : nullptr;
        if (!debugLogFile)
            return;
    }
    // These labels match, by position, the first seven words built in spawnCall. The words after
    // them, the closing Y or N included, are printed as program codes.
    static const char *const kLabels[] = {"<runM>=", "<retC>=", "<topL>=", "<inFn>=", "<otFn>=", "<devN>=", "<deBg>="};
    std::FILE *f = debugLogFile;
    std::fprintf(f, "%s\n=========SPAWN==========\n     Argument List\n     -------------\n", traceName);
    std::fprintf(f, "SP    = %s\n", runner.c_str());
    for (size_t i = 0; i < 7 && i < words.size(); ++i)
        std::fprintf(f, "%s%s\n", kLabels[i], words[i].c_str());
    std::fputs("<ProgCode> = ", f);
    for (size_t i = 7; i < words.size(); ++i)
        std::fprintf(f, "%s ", words[i].c_str());
    std::fputc('\n', f);
    std::tm t = localNow();
    char date[64];
    std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y\n", &t); // the asctime form
    std::fprintf(f, "=====Spawn with overlay ( VOSKSP.EXE )====== %s\n", date);
    std::fflush(f);
}

// Must run before resumeMenuItem, which clears the resume code. It picks the result file by that
// code and ends by removing the hint and status lines, whether or not a file was shown.
void Shell::showResumeFile() {
    std::string file;
    int row = 2;
    // Codes 101 to 104 are the run codes with the log display left out: 103 becomes 3, no file is
    // chosen, and the menu code then treats it like an ordinary 3.
    if (resumeCode >= 101 && resumeCode <= 104) {
        resumeCode = std::uint8_t(resumeCode - 100);
    } else if (resumeCode >= 1 && resumeCode <= 4) {
        file = chopLineEnd(value(KEY_RUN_LOG));
    } else if (resumeCode == 5 || resumeCode == 16) {
        file = "tmp_file.@@1";
    } else if (resumeCode == 8) {
        file = "status.jtg";
        row = 1;
    }
    if (!file.empty() && fileCheck(file, "r", false, 0))
        viewFileAt(file, row, 0, 160, resumeCode != 8, "", 0);
    kit().removeHint();
    kit().removeStatus();
}

// Translates the resume code a job was started with into an item of the current menu, so the right
// pull-down has to be the current form already; menuForResume tells which one. RUN's codes 1 to 3
// give items 0 to 2, and the 5 used by the other operations gives item 3. An unlisted code leaves
// the cursor where it is.
void Shell::resumeMenuItem() {
    if (resumeCode == 0 || !kit().currentForm)
        return;
    int code = resumeCode, item = -1;
    if (code >= 1 && code <= 3)
        item = code - 1;
    else if (code >= 4 && code <= 6)
        item = 3;
    else if (code == 7 || code == 10)
        item = 0;
    else if (code == 8 || code == 11 || code == 22)
        item = 1;
    else if (code == 12 || code == 13)
        item = 5;
    else if (code == 14 || code == 15)
        item = 6;
    else if (code == 16)
        item = 7;
    else if (code == 17)
        item = 9; // one past VIEW's last item: the cursor goes to the last
    else if (code == 23)
        item = 4;
    else if (code >= 31 && code <= 34)
        item = code - 31;
    // Cleared at once, so that a later call does not move the cursor again.
    resumeCode = 0;
    Form &menu = *kit().currentForm;
    if (item >= 0 && menu.count() > 0) {
        // The item being left is redrawn first, while menu.current still points at it.
        kit().drawItem(menu, menu.current, false);
        // The clamp makes code 17 work: VIEW has nine items, so 9 becomes 8.
        menu.current = std::min(item, menu.count() - 1);
    }
}

// Names from the command line replace the stored ones before loadDesignSetup reads them. The batch
// mode is itself the job type for spawnCall.
int Shell::startBatchJob() {
    batchFlag = true;
    if (!commandDesignName.empty())
        designName = commandDesignName;
    if (settingsFileGiven)
        designSettingsName = batchSettingsFile;
    loadDesignSetup(0);
    readWorkDirectory();
    int spawnType = batchMode;
    spawnCall(value(KEY_DESIGN_FILE), "00", spawnType, "", 0, 6);
    // Refused: say why where a batch run can be seen, and end the chain.
    std::fprintf(seams.out, "%s\n", kit().screen().rowText(23).c_str());
    // No return follows, so the function relies on this call not coming back.
    endMenuSession();
}

// The generator and the editor are both checked before the job starts. The settings file goes as
// the job's input and the new design's name as its output.
int Shell::startDesignGenerator(const std::string &name, int resume) {
    std::string generator = installPath("dsngen", 0);
    if (!fileCheck(generator, "rb", true, 0) || !programNamed(KEY_EDITOR_NAME) ||
        !fileCheck(value(KEY_EDITOR_NAME), "rb", true, 0))
        return 0;
    return spawnCall(designSettingsName, name, 12, "", resume, 0);
}

// Collects the options for the chosen run, each form in turn, and starts the job only when none
// was aborted. simulationPlan is cleared first, so a plan left from an earlier run cannot remain;
// simulationForm sets it anew.
int Shell::runMenuHandler() {
    int item = currentItem();
    resumeCode = 0;
    simulationPlan = 0;
    if (!isSupportedDevice(2, deviceName)) {
        showStatusMessage(19);
        return 0;
    }
    int row = item == 0 ? 4 : item == 1 ? 5 : 6;
    if (item == 0 || item == 2) {
        if (value(KEY_COMP_OPT) == "Y") {
            if (!compilationForm(row, 18))
                return 0;
            std::string mode = value(KEY_RUN_MODE);
            // A run of the fitter alone, or one that ends with the parser, does not ask for the
            // logic synthesis options.
            if (!startsWithNoCase(mode, "ReRun Fitter") && !startsWithNoCase(mode, "Run All Through Parser") &&
                !synthesisForm(row, 18))
                return 0;
            if (!fittingForm(row, 18))
                return 0;
        }
    }
    if (item == 1 || item == 2)
        if (!simulationForm(row, 18, item == 1 ? 1 : 2))
            return 0;
    // The item number serves as job type as well: 0 compiles, 1 simulates and 2 does both. "Both"
    // thus sends type 2 with resume code 3, which resumeMenuItem turns back into item 2.
    spawnCallInWindow(value(KEY_DESIGN_FILE), "00", item, item + 2, item + 1);
    return 0;
}

// The loop comes round only when the job was refused. The dialog then opens again with the names
// already entered, and aborting it is the way out.
int Shell::jedecFileJob(bool checksum) {
    // With no design scratchName is "*.": the input becomes the pattern "*.JED", while the output
    // gets a real name such as "VOSKAN.JDM".
    std::string base = scratchName.compare(0, 1, "*") == 0 ? "VOSKAN." : scratchName;
    std::string input = replaceExtension(scratchName, ".JED");
    std::string output = replaceExtension(base, checksum ? ".JDM" : ".PL2");
    std::string device = deviceName;
    for (;;) {
        if (!disassemblyDialog(checksum ? 1 : 0, input, output, device, checksum ? 11 : 13, checksum ? 20 : 22))
            return 0;
        if (checksum) {
            jedecRunMode = " -jdm ";
        } else {
            // The run mode is the device name from its first digit on, less trailing blanks:
            // "VOSK510" gives "510". Without a digit it stays empty, and spawnCall sends "Man"
            // instead.
            size_t digit = device.find_first_of("0123456789");
            jedecRunMode = digit == std::string::npos ? "" : device.substr(digit);
            while (!jedecRunMode.empty() && jedecRunMode.back() == ' ')
                jedecRunMode.pop_back();
        }
        spawnCallInWindow(input, output, 4, checksum ? 9 : 11, 5);
    }
}

int Shell::checksumHandler() {
    scratchName = isNone(value(KEY_DESIGN_FILE)) ? "*." : value(KEY_DESIGN_FILE);
    return jedecFileJob(true);
}

int Shell::disassembleHandler() {
    scratchName = isNone(value(KEY_DESIGN_FILE)) ? "*." : value(KEY_DESIGN_FILE);
    // Item 1 works from a JEDEC file and shares its loop with the checksum job; item 0 goes on
    // below with the .TRE file.
    if (currentItem() == 1)
        return jedecFileJob(false);
    std::string input = replaceExtension(scratchName, ".TRE"), output = replaceExtension(scratchName, ".PL2");
    for (;;) {
        if (!inputOutputDialog(input, output, 12, 22))
            return 0;
        spawnCallInWindow(input, output, 5, 11, 5);
    }
}

int Shell::backAnnotateHandler() {
    int item = currentItem();
    if (deviceName.compare(0, 4, "VOSK") != 0) {
        showStatusMessage(20);
        return 0;
    }
    if (!requireDesign(true) || !fileCheck(installPath("voskbak", 0), "rb", true, 0))
        return 0;
    // The output word carries no file name here but the chosen source as 1, 2 or 3, in the order
    // of the menu.
    if (!spawnCallInWindow(value(KEY_DESIGN_FILE), std::to_string(item + 1), 14, 11, 5) &&
        fileCheck("tmp_file.@@1", "r", false, 0))
        viewFileAt("tmp_file.@@1", item + 11, 0, 160, false, "", 0);
    return 0;
}

int Shell::simDataHandler() {
    int item = currentItem();
    if (!requireDesign(true))
        return 0;
    // The filled extra selects program code 14, where signalDisplayHandler passes an empty one for
    // the same files and gets 15. Codes 12 and 13 both return to VIEW's item 5.
    spawnCallForFile(9, replaceExtension(value(KEY_DESIGN_FILE), item == 0 ? ".HST" : ".TRF"), " -TXT",
                     item == 0 ? 12 : 13);
    return 0;
}

int Shell::signalDisplayHandler() {
    int item = currentItem();
    if (!requireDesign(true))
        return 0;
    spawnCallForFile(9, replaceExtension(value(KEY_DESIGN_FILE), item == 0 ? ".HST" : ".TRF"), "", item == 0 ? 14 : 15);
    return 0;
}

int Shell::downloadHandler() {
    resumeCode = 0;
    // spawnCall does not test the device for type 8, so the test has to be made here.
    if (!isSupportedDevice(2, deviceName)) {
        showStatusMessage(19);
        return 0;
    }
    if (!programNamed(KEY_RS232_NAME))
        return 0;
    spawnCall(value(KEY_DESIGN_FILE), value(KEY_RS232_NAME), 8, "", 7, 0);
    return 0;
}

} // namespace vosk::menu
