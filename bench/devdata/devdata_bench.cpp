// The engine's set-up on the largest device: reading VOSK865.dev (the pin
// translation table and the device model) from the file.

#include "fitter/core/messages/msgsys.h"
#include "fitter/placeroute/driver/place_route.h"
#include "tools/msgc/catalogue_compiler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

void readVosk865(benchmark::State &state) {
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_devdata_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/data/messages.txt");
    // The message file is compiled here from the source catalogue, so the benchmark does not need
    // one in the run directory.
    const vosk::msgc::CatalogueResult catalogue = vosk::msgc::parseCatalogue(in, "messages.txt");
    const std::string messageFile = (dir / "VOSKFITR.MSG").string();
    // The temporary stream closes with this statement, so the file is whole when openMessageFile
    // reads it.
    std::ofstream(messageFile, std::ios::binary) << vosk::msgc::buildMessageFile(catalogue.records);
    std::FILE *log = std::fopen("/dev/null", "w");
    {
        vosk::MsgSys msgs(log);
        // Declared after msgs and so destroyed before it; both are gone when the directory is
        // removed below.
        vosk::ScopedMsgSys scope(msgs);
        msgs.openMessageFile(messageFile, 'z');
        uint16_t status = 0;
        for (auto _ : state) {
            // A new engine in each iteration, so its construction and destruction are timed
            // together with the set-up.
            vosk::PlaceRouteEngine engine;
            const vosk::EngineSetup setup =
                vosk::initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, "VOSK865", "bench.pla", &status, 2);
            if (setup != vosk::EngineSetup::Ready)
                state.SkipWithError("VOSK865.dev did not read clean");
            // Keeps the compiler from treating the loaded device as an unused result.
            benchmark::DoNotOptimize(engine.device.get());
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(readVosk865)->Unit(benchmark::kMicrosecond);

} // namespace
