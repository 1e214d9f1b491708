// Input-suffix and buried-register nodes with their generated names, the
// literal rewriting, and the default global clock.
#include "prep_fixture.h"

#include "fitter/core/prep/pairing.h"

namespace vosk::testing {
namespace {

using NodesClockTest = PrepTest;

// A registered pin q, clocked, whose state another output reads back.
std::string readBack(const std::string &qName, const std::string &suffix, const std::string &extraDecl = "") {
    // The three rows give every output a term of its own: q.D is a, q.C is clk, and y is the
    // column made of qName and suffix. What y reads after preparation therefore shows which
    // PinNode the read-back literal ended on. qName must not be a, clk or y, which the PIN line
    // already uses.
    return "#ZAQ PIN a:2 clk:3 " + qName + ":4 y:5\n" + extraDecl + ".type f\n.i 3\n.o 3\n.ilb a clk " + qName +
           suffix + "\n.ob " + qName + ".D " + qName + ".C y\n.phase 111\n.p 3\n1-- 1~~\n-1- ~1~\n--1 ~~1\n.e\n";
}

TEST_F(NodesClockTest, ReadBackRegisterGetsAPairedMacrocellNode) {
    struct Case {
        const char *suffix;
        const char *extraDecl;
        const char *node;
        const char *yReads;
    };
    const Case cases[] = {
        {".Q", "", "RN_q", "RN_q"},
        {"", "", "RN_q", "RN_q"},                        // buried-register step
        {".Q", "#ZAQ NODE RN_q\n", "RN_q", "RN_q"},      // a declared unpaired node is taken over
        {".Q", "#ZAQ PIN RN_q:7\n", "RN_1_1", "RN_1_1"}, // the name is a pin's: a fresh one
        {".PIN", "", "RN_q", "q"},                       // the literal keeps reading the pin
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + c.extraDecl);
        // Each pass builds a new design, device and context, so a node made for one case cannot
        // satisfy the lookups of the next.
        read(readBack("q", c.suffix, c.extraDecl));
        prepareToTyping();
        validatePairing(ctx()); // a node made before typing takes its pin's controls here
        addBuriedRegisterNodes(ctx());
        // An ASSERT, because pin() falls back to index 0 for an unknown name and the checks below
        // would then look at some other PinNode.
        ASSERT_TRUE(hasPinNode(c.node));
        const uint16_t node = d().pins.find(c.node);
        // The link is stored on both sides as a PinNode index, so both directions are checked.
        EXPECT_EQ(pin("q").nodePair, node);
        EXPECT_EQ(pin(c.node).nodePair, d().pins.find("q"));
        EXPECT_FALSE(pin(c.node).flags & PinNode::kPin);
        // Type 2 is what a .D output gets, so the node has taken over q's register along with its
        // clock.
        EXPECT_EQ(pin(c.node).registerType(), 2u);
        EXPECT_EQ(ref(c.node, PinNode::kClock), "clk");
        EXPECT_EQ(ref("y", PinNode::kPrimary), c.yReads);
    }
}

TEST_F(NodesClockTest, LongPinNamesGetCounterNames) {
    // With 37 characters, RN_ plus the pin name would come to 40; the counter form RN_1_1 is
    // expected in its place.
    const std::string longName(37, 'q');
    read(readBack(longName, ""));
    prepareToTyping();
    addBuriedRegisterNodes(ctx());
    EXPECT_EQ(pin(longName.c_str()).nodePair, d().pins.find("RN_1_1"));
}

TEST_F(NodesClockTest, InputRegisterLatchReadsThePin) {
    // The latch ends up between pin and logic: y reads a_L, and a_L reads a. The link to the pin
    // is kept in pinPair here, not in nodePair as for a register that is read back.
    read("#ZAQ PIN a:2 y:5\n.type f\n.i 1\n.o 1\n.ilb a.L\n.ob y\n.phase 1\n.p 1\n1 1\n.e\n");
    prepareToTyping();
    ASSERT_TRUE(hasPinNode("a_L"));
    EXPECT_EQ(pin("a_L").registerType(), 4u);
    EXPECT_EQ(pin("a").pinPair, d().pins.find("a_L"));
    EXPECT_EQ(ref("a_L", PinNode::kPrimary), "a");
    EXPECT_EQ(ref("y", PinNode::kPrimary), "a_L");
}

TEST_F(NodesClockTest, InputRegisterNameTakenByADeclaredSignalGetsAFreshName) {
    // One term reads both a.L and the declared pin a_L. The expected RN_1_1*a_L shows that the
    // fresh node replaced the literal of a.L alone and that the real a_L was left as it was.
    read("#ZAQ PIN a:2 a_L:3 y:5\n.type f\n.i 2\n.o 1\n.ilb a.L a_L\n.ob y\n.phase 1\n.p 1\n11 1\n.e\n");
    prepareToTyping();
    EXPECT_EQ(pin("a").pinPair, d().pins.find("RN_1_1"));
    EXPECT_EQ(ref("y", PinNode::kPrimary), "RN_1_1*a_L");
}

TEST_F(NodesClockTest, OnlyTheFirstLiteralOfATermIsRedirected) {
    read("#ZAQ PIN a:2 b:3 y:5\n.type f\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n.p 1\n11 1\n.e\n");
    const uint16_t a = d().pins.at(d().pins.find("a")).members[0];
    const uint16_t b = d().pins.at(d().pins.find("b")).members[0];
    d().productTerms[0].literals[1] = d().productTerms[0].literals[0]; // "a * a"
    const uint16_t first = d().productTerms[0].literals[0];
    redirectLiterals(d(), a, b, 0);
    // A literal holds the Signal index in its low 15 bits and kComplemented in the top bit. The
    // redirected one gets b's index and the opposite top bit, so 0x8000 | a turns into plain b,
    // and plain a into 0x8000 | b.
    EXPECT_EQ(d().productTerms[0].literals[0], uint16_t(((first & 0x8000) ^ 0x8000) | b));
    // The second literal still names a although it equals the one just replaced: the search stops
    // at the first match in a term.
    EXPECT_EQ(d().productTerms[0].literals[1], first);
}

// Two D registers; `decl` may preplace a pin and adds to the PIN line.
std::string twoRegisters(const std::string &decl, const std::string &clockOf = "") {
    // The single row makes p.D and q.D both equal to a, and with an empty clockOf no column gives
    // either of them a clock.
    return "#ZAQ PIN a:2 p:4 q:5 " + decl + "\n.type f\n.i 1\n.o " + (clockOf.empty() ? "2" : "3") +
           "\n.ilb a\n.ob p.D q.D" + clockOf + "\n.phase 111\n.p 1\n1 11" + (clockOf.empty() ? "" : "1") + "\n.e\n";
}

TEST_F(NodesClockTest, UnclockedRegistersShareOneDefaultClock) {
    read(twoRegisters(""));
    prepareToTyping();
    // The search returns the index of the first register without a clock, and -1 when there is
    // none.
    EXPECT_EQ(findUnclockedRegister(d()), d().pins.find("p"));
    EXPECT_EQ(addDefaultGlobalClock(ctx()), 1);
    ASSERT_TRUE(hasPinNode("DEF_GCLOCK"));
    EXPECT_TRUE(pin("DEF_GCLOCK").flags & PinNode::kPin);
    EXPECT_EQ(pin("DEF_GCLOCK").number, dev().defaultClockPin());
    EXPECT_EQ(ref("p", PinNode::kClock), "DEF_GCLOCK");
    // Equal values mean that both registers refer to one and the same set, not to two sets with
    // equal terms.
    EXPECT_EQ(pin("p").controls[PinNode::kClock].value, pin("q").controls[PinNode::kClock].value);
    EXPECT_EQ(pin("p").controls[PinNode::kClock].flags, ControlRef::kPolarity | ControlRef::kSupplied);
    EXPECT_EQ(newMessages(), Lines{});
    EXPECT_EQ(addDefaultGlobalClock(ctx()), 0); // nothing left unclocked
}

TEST_F(NodesClockTest, PinOnTheDefaultClockPinBlocksIt) {
    // This first reading is there for the device: dev() needs the object that read() creates, and
    // its clock pin number goes into the second design's PIN line.
    read(twoRegisters(""));
    const std::string decl = "ck:" + std::to_string(dev().defaultClockPin());
    read(twoRegisters(decl));
    prepareToTyping();
    // The result is 1 although no clock is made, so it does not tell whether DEF_GCLOCK exists.
    // The registers stay unclocked, with one message for each of them.
    EXPECT_EQ(addDefaultGlobalClock(ctx()), 1);
    EXPECT_FALSE(hasPinNode("DEF_GCLOCK"));
    EXPECT_EQ(newMessages(), (Lines{"5061 ck p p", "5061 ck q q"}));
    EXPECT_EQ(ref("p", PinNode::kClock), "-");

    read(twoRegisters(decl));
    // Has to follow read(), which replaces the design that holds the options. The assignment also
    // clears the other bits of the word.
    d().options.optionWord3 = uint16_t(1u << OptionBlock::kUnplaceShift); // "U=1": numbers are not looked at
    prepareToTyping();
    addDefaultGlobalClock(ctx());
    EXPECT_EQ(ref("p", PinNode::kClock), "DEF_GCLOCK");
}

// With a GCLOCK list the default clock gets an entry of its own; the clock
// pin's PinNode keeps its name when later steps rewrite or drop entries.
TEST_F(NodesClockTest, DefaultClockEntryIsAppendedAndThePinKeepsItsName) {
    read("#ZAQ PIN a:2 p:4 g\n#ZAQ GCLOCK 1 g:0\n.type f\n.i 1\n.o 1\n.ilb a\n.ob p.D\n.phase 1\n.p 1\n1 1\n.e\n");
    prepareToTyping();
    // Without a GCLOCK list there would be no entry to look at below, and lastIndex() would have
    // nothing to refer to.
    ASSERT_FALSE(d().clocks.isEmpty());
    EXPECT_EQ(addDefaultGlobalClock(ctx()), 1);
    const gclock &entry = d().clocks.at(d().clocks.lastIndex());
    EXPECT_EQ(entry.name, "DEF_GCLOCK");
    EXPECT_EQ(entry.pinNumber(), dev().defaultClockPin());
    EXPECT_EQ(entry.state(), 1u);
    // Overwrites the name in each valid entry, the new one included. If the PinNode merely pointed
    // at the entry's text, its name would now read REUSED. The 32-bit counter lets the loop end
    // even for a last index of 65535, where a uint16_t would wrap to 0.
    for (uint32_t i = 0; i <= d().clocks.lastIndex(); ++i)
        if (d().clocks.isValid(uint16_t(i)))
            d().clocks.at(uint16_t(i)).name = "REUSED";
    EXPECT_STREQ(pin("DEF_GCLOCK").name, "DEF_GCLOCK");
    EXPECT_EQ(ref("p", PinNode::kClock), "DEF_GCLOCK");
}

TEST_F(NodesClockTest, RegisterWhosePartnerIsClockedCountsAsClocked) {
    read("#ZAQ PIN a:2 p:4\n#ZAQ NODE n/p\n.type f\n.i 1\n.o 1\n.ilb a\n.ob p.D\n.phase 1\n.p 1\n1 1\n.e\n");
    prepareToTyping();
    EXPECT_EQ(findUnclockedRegister(d()), d().pins.find("p"));
    // Set number 0 is a real reference; only kNone means no clock. p itself still has none, so the
    // -1 below comes from its partner n.
    pin("n").controls[PinNode::kClock].value = 0;
    EXPECT_EQ(findUnclockedRegister(d()), -1);
}

} // namespace
} // namespace vosk::testing
