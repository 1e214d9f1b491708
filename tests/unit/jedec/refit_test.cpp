// A design fits again into the pin-out of its own first fit: generated
// designs on every device (two-level outputs, registered outputs, registered
// buried nodes, feedback read back through the blocks) from 30 to 90% of the
// macrocells are fitted with every pin free, then again with "+P" of the
// placement file the first fit wrote. Each refit fits, keeps every pin and
// every declared node, and its fuse map says its routing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/hand_design.h"
#include "tests/support/pla_text.h"
#include "tests/unit/jedec/routed_fit.h"

namespace vosk::test {
namespace {

// A design of the given share of the device's macrocells: inputs, outputs
// on pins (some registered), registered buried nodes; the registered signals
// of a small pool are read back by every signal's terms, so no block needs
// more inputs than its array has lines. No pin has a number. The outputs
// take most of the pins.
std::string generatedDesign(int number, unsigned seed, int percent) {
    std::mt19937 rnd(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
    const device &dev = runTreeDevice(uint16_t(number));
    const int cells = dev.blockCount() * dev.macrocellsPerBlock();
    const int ioPins = dev.blockCount() * dev.ioPinsPerBlock();
    const int signals = cells * percent / 100, inputs = pick(6, 14);
    const int outputs = std::min(signals * pick(60, 95) / 100, ioPins - inputs - 4);
    const int nodes = signals - outputs, registered = outputs * pick(30, 70) / 100;
    // Signals 0 .. nodes-1 are the nodes, then the registered outputs, then
    // the two-level ones.
    std::vector<std::string> names;
    for (int k = 0; k < nodes; ++k)
        names.push_back("n" + std::to_string(k));
    for (int k = 0; k < outputs; ++k)
        names.push_back((k < registered ? "q" : "y") + std::to_string(k));
    const int clocked = nodes + registered;
    std::vector<std::string> ilb{"clk"};
    for (int k = 0; k < inputs; ++k)
        ilb.push_back("i" + std::to_string(k));
    const int fed = std::min(8, clocked);
    for (int k = 0; k < fed; ++k)
        ilb.push_back(names[size_t(k * clocked / fed)] + ".FB");
    std::vector<std::string> ob;
    for (int k = 0; k < signals; ++k)
        ob.push_back(names[size_t(k)] + (k < clocked ? ".D" : ""));
    for (int k = 0; k < clocked; ++k)
        ob.push_back(names[size_t(k)] + ".C");
    std::vector<std::string> rows;
    // Two signals in five are large (6 to 20 terms), as in published
    // two-level designs; the clusters they take (about one per five terms)
    // stay within the device's.
    int clusters = 0;
    for (int k = 0; k < signals; ++k) {
        int terms = pick(1, 5) <= 2 ? pick(6, 20) : pick(1, 5);
        if (clusters + (terms + 4) / 5 > cells * 85 / 100 - (signals - k))
            terms = 1;
        clusters += (terms + 4) / 5;
        for (int t = terms; t > 0; --t) {
            std::string in(ilb.size(), '-');
            for (int l = pick(1, 3); l > 0; --l)
                in[size_t(pick(1, int(ilb.size()) - 1))] = pick(0, 1) ? '1' : '0';
            std::string out(ob.size(), '~');
            out[size_t(k)] = '1';
            rows.push_back(in + " " + out);
        }
    }
    std::string clock(ob.size(), '~');
    std::fill(clock.begin() + signals, clock.end(), '1');
    rows.push_back("1" + std::string(ilb.size() - 1, '-') + " " + clock);
    std::ostringstream s;
    s << "#ZAQ DEVICE VOSK" << number << "\n#ZAQ PIN clk";
    for (int k = 0; k < inputs; ++k)
        s << " i" << k;
    for (int k = nodes; k < signals; ++k)
        s << " " << names[size_t(k)];
    s << "\n";
    if (nodes > 0) {
        s << "#ZAQ NODE";
        for (int k = 0; k < nodes; ++k)
            s << " " << names[size_t(k)];
        s << "\n";
    }
    return s.str() + productTermSection(ilb, ob, rows);
}

// The numbers of the placement file's PIN and NODE lines, by name, without
// the fitter's own RN_ nodes.
std::map<std::string, std::string> placedNumbers(const std::string &plc) {
    std::map<std::string, std::string> numbers;
    std::istringstream in(plc);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword, value, name;
        if (!(words >> keyword >> value >> name) || (keyword != "Pin" && keyword != "Node") ||
            name.rfind("RN_", 0) == 0)
            continue;
        numbers[keyword + " " + name] = value;
    }
    return numbers;
}

struct RefitCase {
    int device;
    unsigned seed;
    int percent;
    friend void PrintTo(const RefitCase &c, std::ostream *out) {
        *out << "VOSK" << c.device << " at " << c.percent << "% (seed " << c.seed << ")";
    }
};

class RefitTest : public RoutedFuseMapTest, public ::testing::WithParamInterface<RefitCase> {};

TEST_P(RefitTest, FitsAgainWithThePinsOfItsFirstFit) {
    const RefitCase &c = GetParam();
    const std::string design = generatedDesign(c.device, c.seed, c.percent);
    ASSERT_FALSE(fitAndCheck(design).empty()) << design;
    std::filesystem::copy_file("input.plc", "first.plc", std::filesystem::copy_options::overwrite_existing);
    const std::map<std::string, std::string> first = placedNumbers(dir_.read("first.plc"));
    ASSERT_FALSE(fitAndCheck(design, {"+P", "first.plc"}).empty()) << design;
    EXPECT_EQ(placedNumbers(dir_.read("input.plc")), first);
}

std::vector<RefitCase> refitCases() {
    std::vector<RefitCase> cases;
    const int devices[] = {755, 835, 845, 865};
    for (int d = 0; d < 4; ++d)
        for (unsigned k = 0; k < 10; ++k)
            cases.push_back({devices[d], 100 * unsigned(d) + k, 30 + int(k) * 60 / 9});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(GeneratedDesigns, RefitTest, ::testing::ValuesIn(refitCases()),
                         [](const auto &info) {
                             return "VOSK" + std::to_string(info.param.device) + "_" +
                                    std::to_string(info.param.percent) + "pct_" + std::to_string(info.param.seed);
                         });

} // namespace
} // namespace vosk::test
