// Fuzz target: any bytes as the block-limits file of a small design that the
// core has read and the partitioner has set up. Each input is written as
// "input.lim" beside the design; the limits step reads it, and no limit may
// end up above the device's; then the design is partitioned under those
// limits. A crash, a sanitizer report, a hang or a raised limit is a fault.

#include "fitter/partition/partition.h"
#include "tests/support/core_steps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";
// Five unnumbered pins of a VOSK835; y and z are outputs.
const char *const kDesign = "#ZAQ DEVICE VOSK835\n#ZAQ PIN a b c y z\n.type f\n.i 3\n.o 2\n.ilb a b c\n.ob y z\n"
                            ".phase 11\n.p 2\n11- 10\n-11 01\n.e\n";

std::filesystem::path workDir;
// Made once and kept to the end of the process: the reader's product-term
// store, a static, may already be gone when exit would destroy them.
vosk::MsgSys *msgs = nullptr;
vosk::ScopedMsgSys *scope = nullptr;
vosk::test::CoreDesign *core = nullptr;

struct Limits {
    int16_t cluster, ioPin, signal;
    int fanin;
};
std::vector<Limits> deviceLimits;

Limits limitsOf(const vosk::block_835_struct &b) {
    const int fanin = b.faninLimit & 0x3FF;
    return {b.maxCluster, b.maxIoPin, b.maxSignal, (fanin & 0x200) ? fanin - 0x400 : fanin};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    workDir = std::filesystem::temp_directory_path() / ("vosk_limits_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(workDir);
    std::filesystem::current_path(workDir);
    std::atexit([] {
        std::filesystem::current_path("/");
        std::filesystem::remove_all(workDir);
    });
    msgs = new vosk::MsgSys(std::fopen("/dev/null", "w"));
    msgs->setTemporaryLogDirectory(workDir.string());
    msgs->setHook(vosk::test::throwOnFatal);
    scope = new vosk::ScopedMsgSys(*msgs);
    if (msgs->openMessageFile(kRunDir + "VOSKFITR.MSG", 'z') != 0)
        std::abort();
    core = new vosk::test::CoreDesign();
    if (vosk::test::keepCoreDesign(*core, kDesign, kRunDir) != vosk::test::CoreEnd::Done)
        std::abort();
    vosk::partition_struct part;
    if (part.prepare(core->normalized) != 0)
        std::abort();
    part.setBlockLimits();
    for (const vosk::block_835_struct &b : part.blocks)
        deviceLimits.push_back(limitsOf(b));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::ofstream("input.lim", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    vosk::partition_struct part;
    try {
        if (part.prepare(core->normalized) != 0)
            std::abort();
        part.setBlockLimits();
        for (size_t i = 0; i < part.blocks.size(); ++i) {
            const Limits now = limitsOf(part.blocks[i]), was = deviceLimits[i];
            if (now.cluster > was.cluster || now.ioPin > was.ioPin || now.signal > was.signal || now.fanin > was.fanin)
                std::abort(); // a limit was raised
        }
        part.runPartitioning();
    } catch (const vosk::test::CoreStop &) {
    } catch (const vosk::PartitionStop &) {
    }
    return 0;
}
