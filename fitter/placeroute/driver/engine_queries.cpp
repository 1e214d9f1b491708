/*
 * Answers lookups on the placed and routed device model: where a signal sits, which signal owns a
 * macrocell and what feeds a block's array inputs. Each function first takes the device from the
 * engine; without one it reports an engine error and returns 0 with the reference outputs
 * untouched. Otherwise the device model fills the outputs, and the 0 or other value returned tells
 * the caller whether they can be used.
 */
#include "fitter/placeroute/driver/engine_queries.h"

#include "fitter/placeroute/model/device.h"

namespace vosk {

int16_t signalLocation(PlaceRouteEngine &engine, const char *name, int16_t &routed, int16_t &drivingNode,
                       int16_t &feedback) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr || name == nullptr) {
        engine.reporter.engineMessage(ENGINE_ERROR, "NMc");
        return 0;
    }
    int16_t pin = 0, node = 0;
    if (!dev->locateSignal(name, pin, node, feedback))
        return 0;
    const EqSignal *s = nullptr;
    for (const EqSignal *candidate : dev->signals)
        if (candidate->hasName(name)) {
            s = candidate;
            break;
        }
    // These two types report the node itself, and drivingNode keeps the caller's value. With pin 5
    // and node 40 they give routed 40; other types give routed 5 and drivingNode 40.
    if (s->type == INTR_SIG || s->type == R_INP_SIG) {
        routed = node;
    } else {
        routed = pin;
        drivingNode = node;
    }
    return 1;
}

int16_t macrocellSignal(PlaceRouteEngine &engine, int block, int macrocell, int16_t &owner) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr) {
        engine.reporter.engineMessage(ENGINE_ERROR, "NMc");
        return 0;
    }
    return dev->clusterOwnerOf(block, macrocell, owner);
}

int16_t blockArrayInputCount(PlaceRouteEngine &engine, int block, int16_t &count) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr) {
        engine.reporter.engineMessage(ENGINE_ERROR, "NMc");
        return 0;
    }
    return dev->blockInputCount(block, count);
}

int16_t blockArrayInput(PlaceRouteEngine &engine, int block, int line, int16_t &csmLine, int16_t &choice,
                        int16_t &routed, int16_t &kind, int16_t &flag) {
    VOSK_Device *dev = engine.device.get();
    EngineReporter &reporter = engine.reporter;
    if (dev == nullptr) {
        reporter.engineMessage(ENGINE_ERROR, "NMc");
        return 0;
    }
    if (reporter.rangeCheck(true, block, 0, dev->blockCount(), ENGINE_ERROR, "CSM"))
        return 0;
    // The range of line depends on the block, so the block is checked first and its count fetched
    // before line is.
    int16_t count = 0;
    if (!dev->blockInputCount(block, count)) {
        reporter.engineMessage(ENGINE_ERROR, "GmF");
        return 0;
    }
    if (reporter.rangeCheck(true, line, 0, count, ENGINE_ERROR, "RGx"))
        return 0;
    return dev->lineSource(block, line, csmLine, choice, routed, kind, flag);
}

} // namespace vosk
