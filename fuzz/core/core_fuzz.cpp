// Fuzz target: any bytes as a product-term file, run through the fitter core
// as the driver runs it, with the runnable tree's message file and device
// data. An input is a design, optionally followed by a line "%%" and the
// placement file its "p" option reads. A fatal message or counted errors end
// the input as they would end a run; after the checks the timing analysis
// runs into memory, so a hang or a runaway search shows. A crash, a
// sanitizer report or a hang is a fault.

#include "fitter/output/report/timing_analysis.h"
#include "fitter/partition/partition.h"
#include "fitter/partition/partition_export.h"
#include "fitter/placeroute/records/signal_records.h"
#include "tests/support/core_steps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";
std::filesystem::path workDir;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    workDir = std::filesystem::temp_directory_path() / ("vosk_core_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(workDir);
    // Preparation writes its design-source file into the working directory,
    // so the fuzzer's own paths (corpus, artifacts) must be absolute.
    std::filesystem::current_path(workDir);
    std::atexit([] {
        std::filesystem::current_path("/");
        std::filesystem::remove_all(workDir);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::FILE *log = std::fopen("/dev/null", "w");
    vosk::MsgSys msgs(log);
    msgs.setTemporaryLogDirectory(workDir.string());
    msgs.setHook(vosk::test::throwOnFatal);
    vosk::ScopedMsgSys scope(msgs);
    if (msgs.openMessageFile(kRunDir + "VOSKFITR.MSG", 'z') != 0)
        std::abort();
    vosk::test::CoreDesign kept;
    const vosk::test::CoreEnd end =
        vosk::test::runCoreInput(std::string(reinterpret_cast<const char *>(data), size), kRunDir, &kept);
    if (end == vosk::test::CoreEnd::Done || end == vosk::test::CoreEnd::Errors) {
        std::string tal;
        const vosk::OptionBlock &o = kept.design.options;
        vosk::writeTimingAnalysis(tal, "fuzz.pla", kept.normalized, int16_t(o.bValue1), int16_t(o.bValue2));
    }
    if (end != vosk::test::CoreEnd::Done)
        return 0;
    // On through partitioning and the export, as the driver's fitting loop.
    try {
        vosk::partition_struct partition;
        kept.normalized.partition = &partition;
        if (partition.partitionDesign(kept.normalized) != vosk::kPartitionStopped) {
            vosk::EngineReporter reporter;
            vosk::EqNode *head = new vosk::EqNode;
            uint16_t count = 0;
            vosk::exportSignals(partition, *head, count, reporter);
            vosk::freeSignalChain(head);
        }
        kept.normalized.partition = nullptr;
    } catch (const vosk::test::CoreStop &) {
    }
    return 0;
}
