// The JEDEC file and the placement file: golden files per device, the tests'
// own JEDEC reader and jedutil on every file, the U field, the framing of
// design texts, and the outputs a failed writer leaves.

#include "tests/unit/jedec/jedec_test_support.h"

namespace vosk::jedectest {
namespace {

using Strings = std::vector<std::string>;
using test::runJedutil;

const std::filesystem::path kGoldenDir = std::filesystem::path(VOSK_SOURCE_DIR) / "tests/unit/jedec/golden";

std::string readFile(const std::filesystem::path &p) {
    return test::ScratchDir::readFile(p.string());
}

class GoldenTest : public JedecTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(GoldenTest, EmptyDesignGivesTheGoldenFiles) {
    const uint16_t number = GetParam();
    setHeaders("VOSK" + std::to_string(number));
    asm_fuse_form &f = assemble(test::runTreeDevice(number), std::string(VOSK_RUN_DIR) + "/");
    ASSERT_TRUE(writeJedecFile(f, kBanner));
    const std::string jed = dir_.read("golden.JED"), plc = dir_.read("golden.plc");
    // With no pin used, every cell of the description is changed.
    const std::string bsd = dir_.read("golden.BSD");
    EXPECT_EQ(bsd.empty(), number == 835);
    // The log joins blanks, so the echoed NOTE line shows one.
    Strings expected;
    if (number == 845 || number == 865)
        expected.push_back("5107 Zero Hold Time For Input Registers? N *");
    expected.push_back("4534 " + (dir_ / "golden.JED"));
    if (number != 835)
        expected.push_back("9501 " + (dir_ / "golden.BSD"));
    EXPECT_EQ(messages(), expected);

    const test::JedecContents contents = test::readJedecText(jed);
    EXPECT_EQ(contents.error, "");
    EXPECT_EQ(contents.qf, f.layout.fuseCount);
    EXPECT_EQ(contents.uField.empty(), number == 835);
    EXPECT_EQ(contents.eField, number == 845 || number == 865 ? "E0" : "");
    if (number == 865) { // rows from fuse 100000 on carry six digits
        EXPECT_NE(jed.find("\r\nL100000 "), std::string::npos);
    }
    if (number == 835) {
        // Per block: heading, 10 switch-matrix lines, 8 x 12 for the pins,
        // 3 shared, the block row and 16 macrocells.
        const size_t blockA = jed.find("NOTE  BLOCK A *"), blockB = jed.find("NOTE  BLOCK B *");
        ASSERT_NE(blockB, std::string::npos);
        EXPECT_EQ(std::count(jed.begin() + blockA, jed.begin() + blockB, '\n'), 127);
    }
    const std::string name = "VOSK" + std::to_string(number);
    // The golden files name the scratch directory as "@DIR@".
    auto withDir = [&](std::string text) {
        for (size_t at; (at = text.find(dir_.path().string())) != std::string::npos;)
            text.replace(at, dir_.path().string().size(), "@DIR@");
        return text;
    };
    if (std::getenv("VOSK_UPDATE_GOLDEN")) {
        std::ofstream(kGoldenDir / (name + ".JED"), std::ios::binary) << withDir(jed);
        std::ofstream(kGoldenDir / (name + ".plc"), std::ios::binary) << withDir(plc);
        if (!bsd.empty())
            std::ofstream(kGoldenDir / (name + ".BSD"), std::ios::binary) << bsd;
    }
    if (!bsd.empty()) {
        EXPECT_EQ(bsd, readFile(kGoldenDir / (name + ".BSD")));
    }
    EXPECT_EQ(withDir(jed), withDir(readFile(kGoldenDir / (name + ".JED"))));
    EXPECT_EQ(withDir(plc), withDir(readFile(kGoldenDir / (name + ".plc"))));
    if (number != 865) { // jedutil reads at most 65536 fuses
        const int rc = runJedutil(dir_ / "golden.JED", dir_ / "golden.bin");
        if (rc == -1)
            GTEST_SKIP() << "jedutil (Debian mame-tools) is not installed";
        EXPECT_EQ(rc, 0) << "jedutil refused the file";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, GoldenTest, ::testing::Values(755, 835, 845, 865),
                         [](const ::testing::TestParamInfo<uint16_t> &i) { return "VOSK" + std::to_string(i.param); });

TEST_F(JedecTest, UserCodeFields) {
    struct Case {
        const char *text; // null: none given
        const char *field;
        uint32_t code;
        bool cut;
    };
    for (const Case &c : std::vector<Case>{
             {nullptr, "U00000000000000000000000000000000*", 0, false},
             {"", "U00000000000000000000000000000000*", 0, false},
             {"#HABCD", "UH0000ABCD*", 0xABCD, false},
             {"#Q12", "UA#Q12*", 0x23513132, false},
             {"CHIP01", "UACHIP*", 0x43484950, true},
             {"AB", "UA  AB*", 0x20204142, false},
             {"123456789", "UH075BCD15*", 123456789, false},
             {"123456789012", "UH075BCD15*", 123456789, true},
             {"#B101", "UH00000005*", 5, false},
             {"#o777", "UH000001FF*", 0777, false},
             {"#D42", "UH0000002A*", 42, false},
             {"#H0x12", "UA#H0x*", 0x23483078, true},
             {"-5", "UA  -5*", 0x20202D35, false},
             {"#H", "UA  #H*", 0x20202348, false},
         }) {
        asm_fuse_form form(test::runTreeDevice(845), nullptr);
        messages();
        form.hasUserCodeText = c.text != nullptr;
        form.userCodeText = c.text ? c.text : "";
        EXPECT_EQ(writeUserCode(form), c.field) << (c.text ? c.text : "(none)");
        EXPECT_EQ(form.userCode, c.code) << (c.text ? c.text : "(none)");
        EXPECT_EQ(numbers(), c.cut ? Strings{"4555"} : Strings{}) << (c.text ? c.text : "(none)");
    }
}

TEST_F(JedecTest, DesignTextsCannotBreakTheFields) {
    setHeaders("VOSK845");
    parsed_->setHeader(PLAdsgn::kChip, "CH*P");
    parsed_->setHeader(PLAdsgn::kAuthor, std::string("A\x02") + "B\x03");
    parsed_->setHeader(PLAdsgn::kSignature, "#HABCD");
    parsed_->options.optionWord2 |= OptionBlock::kInputRegisterHold; // -SH
    dir_.write("golden.bsd", "an older description");
    asm_fuse_form &f = assemble(test::runTreeDevice(845));
    ASSERT_TRUE(writeJedecFile(f, kBanner));
    // The program directory has no boundary-scan model: 9500, the JEDEC file
    // stays and the older description goes, whatever its letter case.
    EXPECT_EQ(numbers(), (Strings{"4564", "4564", "5107", "4534", "9500"}));
    EXPECT_FALSE(exists("golden.BSD"));
    EXPECT_FALSE(exists("golden.bsd"));
    const std::string jed = dir_.read("golden.JED");
    EXPECT_NE(jed.find("AUTHOR:   A B \r\n"), std::string::npos);
    EXPECT_NE(jed.find("\r\nCH P*\r\n"), std::string::npos);
    const test::JedecContents c = test::readJedecText(jed);
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.uField, "UH0000ABCD");
    EXPECT_EQ(c.eField, "E1");
    EXPECT_EQ(c.fields.size(), std::count(jed.begin(), jed.end(), '*'));
    EXPECT_EQ(f.userCode, 0xABCDu);
    const int rc = runJedutil(dir_ / "golden.JED", dir_ / "golden.bin");
    if (rc != -1) {
        EXPECT_EQ(rc, 0);
    }
}

// The writer's failures: no new JEDEC file remains, an older one is removed,
// the new placement file, complete once the writer began, replaces an older
// one, and no temporary is left.
TEST_F(JedecTest, ErrorsCountedKeepNoJedecFileButTheNewPlacement) {
    setHeaders("VOSK835");
    dir_.write("golden.JED", "old");
    dir_.write("golden.plc", "old placement");
    asm_fuse_form &f = assemble(test::runTreeDevice(835));
    msgSys().msg(4536).putUnsigned(3).apply(endMsg); // an error of the assembly
    messages();
    EXPECT_FALSE(writeJedecFile(f, kBanner));
    EXPECT_EQ(numbers(), Strings{"4531"});
    EXPECT_EQ(files(), (Strings{"VOSKFITR.MSG", "golden.plc"}));
    EXPECT_NE(dir_.read("golden.plc").find("; FITTER-generated Placements."), std::string::npos);
    EXPECT_NE(dir_.read("golden.plc").find("; Unused Pins & Nodes"), std::string::npos);
}

TEST_F(JedecTest, JedecOutputDisabledByTheParameterFile) {
    setHeaders("VOSK835");
    const std::string data = dir_ / "data/";
    std::filesystem::create_directories(data);
    std::string phy = readFile(std::string(VOSK_RUN_DIR) + "/PHY_835.DAT");
    const size_t last = phy.find_last_of("1");
    ASSERT_NE(last, std::string::npos);
    phy[last] = '0';
    std::ofstream(data + "PHY_835.DAT") << phy;
    device dev(835, data);
    ASSERT_EQ(dev.phyLastValue(), 0);
    asm_fuse_form &f = assemble(dev);
    EXPECT_FALSE(writeJedecFile(f, kBanner));
    EXPECT_EQ(numbers(), Strings{"4551"});
    EXPECT_EQ(files(), (Strings{"VOSKFITR.MSG", "data", "golden.plc"}));
}

TEST_F(JedecTest, DirectoryInPlaceOfTheJedecFile) {
    setHeaders("VOSK835");
    std::filesystem::create_directories(dir_ / "golden.JED");
    asm_fuse_form &f = assemble(test::runTreeDevice(835));
    EXPECT_FALSE(writeJedecFile(f, kBanner));
    EXPECT_EQ(numbers(), Strings{"4503"});
    EXPECT_EQ(files(), (Strings{"VOSKFITR.MSG", "golden.JED"}));
}

TEST_F(JedecTest, PlacementFileThatCannotBeCreatedTakesTheJedecFile) {
    setHeaders("VOSK835");
    dir_.write("golden.JED", "old");
    std::filesystem::create_directories(dir_ / "golden.plc");
    asm_fuse_form &f = assemble(test::runTreeDevice(835));
    EXPECT_FALSE(writeJedecFile(f, kBanner));
    const Strings m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], "5047 " + (dir_ / "golden.plc"));
    EXPECT_EQ(files(), (Strings{"VOSKFITR.MSG", "golden.plc"}));
}

TEST_F(JedecTest, ExistingFileInAnotherLetterCaseIsReplaced) {
    setHeaders("VOSK835");
    dir_.write("GOLDEN.jed", "old");
    asm_fuse_form &f = assemble(test::runTreeDevice(835));
    ASSERT_TRUE(writeJedecFile(f, kBanner));
    EXPECT_EQ(files(), (Strings{"GOLDEN.jed", "VOSKFITR.MSG", "golden.plc"}));
    EXPECT_EQ(test::readJedecText(dir_.read("GOLDEN.jed")).error, "");
}

TEST_F(JedecTest, NoJedecName) {
    asm_fuse_form &f = assemble(test::runTreeDevice(835));
    EXPECT_FALSE(writeJedecFile(f, kBanner));
    EXPECT_EQ(numbers(), Strings{"4532"});
}

} // namespace
} // namespace vosk::jedectest

#include "fitter/output/fuse_map/fuse_map_step.h"
#include "fitter/placeroute/model/engine.h"

namespace vosk::jedectest {
namespace {

// The assembly of a design without placement objects sets each block's
// fuses as the golden files have them and ends with the JEDEC file.
TEST_F(JedecTest, AssemblyOfAnEmptyDesignGivesTheGoldenFile) {
    setHeaders("VOSK835");
    const device &dev = test::runTreeDevice(835);
    asm_fuse_form form(dev, parsed_.get());
    RoutingTable table;
    table.blocks.resize(dev.blockCount());
    table.clockUse.assign(dev.blockCount(), newBlockClockUse());
    for (uint16_t b = 0; b < dev.blockCount(); ++b) {
        table.blocks[b].mcTable.assign(dev.macrocellsPerBlock(), fuse_form::kNone);
        table.blocks[b].inputs = std::make_unique<SegArray<array_input>>();
        table.blocks[b].clockRecord = &table.clockUse[b];
    }
    PlaceRouteEngine engine;
    messages();
    ASSERT_TRUE(assembleFuseMap(form, *dsgn_, table, engine, kBanner));
    EXPECT_EQ(numbers(), (Strings{"4535", "4534"}));
    const std::string jed = dir_.read("golden.JED"), golden = readFile(kGoldenDir / "VOSK835.JED");
    EXPECT_TRUE(jed == golden) << "differs from the golden VOSK835.JED";
}

} // namespace
} // namespace vosk::jedectest

namespace vosk::jedectest {
namespace {

// Signals the engine does not know keep their numbers and blocks and get no
// feedback code.
TEST_F(JedecTest, SignalsUnknownToTheEngineKeepTheirPlacement) {
    const device &dev = test::runTreeDevice(835);
    ASSERT_NO_FATAL_FAILURE(
        readDesign("#ZAQ DEVICE VOSK835\n#ZAQ PIN a:3 y:5\n.type f\n.i 1\n.o 1\n.ilb a\n.ob y\n.p 1\n1 1\n.e\n", dev));
    messages();
    PlaceRouteEngine engine; // nothing loaded
    applyRoutedPlacement(*dsgn_, dev, engine);
    int unknown = 0;
    for (const std::string &n : numbers())
        unknown += n == "4539";
    EXPECT_EQ(unknown, 2);
    forEachObject(*dsgn_, [&](uint16_t, placeObj &p) {
        EXPECT_NE(p.number(), 0);
        EXPECT_EQ(p.resultIndex(), prep_dat::kNoResult);
    });
}

} // namespace
} // namespace vosk::jedectest

#include "fitter/placeroute/driver/engine_queries.h"
#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/records/signal_records.h"
#include "tests/support/signal_chain.h"

namespace vosk::jedectest {
namespace {

// One output placed by the engine: the design takes over its pin, block,
// feedback code and the driving macrocell, and the routing table names the
// cluster's owner.
TEST_F(JedecTest, RoutedOutputIsTakenOver) {
    const device &dev = test::runTreeDevice(835);
    ASSERT_NO_FATAL_FAILURE(
        readDesign("#ZAQ DEVICE VOSK835\n#ZAQ PIN a:83 Q\n.type f\n.i 1\n.o 1\n.ilb a\n.ob Q\n.p 1\n1 1\n.e\n", dev));

    PlaceRouteEngine engine;
    engine.inputFile = dir_ / "t.pla"; // the detail report goes beside it
    uint16_t status = 0;
    ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, "VOSK835", "t.pla", &status, 2), EngineSetup::Ready);
    auto *q = new EqSignal(engine.reporter);
    q->name = "Q";
    q->type = OUT_SIG;
    q->number = 1;
    q->block = 0;
    q->ptCount = 3;
    q->xorFlag = 0;
    q->setField(15, 8);
    EqNode *head = new EqNode;
    head->signal = q;
    placeAndRoute(engine, head, 1);
    int16_t routed = 0, driving = 0, feedback = 0;
    ASSERT_EQ(signalLocation(engine, "Q", routed, driving, feedback), 1);
    messages();

    applyRoutedPlacement(*dsgn_, dev, engine);
    placeObj *out = nullptr;
    forEachObject(*dsgn_, [&](uint16_t, placeObj &p) {
        if (dsgn_->symbolName(p.symbol()) == "Q")
            out = &p;
    });
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->number(), uint16_t(routed));
    EXPECT_EQ(out->block(), 1);
    EXPECT_EQ(out->resultIndex(), 3);
    ASSERT_NE(out->macrocell(), nullptr);
    EXPECT_EQ(out->macrocell()->number(), uint16_t(driving));
    // "a" is no signal of the engine's.
    EXPECT_EQ(numbers(), Strings{"4539"});

    const std::unique_ptr<RoutingTable> table = collectBlockRouting(*dsgn_, dev, engine);
    ASSERT_EQ(table->blocks.size(), 8u);
    const uint16_t cell = dev.cellInBlock(uint16_t(driving));
    EXPECT_EQ(table->blocks[0].mcTable[cell], cell);
    EXPECT_TRUE(table->blocks[0].inputs->isEmpty());
    EXPECT_EQ(table->blocks[0].clockRecord, &table->clockUse[0]);
    EXPECT_EQ(numbers(), Strings{});

    // An output assigned to block B before fitting cannot move to A; one
    // preplaced at another pin keeps it.
    out->setNumber(0);
    out->setBlock(2);
    ASSERT_GT(out->kind(), 2);
    applyRoutedPlacement(*dsgn_, dev, engine);
    EXPECT_EQ(messages(), (Strings{"4539 a", "4548 Q B A"}));
    EXPECT_EQ(out->number(), 0);
    EXPECT_EQ(out->block(), 2);
    const uint16_t other = uint16_t(routed == 3 ? 4 : 3);
    out->setNumber(other);
    applyRoutedPlacement(*dsgn_, dev, engine);
    EXPECT_EQ(messages(), (Strings{"4539 a", "4540 Q"}));
    EXPECT_EQ(out->number(), other);
    freeSignalChain(head);
}

} // namespace
} // namespace vosk::jedectest

namespace vosk::jedectest {
namespace {

// A design placed and routed by the real engine, assembled and written: the
// JEDEC file reads back whole, and the output's row holds its input.
// A design placed and routed by the engine itself: output Q in block A and
// its input a on the dedicated pin 2, which block A's input lines carry.
class EngineRoutedTest : public JedecTest {
protected:
    void SetUp() override {
        JedecTest::SetUp();
        setHeaders("VOSK835");
        ASSERT_NO_FATAL_FAILURE(readDesign(
            "#ZAQ DEVICE VOSK835\n#ZAQ PIN a:2 Q\n.type f\n.i 1\n.o 1\n.ilb a\n.ob Q\n.p 1\n1 1\n.e\n", dev_));

        engine_.inputFile = dir_ / "t.pla"; // the detail report goes beside it
        uint16_t status = 0;
        ASSERT_EQ(initPlaceRoute(engine_, VOSK_RUN_DIR, 0, 0, "VOSK835", "t.pla", &status, 2), EngineSetup::Ready);
        EqNode *head = nullptr, **tail = &head;
        auto add = [&](const char *name, int16_t type, int16_t number, int16_t block, int16_t pts) {
            return test::appendSignal(engine_.reporter, tail, name, type, number, block, pts);
        };
        add("Q", OUT_SIG, 1, 0, 1);
        EqSignal *in = add("a", INPUT_SIG, 2, -1, 0);
        in->fanoutBlocks[0] = 1;
        in->fanoutCount = 1;
        const PlaceRouteResult r = placeAndRoute(engine_, head, 2);
        freeSignalChain(head);
        ASSERT_EQ(r.runStatus, 4) << "the engine did not route the design";
        messages();
        applyRoutedPlacement(*dsgn_, dev_, engine_);
    }
    // The placement objects that block A's input lines carry.
    std::vector<uint16_t> blockASources(const RoutingTable &table) {
        std::vector<uint16_t> sources;
        forEachValid(*table.blocks[0].inputs, [&](uint16_t, array_input &in) { sources.push_back(in.source); });
        return sources;
    }
    placeObj *objectNamed(const char *name) {
        placeObj *found = nullptr;
        forEachObject(*dsgn_, [&](uint16_t, placeObj &p) {
            if (dsgn_->symbolName(p.symbol()) == name)
                found = &p;
        });
        return found;
    }
    uint16_t indexNamed(const char *name) {
        uint16_t found = 0xFFFF;
        forEachObject(*dsgn_, [&](uint16_t i, placeObj &p) {
            if (dsgn_->symbolName(p.symbol()) == name)
                found = i;
        });
        return found;
    }
    const device &dev_ = test::runTreeDevice(835);
    PlaceRouteEngine engine_;
};

TEST_F(EngineRoutedTest, IsAssembledAndWritten) {
    const std::unique_ptr<RoutingTable> table = collectBlockRouting(*dsgn_, dev_, engine_);
    EXPECT_EQ(numbers(), Strings{});
    EXPECT_EQ(blockASources(*table), std::vector<uint16_t>{indexNamed("a")});
    asm_fuse_form form(dev_, parsed_.get());
    ASSERT_TRUE(assembleFuseMap(form, *dsgn_, *table, engine_, kBanner)) << ::testing::PrintToString(messages());
    const test::JedecContents c = test::readJedecText(dir_.read("golden.JED"));
    EXPECT_EQ(c.error, "");
    EXPECT_NE(dir_.read("golden.plc").find("Pin   2  a"), std::string::npos);
}

// A routed input line whose pin no placement object holds any more has no
// source: 4544 names the pin and the line is left out.
TEST_F(EngineRoutedTest, ARoutedInputWithoutItsObjectIsDropped) {
    placeObj *a = objectNamed("a");
    ASSERT_NE(a, nullptr);
    a->setNumber(0);
    const std::unique_ptr<RoutingTable> table = collectBlockRouting(*dsgn_, dev_, engine_);
    EXPECT_EQ(messages(), Strings{"4544 Pin 2"});
    EXPECT_EQ(blockASources(*table), std::vector<uint16_t>{});
}

} // namespace
} // namespace vosk::jedectest
