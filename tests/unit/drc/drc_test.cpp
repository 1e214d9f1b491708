// The design-rule check over small hand-built designs: what fits passes
// silently, and each limit of the device, the blocks and the signals gives
// its message with the need and the capacity.

#include "drc_fixture.h"
#include "fitter/core/drc/lister.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vosk {
namespace {

using Messages = std::vector<std::string>;
using test::DrcFixture;

// Both add methods answer 1 for a new entry and 0 for a repeat, and a repeat leaves the count and
// the order alone. After 7, 3, 7 the list holds two entries, 7 at index 1 and 3 at index 2, since
// indexes start at 1.
TEST(Lister, KeepsFirstSeenOrderAndDropsRepeats) {
    lister values;
    EXPECT_EQ(values.addValue(7), 1);
    EXPECT_EQ(values.addValue(3), 1);
    EXPECT_EQ(values.addValue(7), 0);
    EXPECT_EQ(values.count(), 2);
    EXPECT_EQ(values.valueAt(1), 7);
    EXPECT_EQ(values.valueAt(2), 3);
    EXPECT_EQ(values.pairSecondAt(1), 1); // a value record is {v, 0, 1}

    lister pairs;
    EXPECT_EQ(pairs.addPair(3, 4), 1);
    EXPECT_EQ(pairs.addPair(4, 3), 1); // pairs are ordered
    EXPECT_EQ(pairs.addPair(3, 4), 0);
    EXPECT_EQ(pairs.count(), 2);
    EXPECT_EQ(pairs.pairFirstAt(2), 4);
    EXPECT_EQ(pairs.pairSecondAt(2), 3);
    // Indexes 0 and 3 lie just outside the two entries on either side; a read there gives zeros
    // rather than a neighbour's data.
    for (uint16_t k : {0, 3})
        EXPECT_EQ(pairs.pairFirstAt(k) + pairs.pairSecondAt(k) + pairs.valueAt(k), 0) << k;
    // Clearing must forget what was seen as well as the count: (3, 4) was a repeat a moment ago
    // and has to count as new afterwards.
    pairs.clear();
    EXPECT_EQ(pairs.count(), 0);
    EXPECT_EQ(pairs.addPair(3, 4), 1);
}

// One small design is checked on four devices without a fresh() between the runs, so the log
// gathers the output of all four.
TEST_F(DrcFixture, DesignThatFitsWritesOnlyTheClosingLine) {
    placeObj &clk = add("CLK", 1);
    clk.setClockClass(1);
    clk.setGlobalReasons(16);
    add("A", 1);
    add("B", 1);
    setTerm(3, 5, {symbol("A"), symbol("B")});
    setTerm(4, 1, {symbol("CLK")});
    placeObj &q = add("Q", 4, 1, 3);
    // Preset and reset are both GND here, which is the one equal pair in these tests that does not
    // bring message 5522.
    macrocell(q, 2, kTermGnd, kTermGnd, 4);
    setList(q, {symbol("A"), symbol("B")});
    for (uint16_t device : {755, 835, 845, 865}) {
        EXPECT_EQ(check(device), Messages{}) << device;
        EXPECT_EQ(errors_, 0);
    }
    // Comparing the whole log, not just the messages, shows that a passing run writes nothing
    // besides its closing line. Four devices give four copies.
    std::string closing;
    for (int run = 0; run < 4; ++run)
        closing += "\n*** End of DRC. \n\n";
    EXPECT_EQ(logText(), closing);
}

// Block A gets registers with the given preset/reset pairs; a node without a
// block is counted in the block of its macrocell node.
TEST_F(DrcFixture, OneDistinctPresetResetPairPerBlock) {
    struct Case {
        std::vector<std::pair<uint16_t, uint16_t>> pairs;
        bool nodeInA; // one more register: a node at node 2 (block A) with (3, 5)
        Messages expected;
    };
    const Messages tooMany = {"5529 Block A has more than 1 preset/reset pair."};
    // The order within a pair does not matter: (3, 4) and (4, 3) count as one, and only (3, 5)
    // makes a second. A pair with GND or no term on one side adds nothing next to (3, 4), as the
    // fourth case shows, while VCC/VCC does count, which is all that separates the third case from
    // the fourth.
    const Case cases[] = {
        {{{3, 4}, {4, 3}}, false, {}},
        {{{3, 4}, {4, 3}, {3, 5}}, false, tooMany},
        {{{3, 4}, {kTermGnd, 5}, {6, kTermNone}, {kTermVcc, kTermVcc}}, false, tooMany},
        {{{3, 4}, {kTermGnd, 5}, {6, kTermNone}}, false, {}},
        {{{3, 4}}, true, tooMany},
    };
    for (const Case &c : cases) {
        // All cases of the loop run in one fixture object, so each must start from an empty
        // design; registers left from the case before would add their pairs to block A.
        fresh();
        uint16_t n = 0;
        for (auto [set, reset] : c.pairs)
            macrocell(add("R" + std::to_string(n++), 4, 1, 10), 2, set, reset);
        // The node is added with block 0, so only its number 2 can tie it to block A. Its pair (3,
        // 5) then stands against the (3, 4) of R0 and gives the message.
        if (c.nodeInA) {
            placeObj &node = add("N", 9, 0, 10);
            node.setNumber(2);
            macrocell(node, 2, 3, 5);
        }
        // 5522 for the VCC/VCC register is not what this case is about.
        Messages got = check(835);
        // Messages start with their number, so the prefix is enough to pick out 5522. The filter
        // applies to every case but matters for the VCC/VCC one.
        std::erase_if(got, [](const std::string &m) { return m.starts_with("5522"); });
        EXPECT_EQ(got, c.expected) << c.pairs.size() << " pairs";
    }
}

// Each limit is tested at its last passing value and one above it. The plain limit is 20; a
// product-term clock or an asynchronous macrocell lowers it to 18, each with a message of its own.
TEST_F(DrcFixture, ProductTermsPerSignal) {
    struct Case {
        uint16_t primary;
        bool xorTerm, productTermClock, async;
        Messages expected;
    };
    // The XOR term is counted with the primary ones: 20 primary product terms pass alone, but with
    // the single product term of term 5 they make 21, and the message names that sum.
    const Case cases[] = {
        {20, false, false, false, {}},
        {21, false, false, false, {"5517 21 product terms in Q ; limit 20 ."}},
        {20, true, false, false, {"5517 21 product terms in Q ; limit 20 ."}},
        {18, false, true, false, {}},
        {19, false, true, false, {"5528 19 product terms with product-term clock in Q ; limit 18 ."}},
        {18, false, false, true, {}},
        {19, false, false, true, {"5118 Asynchronous macrocell Q needs 19 product terms; limit 18 ."}},
    };
    for (const Case &c : cases) {
        fresh();
        add("A", 1);
        add("B", 1);
        setTerm(3, c.primary, {symbol("A")});
        setTerm(4, 1, {symbol("A"), symbol("B")}); // a clock of two signals takes a product term
        setTerm(5, 1, {symbol("B")});
        placeObj &q = add("Q", 4, 0, 3);
        if (c.xorTerm)
            q.setXorTerm(5);
        // Without the product-term clock the register gets no clock term at all, so term 4 exists
        // in every case but counts only where it is used.
        registerRec &mc = macrocell(q, 2, kTermNone, kTermNone, c.productTermClock ? 4 : kTermNone);
        if (c.async)
            mc.setPropertyBits(prep_dat::kAsync);
        EXPECT_EQ(check(835), c.expected) << c.primary;
        // The error count has to agree with the number of messages, so a message that is written
        // but not counted fails here.
        EXPECT_EQ(errors_, int(c.expected.size()));
    }
}

// Clusters hold five product terms, so 2 terms take one cluster and 6 take two; a single term
// takes none. With 17 signals that gives 0, 17 and 34 clusters against the 16 of the block.
TEST_F(DrcFixture, OneProductTermNeedsNoCluster) {
    for (uint16_t pts : {1, 2, 6}) {
        fresh();
        setTerm(3, pts);
        // All 17 signals refer to the same term 3, yet its clusters are counted for each signal.
        // Being one more than the 16 macrocells, they bring message 5512 in every round, whatever
        // the term size.
        for (int i = 0; i < 17; ++i)
            add("Q" + std::to_string(i), 9, 1, 3);
        Messages expected = {"5512 Block A needs 17 macrocells; block has 16 ."};
        if (pts == 2)
            expected.push_back("5513 Block A needs 17 clusters; block has 16 .");
        if (pts == 6)
            expected.push_back("5513 Block A needs 34 clusters; block has 16 .");
        EXPECT_EQ(check(835), expected) << pts;
    }
}

// VOSK835: 70 inputs (6 dedicated, 64 I/O), 128 macrocells, 128 clusters of
// 5 product terms.
TEST_F(DrcFixture, DeviceWideLimits) {
    struct Case {
        const char *what;
        void (*build)(DrcFixture &);
        Messages expected;
    };
    const Case cases[] = {
        {"71 inputs",
         [](DrcFixture &f) {
             // One input over the limit breaks two rules at once, the count of inputs and the
             // count of pins, and the messages must come in this order.
             for (int i = 0; i < 71; ++i)
                 f.add("I" + std::to_string(i), 1);
         },
         {"5500 Design needs 71 inputs; device has 70 .", "5503 Design needs 71 pins; device has 70 inputs."}},
        {"70 inputs and a global clock",
         [](DrcFixture &f) {
             // The 70 inputs use up the device's whole count. CLK would be the 71st, but its
             // global reasons keep it out of the count, so nothing is reported.
             for (int i = 0; i < 70; ++i)
                 f.add("I" + std::to_string(i), 1);
             f.add("CLK", 1).setGlobalReasons(16);
         },
         {}},
        {"129 nodes",
         [](DrcFixture &f) {
             // The nodes have no block, so only the device-wide count of macrocells can fail, not
             // the limit of a single block.
             for (int i = 0; i < 129; ++i)
                 f.add("N" + std::to_string(i), 9);
         },
         {"5502 Design needs 129 macrocells; device has 128 ."}},
        {"33 signals of 20 product terms",
         [](DrcFixture &f) {
             // Twenty product terms are the most one signal may have, so no signal fails by
             // itself. Each takes 20 / 5 = 4 clusters: 33 signals need 132 clusters and 660
             // product terms, against 128 and 128 * 5 = 640.
             f.setTerm(3, 20);
             for (int i = 0; i < 33; ++i)
                 f.add("N" + std::to_string(i), 9, 0, 3);
         },
         {"5538 Design needs 132 clusters; device has 128 .", "5505 Design needs 660 product terms; device has 640 ."}},
        {"129 distinct presets and resets",
         [](DrcFixture &f) {
             // Presets run from 3 to 131 and resets from 133 to 261. The ranges do not meet, so
             // each list has 129 distinct terms and no register has its preset equal to its reset,
             // which would add message 5522.
             for (uint16_t i = 0; i < 129; ++i)
                 f.macrocell(f.add("N" + std::to_string(i), 9), 2, uint16_t(3 + i), uint16_t(3 + i + 1 + 129));
         },
         {"5502 Design needs 129 macrocells; device has 128 .", "5506 Design needs 129 preset terms; device has 128 .",
          "5507 Design needs 129 reset terms; device has 128 ."}},
    };
    for (const Case &c : cases) {
        fresh();
        // The build functions are lambdas without captures, as a plain function pointer requires;
        // they reach the design only through the fixture passed here.
        c.build(*this);
        EXPECT_EQ(check(835), c.expected) << c.what;
    }
}

TEST_F(DrcFixture, BlockLimits) {
    struct Case {
        const char *what;
        void (*build)(DrcFixture &);
        Messages expected;
    };
    const Case cases[] = {
        {"9 pins in block B",
         [](DrcFixture &f) {
             // Blocks are numbered from 1, so 2 is block B. Nine pins are one above its eight.
             for (int i = 0; i < 9; ++i)
                 f.add("O" + std::to_string(i), 3, 2);
         },
         {"5511 Block B needs 9 I/O pins; block has 8 ."}},
        {"34 inputs in block A",
         [](DrcFixture &f) {
             // The two lists are I0 to I16 and I10 to I33. They share seven signals, so the block
             // needs 17 + 24 - 7 = 34 distinct inputs, although neither signal needs more than 24.
             f.setList(f.add("P", 9, 1), f.symbols("I", 0, 17));
             f.setList(f.add("Q", 9, 1), f.symbols("I", 10, 24));
         },
         {"5510 Block A needs 34 inputs; block has 33 ."}},
        {"a signal of 34 inputs",
         [](DrcFixture &f) { f.setList(f.add("P", 9), f.symbols("I", 0, 34)); },
         {"5524 Signal P needs 34 inputs; block has 33 ."}},
    };
    for (const Case &c : cases) {
        fresh();
        c.build(*this);
        EXPECT_EQ(check(835), c.expected) << c.what;
    }
}

TEST_F(DrcFixture, RegisterRules) {
    struct Case {
        const char *what;
        void (*build)(DrcFixture &, placeObj &);
        Messages expected;
    };
    // Equal preset and reset are reported unless both are GND. An input register may have neither,
    // and there even a GND reset counts. Messages name the register by its own symbol, so one
    // renamed to P.Q is reported under that name and not as P.
    const Case cases[] = {
        {"preset equals reset",
         [](DrcFixture &, placeObj &p) { macrocell(p, 2, 3, 3); },
         {"5522 Preset and reset of P are the same term."}},
        {"both GND", [](DrcFixture &, placeObj &p) { macrocell(p, 2, kTermGnd, kTermGnd); }, {}},
        {"input register with preset equal to reset",
         [](DrcFixture &, placeObj &p) { inputRegister(p, 2, 3, 3).setSymbol(p.symbol() + 0); },
         {"5522 Preset and reset of P are the same term.", "5523 Input register P has a preset or reset."}},
        {"input register with a reset, by its own name",
         [](DrcFixture &f, placeObj &p) { inputRegister(p, 2, kTermNone, kTermGnd).setSymbol(f.symbol("P.Q")); },
         {"5523 Input register P.Q has a preset or reset."}},
        {"input register of kind 3",
         [](DrcFixture &, placeObj &p) { inputRegister(p, 3); },
         {"5530 Input register P of unsupported register type."}},
        {"preset, reset and a product-term clock",
         [](DrcFixture &, placeObj &p) { macrocell(p, 2, 3, 4, 6); },
         {"5516 Macrocell P with preset, reset and product-term clock."}},
        {"asynchronous with preset and reset",
         [](DrcFixture &, placeObj &p) { macrocell(p, 2, 3, 4).setPropertyBits(prep_dat::kAsync); },
         {"5117 Asynchronous macrocell P with both preset and reset."}},
        {"at an input-register node",
         [](DrcFixture &, placeObj &p) {
             // The macrocell becomes a node without a pin so that number 130 is taken as a node
             // number; on VOSK835 that node belongs to an input register.
             p.setKind(9);
             p.setIsPin(false);
             p.setNumber(130);
             macrocell(p, 2);
         },
         {"5531 Macrocell P placed at node 130 , an input-register node."}},
        {"clock terms of two product terms",
         [](DrcFixture &f, placeObj &p) {
             // The macrocell and the input register of P share clock term 5, which has two product
             // terms. Each register is checked by itself, so the same message is expected twice.
             macrocell(p, 2, kTermNone, kTermNone, 5);
             inputRegister(p, 2).setClockTerm(5);
             f.setTerm(5, 2, {f.symbol("CLK")});
         },
         {"5521 2 product terms in clock of P ; limit 1 .", "5521 2 product terms in clock of P ; limit 1 ."}},
    };
    for (const Case &c : cases) {
        fresh();
        placeObj &clk = add("CLK", 1);
        clk.setClockClass(1);
        // Term 6 combines two signals, which makes it a product-term clock for the case that uses
        // it as its clock; a term of CLK alone would not serve there.
        setTerm(6, 1, {symbol("CLK"), symbol("X")});
        placeObj &p = add("P", 4);
        c.build(*this, p);
        EXPECT_EQ(check(835), c.expected) << c.what;
    }
}

// VOSK865's clock pins cannot serve as inputs.
TEST_F(DrcFixture, FanOutOnAClockPinThatIsNoInput) {
    const device vosk865(865, test::kRunDir);
    uint16_t clockPin = 0;
    // The loop stops at the first clock pin that is no dedicated input; zero stands for none
    // found, since pins count from 1.
    for (uint16_t pin = 1; pin <= vosk865.pinCount() && !clockPin; ++pin)
        if (vosk865.isClockPin(pin) && !vosk865.isDedicatedInput(pin))
            clockPin = pin;
    ASSERT_NE(clockPin, 0);
    // The same pin number is used on both devices, so the message must come from the properties of
    // the VOSK865 pin and not from the number. The loop variable hides the class of the same name,
    // which is why vosk865 is built before the loop.
    for (uint16_t device : {865, 835}) {
        fresh();
        placeObj &a = add("A", 1);
        a.setNumber(clockPin);
        setList(a, {0}, true);
        const Messages expected = {"5532 A with fan-out at clock pin " + std::to_string(clockPin) +
                                   " , which cannot serve as input."};
        EXPECT_EQ(check(device), device == 865 ? expected : Messages{}) << device;
    }
}

// Each of 33 inputs feeds 40 registers with distinct presets: 20 blocks each
// at two preset terms per block, 660 block inputs against the device's 264.
// The same with output enables sets no bound, the devices giving no limit.
TEST_F(DrcFixture, SwitchMatrixEstimate) {
    for (bool presets : {true, false}) {
        fresh();
        const std::vector<uint16_t> inputs = symbols("I", 0, 33);
        for (uint16_t i = 0; i < 40; ++i) {
            placeObj &p = add("N" + std::to_string(i), presets ? 9 : 5);
            setList(p, inputs);
            // Forty distinct terms, 3 to 42, go to the presets in one round and to the output
            // enables in the other. The inputs are the same, so only the use of the terms decides
            // whether the estimate fails.
            if (presets)
                macrocell(p, 2, uint16_t(3 + i));
            else
                p.setOeTerm(uint16_t(3 + i));
        }
        EXPECT_EQ(check(835),
                  presets ? Messages{"5525 Switch matrix estimate exceeds the device's block inputs."} : Messages{});
    }
}

// Without the device-known flag: the trap, the register rules off, and the
// clocks counted against the clock pins.
TEST_F(DrcFixture, DeviceWithoutTheKnownFlag) {
    for (int i = 0; i < 5; ++i)
        add("C" + std::to_string(i), 1).setClockClass(2);
    // With the register rules on, kind 3 would give message 5530 and the preset and reset would
    // give 5523. Neither is expected, which shows that the rules are off.
    inputRegister(add("P", 2), 3, 3, 4);
    EXPECT_EQ(numbers(), Messages{});
    EXPECT_EQ(check(835, false),
              (Messages{"4501 Internal error - fitter consistency check failed. Results not reliable.",
                        "5501 More distinct clocks than clock pins."}));
}

// VOSK755 has no input registers: an input-register kind in a block is an
// inconsistency and takes no pin.
TEST_F(DrcFixture, InputRegisterKindOnADeviceWithoutInputRegisters) {
    // The sixteen inputs in block A pass without a message. R would be a seventeenth pin if it
    // were counted as one, so the inconsistency has to be the only message.
    for (int i = 0; i < 16; ++i)
        add("I" + std::to_string(i), 1, 1);
    add("R", 2, 1);
    EXPECT_EQ(numbers(), Messages{});
    EXPECT_EQ(check(755), Messages{"4501 Internal error - fitter consistency check failed. Results not reliable."});
}

} // namespace
} // namespace vosk
