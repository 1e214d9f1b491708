// The shell's screens outside the menus: the title step, the DOS version
// test, the Quit dialog, the yes/no question and the design window.
#include <cstdio>

#include "menu/shell.h"
#include "platform/dos_path.h"
#include "platform/tui/list_picker.h"

namespace vosk::menu {

using namespace tui;

// A major version of 3 or more leaves startupState as it was; only a lower one, such as 2, sets
// state 2, which showTitleScreen tests straight after the call.
void Shell::checkDosVersion() {
    if (seams.dosMajorVersion < 3)
        startupState = 2;
}

// Returns 0 for a DOS that is too old or when voskan.scr can't be opened. Either way
// displayTitlePicture is not reached, so no settings are loaded; startupState is 2 in the first
// case.
int Shell::showTitleScreen() {
    checkDosVersion();
    if (startupState == 2) {
        allocateShellBuffers(1);
        return 0;
    }
    // A colour text screen (class 1): the title keeps ".scr" and no picture
    // is drawn, but the file must be there.
    std::string path = installPath("voskan.scr", 1);
    detectAdapter();
    auto host = dosToHostPath(path);
    std::FILE *f = host ? std::fopen(host->c_str(), "rb") : nullptr;
    if (!f)
        return 0;
    std::fclose(f);
    return displayTitlePicture();
}

// The result is 1 whatever loadSetupAtStart returns. When the global settings can't be loaded, the
// reason is left in startupState.
int Shell::displayTitlePicture() {
    detectAdapter();
    // No graphics here: every adapter takes the text path, which loads the
    // settings and shows no picture.
    loadSetupAtStart();
    return 1;
}

namespace {

// The standard form with one answer field labelled at row 0, column 3.
int askOnStandardForm(Shell &shell, int row, int col, int cols, const char *label, bool ring, const char *accepted,
                      std::string &answer) {
    Kit &kit = shell.kit();
    Form &form = kit.standardForm;
    placeStandardForm(form.window, row, col, 3, cols, false);
    // The kit has one standard form for all its users, so what the last one left in it must go
    // first.
    form.fields.clear();
    form.texts.clear();
    form.options = 0;
    form.addText(0, 3, label);
    // The field starts one blank after the label: "Are you sure? Y/N" has 17 characters, so it
    // stands at column 3 + 17 + 1 = 21.
    Field &f = form.addField(0, 3 + int(std::string(label).size()) + 1, " A ", &answer);
    f.flags = 0;
    kit.fm_up(form);
    if (ring)
        shell.bellIfEnabled();
    // Each turn starts from N again. An empty answer also ends the loop, and the callers treat it
    // differently: confirmQuit takes it as no, askYesNo asks again.
    for (;;) {
        answer.assign(1, 'N');
        kit.formUpdate(form);
        kit.formRead(0, form, false);
        if (answer.empty() || std::string(accepted).find(answer[0]) != std::string::npos)
            break;
    }
    kit.formDown(form);
    return 1;
}

} // namespace

int Shell::confirmQuit() {
    saveGlobalOnQuit = false;
    showHint(5);
    Window quit(WindowSpec(0, 0, 23, 80, Border::Double, 21));
    showHint(9);
    std::string answer;
    for (;;) {
        quit.show(kit().screen());
        quit.write(10, 21, "Quitting  V O S K A N  Program");
        askOnStandardForm(*this, 17, 24, 30, "Are you sure? S/Y/N", false, "NnYySs", answer);
        quit.remove();
        if (answer.empty() || answer[0] == 'N' || answer[0] == 'n')
            return 0;
        if (answer[0] == 'Y' || answer[0] == 'y' || answer[0] == 'S' || answer[0] == 's')
            break;
    }
    // S means yes and also has saveSetup write the current settings to the global file.
    if (answer[0] == 'S' || answer[0] == 's')
        saveGlobalOnQuit = true;
    removeDesignWindow();
    return 1;
}

int Shell::askYesNo() {
    showHint(5);
    std::string answer;
    for (;;) {
        askOnStandardForm(*this, 17, 25, 31, "Are you sure? Y/N", true, "NnYy", answer);
        if (!answer.empty() && std::string("NnYy").find(answer[0]) != std::string::npos)
            break;
    }
    return answer[0] == 'Y' || answer[0] == 'y' ? 1 : 0;
}

// Returns only when the user declines, since endMenuSession does not come back. The question must
// come before saveSetup, which reads the saveGlobalOnQuit that confirmQuit sets.
int Shell::quitProgram() {
    if (!confirmQuit()) {
        showHint(0);
        return 0;
    }
    freeMenus();
    headerWindow.remove();
    showHint(1);
    kit().refresh();
    saveSetup();
    deleteScratchFiles();
    changeDir(workDir, false);
    closeDebugLog();
    closeShellScreen();
    deleteOptionSummaries();
    endMenuSession();
}

void Shell::removeDesignWindow() {
    designWindow.remove();
    designWindowUp = false;
}

void Shell::showDesignWindow() {
    kit().bellOption = value(KEY_BELL_OPT) == "Y";
    if (value(KEY_DESIGN_OPT) != "Y") {
        removeDesignWindow();
        return;
    }
    // The labels are written only when the window goes up; the values below are rewritten on each
    // call.
    if (!designWindowUp) {
        designWindow.show(kit().screen());
        designWindowUp = true;
        const char *labels[] = {"Cur.Directory: ", "Input Format : ", "Design File  : ", "Device Name  : "};
        for (int r = 0; r < 4; ++r)
            designWindow.write(r, 0, labels[r], 1);
    }
    std::string values[4] = {workDir.substr(0, 30), value(KEY_FILE_FORMAT), value(KEY_DESIGN_FILE), deviceName};
    for (int r = 0; r < 4; ++r) {
        // Blanking the rest of the row first keeps the tail of a longer old value from showing.
        // Column 15 is the length of each label.
        designWindow.fill(r, 15, designWindow.insideCols() - 15, ' ', 3);
        designWindow.write(r, 15, values[r], 3);
    }
}

} // namespace vosk::menu
