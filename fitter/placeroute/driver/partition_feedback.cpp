// The engine's answer to the partition after a place and route that did not
// complete. After a search that ran too long, the block whose routing failed
// most often gets a fan-in limit one below the signals that now enter it. A
// search that ended on a block the complete arrangement search found unable
// to hold its signals' product terms gives that block one cluster fewer. The
// next partitioning takes the limit.

#include "fitter/partition/engine_feedback.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"

namespace vosk {

bool VOSK_Device::feedBackToPartitioner() {
    EngineReporter &reporter = engine_->reporter;
    if (engine_->partition == nullptr || blocks.empty())
        return false;
    if (limitExceeded != 1) {
        for (int b = 0; b < blockCount() && b < static_cast<int>(blockSearchState.size()); ++b)
            if (blockSearchState[static_cast<size_t>(b)] == 2)
                return lowerBlockClusterLimit(*engine_->partition, static_cast<int16_t>(b));
        return false;
    }
    // The largest routing counter; the first such block, block 0 when all are equal.
    int chosen = 0;
    for (int b = 1; b < blockCount(); ++b)
        if (blocks[static_cast<size_t>(b)].routingCounter > blocks[static_cast<size_t>(chosen)].routingCounter)
            chosen = b;
    if (reporter.rangeCheck(true, chosen, 0, blockCount(), ENGINE_ERROR, "SNLi"))
        return false;
    // A block that no signal enters has no limit to lower: its count minus 1
    // would wrap to the largest limit.
    const int16_t entering = blocks[static_cast<size_t>(chosen)].info(3, 0);
    if (entering <= 0)
        return false;
    return lowerBlockFaninLimit(*engine_->partition, static_cast<int16_t>(chosen), static_cast<uint16_t>(entering));
}

} // namespace vosk
