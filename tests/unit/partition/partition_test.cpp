// The partitioner's start: the device database, the pin/node index space,
// the product-term lookups, the priority and the clock pins.
#include "tests/unit/partition/partition_fixture.h"

#include <algorithm>
#include <tuple>

#include "fitter/core/device/device.h"

namespace vosk::test {
namespace {

// Tests that need only the device call setUpFor; those that need a signal with equations call
// prepare of the base class, which builds its own record from text.
class DatabaseTest : public PartitionTest {
protected:
    // A record set up for the device on an empty design.
    void setUpFor(uint16_t number) {
        // The old record goes first, before the design and the device it was set up on are
        // replaced.
        partition_.reset();
        empty_ = std::make_unique<logicalDsgn>();
        dev_ = std::make_unique<device>(number, kRunDir);
        // The empty design holds plain pointers to pla_ and dev_, so the fixture must keep both
        // alive as long as it is in use.
        empty_->design = &pla_;
        empty_->targetDevice = dev_.get();
        partition_ = std::make_unique<partition_struct>();
        partition_->setUp(*empty_);
    }
    // The cast is not checked at run time; it holds only while the device's database is a
    // dbase_835 or derived from it.
    dbase_835 &db() { return static_cast<dbase_835 &>(*part().dbase); }
    size_t count8004() {
        const auto all = log_->messages();
        // Counts from the start of the test, so callers take the difference of two counts.
        return size_t(
            std::count_if(all.begin(), all.end(), [](const std::string &m) { return m.rfind("8004", 0) == 0; }));
    }

    PLAdsgn pla_;
    std::unique_ptr<device> dev_;
    std::unique_ptr<logicalDsgn> empty_;
};

TEST_F(DatabaseTest, CountsOfEachDevice) {
    struct Case {
        uint16_t number, indexSpace, faninLimit;
    };
    for (const Case &c : {Case{755, 241, 33}, Case{835, 277, 33}, Case{845, 293, 33}, Case{865, 593, 34}}) {
        setUpFor(c.number);
        SCOPED_TRACE(c.number);
        EXPECT_EQ(part().dbase->pinNodeCount(), c.indexSpace);
        EXPECT_EQ(part().dbase->faninLimit(), c.faninLimit);
        EXPECT_EQ(part().faninCapacity, c.faninLimit);
        // For the VOSK835 this is 20 against 18, the largest counts without XOR that the lookups
        // below accept.
        EXPECT_EQ(db().maxAsyncPts(), db().maxPts() - 2);
        // One past the last clock pin gives -1, so a loop over the pins can stop there.
        EXPECT_EQ(part().dbase->clockPinAt(part().dbase->clockPinCount()), -1);
    }
}

TEST_F(DatabaseTest, BlockOfPinOrNode) {
    setUpFor(835);
    uint16_t dedicated = 0;
    // Pin numbers start at 1, which leaves 0 free to mean that none was found; indices start at 0,
    // hence the minus one below.
    for (uint16_t p = 1; p <= dev_->pinCount() && !dedicated; ++p)
        if (dev_->isDedicatedInput(p))
            dedicated = p;
    ASSERT_NE(dedicated, 0);
    device_dbase &d = *part().dbase;
    EXPECT_EQ(d.blockOfPinNode(int16_t(dedicated - 1)), -1);
    // Indices 0 to 83 are the pins and node n follows at 84 + n - 1, so node 50 is at 133.
    EXPECT_EQ(d.blockOfPinNode(int16_t(84 + 50 - 1)), 3); // node 50: block D
    EXPECT_EQ(d.blockOfPinNode(84), -1);                  // the global node
    // Both sides of the upper bound: index 276 still belongs to block H, 277 to none.
    EXPECT_EQ(d.blockOfPinNode(int16_t(d.pinNodeCount() - 1)), 7);
    EXPECT_EQ(d.blockOfPinNode(int16_t(d.pinNodeCount())), -1);
}

TEST_F(DatabaseTest, ProductTermLookups) {
    ASSERT_EQ(prepare("#ZAQ DEVICE VOSK835\n#ZAQ PIN a:2 y:4\n.type f\n.i 1\n.o 1\n.ilb a\n.ob y\n.p 1\n1 1\n.e\n"), 0);
    dbase_835 &d = static_cast<dbase_835 &>(*part().dbase);
    eqnset_struct &y = *unitOf("y");
    struct Case {
        uint16_t n, xorFlag;
        int16_t syncClusters, syncSingles, asyncClusters, asyncSingles;
        size_t failures; // 8004 messages
    };
    // Without XOR the synchronous columns add up if a cluster is read as four terms and a single
    // as one: 18 is 4 and 2, 20 is 4 and 4. The asynchronous lookups run out earlier and fail in
    // two ways: 18 with XOR gives -1, from 19 on they give 0. Each failing call logs its own 8004,
    // so 20 with XOR, where all four fail, counts 4.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},    {1, 0, 0, 1, 1, 1, 0},  {1, 1, 1, 1, 1, 1, 0},  {5, 0, 1, 1, 2, 1, 0},
        {5, 1, 2, 1, 2, 1, 0},    {6, 0, 2, 0, 2, 1, 0},  {6, 1, 2, 1, 2, 1, 0},  {18, 0, 4, 2, 4, 4, 0},
        {18, 1, 4, 3, -1, -1, 2}, {19, 0, 4, 3, 0, 0, 2}, {19, 1, 4, 4, 0, 0, 2}, {20, 0, 4, 4, 0, 0, 2},
        {20, 1, -1, -1, 0, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.xorFlag ? " with XOR" : ""));
        const size_t before = count8004();
        EXPECT_EQ(d.clustersForPts(c.n, c.xorFlag), c.syncClusters);
        EXPECT_EQ(d.syncSingles(c.n, c.xorFlag, y), c.syncSingles);
        EXPECT_EQ(d.asyncClusters(c.n, c.xorFlag, y), c.asyncClusters);
        EXPECT_EQ(d.asyncSingles(c.n, c.xorFlag, y), c.asyncSingles);
        EXPECT_EQ(count8004() - before, c.failures);
    }
    // The texts name the signal, the misspelt one exactly so.
    const std::string text = log_->text();
    EXPECT_NE(text.find("\nSignal y has too many pterms\n"), std::string::npos);
    EXPECT_NE(text.find("\nAsynchronous Signal y has too many pterms\n"), std::string::npos);
    EXPECT_NE(text.find("\nAsynchrnous Signal y has too many pterms\n"), std::string::npos);
    // The record keeps the signal's design index, not the pin index found in the unit.
    EXPECT_EQ(part().failingSignal, part().pinTable->designIndex(y.pin));
}

TEST_F(DatabaseTest, AnImpossibleCountMarksTheRecordAndEveryBlock) {
    std::string text = "#ZAQ DEVICE VOSK835\n#ZAQ PIN a:2 b:3 c:4 d:5 e:6 y:7\n.type f\n.i 5\n.o 1\n.ilb a b c d e\n"
                       ".ob y\n.phase 1\n.p 21\n";
    // Row i is the number i in binary, lowest bit first: 6 becomes "01100 1". Five inputs allow 32
    // different rows; 21 is one more than a synchronous signal can hold.
    for (int i = 0; i < 21; ++i)
        for (int bit = 0; bit < 5; ++bit)
            text += ((i >> bit) & 1) ? "1" : "0", text += bit == 4 ? " 1\n" : "";
    text += ".e\n";
    // The preparation still returns 0; the impossible count shows only in the marks checked below.
    ASSERT_EQ(prepare(text, {"W=1"}), 0);
    const eqnset_struct *y = unitOf("y");
    ASSERT_TRUE(y && y->syncPts);
    EXPECT_TRUE(y->syncPts->impossible());
    EXPECT_EQ(y->syncPts->clusters, 0); // a failed lookup's 0 never counts as needing nothing
    for (const block_835_struct &b : part().blocks)
        EXPECT_EQ(b.conflicts & 0x020, 0x020);
}

TEST_F(DatabaseTest, PriorityByPhase) {
    setUpFor(835);
    struct Case {
        uint16_t phase, fanin, clusters, priority;
    };
    // The expected values, worked out: in phase 0, 20 x 10 + 3 = 203. In phase 5 the weight for
    // each input grows with the fan-in: 6 x 300 = 1800, 12 x 450 = 5400, but 13 x 900 = 11700.
    for (const Case &c : {Case{0, 20, 3, 203}, Case{5, 13, 0, 11700}, Case{5, 12, 0, 5400}, Case{5, 6, 0, 1800},
                          Case{4, 25, 0, 22500}, Case{6, 10, 0, 4500}}) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << ", fan-in " << c.fanin);
        eqnset_struct u;
        for (int16_t i = 0; i < int16_t(c.fanin); ++i)
            u.fanin->append(i);
        u.syncPts->clusters = int16_t(c.clusters);
        // signalPriority takes the phase from the record and not as an argument, so it has to be
        // set before the call.
        part().phase = c.phase;
        part().dbase->signalPriority(u);
        EXPECT_EQ(u.sort.sort1, c.priority);
    }
    // A pin adds its weight except in the buried-node phase; a GND set term
    // adds nothing in the fan-in phases until the GND mode is on.
    eqnset_struct r;
    r.pin = 3;
    r.flags = eqnset_struct::kHasSet;
    r.control->ref(pe_struct::kSet).term = 0;
    r.syncPts->clusters = 0;
    // The pin weighs 2500 and the set term 10000. Phase 4 gives 2500 until the GND mode adds the
    // term, 12500 after; phase 6 leaves the pin out, 10000; phase 0 counts both.
    for (auto [phase, gnd, priority] : {std::tuple{4, false, 2500}, std::tuple{4, true, 12500},
                                        std::tuple{6, false, 10000}, std::tuple{0, false, 12500}}) {
        // The same unit serves all the phases, so the previous result is cleared first.
        r.sort.sort1 = 0;
        part().phase = uint16_t(phase);
        part().gndSetResetMode = gnd;
        part().dbase->signalPriority(r);
        EXPECT_EQ(r.sort.sort1, priority) << "phase " << phase;
    }
}

TEST_F(DatabaseTest, ClockPinsBindInPairs) {
    setUpFor(835);
    device_dbase &d = *part().dbase;
    // Partners differ in the lowest bit of their index, 2 with 3 and 0 with 1. Binding the odd one
    // must find the lower partner, not the next pin up.
    for (auto [index, partner] : {std::pair{2, 3}, std::pair{1, 0}}) {
        eqn_literal_struct e;
        e.rhs.id = 5;
        e.rhs.polarity = 1;
        e.rhs.signal = d.clockPinAt(uint16_t(index));
        ASSERT_TRUE(d.bindClockPin(e));
        EXPECT_EQ(e.rhs.pin, d.clockPinAt(uint16_t(index)));
        EXPECT_EQ(e.partner.pin, d.clockPinAt(uint16_t(partner)));
        EXPECT_EQ(e.partner.polarity, 0);
    }
    eqn_literal_struct lost;
    lost.rhs.id = 9;
    lost.rhs.signal = 200; // no clock pin, no pin entry holds the equation
    EXPECT_FALSE(d.bindClockPin(lost));
    EXPECT_EQ(log_->fresh().back().substr(0, 4), "8005");
}

TEST_F(PartitionTest, ARegisterClockedFromAClockPinBindsToIt) {
    ASSERT_EQ(prepare("#ZAQ DEVICE VOSK835\n#ZAQ PIN a:2 ck:83 q:4\n.type f\n.i 2\n.o 2\n.ilb a ck\n.ob q.D q.C\n"
                      ".phase 11\n.p 2\n1- 1~\n-1 ~1\n.e\n"),
              0);
    const eqnset_struct *q = unitOf("q");
    ASSERT_TRUE(q && q->clockEqns && q->clockEqns->macrocell);
    const eqn_literal_struct &e = *q->clockEqns->macrocell;
    // Pin 83 has index 82. The clock already sits on a clock pin, so signal and bound pin are the
    // same.
    EXPECT_EQ(e.rhs.signal, 82);
    EXPECT_EQ(e.rhs.pin, 82);
    const int16_t i = part().dbase->clockIndexOfPin(82);
    ASSERT_NE(i, -1);
    // The exclusive or with 1 gives the other index of the pair, whichever half the clock landed
    // on; that partner carries the opposite polarity.
    EXPECT_EQ(e.partner.pin, part().dbase->clockPinAt(uint16_t(i ^ 1)));
    EXPECT_EQ(e.partner.polarity, (e.rhs.polarity + 1) % 2);
    EXPECT_EQ(part().dbase->clockOfSignal(82), i);
    EXPECT_EQ(q->flags & (eqnset_struct::kClocked | eqnset_struct::kRegistered),
              eqnset_struct::kClocked | eqnset_struct::kRegistered);
    ASSERT_TRUE(q->syncPts && q->asyncPts); // a register of one term has both records
}

TEST_F(PartitionTest, AHighFirstNodeKeepsNodesAndFreePinsApart) {
    ASSERT_EQ(prepare("#ZAQ DEVICE VOSK835\n#ZAQ FIRSTNONGLOBALNODE 10\n#ZAQ PIN a:2 y\n#ZAQ NODE n:137\n.type f\n"
                      ".i 2\n.o 2\n.ilb a n\n.ob y n\n.phase 11\n.p 2\n1- ~1\n-1 1~\n.e\n"),
              0);
    const pinlist_struct &t = *part().pinTable;
    // The first non-global node 10 puts the global node at number 9, index 92, instead of 84. The
    // device part grows by the same 8, from 277 to 285, and the unnumbered pin y takes the first
    // index behind it, clear of node 137 at 220.
    EXPECT_EQ(t.devicePart(), 277 + 8);
    EXPECT_EQ(t.findByName("n"), 84 + 137 - 1);
    EXPECT_EQ(t.findByName("y"), 277 + 8);
    EXPECT_EQ(t.globalNodeIndex(), 84 + 8);
    EXPECT_EQ(part().dbase->blockOfPinNode(t.findByName("n")), 7);
    ASSERT_TRUE(unitOf("n"));
    EXPECT_EQ(unitOf("n")->buriedNode, t.findByName("n"));
}

} // namespace
} // namespace vosk::test

namespace vosk::test {
namespace {

TEST_F(PartitionTest, AGlobalClockListedWithoutPinGetsThePinChosenForIt) {
    ASSERT_EQ(prepare("#ZAQ DEVICE VOSK835\n#ZAQ PIN a:2 ck q:4\n.type f\n.i 2\n.o 2\n.ilb a ck\n.ob q.D q.C\n"
                      ".phase 11\n.p 2\n1- 1~\n-1 ~1\n.e\n"),
              0);
    eqnset_struct *q = unitOf("q");
    ASSERT_TRUE(q && q->clockEqns && q->clockEqns->macrocell);
    gclock *entry = nullptr;
    // Keeps a pointer into the design's own clock list, so that clearing the pin and reading back
    // the chosen one work on the real entry.
    forEachValid(core_->design.clocks, [&](uint16_t, gclock &g) {
        if (g.name == "ck")
            entry = &g;
    });
    ASSERT_TRUE(entry);
    // The clock is a free pin: the list entry decides its clock pin. With
    // the entry's pin taken away, the assignment picks one and writes it back.
    entry->setPinNumber(0);
    // A separate database repeats the assignment with q's clock alone. The equation has to be
    // added before the assignment, which in turn must run before the lookups and the binding.
    dbase_835 fresh(*part().dev, part());
    fresh.addClockEquation(*q->clockEqns->macrocell);
    fresh.assignGlobalClocks();
    const uint16_t pin = entry->pinNumber();
    ASSERT_NE(pin, 0);
    // The list entry holds a pin number counted from 1, while clockPinAt and the equation hold
    // indices from 0, hence pin - 1.
    const int16_t index = findClockPinIndex(*part().dev, pin);
    ASSERT_NE(index, -1);
    EXPECT_EQ(fresh.clockPinAt(uint16_t(index)), pin - 1);
    EXPECT_EQ(fresh.clockOfSignal(part().pinTable->findByName("ck")), index);
    // Binding writes into the equation, so it works on a copy and leaves q's own as prepare made
    // it.
    eqn_literal_struct e = *q->clockEqns->macrocell;
    ASSERT_TRUE(fresh.bindClockPin(e));
    EXPECT_EQ(e.rhs.pin, pin - 1);
}

} // namespace
} // namespace vosk::test
