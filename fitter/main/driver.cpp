// The fitter's main program: finds its data, attaches the log, reads and
// checks the design and runs the phases in their fixed order. Every stop of
// the run (usage, counted errors, fatal messages, exhausted memory) ends here
// with its own exit code, so a script can tell success from failure.
#include "fitter/main/driver.h"

#include "common/heap/heap.h"
#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/containers/seg_array.h"
#include "fitter/core/design/pla_design.h"
#include "fitter/core/design_checks/device_name_of_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/device/device_name.h"
#include "fitter/core/drc/design_rule_check.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/norm_checks.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/core/options/options.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/placement_file.h"
#include "fitter/core/reader/pla_reader.h"
#include "fitter/main/banner.h"
#include "fitter/main/engine_fit_view.h"
#include "fitter/main/fitting_loop.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/fuse_map/fuse_map_step.h"
#include "fitter/output/report/fitting_report.h"
#include "fitter/partition/key_source.h"
#include "fitter/partition/limits_file.h"
#include "fitter/partition/partition.h"
#include "fitter/placeroute/driver/place_route.h"
#include "platform/disk_space.h"
#include "platform/dos_path.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

namespace vosk {

namespace {

constexpr const char *kMessageFileName = "VOSKFITR.MSG";
constexpr uint64_t kMinimumFreeBytes = 500000;

bool canOpen(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// The installation-not-found text goes into the log "-log" names, through
// the DOS path layer like the attached log. Only the design could be lost to
// it, and a log named like the design never gets this far.
[[noreturn]] void installationNotFound(const std::string &logName) {
    std::FILE *log = nullptr;
    if (!logName.empty()) {
        if (auto host = dosToHostPath(logName))
            log = std::fopen(host->c_str(), "w");
    }
    installRootFatal(log);
}

// The message file beside the program wins; else the installation root named
// by VOSKAN, with its DAT and EXE folders.
void findDirectories(FitterRun &run) {
    run.dataDirectory = programDirectory();
    run.programDirectory = run.dataDirectory;
    if (!canOpen(findCaseInsensitive(run.dataDirectory + kMessageFileName))) {
        run.dataDirectory.clear();
        const char *root = installRootFromEnvironment();
        if (!root)
            installationNotFound(run.logName);
        auto hostRoot = dosToHostPath(root);
        if (!hostRoot)
            installationNotFound(run.logName);
        std::string base = *hostRoot;
        if (base.empty() || (base.back() != '/' && base.back() != '\\'))
            base += '/';
        run.programDirectory = findCaseInsensitive(base + "EXE") + "/";
        run.dataDirectory = findCaseInsensitive(base + "DAT") + "/";
        if (!canOpen(findCaseInsensitive(run.dataDirectory + kMessageFileName)))
            installationNotFound(run.logName);
    }
}

void checkFreeDiskSpace() {
    auto freeBytes = freeDiskBytes(".");
    if (!freeBytes) {
        msgSys().msg(4557).apply(endMsg);
    } else if (*freeBytes < kMinimumFreeBytes) {
        msgSys().msg(4556).putLong(static_cast<int32_t>(kMinimumFreeBytes)).apply(endMsg);
    }
}

// The name the summary messages quote: the design's file name, else the input
// file name, else two blanks.
std::string summaryName(const FitterRun &run) {
    if (run.design) {
        if (const char *name = run.design->header(PLAdsgn::kDesignFileName); name && *name)
            return name;
        if (const char *name = run.design->header(PLAdsgn::kInputFileName); name && *name)
            return name;
    }
    return "  ";
}

// The errors of the summary: the counted ones and the fatal stops.
uint16_t summaryErrorCount() {
    const uint32_t count = uint32_t{msgSys().errorCount()} + fitterRun().fatalStopCount;
    return static_cast<uint16_t>(std::min<uint32_t>(count, UINT16_MAX));
}

// The normalization checks report a design without referenced signals to
// the driver, which ends that run as a failure.
NormChecksResult normChecksResult = kNormChecksDone;
void runChecksForDriver(logicalDsgn &dsgn) {
    normChecksResult = runNormalizationChecks(dsgn);
}

// The container family's two unrecoverable conditions and the checked
// allocations of design preparation end the run from here.
struct InstallContainerHooks {
    InstallContainerHooks() {
        segArrayOutOfMemoryHook = segArrayOutOfMemory;
        segArrayUnrecoverableHook = segArrayUnrecoverable;
        prepOutOfMemoryHook = outOfMemoryStop;
        prepAllocationHook = allocationHook;
    }
} installContainerHooks;

// The printable header text, empty when the design has none.
std::string headerText(const PLAdsgn &design, PLAdsgn::Header which) {
    const char *text = design.header(which);
    return text ? text : "";
}

// The stop for a log named like a file the run reads, which the log would
// have emptied before it was read. The file stays as it was.
[[noreturn]] void logIsAnInput(const std::string &logName, const char *what, const std::string &name) {
    std::printf("|> FATAL ERROR: Log file %s is the %s %s.\n                Name another log file. "
                "VOSKFITR aborted.\n\n",
                logName.c_str(), what, name.c_str());
    std::fflush(stdout);
    std::exit(1);
}

// The other files the run reads are known one by one (the device only once
// the design is read); the log is held, open but not emptied, until the last
// of them is named. One that is the log stops the run, the messages so far
// on standard output.
void refuseLogOver(const std::string &hostPath, const char *what, const std::string &name) {
    MsgSys &m = msgSys();
    if (hostPath.empty() || !m.heldLogIs(hostPath))
        return;
    m.refuseHeldLog();
    logIsAnInput(fitterRun().logName, what, name);
}

// Recognises the device named in the input file and builds its description.
// The device's data files are known from here: the log must be none of them.
device *buildDevice(FitterRun &run, PLAdsgn &design) {
    deviceNumberFromName(design);
    if (const uint16_t number = deviceRecognition().deviceNumber; number != 0) {
        const std::string n = std::to_string(number);
        const struct {
            std::string path;
            const char *what;
        } files[] = {
            {findCaseInsensitive(run.dataDirectory + "PHY_" + n + ".DAT"), "device parameter file"},
            {findCaseInsensitive(run.dataDirectory + "VOSK" + n + ".dev"), "device routing data file"},
            {findCaseInsensitive(run.programDirectory + "VOSK" + n + ".BSM"), "boundary-scan model"},
        };
        for (const auto &f : files)
            refuseLogOver(f.path, f.what, f.path);
    }
    auto *dev = new device(deviceRecognition().deviceNumber, run.dataDirectory);
    setFirstNodeNumber(*dev, design.firstNodeNumber);
    return dev;
}

} // namespace

FitterRun::FitterRun() = default;
FitterRun::~FitterRun() = default;

FitterRun &fitterRun() {
    static FitterRun run;
    return run;
}

std::string findLogName(const std::vector<std::string> &words) {
    for (size_t i = 2; i < words.size(); ++i) {
        if (!startsWithNoCase(words[i], "-log"))
            continue;
        if (i + 1 >= words.size())
            return "fitr.log";
        const std::string &next = words[i + 1];
        if (next.empty() || next[0] == '+' || next[0] == '-' || next.find('=') != std::string::npos)
            return "fitr.log";
        return next;
    }
    return "";
}

const char *installRootFromEnvironment() {
    return std::getenv("VOSKAN");
}

void installRootFatal(std::FILE *stream) {
    std::FILE *out = stream ? stream : stdout;
    std::fprintf(out, "|> FATAL ERROR: VOSKAN not found in environment label.%s%s",
                 "\n                Declare it in a SET statement. ", "VOSKFITR aborted.\n\n");
    if (out != stdout)
        std::fclose(out);
    std::fflush(stdout);
    std::exit(1);
}

void allocationHook() {}

void setFirstNodeNumber(device &dev, uint16_t n) {
    if (n < 2) {
        msgSys().msg(4553).apply(endMsg);
        return;
    }
    dev.setFirstNodeNumber(n);
    fitterRun().globalNodeNumber = static_cast<uint16_t>(n - 1);
}

void printEndCounters() {
    printEndCounters(false);
}

// A run that failed without a counted error (a design that references
// nothing) still gets the failure form of the summary. The count holds the
// fatal stops besides the errors, and like them stops at its largest value.
void printEndCounters(bool failed) {
    MsgSys &m = msgSys();
    std::string name = summaryName(fitterRun());
    m.msg(failed || m.errorCount() ? 6025 : 6029).putText(programName()).putString(name).apply(endMsg);
    m.msg(6024).putText(programName()).putUnsigned(summaryErrorCount()).putUnsigned(m.warningCount()).apply(endMsg);
}

// The engine's routing data and its debug listing end whole (the listing
// renamed into place) on every way out of the run.
void closeEngineStreams(FitterRun &run) {
    if (run.engine)
        run.engine->closeEngineFiles();
}

int stopOnErrors() {
    if (msgSys().errorCount() == 0)
        return 0;
    closeEngineStreams(fitterRun());
    printEndCounters(); // with errors counted this is 6025 and 6024
    std::fflush(nullptr);
    std::exit(255);
}

namespace {

void writeReport(FitterRun &run) {
    // The report reads copies of the signals the engine loaded last.
    if (run.engineView)
        run.engineView->refresh();
    ReportInputs inputs;
    inputs.design = run.design;
    inputs.normalized = run.normalized;
    inputs.dev = run.dev;
    inputs.fit = run.fitView;
    inputs.banner = writeBanner();
    inputs.hasRoutingTable = run.hasRoutingTable;
    writeFittingReport(inputs, run.runStatus);
}

// "W=" bit 0 skips the engine and bit 1 marks an aborted run: either way
// there is no fit to report.
bool reportReplaced(const FitterRun &run) {
    return run.statusWord && (*run.statusWord & (OptionBlock::kSkipPlaceRoute | OptionBlock::kAbort));
}

} // namespace

void writeReportOnce(FitterRun &run) {
    std::fflush(nullptr);
    // Before the engine is set up (run status 0) there is nothing to report.
    if (run.reportWritten || run.runStatus == 0 || !run.design || !run.normalized || !run.dev)
        return;
    run.reportWritten = 1;
    if (reportReplaced(run))
        msgSys().msg(8014).apply(endMsg);
    else
        writeReport(run);
    std::fflush(nullptr);
}

void writeReportFromFatalStop(FitterRun &run) {
    if (run.runStatus == 0 || run.reportWritten || !run.design || !run.normalized || !run.dev)
        return;
    // Unlike the original hook this also tests bit 0: after "W=" the engine
    // was never set up, so it can neither take the partition nor report.
    if (reportReplaced(run)) {
        run.reportWritten = 1;
        msgSys().msg(8014).apply(endMsg);
        std::fflush(nullptr);
        return;
    }
    run.reportWritten = 1;
    // With run status 1 the partitioner was under way: its partial partition
    // goes into the engine first.
    if (run.runStatus == 1 && run.fitting) {
        FittingRun *fitting = run.fitting;
        run.fitting = nullptr; // a fatal message on the way reports nothing twice
        reportPartialPartition(*fitting);
    }
    writeReport(run);
}

void reportPartitionFailure(uint32_t placedSignals, int32_t exportedSignals) {
    const FitterRun &run = fitterRun();
    const int32_t globalClocks = run.normalized ? run.normalized->globalClockCount() : 0;
    MsgSys &m = msgSys();
    m.msg(8007).apply(endMsg);
    m.msg(8013).putUnsigned(partitionedPercent(placedSignals, exportedSignals, globalClocks)).apply(endMsg);
    m.logText("\n");
    std::fflush(nullptr);
}

bool runSucceeded(const FitterRun &run) {
    return run.runStatus == 5 && msgSys().errorCount() == 0;
}

int16_t fatalStop(int16_t /*status*/, int16_t code) {
    FitterRun &run = fitterRun();
    std::fflush(nullptr);
    ++run.fatalStopCount;
    writeReportFromFatalStop(run);
    closeEngineStreams(run);
    std::fflush(nullptr);
    MsgSys &m = msgSys();
    std::string name = summaryName(run);
    m.msg(6025).putText(programName()).putString(name).apply(endMsg);
    m.msg(6024).putText(programName()).putUnsigned(summaryErrorCount()).putUnsigned(m.warningCount()).apply(endMsg);
    std::fflush(nullptr);
    std::exit(code);
}

void outOfMemoryStop() {
    FitterRun &run = fitterRun();
    if (run.statusWord)
        *run.statusWord |= 2;
    msgSys().msg(5028).apply(endMsg);
    std::fflush(nullptr);
    std::exit(1);
}

void segArrayOutOfMemory() {
    std::fputs("SegArray0: Out of memory\nProgram abnormally terminating\n", stderr);
    std::exit(1);
}

void segArrayUnrecoverable() {
    std::fputs("SegArray0: Unrecoverable error\nProgram abnormally terminating\n", stderr);
    std::exit(1);
}

namespace {

// The input file as the words name it: the first argument, or the second
// after a leading "-t".
std::string inputFileWord(const std::vector<std::string> &words) {
    const size_t at = words.size() > 1 && equalsNoCase(words[1], "-t") ? 2 : 1;
    return at < words.size() ? words[at] : std::string();
}

// The design, before anything: the message system is not up yet, so the
// refusal goes to standard output.
void refuseLogOverInput(const std::string &logName, const std::vector<std::string> &words) {
    const std::string input = inputFileWord(words);
    if (logName.empty() || input.empty())
        return;
    const auto logHost = dosToHostPath(logName);
    const auto inputHost = dosToHostPath(input);
    std::error_code ec;
    if (logHost && inputHost && std::filesystem::equivalent(*logHost, *inputHost, ec))
        logIsAnInput(logName, "input file", input);
}

// Start-up: log name, directories, message file, the log and the parsed
// design with its banner, the free-disk check and the new-handler.
void startRun(FitterRun &run, PLAdsgn &design, const std::vector<std::string> &words) {
    run.logName = findLogName(words);
    const std::string &logName = run.logName;
    refuseLogOverInput(logName, words);
    findDirectories(run);

    // A stop from here on names the design in its summary, also the one of
    // a log that cannot be opened.
    run.design = &design;
    if (const std::string input = inputFileWord(words); !input.empty())
        design.setHeader(PLAdsgn::kInputFileName, input);

    MsgSys &m = msgSys();
    m.setHook(fatalStop);
    m.setRequestedLogName(logName);
    // Both failures are FATAL messages whose stop ends the run; should one
    // ever come back, the run still must not go on without them.
    const std::string messageFile = findCaseInsensitive(run.dataDirectory + kMessageFileName);
    if (m.openMessageFile(messageFile, 'z') != 0 || m.holdLogFile(logName.empty() ? nullptr : logName.c_str()) != 0) {
        std::fflush(nullptr);
        std::exit(2);
    }
    refuseLogOver(messageFile, "message file", messageFile);

    run.statusWord = &design.options.statusWord;
    design.logBanner(writeBanner());

    checkFreeDiskSpace();
    std::set_new_handler([] { outOfMemoryStop(); });
}

// Preparation, normalization with the clock selection and its checks, and the
// design-rule check. Returns false when the design references nothing.
bool prepareAndCheck(PLAdsgn &design, device &dev, logicalDsgn &normalized) {
    runPla2db(design, dev);
    NormalizationSetup setup;
    setup.design = &design;
    setup.targetDevice = &dev;
    setup.deviceKnown = deviceRecognition().deviceKnown != 0;
    setup.globalNodeNumber = fitterRun().globalNodeNumber;
    setup.selectGlobalClocks = selectGlobalClocks;
    setup.runNormalizationChecks = runChecksForDriver;
    runNormalization(normalized, setup);
    if (normChecksResult == kNoReferencedSignals)
        return false;
    if (!design.options.skipPlaceRoute())
        runDRC(normalized, dev, setup.deviceKnown);
    return true;
}

// The engine's set-up (unless "W=" skips place and route). False when the
// routing data is missing or damaged; a refused debug listing ends the
// program with exit code 1.
// The fuse map of a routed design: the routed numbers into the design, the
// routing table (the report reads it), then, while no error is counted, the
// assembly with the JEDEC file. Status 5 only when the JEDEC file was kept.
void runFuseMapStep(FitterRun &run, logicalDsgn &normalized, const device &dev) {
    EngineQueries queries(*run.engine, normalized.partition);
    applyRoutedPlacement(normalized, dev, queries);
    run.routing = collectBlockRouting(normalized, dev, queries);
    run.hasRoutingTable = true;
    if (msgSys().errorCount() == 0 && run.fuseForm &&
        assembleFuseMap(*run.fuseForm, normalized, *run.routing, queries, writeBanner()))
        run.runStatus = 5;
}

bool setUpEngine(FitterRun &run, PLAdsgn &design, const device &dev) {
    run.engine = std::make_unique<PlaceRouteEngine>();
    run.engine->banner = writeBanner();
    run.engine->inputFile = headerText(design, PLAdsgn::kInputFileName);
    if (design.options.skipPlaceRoute())
        return true;
    std::string designFile = headerText(design, PLAdsgn::kDesignFileName);
    if (designFile.empty())
        designFile = headerText(design, PLAdsgn::kInputFileName);
    const EngineSetup setup =
        initPlaceRoute(*run.engine, run.dataDirectory, design.options.keyCode,
                       static_cast<uint16_t>(design.options.runTimeLimit()), "VOSK" + std::to_string(dev.number()),
                       designFile, &design.options.statusWord, static_cast<int16_t>(dev.firstNodeNumber()));
    if (setup == EngineSetup::Refused) {
        std::fflush(nullptr);
        std::exit(1);
    }
    return setup == EngineSetup::Ready;
}

} // namespace

int fitterMain(int argc, char **argv) {
    FitterRun &run = fitterRun();
    heap::ymallocArgFilter(&argc, argv);
    std::vector<std::string> words(argv, argv + argc);
    PLAdsgn design;
    // The process-wide pointers never outlive the design on any return path.
    struct ForgetDesign {
        FitterRun &run;
        ~ForgetDesign() {
            run.design = nullptr;
            run.statusWord = nullptr;
            run.normalized = nullptr;
            run.fitView = nullptr;
            run.engineView = nullptr;
            run.fitting = nullptr;
        }
    } forgetDesign{run};
    startRun(run, design, words);

    run.parserTrace = 0;
    if (words.size() > 1 && equalsNoCase(words[1], "-t")) {
        run.parserTrace = 1;
        words.erase(words.begin() + 1);
    }
    if (words.size() > 1)
        design.setHeader(PLAdsgn::kInputFileName, words[1]);
    if (words.size() < 2 || equalsNoCase(words[1], "-h") || equalsNoCase(words[1], "+h")) {
        printUsage();
        return 0;
    }

    // A design that cannot be read or parsed is a failed run, and so is one
    // that references nothing.
    readToolLine(design);
    PLAinput input;
    logicalDsgn normalized;
    partition_struct partition;
    run.normalized = &normalized;
    input.trace = run.parserTrace ? stdout : nullptr;
    if (readPlaFile(input, design) != 0) {
        printEndCounters(true);
        return 255;
    }

    device *dev = buildDevice(run, design);
    run.dev = dev;
    applyCommandLineOptions(design.options, words, dev->clockPinsAreInputs() != 0);
    // The last files the run reads are named now; the log takes its file.
    for (const auto &[name, what] : {std::pair{preplacementFileName(design), "placement file"},
                                     std::pair{limitsFileName(design), "block-limits file"}})
        refuseLogOver(dosToHostPath(name).value_or(std::string()), what, name);
    msgSys().releaseLog();
    if (design.options.help()) {
        printUsage();
        return 0;
    }
    msgSys()
        .msg(4549)
        .putString(headerText(design, PLAdsgn::kDesignFileName))
        .putString(headerText(design, PLAdsgn::kDeviceName))
        .apply(endMsg);
    if (!dev->hasInputRegisters())
        msgSys().msg(5109).apply(endMsg);

    // A design that references nothing ends as at a fatal stop, so its
    // summary counts that stop.
    if (!prepareAndCheck(design, *dev, normalized)) {
        ++run.fatalStopCount;
        printEndCounters(true);
        return 255;
    }
    stopOnErrors();

    if (!setUpEngine(run, design, *dev)) {
        printEndCounters(true);
        return 255;
    }
    // The fuse map lives from here to the end of the run; it reads the
    // boundary-scan model from the program directory.
    run.fuseForm = std::make_unique<asm_fuse_form>(*dev, &design, run.programDirectory);

    // The engine's feedback lowers this partition's limits.
    run.engine->partition = &partition;

    // The report's view of the fit, from here on.
    EngineFitView fitView(*run.engine, partition);
    fitView.setFuseForm(run.fuseForm.get());
    run.engineView = &fitView;
    run.fitView = &fitView;

    // The fitting loop; place and route comes through the engine's hooks,
    // which its driver fills.
    FittingRun fitting{design, normalized, partition, run.engine->reporter, run.runStatus, {}};
    // The engine places and routes each partition, clears its placement
    // before a retry and takes a failed partitioning's chain for the report.
    // Esc and Ctrl+C are watched while place and route runs.
    fitting.hooks.placeAndRoute = [](EqNode *&head, uint16_t count) -> uint16_t {
        PlaceRouteEngine &engine = *fitterRun().engine;
        engine.console->armKeys();
        const PlaceRouteResult result = placeAndRoute(engine, head, static_cast<int16_t>(count));
        engine.console->disarmKeys();
        if (result.debugExit) {
            // The debug switch ends the run right after loading.
            closeEngineStreams(fitterRun());
            std::fflush(nullptr);
            std::exit(0);
        }
        return result.runStatus;
    };
    fitting.hooks.resetPlacement = [] { resetPlacement(*fitterRun().engine); };
    fitting.hooks.loadForReport = [](EqNode *&head, uint16_t count) {
        loadForReport(*fitterRun().engine, head, static_cast<int16_t>(count));
    };
    run.fitting = &fitting;
    TerminalKeys keys;
    fitting.keys = &keys;
    const int16_t partitioned = runFittingLoop(fitting);
    run.fitting = nullptr;
    if (partitioned == kPartitionStopped) {
        // A consistency stop ends the run at its message.
        closeEngineStreams(run);
        std::fflush(nullptr);
        return 255;
    }
    if (run.runStatus == 2)
        msgSys().msg(7503).putInt(routedPercent(*run.engine)).apply(endMsg);

    if (run.runStatus == 4 && !design.options.skipPlaceRoute())
        runFuseMapStep(run, normalized, *dev);
    closeEngineStreams(run);
    writeReportOnce(run);
    // Only a run that wrote its fuse map without errors ends as a success,
    // or one that partitioned when "W=" asked to skip place and route.
    const bool skipped = run.runStatus == 4 && design.options.skipPlaceRoute();
    const bool failed = run.runStatus != 0 && !skipped && !runSucceeded(run);
    printEndCounters(failed);
    std::fflush(nullptr);
    return failed || msgSys().errorCount() ? 255 : 0;
}

} // namespace vosk
