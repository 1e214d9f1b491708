// The whole fit as the user runs it: VOSKFITR as a process on generated
// designs at about 50%, 75% and 90% of the macrocells of VOSK835 and VOSK865
// (reading, checks, partitioning, place and route and, after a fit, the
// fuse map and reports). Per design: fit or no fit, the routed percentage,
// the placement and routing attempts of the detail report and the wall time
// of the whole process (the best of several runs, and their median), and the
// floor: the best of the same runs stopped after reading ("+H"), each run
// beside a full one; then the median CPU time and its ratio to the floor's.
// The same for the feedback family (every term also reads one or three
// buried nodes of other signals, a design of more than two CPU seconds runs
// once) and for the examples.
// Then each design fitted again with the pins of its free fit
// (refit_section.h), the designs that "+R" partitions again
// (retry_section.h), and, in this process, the same fits once more for the
// count of one-signal cluster allocations that ended at their push bound.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/fit/fit_designs.h"
#include "bench/fit/refit_section.h"
#include "bench/fit/retry_section.h"
#include "fitter/partition/partition.h"
#include "fitter/partition/partition_export.h"
#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "platform/spawn.h"
#include "tests/support/core_steps.h"

namespace {

namespace fs = std::filesystem;
using vosk::bench::FitShape;

// The figures to reach: a typical VOSK835 design and a nearly full VOSK865 one.
struct Target {
    const char *device;
    int percent;
    double milliseconds;
};
constexpr Target kTargets[] = {{"VOSK835", 75, 20.0}, {"VOSK865", 90, 50.0}};

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string firstMatch(const std::string &text, const std::regex &pattern) {
    std::smatch m;
    return std::regex_search(text, m, pattern) ? m[1].str() : std::string("n/a");
}

double childCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The runs of one design: full and stopped after reading ("+H"), each
// sorted; the exit code and the log and detail report of the full run.
struct Runs {
    std::vector<double> wall, cpu, floorWall, floorCpu;
    int exitCode = -1;
    std::string log, report;

    double median(const std::vector<double> &v) const { return v[v.size() / 2]; }
    double ratio() const { return median(cpu) / std::max(median(floorCpu), 0.001); }
    std::string result() const { return exitCode == 0 ? "fit" : "no fit"; }
    std::string attempts(const char *which) const {
        return firstMatch(report, std::regex(std::string(which) + R"( \[\s*(\d+)\])"));
    }
};

// A design slower than this (CPU) runs once.
constexpr double kLongRunMs = 2000.0;

// The design file is name.pla. A full run and a floor run take turns, so a
// change in the host's speed meets both alike.
bool measure(const std::string &fitter, const std::string &design, const std::string &name, int runs, Runs &out) {
    for (int r = 0; r < runs; ++r) {
        for (const bool stopEarly : {false, true}) {
            std::vector<std::string> args{design, "-log", name + (stopEarly ? ".floor.log" : ".log")};
            if (stopEarly)
                args.insert(args.begin() + 1, "+H");
            const double cpuStart = childCpuMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            const vosk::SpawnResult result = vosk::runProgram(fitter, args, {name + ".out"});
            const auto end = std::chrono::steady_clock::now();
            if (!result.started) {
                std::fprintf(stderr, "cannot start %s\n", fitter.c_str());
                return false;
            }
            (stopEarly ? out.floorWall : out.wall)
                .push_back(std::chrono::duration<double, std::milli>(end - start).count());
            (stopEarly ? out.floorCpu : out.cpu).push_back(childCpuMilliseconds() - cpuStart);
            if (!stopEarly)
                out.exitCode = result.exitCode;
        }
        if (out.cpu.back() > kLongRunMs)
            break;
    }
    for (auto *v : {&out.wall, &out.cpu, &out.floorWall, &out.floorCpu})
        std::sort(v->begin(), v->end());
    out.log = readFile(name + ".log");
    out.report = readFile(name + ".prd");
    return true;
}

// The same for a generated design, written first.
bool measureShape(const std::string &fitter, const FitShape &shape, int runs, Runs &out) {
    const std::string name = vosk::bench::fitDesignName(shape);
    std::ofstream(name + ".pla", std::ios::binary) << vosk::bench::generateFitDesign(shape);
    return measure(fitter, name + ".pla", name, runs, out);
}

// Reading to place and route in this process; the push-bound hits of the
// cluster allocation, -1 when the design does not reach place and route.
long long pushBoundHits(const FitShape &shape, const std::string &runDir) {
    vosk::MsgSys msgs(std::fopen("inprocess.log", "w"));
    msgs.setTemporaryLogDirectory(fs::current_path().string());
    msgs.setHook(vosk::test::throwOnFatal);
    vosk::ScopedMsgSys scope(msgs);
    msgs.openMessageFile(runDir + "VOSKFITR.MSG", 'z');
    vosk::test::CoreDesign core;
    if (vosk::test::keepCoreDesign(core, vosk::bench::generateFitDesign(shape), runDir) != vosk::test::CoreEnd::Done)
        return -1;
    vosk::partition_struct partition;
    if (partition.partitionDesign(core.normalized) != 0)
        return -1;
    vosk::PlaceRouteEngine engine;
    uint16_t status = 0;
    engine.reporter.reset(&status);
    if (vosk::initPlaceRoute(engine, runDir, 0, 0, shape.device, "inprocess.pla", &status,
                             static_cast<int16_t>(core.dev->firstNodeNumber())) != vosk::EngineSetup::Ready)
        return -1;
    vosk::EqNode *chain = new vosk::EqNode;
    uint16_t count = 0;
    vosk::exportSignals(partition, *chain, count, engine.reporter);
    vosk::placeAndRoute(engine, chain, static_cast<int16_t>(count));
    vosk::freeSignalChain(chain);
    return engine.device ? static_cast<long long>(engine.device->chainBoundHits()) : -1;
}

// The verdict against a figure to reach; marks a miss.
std::string verdict(bool ok, const char *figure, bool &missed) {
    missed = missed || !ok;
    return std::string(figure) + ": " + (ok ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string fitter = std::string(VOSK_RUN_DIR) + "/VOSKFITR";
    const fs::path dir = fs::temp_directory_path() / ("vosk_fit_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const std::regex routedPattern(R"(Routing\s+(\d+)%)"), partitionedPattern(R"(Partitioning\s+(\d+)%)");

    std::printf("Whole fit (VOSKFITR as a process, best and median of %d runs; CPU: median, and its ratio to the "
                "floor's)\n",
                runs);
    std::printf("%-8s %4s %5s %6s %7s %10s %10s %9s %9s %9s %8s %6s  %s\n", "device", "use", "cells", "result",
                "routed", "place", "route", "best ms", "median ms", "+H ms", "cpu ms", "ratio", "target");
    bool missed = false;
    for (const FitShape &shape : vosk::bench::kFitShapes) {
        Runs m;
        if (!measureShape(fitter, shape, runs, m))
            return 1;
        std::string target;
        for (const Target &t : kTargets) {
            if (std::string(t.device) == shape.device && t.percent == shape.percent) {
                char figure[32];
                std::snprintf(figure, sizeof figure, "< %.0f ms", t.milliseconds);
                target = verdict(m.wall.front() < t.milliseconds, figure, missed);
            }
        }
        std::printf("%-8s %3d%% %5d %6s %6s%% %10s %10s %9.1f %9.1f %9.1f %8.1f %6.1f  %s\n", shape.device,
                    shape.percent, shape.pins + shape.nodes, m.result().c_str(),
                    firstMatch(m.log, routedPattern).c_str(), m.attempts("Attempts: Place").c_str(),
                    m.attempts("Route").c_str(), m.wall.front(), m.median(m.wall), m.floorWall.front(), m.median(m.cpu),
                    m.ratio(), target.c_str());
    }

    // The figures to reach: a fit under 10 times its floor, a place-and-route
    // no-fit under 100 times (a partitioning no-fit has none here).
    std::printf("\nFeedback family (each term also reads buried nodes of other signals; CPU ms, median of %d runs, "
                "one above %.0f ms)\n",
                runs, kLongRunMs);
    std::printf("%-8s %4s %5s %5s %6s %6s %7s %10s %10s %10s %8s %8s  %s\n", "device", "use", "reads", "cells",
                "result", "parted", "routed", "place", "route", "cpu ms", "+H ms", "ratio", "target");
    for (const FitShape &shape : vosk::bench::kFeedbackShapes) {
        Runs m;
        if (!measureShape(fitter, shape, runs, m))
            return 1;
        const std::string parted = firstMatch(m.log, partitionedPattern);
        std::string target;
        if (m.exitCode == 0)
            target = verdict(m.ratio() < 10.0, "< 10x", missed);
        else if (parted == "100")
            target = verdict(m.ratio() < 100.0, "< 100x", missed);
        std::printf("%-8s %3d%% %5d %5d %6s %5s%% %6s%% %10s %10s %10.1f %8.1f %8.1f  %s\n", shape.device,
                    shape.percent, shape.feedbackReads, shape.pins + shape.nodes, m.result().c_str(), parted.c_str(),
                    firstMatch(m.log, routedPattern).c_str(), m.attempts("Attempts: Place").c_str(),
                    m.attempts("Route").c_str(), m.median(m.cpu), m.median(m.floorCpu), m.ratio(), target.c_str());
    }

    // The figure to reach: the examples' median ratio under 2. They take
    // milliseconds, so three times the runs steady their medians.
    const int exampleRuns = 3 * runs;
    std::printf("\nExamples (CPU ms, median of %d runs, each beside a floor run)\n", exampleRuns);
    std::printf("%-16s %6s %8s %8s %6s\n", "design", "result", "cpu ms", "+H ms", "ratio");
    std::vector<double> ratios;
    for (const auto &entry : fs::directory_iterator(fs::path(VOSK_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".pla")
            continue;
        const std::string design = entry.path().filename().string(), name = entry.path().stem().string();
        fs::copy_file(entry.path(), design, fs::copy_options::overwrite_existing);
        Runs m;
        if (!measure(fitter, design, name, exampleRuns, m))
            return 1;
        ratios.push_back(m.ratio());
        std::printf("%-16s %6s %8.1f %8.1f %6.2f\n", name.c_str(), m.result().c_str(), m.median(m.cpu),
                    m.median(m.floorCpu), m.ratio());
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        const double median = ratios[ratios.size() / 2];
        std::printf("median ratio %.2f  %s\n", median, verdict(median < 2.0, "< 2x", missed).c_str());
    }

    vosk::bench::printRefitSection(vosk::bench::kFitShapes, fitter, runs);
    vosk::bench::printRetrySection(fitter, runs);

    std::printf("\nPush bound of the one-signal cluster allocation (one fit each, in this process)\n");
    for (const FitShape &shape : vosk::bench::kFitShapes)
        std::printf("%-8s %3d%%  hits %lld\n", shape.device, shape.percent,
                    pushBoundHits(shape, std::string(VOSK_RUN_DIR) + "/"));
    fs::current_path(previous);
    fs::remove_all(dir);
    return missed ? 2 : 0;
}
