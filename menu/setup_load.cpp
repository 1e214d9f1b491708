// Which settings files the shell reads at start-up and for a design, how the
// design's device is found, and what is written back at the end.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "menu/shell.h"
#include "platform/dos_path.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk::menu {

namespace {

bool opens(const std::string &path) {
    auto host = dosToHostPath(path);
    if (!host)
        return false;
    std::FILE *f = std::fopen(host->c_str(), "r");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// "No design" has two forms, the empty string and kNone, and both must count.
bool isNone(const std::string &s) {
    return s.empty() || s == kNone;
}

} // namespace

std::string Shell::globalSetupPath() const {
    // Drive C's directory is made when it is missing.
    if (auto root = driveRoot('C')) {
        // With an error code the call doesn't throw when the directory can't be made; the path is
        // returned all the same.
        std::error_code ec;
        std::filesystem::create_directories(*root, ec);
    }
    return "c:\\global.vkn";
}

std::string Shell::masterSetupPath() const {
    return installPath("setup.vkn", 1);
}

// On 0 fileVersionText keeps its old value. For the global, local and design files the callers
// take 0 as a sign of the record number form; for the master file it is an error.
int Shell::readSetupVersion(const std::string &path) {
    auto version = keyedSetupVersion(path);
    if (!version || version->empty())
        return 0;
    fileVersionText = *version;
    return 1;
}

std::string Shell::versionNumber(const std::string &text) {
    std::vector<std::string> words = splitWords(text);
    return words.size() >= 2 ? words[1] : std::string();
}

// The bytes are copied unchanged, as the source is read in binary mode. On failure currentFileName
// is set to whichever file failed before status message 2 is shown.
int Shell::copyTextFile(const std::string &source, const std::string &target) {
    auto from = dosToHostPath(source);
    std::FILE *in = from ? std::fopen(from->c_str(), "rb") : nullptr;
    if (!in) {
        currentFileName = source;
        showStatusMessage(2);
        return 0;
    }
    std::string content;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        content.append(buffer, n);
    std::fclose(in);
    auto to = dosToHostPath(target);
    if (!to || !writeWholeFile(*to, content)) {
        currentFileName = target;
        showStatusMessage(2);
        return 0;
    }
    return 1;
}

// A missing global file is made from the master copy. startupState tells why that failed: 1 for a
// master file that is missing or empty, 3 for one without a version. Nothing is read into the
// store in those cases.
int Shell::loadGlobalSetup() {
    std::string global = globalSetupPath();
    if (opens(global)) {
        if (!readSetupVersion(global))
            setup.setRecordNumberForm();
    } else {
        std::string master = masterSetupPath();
        auto host = dosToHostPath(master);
        struct stat st {};
        if (!host || stat(host->c_str(), &st) != 0 || st.st_size == 0) {
            startupState = 1;
            return 0;
        }
        if (!readSetupVersion(master)) {
            startupState = 3;
            return 0;
        }
        copyTextFile(master, global);
    }
    setup.readSetupFile(global, setupReadSaveGlobals);
    return 1;
}

int Shell::loadLocalSetup() {
    const std::string local = "setup.vkn";
    if (opens(local)) {
        if (!readSetupVersion(local))
            setup.setRecordNumberForm();
    } else {
        copyTextFile(globalSetupPath(), local);
    }
    // The design is taken from the command line first, then from the local settings file, then
    // from the copy of the global settings. A file without a keyed version is searched for the
    // older "6=" line instead.
    designName.clear();
    if (!commandDesignName.empty()) {
        designName = commandDesignName;
    } else {
        std::optional<std::string> named;
        auto host = dosToHostPath(local);
        if (std::FILE *f = host ? std::fopen(host->c_str(), "r") : nullptr) {
            named = keyedSetupVersion(local) ? findSetupKeyValue(KEY_DESIGN_FILE, f) : findLegacySetupValue("6=", f);
            std::fclose(f);
        }
        if (named && !isNone(chopLineEnd(*named)))
            designName = chopLineEnd(*named);
        else if (!isNone(setup.globalCopies().designFile))
            designName = setup.globalCopies().designFile;
    }
    // A name of blanks alone becomes empty here and is then deselected, like a design that
    // fileCheck can't open.
    while (!designName.empty() && designName.back() == ' ')
        designName.pop_back();
    if (designName.empty() || !fileCheck(designName, "r", false, 0))
        deselectDesign();
    return 1;
}

// With ask 0 the outcome is only left in startupState: 5 for a file newer than the program, 6 for
// an older one. Otherwise the user decides, the state is cleared, and a no deselects the design
// and returns 0. A text without a second word counts as version 0, so it gives 6.
int Shell::compareSetupVersion(int ask) {
    double file = std::atof(versionNumber(fileVersionText).c_str());
    double program = std::atof(kProgramVersion);
    // Only the results of an earlier comparison are cleared, so that other start-up states survive
    // when the versions are equal.
    if (startupState == 5 || startupState == 6)
        startupState = 0;
    if (file > program)
        startupState = 5;
    else if (file < program)
        startupState = 6;
    if (ask == 0)
        return 1;
    if (startupState == 5 || startupState == 6) {
        int yes = fatalStartupDialog(startupState);
        showHint(0);
        startupState = 0;
        if (!yes) {
            deselectDesign();
            return 0;
        }
    }
    return 1;
}

// Returns 0 only when the user refuses a settings file of another version. In batch mode
// (batchMode 0 or more) designSettingsName is used as already set, and versions are not compared.
int Shell::loadDesignSetup(int ask) {
    if (batchMode < 0)
        designSettingsName = isNone(designName) ? "setup.vkn" : replaceExtension(designName, ".vkn");
    if (opens(designSettingsName)) {
        if (!readSetupVersion(designSettingsName)) {
            setup.setRecordNumberForm();
        } else if (batchMode < 0 && compareSetupVersion(ask) == 0) {
            return 0;
        }
    } else {
        copyTextFile("setup.vkn", designSettingsName);
    }
    if (!setup.recordNumberForm()) {
        setup.freeSetupLineList();
        setup.setLineListActive(true);
    }
    setup.readSetupFile(designSettingsName, setupReadRestoreGlobals);
    // A batch run without a design on the command line takes the name from the settings just read;
    // in all other cases the name already chosen overrides the one in the file.
    if (batchMode >= 0 && commandDesignName.empty())
        designName = value(KEY_DESIGN_FILE);
    else
        setValue(KEY_DESIGN_FILE, isNone(designName) ? kNone : designName);
    if (setup.recordNumberForm())
        clearLegacyFields();
    setup.applySetupDefaults();
    // Both failures, no design (1) and a design that can't be opened (2), end with no design
    // selected. A design without a CHIP line gives 0 and leaves deviceName at kNone.
    if (chipDeviceOfDesign(value(KEY_DESIGN_FILE), deviceName) != 0)
        setValue(KEY_DESIGN_FILE, kNone);
    else
        selectToolsForDevice(deviceName);
    if (batchMode >= 0)
        resetDebugLog(1);
    // deselectDesign may have switched the trace off, so the command's wish is applied again here.
    if (debugTrace)
        traceActive = true;
    openDebugLog();
    return 1;
}

void Shell::clearLegacyFields() {
    std::string log = value(KEY_RUN_LOG);
    if (log.size() > 10)
        setValue(KEY_RUN_LOG, log.substr(0, 10));
    for (int key : {KEY_ZERO_HOLD_TM, KEY_PTERM_CLK, KEY_ROUTE_PER_PL, KEY_SIZE_REDUCE, KEY_SIZE_REDUCE_N})
        setValue(key, "");
}

// Takes the device from the first CHIP line: "chip demo vosk22" gives "VOSK22", the word after the
// chip's name. The device stays kNone when that line names none, and the result is still 0.
int Shell::chipDeviceOfDesign(const std::string &design, std::string &device) {
    device = kNone;
    if (design == kNone)
        return 1;
    auto host = dosToHostPath(design);
    TextLineReader reader(host ? *host : std::string());
    if (!host || !reader.isOpen())
        return 2;
    std::string line;
    while (reader.readLine(line)) {
        for (char &c : line)
            if (c == '\t')
                c = ' ';
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        line.erase(0, start);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        // Trailing blanks are gone by now, so a bare "CHIP" has four characters and is passed
        // over.
        if (line.size() < 5)
            continue;
        upcaseN(line, 5);
        if (line.compare(0, 5, "CHIP ") != 0)
            continue;
        size_t at = line.find_first_not_of(' ', 5);
        if (at == std::string::npos)
            return 0;
        size_t nameEnd = line.find(' ', at);
        if (nameEnd == std::string::npos)
            return 0; // the chip's name alone
        at = line.find_first_not_of(' ', nameEnd);
        if (at == std::string::npos)
            return 0;
        // When no blank follows the device, a semicolon ends it: "CHIP demo vosk22;x" also gives
        // "VOSK22".
        size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.find(';', at);
        std::string name = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!name.empty()) {
            upcaseN(name, name.size());
            device = name;
        }
        return 0;
    }
    return 0;
}

// Returns 1 only for a device starting with "VOSK". Any other device sets the simulator but leaves
// fitterName at its previous value.
int Shell::selectToolsForDevice(const std::string &device) {
    if (device == kNone)
        return 0;
    simulatorName = "travik";
    if (device.compare(0, 4, "VOSK") == 0) {
        fitterName = "fitr";
        return 1;
    }
    return 0;
}

void Shell::setDesignRunLog() {
    setValue(KEY_RUN_LOG, replaceExtension(designName, ".log"));
    fileStamp(value(KEY_DESIGN_FILE), 1, 0);
    fileStamp(replaceExtension(designName, ".sim"), 2, 0);
}

// These fields describe the same design, so they are reset together; the settings file falls back
// to the local one.
void Shell::deselectDesign() {
    designSettingsName = "setup.vkn";
    designName = kNone;
    setValue(KEY_DESIGN_FILE, kNone);
    setValue(KEY_RUN_LOG, "@NO_NAME.LOG");
    deviceName = kNone;
    traceActive = false;
}

// Returns 0 only when the name was replaced by the program found; 1 means it is unchanged, because
// it already has a directory or was not found.
int Shell::resolveOnPath(std::string &name) {
    if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos)
        return 1;
    auto found = findProgram(name);
    if (!found)
        return 1;
    name = *found;
    return 0;
}

// Splits the command's design name: "c:\work\demo.pds" makes "c:\work\" the work directory and
// leaves "demo.pds". The directory is changed before opens is called, since a settings file
// without a path is looked for there.
void Shell::useDesignDirectory() {
    size_t cut = commandDesignName.find_last_of("\\/");
    if (cut == std::string::npos)
        return;
    std::string dir = commandDesignName.substr(0, cut + 1);
    changeDir(dir, true);
    setup.globalCopies().workDirectory = dir;
    commandDesignName.erase(0, cut + 1);
    if (batchMode >= 0 && settingsFileGiven && batchSettingsFile.find_first_of("\\/") == std::string::npos &&
        !opens(batchSettingsFile))
        reportSetupPathError();
}

// The global settings come first because they can supply the work directory, and the directory
// must be set before loadLocalSetup, whose "setup.vkn" is a relative name. A batch job with a
// settings file leaves before the local and design settings are read here.
int Shell::loadSetupAtStart() {
    if (!loadGlobalSetup())
        return 0;
    resolveOnPath(setup.globalCopies().editorName);
    resolveOnPath(setup.globalCopies().rs232Name);
    setValue(KEY_EDITOR_NAME, setup.globalCopies().editorName);
    setValue(KEY_RS232_NAME, setup.globalCopies().rs232Name);
    if (lwdOption) {
        if (!commandDesignName.empty() || batchMode >= 0)
            useDesignDirectory();
        else if (!setup.globalCopies().workDirectory.empty())
            changeDir(setup.globalCopies().workDirectory, true);
    }
    if (batchMode >= 0 && settingsFileGiven)
        return startBatchJob();
    loadLocalSetup();
    resetDebugLog(1);
    // With 0 no version question is asked at this point.
    loadDesignSetup(0);
    readWorkDirectory();
    setValue(KEY_WORK_DIR, workDir);
    return 1;
}

void Shell::saveSetup() {
    if (batchFlag)
        return;
    bool nt = value(KEY_SUPPORT_NT) == "Y";
    std::string design = value(KEY_DESIGN_FILE);
    if (!isNone(design))
        setup.saveSetupFile(replaceExtension(design, ".vkn"), true, workDir, nt);
    setup.saveSetupFile("setup.vkn", false, workDir, nt);
    // After an S answer the global file gets the current settings; otherwise saveGlobalSetup
    // carries just a few values over to it.
    if (saveGlobalOnQuit)
        setup.saveSetupFile(globalSetupPath(), false, workDir, nt);
    else
        saveGlobalSetup();
    if (!setup.recordNumberForm()) {
        setup.freeSetupLineList();
        setup.setLineListActive(false);
    }
}

// The work directory, design, editor and RS-232 names are put aside before the global file is read
// into the same store and written back. That read is why this comes after the design's and local
// files have been saved.
void Shell::saveGlobalSetup() {
    SetupStore::GlobalCopies &g = setup.globalCopies();
    g.workDirectory = workDir;
    g.designFile = value(KEY_DESIGN_FILE);
    g.editorName = value(KEY_EDITOR_NAME);
    g.rs232Name = value(KEY_RS232_NAME);
    if (!setup.recordNumberForm()) {
        setup.freeSetupLineList();
        setup.setLineListActive(true);
    }
    std::string global = globalSetupPath();
    setup.readSetupFile(global, setupReadRestoreGlobals);
    setup.saveSetupFile(global, false, workDir, value(KEY_SUPPORT_NT) == "Y");
}

} // namespace vosk::menu
