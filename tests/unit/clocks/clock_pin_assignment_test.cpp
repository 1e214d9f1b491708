// Clock-pin assignment: the 5096 capacity message, a block's pin choice,
// demotion under "+G", and the VOSK865 pair for input-register clocks.
#include "clock_test_support.h"

namespace vosk {
namespace {

using clocktest::ClockTest;

// Builds on ClockTest with two shortcuts, one for registers tied to a block and one for clocks
// that must become global. Both only declare parts of the parsed design; pins are given out when a
// test calls normalize().
class ClockPinTest : public ClockTest {
protected:
    // A register in block 1 (A) clocked by the clock, true or complemented.
    void inBlockA(const std::string &name, uint16_t clock, bool complemented) {
        at(registered(name, clock, true, complemented)).block = 1;
    }
    // A clock forced global: it clocks a register with both preset and reset.
    uint16_t forcedClock(const std::string &name) {
        const uint16_t clock = input(name);
        // The same clock signal also serves as preset and reset. Having both controls on the
        // register is what forces the clock global, whatever its weight.
        const uint16_t reg = registered("R_" + name, clock);
        control(reg, PinNode::kPreset, term({clock}));
        control(reg, PinNode::kReset, term({clock}));
        return clock;
    }
};

TEST_F(ClockPinTest, MoreGlobalsThanPinsNamesThemUpTo70Characters) {
    // Four names come to 64 characters and five to 80. The fifth is still expected in full before
    // the dots, so the cut falls after the name that crosses 70, not before it.
    for (int i = 1; i <= 6; ++i)
        forcedClock("CLOCK_SIGNAL_00" + std::to_string(i)); // 16 characters
    normalize(835, true);
    const auto found = messagesNumbered(5096);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].substr(0, 14), "5096 6 | 4 | C");
    // messagesNumbered() keeps just the line with the message header, so wrapped names need the
    // raw log. The text must end at "List of", because the clock lists after it may name
    // CLOCK_SIGNAL_006 as well.
    const std::string log = logText();
    const size_t begin = log.find("z5096");
    const std::string text = log.substr(begin, log.find("List of", begin) - begin);
    EXPECT_NE(text.find("CLOCK_SIGNAL_005 ..."), std::string::npos);
    EXPECT_EQ(text.find("CLOCK_SIGNAL_006"), std::string::npos);
}

TEST_F(ClockPinTest, TwoClocksOfDifferentPolarityInOneBlockTakeBothPairs) {
    const uint16_t a = input("CA"), b = input("CB");
    inBlockA("RA", a, false);
    inBlockA("RB", b, true);
    normalize(835, true);
    const device &dev = clocktest::deviceFor(835);
    // Slots 0 and 2 each open a pair. CA, used true, ends with code 0, and CB, used complemented,
    // with code 1.
    const uint16_t slot0 = entryPinNumber(dev.clockPinTable()[0]), slot2 = entryPinNumber(dev.clockPinTable()[2]);
    EXPECT_EQ(gclocks(),
              (std::vector<std::string>{"CA:" + std::to_string(slot0) + ":0", "CB:" + std::to_string(slot2) + ":1"}));
    EXPECT_EQ(clockSlotFlags().used[0], 1);
    EXPECT_EQ(clockSlotFlags().used[2], 1);
}

TEST_F(ClockPinTest, OneClockWithBothPolaritiesNeedsNoChoice) {
    const uint16_t a = input("CA");
    inBlockA("R1", a, false);
    inBlockA("R2", a, true);
    normalize(835, true);
    // No block needed a choice; the balance step places the lone entry.
    ASSERT_EQ(gclocks().size(), 1u);
    // Code 3 stands for a clock used in both polarities. The pin number is left out of the
    // comparison.
    EXPECT_EQ(gclocks()[0].substr(gclocks()[0].size() - 2), ":3");
}

TEST_F(ClockPinTest, ThirdClockOfABlockIsDemotedOnlyUnderPlusG) {
    for (bool plusG : {true, false}) {
        TearDown();
        SetUp();
        // Block A gets three clocks: CA in both polarities, CB true and CC complemented. Under
        // "+G" CA gives way (class 2) and two entries remain; otherwise all three stay global.
        const uint16_t a = input("CA"), b = input("CB"), c = input("CC");
        inBlockA("R1", a, false);
        inBlockA("R2", a, true);
        inBlockA("R3", b, false);
        inBlockA("R4", c, true);
        OptionBlock::setBit(design_->options.optionWord1, OptionBlock::kClockPinsUnroutable, plusG);
        normalize(835, true);
        SCOPED_TRACE(plusG ? "+G" : "-G");
        EXPECT_EQ(object("CA").clockClass(), plusG ? 2 : 1);
        EXPECT_EQ(gclocks().size(), plusG ? 2u : 3u);
    }
}

TEST_F(ClockPinTest, Vosk865InputRegisterClockTakesPairOne) {
    const uint16_t data = input("P");
    const uint16_t inputClock = input("CI");
    const uint16_t sampled = inputRegister(data, "P_REG", inputClock);
    control(registered("Q", input("CM")), PinNode::kPrimary, term({sampled})); // keeps the input register in use
    normalize(865, true);
    const device &dev = clocktest::deviceFor(865);
    const auto &table = dev.clockPinTable();
    const std::string pair1 = std::to_string(entryPinNumber(table[2]));
    const std::string pair0 = std::to_string(entryPinNumber(table[0]));
    const auto entries = gclocks();
    ASSERT_EQ(entries.size(), 2u);
    // Cutting at the last colon drops the polarity code, leaving name and pin.
    EXPECT_EQ(entries[0].substr(0, entries[0].rfind(':')), "CI:" + pair1);
    EXPECT_EQ(entries[1].substr(0, entries[1].rfind(':')), "CM:" + pair0);
}

} // namespace
} // namespace vosk
