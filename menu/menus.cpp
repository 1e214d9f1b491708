// The menu bar and its pull-down menus, and "Go to system".
#include <cstdlib>

#include "menu/shell_menus.h"
#include "platform/dos_path.h"
#include "platform/spawn.h"

namespace vosk::menu {

using namespace tui;

namespace {

// The items share one handler, which learns from currentItem which of them was chosen. The order
// in the list is therefore part of the handler's logic.
void addItems(Form &menu, std::initializer_list<std::pair<const char *, const char *>> items,
              const std::function<int()> &handler) {
    for (auto [text, help] : items)
        menu.addItem(text, help, handler);
}

} // namespace

// Builds all the forms inside one Menus object. The bar and the submenu items hold plain pointers
// into it, so the object must stay in place until freeMenus. The handlers capture this shell and
// must not outlive it.
void Shell::buildMenus() {
    menus = std::make_unique<Menus>();
    Menus &m = *menus;
    Form &bar = m.bar;
    bar.window.define(WindowSpec(1, 1, 1, 78, Border::None, 0x70));
    bar.options = formoption::kHotCharacters;
    bar.activeAttr = 0x1F;
    struct BarItem {
        const char *text;
        int col;
        Form *menu;
    } items[] = {{"FILE", 1, &m.file},
                 {"EDIT", 8, &m.edit},
                 {"RUN", 15, &m.run},
                 {"VIEW", 21, &m.view},
                 {"DOWNLOAD", 28, &m.download}};
    for (const BarItem &b : items) {
        Field &f = bar.addItem(b.text, "000", b.menu);
        // The bar runs sideways: every entry is put on row 0 and given its own column.
        f.row = 0;
        f.col = b.col;
        b.menu->options = formoption::kPullDown;
    }
    for (Form *f :
         {&m.file, &m.setupMenu, &m.edit, &m.run, &m.other, &m.backAnnotate, &m.disassemble, &m.view, &m.fitterReports,
          &m.jedecData, &m.simData, &m.signalDisplay, &m.download, &m.cable, &m.jtagResults})
        f->activeAttr = 0x1F;

    auto fileItems = std::function<int()>([this] { return fileMenuHandler(); });
    auto setupItems = std::function<int()>([this] { return setupMenuHandler(); });
    auto editItems = std::function<int()>([this] { return editMenuHandler(); });
    auto viewItems = std::function<int()>([this] { return viewMenuHandler(); });
    // fileMenuHandler knows these as 0, 1 and 2. Items with other actions come after them, so they
    // do not shift the numbers.
    addItems(m.file, {{"Begin new design", "110"}, {"Retrieve existing design", "120"}, {"Change directory", "140"}},
             fileItems);
    m.file.addItem("Set up...", "160", &m.setupMenu);
    m.file.addItem("Go to system", "170", [this] { return goSystem(); });
    m.file.addItem("Quit", "180", [this] { return quitProgram(); });
    // These are 0 to 3 in setupMenuHandler, which lets item 0 through without a supported device.
    addItems(m.setupMenu,
             {{"Working environment", "161"},
              {"Compilation options", "162"},
              {"Simulation options", "165"},
              {"Logic synthesis options", "166"}},
             setupItems);
    addItems(m.edit, {{"Text file", "210"}, {"Auxiliary simulation file", "240"}, {"Other file", "250"}}, editItems);
    // The positions 0, 1 and 2 go to spawnCall as job types, so a changed order here would start
    // the wrong programs.
    addItems(m.run, {{"Compilation", "310"}, {"Simulation", "320"}, {"Both", "330"}},
             [this] { return runMenuHandler(); });
    // This is item 3, the place resumeMenuItem returns to for the codes 4 to 6.
    m.run.addItem("Other operations...", "340", &m.other);
    m.other.addItem("Back annotate signals...", "342", &m.backAnnotate);
    m.other.addItem("Disassemble from...", "343", &m.disassemble);
    m.other.addItem("Recalculate jedec checksum", "346", [this] { return checksumHandler(); });
    addItems(m.backAnnotate,
             {{"Change all to floating", "342"},
              {"Use last successful placement", "342"},
              {"Take from saved placement", "342"}},
             [this] { return backAnnotateHandler(); });
    addItems(m.disassemble, {{"Intermediate file", "345"}, {"Jedec", "344"}}, [this] { return disassembleHandler(); });
    addItems(m.view, {{"Execution log file", "410"}, {"Design file", "420"}}, viewItems);
    // "Fitter reports..." is defined twice on row 2, the first time without a
    // help number: VIEW has nine items and the later ones count that way.
    m.view.addItem("Fitter reports...", "", &m.fitterReports, 2);
    m.view.addItem("Fitter reports...", "430", &m.fitterReports, 2);
    // From here on the row is one less than the item number: "Jedec data..." is item 4 on row 3
    // and "Other file" item 8 on row 7. viewMenuHandler and resumeMenuItem both use the item
    // number.
    m.view.addItem("Jedec data...", "440", &m.jedecData, 3);
    m.view.addItem("Simulation data...", "450", &m.simData, 4);
    m.view.addItem("Waveform display...", "460", &m.signalDisplay, 5);
    m.view.addItem("Current disassembled file", "470", viewItems, 6);
    m.view.addItem("Other file", "499", viewItems, 7);
    // The order matches the extensions in reportViewHandler: .RPT, .PRD, .TAL.
    addItems(m.fitterReports, {{"Fitting", "431"}, {"Place/Route data", ""}, {"Timing analysis", "432"}},
             [this] { return reportViewHandler(); });
    addItems(m.jedecData, {{"Fuse data only", "441"}, {"Vector+fuse data", "442"}},
             [this] { return jedecViewHandler(); });
    // In this menu and the next, item 0 reads the .HST file and item 1 the .TRF file.
    addItems(m.simData, {{"All signals", "451"}, {"Trace signals only", "452"}}, [this] { return simDataHandler(); });
    addItems(m.signalDisplay, {{"All signals", "461"}, {"Trace signals only", "462"}},
             [this] { return signalDisplayHandler(); });
    // Item 0 is the place for resume code 7, and the cable submenu below, item 1, for code 8.
    m.download.addItem("Download to programmer", "510", [this] { return downloadHandler(); });
    m.download.addItem("Program via cable...", "", &m.cable);
    addItems(m.cable, {{"View configuration file", ""}, {"Create/Edit configuration file", ""}, {"Program device", ""}},
             [this] { return cableMenuHandler(); });
    // Has its own submenu and so does not reach cableMenuHandler, which would take an item 3 for
    // editing and programming.
    m.cable.addItem("Review JTAG results...", "", &m.jtagResults);
    addItems(m.jtagResults, {{"Review JTAG status", ""}, {"View/Edit output file(s)", ""}},
             [this] { return jtagResultHandler(); });
    menusBuilt = true;
}

// The bar's window is taken off the screen while its form still exists; only then are the forms
// destroyed. A call with no menus built does no harm to the flag or the screen.
void Shell::freeMenus() {
    if (menus)
        menus->bar.window.remove();
    menus.reset();
    menusBuilt = false;
}

// Gives the bar position of the menu a job was started from: 2 is RUN, 3 VIEW, 4 DOWNLOAD, and
// anything else FILE. It has to be asked before resumeMenuItem clears the code and after
// showResumeFile has brought 101 to 104 down to 1 to 4; a raw 102 would lead to FILE.
int Shell::menuForResume() const {
    if (resumeCode >= 1 && resumeCode <= 6)
        return 2;
    if (resumeCode == 7 || resumeCode == 8)
        return 4;
    if (resumeCode >= 10 && resumeCode <= 17)
        return 3;
    return 0;
}

// Runs a system shell from the menu with both marker variables set to ON, then sets them to OFF
// and brings the shell's own state up to date, since files and directories may have changed
// meanwhile.
int Shell::goSystem() {
    Kit &k = kit();
    HintScope keepHint(k);
    baseWindow.define(WindowSpec(0, 0, 25, 80, Border::None, 0x07));
    baseWindow.show(k.screen());
    logSystem("goSystem()", std::string("set ") + kNestedMarker + "=ON");
    // The second marker is tried only if the first was set. If either fails, the shell is not
    // started and message 10 is shown.
    bool marked = ::setenv(kNestedMarker, "ON", 1) == 0 && ::setenv(kNestedMarkerPassedOn, "ON", 1) == 0;
    if (!marked) {
        showStatusMessage(10);
    } else {
        const char *text = "Loading DOS (COMMAND.COM). Type 'exit' to return to VOSKAN Menu.";
        baseWindow.write(0, 0, text);
        baseWindow.placeCursor(0, 0);
        // The text was also written to the base window; here it goes to the terminal itself, and
        // the flush brings it out before the shell starts its own output.
        k.leaveScreenFor([&] {
            std::printf("%s\n", text);
            std::fflush(stdout);
            return seams.runShell();
        });
        logSystem("goSystem()", std::string("set ") + kNestedMarker + "=OFF");
        if (::setenv(kNestedMarker, "OFF", 1) != 0 || ::setenv(kNestedMarkerPassedOn, "OFF", 1) != 0)
            showStatusMessage(10);
    }
    baseWindow.remove();
    k.screen().showCursor(false);
    std::string design = value(KEY_DESIGN_FILE);
    auto host = dosToHostPath(design);
    // The design may have been removed or renamed in the shell. If it can no longer be opened,
    // both the design and the device go back to "none", so that the menus do not work on a missing
    // file.
    std::FILE *f = host && design != kNone ? std::fopen(host->c_str(), "r") : nullptr;
    if (f) {
        std::fclose(f);
    } else {
        setValue(KEY_DESIGN_FILE, kNone);
        deviceName = kNone;
    }
    readWorkDirectory();
    // The window is drawn only if the setting asks for it, it is not already up and no file viewer
    // is open.
    if (value(KEY_DESIGN_OPT) == "Y" && !designWindowUp && !viewerActive)
        showDesignWindow();
    // The terminal holds whatever the shell left there, so the whole screen is drawn again.
    k.repaint();
    return 0;
}

} // namespace vosk::menu
