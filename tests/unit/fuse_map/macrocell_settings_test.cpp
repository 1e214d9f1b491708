// Macrocell clocks, controls and polarity on designs read and prepared by
// the core: block clock lines, individual control with a product-term clock
// and its once-per-block report, and the set/reset polarity fuse.

#include "tests/unit/fuse_map/fuse_test_support.h"

namespace vosk::fusetest {
namespace {

using Messages = std::vector<std::string>;

// One register q clocked by the clock column c; clk is the default clock
// pin 20 of the VOSK835, d a plain I/O pin.
std::string clockedDesign(const char *clockRow) {
    // The fixed row feeds d to the D inputs of both q and r. clockRow supplies the second of the
    // two rows announced by ".p 2", so it must be exactly one row: "1-- ~1~1" clocks both
    // registers from clk, "0-- ~1~1" from its complement.
    return std::string("#ZAQ DEVICE VOSK835\n#ZAQ PIN clk:20 d:3 q:4 r:5\n.type f\n.i 3\n.o 4\n.ilb clk d q.FB\n"
                       ".ob q.D q.C r.D r.C\n.p 2\n-1- 1~1~\n") +
           clockRow + "\n.e\n";
}

// A test calls setUpBlock once per block and then clockCell for each register of it. The
// reported-pin marks carry over between those cells, which is what the once-per-block checks rely
// on.
class ClockTest : public DesignFuseTest {
protected:
    // The block-wide settings of block A with the clock use, then the
    // macrocell steps up to the clock choice for the object on cell c.
    void clockCell(const std::string &name, uint16_t c) {
        // Needs setUpBlock first. The defaults come before the control check, and the clock is
        // chosen last because the choice depends on whether the cell has individual control.
        asm_fuse_form &f = *form_;
        f.curObject = &object(name);
        f.curRegister = f.curObject->macrocell();
        ASSERT_NE(f.curRegister, nullptr);
        f.curCell = c;
        f.cellDefaults(1);
        f.checkIndividualControl();
        f.chooseCellClock();
    }
    // The form keeps the address of use, so the caller's object must live as long as cells are
    // being set. A test may change use and call this again to start another block.
    void setUpBlock(BlockClockUse &use) {
        asm_fuse_form &f = *form_;
        f.curBlock = 0;
        f.curClockUse = &use;
        // The block's input list offers clk and d, the two signals a product-term clock in these
        // designs can come from.
        inputs_[0] = {0, 0, objectOf("clk"), 0, 0};
        inputs_[1] = {1, 0, objectOf("d"), 0, 0};
        f.curInputs = &inputs_;
        f.defaultClock = 1;
        f.globalClockObject[0] = int16_t(objectOf("clk"));
        // Forgetting the pins already reported makes this a new block for message 5088.
        std::fill(f.reportedClockPins.begin(), f.reportedClockPins.end(), 0);
        // Checked before the drain at the end, while an error from reading the design would still
        // show in the log text.
        EXPECT_EQ(msgSys().errorCount(), 0) << log_->text();
        f.setClusterSteering();
        f.setSharedControls();
        messages();
    }
    SegArray<array_input> inputs_;
};

// Checks the table from clock pin, polarity and block clock code to a clock line, where 1000 means
// that the block offers no line.
TEST_F(ClockTest, BlockClockIndexes) {
    read(clockedDesign("1-- ~1~1"), 835);
    asm_fuse_form &f = *form_;
    BlockClockUse use = newBlockClockUse();
    f.curClockUse = &use;
    for (int c = 0; c < 4; ++c)
        f.globalClockObject[c] = 0;
    const uint16_t pins[] = {20, 41, 62, 83};
    struct Case {
        uint16_t code, polarity;
        uint16_t lines[4]; // per clock-pin index
    };
    for (const Case &c : std::vector<Case>{{1, 1, {0, 1, 2, 3}},
                                           {1, 0, {1, 0, 3, 2}},
                                           {2, 1, {0, 1, 2, 3}},
                                           {2, 0, {1000, 1000, 1000, 1000}},
                                           {3, 0, {1, 0, 3, 2}},
                                           {0, 1, {1000, 1000, 1000, 1000}}}) {
        std::fill(std::begin(use.clockCode), std::end(use.clockCode), int16_t(c.code));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(f.blockClockIndex(pins[k], c.polarity), c.lines[k]) << c.code << "/" << c.polarity << "/" << k;
    }
    f.globalClockObject[2] = -1;
    EXPECT_EQ(f.blockClockIndex(62, 1), 1000);
    EXPECT_EQ(messages(), Messages{});
    // Polarity is 0 or 1; a 2 is reported as 4501.
    f.blockClockIndex(20, 2);
    EXPECT_EQ(messages(), Messages{"4501"});
}

// A clock literal in the complement on a block that offers the pin only in
// the true polarity: individual control, a product-term clock, one report.
TEST_F(ClockTest, PolarityTheBlockDoesNotOfferTakesAProductTermClock) {
    read(clockedDesign("0-- ~1~1"), 835);
    BlockClockUse use = newBlockClockUse();
    // Code 2 offers the first clock pin in polarity 1 alone, while the design asks for the
    // complement.
    use[0] = 2;
    setUpBlock(use);
    asm_fuse_form &f = *form_;
    clockCell("q", 0);
    EXPECT_EQ(f.curRegister->individualControl(), 1);
    EXPECT_EQ(f.testCellFuseC(0, 0), 0);
    // The clock term takes the B side of this row and leaves the A side empty.
    const uint16_t clockRow = f.clusterRow(0, 1);
    EXPECT_EQ(f.rowTermB[clockRow], f.curRegister->clockTerm());
    EXPECT_EQ(f.rowTermA[clockRow], fuse_form::kNone);
    EXPECT_EQ(f.cell(0, 0).clockChoice, 0);
    EXPECT_EQ(f.testFuse(f.arrayFuse(0, clockRow, 0, 1)), 0); // the complemented clock line
    const Messages m = messages();
    ASSERT_EQ(m.size(), 1u) << log_->text();
    EXPECT_EQ(m[0], "5088 in block A. Clock is clk (Pin 20).");
    // The second register falls back to a product-term clock just as q did, but the pin is already
    // marked for this block and no message follows.
    clockCell("r", 1);
    EXPECT_EQ(messages(), Messages{});
    EXPECT_EQ(f.curRegister->individualControl(), 1);

    // The same literal on a block with both polarities uses the block clock.
    use[0] = 1;
    // Setting up the block again clears the report marks, so the silence below proves that the
    // block clock was used and not that a repeated message was held back.
    setUpBlock(use);
    clockCell("q", 2);
    EXPECT_EQ(f.curRegister->individualControl(), 0);
    EXPECT_EQ(f.cell(0, 2).clockChoice, 2); // line 1 of pair 0
    EXPECT_EQ(messages(), Messages{});
}

TEST_F(ClockTest, NonClockPinReportedOncePerBlock) {
    read(clockedDesign("-1- ~1~1"), 835);
    BlockClockUse use = newBlockClockUse();
    // Both polarities of the clock pin are on offer here, so the fallback comes from d being no
    // clock pin at all.
    use[0] = 1;
    setUpBlock(use);
    clockCell("q", 0);
    const Messages m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], "5088 in block A. Clock is d (Pin 3).");
    clockCell("r", 1);
    EXPECT_EQ(messages(), Messages{});
    EXPECT_EQ(form_->curRegister->individualControl(), 1);
}

// Runs the polarity choice directly on cell 0, with hand-set shared terms A and B and the
// register's own set and reset terms.
TEST_F(ClockTest, SetResetPolarityAgainstTheSharedTerms) {
    read(clockedDesign("1-- ~1~1"), 835);
    asm_fuse_form &f = *form_;
    placeObj &q = object("q");
    registerRec &reg = *q.macrocell();
    f.curObject = &q;
    f.curRegister = &reg;
    f.curBlock = 0;
    f.curCell = 0;
    // Individual control is off, so the register's set and reset have to come from the block's
    // shared terms.
    reg.setIndividualControl(0);
    reg.setKind(2);
    q.setXorPolarity(false);
    struct Case {
        uint16_t a, b, set, reset;
        bool compatible; // "+C"
        int fuseD;       // -1: message 4514
    };
    // With A=5 and B=6, set on B and reset on A gives fuse 1, and the opposite gives 0; the +C
    // option inverts both. A set term of 2 leaves the decision to reset: 5 gives 1, 6 gives 0. A
    // set term of 7 matches neither shared term, so message 4514 comes and the fuse stays 0.
    for (const Case &c : std::vector<Case>{{5, 6, 6, 5, false, 1},
                                           {5, 6, 5, 6, false, 0},
                                           {5, 6, 6, 5, true, 0},
                                           {5, 6, 5, 6, true, 1},
                                           {0, 0, 2, 2, false, 1},
                                           {5, 6, 2, 5, false, 1},
                                           {5, 6, 2, 6, false, 0},
                                           {5, 6, 7, 2, false, -1}}) {
        f.sharedTermA = c.a, f.sharedTermB = c.b;
        reg.setSetTerm(c.set);
        reg.setResetTerm(c.reset);
        OptionBlock::setBit(parsed_->options.optionWord1, OptionBlock::kSetResetCompatible, c.compatible);
        // The cell goes back to its defaults for each row of the table, before the choice is made.
        f.cellDefaults(1);
        f.chooseSetResetPolarity();
        const std::string at = std::to_string(c.set) + "/" + std::to_string(c.reset) + (c.compatible ? " +C" : "");
        if (c.fuseD < 0) {
            EXPECT_EQ(messages(), Messages{"4514"}) << at;
            EXPECT_EQ(f.testCellFuseD(0, 0), 0) << at;
        } else {
            EXPECT_EQ(messages(), Messages{}) << at;
            EXPECT_EQ(f.testCellFuseD(0, 0), c.fuseD) << at;
        }
    }
}

} // namespace
} // namespace vosk::fusetest

namespace vosk::fusetest {
namespace {

TEST_F(ClockTest, BlockObjectsAndRoutedInputs) {
    read(clockedDesign("1-- ~1~1"), 835);
    asm_fuse_form &f = *form_;
    // An object's block number counts from 1 and curBlock from 0, so 1 here is the block collected
    // with curBlock 0.
    for (const char *name : {"d", "q", "r"})
        object(name).setBlock(1);
    // The clock class puts clk into the global clock table and makes it the default clock; it does
    // not join the block's list, which stays at three.
    object("clk").setClockClass(1);
    object("q").macrocell()->setNumber(10);
    f.curBlock = 0;
    f.collectBlockObjects();
    EXPECT_EQ(f.listCount, 3);
    std::vector<uint16_t> listed;
    forEachValid(f.blockObjects, [&](uint16_t, uint16_t &object) { listed.push_back(object); });
    EXPECT_EQ(listed, (std::vector<uint16_t>{objectOf("d"), objectOf("q"), objectOf("r")}));
    EXPECT_EQ(f.globalClockObject[0], objectOf("clk"));
    EXPECT_EQ(f.defaultClock, 1);
    f.curBlock = 1;
    // The count starts afresh with each collection: nothing was placed in the second block, and
    // the three from before are gone.
    f.collectBlockObjects();
    EXPECT_EQ(f.listCount, 0);
    EXPECT_EQ(messages(), Messages{});

    const device &dev = test::runTreeDevice(835);
    // A last argument of 0 looks up a pin and 1 a macrocell number, so q is found both as pin 4
    // and as node 10.
    EXPECT_EQ(placeObjOfInput(*dsgn_, dev, 20, 0), objectOf("clk"));
    EXPECT_EQ(placeObjOfInput(*dsgn_, dev, 4, 0), objectOf("q"));
    EXPECT_EQ(placeObjOfInput(*dsgn_, dev, 10, 1), objectOf("q"));
    EXPECT_EQ(messages(), Messages{});
    // A failed lookup returns 1000 and reports 4544. Number 4 is q's pin but no macrocell's
    // number, so it fails as a node; kind 3 is reported as a node too.
    EXPECT_EQ(placeObjOfInput(*dsgn_, dev, 99, 0), 1000);
    EXPECT_EQ(placeObjOfInput(*dsgn_, dev, 4, 1), 1000);
    EXPECT_EQ(placeObjOfInput(*dsgn_, dev, 4, 3), 1000);
    EXPECT_EQ(messages(), (Messages{"4544 Pin 99", "4544 Node 4", "4544 Node 4"}));
}

} // namespace
} // namespace vosk::fusetest
