// An engine whose reporter logs into a captured message log.
#pragma once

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

} // namespace vosk::test
