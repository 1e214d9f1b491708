#include "fitter/placeroute/driver/place_route.h"
#include "model_fixture.h"

namespace vosk::test {
namespace {

// Block A of the VOSK835: 8 I/O positions, position p driven by macrocells
// 2p, 2p+1, 2p-1, 2p+2, ... (eight alternatives).
class PinAssignmentTest : public ModelTest {
protected:
    virtual const char *deviceName() const { return "VOSK835"; }
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, deviceName(), "t.pla", &status, 2), EngineSetup::Ready);
        dev = engine.device.get();
        block = &dev->blocks[0];
    }
    EqSignal *placed(const char *name, int cell, int16_t pin = -1) {
        records.push_back(std::make_unique<EqSignal>(engine.reporter));
        EqSignal *s = records.back().get();
        s->name = name;
        s->type = OUT_SIG;
        s->ptCount = 1;
        s->block = 0;
        s->pin = pin;
        s->curNode = static_cast<int16_t>(cell);
        block->macrocells[static_cast<size_t>(cell)].signal = s;
        block->ownSignals.push_back(s);
        return s;
    }
    int16_t devicePin(int position) {
        int16_t p = static_cast<int16_t>(position), b = 0, d = -1;
        engine.translatePin(1, p, b, d);
        return d;
    }
    VOSK_Device *dev = nullptr;
    PLD_BLK *block = nullptr;
    std::vector<std::unique_ptr<EqSignal>> records;
};

TEST_F(PinAssignmentTest, EveryOutputGetsAPinAndAFixedPinIsHonoured) {
    EqSignal *a = placed("A", 0);
    EqSignal *b = placed("B", 2, devicePin(1));
    ASSERT_EQ(block->assignNodesToPins(), 1);
    EXPECT_EQ(block->macrocells[2].pin, devicePin(1));
    EXPECT_EQ(dev->pins[static_cast<size_t>(devicePin(1))].signal, b);
    EXPECT_GE(block->macrocells[0].pin, 0);
    EXPECT_EQ(dev->pins[static_cast<size_t>(block->macrocells[0].pin)].signal, a);
    EXPECT_EQ(fresh(), Lines{});
    EXPECT_NE(block->writeAssignment(0).find("\n***** Assigning pins to nodes in blk [A]"), std::string::npos);
}

TEST_F(PinAssignmentTest, TwoSignalsFixedToOnePin) {
    placed("A", 2, devicePin(1));
    placed("B", 3, devicePin(1));
    block->assignNodesToPins();
    const Lines messages = fresh();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.front().find("More than 1 sig/nd fixed to IO pin"), std::string::npos);
}

TEST_F(PinAssignmentTest, AnOutputLeftOverAfterTheMatching) {
    // Nine outputs for eight pins.
    for (int cell = 0; cell < 9; ++cell)
        placed("O", cell);
    EXPECT_EQ(block->assignNodesToPins(), 0);
}

// Pins 0 to 5 carry inputs; F on macrocell 11 is fixed to pin 6, A on 12
// takes pin 7 at the first fit, and B on 13 (pins 0, 5, 6, 7) is left over:
// the matching cannot move A (its pins 4 to 6 are held).
TEST_F(PinAssignmentTest, AnOutputLeftOverAfterTheMatchingKeepsTheFixedPin) {
    for (int position = 0; position < 6; ++position) {
        records.push_back(std::make_unique<EqSignal>(engine.reporter));
        EqSignal *in = records.back().get();
        in->type = INPUT_SIG;
        in->block = -1;
        dev->pins[static_cast<size_t>(devicePin(position))].signal = in;
    }
    ASSERT_EQ(dev->outputSwitchLists[static_cast<size_t>(block->macrocells[13].outputClass)].values(),
              (std::vector<int16_t>{0, 5, 6, 7}));
    EqSignal *f = placed("F", 11, devicePin(6));
    placed("A", 12);
    placed("B", 13);
    EXPECT_EQ(block->assignNodesToPins(), 0);
    EXPECT_EQ(block->macrocells[11].pin, devicePin(6));
    EXPECT_EQ(dev->pins[static_cast<size_t>(devicePin(6))].signal, f);
    EXPECT_EQ(block->macrocells[13].pin, -1);
    EXPECT_EQ(fresh(), Lines{});
}

// Output routing of free positions to unused macrocells: a used macrocell is
// never moved, one that the routing took itself is moved to serve a later
// position. x is the first choice that positions 0 and 1 share, c a later
// choice of position 0 alone; every other macrocell is used.
TEST_F(PinAssignmentTest, OutputRoutingMovesOnlyWhatItTook) {
    const Sig_Mux_Type &table = dev->outputTables[static_cast<size_t>(block->outputRouting)];
    auto firstChoices = [&](int position) {
        const Sig_Mux_Type::Entry &e = table.entries[static_cast<size_t>(position)];
        return std::vector<int16_t>(e.values.begin(), e.values.begin() + e.u);
    };
    const std::vector<int16_t> first0 = firstChoices(0), first1 = firstChoices(1);
    auto in1 = [&](int16_t m) { return std::find(first1.begin(), first1.end(), m) != first1.end(); };
    const auto x = std::find_if(first0.begin(), first0.end(), in1);
    ASSERT_NE(x, first0.end());
    const auto c = std::find_if(x + 1, first0.end(), [&](int16_t m) { return !in1(m); });
    ASSERT_NE(c, first0.end());
    std::vector<int16_t> marks(16, 1), result;
    marks[static_cast<size_t>(*x)] = marks[static_cast<size_t>(*c)] = -1;

    EXPECT_EQ(dev->routeOutputs(0, {0, -1}, marks, result), 1);
    EXPECT_EQ(result[0], *x);
    EXPECT_EQ(dev->routeOutputs(0, {0, 1, -1}, marks, result), 1);
    EXPECT_EQ(result[0], *c);
    EXPECT_EQ(result[1], *x);
    marks[static_cast<size_t>(*x)] = 1;
    EXPECT_EQ(dev->routeOutputs(0, {0, 1, -1}, marks, result), 0);
    EXPECT_EQ(fresh(), Lines{});
}

// Block A of the VOSK755: 16 positions, position p driven by macrocells p-3
// to p+4 (modulo 16). Outputs on macrocells 0-3 and 5-8, inputs on positions
// 8-13: the positions the outputs leave free need the spare macrocells 4 and
// 9-15, and macrocell 4 reaches only positions 0-7, so one output must drive
// a pin beyond position 7. With the outputs fixed to positions 0-7 no
// assignment exists.
class FreePositionTest : public PinAssignmentTest {
protected:
    const char *deviceName() const override { return "VOSK755"; }
    // The fuse map's routing of the positions no output drives.
    int16_t routeFreePositions() {
        std::vector<int16_t> freePositions, marks(16, -1), result;
        for (int p = 0; p < 16; ++p) {
            const EqSignal *on = dev->pins[static_cast<size_t>(devicePin(p))].signal;
            if (on == nullptr || on->type == INPUT_SIG)
                freePositions.push_back(static_cast<int16_t>(p));
        }
        freePositions.push_back(-1);
        for (int m = 0; m < 16; ++m)
            if (block->macrocells[static_cast<size_t>(m)].pin != -1)
                marks[static_cast<size_t>(m)] = 1;
        return dev->routeOutputs(0, freePositions, marks, result);
    }
};

TEST_F(FreePositionTest, OutputsMoveSoThatEveryFreePositionHasAMacrocell) {
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "outputs fixed to positions 0-7" : "outputs free");
        records.clear();
        block->ownSignals.clear();
        for (Dev_Pin &pin : dev->pins)
            pin.resetPlacement();
        for (MacrocellSlot &slot : block->macrocells)
            slot.signal = nullptr, slot.pin = -1;
        for (int position = 8; position < 14; ++position) {
            records.push_back(std::make_unique<EqSignal>(engine.reporter));
            EqSignal *in = records.back().get();
            in->type = INPUT_SIG;
            in->block = 0;
            in->pin = devicePin(position);
            dev->pins[static_cast<size_t>(in->pin)].signal = in;
        }
        const int cells[] = {0, 1, 2, 3, 5, 6, 7, 8};
        for (int k = 0; k < 8; ++k)
            placed("O", cells[k], fixed ? devicePin(k) : -1);
        EXPECT_EQ(block->assignNodesToPins(), fixed ? 0 : 1);
        if (!fixed) {
            for (int cell : cells)
                EXPECT_GE(block->macrocells[static_cast<size_t>(cell)].pin, 0) << cell;
            EXPECT_EQ(routeFreePositions(), 1);
        }
        EXPECT_EQ(fresh(), Lines{});
    }
}

TEST_F(PinAssignmentTest, PinCapacityAndTheAlternationLimit) {
    for (int cell = 0; cell < 6; ++cell)
        placed("O", cell);
    int16_t count = 2;
    EXPECT_TRUE(block->checkPinCapacity(count));
    EXPECT_EQ(count, 8);
    count = 3;
    EXPECT_FALSE(block->checkPinCapacity(count));

    std::string reason;
    EXPECT_TRUE(dev->checkResources(reason));
    EXPECT_EQ(dev->alternationLimit, 300);
    std::vector<int16_t> result;
    EXPECT_EQ(dev->routeOutputs(0, {}, std::vector<int16_t>(16, -1), result), 1);
    EXPECT_EQ(dev->routeOutputs(0, {0, 1, -1}, std::vector<int16_t>(16, -1), result), 1);
    EXPECT_NE(result[0], result[1]);
}

// The limit is 300 when the usable pins (types 3 to 8) exceed the signals
// that need a pin (a buried node needs none) by 6 or more, else 50.
using AlternationLimitTest = HandPlacedTest;

TEST_F(AlternationLimitTest, SixSparePinsGive300AndFiveGive50) {
    add("O", OUT_SIG, 1, 0, 1);
    add("I", INPUT_SIG, 2, -1, 0);
    add("C", CLOCK_SIG, 3, -1, 0);
    add("N", INTR_SIG, 4, 0, 1);
    load();
    const int needing = 3;
    for (const auto &[spare, limit] : {std::pair{6, 300}, std::pair{5, 50}}) {
        int usable = 0;
        for (Dev_Pin &pin : dev().pins)
            if (pin.type >= 3 && pin.type <= 8 && ++usable > needing + spare)
                pin.type = 1;
        ASSERT_GE(usable, needing + spare);
        std::string reason;
        ASSERT_TRUE(dev().checkResources(reason)) << reason;
        EXPECT_EQ(dev().alternationLimit, limit) << spare << " spare pins";
    }
}

} // namespace
} // namespace vosk::test
