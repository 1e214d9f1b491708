// The engine's set-up: the routing data is read whole before the fitting
// loop, so a missing or damaged file ends the run before partitioning.

#include <cstdio>

#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/driver/report_tables.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/dos_path.h"

namespace vosk {

EngineSetup initPlaceRoute(PlaceRouteEngine &engine, const std::string &dataDirectory, uint32_t keyCode, uint16_t limit,
                           const std::string &deviceName, const std::string &designFile, uint16_t *statusWord,
                           int16_t firstNode) {
    // The order matters: the start values come first so they cannot undo what is set below, and
    // the switches must be set before switch 0 is asked for.
    engine.initEngineGlobals();
    engine.reporter.reset(statusWord);
    engine.setEngineDebugFlags(keyCode, limit);
    engine.keyCode = keyCode;
    setReportSeparators(engine);

    engine.designName = designFile;
    if (engine.switches.on(0)) {
        std::string listing = PlaceRouteEngine::engineFileName(engine.inputFile, designFile, ".out");
        // A refusal returns before the routing data is read, so this call has built neither table
        // nor device.
        if (engine.confirmCreate(listing, stdin, stdout) == CreateAnswer::Refused)
            return EngineSetup::Refused;
        engine.debugStream.open(listing);
    }

    const std::string name = deviceName + ".dev";
    engine.devFileName = dataDirectory.empty() ? name : joinPath(dataDirectory, name);
    const std::string path = findCaseInsensitive(engine.devFileName);
    // This handle only tests that the file can be opened; it is closed at once, and the scanner
    // opens the path itself.
    std::FILE *check = engine.openEngineFile(path, "f");
    if (check == nullptr)
        return EngineSetup::Failed;
    PlaceRouteEngine::closeEngineFile(check);
    if (!engine.scanner.open(path)) {
        engine.reporter.engineMessagef(ENGINE_ERROR, "%s: cannot open %s\n", "Voskan", path.c_str());
        return EngineSetup::Failed;
    }
    engine.scanner.resetScanner();
    // Remembered so that only errors raised while reading decide the result: 3 before and 4 after
    // gives Failed, even though both objects were built.
    const uint32_t errorsBefore = engine.reporter.errorCount();

    engine.table = std::make_unique<Device_Data_TBL>(engine.reporter);
    engine.table->read(engine.scanner);
    // A file that ends within the pin table has no device data to follow, so the device model is
    // not built.
    if (engine.scanner.pastEnd()) {
        engine.scanner.close();
        return EngineSetup::Failed;
    }
    engine.device = std::make_unique<VOSK_Device>(engine);
    // Follows the table read on the same scanner, because the device section starts where the
    // table ended.
    engine.device->readDevFile(engine.scanner, firstNode);
    engine.scanner.close();
    return engine.reporter.errorCount() == errorsBefore ? EngineSetup::Ready : EngineSetup::Failed;
}

} // namespace vosk
