// VOSKMENU's start: the command line, the nested-start and memory guard,
// the settings and the start-up dialog, then the main menu loop. Every way
// out names "<end>" in the hand-off area, except the early exits.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/handoff/handoff_writer.h"
#include "common/heap/heap.h"
#include "menu/shell_menus.h"
#include "platform/dos_path.h"
#include "platform/memory_info.h"
#include "platform/spawn.h"
#include "platform/text.h"

namespace vosk::menu {

using namespace tui;

namespace {

// readlink does not end its result with a NUL, so the string is built from the returned count. On
// failure the result is empty, and parseMenuCommandLine then rejects the path and exits.
std::string selfPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// An unset SHELL and an empty one are treated alike: both fall back to /bin/sh. A result of -1
// means that the shell could not be started at all.
int runUserShell() {
    const char *shell = std::getenv("SHELL");
    std::string path = shell && *shell ? shell : "/bin/sh";
    SpawnResult r = runProgram(path, {});
    return r.started ? r.exitCode : -1;
}

// Tests a prefix of n characters without regard to case, so longer words match too: with n = 2,
// "-d", "-D" and "-Debug" all count as "-D". The length test comes first because the view over
// word must not reach past its end.
bool matches(const char *word, const char *sw, size_t n) {
    return std::strlen(word) >= n && equalsNoCase(std::string_view(word, n), std::string_view(sw, n));
}

// A path that has no host form counts as unreadable, just like a file that fopen refuses.
bool opensForReading(const std::string &path) {
    auto host = dosToHostPath(path);
    std::FILE *f = host ? std::fopen(host->c_str(), "r") : nullptr;
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

// Fills in only the seams the caller left empty, so a caller can replace single ones and keep the
// real behaviour for the rest.
Shell::Shell(ShellSeams s) : seams(std::move(s)) {
    if (!seams.programPath)
        seams.programPath = selfPath;
    if (!seams.freeMemory)
        seams.freeMemory = availableMemoryBytes;
    if (!seams.screen)
        seams.screen = [] { return Kit::forTerminalOrHeadless(); };
    if (!seams.exit)
        seams.exit = [](int code) { std::exit(code); };
    if (!seams.endSession)
        seams.endSession = [] { spawnWithOverlay(0, "<end>", {}); };
    if (!seams.handOver)
        seams.handOver = [](const std::string &path, const std::vector<std::string> &args) {
            spawnWithOverlay(0, path, args);
        };
    if (!seams.runShell)
        seams.runShell = runUserShell;
}

Shell::~Shell() {
    closeDebugLog();
}

// Creates the kit on first use. After closeShellScreen has dropped it, the next call builds a new
// one, so a Kit reference must not be kept across that call. The hooks capture this, which ties
// the kit to the lifetime of the shell.
Kit &Shell::kit() {
    if (!kit_) {
        kit_ = seams.screen();
        kit_->formStartUp();
        kit_->hooks.help = [this] { showStatusMessage(8); };
        kit_->hooks.goSystem = [this] { goSystem(); };
        kit_->hooks.viewRunSetup = [this] { viewRunSetup(); };
        kit_->hooks.confirmAbort = [this] { return confirmAbort() == 1; };
        kit_->hooks.resumeMenuItem = [this] { resumeMenuItem(); };
    }
    return *kit_;
}

// Does nothing when no kit exists, so exit paths may call it more than once. The design window is
// removed before the kit is reset, while there is still a screen to remove it from.
void Shell::closeShellScreen() {
    if (!kit_)
        return;
    freeShellBuffers(false);
    kit_.reset();
}

// The second exit runs only if the seam returns. Callers rely on this function not coming back and
// have no handling after the call.
void Shell::exitProgram(int code) {
    std::fflush(seams.out);
    seams.exit(code);
    std::exit(code);
}

// The screen is closed and the output flushed before the end of the session is handed on. As in
// exitProgram, the final exit covers a seam that returns.
void Shell::endMenuSession() {
    closeShellScreen();
    std::fflush(seams.out);
    seams.endSession();
    std::exit(0);
}

// The screen goes first so that the text is printed to the plain terminal and not into the kit's
// display.
void Shell::reportSetupPathError() {
    closeShellScreen();
    char dir[4096];
    std::fprintf(seams.out, "Error: setup file '%s' not in directory %s,\n", batchSettingsFile.c_str(),
                 ::getcwd(dir, sizeof dir) ? dir : "");
    std::fputs("       problem probably caused by full path design file\n", seams.out);
    std::fputs("       name given at command line.\n", seams.out);
    endMenuSession();
}

// Returns 1 when the line is accepted and 0 after printing a message about a file that cannot be
// opened; main then ends the session. An unusable program path exits directly with code 255.
int Shell::parseMenuCommandLine(int argc, char **argv) {
    std::string path = seams.programPath();
    size_t sep = path.find_last_of("\\/");
    std::string dir = sep == std::string::npos ? std::string() : path.substr(0, sep);
    // The program must lie in a directory whose name ends in EXE, in any case, because root is
    // what remains without those three letters. "/v/exe/menu" gives dir "/v/exe" and root "/v/",
    // with the separator kept for installPath to append to.
    if (dir.size() < 3 || !equalsNoCase(dir.substr(dir.size() - 3), "EXE")) {
        std::fprintf(seams.out, "\n Error: Invalid MENU EXE Path '%s'\n", dir.c_str());
        exitProgram(255);
    }
    root = dir.substr(0, dir.size() - 3);
    commandDesignName.clear();
    batchSettingsFile.clear();
    batchMode = -1;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (matches(a, "-D", 2)) {
            debugTrace = true;
        } else if (matches(a, "-NT", 3)) {
            noTitle = 'Y';
        } else if (matches(a, "-BR", 3) || matches(a, "-BS", 3) || matches(a, "-BB", 3)) {
            batchMode = matches(a, "-BR", 3) ? 0 : matches(a, "-BS", 3) ? 1 : 2;
            // The settings file is optional: a following word that starts with '-' is left for the
            // next pass as a switch of its own.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                if (!opensForReading(argv[i + 1])) {
                    std::fprintf(seams.out, "\n Error: Setup file '%s' does not exist\n", argv[i + 1]);
                    return 0;
                }
                batchSettingsFile = argv[++i];
                settingsFileGiven = true;
            }
        } else if (matches(a, "-M", 2)) {
            // The number is consumed only if the next word starts with a digit; otherwise
            // memoryOption stays as it was. "-M 0" gives 500.
            if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0]))) {
                memoryOption = std::atoi(argv[++i]);
                if (memoryOption <= 0)
                    memoryOption = 500;
            }
        } else if (matches(a, "-R", 2)) {
            if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0])))
                resumeCode = std::uint8_t(std::atoi(argv[++i]));
        } else if (matches(a, "-LWD", 4)) {
            lwdOption = true;
        } else if (a[0] != '-' && commandDesignName.empty()) {
            // Only the first free word is taken as the design. Resume code 9 waives the check that
            // the file opens, but arguments are read in order, so "-R 9" has to stand before the
            // name.
            if (!opensForReading(a) && resumeCode != 9) {
                std::fprintf(seams.out, "\n Error: Design file '%s' does not exist\n", a);
                return 0;
            }
            commandDesignName = a;
        }
    }
    return 1;
}

// Checks from the cheapest obstacle to the last: a nested start is refused before any screen is
// created, then the terminal size, then memory. It returns 1 when the menus may run; the refusals
// end the process.
int Shell::startupGuard() {
    for (const char *name : {kNestedMarker, kNestedMarkerPassedOn}) {
        const char *marker = std::getenv(name);
        if (marker != nullptr && std::string(marker).compare(0, 2, "ON") == 0) {
            std::fputs("Use 'exit' to return to VOSKAN Menu.\n", seams.out);
            exitProgram(1);
        }
    }
    // On a terminal too small for the screens the menus would run clipped.
    if (!kit().backend().fits()) {
        // The size is copied before the screen is closed, since the backend belongs to the kit
        // that closeShellScreen destroys.
        DisplaySize size = kit().backend().size();
        closeShellScreen();
        std::fprintf(seams.out,
                     "\n Error: VOSKMENU needs a terminal of at least %d columns and %d rows;"
                     " this one has %d columns and %d rows.\n",
                     kSmallestDisplay.cols, kSmallestDisplay.rows, size.cols, size.rows);
        endMenuSession();
    }
    long long free = seams.freeMemory();
    // The limit is inclusive: 400000 free bytes pass, 399999 lead to dialog 8. The dialogText
    // below repeats this figure for the user, so the two must change together.
    if (free >= 400000)
        return 1;
    allocateShellBuffers(0);
    allocateShellBuffers(1);
    dialogText = "400000";
    freeBytesText = std::to_string(free);
    fatalStartupDialog(8);
    return 0;
}

void Shell::ymallocArgFilter(int argc, char **argv) {
    heap::ymallocArgFilter(&argc, argv);
}

// Stage 0 only clears startupState. Any other stage creates the kit if needed, sets the default
// program names and defines the design window without showing it.
void Shell::allocateShellBuffers(int stage) {
    if (stage == 0) {
        startupState = 0;
        return;
    }
    kit();
    simulatorName = "sim";
    fitterName = "kestra";
    WindowSpec layout(16, 29, 6, 50, Border::Single, 3, "Design Information", kTitleTopCentre);
    layout.flag = 1;
    designWindow.define(layout);
}

void Shell::freeShellBuffers(bool keepWindows) {
    if (!keepWindows)
        removeDesignWindow();
}

// Chooses between the title screen and a direct load of the setup. A settings file or a resume
// code skips the title, and a title screen that returns 0 falls through to the direct load. Either
// way startupState then says whether a dialog is due.
void Shell::startUp() {
    allocateShellBuffers(1);
    int answer = 1;
    bool loaded = false;
    if (!settingsFileGiven && resumeCode == 0) {
        loaded = showTitleScreen() != 0;
        if (loaded && startupState >= 1 && startupState <= 8)
            answer = fatalStartupDialog(startupState);
    }
    if (!loaded) {
        loadSetupAtStart();
        if (startupState >= 1 && startupState <= 8)
            answer = fatalStartupDialog(startupState);
    }
    // States 5 and 6 are the only ones from which the dialog returns, so the session continues
    // here. The state is cleared, and a zero answer drops the design.
    if (startupState == 5 || startupState == 6) {
        startupState = 0;
        if (!answer)
            deselectDesign();
    }
    if (resumeCode == 0)
        deleteOptionSummaries();
}

// Returns only for states 5 and 6, with the user's answer. The others write their text, share the
// closing line on row 9, wait for a key and end the session.
int Shell::fatalStartupDialog(int state) {
    Kit &k = kit();
    dialogWindow.define(WindowSpec(0, 0, 23, 80, Border::Double, 21, kProgramTitle));
    dialogWindow.show(k.screen());
    Window &w = dialogWindow;
    switch (state) {
    case 1:
    case 3:
        w.write(7, 15, state == 1 ? "VOSKAN Setup File not found!" : "Invalid version in VOSKAN Setup File!");
        w.write(8, 15, "File: " + masterSetupPath());
        break;
    case 2:
        w.write(7, 15, "The MENU system does not support DOS version(s)");
        w.write(8, 15, "earlier than v3.0, please upgrade your DOS version!");
        break;
    case 5:
    case 6:
        w.write(3, 7, "The version number (v" + versionNumber(fileVersionText) + ") in the VKN file belonging");
        w.write(4, 9, "to the current design, '" + designSettingsName + "', is different");
        w.write(5, 9, std::string("from version number of this VOSKAN program (v") + kProgramVersion + ").");
        w.write(7, 7, "If you enter [Y]:");
        w.write(8, 9, "a default value will be assigned to any option not");
        w.write(9, 9, "found in VKN file.");
        w.write(10, 7, "If you enter [N]:");
        w.write(11, 9, "the current design will be de-selected with no change to");
        w.write(12, 9, "its associated VKN file.");
        {
            int yes = askYesNo();
            w.remove();
            return yes;
        }
    case 8:
        w.write(7, 15, "!! Insufficient main memory !!");
        w.write(8, 15, "The MENU system asks for " + dialogText + " bytes to run.");
        w.write(11, 10, "( Current memory only has " + freeBytesText + " free bytes available. )");
        break;
    default:
        break;
    }
    w.write(9, 15, "Program can not continue....");
    showStatusMessage(1);
    k.readKey();
    w.remove();
    // The reference k is dead after this call, because the kit is destroyed; the key must be read
    // and the window removed before it.
    closeShellScreen();
    endMenuSession();
}

// Has no exit of its own: when quitProgram returns, the design window and the menu bar are put up
// again. buildMenus must run before the loop, which reads menus->bar.
void Shell::mainMenuLoop() {
    Kit &k = kit();
    headerWindow.define(WindowSpec(0, 0, 23, 80, Border::Double, 21, kProgramTitle, kTitleTopCentre));
    headerWindow.show(k.screen());
    buildMenus();
    showHint(0);
    for (;;) {
        showDesignWindow();
        k.mn_proc(menuForResume(), menus->bar);
        quitProgram();
    }
}

// The order matters: parsing sets root and the resume code that startUp and the menus depend on,
// and startupGuard must pass before setup is loaded.
int Shell::main(int argc, char **argv) {
    resetDebugLog(0);
    if (!parseMenuCommandLine(argc, argv))
        endMenuSession();
    startupGuard();
    ymallocArgFilter(argc, argv);
    allocateShellBuffers(0);
    startUp();
    if (traceActive)
        logCommand("main():", argc, argv);
    showResumeFile();
    mainMenuLoop();
    return 0;
}

} // namespace vosk::menu
