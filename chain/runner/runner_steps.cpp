// Running one tool: its trace, its Start line, the start itself with the
// terminal handed over, and the judgement of its log; the special jobs and
// the reports of missing programs and failed starts.
#include "chain/runner/runner.h"

#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/program_lookup.h"
#include "platform/spawn.h"
#include "platform/text_file.h"

#include <filesystem>

namespace vosk {

bool windowsEnhancedMode() {
    return false;
}

bool Runner::fileExists(const std::string &dosName) const {
    auto path = dosToHostPath(dosName);
    std::error_code ignored;
    return path && std::filesystem::is_regular_file(*path, ignored);
}

CommandNames Runner::namesFor(int code, const std::string &designName, const std::string &program) const {
    CommandNames n;
    n.program = program;
    n.design = designName;
    n.tree = treeName_;
    n.fitDesign = designName;
    n.devN = devN_;
    n.outFn = outFn_;
    n.eqn = oneEquationOption(setup_, code);
    n.optionText = optionText_;
    n.fileExists = [this](const std::string &name) { return fileExists(name); };
    return n;
}

void Runner::showStatusLine(std::string_view text, std::uint8_t attr) {
    display_->showStatus(text, attr);
}

// Errors also go to standard error where no window shows them, so a stopped
// batch run is never silent.
void Runner::reportError(const std::string &text) {
    showStatusLine(text, 6);
    if (!display_->showsWindows())
        std::fprintf(stderr, "%s\n", text.c_str());
}

// The bell, the status text, the key wait, and the chain stops.
void Runner::stopWithStatus(const std::string &text) {
    display_->bell();
    reportError(text);
    display_->waitKey();
    continue_ = 0;
}

// The status line holds 78 characters: a long name loses its start there,
// never the instruction after it; standard error gets the whole name.
void Runner::stopWithName(const std::string &head, const std::string &name, const std::string &tail) {
    const size_t room = head.size() + tail.size() + 3 < 78 ? 78 - head.size() - tail.size() : 3;
    const std::string shown = name.size() <= room ? name : "..." + name.substr(name.size() - (room - 3));
    display_->bell();
    showStatusLine(head + shown + tail, 6);
    if (!display_->showsWindows())
        std::fprintf(stderr, "%s\n", (head + name + tail).c_str());
    display_->waitKey();
    continue_ = 0;
}

bool Runner::checkProgramOrReport(const std::string &path) {
    if (findProgram(path))
        return true;
    stopWithName("STATUS: ", path, "      not found!    Press a key to return");
    return false;
}

namespace {

// What spawnCommand returns for a line it refused (and reported) itself.
constexpr int kRefused = -1;

} // namespace

// A name or setting that would split into several words never reaches a
// tool: the job stops here, before the tool could take a word for an option.
bool Runner::passesWhole(const std::string &text) {
    if (passesAsOneWord(text))
        return true;
    stopWithName("STATUS: Blank or line end in '", text, "'.  Press a key to return");
    return false;
}

bool Runner::wordsPassWhole(const ToolCommand &command) {
    for (const std::string &word : command.settingWords)
        if (!passesWhole(word))
            return false;
    return true;
}

void Runner::reportSwapError(int result) {
    if (result == kRefused)
        return;
    stopWithStatus(formatText("Error occurred during program swapping (%-3d).  Any key to return", result));
}

void Runner::traceCommand(const std::string &line) {
    if (!debug_)
        return;
    std::string text = line.substr(0, line.find_first_of(std::string("\r\n\0", 3)));
    std::fprintf(debugLog_, "%s\n%s\n", traceDate().c_str(), text.c_str());
}

void Runner::logSpawnWithOverlay(const std::string &menuPath) {
    std::string line = menuPath + " -R " + retC_ + " ";
    if (firstCode_ == 21 && !generatedDesign_.empty())
        line += generatedDesign_ + " ";
    std::fprintf(debugLog_, "%s-D\n======Spawn with overlay ( VOSKMENU.EXE )===== %s\n", line.c_str(),
                 traceDate().c_str());
}

int Runner::spawnCommand(const ToolCommand &command) {
    if (!wordsPassWhole(command))
        return kRefused;
    size_t start = command.program.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 1;
    std::string program = command.program.substr(start);
    display_->runAside([&] {
        startProgram(program, command.rest);
        return 0;
    });
    return 0;
}

void Runner::writeRunLogLine(const ToolCommand &command, int code, bool end) {
    std::string line = command.line();
    if (!programDir_.empty() && line.compare(0, programDir_.size(), programDir_) == 0)
        line.erase(0, programDir_.size());
    runLog_.writeStepLine(runLogStepName(line, code, ntFlag_ == 'Y'), end);
}

bool Runner::runTool(const ToolCommand &command, int code, Logging logging, bool judged) {
    traceCommand(command.line());
    if (logging == kStartLine)
        writeRunLogLine(command, code, false);
    // A log left over from an earlier tool must never judge this one.
    if (judged)
        removeIfExists("sp.log");
    int result = spawnCommand(command);
    if (result != 0) {
        reportSwapError(result);
        return false;
    }
    if (judged && continue_ != 0)
        judgeToolLog(command, code);
    return true;
}

int Runner::judgeToolLog(const ToolCommand &command, int code) {
    std::string path = hostPathOf("sp.log");
    std::FILE *log = std::fopen(path.c_str(), "r");
    if (log == nullptr)
        return 0;
    continue_ = scanToolLog(log) ? 1 : 0;
    std::fclose(log);
    removeIfExists(path);
    writeRunLogLine(command, code, true);
    return 1;
}

bool Runner::scanToolLog(std::FILE *toolLog) {
    if (summary_) {
        if (setup_.is(KEY_COMP_OPT, 'Y')) {
            for (const char *summary : {"comp_stp.inf", "simu_stp.inf", "synt_stp.inf"})
                runLog_.copyFileInto(summary);
        } else {
            runLog_.write("\n<< !!!!!!!! DISPLAY OF OPTIONS DISABLED !!!!!!!!! >>\n");
            runLog_.write("<< Please, turn on 'Provide compile options on    >>\n");
            runLog_.write("<< each run' if you want options presented in the >>\n");
            runLog_.write("<< log file.                                      >>\n\n");
        }
        summary_ = false;
    }
    bool success = false;
    bool echo = setup_.is(KEY_SILENT_OPT, 'Y');
    TextLineReader reader(toolLog);
    for (std::string line; reader.readLine(line);) {
        runLog_.write(line + "\n");
        if (echo)
            display_->resultLine(line);
        if (!success)
            success = isSuccessLine(line);
    }
    return success;
}

void Runner::runSigview() {
    showStatusLine("Please wait ...", 22);
    ToolCommand command = buildSigviewCommand(programDir_, inFn_, firstCode_);
    traceCommand(command.line());
    if (int r = spawnCommand(command))
        reportSwapError(r);
}

void Runner::runDesignGenerator() {
    ToolCommand command = buildDesignGeneratorCommand(setup_, outFn_, dataDir_);
    traceCommand(command.line());
    if (int r = spawnCommand(command)) {
        reportSwapError(r);
        return;
    }
    TextLineReader generated(hostPathOf(outFn_));
    std::string first;
    if (generated.isOpen() && generated.readLine(first))
        generatedDesign_ = outFn_;
}

void Runner::runJtagDownload() {
    ToolCommand command = buildJtagDownloadCommand(setup_, outFn_);
    if (!wordsPassWhole(command))
        return; // the old status stays
    removeIfExists("status.jtg");
    traceCommand(command.line());
    if (int r = spawnCommand(command))
        reportSwapError(r);
}

void Runner::runOutFnCommand() {
    ToolCommand command = buildOutFnCommand(outFn_);
    traceCommand(command.line());
    if (int r = spawnCommand(command))
        reportSwapError(r);
}

void Runner::exeViewLog(const std::string &file) {
    traceCommand("exeViewLog():");
    display_->viewFile(file, hostPathOf(file));
}

} // namespace vosk
