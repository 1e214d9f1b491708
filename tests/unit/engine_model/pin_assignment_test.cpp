#include "fitter/placeroute/driver/place_route.h"
#include "model_fixture.h"

namespace vosk::test {
namespace {

// Block A of the VOSK835: 8 I/O positions, position p driven by macrocells
// 2p, 2p+1, 2p-1, 2p+2, ... (eight alternatives).
class PinAssignmentTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, "VOSK835", "t.pla", &status, 2), EngineSetup::Ready);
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

} // namespace
} // namespace vosk::test
