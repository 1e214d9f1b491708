/*
 * Checks the questions a block and its device answer during placement: which output-enable term a
 * signal may use, whether the clusters cover the terms, which pin types suit a signal, and whether
 * a snapshot restores the state. Most tests first load a small device from a text, then add
 * signals and set the slots by hand, with no placement run. The engine owns the table and the
 * device, while the fixture keeps shortcuts to the device and its block, which a new load
 * replaces. Faults show up as reported lines, which fresh() hands over for comparison.
 */
#include "model_fixture.h"

namespace vosk::test {
namespace {

// One block of four macrocells and two I/O pins with an output-enable data
// set of two terms: macrocells may use {0,1}, {0}, {1}, {1,0}; pin 0 only
// term 0, pin 1 terms 0 and 1.
std::string oeDevice(const char *termGroup = "2 1 0 1 1") {
    // The term group is the one part a test can swap; "0" gives a data set without terms.
    return std::string("3 1  2 0 0  2 0 1  0  2 0 1 ") + " 3 23 2 1 1 1 1 1 1 1" + "  0 " + termGroup +
           " 4 2 0 1 1 0 1 1 2 1 0  0  2 1 0 2 0 1  -200" + "  3 0 0 0  3 0 0 0  5" + "  1 0  1 1" + "  2 0 1" +
           "  1 1 0 5" + "  1 0 1 1 9" +
           "  0 2 2 0 0 1 2 0 1  0  4  0 4 2 1 0 0 0 0  0 4 2 1 0 0 0 0  0 4 2 1 1 0 0 0  0 4 2 1 1 0 0 0"
           "  0 1  1 0  1 8000  1 0  2 8000 0" +
           "  1 4 2";
}

class BlockQueriesTest : public ModelTest {
protected:
    void load(const std::string &text) {
        ModelTest::text(text);
        // The table and the device read from the same scanner one after the other, so the table
        // has to be read first for the device to start at the right number.
        engine.table = std::make_unique<Device_Data_TBL>(engine.reporter);
        engine.table->read(engine.scanner);
        engine.device = std::make_unique<VOSK_Device>(engine);
        engine.device->readDevFile(engine.scanner, 2);
        ASSERT_EQ(fresh(), Lines{});
        dev = engine.device.get();
        block = &dev->blocks[0];
    }
    // Signals with the same oeKey share one output-enable equation; the steering tests pass -1 for
    // a signal without one.
    EqSignal *signal(const char *name, int16_t type, int16_t oeKey, int16_t pin = -1, int16_t node = -1) {
        records.push_back(std::make_unique<EqSignal>(engine.reporter));
        EqSignal *s = records.back().get();
        s->name = name;
        s->type = type;
        s->oeKey = oeKey;
        s->pin = pin;
        s->node = node;
        s->block = 0;
        s->ptCount = 1;
        s->xorFlag = 0;
        block->ownSignals.push_back(s);
        return s;
    }
    VOSK_Device *dev = nullptr;
    PLD_BLK *block = nullptr;
    std::vector<std::unique_ptr<EqSignal>> records;
};

TEST_F(BlockQueriesTest, OutputEnableTermsAreSharedAndCounted) {
    load(oeDevice());
    EXPECT_EQ(block->oeInfo(10), 2);
    EXPECT_EQ(block->oeInfo(11), 4);
    EXPECT_EQ(block->oeInfo(12), 2);
    EXPECT_EQ(block->oeInfo(13), 0);
    EXPECT_EQ(block->oeInfo(14), 0);
    EqSignal *a = signal("A", OUT_SIG, 7, 0);
    EqSignal *b = signal("B", OUT_SIG, 7, 1);
    EqSignal *c = signal("C", OUT_SIG, 8, -1, 2);
    EqSignal *free = signal("F", OUT_SIG, 8);
    EqSignal *third = signal("G", OUT_SIG, 9); // a third equation: no entry left
    // B and G are not in this order, yet B gets a term below, so the assignment does not depend on
    // signalOrder. The null in the middle has to end up last.
    block->signalOrder = {c, free, nullptr, a};
    block->assignOutputEnables(0);
    EXPECT_EQ(a->oeTerm, 0);
    EXPECT_EQ(b->oeTerm, 0); // pin 1 may use term 0, which A's equation owns
    // C is fixed on macrocell 2, which may use term 1 only.
    EXPECT_EQ(c->oeTerm, 1);
    EXPECT_EQ(free->oeEntry, 1); // C's entry, but no term without a fixed pin or node
    EXPECT_EQ(free->oeTerm, -1);
    EXPECT_EQ(third->oeEntry, -1);
    // Counts the signals that got a term: A and B on entry 0, C alone on entry 1. F shares C's
    // entry but has no term and is not counted.
    EXPECT_EQ(block->oeSlotUse, (std::vector<int16_t>{2, 1}));
    // Keys 7, 8 and 9 are three equations for two terms, hence the message.
    EXPECT_EQ(block->oeRequired, 3);
    EXPECT_EQ(fresh(), Lines{"7500 (2) OE PTs available in blk; (3) required"});
    // Fixed node first, then fixed pin, then the shared equation.
    EXPECT_EQ(block->signalOrder, (std::vector<EqSignal *>{c, a, free, nullptr}));
}

TEST_F(BlockQueriesTest, ADataSetWithoutTermsIsAWarning) {
    load(oeDevice("0"));
    signal("A", OUT_SIG, 7, 0);
    block->assignOutputEnables(0);
    EXPECT_TRUE(block->partitionData.empty());
    EXPECT_EQ(fresh(), Lines{"7501 Constraint/no OEs"});
}

TEST_F(BlockQueriesTest, SlotsNeedNoWorkWithoutATermLimit) {
    load(oeDevice());
    // Values that must survive: without a limit the call returns 1 and leaves the slots as they
    // are.
    block->oeSlotTerm = {5, 5};
    EXPECT_EQ(block->oeTermLimit, -1);
    EXPECT_EQ(block->assignOeSlots(1), 1);
    EXPECT_EQ(block->oeSlotTerm, (std::vector<int16_t>{5, 5}));
}

TEST_F(BlockQueriesTest, SteeringQueriesAndPins) {
    load(oeDevice());
    EqSignal *none = signal("N", OUT_SIG, -1);
    none->ptCount = 0;
    block->macrocells[1].signal = none;
    // A leftover value, to show that success sets it back to -1. A signal with no terms needs no
    // cluster.
    int16_t failing = 9;
    EXPECT_EQ(block->steeringSufficient(failing, -1), 1);
    EXPECT_EQ(failing, -1);

    EqSignal *four = signal("F", OUT_SIG, -1);
    // Macrocells 0 and 1 give their clusters to macrocell 0, 8 terms together: 6 terms fit, 9 do
    // not, and then failing names macrocell 0.
    four->ptCount = 6;
    block->macrocells[0].signal = four;
    block->macrocells[0].clusterOwner1 = 0;
    block->macrocells[1].clusterOwner1 = 0;
    EXPECT_EQ(block->steeringSufficient(failing, -1), 1);
    four->ptCount = 9;
    EXPECT_EQ(block->steeringSufficient(failing, -1), 0);
    EXPECT_EQ(failing, 0);
    dev->checkBlockPts();
    EXPECT_EQ(fresh(), Lines{"7500 Blk [A:0] not enough PTs"});

    // An input without a pin gives -1, and with false as the second argument nothing is reported.
    EqSignal *input = signal("I", INPUT_SIG, -1);
    EXPECT_EQ(dev->devicePinOf(input, false), -1);
    EXPECT_EQ(fresh(), Lines{});
    int16_t owner = 0;
    dev->clusterOwnerOf(0, 1, owner);
    EXPECT_EQ(owner, 0);
    EXPECT_EQ(block->imxEntryTotal(), 1);
    int16_t length = 0;
    EXPECT_NE(block->indexList(103, length), nullptr);
    EXPECT_EQ(length, 2);
    // An unknown list number gives null and a message.
    EXPECT_EQ(block->indexList(106, length), nullptr);
    EXPECT_EQ(fresh(), Lines{"7500 Gar"});
}

TEST_F(BlockQueriesTest, PinTypesAndHeldSignals) {
    EngineReporter &r = engine.reporter;
    struct Case {
        int signalType, pinType, expected;
    };
    const Case cases[] = {{1, 3, 1}, {1, 7, 1}, {1, 6, 0}, {2, 6, 1}, {2, 8, 1}, {2, 3, 0}, {3, 1, 1},
                          {4, 2, 1}, {4, 3, 0}, {9, 8, 1}, {9, 7, 0}, {0, 3, 1}, {5, 4, 0}, {8, 3, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(validPinType(c.signalType, nullptr, c.pinType, r), c.expected) << c.signalType << "/" << c.pinType;
    EqSignal reg(r), input(r);
    // Without a signal, type 1 may use pin type 7, as the table above has it. An input with a
    // register partner is refused the same pin type.
    input.regPartner = &reg;
    EXPECT_EQ(validPinType(1, &input, 7, r), 0);
    // Signal type 10 is unknown, so it is refused and reported, unlike a mere mismatch.
    EXPECT_EQ(validPinType(10, nullptr, 3, r), 0);
    EXPECT_EQ(fresh(), Lines{"7500 VPT"});

    input.type = INPUT_SIG;
    EXPECT_EQ(signalHeld(&input, r), 0);
    // The input has no place of its own, but a node on its register partner is enough to count it
    // as held. A null signal counts as held too.
    reg.node = 3;
    EXPECT_EQ(signalHeld(&input, r), 1);
    EXPECT_EQ(signalHeld(nullptr, r), 1);
}

TEST_F(BlockQueriesTest, SnapshotRoundTripAndInputMarks) {
    load(oeDevice());
    auto *in = new EqSignal(engine.reporter);
    in->name = "IN";
    in->type = INPUT_SIG;
    in->block = 0;
    in->fanoutCount = 1;
    in->curNode = 0;
    dev->signals.push_back(in);
    dev->pins[0].signal = in;
    dev->pins[0].nodeTie = 2;
    block->macrocells[2].clusterOwner1 = 3;
    // Call 20 saves and call 21 restores. The fields of the pin, the macrocell and the signal are
    // changed in between, so a restore that skipped one would show.
    dev->snapshot(20);
    dev->pins[0].nodeTie = -1;
    dev->pins[0].signal = nullptr;
    block->macrocells[2].clusterOwner1 = -1;
    in->curNode = 5;
    dev->snapshot(21);
    EXPECT_EQ(dev->pins[0].nodeTie, 2);
    EXPECT_EQ(dev->pins[0].signal, in);
    EXPECT_EQ(block->macrocells[2].clusterOwner1, 3);
    EXPECT_EQ(in->curNode, 0);

    // A first argument of 1 sets the marks and 0 takes them back, on the pin and in the input
    // matrix together. Only the entry of the input on pin 0 changes.
    dev->markImxInputs(1, 0);
    EXPECT_EQ(dev->pins[0].imxInUse, 1);
    EXPECT_EQ(block->imx[0].inputUse.values(), (std::vector<int16_t>{1, 0}));
    dev->markImxInputs(0, 0);
    EXPECT_EQ(block->imx[0].inputUse.values(), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(dev->pins[0].imxInUse, 0);
    EXPECT_EQ(fresh(), Lines{});
}

} // namespace
} // namespace vosk::test
