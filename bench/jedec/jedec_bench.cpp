// The JEDEC writer on a full VOSK865: every I/O pin named and registered,
// every buried macrocell a named node, random product-term rows; each iteration
// writes the JEDEC file and the placement file into a scratch directory.

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/reader/pla_reader.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/jedec/jedec_writer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <unistd.h>

namespace {

// Times writeJedecFile on its own; the rest is set-up done once before the loop. generateDesign
// produces the design as text, which then passes through readPlaFile, runPla2db and
// runNormalization in that order. The pins get their macrocells by hand, with no partitioner or
// placement run, and an asm_fuse_form over the result is filled with random product terms. Each
// iteration writes that same form again.
const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

// 128 registered pins on the I/O pins and 128 registered nodes, one clock.
std::string generateDesign(const vosk::device &dev) {
    const int pins = dev.ioPinCount();
    std::ostringstream s;
    s << "#ZAQ DEVICE VOSK865\n#ZAQ PIN clk:187";
    for (int q = 0; q < pins; ++q)
        s << " q" << q << ":" << dev.ioIndexPin(uint16_t(q));
    s << "\n#ZAQ NODE";
    // Nodes take the odd macrocells of a block, eight to a block, which leaves the even ones to
    // the pins: q = 13 gives block 1, macrocell 2 * 5 + 1 = 11.
    for (int q = 0; q < pins; ++q)
        s << " n" << q << ":" << dev.macrocellNode(uint16_t(q / 8), uint16_t(2 * (q % 8) + 1));
    const int signals = 2 * pins;
    s << "\n.type f\n.i 2\n.o " << 2 * signals << "\n.ilb clk a\n.ob";
    for (int q = 0; q < pins; ++q)
        s << " q" << q << ".D n" << q << ".D";
    for (int q = 0; q < pins; ++q)
        s << " q" << q << ".C n" << q << ".C";
    // Two rows serve all signals, since .ob lists every .D before every .C. The row "-1" (a high)
    // sets the .D half and "1-" (clk high) the .C half; with 128 pins each half is 256 columns
    // wide.
    s << "\n.p 2\n-1 " << std::string(signals, '1') << std::string(signals, '~') << "\n1- " << std::string(signals, '~')
      << std::string(signals, '1') << "\n.e\n";
    return s.str();
}

void BM_WriteJedecFile(benchmark::State &state) {
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_jedec_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto msgs = std::make_unique<vosk::MsgSys>(std::fopen((dir / "bench.log").c_str(), "w"));
    msgs->setTemporaryLogDirectory(dir.string());
    vosk::ScopedMsgSys scope(*msgs);
    msgs->openMessageFile(kRunDir + "VOSKFITR.MSG", 'z');

    vosk::device dev(865, kRunDir);
    const std::string input = (dir / "bench.pla").string();
    std::ofstream(input, std::ios::binary) << generateDesign(dev);
    vosk::PLAdsgn design;
    vosk::PLAinput reader;
    design.setHeader(vosk::PLAdsgn::kInputFileName, input);
    design.setHeader(vosk::PLAdsgn::kJedecFileName, (dir / "bench.JED").string());
    design.setHeader(vosk::PLAdsgn::kSignature, "#H12345678");
    if (vosk::readPlaFile(reader, design) != 0) {
        state.SkipWithError("the generated design did not read");
        return;
    }
    vosk::runPla2db(design, dev);
    vosk::logicalDsgn dsgn;
    vosk::NormalizationSetup setup;
    setup.design = &design;
    setup.targetDevice = &dev;
    setup.deviceKnown = true;
    vosk::runNormalization(dsgn, setup);
    // Gives each I/O pin the even macrocell at twice its position in the block, so that it cannot
    // collide with the odd ones named for the nodes.
    vosk::forEachObject(dsgn, [&](uint16_t, vosk::placeObj &p) {
        if (p.isPin() && p.macrocell() && dev.isIoPin(p.number()))
            p.macrocell()->setNumber(
                dev.macrocellNode(dev.blockOfIoPin(p.number()), uint16_t(2 * dev.ioPinPosition(p.number()))));
    });
    vosk::asm_fuse_form form(dev, &design);
    form.design = &dsgn;
    // The fixed seed gives the same fuse pattern in each run, which keeps timings comparable.
    std::mt19937 random(7);
    // Random product terms; the switch matrix and the cells keep their
    // construction values, which the writer's checks accept.
    for (const vosk::FuseRowGroup &g : form.rowWalk())
        if (g.role == vosk::RowRole::kCluster || g.role == vosk::RowRole::kOutputEnable)
            for (uint32_t f = g.first; f < g.first + uint32_t(g.rows) * g.width; ++f)
                random() & 1 ? form.setFuse(f) : form.clearFuse(f);
    // The preparation calls above are not checked one by one; the error count of the message
    // system covers them together.
    if (vosk::msgSys().errorCount() != 0) {
        state.SkipWithError("the generated design did not pass the core");
        return;
    }
    for (auto _ : state) {
        if (!vosk::writeJedecFile(form, "VOSKAN bench\n")) {
            // Returning here skips the removal of the scratch directory, so the log named below
            // can still be read.
            state.SkipWithError("the JEDEC file was not kept; see the log");
            std::fprintf(stderr, "log: %s\n", (dir / "bench.log").c_str());
            return;
            break;
        }
    }
    vosk::releaseProductTermStorage();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteJedecFile)->Unit(benchmark::kMillisecond);

} // namespace
