// The fuse-map assembly over a hand-routed design: the fitting result comes
// from tables (FitQueries), so each answer of the engine and the partition
// can be set, failed or left out.

#include <map>

#include "fitter/core/clocks/global_clocks.h"
#include "fitter/output/fuse_map/fuse_map_step.h"
#include "tests/unit/jedec/jedec_test_support.h"

namespace vosk::jedectest {
namespace {

using Strings = std::vector<std::string>;

struct Location {
    int16_t routed = 0, driving = 0, feedback = int16_t(prep_dat::kNoResult);
};
struct Input {
    int16_t line = 0, choice = 0, routed = 0, kind = 0, flag = 0;
    bool fails = false;
};

// The fitting result as tables; what no table holds is unknown or free.
class TableQueries final : public FitQueries {
public:
    bool signalLocation(const std::string &name, int16_t &routed, int16_t &driving, int16_t &feedback) override {
        const auto at = signals.find(name);
        if (at == signals.end())
            return false;
        routed = at->second.routed;
        driving = at->second.driving;
        if (at->second.feedback != int16_t(prep_dat::kNoResult))
            feedback = at->second.feedback;
        return true;
    }
    bool macrocellSignal(uint16_t block, uint16_t cluster, int16_t &owner) override {
        const auto at = owners.find({block, cluster});
        owner = at == owners.end() ? -1 : at->second;
        return true;
    }
    bool blockArrayInputCount(uint16_t block, int16_t &count) override {
        const auto at = inputs.find(block);
        count = at == inputs.end() ? 0 : int16_t(at->second.size());
        return true;
    }
    bool blockArrayInput(uint16_t block, int16_t input, int16_t &line, int16_t &choice, int16_t &routed, int16_t &kind,
                         int16_t &flag) override {
        const Input &in = inputs.at(block).at(size_t(input));
        if (in.fails)
            return false;
        line = in.line;
        choice = in.choice;
        routed = in.routed;
        kind = in.kind;
        flag = in.flag;
        return true;
    }
    // Routes nothing; when the routing is incomplete, the result still holds
    // each free position's own macrocell, which must not be taken.
    int16_t routeOutputs(uint16_t block, const std::vector<int16_t> &freePositions, const std::vector<int16_t> &,
                         std::vector<int16_t> &result) override {
        routedBlocks.push_back(block);
        for (size_t k = 0; k < result.size(); ++k)
            result[k] = outputsRoute || k >= freePositions.size() ? -1 : freePositions[k];
        return outputsRoute ? 1 : 0;
    }
    void blockClockUse(std::vector<BlockClockUse> &uses) override {
        for (const auto &[block, use] : clockUse)
            uses.at(block) = use;
    }

    std::map<std::string, Location> signals;
    std::map<std::pair<uint16_t, uint16_t>, int16_t> owners;
    std::map<uint16_t, std::vector<Input>> inputs;
    std::map<uint16_t, BlockClockUse> clockUse;
    bool outputsRoute = true;
    std::vector<uint16_t> routedBlocks;
};

// Block A of VOSK835: register r on pin 3 clocked by clk (clock pin 20),
// combinatorial c = i & a on pin 4, input a on I/O pin 5, input i on the
// dedicated pin 2; the tables route it as placed.
class HandRoutedTest : public JedecTest {
protected:
    void SetUp() override {
        JedecTest::SetUp();
        setHeaders("VOSK835");
        dir_.write("design.pla", "#ZAQ DEVICE VOSK835\n#ZAQ PIN clk:20 i:2 a:5 r:3 c:4\n.type f\n.i 3\n.o 3\n"
                                 ".ilb clk i a\n.ob r.D r.C c\n.phase 111\n.p 3\n-1- 1~~\n1-- ~1~\n-11 ~~1\n.e\n");
        parsed_->setHeader(PLAdsgn::kInputFileName, dir_ / "design.pla");
        PLAinput reader;
        ASSERT_EQ(readPlaFile(reader, *parsed_), 0);
        runPla2db(*parsed_, dev_);
        test::normalizeDesign(*dsgn_, *parsed_, dev_, true, selectGlobalClocks, nullptr);
        // The partition gives each preplaced I/O pin its block.
        forEachObject(*dsgn_, [&](uint16_t, placeObj &p) {
            if (dev_.isIoPin(p.number()))
                p.setBlock(uint16_t(dev_.blockOfIoPin(p.number()) + 1));
        });
        for (const char *name : {"clk", "i", "a"})
            q_.signals[name] = {int16_t(pinOf(name)), 0, int16_t(prep_dat::kNoResult)};
        for (const char *name : {"r", "c"}) {
            const uint16_t cell = dev_.ioPinPosition(pinOf(name));
            q_.signals[name] = {int16_t(pinOf(name)), int16_t(dev_.macrocellNode(0, cell)), 3};
            q_.owners[{0, cell}] = int16_t(cell);
        }
        q_.inputs[0] = {{0, 0, 2, 0, 0}, {1, 1, 5, 0, 0}};
        BlockClockUse use = newBlockClockUse();
        use[dev_.clockPinIndex(20)] = 2; // the true polarity only
        q_.clockUse[0] = use;
        messages();
    }

protected:
    static uint16_t pinOf(const std::string &name) {
        static const std::map<std::string, uint16_t> pins{{"clk", 20}, {"i", 2}, {"a", 5}, {"r", 3}, {"c", 4}};
        return pins.at(name);
    }

public:
    placeObj *objectNamed(const std::string &name) {
        placeObj *found = nullptr;
        forEachObject(*dsgn_, [&](uint16_t, placeObj &p) {
            if (dsgn_->symbolName(p.symbol()) == name)
                found = &p;
        });
        return found;
    }
    // Takes the tables over and assembles; true when the JEDEC file was kept.
    bool assembleAll(asm_fuse_form &form) {
        applyRoutedPlacement(*dsgn_, dev_, q_);
        table_ = collectBlockRouting(*dsgn_, dev_, q_);
        return assembleFuseMap(form, *dsgn_, *table_, q_, kBanner);
    }

public:
    const device &dev_ = test::runTreeDevice(835);
    TableQueries q_;
    std::unique_ptr<RoutingTable> table_;
};

// The fixture's fuse map as the tables route it: nothing to report, and the
// use marks of block A follow the placed objects.
TEST_F(HandRoutedTest, UseMarksAndIndividualControlFollowThePlacedObjects) {
    struct Case {
        const char *what;
        uint16_t clockCode;  // block A's use of clk's clock
        uint16_t individual; // r's control as the assembly decides it
        Strings messages;    // between 4535 and 4534
    };
    for (const Case &c : std::vector<Case>{
             {"clk offered true", 2, 0, {}},
             {"clk offered both", 1, 0, {}},
             // A product-term clock: the engine routes clk into the block.
             {"clk offered complemented only", 3, 1, {"5088 in block A. Clock is clk (Pin 20)."}},
         }) {
        SCOPED_TRACE(c.what);
        q_.clockUse[0][dev_.clockPinIndex(20)] = c.clockCode;
        if (c.individual)
            q_.inputs[0].push_back({2, 2, 20, 0, 0});
        asm_fuse_form form(dev_, parsed_.get());
        ASSERT_TRUE(assembleAll(form)) << ::testing::PrintToString(messages());
        Strings expected{"4535"};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        expected.push_back("4534 " + (dir_ / "golden.JED"));
        EXPECT_EQ(messages(), expected);
        for (uint16_t p = 0; p < dev_.ioPinsPerBlock(); ++p) {
            const uint16_t pin = dev_.ioIndexPin(p), wantPin = pin == 3 || pin == 4 ? 2 : pin == 5 ? 1 : 0;
            EXPECT_EQ(form.cell(0, p).pinUse, wantPin) << "pin " << pin;
        }
        for (uint16_t m = 0; m < dev_.macrocellsPerBlock(); ++m) {
            const bool drives = m == dev_.ioPinPosition(3) || m == dev_.ioPinPosition(4);
            EXPECT_EQ(form.cell(0, m).cellUse, drives ? 2 : 0) << "macrocell " << m;
        }
        ASSERT_NE(objectNamed("r"), nullptr);
        ASSERT_NE(objectNamed("r")->macrocell(), nullptr);
        EXPECT_EQ(objectNamed("r")->macrocell()->individualControl(), c.individual);
        EXPECT_EQ(q_.routedBlocks, std::vector<uint16_t>{0});
        q_.routedBlocks.clear();
    }
}

// What goes wrong between the fitting result and the fuse map: each case
// changes the fixture's tables, then the step runs as the driver runs it
// (the assembly only while no error is counted, unless the case says so).
struct Failure {
    const char *name;
    void (*change)(HandRoutedTest &);
    bool assembleAnyway;
    Strings messages;       // the whole step's; "JED" stands for 4534 with the file
    bool sameFuses;         // the fuse map is the unchanged fixture's
    bool cUnplaced = false; // c keeps number 0 and block A
};

void PrintTo(const Failure &f, std::ostream *os) {
    *os << f.name;
}

class FailureTest : public HandRoutedTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailureTest, Messages) {
    const Failure &c = GetParam();
    std::vector<uint16_t> clean;
    if (c.sameFuses) {
        asm_fuse_form form(dev_, parsed_.get());
        ASSERT_TRUE(assembleAll(form)) << ::testing::PrintToString(messages());
        clean = form.fuseBits;
        q_.routedBlocks.clear();
        messages();
    }
    c.change(*this);
    asm_fuse_form form(dev_, parsed_.get());
    applyRoutedPlacement(*dsgn_, dev_, q_);
    table_ = collectBlockRouting(*dsgn_, dev_, q_);
    bool kept = false;
    if (msgSys().errorCount() == 0 || c.assembleAnyway)
        kept = assembleFuseMap(form, *dsgn_, *table_, q_, kBanner);
    Strings got = messages();
    for (std::string &m : got)
        if (m == "4534 " + (dir_ / "golden.JED"))
            m = "JED";
    EXPECT_EQ(got, c.messages);
    EXPECT_EQ(kept, c.messages.back() == "JED");
    EXPECT_EQ(exists("golden.JED"), kept);
    if (c.cUnplaced) {
        EXPECT_EQ(objectNamed("c")->number(), 0);
        EXPECT_EQ(objectNamed("c")->block(), 1);
    }
    if (c.sameFuses) {
        EXPECT_EQ(form.fuseBits, clean);
        EXPECT_EQ(q_.routedBlocks, std::vector<uint16_t>{0});
    }
}

INSTANTIATE_TEST_SUITE_P(HandRouted, FailureTest,
                         ::testing::Values(
                             // Its terms would go to macrocell 0 if the object stayed in the list.
                             Failure{"RegisterWithoutNumber",
                                     [](HandRoutedTest &t) { t.q_.signals["c"].driving = 0; },
                                     false,
                                     {"4535", "4523", "4531"},
                                     false},
                             // The failed line's preset values would name pin 0.
                             Failure{"FailedLineStoresNothing",
                                     [](HandRoutedTest &t) { t.q_.inputs[0][1].fails = true; },
                                     false,
                                     {"4529"},
                                     false},
                             Failure{"KindThreeToADedicatedInput",
                                     [](HandRoutedTest &t) {
                                         t.objectNamed("c")->setNumber(0);
                                         t.q_.signals["c"].routed = 2;
                                     },
                                     false,
                                     {"4548 c A ?"},
                                     false,
                                     true},
                             Failure{"KindThreeToBlockB",
                                     [](HandRoutedTest &t) {
                                         t.objectNamed("c")->setNumber(0);
                                         t.q_.signals["c"].routed = int16_t(t.dev_.ioIndexPin(t.dev_.ioPinsPerBlock()));
                                     },
                                     false,
                                     {"4548 c A B"},
                                     false,
                                     true},
                             // The free positions keep no route: a warning, the fuse
                             // map as routed with nothing, and the file is kept.
                             Failure{"NoOutputRouting",
                                     [](HandRoutedTest &t) { t.q_.outputsRoute = false; },
                                     false,
                                     {"4535", "4547 A", "JED"},
                                     true},
                             // Every block is still assembled, then 4531, and the JEDEC file of
                             // the earlier assembly goes.
                             Failure{"ErrorCountedBefore",
                                     [](HandRoutedTest &) { msgSys().msg(4536).putUnsigned(3).apply(endMsg); },
                                     true,
                                     {"4536 3", "4535", "4531"},
                                     true}),
                         [](const ::testing::TestParamInfo<Failure> &i) { return std::string(i.param.name); });

} // namespace
} // namespace vosk::jedectest
