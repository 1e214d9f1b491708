// The whole-fit benchmark's retry section: designs that "+R" partitions
// again because place and route found a block unable to hold its signals'
// product terms. Per design the partitioning passes, the result and the wall
// time of the whole run (best and median of the runs).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fit/refit_section.h"
#include "platform/spawn.h"
#include "tests/support/pla_text.h"

namespace vosk::bench {

struct RetrySignal {
    std::string name; // with ":number" where it is preplaced
    int terms;
    bool node; // a registered buried node, else a combinational output
};

// A design over eight shared inputs, so that the partitioner packs its
// signals into one block; each signal's terms are distinct products of three
// inputs. Nodes are registered on clk and read by one output y.
inline std::string retryDesign(const char *device, const std::vector<RetrySignal> &signals) {
    std::vector<std::string> ilb{"clk", "a", "b", "c", "d", "e", "f", "g", "h"}, ob, nodes, pins{"clk a b c d e f g h"};
    auto bare = [](const std::string &name) { return name.substr(0, name.find(':')); };
    for (const RetrySignal &s : signals)
        if (s.node)
            nodes.push_back(s.name), ilb.push_back(bare(s.name) + ".FB");
        else
            pins.push_back(s.name);
    const bool read = !nodes.empty();
    for (const RetrySignal &s : signals)
        ob.push_back(bare(s.name) + (s.node ? ".D" : ""));
    for (const RetrySignal &s : signals)
        if (s.node)
            ob.push_back(bare(s.name) + ".C");
    if (read)
        ob.push_back("y"), pins.push_back("y");
    std::vector<std::string> rows;
    for (size_t k = 0; k < signals.size(); ++k) {
        int made = 0;
        for (int a = 1; a <= 8 && made < signals[k].terms; ++a)
            for (int b = a + 1; b <= 8 && made < signals[k].terms; ++b)
                for (int c = b + 1; c <= 8 && made < signals[k].terms; ++c, ++made) {
                    std::string in(ilb.size(), '-'), out(ob.size(), '~');
                    in[size_t(a)] = (made & 1) ? '1' : '0', in[size_t(b)] = (made & 2) ? '1' : '0';
                    in[size_t(c)] = (made & 4) ? '1' : '0';
                    out[k] = '1';
                    rows.push_back(in + " " + out);
                }
    }
    if (read) {
        std::string in(ilb.size(), '-'), out(ob.size(), '~'), clock(ilb.size(), '-');
        std::fill(in.begin() + 9, in.end(), '1');
        out.back() = '1';
        rows.push_back(in + " " + out);
        std::string clocks(ob.size(), '~');
        std::fill(clocks.begin() + long(signals.size()), clocks.end() - 1, '1');
        clock[0] = '1';
        rows.push_back(clock + " " + clocks);
    }
    std::ostringstream s;
    s << "#ZAQ DEVICE " << device << "\n#ZAQ PIN";
    for (const std::string &p : pins)
        s << " " << p;
    if (read) {
        s << "\n#ZAQ NODE";
        for (const std::string &n : nodes)
            s << " " << n;
    }
    s << "\n";
    return s.str() + test::productTermSection(ilb, ob, rows);
}

inline void printRetrySection(const std::string &fitter, int runs) {
    struct Design {
        const char *name, *device, *what;
        std::vector<RetrySignal> signals;
    };
    // A node held to macrocell 12 of block A beside free nodes that fill
    // the block's 16 clusters, which no arrangement holds; with 15 they fit.
    // Outputs held to pins of block A that no arrangement serves, free ones
    // beside them: the loop takes them out one by one and ends incomplete.
    const Design designs[] = {
        {"packed835", "VOSK835", "a block packed to its last cluster",
         {{"n0:14", 20, true}, {"n1", 15, true}, {"n2", 6, true}, {"n3", 18, true}, {"n4", 14, true}}},
        {"held755", "VOSK755", "outputs held where no arrangement serves",
         {{"y1:4", 16, false},
          {"y2:6", 16, false},
          {"y3:10", 16, false},
          {"f1", 5, false},
          {"f2", 5, false},
          {"f3", 5, false}}},
    };
    std::printf("\nRetried partitioning (+R) of designs whose block cannot hold its product terms, best and median of "
                "%d runs\n",
                runs);
    std::printf("%-10s %-8s %-42s %6s %6s %9s %9s\n", "design", "device", "", "result", "passes", "best ms",
                "median ms");
    for (const Design &d : designs) {
        std::ofstream(std::string(d.name) + ".pla", std::ios::binary) << retryDesign(d.device, d.signals);
        const RunFigures f = timeFits(fitter, d.name, {"+R"}, runs);
        const std::string log = benchFileText(std::string(d.name) + ".log");
        size_t passes = 0;
        for (size_t at = log.find("*** Start Partitioning"); at != std::string::npos;
             at = log.find("*** Start Partitioning", at + 1))
            ++passes;
        std::printf("%-10s %-8s %-42s %6s %6zu %9.1f %9.1f\n", d.name, d.device, d.what, f.fits ? "fit" : "no fit",
                    passes, f.best, f.median);
    }
}

} // namespace vosk::bench
