// The whole fit as the user runs it: VOSKFITR as a process on generated
// designs at about 50%, 75% and 90% of the macrocells of VOSK835 and VOSK865
// (reading, checks, partitioning, place and route and, after a fit, the
// fuse map and reports). Per design: fit or no fit, the routed percentage,
// the placement and routing attempts of the detail report and the wall time
// of the whole process (the best of several runs, and their median), and the
// floor: the best of the same runs stopped after reading ("+H"). Then each
// design fitted again with the pins of its free fit (refit_section.h), and,
// in this process, the same fits once more for the count of one-signal
// cluster allocations that ended at their push bound.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/fit/fit_designs.h"
#include "bench/fit/refit_section.h"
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

// VOSK835: 128 macrocells, 64 I/O pins, 6 dedicated inputs (one is the
// clock); VOSK865: 256 macrocells, 128 I/O pins, 14 dedicated inputs.
constexpr FitShape kShapes[] = {
    {"VOSK835", 50, 8, 32, 32},  {"VOSK835", 75, 8, 48, 48},  {"VOSK835", 90, 8, 57, 58},
    {"VOSK865", 50, 12, 64, 64}, {"VOSK865", 75, 12, 96, 96}, {"VOSK865", 90, 12, 115, 115},
};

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

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string fitter = std::string(VOSK_RUN_DIR) + "/VOSKFITR";
    const fs::path dir = fs::temp_directory_path() / ("vosk_fit_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);

    std::printf("Whole fit (VOSKFITR as a process, best and median of %d runs)\n", runs);
    std::printf("%-8s %4s %5s %6s %7s %10s %10s %9s %9s %9s  %s\n", "device", "use", "cells", "result", "routed",
                "place", "route", "best ms", "median ms", "+H ms", "target");
    bool missed = false;
    for (const FitShape &shape : kShapes) {
        const std::string name = std::string("fit") + (shape.device + 4) + "_" + std::to_string(shape.percent);
        const std::string design = name + ".pla";
        std::ofstream(design, std::ios::binary) << vosk::bench::generateFitDesign(shape);
        std::vector<double> times, floor;
        int exitCode = -1;
        // The floor: the same run stopped right after reading the design and
        // building the device ("+H" after the input file).
        for (const bool stopEarly : {false, true}) {
            for (int r = 0; r < runs; ++r) {
                std::vector<std::string> args{design, "-log", name + (stopEarly ? ".floor.log" : ".log")};
                if (stopEarly)
                    args.insert(args.begin() + 1, "+H");
                const auto start = std::chrono::steady_clock::now();
                const vosk::SpawnResult result = vosk::runProgram(fitter, args, {name + ".out"});
                const auto end = std::chrono::steady_clock::now();
                if (!result.started) {
                    std::fprintf(stderr, "cannot start %s\n", fitter.c_str());
                    return 1;
                }
                if (!stopEarly)
                    exitCode = result.exitCode;
                (stopEarly ? floor : times).push_back(std::chrono::duration<double, std::milli>(end - start).count());
            }
        }
        std::sort(times.begin(), times.end());
        std::sort(floor.begin(), floor.end());
        const std::string log = readFile(name + ".log"), report = readFile(name + ".prd");
        const std::string routed = firstMatch(log, std::regex(R"(Routing\s+(\d+)%)"));
        const std::string place = firstMatch(report, std::regex(R"(Attempts: Place \[\s*(\d+)\])"));
        const std::string route = firstMatch(report, std::regex(R"(Route \[\s*(\d+)\])"));
        std::string verdict;
        for (const Target &t : kTargets) {
            if (std::string(t.device) == shape.device && t.percent == shape.percent) {
                const bool ok = times.front() < t.milliseconds;
                missed = missed || !ok;
                char text[48];
                std::snprintf(text, sizeof text, "< %.0f ms: %s", t.milliseconds, ok ? "met" : "MISSED");
                verdict = text;
            }
        }
        std::printf("%-8s %3d%% %5d %6s %6s%% %10s %10s %9.1f %9.1f %9.1f  %s\n", shape.device, shape.percent,
                    shape.pins + shape.nodes, exitCode == 0 ? "fit" : "no fit", routed.c_str(), place.c_str(),
                    route.c_str(), times.front(), times[times.size() / 2], floor.front(), verdict.c_str());
    }

    vosk::bench::printRefitSection(kShapes, fitter, runs);

    std::printf("\nPush bound of the one-signal cluster allocation (one fit each, in this process)\n");
    for (const FitShape &shape : kShapes)
        std::printf("%-8s %3d%%  hits %lld\n", shape.device, shape.percent,
                    pushBoundHits(shape, std::string(VOSK_RUN_DIR) + "/"));
    fs::current_path(previous);
    fs::remove_all(dir);
    return missed ? 2 : 0;
}
