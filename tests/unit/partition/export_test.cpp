// The partition export: the records of a unit, the failing signal, clock
// use, the clusters of a name; and the driver's fitting loop with fake
// engine hooks.
#include "tests/unit/partition/partition_fixture.h"

#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "bench/core/full_design.h"
#include "fitter/core/design/pla_design.h"
#include "fitter/main/fitting_loop.h"
#include "fitter/output/assembly/block_routing.h"
#include "fitter/partition/engine_feedback.h"
#include "fitter/partition/partition_export.h"
#include "fitter/placeroute/records/signal_records.h"

namespace vosk::test {
namespace {

// VOSK_SOURCE_DIR comes from the build, so the tests don't depend on the directory they run in. A
// file that can't be opened yields an empty string, not an error here.
std::string fixtureText(const std::string &name) {
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/tests/fixtures/partition/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// p on ck, q on its complement, both in block A.
const char *kBothPolarities = "#ZAQ DEVICE VOSK835\n#ZAQ PIN a:2 ck:83 p q\n#ZAQ GROUP A p q\n.type f\n.i 2\n.o 4\n"
                              ".ilb a ck\n.ob p.D p.C q.D q.C\n.phase 1111\n.p 3\n1- 1~1~\n-1 ~1~~\n-0 ~~~1\n.e\n";
// A small design with feedback: n is the AND of a and b, and y follows n, so n is both an output
// and an input of the logic.
const char *kSmall = "#ZAQ DEVICE VOSK835\n#ZAQ PIN a:2 b:3 y:4\n#ZAQ NODE n\n.type f\n.i 3\n.o 2\n.ilb a b n\n"
                     ".ob y n\n.phase 11\n.p 2\n--1 1~\n11- ~1\n.e\n";

// Owns the chain of the latest export. The records handed out point into that chain, so they are
// valid only until the next exportNow or the end of the test.
class ExportTest : public PartitionTest {
protected:
    ~ExportTest() override { freeSignalChain(head_); }
    // Partitions the design and exports it; the records in chain order.
    std::vector<EqSignal *> partitionAndExport(const std::string &text, const std::vector<std::string> &opts = {}) {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so can't be
        // used in a function that returns one.
        EXPECT_EQ(prepare(text, opts), 0);
        EXPECT_EQ(part().runPartitioning(), 0);
        return exportNow();
    }
    std::vector<EqSignal *> exportNow() {
        // Drops the chain of the export before; on the first call head_ is still null. A test that
        // exports twice must fetch its records again.
        freeSignalChain(head_);
        head_ = new EqNode;
        exportSignals(part(), *head_, count_, reporter_);
        std::vector<EqSignal *> records;
        // The walk stops at a null link or at a node without a signal, so an unused node at the
        // tail doesn't count as a record. The number found must agree with the count the export
        // reports.
        for (EqNode *l = head_; l && l->signal; l = l->next)
            records.push_back(l->signal);
        EXPECT_EQ(records.size(), count_);
        return records;
    }
    static EqSignal *named(const std::vector<EqSignal *> &records, const char *name) {
        for (EqSignal *r : records)
            if (r->hasName(name))
                return r;
        return nullptr;
    }

    EngineReporter reporter_;
    EqNode *head_ = nullptr;
    uint16_t count_ = 0;
};

TEST_F(ExportTest, AUnitWithPinNodeAndInputRegisterGivesThreeRecordsInOrder) {
    ASSERT_EQ(prepare(kSmall), 0);
    const pinlist_struct &t = *part().pinTable;
    eqnset_struct &unit = *unitOf("y");
    // Links n and b to y's unit by hand, so that one unit has a pin, a buried node and an input
    // register and must give a record for each.
    unit.buriedNode = t.findByName("n");
    unit.inputRegisterNode = t.findByName("b");
    // The indexes, read before the sort moves the unit.
    const int16_t yPin = unit.pin, yNode = unit.buriedNode;
    part().sortSignals();
    const auto records = exportNow();
    size_t at = 0;
    // Only the order inside the unit is fixed here: the pin's record first, then the node, then
    // the register. Where the unit itself lands is left to the sort.
    while (at < records.size() && !records[at]->hasName("y"))
        ++at;
    ASSERT_LE(at + 3, records.size());
    const EqSignal &pin = *records[at], &node = *records[at + 1], &reg = *records[at + 2];
    EXPECT_TRUE(node.hasName("n"));
    EXPECT_TRUE(reg.hasName("b"));
    EXPECT_EQ(node.type, INTR_SIG);
    EXPECT_EQ(reg.type, R_INP_SIG);
    // The pin's record points to the node, while the node and the register both point back to the
    // pin. A pair number is an index in the pin table; pairDesignIndex is the same signal
    // translated to its index in the design.
    EXPECT_EQ(pin.pairNumber, yNode);
    EXPECT_EQ(pin.pairDesignIndex, t.designIndex(yNode));
    EXPECT_EQ(node.pairNumber, yPin);
    EXPECT_EQ(reg.pairNumber, yPin);
    EXPECT_EQ(reg.pairDesignIndex, t.designIndex(yPin));
    EXPECT_EQ(pin.number, yPin);
    EXPECT_EQ(pin.pin, yPin); // a device pin keeps its own index
}

TEST_F(ExportTest, TheFailingSignalGetsNoBlockAndIsNotCounted) {
    auto records = partitionAndExport(fixtureText("fill835.pla"));
    EXPECT_EQ(part().placedCount, 32);
    // y0 must have a block first, or the -1 after the second export would prove nothing.
    ASSERT_NE(named(records, "y0")->block, -1);
    // failingSignal holds a design index, so the pin table index found by name has to be
    // converted.
    part().failingSignal = part().pinTable->designIndex(part().pinTable->findByName("y0"));
    // Exports again without partitioning again. The export itself works out placedCount anew,
    // which is why it falls from 32 to 31.
    records = exportNow();
    EXPECT_EQ(named(records, "y0")->block, -1);
    EXPECT_EQ(part().placedCount, 31);
    EXPECT_EQ(named(records, "y1")->fanoutCount, 0);
    EXPECT_EQ(named(records, "i0")->fanoutCount, 8); // every block reads every input
    EXPECT_EQ(named(records, "i0")->type, INPUT_SIG);
    EXPECT_EQ(named(records, "i0")->block, -1);
}

TEST_F(ExportTest, ARegisterClockUsedWithBothPolaritiesInOneBlock) {
    const auto records = partitionAndExport(kBothPolarities);
    const int16_t c = findClockPinIndex(*part().dev, 83);
    // Stops the test if pin 83 isn't found as a clock pin, since c is used as an array index
    // below.
    ASSERT_GE(c, 0);
    EXPECT_EQ(part().exportClockPolarity[0][c], 1);
    // The source is 82, one below the clock's pin number 83. The first index of both export tables
    // is the block, 0 for block A.
    EXPECT_EQ(part().exportClockSources[0][c], 82);
    std::vector<BlockClockUse> uses(part().blockCount);
    blockClockUse(part(), uses);
    EXPECT_EQ(uses[0].clockCode[c], 1);
    // p and q are both grouped into block A, so block B sees no clock and its code stays 0.
    EXPECT_EQ(uses[1].clockCode[c], 0);
    EXPECT_EQ(uses[0].controlChoice[0], 2);
}

// The fuse map's routing table holds the very records the partition fills;
// records the fill adds start as nothing used (no shared term, not GND).
TEST_F(ExportTest, TheRoutingTableTakesThePartitionsClockUse) {
    partitionAndExport(kBothPolarities);
    const int16_t c = findClockPinIndex(*part().dev, 83);
    ASSERT_GE(c, 0);
    RoutingTable table;
    // The table starts without records here, unlike the sized vector of the test above, so the
    // call has to extend it to one record per block.
    blockClockUse(part(), table.clockUse);
    ASSERT_EQ(table.clockUse.size(), size_t(part().blockCount));
    EXPECT_EQ(table.clockUse[0].clockCode[c], 1);
    const BlockClockUse &last = table.clockUse.back();
    EXPECT_EQ(last.controlChoice[0], 2);
    EXPECT_EQ(last.controlChoice[1], 2);
    // Checked when the test is built: a record is six 16-bit values with nothing added, 12 bytes
    // in all.
    static_assert(sizeof(BlockClockUse) == 6 * sizeof(int16_t));
}

TEST_F(ExportTest, ClockPairsMergeTheExportsClockUse) {
    partitionAndExport(kBothPolarities);
    // Clock indexes pair up as even and odd neighbours: c ^ 1 gives the partner and c / 2 the
    // pair, so 2 and 3 are partners in pair 1.
    const int16_t c = findClockPinIndex(*part().dev, 83), other = int16_t(c ^ 1);
    const uint16_t pair = uint16_t(c / 2);
    // Codes before the merge, the polarities the export saw, and the codes wanted after it. A
    // clock with code 0 takes the polarity seen, 3, unless its partner has code 2, which it then
    // takes over. Code 2 falls to 1 when 1 was seen, but code 1 stays although 2 was seen. The
    // partner's own code is unchanged in these five cases.
    struct Case {
        int16_t code, otherCode, seenPolarity, otherPolarity;
        int16_t wantCode, wantOther;
    };
    // The driven clock c was seen with the polarity given; its partner is
    // driven by nothing and was not seen.
    for (const Case &k : {Case{0, 0, 3, -1, 3, 0}, Case{0, 2, 3, -1, 2, 2}, Case{2, 0, 1, -1, 1, 0},
                          Case{2, 0, 2, -1, 2, 0}, Case{1, 0, 2, -1, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << k.code << "/" << k.otherCode);
        std::vector<BlockClockUse> uses(part().blockCount);
        uses[0].clockCode[c] = k.code;
        uses[0].clockCode[other] = k.otherCode;
        // Overwrites what the real export left in the tables, so the outcome depends on the case
        // alone; -1 marks a clock without a source.
        part().exportClockSources[0][c] = 82;
        part().exportClockPolarity[0][c] = k.seenPolarity;
        part().exportClockSources[0][other] = -1;
        part().exportClockPolarity[0][other] = k.otherPolarity;
        mergeClockPair(part(), 0, pair, uses);
        EXPECT_EQ(uses[0].clockCode[c], k.wantCode);
        EXPECT_EQ(uses[0].clockCode[other], k.wantOther);
    }
}

TEST_F(ExportTest, ClustersOfANamedSignal) {
    partitionAndExport(fixtureText("fill835.pla"));
    EXPECT_EQ(clustersRequired(part(), "y5"), 4);
    // An unknown name and a plain input both give 0, so 0 doesn't tell a caller whether the name
    // exists.
    EXPECT_EQ(clustersRequired(part(), "nobody"), 0);
    EXPECT_EQ(clustersRequired(part(), "i3"), 0);
}

// Three 6-term outputs over the same inputs, in block A with 2 clusters each.
const char *kThreeOfSix = "#ZAQ DEVICE VOSK835\n#ZAQ PIN a b c x y z\n.type f\n.i 3\n.o 3\n.ilb a b c\n.ob x y z\n"
                          ".phase 111\n.p 18\n"
                          "000 1~~\n001 1~~\n010 1~~\n011 1~~\n100 1~~\n101 1~~\n"
                          "000 ~1~\n001 ~1~\n010 ~1~\n011 ~1~\n100 ~1~\n110 ~1~\n"
                          "000 ~~1\n001 ~~1\n010 ~~1\n011 ~~1\n101 ~~1\n110 ~~1\n.e\n";

// A block short of product terms gets a cluster limit one below what it
// holds, unless that leaves no partition: not below the clusters of the
// signals fixed to it, not where no other block could take a signal that
// leaves it, not under a block-limits file; and only with "+R".
TEST_F(ExportTest, AClusterLimitGoesOneBelowWhatTheBlockHolds) {
    struct Case {
        const char *name;
        bool retry;
        // Applied after the partitioning and just before the limit is lowered, so the cases other
        // than "+R" start from the same partition and differ only in this change.
        void (*change)(partition_struct &);
        bool lowered;
    };
    const Case cases[] = {
        {"with +R", true, [](partition_struct &) {}, true},
        {"without +R", false, [](partition_struct &) {}, false},
        {"its signals all fixed to it", true,
         [](partition_struct &p) {
             // Goes over a copy of the entries, so the list may change under markKept without
             // upsetting the loop.
             for (const memberList::Entry &e : std::vector<memberList::Entry>(p.blocks[0].members.entries()))
                 p.blocks[0].members.markKept(p, e.unit);
         },
         false},
        {"no other block with a free cluster", true,
         [](partition_struct &p) {
             // maxCluster counts the clusters still free; with 0 in each block but A, a signal
             // leaving A has nowhere to go.
             for (size_t b = 1; b < p.blocks.size(); ++b)
                 p.blocks[b].maxCluster = 0;
         },
         false},
        {"a block-limits file", true, [](partition_struct &p) { p.limitsFileApplied = true; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        partitionAndExport(kThreeOfSix, c.retry ? std::vector<std::string>{"+R"} : std::vector<std::string>{});
        const block_835_struct &a = part().blocks[0];
        // Held is the limit less what is free. Three signals of 2 clusters make 16 - 10 = 6, so
        // the new limit is 5. It must be worked out before the call, which overwrites
        // savedClusterLimit; a is a reference and shows the new value afterwards.
        const int held = int(a.savedClusterLimit) - a.maxCluster;
        ASSERT_GT(held, 0);
        c.change(part());
        EXPECT_EQ(lowerBlockClusterLimit(part(), 0), c.lowered);
        EXPECT_EQ(a.savedClusterLimit, c.lowered ? held - 1 : 16);
        EXPECT_EQ(part().feedbackPresent, c.lowered);
    }
}

// The fitting loop with an engine that never completes and lowers block A's
// limit on its first passes.
struct FakeEngine {
    // The state is static because the hook is a static function and gets no object. Each case must
    // set these fields again before it runs the loop.
    static inline partition_struct *partition = nullptr;
    static inline int lowerings = 0;
    static inline int passes = 0;
    static uint16_t placeAndRoute(EqNode *&head, uint16_t) {
        ++passes;
        // The counter drops on each pass, also below zero, so only the first passes lower the
        // limit. Each lowering starts from the current limit and takes one off.
        if (lowerings-- > 0)
            lowerBlockFaninLimit(*partition, 0, partition->blocks[0].savedFaninLimit);
        freeSignalChain(head);
        return 2;
    }
};

// With "+R" there is one pass to begin with and one more for each lowering, so 2 lowerings make 3
// passes. A pass that lowers nothing ends the loop, and without "+R" a lowering leads to no retry.
TEST_F(PartitionTest, TheFittingLoopRetriesOncePerLowering) {
    struct Case {
        bool retryOption;
        int lowerings, passes;
    };
    for (const Case &c : {Case{true, 2, 3}, Case{true, 0, 1}, Case{false, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << "+R " << c.retryOption << ", lowerings " << c.lowerings);
        // The old partition goes before core_ is replaced, so it doesn't outlive the design it was
        // run on.
        partition_.reset();
        core_ = std::make_unique<CoreDesign>();
        keepCoreDesign(*core_, kSmall, kRunDir,
                       c.retryOption ? std::vector<std::string>{"+R"} : std::vector<std::string>{});
        ASSERT_EQ(core_->end, CoreEnd::Done);
        partition_ = std::make_unique<partition_struct>();
        EngineReporter reporter;
        uint16_t runStatus = 0;
        FittingRun run{core_->design, core_->normalized, *partition_, reporter, runStatus, {}};
        run.hooks.placeAndRoute = FakeEngine::placeAndRoute;
        FakeEngine::partition = partition_.get();
        FakeEngine::lowerings = c.lowerings;
        FakeEngine::passes = 0;
        // The log keeps growing over the cases, so only the text added after this point is
        // searched.
        const size_t before = log_->text().size();
        // The loop returns 0 although the engine never completes; the engine's result, 2, comes
        // out through runStatus.
        EXPECT_EQ(runFittingLoop(run), 0);
        EXPECT_EQ(FakeEngine::passes, c.passes);
        EXPECT_EQ(runStatus, 2);
        const std::string text = log_->text().substr(before);
        size_t retries = 0;
        for (size_t at = text.find("\n*** Retry Partitioning\n"); at != std::string::npos;
             at = text.find("\n*** Retry Partitioning\n", at + 1))
            ++retries;
        EXPECT_EQ(retries, size_t(c.passes - 1));
        if (c.retryOption && c.lowerings) {
            // The limit starts at 33, and the lowerings must add up over the retries: two of them
            // leave 31.
            EXPECT_EQ(partition_->blocks[0].faninLimit, 33 - c.lowerings);
        }
    }
}

} // namespace
} // namespace vosk::test

namespace vosk::test {
namespace {

// Binary mode keeps the CR of each line end, which groupsOf checks on the first line.
std::string readFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The groups of a group file, each its names in order.
std::vector<std::vector<std::string>> groupsOf(const std::string &text) {
    // Expects a blank CR LF line first. A line that starts with "GROUP VOSK_SEG_" opens a group;
    // others must start with five blanks and continue the group before, so a group line has to
    // come first.
    std::vector<std::vector<std::string>> groups;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "\r");
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string word;
        const bool head = line.rfind("GROUP VOSK_SEG_", 0) == 0;
        if (head) {
            groups.emplace_back();
            // Skips GROUP and the segment name, which leaves the stream at the first signal name.
            words >> word >> word;
        } else {
            EXPECT_EQ(line.substr(0, 5), "     ");
        }
        size_t names = 0;
        while (words >> word)
            groups.back().push_back(word), ++names;
        // A line of six names, then lines of seven.
        if (lines.peek() == ' ') {
            // Only a line that is followed by a continuation has to be full, since the last one of
            // a group may be short. A group of 16 names takes lines of 6, 7 and 3.
            EXPECT_EQ(names, head ? 6u : 7u) << line;
        }
    }
    return groups;
}

// Takes the number of different names expected. A missing name shows up in that number, a repeated
// one in its own count.
void expectEachOnce(const std::vector<std::vector<std::string>> &groups, size_t names) {
    std::map<std::string, int> seen;
    for (const auto &g : groups)
        for (const std::string &n : g)
            ++seen[n];
    EXPECT_EQ(seen.size(), names);
    for (const auto &[name, n] : seen)
        EXPECT_EQ(n, 1) << name;
}

TEST_F(ExportTest, TheFullVosk865GroupsEveryPinAndNodeOnce) {
    std::string first;
    for (const std::vector<std::string> &opts : {std::vector<std::string>{}, std::vector<std::string>{"-deb", "1"}}) {
        partitionAndExport(bench::generateDesign(), opts);
        const std::string text = readFile(groupFileName(part()));
        if (first.empty())
            first = text;
        else
            EXPECT_EQ(text, first); // the same with and without the dumps
    }
    const auto groups = groupsOf(first);
    // 16 blocks of 16 names make up the 256 signals, so the device is full and one lost or doubled
    // name would show.
    ASSERT_EQ(groups.size(), 16u);
    for (const auto &g : groups)
        EXPECT_EQ(g.size(), 16u);
    expectEachOnce(groups, 256);
}

TEST_F(ExportTest, The32SignalsFillTheVosk835FourABlock) {
    partitionAndExport(fixtureText("fill835.pla"));
    const auto groups = groupsOf(readFile(groupFileName(part())));
    // 32 outputs over 8 blocks leave exactly 4 for each.
    ASSERT_EQ(groups.size(), 8u);
    for (const auto &g : groups) {
        EXPECT_EQ(g.size(), 4u);
        for (const std::string &n : g)
            EXPECT_EQ(n[0], 'y'); // no input
    }
    expectEachOnce(groups, 32);
}

TEST_F(ExportTest, DesignsOnlyTheExchangesPartition) {
    struct Case {
        const char *design;
        // A result of 0 means a partition was found, 1 that none was. Both designs fail without
        // exchanges and succeed with moves and swaps; swaps alone are enough for swap.pla only.
        int16_t swapsOnly; // the result with swaps but no moves
    };
    for (const Case &c : {Case{"swap.pla", 0}, Case{"move_swap.pla", 1}}) {
        SCOPED_TRACE(c.design);
        for (auto [moves, swaps, result] :
             {std::tuple{false, false, 1}, std::tuple{false, true, int(c.swapsOnly)}, std::tuple{true, true, 0}}) {
            // Prepared anew for each setting, so that a run doesn't start from what the one before
            // left behind.
            ASSERT_EQ(prepare(fixtureText(c.design)), 0);
            part().movesEnabled = moves;
            part().swapsEnabled = swaps;
            EXPECT_EQ(part().runPartitioning(), result);
        }
        // The last setting run has both exchanges on and succeeds, so the group file describes a
        // finished partition.
        exportNow();
        size_t signals = 0;
        for (const eqnset_struct &u : part().signals->units())
            signals += !u.inputOnly();
        expectEachOnce(groupsOf(readFile(groupFileName(part()))), signals);
    }
}

} // namespace
} // namespace vosk::test
