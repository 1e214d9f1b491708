// Whole fits in this process, their JEDEC files read back with the tests'
// own reader and decoded against the device data: for every routed block
// input the switch-matrix fuses select the one source the routing chose, and
// the I/O feedback fuses put the routed signal on that source's port. A fit
// is only as good as its fuse map.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hand_design.h"
#include "tests/unit/jedec/routed_fit.h"

namespace vosk::test {
namespace {

// The devices' clock pins and, for the preplaced input registers, the pins
// at positions 0 and 1 of block A.
struct DeviceShape {
    int number, clock, ioPin, ioPin1;
    friend void PrintTo(const DeviceShape &d, std::ostream *out) { *out << "VOSK" << d.number; }
};
const DeviceShape kShapes[] = {{755, 8, 0, 0}, {835, 20, 3, 4}, {845, 13, 1, 2}, {865, 187, 3, 5}};

// One feature on one device, as a design text.
std::string featureDesign(const DeviceShape &shape, const std::string &feature) {
    std::string t = "#ZAQ DEVICE VOSK" + std::to_string(shape.number) + "\n";
    const std::string clk = "clk:" + std::to_string(shape.clock);
    // The pins after the clock, then the design from its type line.
    static const std::pair<const char *, const char *> kPlain[] = {
        {"registered pin", " a b q\n.type f\n.i 3\n.o 2\n.ilb clk a b\n.ob q.D q.C\n.phase 11\n.p 2\n-11 1~\n1-- ~1\n"},
        {"registered pin with .FB",
         " a b q y\n.type f\n.i 4\n.o 3\n.ilb clk a b q.FB\n.ob q.D q.C y\n.phase 111\n.p 4\n"
         "-1-0 1~~\n-0-1 1~~\n1--- ~1~\n--11 ~~1\n"},
        {"buried node", " a b y\n#ZAQ NODE n\n.type f\n.i 4\n.o 3\n.ilb clk a b n.FB\n.ob n.D n.C y\n.phase 111\n"
                        ".p 4\n-11- 1~~\n1--- ~1~\n---1 ~~1\n-0-- ~~1\n"},
        {"T flip-flop with feedback", " a b q y\n.type f\n.i 4\n.o 3\n.ilb clk a b q.FB\n.ob q.T q.C y\n.phase 111\n"
                                      ".p 3\n-1-- 1~~\n1--- ~1~\n--11 ~~1\n"},
    };
    for (const auto &[name, rest] : kPlain)
        if (feature == name)
            return t + "#ZAQ PIN " + clk + rest + ".e\n";
    // Block A's first two records each take a pin read directly, its input
    // register and one macrocell (node 3, macrocell 1; node 4, macrocell 2),
    // so the pins leave on ports 1 and 2: the two-fuse codes 1 and 2.
    if (feature == "crowded records")
        return t + "#ZAQ PIN " + clk + " d:" + std::to_string(shape.ioPin) + "/dreg e:" + std::to_string(shape.ioPin1) +
               "/ereg y z\n#ZAQ NODE dreg ereg m:3 k:4\n.type f\n.i 7\n.o 10\n"
               ".ilb clk d e dreg.FB ereg.FB m.FB k.FB\n.ob dreg.D dreg.C ereg.D ereg.C m.D m.C k.D k.C y z\n"
               ".phase 1111111111\n.p 10\n-1----- 1~~~~~~~~~\n1------ ~1~1~1~1~~\n--1---- ~~1~~~~~~~\n"
               "-1-1--- ~~~~1~~~~~\n--1-1-- ~~~~~~1~~~\n-11---- ~~~~~~~~1~\n---11-- ~~~~~~~~1~\n"
               "-----1- ~~~~~~~~~1\n------1 ~~~~~~~~~1\n-1--1-1 ~~~~~~~~~1\n.e\n";
    // An input register; preplaced with the I/O pin of the shape, else free.
    const std::string d = feature == "free input register" ? "d/dreg" : "d:" + std::to_string(shape.ioPin) + "/dreg";
    return t + "#ZAQ PIN " + clk + " " + d +
           " y\n#ZAQ NODE dreg\n.type f\n.i 3\n.o 3\n.ilb clk d dreg.FB\n"
           ".ob y dreg.D dreg.C\n.phase 111\n.p 3\n--1 1~~\n-1- ~1~\n1-- ~~1\n.e\n";
}

struct FeatureCase {
    const char *feature;
    std::vector<std::string> options;
    bool inputRegister; // not on the VOSK755
};
const FeatureCase kFeatures[] = {
    {"registered pin", {}, false},
    {"registered pin with .FB", {}, false},
    {"buried node", {}, false},
    {"T flip-flop with feedback", {}, false},
    {"preplaced input register", {}, true},
    {"free input register", {}, true},
    {"preplaced input register", {"U=1"}, true},
    {"crowded records", {}, true},
};

// Every feature fits on every device that has it, and its fuses say what
// the routing chose.
class FeatureTest : public RoutedFuseMapTest, public ::testing::WithParamInterface<DeviceShape> {};

TEST_P(FeatureTest, EachFeatureFitsAndItsFusesSayTheRouting) {
    for (const FeatureCase &c : kFeatures) {
        if (c.inputRegister && GetParam().number == 755)
            continue;
        SCOPED_TRACE(std::string(c.feature) + (c.options.empty() ? "" : " with " + c.options[0]));
        fitAndCheck(featureDesign(GetParam(), c.feature), c.options);
    }
}

INSTANTIATE_TEST_SUITE_P(AllDevices, FeatureTest, ::testing::ValuesIn(kShapes),
                         [](const auto &info) { return "VOSK" + std::to_string(info.param.number); });

// The designs that once stopped at the fuse map or wrote a fuse map that
// could not tell two pins apart.
TEST_F(RoutedFuseMapTest, FormerlyFailingDesignsFitWithTrueFuses) {
    for (const char *name : {"fb755.pla", "e4510_755.pla", "r4547.pla", "r4547b.pla", "imx755.pla", "amb6.pla",
                             "inreg_free845.pla", "inreg_float845.pla", "rt835pin.pla", "sqpin.pla", "p1279.pla",
                             "r7503.pla", "full835.pla", "full845.pla"}) {
        SCOPED_TRACE(name);
        fitAndCheck(fixture(name));
    }
}

TEST_F(RoutedFuseMapTest, TwoPinsOfOneVosk755CellPairGiveDifferentFuses) {
    const std::vector<uint8_t> on6 = fitAndCheck(fixture("amb6.pla")), on10 = fitAndCheck(fixture("amb10.pla"));
    ASSERT_FALSE(on6.empty());
    EXPECT_TRUE(on6 != on10) << "pins 6 and 10 give the same fuse list";
}

// A generated VOSK755 design under half the device: inputs on pins at even
// positions of random blocks, registered outputs whose feedback other terms
// read, combinational outputs, some with an output enable; the outputs'
// pins are free. With moved, the first input sits on the odd pin beside its
// own, the rest unchanged.
std::string generated755(unsigned seed, bool moved) {
    std::mt19937 rnd(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
    const device &dev = runTreeDevice(755);
    const int inputs = pick(4, 16), registers = pick(1, 10), combinational = pick(1, 10);
    std::vector<int> slots; // block x 16 + even position
    for (int b = 0; b < 6; ++b)
        for (int p = 0; p < 16; p += 2)
            slots.push_back(b * 16 + p);
    std::shuffle(slots.begin(), slots.end(), rnd);
    std::vector<std::string> ilb{"clk"}, ob;
    std::string pins = "clk:8";
    for (int k = 0; k < inputs; ++k) {
        const int index = slots[size_t(k)] + (moved && k == 0 ? 1 : 0);
        pins += " i" + std::to_string(k) + ":" + std::to_string(dev.ioIndexPin(uint16_t(index)));
        ilb.push_back("i" + std::to_string(k));
    }
    for (int k = 0; k < registers; ++k) {
        pins += " r" + std::to_string(k);
        ilb.push_back("r" + std::to_string(k) + ".FB");
        ob.push_back("r" + std::to_string(k) + ".D");
    }
    for (int k = 0; k < registers; ++k)
        ob.push_back("r" + std::to_string(k) + ".C");
    std::vector<int> enabled;
    for (int k = 0; k < combinational; ++k) {
        pins += " c" + std::to_string(k);
        ob.push_back("c" + std::to_string(k));
        if (pick(0, 9) < 3)
            enabled.push_back(k);
    }
    for (int k : enabled)
        ob.push_back("c" + std::to_string(k) + ".OE");
    std::vector<std::string> rows;
    auto term = [&](size_t output, int literals) {
        std::string row(ilb.size(), '-');
        for (int l = 0; l < literals; ++l)
            row[size_t(pick(1, int(ilb.size()) - 1))] = pick(0, 1) ? '1' : '0';
        std::string out(ob.size(), '~');
        out[output] = '1';
        rows.push_back(row + " " + out);
    };
    for (int k = 0; k < registers; ++k)
        for (int t = pick(1, 4); t > 0; --t)
            term(size_t(k), pick(1, 3));
    for (int k = 0; k < registers; ++k) {
        std::string out(ob.size(), '~');
        out[size_t(registers + k)] = '1';
        rows.push_back("1" + std::string(ilb.size() - 1, '-') + " " + out);
    }
    for (int k = 0; k < combinational; ++k)
        for (int t = pick(1, 4); t > 0; --t)
            term(size_t(2 * registers + k), pick(1, 3));
    for (size_t k = 0; k < enabled.size(); ++k)
        term(size_t(2 * registers + combinational) + k, 1);
    // The first input feeds a term of its own, so moving it matters.
    std::string first(ilb.size(), '-');
    first[1] = '1';
    std::string out(ob.size(), '~');
    out[size_t(2 * registers)] = '1';
    rows.push_back(first + " " + out);
    std::string text = "#ZAQ DEVICE VOSK755\n#ZAQ PIN " + pins + "\n.type f\n.i " + std::to_string(ilb.size()) +
                       "\n.o " + std::to_string(ob.size()) + "\n.ilb";
    for (const std::string &name : ilb)
        text += " " + name;
    text += "\n.ob";
    for (const std::string &name : ob)
        text += " " + name;
    text += "\n.phase " + std::string(ob.size(), '1') + "\n.p " + std::to_string(rows.size()) + "\n";
    for (const std::string &row : rows)
        text += row + "\n";
    return text + ".e\n";
}

// Every generated design fits with fuses that say its routing, and moving one
// input to the neighbouring pin never leaves the fuse list as it was.
TEST_F(RoutedFuseMapTest, GeneratedVosk755DesignsFitAndTellTheirPinsApart) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<uint8_t> fuses = fitAndCheck(generated755(seed, false));
        const std::vector<uint8_t> movedFuses = fitAndCheck(generated755(seed, true));
        ASSERT_FALSE(fuses.empty());
        EXPECT_TRUE(fuses != movedFuses) << "moving the first input left the fuse list as it was";
    }
}

} // namespace
} // namespace vosk::test
