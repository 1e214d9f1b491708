// The runner VOSKSP: one job of the menu shell. It reads the job's settings,
// runs the tools that the program codes name, one after another, each from
// a command line built from the settings, judges each tool's log and keeps
// the run log, and finally names the menu shell again in the hand-off area.
//
// Arguments: runM retC topL inFn outFn devN dbg ProgCode... Y|N.
#pragma once

#include "chain/runner/command_lines.h"
#include "chain/runner/run_log.h"
#include "chain/runner/runner_display.h"
#include "chain/runner/runner_setup.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vosk {

// The program file of each program code 0 to 22 (empty: none).
using ProgCodeTable = std::array<std::string, 23>;
ProgCodeTable progCodeTable(bool ntFlag);

// The step after step by the tree file's flags F1, F2, F3 (the characters
// p+4, p+5, p+6 of its first line, p its last blank): kind 9 the table of the
// compile steps (9 ends), kind 3 the expansion step's test (1, 2 or 3).
// Flags past the end of the line are not set.
int nextStepByFlags(const std::string &firstLine, int step, int kind);

// Where the job hands over when it ends: the next program and its words.
struct Handover {
    std::string path;
    std::vector<std::string> args;
};

class Runner {
public:
    // args is the whole argument vector (args[0] the runner's own path);
    // display null: chosen by the batch flag and the terminal.
    Runner(std::vector<std::string> args, std::unique_ptr<RunnerDisplay> display = nullptr);
    ~Runner();

    // The usage text and exit code 1 when there are fewer than eight
    // arguments; else runs the job and returns the hand-over.
    static bool argumentsValid(const std::vector<std::string> &args);
    Handover runJob();

    // Exposed for tests.
    RunnerSetup &setup() { return setup_; }
    bool continueFlag() const { return continue_ != 0; }
    const std::string &programDirectory() const { return programDir_; }
    void setProgramDirectory(std::string dir) { programDir_ = std::move(dir); }

private:
    void runnerInit();
    void runProgCodes();
    int runProgCode(int code, const std::string &designName, const std::string &program);
    void runCompileSteps(int firstStep, const std::string &designName, int mode);
    int nextCompileStep(int step, int kind);
    int runSimulationFlow(int code, std::string &designName);
    Handover returnToMenu();

    // Running one command, with its trace, Start line and judgement.
    enum Logging { kNoStartLine = 0, kStartLine = 1 };
    bool runTool(const ToolCommand &command, int code, Logging logging, bool judged);
    int spawnCommand(const ToolCommand &command);
    int judgeToolLog(const ToolCommand &command, int code);
    bool scanToolLog(std::FILE *toolLog);
    void writeRunLogLine(const ToolCommand &command, int code, bool end);

    void runSigview();
    void runDesignGenerator();
    void runJtagDownload();
    void runOutFnCommand();
    void exeViewLog(const std::string &file);

    // Reports and checks.
    void showStatusLine(std::string_view text, std::uint8_t attr);
    void reportError(const std::string &text);
    void stopWithStatus(const std::string &text);
    void stopWithName(const std::string &head, const std::string &name, const std::string &tail);
    bool checkProgramOrReport(const std::string &path);
    void reportSwapError(int result);
    bool passesWhole(const std::string &text);
    bool wordsPassWhole(const ToolCommand &command);
    void traceCommand(const std::string &line);
    void logSpawnWithOverlay(const std::string &menuPath);

    CommandNames namesFor(int code, const std::string &designName, const std::string &program) const;
    bool fileExists(const std::string &dosName) const;

    std::vector<std::string> args_;
    std::unique_ptr<RunnerDisplay> display_;
    RunnerSetup setup_;
    ProgCodeTable table_;

    // Arguments.
    std::string runM_, retC_, inFn_, outFn_, devN_, dbg_;
    int topL_ = 0;
    int firstCode_ = -1; // -1: no program code at all
    size_t codeEnd_ = 0; // one past the last program code's position

    // State.
    uint16_t continue_ = 1;
    bool batch_ = false;
    bool debug_ = false;
    char ntFlag_ = ' ';
    bool viewRequest_ = false;
    bool summary_ = true;
    uint16_t secondPass_ = 0;
    std::string optionText_;
    std::string generatedDesign_;
    std::string programDir_, dataDir_;
    std::string treeName_;
    RunLog runLog_;
    std::FILE *debugLog_ = nullptr;
};

int runnerMain(int argc, char **argv);

// The Windows probe: Windows never runs here in enhanced mode.
bool windowsEnhancedMode();

// The host path of a DOS-style name (the name itself when it has none), and
// its removal where it exists.
std::string hostPathOf(const std::string &dosName);
void removeIfExists(const std::string &dosName);

} // namespace vosk
