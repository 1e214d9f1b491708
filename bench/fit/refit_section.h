// The whole-fit benchmark's refit section: each generated design fitted
// again with "+P" of the placement file its free fit wrote (the pin-out of a
// finished board), beside the free fit's figures: fit or no fit, whether
// every pin stayed, the placement and routing attempts of the detail report
// and the wall time (best and median of the runs).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fit/fit_designs.h"
#include "platform/spawn.h"

namespace vosk::bench {

struct RunFigures {
    bool fits = false;
    std::string place, route;
    double best = 0, median = 0;
};

inline std::string benchFileText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The PIN lines of a placement file: name to pin number.
inline std::map<std::string, std::string> placedPins(const std::string &plc) {
    std::map<std::string, std::string> pins;
    std::istringstream in(plc);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword, number, name;
        if (words >> keyword >> number >> name && keyword == "Pin")
            pins[name] = number;
    }
    return pins;
}

// Runs VOSKFITR on the design with the options the given number of times.
inline RunFigures timeFits(const std::string &fitter, const std::string &name, const std::vector<std::string> &options,
                           int runs) {
    std::vector<double> times;
    RunFigures f;
    for (int r = 0; r < runs; ++r) {
        std::vector<std::string> args{name + ".pla"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-log", name + ".log"});
        const auto start = std::chrono::steady_clock::now();
        const SpawnResult result = runProgram(fitter, args, {name + ".out"});
        const auto end = std::chrono::steady_clock::now();
        f.fits = result.started && result.exitCode == 0;
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    f.best = times.front(), f.median = times[times.size() / 2];
    const std::string report = benchFileText(name + ".prd");
    std::smatch m;
    f.place = std::regex_search(report, m, std::regex(R"(Attempts: Place \[\s*(\d+)\])")) ? m[1].str() : "n/a";
    f.route = std::regex_search(report, m, std::regex(R"(Route \[\s*(\d+)\])")) ? m[1].str() : "n/a";
    return f;
}

// In the working directory of the benchmark: the free fit, then the refit
// with its pins, per shape.
template <size_t N>
void printRefitSection(const FitShape (&shapes)[N], const std::string &fitter, int runs) {
    std::printf("\nRefit with the pins of the free fit (+P of its placement file), best and median of %d runs\n",
                runs);
    std::printf("%-8s %4s | %-6s %7s %7s %9s %9s | %-6s %7s %7s %9s %9s | %s\n", "device", "use", "free", "place",
                "route", "best ms", "median ms", "refit", "place", "route", "best ms", "median ms", "pins");
    for (const FitShape &shape : shapes) {
        const std::string name = std::string("refit") + (shape.device + 4) + "_" + std::to_string(shape.percent);
        std::ofstream(name + ".pla", std::ios::binary) << generateFitDesign(shape);
        const RunFigures free = timeFits(fitter, name, {}, runs);
        std::filesystem::copy_file(name + ".plc", name + ".first.plc",
                                   std::filesystem::copy_options::overwrite_existing);
        const RunFigures refit = timeFits(fitter, name, {"+P", name + ".first.plc"}, runs);
        const bool kept =
            placedPins(benchFileText(name + ".first.plc")) == placedPins(benchFileText(name + ".plc"));
        std::printf("%-8s %3d%% | %-6s %7s %7s %9.1f %9.1f | %-6s %7s %7s %9.1f %9.1f | %s\n", shape.device,
                    shape.percent, free.fits ? "fit" : "no fit", free.place.c_str(), free.route.c_str(), free.best,
                    free.median, refit.fits ? "fit" : "no fit", refit.place.c_str(), refit.route.c_str(), refit.best,
                    refit.median, refit.fits ? (kept ? "kept" : "MOVED") : "-");
    }
}

} // namespace vosk::bench
