// An engine whose reporter logs into a captured message log.
#pragma once

#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "tests/support/engine_fixture.h"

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

// An engine set up on VOSK835 and a chain of signal records built by add(),
// freed after the test: the partition as place and route takes it.
class PlacedChainTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, "VOSK835", "t.pla", &status, 2), EngineSetup::Ready);
    }
    void TearDown() override {
        freeSignalChain(head);
        ModelTest::TearDown();
    }
    EqSignal *add(const char *name, int16_t type, int16_t number, int16_t block, int16_t pts) {
        auto *s = new EqSignal(engine.reporter);
        s->name = name;
        s->type = type;
        s->number = number;
        s->block = block;
        s->ptCount = pts;
        s->xorFlag = 0;
        s->setField(15, 8);
        auto *link = new EqNode;
        link->signal = s;
        *tail = link;
        tail = &link->next;
        ++count;
        return s;
    }
    EqNode *head = nullptr;
    EqNode **tail = &head;
    int16_t count = 0;
};

} // namespace vosk::test
