// Building the normalized design over one small design that holds every
// kind of object: the symbols, control terms, objects, registers, input and
// fan-out lists are checked against values worked out by hand.
#include <gtest/gtest.h>

#include "normalized_test_support.h"

namespace vosk {
namespace {

using testing_support::NormalizedTest;
using testing_support::vosk835;
using testing_support::vosk865;
using V = std::vector<uint16_t>;

class BuildTest : public NormalizedTest {
protected:
    // PinNodes, signals s0..s11, rows r0..r10 and sets 0..11:
    //   CLK, A (block C), Q (D register clocked by CLK, preset an empty set),
    //   Y (combinatorial, OE = A through a duplicate set, XOR = BQ), N1 (node),
    //   B with its macrocell node BQ, I with its input register IR (latch
    //   clocked by CLK), GN on the global node, a PinNode named VCC, UNUSED
    //   (no signals), Z (register kind 0 over BQ, IR and GN), and a long name
    //   used with a long suffix.
    void SetUp() override {
        NormalizedTest::SetUp();
        const uint16_t clk = pinNode("CLK", true), a = pinNode("A", true), q = pinNode("Q", true, 0, 2);
        const uint16_t y = pinNode("Y", true, 0, 1), n1 = pinNode("N1", false, 0, 1);
        const uint16_t b = pinNode("B", true, 0, 2), bq = pinNode("BQ", false, 10);
        const uint16_t i = pinNode("I", true), ir = pinNode("IR", false, 130, 4);
        const uint16_t gn = pinNode("GN", false, 1);
        pinNode("VCC", true);
        pinNode("UNUSED", true);
        const uint16_t z = pinNode("Z", true, 0, 0), lng = pinNode("LONG_NAME_OF_SIGNAL", true);
        at(a).block = 3;
        at(q).flags |= PinNode::kLowPower | PinNode::kSync;
        at(b).nodePair = bq;
        at(bq).nodePair = b;
        at(i).pinPair = ir;
        at(ir).nodePair = i;

        const uint16_t sClk = signal(clk), sA = signal(a), sQ = signal(q);
        signal(y), signal(n1), signal(b);
        const uint16_t sBq = signal(bq);
        signal(i);
        const uint16_t sIr = signal(ir), sGn = signal(gn);
        signal(z);
        const uint16_t sLong = signal(lng, 28); // ".XORR_REG"

        const uint16_t r0 = row({sA}), r1 = row({sClk}), r2 = row({sA, sQ}), r3 = row({uint16_t(sA | 0x8000)});
        const uint16_t r4 = row({sQ}), r5 = row({}), r6 = row({sClk, sA}), r7 = row({sBq, sIr, sGn});
        const uint16_t r8 = row({sGn}), r9 = row({sBq}), r10 = row({sLong});
        const uint16_t setA = set({r0}), setClk = set({r1}), setAq = set({r2, r3}), setOe = set({r0}, setA);
        const uint16_t setQ = set({r4}), setTrue = set({r5}), setPclk = set({r6}), setZ = set({r7, r8});
        const uint16_t setEmpty = set({});
        set({r1}, setClk);
        const uint16_t setBq = set({r9});
        set({r10});

        control(q, PinNode::kPrimary, setA);
        control(q, PinNode::kClock, setClk);
        control(q, PinNode::kReset, ControlRef::kGnd);
        control(q, PinNode::kPreset, setEmpty);
        control(y, PinNode::kPrimary, setAq, false);
        control(y, PinNode::kOutputEnable, setOe);
        control(y, PinNode::kXor, setBq);
        control(n1, PinNode::kPrimary, setQ);
        control(b, PinNode::kPrimary, setTrue);
        control(b, PinNode::kClock, setPclk, false);
        control(ir, PinNode::kClock, setClk);
        control(z, PinNode::kPrimary, setZ);
    }
};

// Symbols in the order of the design, the long full name kept whole.
TEST_F(BuildTest, SymbolsAndMaps) {
    normalize(vosk835());
    const char *expected[] = {"GND",
                              "VCC",
                              "NO_NODE_NAME",
                              "CLK",
                              "A",
                              "Q",
                              "Y",
                              "N1",
                              "B",
                              "BQ",
                              "I",
                              "IR",
                              "GN",
                              "UNUSED",
                              "Z",
                              "LONG_NAME_OF_SIGNAL",
                              "LONG_NAME_OF_SIGNAL.XORR_REG"};
    ASSERT_EQ(dsgn_->symbolList.lastIndex(), std::size(expected) - 1);
    for (uint16_t s = 0; s < std::size(expected); ++s)
        EXPECT_EQ(dsgn_->symbolList[s].name, expected[s]) << s;
    EXPECT_EQ(items(&dsgn_->pinNodeSymbolMap), (V{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 13, 14, 15}));
    EXPECT_EQ(items(&dsgn_->signalSymbolMap), (V{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16}));
}

// Shared sets share a term, the constant true is VCC, the empty set has
// none, and the global node's literals are dropped.
TEST_F(BuildTest, ControlTerms) {
    normalize(vosk835());
    EXPECT_EQ(items(&dsgn_->setTermMap), (V{3, 4, 5, 3, 6, 1, 7, 8, 0xFFFF, 4, 9, 10}));
    ASSERT_EQ(dsgn_->controlTermCount, 11);
    struct Case {
        uint16_t term;
        V signals;
        uint16_t ptCount, group;
    } cases[] = {{0, {0}, 1, 0},     {1, {1}, 1, 0},    {2, {}, 0, 0},    {3, {4}, 1, 0},
                 {4, {3}, 1, 1},     {5, {4, 5}, 2, 2}, {6, {5}, 1, 4},   {7, {3, 4}, 1, 6},
                 {8, {9, 11}, 2, 7}, {9, {9}, 1, 10},   {10, {16}, 1, 11}};
    for (const Case &c : cases) {
        const controlTerm &t = dsgn_->controlTerms[c.term];
        EXPECT_EQ(items(&t.signals()), c.signals) << c.term;
        EXPECT_EQ(t.ptCount(), c.ptCount) << c.term;
        EXPECT_EQ(t.group(), c.group) << c.term;
    }
    EXPECT_EQ(messages(), (std::vector<std::string>{"5062 8", "5041 dropped", "5062 8", "5051 Z"}));
}

TEST_F(BuildTest, ObjectsAndKinds) {
    normalize(vosk835());
    struct Case {
        const char *name;
        uint16_t pinNode, kind, primary, xorTerm, oe;
        bool pin;
    } cases[] = {{"CLK", 0, 1, 2, 2, 2, true}, {"A", 1, 1, 2, 2, 2, true},
                 {"Q", 2, 4, 3, 2, 2, true},   {"Y", 3, 5, 5, 9, 3, true},
                 {"N1", 4, 9, 6, 2, 2, false}, {"B", 5, 4, 1, 2, 2, true},
                 {"I", 7, 2, 2, 2, 2, true},   {"UNUSED", 11, 0, 2, 2, 2, true},
                 {"Z", 12, 3, 8, 2, 2, true},  {"LONG_NAME_OF_SIGNAL", 13, 1, 2, 2, 2, true}};
    ASSERT_EQ(dsgn_->placeObjList.lastIndex(), std::size(cases) - 1) << "no object for BQ, IR, GN and VCC";
    for (uint16_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        const placeObj &o = object(k);
        EXPECT_EQ(dsgn_->symbolName(o.symbol()), c.name) << k;
        EXPECT_EQ(o.pinNodeIndex(), c.pinNode) << c.name;
        EXPECT_EQ(o.kind(), c.kind) << c.name;
        EXPECT_EQ(o.primaryTerm(), c.primary) << c.name;
        EXPECT_EQ(o.xorTerm(), c.xorTerm) << c.name;
        EXPECT_EQ(o.oeTerm(), c.oe) << c.name;
        EXPECT_EQ(o.isPin(), c.pin) << c.name;
        EXPECT_EQ(o.clockClass(), 0) << c.name;
    }
    EXPECT_EQ(object(1).block(), 3);
    EXPECT_EQ(object(2).propertyBits(), prep_dat::kLowPower | prep_dat::kSync);
    EXPECT_FALSE(object(3).primaryPolarity());
    EXPECT_TRUE(object(3).oePolarity());
    EXPECT_TRUE(object(3).hasXorTerm());
}

TEST_F(BuildTest, RegisterRecords) {
    normalize(vosk835());
    struct Case {
        uint16_t object;
        bool inputRegister;
        uint16_t kind, symbol, pairLink, number, set, reset, clock, properties;
        bool clockPolarity;
    } cases[] = {
        {2, false, 2, 2, 0xFFFF, 0, 0, 0, 4, prep_dat::kLowPower | prep_dat::kSync, true}, // Q: empty preset is GND
        {3, false, 1, 2, 0xFFFF, 0, 2, 2, 2, 0, true},                                     // Y
        {4, false, 1, 2, 0xFFFF, 0, 2, 2, 2, 0, true},                                     // N1
        {5, false, 2, 9, 6, 10, 2, 2, 7, 0, false},                                        // B's node BQ
        {6, true, 4, 11, 8, 130, 2, 2, 4, 0, true},                                        // I's register IR
        {8, false, 0, 2, 0xFFFF, 0, 2, 2, 2, 0, true},                                     // Z
    };
    for (const Case &c : cases) {
        const placeObj &o = object(c.object);
        const registerRec *r = c.inputRegister ? o.inputReg() : o.macrocell();
        ASSERT_NE(r, nullptr) << c.object;
        EXPECT_EQ(r->kind(), c.kind) << c.object;
        EXPECT_EQ(r->symbol(), c.symbol) << c.object;
        EXPECT_EQ(r->pairLink(), c.pairLink) << c.object;
        EXPECT_EQ(r->number(), c.number) << c.object;
        EXPECT_EQ(r->owner(), c.object);
        EXPECT_EQ(r->setTerm(), c.set) << c.object;
        EXPECT_EQ(r->resetTerm(), c.reset) << c.object;
        EXPECT_EQ(r->clockTerm(), c.clock) << c.object;
        EXPECT_EQ(r->clockPolarity(), c.clockPolarity) << c.object;
        EXPECT_EQ(r->propertyBits(), c.properties) << c.object;
        EXPECT_EQ(r->resultIndex(), prep_dat::kNoResult) << c.object;
    }
    for (uint16_t k : {0, 1, 6, 7, 9})
        EXPECT_EQ(object(k).macrocell(), nullptr) << "no primary reference, no pairing: " << k;
    EXPECT_EQ(object(5).inputReg(), nullptr);
}

TEST_F(BuildTest, InputAndFanoutLists) {
    normalize(vosk835());
    struct Case {
        uint16_t object;
        V inputs, fanout;
    } cases[] = {
        {0, {}, {5}},       {1, {}, {2, 3, 5}}, {2, {4}, {3, 4}}, // Q's single clock CLK is no input
        {3, {4, 5, 9}, {}}, {4, {5}, {}},       {5, {3, 4}, {}},  // B's clock CLK & A adds both
        {6, {}, {}},        {7, {}, {}},        {8, {9, 11}, {}}, {9, {}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(items(object(c.object).inputs()), c.inputs) << c.object;
        EXPECT_EQ(items(object(c.object).fanout()), c.fanout) << c.object;
    }
    EXPECT_EQ(items(object(6).inputReg()->fanout()), (V{8})) << "IR feeds Z";
    EXPECT_EQ(items(object(5).macrocell()->fanout()), (V{3, 8})) << "BQ feeds Y and Z";
    EXPECT_EQ(object(2).macrocell()->fanout(), nullptr);
}

// Without the device-known flag clock terms add nothing to the input lists.
TEST_F(BuildTest, UnknownDeviceLeavesClocksOut) {
    normalize(vosk835(), false);
    EXPECT_EQ(object(5).inputs(), nullptr);
    EXPECT_EQ(object(0).fanout(), nullptr);
}

TEST_F(BuildTest, ClockKind) {
    normalize(vosk835());
    EXPECT_EQ(dsgn_->macrocellClockKind(object(2)), 0) << "CLK is not a clock yet";
    object(0).setClockClass(1);
    EXPECT_EQ(dsgn_->macrocellClockKind(object(2)), 1);
    EXPECT_EQ(dsgn_->clockKind(*object(6).inputReg()), 1);
    EXPECT_EQ(dsgn_->macrocellClockKind(object(5)), 2) << "two signals";
    EXPECT_EQ(dsgn_->macrocellClockKind(object(3)), 0) << "combinatorial";
    EXPECT_EQ(dsgn_->macrocellClockKind(object(0)), 0) << "no macrocell";
    struct Case {
        uint16_t kind, clock, expected;
    } cases[] = {{2, 0, 2},
                 {3, 1, 2},
                 {4, 2, 1},
                 {2, 9, 2} /* BQ, a register symbol */,
                 {2, 6, 0} /* Q's class */,
                 {1, 4, 0},
                 {2, 11, 0} /* out of range */,
                 {2, 10, 0} /* no object carries it */};
    for (const Case &c : cases) {
        registerRec r;
        r.setKind(c.kind);
        r.setClockTerm(c.clock);
        EXPECT_EQ(dsgn_->clockKind(r), c.expected) << c.kind << "/" << c.clock;
    }
    const auto m = messages();
    EXPECT_EQ(std::vector<std::string>(m.end() - 2, m.end()), (std::vector<std::string>{"5048 11", "5048 16"}));
    EXPECT_EQ(dsgn_->placeObjIndexOfSymbol(11), 6) << "IR through I's input register";
    EXPECT_EQ(dsgn_->placeObjIndexOfSymbol(9), 5) << "BQ through B's macrocell";
    EXPECT_EQ(dsgn_->placeObjIndexOfSymbol(16), kNoIndex);
}

// The clock and check steps run after the build, then the closing line.
std::vector<std::string> stepLog;
void recordClocks(logicalDsgn &d) {
    stepLog.push_back("clocks " + std::to_string(d.placeObjList.lastIndex()));
}
void recordChecks(logicalDsgn &) {
    stepLog.push_back("checks");
}

TEST_F(BuildTest, StepsAndClosingLine) {
    stepLog.clear();
    normalize(vosk835(), true, 0, recordClocks, recordChecks);
    EXPECT_EQ(stepLog, (std::vector<std::string>{"clocks 9", "checks"}));
    const std::string log = logText();
    EXPECT_EQ(log.substr(log.size() - 27), "\n*** End of Normalization.\n");
}

TEST_F(BuildTest, DebugLevelDropsTheClosingLine) {
    normalize(vosk835(), true, 2);
    EXPECT_EQ(logText().find("End of Normalization"), std::string::npos);
}

TEST_F(NormalizedTest, EmptyDesignHasOnlyTheFixedSymbolsAndTerms) {
    normalize(vosk835());
    EXPECT_EQ(dsgn_->symbolList.lastIndex(), 2);
    EXPECT_EQ(dsgn_->pinNodeSymbolMap.count, 0);
    EXPECT_EQ(dsgn_->signalSymbolMap.count, 0);
    EXPECT_EQ(dsgn_->controlTermCount, 3);
    EXPECT_TRUE(dsgn_->placeObjList.isEmpty());
    EXPECT_EQ(dsgn_->design, design_.get());
    EXPECT_NE(logText().find("\n*** End of Normalization.\n"), std::string::npos);
}

// Names GND, VCC and NO_NODE_NAME take the fixed symbols and make no object.
TEST_F(NormalizedTest, FixedNamesMakeNoObject) {
    for (const char *name : {"GND", "VCC", "NO_NODE_NAME"})
        signal(pinNode(name, true));
    signal(pinNode("P", true));
    normalize(vosk835());
    EXPECT_EQ(items(&dsgn_->pinNodeSymbolMap), (V{0, 1, 2, 3}));
    EXPECT_EQ(dsgn_->placeObjList.lastIndex(), 0);
    EXPECT_EQ(object(0).symbol(), 3);
}

// A single-signal clock is an input unless its pin sits, or may sit, on a
// clock pin; a term of several signals is always an input.
TEST_F(NormalizedTest, ClockSignalAsInput) {
    const device &dev = vosk835();
    const uint16_t clockPin = entryPinNumber(dev.clockPinTable().at(0));
    uint16_t ioPin = 0;
    for (uint16_t p = 1; p <= dev.pinCount() && !ioPin; ++p)
        if (dev.pinKind(p) == 3)
            ioPin = p;
    ASSERT_NE(ioPin, 0);
    const uint16_t onClock = pinNode("C1", true, clockPin), onIo = pinNode("C2", true, ioPin),
                   floating = pinNode("C3", true);
    const uint16_t s1 = signal(onClock), s2 = signal(onIo), s3 = signal(floating);
    const uint16_t sets[] = {set({row({s1})}), set({row({s2})}), set({row({s3})})};
    for (uint16_t k = 0; k < 3; ++k) {
        const uint16_t r = pinNode("R" + std::to_string(k + 1), true, 0, 2);
        signal(r);
        control(r, PinNode::kPrimary, ControlRef::kVcc);
        control(r, PinNode::kClock, sets[k]);
    }
    normalize(dev);
    EXPECT_EQ(object(3).inputs(), nullptr) << "on a clock pin";
    EXPECT_EQ(items(object(4).inputs()), (V{4})) << "on an I/O pin";
    EXPECT_EQ(object(5).inputs(), nullptr) << "not placed";
    EXPECT_EQ(items(object(1).fanout()), (V{4}));
}

// Clock rule flags by device family and recognition.
TEST_F(NormalizedTest, RuleFlags) {
    struct Case {
        const device *dev;
        bool known;
        uint16_t word;
    } cases[] = {{&vosk835(), true, 0x00AA}, {&vosk865(), true, 0x04AA}, {&vosk835(), false, 0x02BE}};
    for (const Case &c : cases) {
        dsgn_ = std::make_unique<logicalDsgn>();
        normalize(*c.dev, c.known);
        EXPECT_EQ(dsgn_->clockRules.word, c.word) << c.dev->number() << " " << c.known;
        EXPECT_EQ(dsgn_->defaultClockPin(), c.dev->defaultClockPin());
    }
}

} // namespace
} // namespace vosk

namespace vosk {
namespace {

// Internal inconsistencies give 5048 with the offending value and the phase
// goes on: a signal without PinNode, a canonical set above its own index.
TEST_F(NormalizedTest, InconsistenciesGive5048) {
    const uint16_t p = pinNode("P", true, 0, 1);
    const uint16_t sP = signal(p);
    design_->signals.at(1).pinNode = kNoIndex;
    const uint16_t good = set({row({sP})});
    set({row({sP})}, 0xFFFF); // used by no signal, equal to no earlier set
    set({row({sP})}, 3);
    set({row({sP})});
    control(p, PinNode::kPrimary, good);
    normalize(vosk835());
    EXPECT_EQ(messages(), (std::vector<std::string>{"5048 65535", "5048 65535", "5048 3"}));
    EXPECT_EQ(items(&dsgn_->signalSymbolMap), (V{3, 0}));
    EXPECT_EQ(items(&dsgn_->setTermMap), (V{3, 0xFFFF, 0xFFFF, 4}));
    EXPECT_EQ(dsgn_->controlTermCount, 5) << "the count pass takes only sets that stand for themselves";
    EXPECT_EQ(object(0).kind(), 3);
}

} // namespace
} // namespace vosk
