// Normalization checks: preplaced numbers and blocks, unreferenced pins and
// nodes with their reports, the empty design, a forced clock-rule severity,
// and controlTermPin.
#include "clock_test_support.h"
#include "fitter/core/norm_checks/check_support.h"
#include "fitter/output/assembly/control_term_pin.h"

namespace vosk {
namespace {

using clocktest::ClockTest;

class NormChecksTest : public ClockTest {
protected:
    // A buried register at the node number, clocked by a shared clock and
    // read by an output, so that it stays in the design.
    uint16_t nodeAt(const std::string &name, uint16_t number) {
        if (clock_ == kNoIndex)
            clock_ = input("CLK");
        const uint16_t n = registered(name, clock_, false);
        at(n).number = number;
        control(registered("READ_" + name, clock_), PinNode::kPrimary, term({n}));
        return n;
    }
    uint16_t clock_ = kNoIndex;
};

TEST_F(NormChecksTest, NodeNumbersUpToTheLastNodeOfTheDevice) {
    // With FIRSTNONGLOBALNODE 5 the nodes run from 4 to 4 + the node count.
    device dev(835, std::string(VOSK_RUN_DIR) + "/");
    struct Case {
        uint16_t firstNode;
        uint16_t number;
        bool refused;
    };
    const uint16_t count = dev.nodeCount();
    const Case cases[] = {
        {2, uint16_t(count + 1), false}, {2, uint16_t(count + 2), true},  {5, uint16_t(count + 4), false},
        {5, uint16_t(count + 5), true},  {2, uint16_t(1024 + 100), true}, // does not fit the placement record
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        dev.setFirstNodeNumber(c.firstNode);
        nodeAt("N", c.number);
        normalizeOn(dev);
        SCOPED_TRACE(std::to_string(c.firstNode) + "/" + std::to_string(c.number));
        EXPECT_EQ(messagesNumbered(5042).size(), c.refused ? 1u : 0u);
        EXPECT_EQ(object("N").number(), c.refused ? 0 : c.number);
    }
}

TEST_F(NormChecksTest, PinNumberUsedTwiceIsReportedOnceAndKept) {
    const uint16_t a = input("A", 5), b = input("B", 5);
    registered("R", a);
    control(registered("S", b), PinNode::kPrimary, term({b}));
    normalize(835, true);
    EXPECT_EQ(messagesNumbered(5074), std::vector<std::string>{"5074 B"});
    EXPECT_EQ(object("A").number(), 5);
    EXPECT_EQ(object("B").number(), 5);
}

TEST_F(NormChecksTest, BlocksFollowNumbersAndForeignLettersAreReportedOnce) {
    const device &dev = clocktest::deviceFor(835);
    const uint16_t clock = input("CLK");
    at(registered("Q1", clock)).block = 17; // letter Q: VOSK835 has 8 blocks
    at(registered("Q2", clock)).block = 17;
    const uint16_t own = uint16_t(dev.blockOfIoPin(3) + 1);
    const uint16_t wrong = uint16_t(own % dev.blockCount() + 1);
    const uint16_t placed = registered("PLACED", clock);
    at(placed).number = 3;
    at(placed).block = uint8_t(wrong);
    normalize(835, true);
    EXPECT_EQ(messagesNumbered(5078), std::vector<std::string>{"5078 Q"});
    const auto moved = messagesNumbered(5095);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], std::string("5095 PLACED | 3 (Pin) | ") + normchecks::blockLetter(wrong));
    EXPECT_EQ(object("PLACED").block(), own);
    EXPECT_EQ(at(placed).block, own);
    EXPECT_EQ(object("Q1").block(), 0);
    EXPECT_EQ(normchecks::blockLetter(0), '?'); // a block the device has not
}

TEST_F(NormChecksTest, UnusedPinsAreDiscardedPassAfterPass) {
    const uint16_t fed = input("FEDONLY");
    const uint16_t node = pinNode("DEADNODE", false); // an equation nobody reads
    signalOf(node);
    control(node, PinNode::kPrimary, term({fed}));
    for (int i = 1; i <= 7; ++i)
        pinNode("UNUSED_P" + std::to_string(i) + "X", true); // 10 characters each
    registered("KEEP", input("CLK"));
    normalize(835, true);
    EXPECT_FALSE(hasObject("DEADNODE"));
    EXPECT_FALSE(hasObject("FEDONLY")); // only the removed node read it
    EXPECT_TRUE(at(fed).flags & PinNode::kDiscarded);
    const std::string log = logText();
    EXPECT_NE(log.find("|> INFO z5073 - - discarded\nFEDONLY UNUSED_P1X UNUSED_P2X UNUSED_P3X UNUSED_P4X UNUSED_P5X \n"
                       "UNUSED_P6X UNUSED_P7X \n"),
              std::string::npos);
    EXPECT_NE(log.find("|> INFO z5071 - - discarded\nDEADNODE \n"), std::string::npos);
    EXPECT_EQ(messagesNumbered(5073).size(), 1u);
}

TEST_F(NormChecksTest, DesignWithoutReferencedSignalsEndsTheRun) {
    pinNode("ALONE", true);
    normalize(835, true);
    EXPECT_EQ(lastResult(), kNoReferencedSignals);
    EXPECT_NE(logText().find("Check clock rules\n*** ERROR Design without referenced signals.\n\n"), std::string::npos);
    EXPECT_EQ(logText().find("List of"), std::string::npos);
}

TEST_F(NormChecksTest, ClockWithInputRegisterOnAClockPinIsAnError) {
    const device &dev = clocktest::deviceFor(865);
    const uint16_t clockPin = entryPinNumber(dev.clockPinTable()[0]);
    ASSERT_FALSE(dev.isDedicatedInput(clockPin));
    const uint16_t clock = input("CLK", clockPin);
    const uint16_t sampled = inputRegister(clock, "CLK_REG", clock);
    control(registered("R", clock), PinNode::kPrimary, term({sampled}));
    normalize(865, true);
    const auto all = messages(true);
    EXPECT_NE(std::find(all.begin(), all.end(), "ERROR 5052 CLK"), all.end());
}

TEST_F(NormChecksTest, ControlTermPinGivesThePinAndTheEffectivePolarity) {
    const uint16_t clk = input("CLK", 20), inverted = input("INV", 41), other = input("OTHER");
    registered("TRUE", clk);
    registered("COMPLEMENT", inverted, true, true);
    control(registered("TWO", clk), PinNode::kClock, term({clk, other}));
    registered("BYNODE", registered("BURIED", clk, false));
    normalize(835);
    auto clockOf = [&](const char *name) { return object(name).macrocell()->clockTerm(); };
    struct Case {
        uint16_t term;
        uint16_t pin;
        uint16_t polarityOut; // for a flag of 1 going in
    };
    const Case cases[] = {
        {clockOf("TRUE"), 20, 0},       // complement bit clear: the flag turns round
        {clockOf("COMPLEMENT"), 41, 1}, // complement bit set: kept
        {clockOf("TWO"), 0, 1},         // two signals: no pin
        {clockOf("BYNODE"), 0, 1},      // a buried node is no pin
        {dsgn_->termCount(), 0, 1},     // out of range: 5048
        {kTermNone, 0, 1},              // no signal: 5048
    };
    for (const Case &c : cases) {
        uint16_t polarity = 1;
        EXPECT_EQ(controlTermPin(*dsgn_, polarity, c.term), c.pin) << c.term;
        EXPECT_EQ(polarity, c.polarityOut) << c.term;
    }
    uint16_t other2 = 2;
    controlTermPin(*dsgn_, other2, clockOf("TRUE"));
    EXPECT_EQ(other2, 0); // any nonzero flag becomes 0
    EXPECT_EQ(messagesNumbered(5048).size(), 2u);
}

} // namespace
} // namespace vosk
