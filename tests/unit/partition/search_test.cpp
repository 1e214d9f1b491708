// Blocks and the partitioning search: slot tables, the trial's conflict
// flags, the asynchronous retry, adds and removes, the block choice, the
// progress dots, the keyboard stop and the backups.
#include "tests/unit/partition/partition_fixture.h"

#include <fstream>
#include <sstream>

#include "bench/fit/fit_designs.h"
#include "fitter/core/design/pla_design.h"

namespace vosk::test {
namespace {

// q: a register with a set term ab; r: set a; s: reset a'; t: combinatorial,
// reading the node n.
const char *kBlockDesign = "#ZAQ DEVICE VOSK835\n#ZAQ PIN a:2 b:3 ck:83 q:4 r:5 s:6 t:7\n#ZAQ NODE n\n.type f\n"
                           ".i 4\n.o 11\n.ilb a b ck n\n.ob q.D q.C q.AP r.D r.C r.AP s.D s.C s.AR t n\n"
                           ".phase 11111111111\n.p 6\n1--- 1~~1~~1~~~1\n--1- ~1~~1~~1~~~\n11-- ~~1~~~~~~~~\n"
                           "1--- ~~~~~1~~~~~\n0--- ~~~~~~~~1~~\n---1 ~~~~~~~~~1~\n.e\n";

// Reads the file in binary, so line ends reach the parser as they are on disk. A file that cannot
// be opened gives an empty string rather than an error here.
std::string fixture(const std::string &name) {
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/tests/fixtures/partition/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Prepares one small design and puts the partition into its searching state without running a
// search, so that a test can fill single blocks by hand. Tests call setBlockLimits again when they
// need the blocks back at their starting limits between cases.
class BlockTest : public PartitionTest {
protected:
    void SetUp() override {
        PartitionTest::SetUp();
        ASSERT_EQ(prepare(kBlockDesign), 0);
        part().state = partition_struct::kSearching;
        part().setBlockLimits();
    }
    // The name must be one from the design: the check records a miss but does not stop the helper
    // before the reference is formed.
    eqnset_struct &unit(const char *name) {
        eqnset_struct *u = unitOf(name);
        EXPECT_TRUE(u) << name;
        return *u;
    }
    block_835_struct &block(int i) { return part().blocks[i]; }
    // Clears the flags of the previous trial first, as otherwise old conflicts would be returned
    // with the new ones. A result of 0 means the block accepts the unit; nothing is placed yet.
    uint16_t trial(int b, eqnset_struct &u) {
        block(b).resetTrial();
        block(b).tryAdd(part(), u);
        return block(b).conflicts;
    }
    // Placing needs a fresh trial of the same unit on the same block, because addSignal goes by
    // what the trial left in the block, such as asyncAccepted. A failed ASSERT leaves only this
    // helper, so the calling test carries on.
    void add(int b, eqnset_struct &u) {
        ASSERT_EQ(trial(b, u), 0);
        block(b).addSignal(part(), u, part().positionOf(u.id));
    }
    // Gives each entry an id of its own, counting from 100: a capacity of 4 would take 100 to 103.
    // Equal ids could share an entry and leave room for another clock.
    void fillClocks(block_835_struct &b) {
        for (int16_t id = 100; id < 100 + int16_t(b.clockTable.capacity()); ++id) {
            block_eqn_rhs e;
            e.id = id;
            e.polarity = 1;
            b.clockTable.add(e);
        }
    }
};

// An entry holds an id together with its number of uses, and is free again only when the last use
// is removed.
TEST(SlotTableTest, RoomAddsAndExchanges) {
    slotTable t;
    t.create(1);
    ASSERT_TRUE(t.add(7));
    EXPECT_TRUE(t.hasRoom(7));
    EXPECT_FALSE(t.hasRoom(8));
    EXPECT_TRUE(t.roomAfterExchange(7, 8)); // its one use leaves
    // The second use of 7 goes into the same entry. Exchanging one use for 8 then fails, since the
    // other use still holds the only entry, while exchanging 7 for 7 needs no new entry.
    ASSERT_TRUE(t.add(7));
    EXPECT_FALSE(t.roomAfterExchange(7, 8));
    EXPECT_TRUE(t.roomAfterExchange(7, 7));
    t.remove(7);
    EXPECT_FALSE(t.hasRoom(8));
    t.remove(7);
    EXPECT_TRUE(t.hasRoom(8));
    // Removing an id the table does not hold is reported by false.
    EXPECT_FALSE(t.remove(7));

    // After removals one id may sit in two entries; remove lowers the first.
    slotTable two;
    // The entries start as 7, 8. Removing 7 frees entry 0, and the next add of 8 takes that free
    // entry although entry 1 already holds 8, so the table reads 8, 8.
    two.create(2);
    two.add(7);
    two.add(8);
    two.remove(7);
    two.add(8);
    EXPECT_EQ(two.idAt(0), 8);
    EXPECT_EQ(two.idAt(1), 8);
    two.remove(8);
    EXPECT_EQ(two.idAt(0), -1);
    EXPECT_EQ(two.idAt(1), 8);
    // An index past the two entries reads as -1, the same value as a free entry.
    EXPECT_EQ(two.idAt(2), -1);
}

// Containment is asked without regard to order: ab and a match whichever comes first, because
// every literal of a occurs in ab with the same polarity. A term id of 0 gives false.
TEST_F(BlockTest, LiteralContainment) {
    const int16_t ab = unit("q").term(pe_struct::kSet), a = unit("r").term(pe_struct::kSet);
    const int16_t notA = unit("s").term(pe_struct::kReset);
    EXPECT_TRUE(termsContain(part(), ab, a));
    EXPECT_TRUE(termsContain(part(), a, ab));
    EXPECT_FALSE(termsContain(part(), a, notA)); // same signal, opposite complement
    EXPECT_FALSE(termsContain(part(), ab, notA));
    EXPECT_FALSE(termsContain(part(), 0, a));
}

// Every case spoils one resource of block 0 and expects exactly one flag, compared for equality so
// that a second, unwanted conflict would fail too.
TEST_F(BlockTest, EachConflictFromAMinimalBlockState) {
    const int16_t ab = unit("q").term(pe_struct::kSet), notA = unit("s").term(pe_struct::kReset);
    struct Case {
        const char *what, *unit;
        // A plain function pointer, so the lambdas cannot capture anything; the term ids they need
        // are passed in as arguments.
        void (*state)(block_835_struct &, int16_t ab, int16_t notA);
        uint16_t flag;
    };
    const Case cases[] = {
        {"no I/O pin", "t", [](block_835_struct &b, int16_t, int16_t) { b.maxIoPin = 0; }, kConflictOutputPin},
        {"fan-in", "t", [](block_835_struct &b, int16_t, int16_t) { b.faninLimit = 0; }, kConflictFanin},
        {"clusters", "t", [](block_835_struct &b, int16_t, int16_t) { b.maxCluster = -1; }, kConflictClusters},
        {"macrocells", "t", [](block_835_struct &b, int16_t, int16_t) { b.macrocellsFree = 0; },
         kConflictBuriedRegister},
        {"signal slots", "t", [](block_835_struct &b, int16_t, int16_t) { b.maxSignal = 0; }, kConflictBuriedRegister},
        {"singles", "t", [](block_835_struct &b, int16_t, int16_t) { b.singlesFree = 0; }, kConflictSingles},
        {"set", "q",
         [](block_835_struct &b, int16_t, int16_t notA) {
             // Both tables are filled with a', which neither contains nor is contained in ab.
             // Filling just the set table would leave the reset table open as another place for
             // the term.
             b.setTable.add(notA);
             b.resetTable.add(notA);
         },
         kConflictSet},
        {"reset", "s",
         [](block_835_struct &b, int16_t ab, int16_t) {
             // The mirror of the case above: ab in both tables keeps out a', and the set table
             // must be taken too because a lone reset term may go there under the option tested
             // below.
             b.setTable.add(ab);
             b.resetTable.add(ab);
         },
         kConflictReset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case, whose zeroed limits or filled tables would otherwise add their
        // own conflicts.
        part().setBlockLimits();
        c.state(block(0), ab, notA);
        EXPECT_EQ(trial(0, unit(c.unit)), c.flag);
        // The same unit fits the untouched block 1, which shows that the refusal came from the
        // state of block 0 and not from the unit.
        EXPECT_EQ(trial(1, unit(c.unit)), 0);
    }
    part().setBlockLimits();
    // Stands outside the table because fillClocks is a member of the fixture, which a lambda
    // without captures cannot call.
    fillClocks(block(0));
    EXPECT_EQ(trial(0, unit("q")), kConflictClocks); // "+G": no asynchronous retry
}

TEST_F(BlockTest, WithIALoneResetTermTakesTheSetTable) {
    eqnset_struct &s = unit("s");
    const int16_t ab = unit("q").term(pe_struct::kSet);
    // Only the reset table is taken here. The term a' cannot share with ab, so the still empty set
    // table is the one way left for s.
    block(0).resetTable.add(ab);
    part().parsed->options.optionWord1 &= uint16_t(~OptionBlock::kIOption);
    EXPECT_EQ(trial(0, s), kConflictReset);
    part().parsed->options.optionWord1 |= OptionBlock::kIOption;
    add(0, s);
    // The set table now holds the id of a reset term, so code that reads the tables cannot take a
    // term's kind from the table it is in.
    EXPECT_EQ(block(0).setTable.idAt(0), s.term(pe_struct::kReset));
}

TEST_F(BlockTest, AClocksOnlyConflictIsRetriedAsynchronously) {
    eqnset_struct &q = unit("q");
    // The retry needs the unit's asynchronous record; without one the trial below could not
    // succeed.
    ASSERT_TRUE(q.asyncPts);
    fillClocks(block(0));
    part().parsed->options.optionWord1 &= uint16_t(~OptionBlock::kClockPinsUnroutable);
    // The clock conflict of the first attempt does not show in the result. Only asyncAccepted
    // tells that the unit was taken in its asynchronous form.
    EXPECT_EQ(trial(0, q), 0);
    EXPECT_EQ(block(0).asyncAccepted, 1);
    // Called directly instead of through add, since the trial has just been made. The member entry
    // must take over the asynchronous form, or later steps would treat q as using a block clock.
    block(0).addSignal(part(), q, part().positionOf(q.id));
    EXPECT_TRUE(block(0).members.isAsync(q.id));
}

// While faninGrew is set, a removal takes out one signal fewer than the unit's fan-in holds. Here
// q reads two signals, so the first leaves and the last stays in the block's list, though q itself
// is no longer a member.
TEST_F(BlockTest, RemovingAfterTheFaninGrewKeepsTheLastSignal) {
    eqnset_struct &q = unit("q");
    ASSERT_EQ(q.fanin->count(), 2);
    add(0, q);
    part().faninGrew = true;
    block(0).removeSignal(part(), q, part().positionOf(q.id));
    // Cleared at once so that the second removal below runs under the normal rule.
    part().faninGrew = false;
    EXPECT_EQ(block(0).faninList.signals(), std::vector<int16_t>{q.fanin->items().back()});
    EXPECT_EQ(block(0).members.count(), 0);
    // A second removal finds no member: 8010, nothing changes.
    block(0).removeSignal(part(), q, part().positionOf(q.id));
    EXPECT_EQ(log_->fresh().back().substr(0, 4), "8010");
}

TEST_F(BlockTest, AUnitWithoutPinNeedsASignalSlot) {
    eqnset_struct &n = unit("n");
    // The test means something only if n really has no pin, so this is settled first.
    ASSERT_EQ(n.pin, -1);
    block(0).maxSignal = 0;
    EXPECT_EQ(trial(0, n), kConflictBuriedRegister);
    block(0).maxSignal = 1;
    EXPECT_EQ(trial(0, n), 0);
}

TEST_F(BlockTest, ChoiceAmongEqualBlocks) {
    for (block_835_struct &b : part().blocks)
        b.exclude();
    // Only blocks 2 and 5 become candidates, since a block accepts exactly when its conflicts are
    // 0. With nothing else to tell them apart, the lower index is chosen.
    block(2).conflicts = block(5).conflicts = 0;
    EXPECT_EQ(part().chooseBlock(), 2);
    // The earlier block at its fan-in limit gives way.
    block(2).faninLimit = 0;
    // An empty fan-in list against a limit of 0 already counts as being at the limit.
    EXPECT_EQ(part().chooseBlock(), 5);
    // A greater shared fan-in wins over order.
    block(2).faninLimit = 33;
    // Block 2 has room again, so the one shared signal is all that puts block 5 ahead of the lower
    // index.
    block(5).sharedFanin = 1;
    EXPECT_EQ(part().chooseBlock(), 5);
}

// The 45 dots make two full lines of twenty and a rest of five. The break comes with the twentieth
// dot, so the rest stays open without a line end.
TEST_F(PartitionTest, ProgressDotsTwentyALine) {
    partition_struct p;
    for (int i = 0; i < 45; ++i)
        p.progressDot();
    std::string line;
    for (int i = 0; i < 20; ++i)
        line += ". ";
    EXPECT_EQ(log_->text(), line + " \n" + line + " \n. . . . . ");
}

// Keys from a script, one a poll.
class ScriptedKeys : public KeySource {
public:
    // Once the script is used up, poll returns -1 for no key, so a search may poll more often than
    // there are keys.
    explicit ScriptedKeys(std::vector<int> keys) : keys_(std::move(keys)) {}
    int poll() override {
        if (next_ >= keys_.size())
            return -1;
        return keys_[next_++];
    }

private:
    std::vector<int> keys_;
    size_t next_ = 0;
};

// Esc (27) and Ctrl-C (3) end a search that has not placed the design, before any shift is
// reported. Another key lets it go on to the shifts with the same result 1, and a design that
// places still returns 0 with Esc waiting.
TEST_F(PartitionTest, EscAfterABacktrackingPassEndsTheSearch) {
    struct Case {
        const char *design;
        int key;
        int16_t result;
        bool shifts;
    };
    for (const Case &c : {Case{"nine.pla", 27, 1, false}, Case{"nine.pla", 3, 1, false}, Case{"nine.pla", 'x', 1, true},
                          Case{"fill835.pla", 27, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.design << " key " << c.key);
        ASSERT_EQ(prepare(fixture(c.design)), 0);
        ScriptedKeys keys({c.key});
        // The partition is given a bare pointer, so the keys must live until runPartitioning
        // returns.
        part().keys = &keys;
        log_->fresh();
        // The log keeps growing over the cases, so only the text written after this point may be
        // searched; otherwise a shift from an earlier case would count.
        const size_t before = log_->text().size();
        EXPECT_EQ(part().runPartitioning(), c.result);
        const std::string text = log_->text().substr(before);
        EXPECT_EQ(text.find("Shift to") != std::string::npos, c.shifts);
    }
}

TEST_F(PartitionTest, TwoRunsWriteTheSamePartPla) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        // Prepared anew for each run, so that the second starts from the design and not from the
        // placement the first one left.
        ASSERT_EQ(prepare(fixture("fill835.pla"), {"-deb", "1"}), 0);
        ASSERT_EQ(part().runPartitioning(), 0);
        std::ifstream in("part.pla", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (run == 0)
            first = s.str();
        else
            EXPECT_EQ(s.str(), first);
    }
    // Also rules out an empty match: if part.pla could not be read, both runs would give the same
    // empty string. The line end is CR LF, which is why the file is read in binary.
    EXPECT_NE(first.find("H VOSK835 84 193 65 65\r\n"), std::string::npos);
}

TEST_F(PartitionTest, PassesStartFromTheBlocksAfterTheFixedUnits) {
    ASSERT_EQ(prepare(fixture("nine_reg.pla")), 0);
    ASSERT_EQ(part().runPartitioning(), 1);
    // Shows that the failed search left clocks in the blocks. Without that, empty clock tables in
    // the backup would prove nothing.
    bool clocked = false;
    for (const block_835_struct &b : part().blocks)
        clocked = clocked || b.clockTable.at(0).id != -1;
    EXPECT_TRUE(clocked);
    // The backup must hold neither clocks nor members from a pass, or every later pass would start
    // with entries that belong to no placed unit.
    for (const block_835_struct &b : part().afterFixedBackup) {
        EXPECT_EQ(b.clockTable.at(0).id, -1);
        EXPECT_EQ(b.members.count(), 0);
    }
}

} // namespace
} // namespace vosk::test

namespace vosk::test {
namespace {

// Moves and swaps between blocks.
class ExchangeTest : public BlockTest {
protected:
    // Returns a copy of the blocks, so later exchanges do not change the snapshot.
    std::vector<block_835_struct> blocksNow() { return part().blocks; }
    bool unchanged(const std::vector<block_835_struct> &before) {
        for (size_t b = 0; b < before.size(); ++b)
            if (!part().blocks[b].samePlacement(before[b]))
                return false;
        return true;
    }
    bool holds(int b, const char *name) { return block(b).members.find(unit(name).id) != -1; }
    // A unit's position in the list is not its id. swapPair takes the failing unit by position but
    // the two units to exchange by id, so mixing them up would address other units.
    uint16_t at(const char *name) { return part().positionOf(unit(name).id); }
    // t then fits no block: its product-term lookup failed.
    uint16_t impossibleT() {
        eqnset_struct &t = unit("t");
        // Makes t a unit that keeps failing, so a test can see what an exchange leaves behind when
        // it does not help.
        t.syncPts->lookupFailed = true;
        return at("t");
    }
};

TEST_F(ExchangeTest, EachCapacityStepOfTheFeasibilityTestRefuses) {
    struct Case {
        const char *what;
        void (*state)(block_835_struct &);
        int result;
    };
    // The counts are -1 and not 0 because the leaving unit gives back its share first: with
    // macrocellsFree at -1, t going out brings it to 0, which is still too few for r. The answers
    // are 1 for possible and -1 for refused.
    for (const Case &c : {Case{"nothing short", [](block_835_struct &) {}, 1},
                          Case{"macrocells", [](block_835_struct &b) { b.macrocellsFree = -1; }, -1},
                          Case{"clusters", [](block_835_struct &b) { b.maxCluster = -1; }, -1},
                          Case{"single product terms", [](block_835_struct &b) { b.singlesFree = -1; }, -1}}) {
        SCOPED_TRACE(c.what);
        part().setBlockLimits();
        // Must come before the state is spoiled, since add insists on a trial without conflicts.
        add(0, unit("t"));
        c.state(block(0));
        EXPECT_EQ(block(0).canSwap(part(), unit("t"), unit("r")), c.result);
    }
    // An I/O pin: the node n leaves, the pin r would need one.
    part().setBlockLimits();
    add(1, unit("n"));
    EXPECT_EQ(block(1).canSwap(part(), unit("n"), unit("r")), 1);
    block(1).maxIoPin = 0;
    EXPECT_EQ(block(1).canSwap(part(), unit("n"), unit("r")), -1);
    // A unit without the record it would enter with.
    part().setBlockLimits();
    add(0, unit("t"));
    auto records = std::move(unit("r").syncPts);
    EXPECT_EQ(block(0).canSwap(part(), unit("t"), unit("r")), -1);
    // Given back so that r is complete again after the check.
    unit("r").syncPts = std::move(records);
}

TEST_F(ExchangeTest, AnExchangeEitherBlockRefusesChangesNothing) {
    add(0, unit("t"));
    add(1, unit("n"));
    const uint16_t failing = at("q");
    // Each block refuses in turn, as the exchange has to be taken back whether the first or the
    // second block says no.
    for (int refusing : {0, 1}) {
        part().blocks[refusing].macrocellsFree = -1;
        // Copied after the count was changed, so the comparison covers the exchange alone.
        const auto before = blocksNow();
        EXPECT_EQ(part().swapPair(failing, unit("t").id, 0, unit("n").id, 1), -1);
        EXPECT_TRUE(unchanged(before));
        // Lifts the shortage again, so the next round has just one refusing block.
        part().blocks[refusing].macrocellsFree = 15;
    }
}

TEST_F(ExchangeTest, AnExchangeThatKeepsTheFaninSumStaysThoughTheUnitStillFitsNowhere) {
    add(0, unit("r"));
    add(1, unit("s"));
    // Both r and s read only a, so the fan-in sum is 1 + 1 before and after. The exchange
    // therefore stays, and -1 says only that t is still unplaced, not that nothing moved.
    EXPECT_EQ(part().swapPair(impossibleT(), unit("r").id, 0, unit("s").id, 1), -1);
    EXPECT_TRUE(holds(0, "s"));
    EXPECT_TRUE(holds(1, "r"));
}

TEST_F(ExchangeTest, RebalancingKeepsAnEqualLargerCountAndUndoesARaise) {
    add(0, unit("r"));
    add(1, unit("s"));
    // The larger of the two fan-in counts is 1 before and after, and an equal count is enough for
    // the exchange to stay.
    part().rebalancePair(unit("r").id, 0, unit("s").id, 1);
    EXPECT_TRUE(holds(0, "s"));
    EXPECT_TRUE(holds(1, "r"));

    part().setBlockLimits();
    add(0, unit("q")); // fan-in a b
    add(1, unit("r")); // a
    add(1, unit("t")); // n
    const auto before = blocksNow();
    // Before the exchange both blocks read two signals, a b and a n. Afterwards it would be one
    // and three, so the larger count would rise from 2 to 3 and the exchange is taken back.
    part().rebalancePair(unit("q").id, 0, unit("r").id, 1); // block 1 would read a b n
    EXPECT_TRUE(unchanged(before));
}

TEST_F(ExchangeTest, ABlockWhoseLastMemberIsKeptTakesPartInNoExchange) {
    add(0, unit("r"));
    add(1, unit("s"));
    // The pair r and s is one that rebalancePair exchanges when asked directly, so the mark is
    // what holds it in place here.
    block(0).members.markKept(part(), unit("r").id);
    const auto before = blocksNow();
    part().rebalanceSwaps();
    EXPECT_TRUE(unchanged(before));
}

TEST_F(ExchangeTest, MovesThatPlaceNothing) {
    add(0, unit("r"));
    const uint16_t failing = impossibleT();
    // No other block takes r: nothing moves.
    for (int b = 1; b < 8; ++b)
        block(b).maxSignal = 0;
    // Blocks 1 to 7 have no signal slot left, so r has nowhere to go. The copy is taken after the
    // limits change and thus compares only what moveSignals does.
    auto before = blocksNow();
    EXPECT_EQ(part().moveSignals(failing), -1);
    EXPECT_TRUE(unchanged(before));
    // Another block takes r: it stays there though t still fits nowhere.
    block(3).maxSignal = 16;
    // The return value is -1 as before although r moves this time, so a caller cannot tell from it
    // whether the blocks changed.
    EXPECT_EQ(part().moveSignals(failing), -1);
    EXPECT_FALSE(holds(0, "r"));
    EXPECT_TRUE(holds(3, "r"));
}

TEST_F(ExchangeTest, AnUndoneExchangeLeavesBothBlocksAsTheyWere) {
    add(0, unit("r"));
    add(1, unit("s"));
    // r could not even go back into block 0 by a trial now.
    block(0).faninLimit = 0;
    const auto before = blocksNow();
    // With a limit of 0, block 0 cannot take s, and a new trial would refuse r as well. The undo
    // must therefore restore the block directly instead of adding r again through a trial.
    EXPECT_EQ(part().swapPair(impossibleT(), unit("r").id, 0, unit("s").id, 1), -1);
    EXPECT_TRUE(unchanged(before));
    EXPECT_TRUE(holds(0, "r"));
}

TEST_F(ExchangeTest, TheFaninReductionMovesNothing) {
    add(0, unit("r"));
    add(0, unit("s"));
    add(1, unit("t"));
    block(0).members.markKept(part(), unit("r").id);
    // Block 0 reads a for both members, so s leaving would not shorten its list while r stays.
    // Block 1 would grow from n to a n.
    const auto before = blocksNow();
    part().reduceFanins();
    EXPECT_TRUE(unchanged(before));
}

// The exchange walk asks the trial's fan-in test before a unit leaves and
// another enters; on a partitioned design whose terms read the buried nodes
// of other blocks (full fan-in lists), the answer for every pair of members
// must be the fan-in bit of the trial made after the move.
TEST_F(PartitionTest, TheFaninTestsAskedBeforeAnExchangeAgreeWithTheTrials) {
    ASSERT_EQ(prepare(bench::generateFitDesign({"VOSK835", 75, 8, 48, 48, 1})), 0);
    ASSERT_EQ(part().runPartitioning(), 0);
    FaninAfterLeaving leaving;
    FaninJoining joining;
    // Both helpers are told the number of signals before their first question.
    leaving.keys(part().signals->count());
    joining.keys(part().signals->count());
    // After u leaves block b, v's trial: its fan-in bit.
    auto trialAfter = [&](uint16_t b, eqnset_struct &u, eqnset_struct &v) {
        // Works on a copy, so the partitioned block stays as it is for all the other pairs.
        block_835_struct after = part().blocks[b];
        after.removeSignal(part(), u, part().positionOf(u.id));
        // A trial may lengthen the unit's own fan-in list. Length and version are saved and put
        // back together, or later pairs would be judged with a longer list.
        const uint16_t length = v.fanin->count();
        const uint64_t version = v.fanin->version();
        after.resetTrial();
        after.tryAdd(part(), v);
        v.fanin->takeBack(length, version);
        // The helpers answer for the fan-in alone, so a conflict over clocks or macrocells must
        // not count.
        return (after.conflicts & kConflictFanin) != 0;
    };
    int refused = 0, passed = 0, bounded = 0;
    // Runs over ordered pairs, because whether q fits into P without p says nothing about p
    // fitting into Q without q.
    for (uint16_t P = 0; P < part().blockCount; ++P)
        for (uint16_t Q = 0; Q < part().blockCount; ++Q) {
            if (P == Q)
                continue;
            for (const memberList::Entry &pe : part().blocks[P].members.entries())
                for (const memberList::Entry &qe : part().blocks[Q].members.entries()) {
                    eqnset_struct &p = part().unitById(pe.unit), &q = part().unitById(qe.unit);
                    if (!p.syncPts || !q.syncPts)
                        continue;
                    const block_835_struct &b = part().blocks[P];
                    const bool expected = trialAfter(P, p, q);
                    SCOPED_TRACE(testing::Message()
                                 << "blocks " << P << ", " << Q << ", units " << p.id << ", " << q.id);
                    // Two ways to the same answer, both checked against the real trial: this one
                    // works from the two units, the next also takes the block's index.
                    EXPECT_EQ(leaving.exceeds(b.faninList, *p.fanin, p.fanin->count(), q.id, *q.fanin, b.faninLimit),
                              expected);
                    EXPECT_EQ(joining.exceeds(part().blockCount, P, b.faninList, *p.fanin, p.fanin->count(), *q.fanin,
                                              b.faninLimit),
                              expected);
                    // The bounds the walk skips by: a unit that joins as the
                    // block is, and one that a leaving unit's own signals
                    // cannot make room for.
                    const int shortfall = joining.shortfall(part().blockCount, P, b.faninList, *q.fanin, b.faninLimit);
                    if (shortfall <= 0) {
                        EXPECT_FALSE(expected);
                    }
                    // If q is 2 signals over the limit and p alone accounts for 1 in the block, p
                    // leaving cannot be enough. The reverse is not asserted: a signal only p
                    // brought may be one that q reads too, and then it frees nothing.
                    if (joining.ownSignals(p.id, b.faninList, *p.fanin) < shortfall) {
                        EXPECT_TRUE(expected);
                        ++bounded;
                    }
                    ++(expected ? refused : passed);
                }
        }
    // Both answers occur, and the bound decides some.
    EXPECT_GT(refused, 0);
    EXPECT_GT(passed, 0);
    EXPECT_GT(bounded, 0);
}

TEST(FaninListTest, LacksMoreThanItsRoom) {
    const in_nam_list empty;
    nam_list none(4), two(4);
    two.append(3);
    two.append(7);
    // Starts at a value no call should leave, so the zeros below show that shared is written.
    uint16_t shared = 99;
    // A block already over its limit refuses a unit without signals too.
    EXPECT_TRUE(empty.lacksMoreThan(none, -1, shared));
    EXPECT_FALSE(empty.lacksMoreThan(none, 0, shared));
    EXPECT_EQ(shared, 0);
    // The empty list lacks both 3 and 7: two missing signals are more than a room of 1 but not
    // more than a room of 2.
    EXPECT_TRUE(empty.lacksMoreThan(two, 1, shared));
    EXPECT_FALSE(empty.lacksMoreThan(two, 2, shared));
    EXPECT_EQ(shared, 0);
}

TEST_F(PartitionTest, TheMoveTrialAcceptsWhereTheWholeTrialDoes) {
    // Every term also reads a buried node: most blocks refuse on the fan-in.
    ASSERT_EQ(prepare(bench::generateFitDesign({"VOSK835", 75, 8, 48, 48, 1})), 0);
    ASSERT_EQ(part().runPartitioning(), 0);
    int accepted = 0, refused = 0;
    for (eqnset_struct &u : part().signals->units()) {
        const uint16_t length = u.fanin->count();
        const uint64_t version = u.fanin->version();
        part().trialAllBlocks(u);
        // Each of the two trials has to start from the unit's original fan-in, so it is taken back
        // after both.
        u.fanin->takeBack(length, version);
        // Copied out before trialForMove runs, because that writes its results into the same
        // blocks.
        std::vector<std::pair<bool, uint16_t>> whole;
        for (const block_835_struct &b : part().blocks)
            whole.emplace_back(b.accepts(), b.accepts() ? b.sharedFanin : 0);
        part().trialForMove(u);
        u.fanin->takeBack(length, version);
        for (size_t b = 0; b < part().blocks.size(); ++b) {
            const block_835_struct &block = part().blocks[b];
            SCOPED_TRACE(testing::Message() << "unit " << u.id << ", block " << b);
            EXPECT_EQ(block.accepts(), whole[b].first);
            // A refusing block's shared count is not compared; the two trials have to agree on it
            // just where the block accepts.
            if (block.accepts()) {
                EXPECT_EQ(block.sharedFanin, whole[b].second);
            }
            ++(whole[b].first ? accepted : refused);
        }
    }
    // Guards against a design on which all blocks give the same answer, where agreement would show
    // little.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace vosk::test
