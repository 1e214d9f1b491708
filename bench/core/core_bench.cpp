// The fitter core from the product-term file to the end of the design-rule
// check, on a generated design that fills VOSK865: 128 registered pins and
// 128 registered nodes, 5 product terms each over 12 inputs (each pin's last
// term also reads its node), all on one clock: 256 of 256 macrocells, 1280
// of 1280 product terms.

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

constexpr int kInputs = 12;
constexpr int kPins = 128;
constexpr int kNodes = 128;
constexpr int kTermsPerSignal = 5;
const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

std::string generateDesign() {
    std::ostringstream s;
    s << "#ZAQ TITLE core benchmark\n#ZAQ DEVICE VOSK865\n#ZAQ PIN clk";
    for (int i = 0; i < kInputs; ++i)
        s << " i" << i;
    for (int q = 0; q < kPins; ++q)
        s << " q" << q;
    s << "\n#ZAQ NODE";
    for (int n = 0; n < kNodes; ++n)
        s << " n" << n;
    const int outputs = 2 * (kPins + kNodes);
    s << "\n.type f\n.i " << 1 + kInputs + kNodes << "\n.o " << outputs << "\n.ilb clk";
    for (int i = 0; i < kInputs; ++i)
        s << " i" << i;
    for (int n = 0; n < kNodes; ++n)
        s << " n" << n << ".FB";
    s << "\n.ob";
    for (int q = 0; q < kPins; ++q)
        s << " q" << q << ".D";
    for (int n = 0; n < kNodes; ++n)
        s << " n" << n << ".D";
    for (int q = 0; q < kPins; ++q)
        s << " q" << q << ".C";
    for (int n = 0; n < kNodes; ++n)
        s << " n" << n << ".C";
    const int rows = (kPins + kNodes) * kTermsPerSignal + 1;
    s << "\n.phase " << std::string(outputs, '1') << "\n.p " << rows << "\n";
    std::mt19937 random(11);
    const auto row = [&](int signal, int node) {
        std::string in = "-";
        for (int i = 0; i < kInputs; ++i)
            in += "--01"[random() % 4];
        for (int n = 0; n < kNodes; ++n)
            in += n == node ? '1' : '-';
        std::string out(outputs, '~');
        out[signal] = '1';
        s << in << ' ' << out << "\n";
    };
    for (int sig = 0; sig < kPins + kNodes; ++sig)
        for (int t = 0; t < kTermsPerSignal; ++t)
            row(sig, sig < kPins && t == kTermsPerSignal - 1 ? sig : -1);
    std::string clock = "1" + std::string(kInputs + kNodes, '-') + " " + std::string(kPins + kNodes, '~') +
                        std::string(kPins + kNodes, '1');
    s << clock << "\n.e\n";
    return s.str();
}

void normalizationChecks(vosk::logicalDsgn &dsgn) {
    vosk::runNormalizationChecks(dsgn);
}

// Milliseconds spent in each phase, summed over the iterations.
struct PhaseTimes {
    double read = 0, prep = 0, normalization = 0, drc = 0;
};

class Stopwatch {
public:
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
// -2 when it did not fill the macrocells.
int runCore(const std::string &input, PhaseTimes &times) {
    Stopwatch watch;
    vosk::PLAdsgn design;
    vosk::PLAinput reader;
    design.setHeader(vosk::PLAdsgn::kInputFileName, input);
    vosk::readToolLine(design);
    if (vosk::readPlaFile(reader, design) != 0)
        return -1;
    std::string name = design.header(vosk::PLAdsgn::kDeviceName);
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
    setup.globalNodeNumber = uint16_t(design.firstNodeNumber - 1);
    setup.selectGlobalClocks = vosk::selectGlobalClocks;
    setup.runNormalizationChecks = normalizationChecks;
    vosk::runNormalization(dsgn, setup);
    times.normalization += watch.lap();
    vosk::runDRC(dsgn, dev, setup.deviceKnown);
    times.drc += watch.lap();
    int macrocells = 0;
    for (uint16_t i = 0; !dsgn.placeObjList.isEmpty() && i <= dsgn.placeObjList.lastIndex(); ++i)
        macrocells += dsgn.placeObjList.isValid(i) && dsgn.placeObjList[i].macrocell() != nullptr;
    if (macrocells != kPins + kNodes)
        return -2;
    return vosk::msgSys().errorCount();
}

void BM_CoreToDesignRuleCheck(benchmark::State &state) {
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_core_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "bench.pla").string();
    std::ofstream(input, std::ios::binary) << generateDesign();
    const std::string logPath = (dir / "bench.log").string();
    PhaseTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        auto msgs = std::make_unique<vosk::MsgSys>(std::fopen(logPath.c_str(), "w"));
        msgs->setTemporaryLogDirectory(dir.string());
        vosk::ScopedMsgSys scope(*msgs);
        msgs->openMessageFile(kRunDir + "VOSKFITR.MSG", 'z');
        state.ResumeTiming();
        const int errors = runCore(input, times);
        vosk::releaseProductTermStorage();
        if (errors != 0) {
            state.SkipWithError(errors == -1   ? "the generated design did not read"
                                : errors == -2 ? "the generated design does not fill the macrocells"
                                               : "the generated design did not pass the checks; its log is kept");
            std::fprintf(stderr, "log: %s\n", logPath.c_str());
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["read_ms"] = times.read / n;
    state.counters["prep_ms"] = times.prep / n;
    state.counters["normalization_ms"] = times.normalization / n;
    state.counters["drc_ms"] = times.drc / n;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CoreToDesignRuleCheck)->Unit(benchmark::kMillisecond);

} // namespace
