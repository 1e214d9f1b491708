// Reading a generated product-term file of 20,000 rows over 64 inputs and 16
// outputs: scanning, parsing, decoding and set building together.

#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/reader/pla_reader.h"
#include "tools/msgc/catalogue_compiler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

constexpr int kInputs = 64;
constexpr int kOutputs = 16;
constexpr int kRows = 20000;

std::string generateDesign() {
    std::ostringstream s;
    s << "# generated: " << kRows << " rows\n#ZAQ TITLE reader benchmark\n#ZAQ DEVICE VOSK865\n#ZAQ PIN";
    for (int i = 0; i < kInputs; ++i)
        s << " i" << i;
    for (int o = 0; o < kOutputs; ++o)
        s << " o" << o;
    s << "\n.type f\n.i " << kInputs << "\n.o " << kOutputs << "\n.ilb";
    for (int i = 0; i < kInputs; ++i)
        s << " i" << i;
    s << "\n.ob";
    for (int o = 0; o < kOutputs; ++o)
        s << " o" << o;
    s << "\n.phase " << std::string(kOutputs, '1') << "\n.p " << kRows << "\n";
    std::mt19937 random(7);
    for (int r = 0; r < kRows; ++r) {
        std::string row;
        for (int i = 0; i < kInputs; ++i)
            row += "--0-1--"[random() % 7];
        row += ' ';
        for (int o = 0; o < kOutputs; ++o)
            row += random() % 4 ? '~' : '1';
        s << row << "\n";
    }
    s << ".e\n";
    return s.str();
}

void BM_ReadPlaFile(benchmark::State &state) {
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_reader_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "bench.pla").string();
    std::ofstream(input, std::ios::binary) << generateDesign();
    std::ifstream catalogueSource(std::string(VOSK_SOURCE_DIR) + "/data/messages.txt");
    const std::string msgPath = (dir / "VOSKFITR.MSG").string();
    std::ofstream(msgPath, std::ios::binary)
        << vosk::msgc::buildMessageFile(vosk::msgc::parseCatalogue(catalogueSource, "messages.txt").records);

    vosk::MsgSys msgs(std::fopen("/dev/null", "w"));
    msgs.setTemporaryLogDirectory(dir.string());
    vosk::ScopedMsgSys scope(msgs);
    msgs.openMessageFile(msgPath, 'z');
    for (auto _ : state) {
        vosk::PLAdsgn design;
        vosk::PLAinput reader;
        design.setHeader(vosk::PLAdsgn::kInputFileName, input);
        vosk::readToolLine(design);
        if (vosk::readPlaFile(reader, design) != 0 || design.productTermCount != kRows) {
            state.SkipWithError("the generated design did not read");
            break;
        }
        benchmark::DoNotOptimize(design.setCount);
        vosk::releaseProductTermStorage();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadPlaFile)->Unit(benchmark::kMillisecond);

} // namespace
