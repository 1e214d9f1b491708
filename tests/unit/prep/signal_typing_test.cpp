// Signal typing: register types and references from the output suffixes,
// the clean-up passes, and the pin pairings a device without input
// registers cannot hold.
#include "prep_fixture.h"

namespace vosk::testing {
namespace {

using SignalTypingTest = PrepTest;

// The .o count is the number of spaces in ob plus one, so "y.D y.C" gives 2; names must be parted
// by exactly one space. rows must end in a newline, since .e is appended directly.
std::string design(const std::string &ob, const std::string &phase, const std::string &rows, int rowCount) {
    return "#ZAQ PIN a:2 b:3 c:5 y:4\n.type f\n.i 3\n.o " + std::to_string(std::count(ob.begin(), ob.end(), ' ') + 1) +
           "\n.ilb a b c\n.ob " + ob + "\n.phase " + phase + "\n.p " + std::to_string(rowCount) + "\n" + rows + ".e\n";
}

TEST_F(SignalTypingTest, SuffixesGiveRegisterTypesAndReferences) {
    struct Case {
        const char *ob;
        const char *rows; // one row per output, output i set in row i
        unsigned type;
        const char *primary, *clock, *reset;
        Lines messages;
    };
    // Types seen here: 1 combinatorial, 2 D, 3 T, 4 latch, and 0 once all equations are gone. Of
    // two clocks the first column stays: .C keeps b and .CP brings 5069. In the .LE and .D case
    // the term of .LE, b, becomes the clock of a D register.
    const Case cases[] = {
        {"y.D y.C", "1-- 1~\n-1- ~1\n", 2, "a", "b", "-", {}},
        {"y.D y.C y.CP", "1-- 1~~\n-1- ~1~\n--1 ~~1\n", 2, "a", "b", "-", {"5069 y"}},
        {"y.J y.C", "1-- 1~\n-1- ~1\n", 0, "-", "-", "-", {"5090 y"}},
        {"y.XORR_T", "1-- 1\n", 3, "a", "-", "-", {}},
        {"y.XORR_FB", "1-- 1\n", 1, "a", "-", "-", {}},
        {"y.XORR_LE", "1-- 1\n", 4, "a", "-", "-", {}},
        {"y.T y.C", "1-- 1~\n-1- ~1\n", 3, "a", "b", "-", {}},
        {"y.G y.C", "1-- 1~\n-1- ~1\n", 4, "a", "b", "-", {}},
        {"y.LE y.D", "-1- 1~\n1-- ~1\n", 2, "a", "b", "-", {}}, // a latch only for another tool's input
        {"y.REG y.C y.RE", "1-- 1~~\n-1- ~1~\n--1 ~~1\n", 2, "a", "b", "c", {}},
        {"y y.RE", "1-- 1~\n-1- ~1\n", 1, "a", "-", "-", {"5092 y of type combinatorial - discarded"}},
        {"y.C", "1-- 1\n", 0, "-", "-", "-", {"5063 y with no defining equation - discarding all equations"}},
        {"y", "--- 1\n", 1, "VCC", "-", "-", {}}, // a term without literals is always true
        {"y", "1-- 0\n", 1, "GND", "-", "-", {}}, // no row sets the on-set
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ob);
        const std::string ob = c.ob;
        const int outputs = int(std::count(ob.begin(), ob.end(), ' ')) + 1;
        std::string rows = c.rows;
        // The row count comes from the newlines in rows, so each row must end in one. The phase
        // string gets a 1 for every output.
        read(design(ob, std::string(size_t(outputs), '1'), rows, int(std::count(rows.begin(), rows.end(), '\n'))));
        prepareToTyping();
        EXPECT_EQ(pin("y").registerType(), c.type);
        EXPECT_EQ(ref("y", PinNode::kPrimary), c.primary);
        EXPECT_EQ(ref("y", PinNode::kClock), c.clock);
        EXPECT_EQ(ref("y", PinNode::kReset), c.reset);
        // The lists are compared whole, so a case with an empty list also requires that typing
        // stays silent.
        EXPECT_EQ(newMessages(), c.messages);
    }
}

TEST_F(SignalTypingTest, ConstantEquationsCarryTheirMarks) {
    // y's row has no literal and so is always true. z's only row carries a 0, which adds nothing
    // to its on-set and leaves GND. The marks sit in the flags next to the value and must agree
    // with it.
    read(design("y z", "11", "--- 1~\n1-- ~0\n", 2));
    prepareToTyping();
    EXPECT_TRUE(pin("y").controls[PinNode::kPrimary].flags & ControlRef::kVccMark);
    EXPECT_EQ(ref("z", PinNode::kPrimary), "GND");
    EXPECT_TRUE(pin("z").controls[PinNode::kPrimary].flags & ControlRef::kGndMark);
}

TEST_F(SignalTypingTest, TypeFrWithPhaseClearTakesTheOffSet) {
    std::string text = design("y", "0", "1-- 1\n-1- 0\n", 2);
    // ".type f" is 7 characters long, so the newline after it stays in place.
    text.replace(text.find(".type f"), 7, ".type fr");
    read(text);
    prepareToTyping();
    // Row 1 puts a into the on-set and row 2 puts b into the off-set. With type fr and phase 0 the
    // off-set is the one used, hence b.
    EXPECT_EQ(ref("y", PinNode::kPrimary), "b");
    EXPECT_FALSE(pin("y").controls[PinNode::kPrimary].flags & ControlRef::kPolarity);
}

TEST_F(SignalTypingTest, XorTermOfTwoProductTermsIsReported) {
    // The last two rows both set y.XORL_T, which makes its set b + c. The message does not shorten
    // it: both terms are still there afterwards.
    read(design("y y.XORL_T", "11", "1-- 1~\n-1- ~1\n--1 ~1\n", 3));
    prepareToTyping();
    EXPECT_EQ(ref("y", PinNode::kXor), "b + c");
    EXPECT_EQ(newMessages(), Lines{"5046 y"});
}

TEST_F(SignalTypingTest, OutputEnableOnANodeIsReportedAndKept) {
    read("#ZAQ PIN a:2 b:3\n#ZAQ NODE n\n.type f\n.i 2\n.o 2\n.ilb a b\n.ob n n.OE\n.phase 11\n.p 2\n"
         "1- 1~\n-1 ~1\n.e\n");
    prepareToTyping();
    // Unlike the reset on a combinatorial output, which 5092 discards, this reference survives its
    // message.
    EXPECT_EQ(ref("n", PinNode::kOutputEnable), "b");
    EXPECT_EQ(newMessages(), Lines{"5045 n"});
}

TEST_F(SignalTypingTest, GlobalNodeKeepsItsResetWithoutEquation) {
    // For an ordinary output, controls without an equation bring 5063 and are thrown away, as with
    // y.C alone in the table above. The global node g is exempt and keeps its reset without a
    // message.
    read("#ZAQ PIN a:2\n#ZAQ NODE g:1\n.type f\n.i 1\n.o 1\n.ilb a\n.ob g.RE\n.phase 1\n.p 1\n1 1\n.e\n");
    prepareToTyping();
    EXPECT_EQ(ref("g", PinNode::kReset), "a");
    EXPECT_EQ(newMessages(), Lines{});
}

TEST_F(SignalTypingTest, EquationlessNodeReadByLogicIsMarkedAsInput) {
    // n appears in .ilb but has no output column, so it has no equation of its own; the term a*n
    // is what reads it.
    read("#ZAQ PIN a:2 y:4\n#ZAQ NODE n\n.type f\n.i 2\n.o 1\n.ilb a n\n.ob y\n.phase 1\n.p 1\n11 1\n.e\n");
    prepareToTyping();
    // kLogicInput is a bit in the type byte beside the register type, so it is tested with a mask.
    EXPECT_TRUE(pin("n").type & PinNode::kLogicInput);
    EXPECT_TRUE(pin("a").type & PinNode::kLogicInput);  // pins read by logic count as well
    EXPECT_FALSE(pin("y").type & PinNode::kLogicInput); // it has an equation
}

TEST_F(SignalTypingTest, PinPairingsAreDroppedOnlyWithoutInputRegisters) {
    const std::string body = "#ZAQ PIN a:2/an b:3/bn y:4\n.type f\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n.p 1\n"
                             "11 1\n.e\n";
    // The text names its device, which keeps read() from putting its default DEVICE line in front.
    read("#ZAQ DEVICE VOSK755\n" + body);
    ASSERT_FALSE(dev().hasInputRegisters());
    prepareToTyping();
    // One message for each pair, although the link is stored in both partners.
    EXPECT_EQ(newMessages(), (Lines{"5029 a an - discard pairing", "5029 b bn - discard pairing"}));
    // Both ends have to be cleared, or one PinNode would still point at a partner that no longer
    // points back. The flag on a records that a pairing was there.
    EXPECT_EQ(pin("a").pinPair, kNoIndex);
    EXPECT_EQ(pin("an").pinPair, kNoIndex);
    EXPECT_TRUE(pin("a").flags & PinNode::kPairingDropped);

    // The same body on the other device, so the different outcome can come only from
    // hasInputRegisters().
    read("#ZAQ DEVICE VOSK835\n" + body);
    ASSERT_TRUE(dev().hasInputRegisters());
    prepareToTyping();
    EXPECT_EQ(newMessages(), Lines{});
    EXPECT_EQ(pin("a").pinPair, d().pins.find("an"));
}

} // namespace
} // namespace vosk::testing
