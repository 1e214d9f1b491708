// The fitter core from the product-term file to the end of the design-rule
// check, on the generated design that fills VOSK865 (full_design.h), and on
// one that declares 32,000 pins and nodes and uses two (declarations.h).

#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/device/device_name.h"
#include "fitter/core/drc/design_rule_check.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/norm_checks.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/reader/pla_reader.h"

#include "bench/core/full_design.h"
#include "bench/reader/declarations.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

using vosk::bench::generateDesign;
using vosk::bench::kNodes;
using vosk::bench::kPins;
// The trailing slash matters: file names are appended to this string as they stand.
const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

void normalizationChecks(vosk::logicalDsgn &dsgn) {
    vosk::runNormalizationChecks(dsgn);
}

// Milliseconds spent in each phase, summed over the iterations.
struct PhaseTimes {
    double read = 0, prep = 0, normalization = 0, drc = 0;
};

// Splits a run into consecutive phases on the monotonic clock, so setting the calendar clock
// cannot distort a lap.
class Stopwatch {
public:
    // Returns the milliseconds since the previous lap, or since construction for the first. The
    // same clock reading ends one lap and starts the next, so no time is lost between phases.
    double lap() {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
        last_ = now;
        return ms;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// One run of the core: the errors counted, -1 when the design did not read,
// -2 when it does not have the macrocells it should (-1: any number).
int runCore(const std::string &input, PhaseTimes &times, int expectedMacrocells) {
    // Started before the design and the reader exist, so building them counts as reading.
    Stopwatch watch;
    vosk::PLAdsgn design;
    vosk::PLAinput reader;
    design.setHeader(vosk::PLAdsgn::kInputFileName, input);
    vosk::readToolLine(design);
    if (vosk::readPlaFile(reader, design) != 0)
        return -1;
    std::string name = design.header(vosk::PLAdsgn::kDeviceName);
    // Must come before the device is built: the constructor's argument is the number that
    // deviceRecognition() holds after this call.
    vosk::deviceNumberFromName(&name);
    vosk::device dev(vosk::deviceRecognition().deviceNumber, kRunDir);
    dev.setFirstNodeNumber(design.firstNodeNumber);
    times.read += watch.lap();
    vosk::runPla2db(design, dev);
    times.prep += watch.lap();
    vosk::logicalDsgn dsgn;
    vosk::NormalizationSetup setup;
    setup.design = &design;
    setup.targetDevice = &dev;
    setup.deviceKnown = vosk::deviceRecognition().deviceKnown != 0;
    // One below the first node number: a first node of 300 gives 299.
    setup.globalNodeNumber = uint16_t(design.firstNodeNumber - 1);
    setup.selectGlobalClocks = vosk::selectGlobalClocks;
    setup.runNormalizationChecks = normalizationChecks;
    vosk::runNormalization(dsgn, setup);
    times.normalization += watch.lap();
    vosk::runDRC(dsgn, dev, setup.deviceKnown);
    times.drc += watch.lap();
    int macrocells = 0;
    // The empty test stands before lastIndex(), so an empty list gives a count of 0 without asking
    // for its last index. Each valid entry with a macrocell adds 1.
    for (uint16_t i = 0; !dsgn.placeObjList.isEmpty() && i <= dsgn.placeObjList.lastIndex(); ++i)
        macrocells += dsgn.placeObjList.isValid(i) && dsgn.placeObjList[i].macrocell() != nullptr;
    // Tested before the error count, so a wrong number of macrocells returns -2 even when the
    // checks also logged errors.
    if (expectedMacrocells >= 0 && macrocells != expectedMacrocells)
        return -2;
    return vosk::msgSys().errorCount();
}

void runCoreBench(benchmark::State &state, const std::string &text, int expectedMacrocells);

void BM_CoreToDesignRuleCheck(benchmark::State &state) {
    // 128 pins and 128 nodes: the run must end with 256 macrocells.
    runCoreBench(state, generateDesign(), kPins + kNodes);
}
BENCHMARK(BM_CoreToDesignRuleCheck)->Unit(benchmark::kMillisecond);

void BM_Core32000Declarations(benchmark::State &state) {
    runCoreBench(state, vosk::bench::generateDeclarations(), -1);
}
BENCHMARK(BM_Core32000Declarations)->Unit(benchmark::kMillisecond);

void runCoreBench(benchmark::State &state, const std::string &text, int expectedMacrocells) {
    // The process id keeps two benchmarks running at once out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_core_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "bench.pla").string();
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // first run reads it.
    std::ofstream(input, std::ios::binary) << text;
    const std::string logPath = (dir / "bench.log").string();
    PhaseTimes times;
    for (auto _ : state) {
        // Opening the log and the message file is kept out of the measured time.
        state.PauseTiming();
        // A new message system for each iteration keeps one run's errors out of the next run's
        // count. Mode "w" empties the log, so it holds the latest iteration alone.
        auto msgs = std::make_unique<vosk::MsgSys>(std::fopen(logPath.c_str(), "w"));
        msgs->setTemporaryLogDirectory(dir.string());
        vosk::ScopedMsgSys scope(*msgs);
        msgs->openMessageFile(kRunDir + "VOSKFITR.MSG", 'z');
        state.ResumeTiming();
        const int errors = runCore(input, times, expectedMacrocells);
        // Called before the result is examined, so a failed run releases its storage too. It is
        // inside the measured time but in none of the four phase sums.
        vosk::releaseProductTermStorage();
        if (errors != 0) {
            state.SkipWithError(errors == -1   ? "the generated design did not read"
                                : errors == -2 ? "the generated design does not fill the macrocells"
                                               : "the generated design did not pass the checks; its log is kept");
            std::fprintf(stderr, "log: %s\n", logPath.c_str());
            // Leaves before remove_all, which is what keeps the log and the input for inspection.
            return;
        }
    }
    // Turns the sums into means per iteration: 600 ms of reading over 20 iterations is reported as
    // 30.
    const double n = double(state.iterations());
    state.counters["read_ms"] = times.read / n;
    state.counters["prep_ms"] = times.prep / n;
    state.counters["normalization_ms"] = times.normalization / n;
    state.counters["drc_ms"] = times.drc / n;
    std::filesystem::remove_all(dir);
}

} // namespace
