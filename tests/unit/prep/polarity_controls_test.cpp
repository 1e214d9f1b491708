// Polarity normalization and correction, merging of equal sets, XOR and
// output-polarity resolution, the global node's reset and preset, and the
// merging of two PinNodes' controls.
#include "prep_fixture.h"

namespace vosk::testing {
namespace {

using PolarityControlsTest = PrepTest;

TEST_F(PolarityControlsTest, LiteralsOfPlusPinsEndInvertedAndOfMinusPinsRestored) {
    read("#ZAQ PIN a:2 b-:3 y:4\n.type f\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n.p 1\n11 1\n.e\n");
    // Kept aside because the literals are changed in place.
    const uint16_t before = d().productTerms[0].literals[0], beforeB = d().productTerms[0].literals[1];
    normalizePolarity(d());
    // The reader stores code 2 for a pin without a sign and 1 for one with a minus (see the
    // grammar tests); normalization lowers them to 1 and 0.
    EXPECT_EQ(pin("a").polarityCode(), 1u);
    EXPECT_EQ(pin("b").polarityCode(), 0u);
    // Runs on the codes that normalizePolarity left behind, so the order of the two calls matters.
    // What counts is the net effect of both: a's literal ends with its top bit flipped, b's as it
    // was read.
    correctLiteralPolarity(d());
    EXPECT_EQ(d().productTerms[0].literals[0], before ^ ProductTerm::kComplemented); // declared "+"
    EXPECT_EQ(d().productTerms[0].literals[1], beforeB);                             // declared "-"
}

TEST_F(PolarityControlsTest, ColumnKindsAreRewrittenOncePerSignal) {
    read("#ZAQ PIN a:2 y:4\n.type f\n.i 1\n.o 1\n.ilb a-\n.ob y\n.phase 1\n.p 1\n1 1\n.e\n");
    const uint16_t a = d().pins.find("a"), y = d().pins.find("y");
    const uint16_t signal = d().pins.at(a).members[0];
    // Normalization now meets this Signal through a and again through y. Rewriting it at each
    // meeting would take the kind from 2 to 0 and back to 2.
    d().pins.at(y).addMember(signal); // the same Signal listed by a second PinNode
    // The minus after a in .ilb gives kind 2. Without that starting value the 0 expected below
    // would prove nothing.
    ASSERT_EQ(d().signals.at(signal).inputKind(), 2u);
    normalizePolarity(d());
    EXPECT_EQ(d().signals.at(signal).inputKind(), 0u); // 2 -> 0, and not back to 2
    EXPECT_EQ(d().signals.at(signal).outputKind(), 2u);
}

TEST_F(PolarityControlsTest, EqualSetsMapToTheFirst) {
    read("#ZAQ PIN a:2 b:3 y:4 z:5 w:6\n.type f\n.i 2\n.o 3\n.ilb a b\n.ob y z w\n.phase 111\n.p 2\n"
         "11 111\n-1 ~~~\n.e\n");
    // Hand-made copies: sets 0, 4 and 7 hold the same terms in different orders.
    d().setCount = 8;
    // Word 0 of a set is its term count and the term indices follow, so {2, 0, 1} is terms 0 and
    // 1. The arrays are static because the design keeps pointing at them after the test body has
    // returned.
    static uint16_t s0[] = {2, 0, 1}, s4[] = {2, 1, 0}, s7[] = {2, 0, 1}, other[] = {1, 1};
    static uint16_t *table[8] = {s0, other, other, other, s4, other, other, s7};
    d().sets = table;
    // Puts a Signal on the last copy, so that the renumbering of references can be seen as well as
    // the map itself.
    d().signals.at(d().pins.at(d().pins.find("w")).members[0]).onSet = 7;
    mergeEqualSets(d());
    // After the merge setWords maps each set number to the one that stands for it: 0 to itself, 4
    // and 7 to 0. The order of the terms does not matter, as set 4 lists them as 1, 0.
    EXPECT_EQ(d().setWords[0], 0);
    EXPECT_EQ(d().setWords[4], 0);
    EXPECT_EQ(d().setWords[7], 0);
    EXPECT_EQ(d().signals.at(d().pins.at(d().pins.find("w")).members[0]).onSet, 0);
}

TEST_F(PolarityControlsTest, PinXorFollowsPolarityAndRegisterType) {
    struct Case {
        unsigned type;
        uint16_t xorBefore;
        uint16_t xorAfter;
    };
    // In this setup a D register (type 2) gets its XOR inverted, with none counting as GND: none
    // gives VCC, and VCC gives GND. A T register (type 3) is not inverted: none becomes GND and
    // VCC stays.
    const Case cases[] = {
        {2, ControlRef::kNone, ControlRef::kVcc},
        {3, ControlRef::kNone, ControlRef::kGnd},
        {2, ControlRef::kVcc, ControlRef::kGnd},
        {3, ControlRef::kVcc, ControlRef::kVcc},
    };
    for (const Case &c : cases) {
        read("#ZAQ PIN y:4\n.type f\n.i 1\n.o 1\n.ilb y\n.ob y.D\n.phase 1\n.p 1\n1 1\n.e\n");
        PinNode &y = pin("y");
        // The type byte holds the register type in its low bits and the output polarity further
        // up, so both are set in one assignment.
        y.type = uint8_t(c.type | (1u << PinNode::kOutputPolarityShift));
        y.controls[PinNode::kPrimary] = {0, 0};             // polarity 0
        y.flags |= uint16_t(1u << PinNode::kPolarityShift); // declared code 1
        y.controls[PinNode::kXor] = {c.xorBefore, ControlRef::kPolarity};
        resolveXorAndPolarity(ctx());
        EXPECT_EQ(y.controls[PinNode::kXor].value, c.xorAfter) << c.type;
        EXPECT_FALSE(y.controls[PinNode::kXor].flags & ControlRef::kPolarity);
        // The mark has to agree with the value: set for VCC, clear for GND.
        EXPECT_EQ(bool(y.controls[PinNode::kXor].flags & ControlRef::kVccMark), c.xorAfter == ControlRef::kVcc);
    }
}

TEST_F(PolarityControlsTest, GlobalResetReachesRegistersAndADifferenceWarnsOnce) {
    // The rows give g.RE, p.D, q.D and q.RE the term a, and r.D and r.RE the term b. So p has no
    // reset and takes g's, q has an equal one and causes no message, and r differs.
    read("#ZAQ PIN a:2 b:3 p:4 q:5 r:6\n#ZAQ NODE g:1\n.type f\n.i 2\n.o 6\n.ilb a b\n"
         ".ob g.RE p.D q.D q.RE r.D r.RE\n.phase 111111\n.p 2\n1- 1111~~\n-1 ~~~~11\n.e\n");
    prepareToTyping();
    propagateGlobalControls(ctx());
    EXPECT_EQ(ref("p", PinNode::kReset), "a");
    EXPECT_EQ(ref("q", PinNode::kReset), "a");
    EXPECT_EQ(ref("r", PinNode::kReset), "b"); // its own stays
    EXPECT_EQ(newMessages(), Lines{"5037 g"});
    // Gives p a reset that differs from g's, which would be a second reason to warn. newMessages()
    // counts from read(), so an unchanged list means that nothing was added.
    pin("p").controls[PinNode::kReset] = pin("r").controls[PinNode::kReset];
    propagateGlobalControls(ctx());
    EXPECT_EQ(newMessages(), Lines{"5037 g"}); // once per run
}

TEST_F(PolarityControlsTest, GlobalNodeWithEquationOrClockIsReported) {
    read("#ZAQ PIN a:2 p:4\n#ZAQ NODE g:1\n.type f\n.i 1\n.o 3\n.ilb a\n.ob g.C g.RE p.D\n.phase 111\n.p 1\n"
         "1 111\n.e\n");
    prepareToTyping();
    propagateGlobalControls(ctx());
    EXPECT_EQ(newMessages(), Lines{"5038 g"});
    // The message about g does not stop the reset from being passed on; g's clock is not passed
    // on.
    EXPECT_EQ(ref("p", PinNode::kReset), "a");
    EXPECT_EQ(ref("p", PinNode::kClock), "-");
    // An equation is put on g by hand to reach the other message. The second run adds 5040 and
    // does not repeat 5038.
    pin("g").controls[PinNode::kPrimary].value = ControlRef::kVcc;
    propagateGlobalControls(ctx());
    EXPECT_EQ(newMessages(), (Lines{"5038 g", "5040 g"}));
}

TEST_F(PolarityControlsTest, MergeControlsFillsEachSideFromTheOther) {
    PinNode node, pinRecord;
    node.type = 2;
    node.controls[PinNode::kPrimary] = {3, ControlRef::kPolarity};
    node.controls[PinNode::kClock] = {4, ControlRef::kPolarity};
    node.controls[PinNode::kOutputEnable] = {5, 0};
    pinRecord.controls[PinNode::kReset] = {6, 0};
    pinRecord.flags |= PinNode::kSync;
    // Each record supplies what the other lacks: type 2, set 3 and clock 4 go from the node to the
    // pin, reset 6 and kSync from the pin to the node. The node is the first argument.
    EXPECT_EQ(mergeControls(node, pinRecord), 1);
    EXPECT_EQ(pinRecord.registerType(), 2u);
    EXPECT_EQ(pinRecord.controls[PinNode::kPrimary].value, 3);
    EXPECT_EQ(pinRecord.controls[PinNode::kClock].value, 4);
    EXPECT_EQ(pinRecord.controls[PinNode::kOutputEnable].value, ControlRef::kNone); // never merged
    EXPECT_EQ(node.controls[PinNode::kReset].value, 6);
    EXPECT_TRUE(node.flags & PinNode::kSync);
}

} // namespace
} // namespace vosk::testing
