// An engine whose reporter logs into a captured message log.
#pragma once

#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/signal_chain.h"

namespace vosk::test {

class ModelTest : public EngineRecordsTest {
protected:
    void SetUp() override {
        EngineRecordsTest::SetUp();
        engine.reporter.reset(&status);
    }
    void text(const std::string &t) {
        engine.scanner.setText(t);
        engine.scanner.resetScanner();
    }
    int16_t next() { return engine.scanner.readInteger(true); }

    PlaceRouteEngine engine;
};

// An engine set up on VOSK835 (or the device a test names) and a chain of
// signal records built by add(), freed after the test: the partition as place
// and route takes it. The test runs in a scratch directory, where place and
// route leaves its report.
class PlacedChainTest : public ModelTest {
protected:
    virtual const char *deviceName() const { return "VOSK835"; }
    void SetUp() override {
        ModelTest::SetUp();
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
        ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, deviceName(), "t.pla", &status, 2), EngineSetup::Ready);
    }
    void TearDown() override {
        freeSignalChain(head);
        std::filesystem::current_path(home_);
        ModelTest::TearDown();
    }
    EqSignal *add(const char *name, int16_t type, int16_t number, int16_t block, int16_t pts) {
        ++count;
        return appendSignal(engine.reporter, tail, name, type, number, block, pts);
    }
    ScratchDir work;
    EqNode *head = nullptr;
    EqNode **tail = &head;
    int16_t count = 0;

private:
    std::filesystem::path home_;
};

// A hand placement: the signals are loaded, then put on macrocells and pins by
// the test.
class HandPlacedTest : public PlacedChainTest {
protected:
    void load() {
        ASSERT_EQ(dev().loadSignals(head, count, 1), 1);
        head = nullptr;
        tail = &head;
    }
    VOSK_Device &dev() { return *engine.device; }
    int16_t pinOf(int block, int position) {
        int16_t pos = static_cast<int16_t>(position), b = static_cast<int16_t>(block), pin = -1;
        engine.translatePin(1, pos, b, pin);
        return pin;
    }
    // A signal on macrocell m of its block, driving the pin at position (-1 buried).
    void onMacrocell(EqSignal *s, int m, int position) {
        PLD_BLK &b = dev().blocks[static_cast<size_t>(s->block)];
        b.macrocells[static_cast<size_t>(m)].signal = s;
        s->curNode = static_cast<int16_t>(m);
        if (position >= 0) {
            const int16_t pin = pinOf(s->block, position);
            b.macrocells[static_cast<size_t>(m)].pin = pin;
            dev().pins[static_cast<size_t>(pin)].signal = s;
            dev().pins[static_cast<size_t>(pin)].nodeTie = static_cast<int16_t>(m);
        }
    }
    void onPin(EqSignal *s, int block, int position) {
        const int16_t pin = pinOf(block, position);
        dev().pins[static_cast<size_t>(pin)].signal = s;
        s->curNode = pin;
    }
    void feeds(EqSignal *s, std::initializer_list<int> blocks) {
        for (int b : blocks)
            s->fanoutBlocks[static_cast<size_t>(b)] = 1;
        s->fanoutCount = static_cast<int16_t>(blocks.size());
    }
};

} // namespace vosk::test
