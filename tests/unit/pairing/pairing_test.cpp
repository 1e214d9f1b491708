// Pin/node pairing and preplacement validation on small hand-built designs.
#include "fitter/core/prep/pairing.h"

#include <gtest/gtest.h>

#include <functional>

#include "pairing_fixture.h"

namespace vosk {
namespace {

using test::DesignFixture;

void validate(DesignFixture &f) {
    // The context is built from the fixture's design, so the cases read the results of validation
    // from that same design afterwards.
    PrepContext ctx = f.context();
    validatePairing(ctx);
}

// Both ends must be linked, since a pairing is read from either side. The pin link stands for an
// input register and the pin it samples; pairNodes sets the separate link between a macrocell node
// and its output.
void pairPins(DesignFixture &f, uint16_t node, uint16_t pin) {
    f.at(node).pinPair = pin;
    f.at(pin).pinPair = node;
}

void pairNodes(DesignFixture &f, uint16_t a, uint16_t b) {
    f.at(a).nodePair = b;
    f.at(b).nodePair = a;
}

// Device facts of VOSK835 that the cases place things on.
struct Places {
    // Members are initialised in the order declared here, and itsPin is computed from
    // inputRegister, so inputRegister has to stay in front of it.
    uint16_t inputRegister, itsPin, otherIoPin, macrocell, clockPin, farPin;
    // The chosen spots belong together: itsPin is the owner of inputRegister and otherIoPin is
    // not. farPin lies three blocks' worth of I/O pins after index 0, out of reach of the
    // macrocell chosen from block 0.
    explicit Places(const device &d)
        : inputRegister(d.inputRegisterNode(0, 0)), itsPin(d.pinOfInputRegister(inputRegister)),
          otherIoPin(d.ioIndexPin(1)), macrocell(d.macrocellNode(0, 0)),
          clockPin(entryPinNumber(d.clockPinTable().at(0))), farPin(d.ioIndexPin(uint16_t(d.ioPinsPerBlock() * 3))) {}
};

// Each case builds a design, names the messages expected in order, and may look at the design
// afterwards. The check can be null when the messages alone settle the case.
struct PairingCase {
    const char *what;
    std::function<void(DesignFixture &, const Places &)> build;
    std::vector<std::string> messages; // "<number> <severity>"
    std::function<void(DesignFixture &, const Places &)> check;
    uint16_t deviceNumber = 835;
};

std::vector<std::string> numbersAndSeverities(DesignFixture &f) {
    std::vector<std::string> out;
    // The search starts at position 5, just past a four-digit number and its blank, and so finds
    // the blank behind the severity. "5029 ERROR text" is cut at position 10 to "5029 ERROR".
    // Message numbers of another length would break this.
    for (const std::string &m : f.messages())
        out.push_back(m.substr(0, m.find(' ', 5)));
    return out;
}

// The table is built once, on the first call. Its functions capture nothing and get the fixture as
// an argument, so a case keeps no state between runs.
const std::vector<PairingCase> &pairingCases() {
    static const std::vector<PairingCase> cases = {
        {"a pin paired with a pin by a node pair link",
         [](DesignFixture &f, const Places &) { pairNodes(f, f.pin("A"), f.pin("B")); },
         {"5029 ERROR"},
         [](DesignFixture &f, const Places &) {
             // The entries are looked up by name because the two pin() calls are arguments of one
             // call and may run in either order, which leaves their indexes open.
             EXPECT_EQ(f.named("A").nodePair, kNoIndex);
             EXPECT_EQ(f.named("B").nodePair, kNoIndex);
         }},
        {"a node with both pair links keeps its node pair",
         [](DesignFixture &f, const Places &) {
             uint16_t n = f.node("N");
             pairPins(f, n, f.pin("P"));
             pairNodes(f, n, f.pin("Q"));
         },
         {"5101 WARNING"},
         [](DesignFixture &f, const Places &) {
             // The pin link is removed at both ends, so P does not go on pointing at a node that
             // has dropped it. The node pair with Q is untouched.
             EXPECT_EQ(f.named("N").pinPair, kNoIndex);
             EXPECT_EQ(f.named("P").pinPair, kNoIndex);
             EXPECT_EQ(f.named("N").nodePair, f.design.pins.find("Q"));
         }},
        {"numbers that are no pin or node of the device",
         [](DesignFixture &f, const Places &) {
             // Each number is checked against its own kind, a pin number for A and a node number
             // for M. A refused number goes back to 0, which is how an unplaced entry looks.
             f.pin("A", 250);
             f.node("M", 5000);
         },
         {"5102 WARNING", "5103 WARNING"},
         [](DesignFixture &f, const Places &) {
             EXPECT_EQ(f.named("A").number, 0);
             EXPECT_EQ(f.named("M").number, 0);
         }},
        {"a paired pin on a clock pin, which has no input register",
         [](DesignFixture &f, const Places &at) {
             uint16_t p = f.pin("P", at.clockPin);
             pairPins(f, f.node("N"), p);
         },
         {"5104 WARNING", "5029 WARNING"},
         [](DesignFixture &f, const Places &) {
             // Besides losing the pair, N must not have picked up a node number derived from the
             // clock pin. P carries a mark that its pairing was dropped.
             EXPECT_EQ(f.named("N").pinPair, kNoIndex);
             EXPECT_EQ(f.named("N").number, 0);
             EXPECT_TRUE(f.named("P").flags & PinNode::kPairingDropped);
         }},
        {"an input register preplaced on a macrocell node",
         [](DesignFixture &f, const Places &at) { pairPins(f, f.node("N", at.macrocell), f.pin("P")); },
         {"5105 WARNING", "5029 ERROR"},
         [](DesignFixture &f, const Places &) { EXPECT_EQ(f.named("P").pinPair, kNoIndex); }},
        {"an input register and a pin that does not own it",
         [](DesignFixture &f, const Places &at) {
             // Both numbers are valid taken singly; only the combination is refused, because the
             // register belongs to another pin.
             pairPins(f, f.node("N", at.inputRegister), f.pin("P", at.otherIoPin));
         },
         {"5029 ERROR"},
         [](DesignFixture &f, const Places &) { EXPECT_EQ(f.named("N").pinPair, kNoIndex); }},
        {"an input register on the global node",
         [](DesignFixture &f, const Places &) { pairPins(f, f.node("N", 1), f.pin("P")); },
         {"5029 ERROR"},
         [](DesignFixture &f, const Places &) { EXPECT_EQ(f.named("N").pinPair, kNoIndex); }},
        {"a placed input register with a reset",
         [](DesignFixture &f, const Places &at) {
             // Register and pin match here, so the reset is the only ground for dropping the pair.
             uint16_t n = f.node("N", at.inputRegister);
             pairPins(f, n, f.pin("P", at.itsPin));
             f.control(n, PinNode::kReset, f.pin("X"));
         },
         {"5092 WARNING"},
         [](DesignFixture &f, const Places &) { EXPECT_EQ(f.named("N").pinPair, kNoIndex); }},
        {"an unplaced input register with a reset",
         [](DesignFixture &f, const Places &) {
             // The same reset without a device number on the node is reported as 5029 and not as
             // 5092, so the message depends on whether the register is placed.
             uint16_t n = f.node("N");
             pairPins(f, n, f.pin("P"));
             f.control(n, PinNode::kReset, f.pin("X"));
         },
         {"5029 WARNING"},
         [](DesignFixture &f, const Places &) { EXPECT_EQ(f.named("N").pinPair, kNoIndex); }},
        {"a placed input register with a preset",
         [](DesignFixture &f, const Places &at) {
             uint16_t n = f.node("N", at.inputRegister);
             pairPins(f, n, f.pin("P", at.itsPin));
             f.control(n, PinNode::kPreset, f.pin("X"));
         },
         {"5091 WARNING"},
         nullptr},
        {"an input register and its pin in different blocks",
         [](DesignFixture &f, const Places &) { pairPins(f, f.node("N", 0, 1), f.pin("P", 0, 2)); },
         {"5044 WARNING"},
         [](DesignFixture &f, const Places &) {
             // Blocks 1 and 2 contradict each other. When only one side names a block, the other
             // side takes it over, as the good pair in the next case shows.
             EXPECT_EQ(f.named("N").pinPair, kNoIndex);
             EXPECT_TRUE(f.named("P").flags & PinNode::kPairingDropped);
         }},
        {"a good input-register pair shares block and numbers",
         [](DesignFixture &f, const Places &at) { pairPins(f, f.node("N", 0, 3), f.pin("P", at.itsPin)); },
         {},
         [](DesignFixture &f, const Places &at) {
             // Data flows both ways: the pin's number determines the register's node number, and
             // the node's block 3 is copied to the pin.
             EXPECT_EQ(f.named("N").number, at.inputRegister);
             EXPECT_EQ(f.named("P").block, 3);
             EXPECT_EQ(f.named("P").pinPair, f.design.pins.find("N"));
         }},
        {"a preplaced input register samples the unpaired pin of its equation",
         [](DesignFixture &f, const Places &at) {
             // No pair is declared here. The node sits on an input register, has a type and a
             // clock, and its equation is the single literal W, which is enough for validation to
             // form the pair itself.
             uint16_t n = f.node("N", at.inputRegister), w = f.pin("W");
             f.at(n).type = 2;
             f.control(n, PinNode::kPrimary, w);
             f.control(n, PinNode::kClock, f.pin("CK"));
         },
         {},
         [](DesignFixture &f, const Places &at) {
             // The new pair is linked at both ends, and W receives the number of the pin that owns
             // the register.
             EXPECT_EQ(f.named("N").pinPair, f.design.pins.find("W"));
             EXPECT_EQ(f.named("W").pinPair, f.design.pins.find("N"));
             EXPECT_EQ(f.named("W").number, at.itsPin);
         }},
        {"a placed input register clocked from a pin that cannot clock",
         [](DesignFixture &f, const Places &at) {
             // The pair itself is good; only the clock's placement on an ordinary I/O pin draws
             // the message.
             uint16_t n = f.node("N", at.inputRegister);
             pairPins(f, n, f.pin("P", at.itsPin));
             f.control(n, PinNode::kClock, f.pin("CK", at.otherIoPin));
         },
         {"5054 WARNING"},
         nullptr},
        {"a macrocell pair on an input-register node",
         [](DesignFixture &f, const Places &at) { pairNodes(f, f.node("N", at.inputRegister), f.pin("Q")); },
         {"5106 WARNING", "5029 ERROR"},
         [](DesignFixture &f, const Places &) { EXPECT_EQ(f.named("N").nodePair, kNoIndex); }},
        {"a macrocell that cannot drive its paired pin",
         [](DesignFixture &f, const Places &at) { pairNodes(f, f.node("N", at.macrocell), f.pin("Q", at.farPin)); },
         {"5029 ERROR"},
         [](DesignFixture &f, const Places &) { EXPECT_EQ(f.named("Q").nodePair, kNoIndex); }},
        {"a macrocell pair of different register types",
         [](DesignFixture &f, const Places &) {
             // A node pair describes one register seen from two sides, so types 2 and 3 cannot
             // both hold. The specific message 5031 comes first and the general 5029 follows.
             uint16_t n = f.node("N"), q = f.pin("Q");
             f.at(n).type = 2;
             f.at(q).type = 3;
             pairNodes(f, n, q);
         },
         {"5031 ERROR", "5029 ERROR"},
         [](DesignFixture &f, const Places &) { EXPECT_EQ(f.named("N").nodePair, kNoIndex); }},
        {"a good macrocell pair merges its equation and shares its block",
         [](DesignFixture &f, const Places &) {
             // Each side holds what the other lacks: N has the block and Q has the equation. After
             // validation N refers to Q's set and Q is in block 4.
             uint16_t n = f.node("N", 0, 4), q = f.pin("Q");
             f.control(q, PinNode::kPrimary, f.pin("X"));
             pairNodes(f, n, q);
         },
         {},
         [](DesignFixture &f, const Places &) {
             EXPECT_EQ(f.named("N").controls[PinNode::kPrimary].value, f.named("Q").controls[PinNode::kPrimary].value);
             EXPECT_EQ(f.named("Q").block, 4);
             EXPECT_EQ(f.named("Q").nodePair, f.design.pins.find("N"));
         }},
        {"a device without input registers drops pin pairs silently",
         [](DesignFixture &f, const Places &) { pairPins(f, f.node("N"), f.pin("P")); },
         {},
         [](DesignFixture &f, const Places &) {
             // Silence is part of the expectation: the links are gone at both ends although the
             // message list is empty.
             EXPECT_EQ(f.named("N").pinPair, kNoIndex);
             EXPECT_EQ(f.named("P").pinPair, kNoIndex);
         },
         755},
    };
    return cases;
}

TEST(Pairing, JudgesEveryPairAndPreplacedNumber) {
    for (const PairingCase &c : pairingCases()) {
        SCOPED_TRACE(c.what);
        // A new fixture per case gives an empty design, and it also sets the recognised device,
        // which is shared by the whole process.
        DesignFixture f(c.deviceNumber);
        // The places come from device 835 even when the case runs on 755, which has no input
        // register to ask for. The temporary fixture switches the recognised device to 835 and
        // puts back the case's own device when it is destroyed at the end of this statement.
        // Places holds plain numbers, so it outlives that fixture.
        const Places at(DesignFixture(835).dev());
        c.build(f, at);
        validate(f);
        // Messages are compared before the check runs, as a lookup in the fixture does not log but
        // reading the log consumes it.
        EXPECT_EQ(numbersAndSeverities(f), c.messages);
        if (c.check)
            c.check(f, at);
    }
}

TEST(Pairing, WarningFormDiscardsThePairing) {
    DesignFixture f;
    uint16_t n = f.node("NODE_R");
    pairPins(f, n, f.pin("PIN_R"));
    f.control(n, PinNode::kReset, f.pin("X"));
    validate(f);
    // The whole text is read once into a variable, because a second call would return only newer
    // messages.
    const std::vector<std::string> m = f.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("PIN_R"), std::string::npos);
    EXPECT_NE(m[0].find("NODE_R"), std::string::npos);
    EXPECT_NE(m[0].find("- discard pairing"), std::string::npos);
}

// Five unplaced input registers on five clocks compete for four global
// clocks; a preplaced clock pin takes one of them first. Each register's
// clock has `uses` users in all.
TEST(Pairing, UnclockableInputRegistersLoseTheLeastUsedClocks) {
    // In the first case all counts are equal, so the fifth clock finds no place. In the second, K0
    // has one use against two and loses although it came first. In the third, three places are
    // left: K0 with 3 uses and K3 with 2 take two of them, and K1 wins the last as the earliest
    // with one use, so R2 and R4 are dropped.
    struct Case {
        const char *what;
        std::vector<int> uses;
        bool clockPinTaken;
        std::vector<std::string> dropped; // registers that lose their pairing
    } cases[] = {
        {"equal use keeps the order of first appearance", {1, 1, 1, 1, 1}, false, {"R4"}},
        {"the least used clock loses", {1, 2, 2, 2, 2}, false, {"R0"}},
        {"a preplaced clock pin leaves three", {3, 1, 1, 2, 1}, true, {"R2", "R4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DesignFixture f;
        const Places at(f.dev());
        if (c.clockPinTaken)
            f.pin("GCLK", at.clockPin);
        for (int i = 0; i < 5; ++i) {
            const std::string s = std::to_string(i);
            const uint16_t r = f.node("R" + s), k = f.pin("K" + s);
            pairPins(f, r, f.pin("P" + s));
            f.control(r, PinNode::kClock, k);
            // The register itself is the first user of its clock, so counting starts at 1. A count
            // of 3 for K0 adds the two nodes E0_1 and E0_2.
            for (int j = 1; j < c.uses[i]; ++j)
                f.control(f.node("E" + s + "_" + std::to_string(j)), PinNode::kClock, k);
        }
        validate(f);
        // One warning is expected for each register dropped. The second vector on this line starts
        // empty and is filled from the design below.
        std::vector<std::string> expected(c.dropped.size(), "5112 WARNING"), dropped;
        EXPECT_EQ(numbersAndSeverities(f), expected);
        for (int i = 0; i < 5; ++i)
            if (f.named("R" + std::to_string(i)).pinPair == kNoIndex)
                dropped.push_back("R" + std::to_string(i));
        EXPECT_EQ(dropped, c.dropped);
        // The query takes just a name, so it answers from state outside the fixture and is
        // meaningful only after validate() has run. K0 kept its clock place and K2 lost it.
        if (c.clockPinTaken) {
            EXPECT_TRUE(isClockCandidate("K0"));
            EXPECT_FALSE(isClockCandidate("K2"));
        }
    }
}

TEST(Pairing, ForeignPolarityPinsExchangeSetAndReset) {
    DesignFixture f;
    f.design.setOriginValue(1);
    const uint16_t p = f.pin("P"), q = f.node("Q"), plain = f.pin("PLAIN");
    // The polarity mark is a bit inside the type field, so it is merged in and the rest of the
    // type is kept.
    f.at(p).type |= PinNode::kForeignPolarity;
    f.control(p, PinNode::kPrimary, f.pin("X"));
    f.control(p, PinNode::kPreset, f.pin("Y"));
    // Preset and reset must differ for an exchange to be visible: the preset holds a real set and
    // the reset holds GND.
    f.at(p).controls[PinNode::kReset].value = ControlRef::kGnd;
    f.control(plain, PinNode::kPreset, f.pin("Y2"));
    pairNodes(f, q, p);
    // The set number is saved before validation, since afterwards it is expected in the reset.
    const uint16_t preset = f.at(p).controls[PinNode::kPreset].value;
    validate(f);
    EXPECT_TRUE(f.messages().empty());
    // Q had no preset or reset of its own. It must end with the same exchanged values as P, which
    // would fail if the pair were merged and then exchanged a second time on one side.
    for (uint16_t i : {p, q}) {
        EXPECT_EQ(f.at(i).controls[PinNode::kPreset].value, ControlRef::kGnd) << f.at(i).name;
        EXPECT_EQ(f.at(i).controls[PinNode::kReset].value, preset) << f.at(i).name;
    }
    // PLAIN has a preset but no polarity mark, so its reset must stay empty even though the design
    // has the same origin.
    EXPECT_EQ(f.at(plain).controls[PinNode::kReset].value, ControlRef::kNone);
}

TEST(Pairing, ClockQueries) {
    // Nothing here calls validate(); the queries read the design as it was built.
    DesignFixture f;
    const uint16_t ck = f.pin("CK"), a = f.node("A", 0, 2), b = f.node("B"), c = f.pin("C", 0, 2);
    f.control(a, PinNode::kClock, ck);
    f.at(b).controls[PinNode::kClock].value = f.set({{ck, c}}); // a clock of two literals
    f.at(a).controls[PinNode::kPreset].value = f.set({{b}});
    f.at(a).controls[PinNode::kReset].value = ControlRef::kGnd;
    // The pairing is needed for the questions about paired registers, which would otherwise pass
    // over A. Its block is 2 on both sides.
    pairPins(f, a, c);
    EXPECT_STREQ(clockPinName(f.design, f.at(a)), "CK");
    EXPECT_EQ(clockPinName(f.design, f.at(b)), nullptr);
    // The name is compared without regard to case. B is not clocked by CK although CK occurs in
    // its clock, because a product of two literals is not a single clock pin.
    EXPECT_TRUE(clockedBy(f.design, "ck", f.at(a)));
    EXPECT_FALSE(clockedBy(f.design, "CK", f.at(b)));
    // Block 0 asks about the whole design, while another number restricts the question to that
    // block: A is in block 2, so 2 finds it and 1 does not.
    EXPECT_TRUE(pairedRegisterClockedBy(f.design, "CK", 0));
    EXPECT_TRUE(pairedRegisterClockedBy(f.design, "CK", 2));
    EXPECT_FALSE(pairedRegisterClockedBy(f.design, "CK", 1));
    EXPECT_FALSE(needsSynchronousClock(f.design, "CK", 0)); // reset GND is no real reset
    // A now has both a real preset and a real reset. That makes the answer true for the whole
    // design but not for block 3, where A does not sit.
    f.at(a).controls[PinNode::kReset] = f.at(a).controls[PinNode::kPreset];
    EXPECT_TRUE(needsSynchronousClock(f.design, "CK", 0));
    EXPECT_FALSE(needsSynchronousClock(f.design, "CK", 3));
    // The flag makes the answer true even for block 3, so it counts regardless of the block asked
    // about.
    f.at(a).flags |= PinNode::kSync;
    EXPECT_TRUE(needsSynchronousClock(f.design, "CK", 3));
    EXPECT_EQ(findPinNodeByName(f.design, "b"), b);
    // A missing name is reported as -1 and not as kNoIndex, so callers have to test the signed
    // result before using it as an index.
    EXPECT_EQ(findPinNodeByName(f.design, "nothing"), -1);
    EXPECT_TRUE(f.messages().empty());
}

} // namespace
} // namespace vosk
