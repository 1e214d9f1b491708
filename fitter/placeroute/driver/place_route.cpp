// One place-and-route call: the partition's signals are loaded into the
// engine, each block's signal table is sorted and the inputs' pre-assigned
// pins are checked. The placement search and the routing passes follow these
// steps; until they run the call ends with the run status 2.

#include <algorithm>
#include <cstdio>
#include <string>

#include "fitter/placeroute/driver/detail_report.h"
#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/pin_table.h"

namespace vosk {

namespace {

// The bytes held by the device model's main tables: the figure the debug
// exit's memory check compares.
size_t heldBytes(const PlaceRouteEngine &engine) {
    const VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return 0;
    size_t bytes = sizeof(VOSK_Device) + dev->pins.size() * sizeof(Dev_Pin) +
                   dev->signals.size() * (sizeof(EqSignal) + sizeof(EqSignal *));
    for (const PLD_BLK &block : dev->blocks)
        bytes +=
            sizeof(PLD_BLK) + block.macrocells.size() * sizeof(MacrocellSlot) + block.imx.size() * sizeof(Input_Matrix);
    return bytes;
}

} // namespace

PlaceRouteResult placeAndRoute(PlaceRouteEngine &engine, EqNode *&head, int16_t count) {
    PlaceRouteResult result;
    engine.startText = engine.stampTime("Start", 2);
    engine.startTime = engine.lastTime;
    engine.memoryAtStart = heldBytes(engine);
    VOSK_Device *dev = engine.reporter.engineCheckPtr(engine.device.get(), "NoDevice");
    if (dev == nullptr) {
        freeSignalChain(head);
        return result;
    }
    dev->routedPercent = 0;
    if (dev->loadSignals(head, count, 1) == 0) {
        freeSignalChain(head);
        engine.reporter.engineMessage(ENGINE_ERROR, "No equations in design");
        engine.endText = engine.stampTime("End", 2);
        return result;
    }
    if (dev->debugExitRequested) {
        engine.endText = engine.stampTime("End", 2);
        freeEngine(engine, "Main");
        result.debugExit = true;
        return result;
    }
    dev->sortBlocks();
    dev->checkPinPreassignments();

    std::string reason;
    if (!dev->checkResources(reason)) {
        engine.reporter.engineMessage(ENGINE_WARNING, reason);
        engine.reporter.engineMessage(ENGINE_NOTE, "Design resource errors");
    } else {
        // The routing passes are not in place yet: the search runs without its
        // quiet routing test and the call ends after the first placement.
        EqSignal *failed = nullptr;
        int16_t outcome = 0;
        const bool placed = dev->searchPlacement(-1, nullptr, 1, failed, outcome, reason, -11);
        if (placed && engine.switches.on(4))
            engine.debugStream.write(dev->dumpPlacements());
        if (!placed) {
            if (failed != nullptr) {
                const char letter =
                    failed->block >= 0 && failed->block < 16 ? static_cast<char>('A' + failed->block) : '?';
                if (failed->xorFlag > 0)
                    engine.reporter.engineMessagef(ENGINE_WARNING,
                                                   "Could not place Sig [%10s] with [%2d] PTs/[%2d] XOR in blk [%c].",
                                                   failed->nameText(), failed->ptCount, failed->xorFlag, letter);
                else
                    engine.reporter.engineMessagef(ENGINE_WARNING,
                                                   "Could not place Sig [%10s] with [%2d] PTs in blk [%c].",
                                                   failed->nameText(), failed->ptCount, letter);
            }
            engine.reporter.engineMessage(ENGINE_WARNING, reason);
            engine.reporter.engineMessage(ENGINE_WARNING, "Design unroutable");
        }
        engine.reasonText = reason;
        if (engine.abortPoll() == 1) {
            engine.lastText = "Time limit expired";
            engine.reporter.engineMessage(ENGINE_WARNING, engine.lastText);
        }
    }
    writeDetailReportFile(engine, 12, engine.reporter.lastText(), engine.reasonText);
    engine.endText = engine.stampTime("End", 2);
    return result;
}

bool loadForReport(PlaceRouteEngine &engine, EqNode *&head, int16_t count) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr) { // "W=": the engine was never set up
        freeSignalChain(head);
        return false;
    }
    if (dev->loadSignals(head, count, 0) == 0) {
        freeSignalChain(head);
        engine.reporter.engineMessage(ENGINE_WARNING, "No equations in design.");
        return false;
    }
    return true;
}

void resetPlacement(PlaceRouteEngine &engine) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return;
    std::fill(dev->imxList.begin(), dev->imxList.end(), nullptr);
    dev->releaseSignals(false);
    for (PLD_BLK &block : dev->blocks) {
        block.resetImx();
        block.resetTables();
    }
    for (Dev_Pin &pin : dev->pins)
        pin.resetPlacement();
    dev->placeAttempts = dev->routeAttempts = 0;
    dev->unroutedSignals = dev->signalsToRoute = 0.0;
    dev->routedPercent = 0;
    // The search of the retry must not find the last pass's exhausted
    // counter and end at once.
    dev->limitExceeded = 2;
}

void freeEngine(PlaceRouteEngine &engine, const char *caller) {
    const bool report = engine.switches.on(10);
    const size_t now = heldBytes(engine);
    if (report)
        std::fprintf(stderr, "\n====> Memory allocated [%8zu]->[%8zu] = [%8zu]", engine.memoryAtStart, now,
                     now > engine.memoryAtStart ? now - engine.memoryAtStart : engine.memoryAtStart - now);
    engine.device.reset();
    engine.table.reset();
    const size_t after = heldBytes(engine);
    if (report)
        std::fprintf(stderr,
                     "\n====> System Memory at Start [%8zu]\n      System Memory at End   [%8zu]\nFreeing mem from "
                     "[%s]\n",
                     static_cast<size_t>(0), after, caller);
    if (after != 0)
        engine.reporter.engineMessagef(ENGINE_WARNING, "Memory still allocated (%lu) bytes",
                                       static_cast<unsigned long>(after));
}

int16_t routedPercent(const PlaceRouteEngine &engine) {
    return engine.device ? engine.device->routedPercent : 0;
}

} // namespace vosk
