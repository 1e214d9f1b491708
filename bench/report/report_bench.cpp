// The fitting report and the timing analysis of the full VOSK865 design of
// the core benchmark (full_design.h), every signal placed by the hand-made
// fit of the tests: the report of a complete fit (type 5) with both files
// written, and the timing analysis alone.

#include "bench/core/full_design.h"
#include "fitter/output/report/fitting_report.h"
#include "fitter/output/report/timing_analysis.h"
#include "tests/support/core_steps.h"
#include "tests/support/hand_fit.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace {

const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

// The design read, checked and placed by hand in a scratch directory that
// the benchmark works in.
struct FullFit {
    std::filesystem::path dir, home;
    std::unique_ptr<vosk::MsgSys> msgs;
    std::unique_ptr<vosk::ScopedMsgSys> scope;
    vosk::test::CoreDesign loaded;
    vosk::test::HandFit fit;
    bool ready = false;

    FullFit() {
        dir = std::filesystem::temp_directory_path() / ("vosk_report_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        msgs = std::make_unique<vosk::MsgSys>(std::fopen("bench.log", "w"));
        msgs->setTemporaryLogDirectory(dir.string());
        scope = std::make_unique<vosk::ScopedMsgSys>(*msgs);
        msgs->openMessageFile(kRunDir + "VOSKFITR.MSG", 'z');
        msgs->setHook(vosk::test::throwOnFatal);
        ready = vosk::test::keepCoreDesign(loaded, vosk::bench::generateDesign(), kRunDir, {}, "bench.pla") ==
                vosk::test::CoreEnd::Done;
        if (ready)
            vosk::test::handPlace(fit, loaded.normalized, *loaded.dev);
    }
    ~FullFit() {
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
    vosk::ReportInputs inputs() {
        vosk::ReportInputs in;
        in.design = &loaded.design;
        in.normalized = &loaded.normalized;
        in.dev = loaded.dev.get();
        in.fit = &fit;
        in.banner = "VOSKAN benchmark\n";
        in.hasRoutingTable = true;
        return in;
    }
};

void BM_FittingReportOfAFullVosk865(benchmark::State &state) {
    FullFit full;
    if (!full.ready) {
        state.SkipWithError("the design did not pass the checks; see bench.log");
        return;
    }
    const vosk::ReportInputs in = full.inputs();
    for (auto _ : state)
        vosk::writeFittingReport(in, 5);
    state.counters["rpt_bytes"] = double(std::filesystem::file_size("bench.rpt"));
}
BENCHMARK(BM_FittingReportOfAFullVosk865)->Unit(benchmark::kMillisecond);

void BM_TimingAnalysisOfAFullVosk865(benchmark::State &state) {
    FullFit full;
    if (!full.ready) {
        state.SkipWithError("the design did not pass the checks; see bench.log");
        return;
    }
    for (auto _ : state) {
        std::string out;
        vosk::writeTimingAnalysis(out, "bench.pla", full.loaded.normalized, 0, 50);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TimingAnalysisOfAFullVosk865)->Unit(benchmark::kMillisecond);

} // namespace
