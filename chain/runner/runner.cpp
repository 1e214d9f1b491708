// The runner's spine: start-up, the order of the program codes, the compile
// steps chosen by the tree file's flags, the simulation flows, and the
// hand-over back to the menu shell. A job runs once and ends; everything it
// passes on goes through files, the hand-off area and the return code.
#include "chain/runner/runner.h"

#include "common/handoff/handoff_writer.h"
#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/text_file.h"

#include <cstdlib>
#include <filesystem>

namespace vosk {

namespace {

// Trailing blanks and tabs go as well as line ends; leading ones stay.
std::string trimLineEnd(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

int toNumber(const std::string &s) {
    // Text that does not begin with a number gives 0, which as a program code is the parser.
    return std::atoi(s.c_str());
}

} // namespace

std::string hostPathOf(const std::string &dosName) {
    auto h = dosToHostPath(dosName);
    // A name that cannot be mapped is used as it stands, so callers have a path to try in either
    // case.
    return h ? *h : dosName;
}

void removeIfExists(const std::string &dosName) {
    std::error_code ignored;
    // The error code overload does not throw, so a file that is missing or cannot be removed does
    // not stop the job.
    std::filesystem::remove(hostPathOf(dosName), ignored);
}

// The lines of from, then one extra line end, into to (created or emptied).
static void copyTextFile(const std::string &from, const std::string &to) {
    // Opening for writing empties the target before the source is read, so the two must be
    // different files. A source that cannot be opened leaves a target with a single line end.
    std::FILE *out = std::fopen(to.c_str(), "w");
    if (out == nullptr)
        return;
    TextLineReader in(from);
    for (std::string line; in.isOpen() && in.readLine(line);)
        std::fprintf(out, "%s\n", line.c_str());
    std::fputc('\n', out);
    std::fclose(out);
}

ProgCodeTable progCodeTable(bool ntFlag) {
    ProgCodeTable t;
    // Codes that get no name here are caught in runProgCode, which stops the job on an empty
    // program name.
    t[0] = ntFlag ? "VOSKPAR.EXE" : "VOSKP32.EXE";
    t[1] = t[3] = "VOSKBPP.EXE";
    t[2] = "VOSKEXP.EXE";
    t[4] = t[20] = "VOSKMIN.EXE";
    t[5] = "VOSKFITR.EXE";
    t[9] = "VOSKSIM.EXE";
    t[11] = "VOSKTPL2.EXE";
    t[13] = "VOSKJED.EXE";
    t[21] = "DSNGEN.EXE";
    t[22] = "VOSKBAK.EXE";
    return t;
}

int nextStepByFlags(const std::string &firstLine, int step, int kind) {
    size_t blank = firstLine.rfind(' ');
    size_t p = blank == std::string::npos ? 0 : blank;
    // The flags stand 4, 5 and 6 places after the last blank, or after the line's start when it
    // has none. A line too short for a flag counts it as unset. In "T abcX-X" the blank is at 1,
    // so f1 and f3 are set and f2 is not: step 0 leads to 1, step 1 to 4, and step 4 to 9.
    auto flag = [&](size_t offset) { return p + offset < firstLine.size() && firstLine[p + offset] == 'X'; };
    bool f1 = flag(4), f2 = flag(5), f3 = flag(6);
    // Kind 3 ignores the step. runProgCode uses it to ask whether step 2 is due, which needs f1
    // unset and f2 set.
    if (kind == 3)
        return f1 ? 1 : f2 ? 2 : 3;
    switch (step) {
    case 0:
        return f1 ? 1 : f2 ? 2 : f3 ? 4 : 9;
    case 1:
        return f2 ? 2 : f3 ? 4 : 9;
    case 2:
        // After step 2 a set f1 leads to step 3, which runs the same program as step 1.
        return f1 ? 3 : f3 ? 4 : 9;
    case 3:
        return f3 ? 4 : 9;
    default:
        return 9;
    }
}

bool Runner::argumentsValid(const std::vector<std::string> &args) {
    // The program's own name, the seven fixed arguments and at least one more. The constructor
    // reads args_[1] to args_[7] unchecked and relies on this test.
    return args.size() >= 9;
}

Runner::Runner(std::vector<std::string> args, std::unique_ptr<RunnerDisplay> display)
    : args_(std::move(args)), display_(std::move(display)) {
    runM_ = args_[1];
    retC_ = args_[2];
    topL_ = toNumber(args_[3]);
    inFn_ = args_[4];
    outFn_ = args_[5];
    devN_ = args_[6];
    dbg_ = args_[7];
    batch_ = !args_.back().empty() && args_.back()[0] == 'Y';
    // The last argument is the batch flag and not a program code; the codes run from index 8 up to
    // codeEnd_. With 11 arguments codeEnd_ is 10 and the codes are at 8 and 9; with 9 there is no
    // code, and firstCode_ keeps its initial value.
    codeEnd_ = args_.size() - 1;
    if (codeEnd_ > 8)
        firstCode_ = toNumber(args_[8]);
    programDir_ = vosk::programDirectory();
}

Runner::~Runner() {
    // returnToMenu sets the pointer to null after closing the log, so it is not closed twice.
    if (debugLog_ != nullptr)
        std::fclose(debugLog_);
}

void Runner::runnerInit() {
    // The prefix is what counts, so any return code text beginning with "10" is a view request.
    viewRequest_ = retC_.compare(0, 2, "10") == 0;
    if (retC_ == "0")
        summary_ = false;
    if (firstCode_ != 21 && firstCode_ != 16)
        treeName_ = setExtension(trimLineEnd(inFn_), ".TRE");
    readRunnerSetup(setup_, firstCode_, inFn_);
    ntFlag_ = setup_.is(KEY_SUPPORT_NT, 'Y') || windowsEnhancedMode() ? 'Y' : ' ';
    // A display handed to the constructor is kept; otherwise one is made here.
    if (!display_)
        display_ = makeRunnerDisplay(batch_, topL_);

    // The data directory: the program directory's parent with "dat".
    std::string parent = programDir_;
    // The trailing slashes must go first, or rfind would find them instead of the one before the
    // last directory: "/opt/vosk/bin/" becomes "/opt/vosk/". With no slash left, npos + 1 wraps to
    // 0 and the parent is empty.
    while (!parent.empty() && parent.back() == '/')
        parent.pop_back();
    parent = parent.substr(0, parent.rfind('/') + 1);
    dataDir_ = findCaseInsensitive(parent + "dat") + "/";
    if (!dbg_.empty() && dbg_[0] == 'D') {
        std::string name = setExtension(setup_.value(KEY_DESIGN_FILE), ".dbg");
        auto path = dosToHostPath(name);
        std::error_code ignored;
        // The debug log is appended to when it already exists, and is not created. Without it
        // debug_ stays off, even though the argument asked for it.
        if (path && std::filesystem::is_regular_file(*path, ignored))
            debugLog_ = std::fopen(path->c_str(), "a+");
        debug_ = debugLog_ != nullptr;
    }
    // A view request must leave before the run log is opened, since opening empties that file.
    if (viewRequest_)
        return;
    if (firstCode_ != 16)
        table_ = progCodeTable(ntFlag_ == 'Y');
    if (topL_ > 0 && setup_.is(KEY_SILENT_OPT, 'N') && !batch_)
        display_->resultLine("*** Display execution result on each run inactivated! ***");

    // The code is narrowed to 8 bits before the comparison, so "200" becomes -56 and, like the
    // codes up to 4, takes the log named in the settings. Codes 5 to 127 write to the temporary
    // log.
    int8_t code = static_cast<int8_t>(toNumber(retC_));
    std::string runLog = code <= 4 ? setup_.value(KEY_RUN_LOG) : "tmp_file.@@1";
    if (runLog.empty())
        runLog = "voskan.log";
    if (!runLog_.open(runLog))
        stopWithName("STATUS: ", runLog, "      not found!    Press a key to return");
    // The names of the command line reach the tools' lines: a job with one
    // that would split runs nothing.
    for (const std::string *name : {&inFn_, &outFn_, &devN_, &runM_})
        if (continue_ != 0 && !passesWhole(*name))
            break;
}

Handover Runner::runJob() {
    runnerInit();
    if (continue_ != 0) {
        // The first code alone picks the kind of job; the default branch then works through the
        // whole list of codes.
        switch (firstCode_) {
        case 14:
        case 15:
            runSigview();
            break;
        case 16:
            if (viewRequest_)
                exeViewLog(outFn_);
            else if (!retC_.empty() && retC_[0] == '8')
                runJtagDownload();
            else
                runOutFnCommand();
            break;
        case 21:
            runDesignGenerator();
            break;
        default:
            runProgCodes();
            break;
        }
    }
    // Reached also when start-up or a step stopped the job, so the logs are closed and a successor
    // is named in either case.
    return returnToMenu();
}

void Runner::runProgCodes() {
    if (firstCode_ == 10 || firstCode_ == 13)
        optionText_ = jedecOptionText(runM_, firstCode_);
    std::string designName = inFn_;
    for (size_t i = 8; i < codeEnd_ && continue_ != 0; ++i) {
        int code = toNumber(args_[i]);
        // A simulation flow ends the list: codes after it are not run.
        if (code >= 50 && code <= 60) {
            runProgCode(code, designName, table_[9]);
            break;
        }
        // A code outside 0 to 22 gets an empty program name, which runProgCode reports, instead of
        // an index past the table.
        runProgCode(code, designName, code >= 0 && code <= 22 ? table_[size_t(code)] : std::string());
        // Escape is looked for between programs, not during one. The check on continue_ keeps a
        // stop made by the program from being overwritten with 1.
        if (continue_ != 0)
            continue_ = display_->escapeWaiting() ? 0 : 1;
    }
}

int Runner::nextCompileStep(int step, int kind) {
    TextLineReader reader(hostPathOf(treeName_));
    std::string first;
    // The tree file is read anew on every call, so flags changed by the step just run take effect.
    // A missing or empty file stops the job, and -1 ends the caller's loop.
    if (!reader.isOpen() || !reader.readLine(first)) {
        continue_ = 0;
        return -1;
    }
    return nextStepByFlags(first, step, kind);
}

void Runner::runCompileSteps(int firstStep, const std::string &designName, int mode) {
    int step = firstStep;
    while (continue_ != 0 && step >= 0 && step <= 4) {
        // Mode 1 asks the flags before running anything, so firstStep itself is passed over; mode
        // 0 runs it and asks afterwards. With f1 and f3 set throughout, starting from 0, mode 0
        // runs 0, 1 and 4, and mode 1 runs 1 and 4. Step 9 ends the loop.
        if (mode == 1) {
            step = nextCompileStep(step, 9);
            if (step < 0 || step > 4)
                break;
        }
        runProgCode(step, designName, table_[size_t(step)]);
        if (continue_ != 0)
            continue_ = display_->escapeWaiting() ? 0 : 1;
        if (mode == 0)
            step = nextCompileStep(step, 9);
    }
}

// Flows 50 to 60: compile the design as the flow asks, prepare the
// simulation, compile the prepared ".tmp" design into the tree file; the
// simulator runs after. Returns 0 when a step stopped the chain.
int Runner::runSimulationFlow(int code, std::string &designName) {
    // Flow 52 skips the parser and goes on from the existing tree file, 53 goes straight to
    // compiling the ".tmp" design, and 54 does no more than set the tree name. The other flows
    // compile the design from the start.
    if (code != 52 && code != 53 && code != 54) {
        runCompileSteps(0, designName, 0);
        if (continue_ == 0)
            return 0;
    }
    if (code == 52) {
        runCompileSteps(0, designName, 1);
        if (continue_ == 0)
            return 0;
        // The copy has to be taken before the ".tmp" design is compiled into the same tree file;
        // runProgCode puts it back after the simulator.
        copyTextFile(hostPathOf(setExtension(designName, ".tre")), hostPathOf("VOSKAN2.TRE"));
    }
    if (code != 53 && code != 54) {
        CommandNames n = namesFor(50, designName, "");
        spawnCommand(buildSimPrepCommand(programDir_, n));
    }
    treeName_ = setExtension(designName, ".tre");
    if (code != 54) {
        // designName is a reference, so the caller's simulator line names the ".tmp" design too.
        designName = setExtension(designName, ".tmp");
        runCompileSteps(0, designName, 0);
        if (continue_ == 0)
            return 0;
    }
    return 1;
}

int Runner::runProgCode(int code, const std::string &designArg, const std::string &programArg) {
    std::string designName = designArg;
    std::string program = programArg;
    if (code == 8 || code == 9) {
        // Simulating needs a tree file, so a missing one is compiled first through
        // runCompileSteps, which calls back into this method for its steps.
        if (!fileExists(setExtension(designName, ".TRE"))) {
            runCompileSteps(0, designName, 0);
            if (continue_ == 0)
                return 0;
        }
    }
    if (code >= 50 && code <= 60) {
        if (runSimulationFlow(code, designName) == 0)
            return 0;
        // Whatever the flow's number, the simulator runs as code 50 with the program of code 9.
        code = 50;
        program = table_[9];
    }
    // Step 3 is passed over without a message until step 2 has gone ahead and set secondPass_.
    // continue_ stays as it is, so the steps after it can still run.
    if (code == 3 && secondPass_ == 0)
        return 0;
    if (program.empty()) {
        display_->bell();
        reportError(formatText("STATUS: No program for program code %d.    Press a key to return", code));
        display_->waitKey();
        continue_ = 0;
        return 0;
    }
    const char *doing = code >= 0 && code <= 6                 ? "Compiling... "
                        : code == 8 || code == 9 || code == 50 ? "Simulating... "
                                                               : "Processing... ";
    showStatusLine(std::string(doing) + program + " ...   Press <ESC> to stop after current process", 22);

    std::string path = programDir_ + program;
    if (!checkProgramOrReport(path))
        return 0;
    CommandNames n = namesFor(code, designName, path);
    switch (code) {
    case 0:
        runTool(buildParserCommand(setup_, n), code, kStartLine, true);
        break;
    case 1:
    case 3:
        runTool(buildPairCommand(setup_, n), code, kStartLine, true);
        break;
    case 2:
        // Step 2 is passed over when the tree file's flags do not ask for it. If the file cannot
        // be read, nextCompileStep also stops the job.
        if (nextCompileStep(0, 3) != 2)
            return 0;
        secondPass_ = 1;
        runTool(buildExpansionCommand(setup_, n), code, kStartLine, true);
        break;
    case 4:
        runTool(buildMinimizerCommand(setup_, n), code, kStartLine, true);
        break;
    case 5: {
        // The reports are named from the design name as it was before the extension became ".pla",
        // so it is kept here.
        const std::string base = n.fitDesign;
        n.fitDesign = setExtension(n.fitDesign, ".pla");
        const ToolCommand fitter = buildFitterCommand(setup_, n);
        if (!wordsPassWhole(fitter))
            return 1; // the old reports stay as they are
        // The fitter's previous reports, where it writes them: beside the design.
        removeIfExists(designOutputName(base, base, ".prd"));
        removeIfExists(designOutputName(base, base, ".rpt"));
        if (runTool(fitter, code, kStartLine, true)) {
            // The fitter's scratch file goes, unless it is the open run log.
            std::string scratch = hostPathOf("tmp_file.@@1");
            if (!runLog_.isFile(scratch))
                removeIfExists(scratch);
        }
        return 1;
    }
    case 6:
    case 7:
    case 9:
    case 50: {
        runTool(buildSimulatorCommand(setup_, n, code), code, kStartLine, true);
        if (code == 50) {
            // The flow's tree file is emptied, or gets back the one flow 52 saved.
            const std::string saved = hostPathOf("VOSKAN2.TRE");
            std::error_code ignored;
            if (std::filesystem::exists(saved, ignored))
                copyTextFile(saved, hostPathOf(treeName_));
            else if (std::FILE *emptied = std::fopen(hostPathOf(treeName_).c_str(), "w"))
                std::fclose(emptied);
            // The saved copy must go once it is used, or a later flow would restore an outdated
            // tree file.
            removeIfExists(saved);
        }
        break;
    }
    case 8:
        runTool(buildLogOnlyCommand(n), code, kNoStartLine, true);
        break;
    case 10:
    case 13:
        runTool(buildJedecCommand(n, code), code, kNoStartLine, true);
        break;
    case 11:
        runTool(buildListingCommand(n), code, kNoStartLine, true);
        break;
    case 20:
        continue_ = 1;
        runTool(buildTreToPlaCommand(n), code, kStartLine, true);
        break;
    case 22:
        runTool(buildBackAnnotateCommand(n), code, kNoStartLine, true);
        break;
    default:
        // A code can have a program name and still no case here: 21 behind another first code
        // stops the job.
        continue_ = 0;
        break;
    }
    return 1;
}

Handover Runner::returnToMenu() {
    std::string menuPath = programDir_ + "VOSKMENU.EXE";
    if (debug_) {
        logSpawnWithOverlay(menuPath);
        std::fclose(debugLog_);
        debugLog_ = nullptr;
    }
    runLog_.close();
    // A return code beginning with '0' ends the chain: the launcher's loop stops at "<end>"
    // instead of starting the menu again.
    if (!retC_.empty() && retC_[0] == '0')
        return {"<end>", {}};
    std::string nt = ntFlag_ == 'Y' ? "-NT" : " ";
    bool named = firstCode_ == 21 && !generatedDesign_.empty();
    Handover h{menuPath, {"-R", retC_}};
    // The order of the words depends on debug mode. With return code 4 and a generated design
    // x.pds, it is -R 4 x.pds -NT -D in debug mode and -R 4 -NT x.pds otherwise.
    if (debug_) {
        if (named)
            h.args.push_back(generatedDesign_);
        h.args.push_back(nt);
        h.args.push_back("-D");
    } else {
        h.args.push_back(nt);
        if (named)
            h.args.push_back(generatedDesign_);
    }
    return h;
}

int runnerMain(int argc, char **argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (!Runner::argumentsValid(args)) {
        std::printf("Error: arguments expected!\n");
        std::printf("VOSKSP <runM> <retC> <topL> <inFn> <outFn> <devN> <dbg> [ProgC..]\n");
        return 1;
    }
    Handover h;
    {
        // The inner block destroys the runner, and the display it owns, before the successor is
        // handed over; h is declared outside so that it outlives them.
        Runner runner(std::move(args));
        h = runner.runJob();
    }
    spawnWithOverlay(0, h.path, h.args);
}

} // namespace vosk
