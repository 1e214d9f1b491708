// The partitioner from its set-up to the export, on the generated design that
// fills every macrocell of VOSK865 (the core benchmark's design). The core's
// steps run once, outside the timing.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench/core/full_design.h"
#include "fitter/partition/partition.h"
#include "fitter/partition/partition_export.h"
#include "fitter/placeroute/records/signal_records.h"
#include "tests/support/core_steps.h"

namespace {

// Times one partitioning run together with the export of its result. The core reads and normalizes
// the design once; each iteration then builds a new partition_struct, partitions the shared
// normalized design, exports the signals into a chain and frees that chain, all inside the
// measured time.
const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

void BM_PartitionToExport(benchmark::State &state) {
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_partition_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        vosk::MsgSys msgs(std::fopen("bench.log", "w"));
        msgs.setTemporaryLogDirectory(dir.string());
        msgs.setHook(vosk::test::throwOnFatal);
        vosk::ScopedMsgSys scope(msgs);
        msgs.openMessageFile(kRunDir + "VOSKFITR.MSG", 'z');
        vosk::test::CoreDesign core;
        if (vosk::test::keepCoreDesign(core, vosk::bench::generateDesign(), kRunDir) != vosk::test::CoreEnd::Done) {
            state.SkipWithError("the generated design did not pass the core; see bench.log");
            return;
        }
        // The design as the core left it, for every iteration.
        const uint16_t status = core.design.options.statusWord;
        vosk::EngineReporter reporter;
        for (auto _ : state) {
            // The status word lives in the shared design and not in the partition, so a change
            // made during one iteration would otherwise reach the next.
            core.design.options.statusWord = status;
            vosk::partition_struct partition;
            const int16_t result = partition.partitionDesign(core.normalized);
            vosk::EqNode *head = new vosk::EqNode;
            uint16_t count = 0;
            vosk::exportSignals(partition, *head, count, reporter);
            vosk::freeSignalChain(head);
            // A zero result is not enough: all 256 macrocells must be filled, or the time would
            // belong to a smaller job.
            if (result != 0 || partition.placedCount != 256) {
                state.SkipWithError("the generated design did not partition");
                break;
            }
        }
    }
    // The inner block has ended by now, so the message system and the core design are gone before
    // the directory they worked in is left and removed.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PartitionToExport)->Unit(benchmark::kMillisecond);

} // namespace
