// Global-clock selection: weights and the "J=" capacity, forced and
// excluded clocks, the GCLOCK list, and the two log lists.
#include "clock_test_support.h"

namespace vosk {
namespace {

using clocktest::ClockTest;

// Builds on ClockTest with helpers that set the two inputs of the ranking: how many registers each
// clock drives, and how far "J=" cuts the number of places. Both must be set before normalize(),
// which runs the selection.
class ClockSelectionTest : public ClockTest {
protected:
    // Clock pins C1..Cn, clock i driving uses[i] registers.
    void clocksWithUses(const std::vector<int> &uses) {
        // The clocks are made before any register, so C1 to Cn get rising indexes in name order,
        // which decides ties. One counter names all registers: uses {1, 3, 2} give R1 to C1, R2 to
        // R4 to C2, and R5 and R6 to C3.
        std::vector<uint16_t> clocks;
        for (size_t i = 0; i < uses.size(); ++i)
            clocks.push_back(input("C" + std::to_string(i + 1)));
        int r = 0;
        for (size_t i = 0; i < uses.size(); ++i)
            for (int u = 0; u < uses[i]; ++u)
                registered("R" + std::to_string(++r), clocks[i]);
    }
    void setReduction(unsigned j) {
        OptionBlock::setField(design_->options.optionWord1, OptionBlock::kGlobalClockReductionShift, 2, j);
    }
};

TEST_F(ClockSelectionTest, CandidatesByWeightWithinTheReducedCapacity) {
    struct Case {
        unsigned reduction;
        std::vector<int> uses;
        std::vector<uint16_t> classes; // clockClass of C1..Cn
    };
    // The expected classes fit four places less J. J=2 leaves two, taken by C2 (3 registers) and
    // C3 (2), so C1 falls to class 2. J=3 leaves one, and C1 and C2 tie for it with 2 each.
    const Case cases[] = {
        {0, {1, 3, 2}, {1, 1, 1}},
        {2, {1, 3, 2}, {2, 1, 1}},
        {3, {2, 2, 1}, {1, 2, 2}}, // equal weights: the lower index takes the one place
    };
    for (const Case &c : cases) {
        // The cases share one test body, so each pass replaces the design and the log. SetUp()
        // comes last, which leaves a fixture for the framework's own TearDown().
        TearDown();
        SetUp();
        clocksWithUses(c.uses);
        setReduction(c.reduction);
        normalize(835);
        for (size_t i = 0; i < c.uses.size(); ++i) {
            placeObj &clock = object("C" + std::to_string(i + 1));
            SCOPED_TRACE("J=" + std::to_string(c.reduction) + " C" + std::to_string(i + 1));
            EXPECT_EQ(clock.clockClass(), c.classes[i]);
            // The count is 1 even for a clock driving three registers, so it is not the weight
            // used for ranking.
            EXPECT_EQ(clock.useCount(), 1);
            if (c.classes[i] == 1)
                EXPECT_EQ(clock.globalReasons(), kChosenByWeight);
            else
                EXPECT_EQ(clock.nonGlobalReasons(), kCapacityExceeded);
        }
    }
}

TEST_F(ClockSelectionTest, ForcedAndExcludedClocks) {
    const uint16_t atPin = input("ATPIN", 41);  // a clock-capable pin
    const uint16_t offPin = input("OFFPIN", 5); // an I/O pin
    const uint16_t open = input("OPEN");
    // EQ and BURIED are register outputs used as clocks, one on a pin and one buried. OPEN clocks
    // both besides its own register, so it has three uses and still gets no place.
    const uint16_t withEquation = registered("EQ", open);
    const uint16_t buried = registered("BURIED", open, false);
    const uint16_t synchronous = input("SYNC");
    for (uint16_t clock : {atPin, offPin, open, withEquation, buried})
        registered("R" + std::string(at(clock).name), clock);
    // SYNC is forced by its register having both preset and reset, though neither is driven by
    // SYNC itself.
    const uint16_t both = registered("BOTH", synchronous);
    control(both, PinNode::kPreset, term({open}));
    control(both, PinNode::kReset, term({offPin}));
    setReduction(3); // one place: taken by the forced clocks already

    normalize(835);
    struct Expect {
        const char *name;
        uint16_t clockClass;
        uint16_t globalReasons;
        uint16_t nonGlobalReasons;
    };
    // J=3 leaves one place, yet ATPIN and SYNC are both global: forced clocks are not held to the
    // reduced capacity. Reasons are compared whole, so BURIED must show kIsNode alone although it
    // has an equation too.
    const Expect expected[] = {
        {"ATPIN", 1, kAtClockPin, 0},      {"OFFPIN", 2, 0, kPreplacedOffClockPin},
        {"OPEN", 2, 0, kCapacityExceeded}, {"EQ", 2, 0, kHasEquation},
        {"BURIED", 2, 0, kIsNode},         {"SYNC", 1, kSetAndReset, 0},
    };
    for (const Expect &e : expected) {
        placeObj &p = object(e.name);
        EXPECT_EQ(p.clockClass(), e.clockClass) << e.name;
        EXPECT_EQ(p.globalReasons(), e.globalReasons) << e.name;
        EXPECT_EQ(p.nonGlobalReasons(), e.nonGlobalReasons) << e.name;
    }
}

TEST_F(ClockSelectionTest, GclockListOnlyWhereTheDeviceHonoursIt) {
    for (uint16_t deviceNumber : {835, 845, 865}) {
        TearDown();
        SetUp();
        clocksWithUses({1, 1});
        // Naming C2 alone makes C1 the clock outside the list. Both drive one register, so weight
        // cannot explain a difference between them.
        design_->clocks.findOrAdd("C2");
        normalize(deviceNumber, true);
        const std::string log = logText();
        SCOPED_TRACE(deviceNumber);
        if (deviceNumber == 865) {
            EXPECT_EQ(object("C1").clockClass(), 1);
            EXPECT_EQ(object("C2").clockClass(), 1);
            // The search is case-sensitive and the two messages spell the word differently, so
            // both spellings must be absent.
            EXPECT_EQ(log.find("Gclock list"), std::string::npos);
            EXPECT_EQ(log.find("GCLOCK list"), std::string::npos);
        } else {
            EXPECT_EQ(object("C1").clockClass(), 2);
            EXPECT_EQ(object("C1").nonGlobalReasons(), kNotInGclockList);
            EXPECT_EQ(object("C2").clockClass(), 1);
            // Name and message are matched as one string, which ties the reason to its clock.
            EXPECT_NE(log.find("   C1:\n|> INFO z5107 - is not defined in Gclock list."), std::string::npos);
            EXPECT_NE(log.find("   C2:\n|> INFO z5107 - Is a member of GCLOCK list in the PLA file."),
                      std::string::npos);
        }
    }
}

TEST_F(ClockSelectionTest, ListsShowReasonsAndNone) {
    clocksWithUses({2});
    normalize(835, true);
    const std::string log = logText();
    EXPECT_NE(log.find("\nList of global clocks:\n   C1:\n|> INFO z5107 - Is not forced to be global.\n"),
              std::string::npos);
    // The heading appears even when no clock is non-global, with "None." in place of entries.
    EXPECT_NE(log.find("\nList of non-global clocks:\n   None.\n"), std::string::npos);
}

} // namespace
} // namespace vosk
