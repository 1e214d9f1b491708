// The menu handlers of the FILE, Set up, EDIT and VIEW menus that work on
// files; each tells its items apart by the current item number.
#include "menu/shell.h"
#include "platform/text.h"

namespace vosk::menu {

// Without a current form the answer is 0, so a handler called then acts as if its first item were
// chosen.
int Shell::currentItem() {
    return kit().currentForm ? kit().currentForm->current : 0;
}

// Item 1 opens a design, item 2 changes the work directory and the rest, item 0, names a new
// design. Only the first two reach the file stamps and the design window at the end.
int Shell::fileMenuHandler() {
    int item = currentItem();
    scratchName.clear();
    if (item == 1) {
        if (!designNameDialog(5, 4, 0))
            return 0;
        // A ReRun mode makes programCodes start the fitter alone; with another design chosen the
        // full run is put back.
        if (value(KEY_RUN_MODE).find("ReRun") != std::string::npos)
            setValue(KEY_RUN_MODE, "Run All Programs");
        designName = scratchName;
        commandDesignName.clear();
        loadDesignSetup(1);
        setDesignRunLog();
    } else if (item == 2) {
        tui::HintScope keepHint(kit());
        commandBuffer = workDir;
        std::string before = commandBuffer;
        // An unchanged directory counts as an abort, so nothing is read again.
        if (!fileNamePrompt(commandBuffer, 6, 4, 1) || commandBuffer == before)
            return 0;
        readWorkDirectory();
        if (loadLocalSetup()) {
            resetDebugLog(1);
            loadDesignSetup(1);
        }
    } else {
        // Resume code 9 has no entry in resumeMenuItem or menuForResume, so the return leads to
        // FILE with its cursor unmoved.
        if (designNameDialog(4, 4, 2))
            startDesignGenerator(scratchName, 9);
        return 0;
    }
    std::string design = value(KEY_DESIGN_FILE);
    // A design name containing "sch" is stamped through its .pds file, any other through itself.
    fileStamp(design.find("sch") != std::string::npos ? replaceExtension(design, ".pds") : design, 1, 0);
    fileStamp(replaceExtension(design, ".sim"), 2, 0);
    showDesignWindow();
    return 0;
}

int Shell::setupMenuHandler() {
    int item = currentItem();
    if (item == 0) {
        environmentForm(9, 6);
        return 0;
    }
    // Only the environment form, handled above, opens without a supported device.
    if (!isSupportedDevice(2, deviceName)) {
        showStatusMessage(19);
        return 0;
    }
    if (item == 1) {
        if (compilationForm(10, 6))
            fittingForm(4, 18);
    } else if (item == 2) {
        simulationForm(11, 6, 0);
    } else if (item == 3) {
        synthesisForm(12, 6);
    }
    return 0;
}

int Shell::editMenuHandler() {
    int item = currentItem();
    // Items 0 and 1 build their file names from the design; item 2 asks for its own name.
    if (item <= 1 && !requireDesign(true))
        return 0;
    if (item == 0) {
        // Only a result of 2 touches the settings: the log name then follows the design, "cnt.pds"
        // giving "cnt.log".
        if (editFile(value(KEY_DESIGN_FILE)) == 2) {
            if (value(KEY_RUN_MODE).find("ReRun") != std::string::npos)
                setValue(KEY_RUN_MODE, "Run All Programs");
            setValue(KEY_RUN_LOG, replaceExtension(value(KEY_DESIGN_FILE), ".log"));
        }
    } else if (item == 1) {
        editFile(replaceExtension(value(KEY_DESIGN_FILE), ".sim"));
    } else {
        std::string name = value(KEY_EDIT_FILE);
        if (fileNamePrompt(name, 6, 11, 3)) {
            setValue(KEY_EDIT_FILE, name);
            editFile(name);
        }
    }
    return 0;
}

// Items 2 to 6 open submenus, which is why the numbers jump from 1 to 7.
int Shell::viewMenuHandler() {
    int item = currentItem();
    if (item == 1) {
        if (requireDesign(true))
            viewFile(value(KEY_DESIGN_FILE));
    } else if (item == 7) {
        std::string pattern = "*.PL2";
        if (filePicker(pattern, 8, 23, false))
            viewFile(pattern);
    } else if (item == 8) {
        std::string name;
        if (fileNamePrompt(name, 11, 24, 0))
            viewFile(name);
    } else if (item == 0) {
        std::string log = chopLineEnd(value(KEY_RUN_LOG));
        // The log is shown through the runner as job type 13. Resume code 10 brings the user back
        // to VIEW, item 0.
        if (fileCheck(log, "r", true, 0))
            spawnCall(value(KEY_DESIGN_FILE), log, 13, "", 10, 0);
    }
    return 0;
}

int Shell::reportViewHandler() {
    static const char *const kExtensions[] = {".RPT", ".PRD", ".TAL"};
    int item = currentItem();
    // The range test protects the index into kExtensions; the entries follow the order of the
    // fitter report menu.
    if (!requireDesign(true) || item < 0 || item > 2)
        return 0;
    viewFile(replaceExtension(value(KEY_DESIGN_FILE), kExtensions[item]));
    return 0;
}

int Shell::jedecViewHandler() {
    int item = currentItem();
    if (!requireDesign(true) || item < 0 || item > 1)
        return 0;
    viewFile(replaceExtension(value(KEY_DESIGN_FILE), item == 0 ? ".JED" : ".JDC"));
    return 0;
}

} // namespace vosk::menu
