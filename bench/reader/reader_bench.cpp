// Reading generated product-term files: 20,000 rows over 64 inputs and 16
// outputs (scanning, parsing, decoding and set building together), and
// 32,000 declared pins and nodes (the name lookups of the declarations).

#include "bench/reader/declarations.h"
#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/reader/pla_reader.h"
#include "tools/msgc/catalogue_compiler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// Times the reader on two generated texts that stress different parts of it. Both benchmarks hand
// their text to runReader with the row count, and the declaration count if wanted, that the design
// must show afterwards. runReader writes the text and a message file to a scratch directory once,
// then reads the design file into a new PLAdsgn in each iteration.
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
    // A fixed seed makes the text identical each time the benchmark function is called.
    std::mt19937 random(7);
    for (int r = 0; r < kRows; ++r) {
        std::string row;
        // Five of the seven characters are dashes, so an input is a don't-care with a chance of
        // 5/7 and a row has about 18 literals among its 64 inputs.
        for (int i = 0; i < kInputs; ++i)
            row += "--0-1--"[random() % 7];
        row += ' ';
        // About one output in four gets a '1', so roughly four per row; a row may also come out
        // with none, and it still counts towards kRows.
        for (int o = 0; o < kOutputs; ++o)
            row += random() % 4 ? '~' : '1';
        s << row << "\n";
    }
    s << ".e\n";
    return s.str();
}

using vosk::bench::generateDeclarations;
using vosk::bench::kDeclaredNodes;
using vosk::bench::kDeclaredPins;

// rows is 16 bits wide, so kRows must not pass 65535: 70000 would arrive here as 4464 and the
// check would compare against that.
void runReader(benchmark::State &state, const std::string &text, uint16_t rows, uint32_t pinNodes);

void BM_ReadPlaFile(benchmark::State &state) {
    runReader(state, generateDesign(), kRows, 0);
}
BENCHMARK(BM_ReadPlaFile)->Unit(benchmark::kMillisecond);

void BM_Read32000Declarations(benchmark::State &state) {
    runReader(state, generateDeclarations(), 1, kDeclaredPins + kDeclaredNodes);
}
BENCHMARK(BM_Read32000Declarations)->Unit(benchmark::kMillisecond);

// Reads the text as a design file for every iteration; rows and pinNodes
// (when not 0) are what the design must hold.
void runReader(benchmark::State &state, const std::string &text, uint16_t rows, uint32_t pinNodes) {
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_reader_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "bench.pla").string();
    std::ofstream(input, std::ios::binary) << text;
    std::ifstream catalogueSource(std::string(VOSK_SOURCE_DIR) + "/data/messages.txt");
    const std::string msgPath = (dir / "VOSKFITR.MSG").string();
    // The stream is a temporary that closes at the end of this statement, so the message file is
    // complete on disk before openMessageFile reads it.
    std::ofstream(msgPath, std::ios::binary)
        << vosk::msgc::buildMessageFile(vosk::msgc::parseCatalogue(catalogueSource, "messages.txt").records);

    vosk::MsgSys msgs(std::fopen("/dev/null", "w"));
    msgs.setTemporaryLogDirectory(dir.string());
    vosk::ScopedMsgSys scope(msgs);
    msgs.openMessageFile(msgPath, 'z');
    for (auto _ : state) {
        auto design = std::make_unique<vosk::PLAdsgn>();
        vosk::PLAinput reader;
        design->setHeader(vosk::PLAdsgn::kInputFileName, input);
        vosk::readToolLine(*design);
        // The counts are looked at only after a read that returned 0. lastIndex is zero-based,
        // hence the + 1: 32,000 declarations need a last index of at least 31,999.
        if (vosk::readPlaFile(reader, *design) != 0 || design->productTermCount != rows ||
            (pinNodes && uint32_t(design->pins.lastIndex()) + 1 < pinNodes)) {
            state.SkipWithError("the generated design did not read");
            break;
        }
        benchmark::DoNotOptimize(design->setCount);
        // Reading is timed; taking the design down again is not.
        state.PauseTiming();
        // The design is destroyed first, so none of it is still alive when the product-term
        // storage is released.
        design.reset();
        vosk::releaseProductTermStorage();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}

} // namespace
