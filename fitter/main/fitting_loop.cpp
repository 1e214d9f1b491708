#include "fitter/main/fitting_loop.h"

#include <cstdio>
#include <vector>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/main/driver.h"
#include "fitter/partition/key_source.h"
#include "fitter/partition/partition.h"
#include "fitter/partition/partition_export.h"
#include "fitter/placeroute/records/signal_records.h"

namespace vosk {

namespace {

// A fresh chain head for one export; the caller hands it on or frees it.
struct Chain {
    EqNode *head = new EqNode;
    uint16_t count = 0;

    ~Chain() { freeSignalChain(head); }
};

// The limits the engine's feedback lowers: per block its saved fan-in and
// cluster limits.
std::vector<uint16_t> savedLimits(const partition_struct &p) {
    std::vector<uint16_t> limits;
    for (const block_835_struct &b : p.blocks)
        limits.insert(limits.end(), {b.savedFaninLimit, b.savedClusterLimit});
    return limits;
}

} // namespace

void reportPartialPartition(FittingRun &run) {
    Chain chain;
    exportSignals(run.partition, *chain.head, chain.count, run.reporter);
    reportPartitionFailure(run.partition.placedCount, chain.count);
    if (run.hooks.loadForReport)
        run.hooks.loadForReport(chain.head, chain.count);
}

int16_t runFittingLoop(FittingRun &run) {
    for (;;) {
        run.runStatus = 1;
        run.normalized.partition = &run.partition;
        if (run.keys) {
            run.keys->arm();
            run.partition.keys = run.keys;
        }
        const int16_t result = run.partition.partitionDesign(run.normalized);
        if (run.keys) {
            run.keys->disarm();
            run.partition.keys = nullptr;
        }
        if (result == kPartitionStopped)
            return result;
        if (result != 0) {
            reportPartialPartition(run);
            return result;
        }
        run.runStatus = 2;
        MsgSys &m = msgSys();
        if (run.design.options.skipPlaceRoute()) {
            run.runStatus = 4;
            m.msg(8006).apply(endMsg);
            return 0;
        }
        Chain chain;
        exportSignals(run.partition, *chain.head, chain.count, run.reporter);
        m.msg(8006).apply(endMsg);
        m.logText("\n");
        if (!run.hooks.placeAndRoute)
            return 0;
        const std::vector<uint16_t> before = savedLimits(run.partition);
        run.runStatus = run.hooks.placeAndRoute(chain.head, chain.count);
        // Retry only when the pass lowered some block's limit: the feedback
        // flag stays set once raised, and a pass that lowered nothing would
        // be retried with the same limits for ever.
        const std::vector<uint16_t> after = savedLimits(run.partition);
        bool lowered = false;
        for (size_t b = 0; b < before.size() && b < after.size(); ++b)
            lowered = lowered || after[b] < before[b];
        if (!run.design.options.retryPartitioning() || !run.partition.feedbackPresent || run.runStatus == 4 || !lowered)
            return 0;
        run.runStatus = 1;
        if (run.hooks.resetPlacement)
            run.hooks.resetPlacement();
        m.logText("\n*** Retry Partitioning\n");
    }
}

} // namespace vosk
