// The menu shell VOSKMENU: its process-wide state in one object. The screen
// kit, the settings store and the test seams hang off it; the routines of
// each part of the shell are members defined in their own files.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/settings/setup_store.h"
#include "menu/chain_file.h"
#include "platform/tui/kit.h"
#include "platform/tui/list_picker.h"

namespace vosk::menu {

inline constexpr const char *kNone = "< None >";
inline constexpr const char *kProgramTitle = "VOSKAN 1.3";
inline constexpr const char *kProgramVersion = "1.3";
inline constexpr const char *kNestedMarker = "#$@RAM^&!";
// The same marker under a name every shell passes on to its children: a
// POSIX shell drops the one above, which is no valid variable name.
inline constexpr const char *kNestedMarkerPassedOn = "VOSK_SYSTEM_SHELL";

// What the shell takes from the machine, replaceable in tests.
struct ShellSeams {
    std::function<std::string()> programPath;          // /proc/self/exe
    std::function<long long()> freeMemory;             // DOSMEMAVAIL
    int dosMajorVersion = 6;                           // at least 3
    std::function<std::unique_ptr<tui::Kit>()> screen; // the kit (terminal or headless)
    // Ends the program with an exit code; after the hand-off for endSession.
    std::function<void(int code)> exit;
    std::function<void()> endSession; // "<end>" in the hand-off, exit code 0
    // Hands the next program of the chain over (the hand-off writer); does
    // not return.
    std::function<void(const std::string &path, const std::vector<std::string> &args)> handOver;
    // Runs the user's shell for "Go to system"; its exit code.
    std::function<int()> runShell;
    std::FILE *out = stdout; // the early messages
};

class Shell {
public:
    explicit Shell(ShellSeams seams = {});
    ~Shell();
    Shell(const Shell &) = delete;
    Shell &operator=(const Shell &) = delete;

    // ---- start-up and main loop (startup.cpp) ----
    int main(int argc, char **argv);
    int parseMenuCommandLine(int argc, char **argv);
    int startupGuard();
    void ymallocArgFilter(int argc, char **argv);
    void allocateShellBuffers(int stage);
    void freeShellBuffers(bool keepWindows);
    void startUp();
    int fatalStartupDialog(int state);
    void mainMenuLoop();
    [[noreturn]] void endMenuSession();
    [[noreturn]] void reportSetupPathError();
    [[noreturn]] void exitProgram(int code);
    void closeShellScreen();
    tui::Kit &kit();
    bool screenOpen() const { return kit_ != nullptr; }

    // ---- menus (menus.cpp) ----
    void buildMenus();
    void freeMenus();
    int goSystem();
    int menuForResume() const;

    // ---- title, Quit, design window (screens.cpp) ----
    int showTitleScreen();
    int displayTitlePicture();
    bool windowsEnhancedMode() const { return false; }
    void checkDosVersion();
    int detectAdapter() { return adapterClass = 1; }
    int driveReady(char) const { return 1; }
    int quitProgram();
    int confirmQuit();
    int askYesNo();
    void showDesignWindow();
    void removeDesignWindow();

    // ---- status messages and hints (status.cpp) ----
    int showStatusMessage(int n);
    void showHint(int n);
    void showOnLine(std::string &text, tui::Window &window, std::uint8_t attr, size_t width);
    int askOnStatusLine(bool withoutName, const std::string &text, int kind);
    int reportInvalidInput(const std::string &name);
    void bellIfEnabled();
    static std::string statusText(int n);
    std::string hintText(int n) const;

    // ---- debug log (debug_log.cpp) ----
    void resetDebugLog(int flag);
    void openDebugLog();
    void closeDebugLog();
    void logCommand(const char *traceName, int argc, char **argv);
    void logSystem(const char *traceName, const std::string &command);

    // ---- settings (setup_load.cpp) ----
    int loadSetupAtStart();
    int loadGlobalSetup();
    int loadLocalSetup();
    int loadDesignSetup(int ask);
    int readSetupVersion(const std::string &path);
    static std::string versionNumber(const std::string &text);
    int compareSetupVersion(int ask);
    void clearLegacyFields();
    int chipDeviceOfDesign(const std::string &design, std::string &device);
    int selectToolsForDevice(const std::string &device);
    void setDesignRunLog();
    void deselectDesign();
    int resolveOnPath(std::string &name);
    void useDesignDirectory();
    void saveSetup();
    void saveGlobalSetup();
    int copyTextFile(const std::string &source, const std::string &target);
    std::string globalSetupPath() const;
    std::string masterSetupPath() const;

    // ---- files (files.cpp) ----
    int driveCheck(char drive, bool ask);
    std::FILE *guardedOpen(const std::string &path, const char *mode);
    int fileCheck(const std::string &path, const char *mode, bool report, int kind);
    int changeDir(const std::string &path, bool ask);
    void readWorkDirectory();
    void deleteScratchFiles();
    void deleteOptionSummaries();

    // ---- viewer, picker, editor (file_views.cpp) ----
    bool loadMemoryFile(tui::MemoryFile &file, const std::string &section);
    int viewFileAt(const std::string &file, int row, int col, int width, bool startAtEnd, const std::string &section,
                   int kind);
    std::vector<std::string> listDirectory(const std::string &pattern, int attributes);
    int filePicker(std::string &pattern, int row, int col, bool directories);
    int editFile(const std::string &file);
    int callSystemSCR(const std::string &program, const std::vector<std::string> &args);
    int reservedNameCheck(const std::string &name, const std::string &reserved, int kind);
    tui::MemoryFile *loadChoiceFile(size_t lines, int width);
    int parameterPrompt(int row, int col);
    int viewRunSetup();
    int viewFile(const std::string &name);
    int requireDesign(bool flag);
    static bool dosWildcardMatch(const std::string &pattern, const std::string &name);

    // ---- field checks (field_checks.cpp) ----
    int inputFormatCheck();
    int numberCheck();
    int designFileCheck();
    int plainFileNameCheck();
    int directoryCheck();
    int defaultExtensionCheck(std::string &name, int kind, int mode);

    // ---- dialogs and forms (dialogs.cpp) ----
    int fileNamePrompt(std::string &name, int row, int col, int kind);
    int designNameDialog(int row, int col, int kind);
    int confirmAbort();
    int environmentForm(int row, int col);
    // True when the Working environment names the program of the key (the
    // editor or the RS-232 program); else status message 31 says it does not.
    int programNamed(int key);
    int disassemblyDialog(int kind, std::string &input, std::string &output, std::string &device, int row, int col);
    int inputOutputDialog(std::string &input, std::string &output, int row, int col);
    int showPackingChoices(int row, int col, tui::Window &window, bool show);
    bool deviceFamilyFlag = false;
    bool packingShown = false;

    // ---- option forms (option_forms.cpp) ----
    int synthesisForm(int row, int col);
    int simulationForm(int row, int col, int run);
    int fittingForm(int row, int col);
    int compilationForm(int row, int col);
    int simulationSourceCheck(const std::string &file, const std::string &design, int kind);
    void placementKey(int key);
    int simulationPlan = 0;

    // ---- jobs for the runner and the return from them (jobs.cpp) ----
    int spawnCall(const std::string &input, const std::string &output, int spawnType, const std::string &extra,
                  int retC, int topL);
    int spawnCallInWindow(const std::string &input, const std::string &output, int spawnType, int row, int retC);
    int spawnCallForFile(int spawnType, const std::string &file, const std::string &extra, int retC);
    std::vector<std::string> programCodes(int spawnType, const std::string &extra) const;
    std::vector<std::string> fitterAloneWhenOnlyItIsHere(const std::vector<std::string> &codes) const;
    void logSpawnArguments(const char *traceName, const std::string &runner, const std::vector<std::string> &words);
    void showResumeFile();
    void resumeMenuItem();
    int startBatchJob();
    int startDesignGenerator(const std::string &name, int resume);
    int runMenuHandler();
    int checksumHandler();
    int disassembleHandler();
    int jedecFileJob(bool checksum);
    int backAnnotateHandler();
    int simDataHandler();
    int signalDisplayHandler();
    int downloadHandler();
    int updateProgrammerPort();
    int jtagOptionsForm(int row, int col);
    int confirmNonJtagDevice(int row);
    int cableMenuHandler();
    int jtagResultHandler();
    // The chain file's editor (chain_editor.cpp): 1 when entries were saved.
    int editChainFile(const std::string &path);
    int saveChainFile(const std::vector<ChainEntry> &list, const std::string &path);
    std::string jedecRunMode = kNone;
    tui::Window runWindow;

    // ---- menu handlers (handlers.cpp) ----
    int fileMenuHandler();
    int setupMenuHandler();
    int editMenuHandler();
    int viewMenuHandler();
    int reportViewHandler();
    int jedecViewHandler();
    int currentItem();

    // ---- utilities (utils.cpp) ----
    std::string installPath(const std::string &name, int kind) const;
    static std::string replaceExtension(const std::string &name, const std::string &extension);
    static int hasExtension(const std::string &name, const std::string &extension);
    static int findWord(std::string &text, const std::string &word, size_t n, bool cutComment);
    static std::string removeBlanks(const std::string &text);
    static std::string chopLineEnd(const std::string &text);
    static int isAllChar(const std::string &text, char c);
    static int lastIndexOf(const std::string &text, char c);
    static int indexOfChar(const std::string &text, char c);
    static size_t lineLength(const std::string &text);
    static void upcaseN(std::string &text, size_t n);
    static void replaceChar(std::string &text, char from, char to);
    static void putLine(const std::string &text, std::FILE *file, bool addLineEnd);
    int fileStamp(const std::string &path, int slot, int mode);

    // ---- the device table (devices.cpp) ----
    static int isSupportedDevice(int kind, const std::string &name);
    static int devicePreliminaryFlag(int kind, const std::string &name);

    // ---- state (the shell's process-wide data) ----
    ShellSeams seams;
    SetupStore setup;
    std::string value(int key) const { return setup.value(key); }
    void setValue(int key, const std::string &text) { setup.setValue(key, text); }

    std::string root; // the installation root, ending in '/'
    std::string commandDesignName, batchSettingsFile;
    bool settingsFileGiven = false;
    int batchMode = -1;
    std::uint8_t resumeCode = 0;
    char noTitle = 0;
    bool debugTrace = false, lwdOption = false;
    int memoryOption = 500;
    std::uint8_t startupState = 0;
    std::string dialogText; // the dialog's text buffer (400000 and the free bytes)
    std::string freeBytesText;

    std::string currentFileName; // the status name that messages append
    std::string scratchLine;
    std::string scratchName; // the file a handler works on
    bool beepFlag = true;
    bool statusLineUp = false;
    bool statusBellWanted = true;

    std::string designSettingsName = "setup.vkn";
    std::string designName;
    std::string deviceName = kNone;
    std::string workDir; // the host path of the current directory
    std::string simulatorName = "sim", fitterName = "kestra";
    std::string fileVersionText;
    bool recordNumberFlag = false;
    bool saveGlobalOnQuit = false;
    bool batchFlag = false;
    std::array<std::time_t, 3> stamps{};

    bool traceActive = false;
    std::string debugLogName;
    std::FILE *debugLogFile = nullptr;

    int adapterClass = 1;
    bool designWindowUp = false;
    bool viewerActive = false;
    bool menusBuilt = false;
    int loaderError = 0;
    std::unique_ptr<tui::MemoryFile> choiceFile;
    std::string commandBuffer;
    std::uint8_t formMode = 0;
    std::string inputFormatText = "Text";
    int pickRow = 0, pickColumn = 0;

    tui::Window headerWindow, designWindow, baseWindow, dialogWindow;
    struct Menus;
    std::unique_ptr<Menus> menus;

private:
    std::unique_ptr<tui::Kit> kit_;
};

// Thrown by the test seams that end the program, so a test sees the end.
struct ProgramEnded : std::runtime_error {
    int code;
    bool session;
    ProgramEnded(int c, bool s) : std::runtime_error("program ended"), code(c), session(s) {}
};

} // namespace vosk::menu
