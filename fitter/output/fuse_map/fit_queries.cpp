// The fuse map's queries answered by the place-and-route engine and the
// design's partition.

#include "fitter/output/fuse_map/fit_queries.h"

#include "fitter/core/messages/msgsys.h"
#include "fitter/partition/partition_export.h"
#include "fitter/placeroute/driver/engine_queries.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"

namespace vosk {

// Answers the fuse map's queries by passing them on to the engine, its device or the partition,
// and turns integer status codes into bool. The vosk:: prefix is needed, since the plain name
// inside a member function would find the member itself.
bool EngineQueries::signalLocation(const std::string &name, int16_t &routed, int16_t &driving, int16_t &feedback) {
    return vosk::signalLocation(engine_, name.c_str(), routed, driving, feedback) != 0;
}

bool EngineQueries::macrocellSignal(uint16_t block, uint16_t cluster, int16_t &owner) {
    return vosk::macrocellSignal(engine_, block, cluster, owner) != 0;
}

bool EngineQueries::blockArrayInputCount(uint16_t block, int16_t &count) {
    return vosk::blockArrayInputCount(engine_, block, count) != 0;
}

bool EngineQueries::blockArrayInput(uint16_t block, int16_t input, int16_t &line, int16_t &choice, int16_t &routed,
                                    int16_t &kind, int16_t &flag) {
    return vosk::blockArrayInput(engine_, block, input, line, choice, routed, kind, flag) != 0;
}

int16_t EngineQueries::routeOutputs(uint16_t block, const std::vector<int16_t> &freePositions,
                                    const std::vector<int16_t> &useMarks, std::vector<int16_t> &result) {
    // The 0 returned without a device reads as an incomplete routing, so routeFreeOutputs reports
    // message 4547 and sets no route.
    if (!engine_.device) {
        internalError();
        return 0;
    }
    return engine_.device->routeOutputs(block, freePositions, useMarks, result);
}

// Without a partition the records keep the values the caller gave them.
void EngineQueries::blockClockUse(std::vector<BlockClockUse> &uses) {
    if (partition_)
        vosk::blockClockUse(*partition_, uses);
}

} // namespace vosk
