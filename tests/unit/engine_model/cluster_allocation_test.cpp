/*
 * Checks how product-term clusters and XOR groups are handed to signals in one block. Two ways are
 * compared: reallocateClusters works the block out anew and enters the signal into its slot, while
 * allocateSignalClusters serves one signal, may displace others, and leaves the slot empty for the
 * caller to fill. Both work on the owner fields of the macrocell slots, and a failed call must
 * leave those as they were. The tests therefore compare the owners before and after, and ask
 * steeringSufficient whether the placed signals still have their terms.
 */
#include <random>

#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/model/cluster_allocation.h"
#include "model_fixture.h"

namespace vosk::test {
namespace {

// Block A of the VOSK835: 16 macrocells, clusters of 4 terms (2 for an
// asynchronous signal), XOR groups of 1 term, reach {0,1,2} for macrocell 0,
// {0,1,-1,2} for 1 to 13, {0,1,-1} for 14 and {0,-1} for 15.
class ClusterTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, "VOSK835", "t.pla", &status, 2), EngineSetup::Ready);
        block = &engine.device->blocks[0];
    }
    // Makes a signal that is in no list of the block; a test passes it to the allocator or puts it
    // into a slot itself. Style 21 is synchronous, 20 asynchronous.
    EqSignal *signal(const char *name, int16_t pts, int16_t xorTerms = 0, int16_t style = 21) {
        records.push_back(std::make_unique<EqSignal>(engine.reporter));
        EqSignal *s = records.back().get();
        s->name = name;
        s->ptCount = pts;
        s->xorFlag = xorTerms;
        s->blockStyle = style;
        return s;
    }
    // Copies the four ownership fields of the macrocells, so that one comparison shows whether a
    // failed call restored them.
    std::vector<std::array<int16_t, 4>> owners() const {
        std::vector<std::array<int16_t, 4>> out;
        for (const MacrocellSlot &s : block->macrocells)
            out.push_back({s.clusterOwner1, s.clusterOwner2, s.xorAsLogic, s.xorAdded});
        return out;
    }
    PLD_BLK *block = nullptr;
    std::vector<std::unique_ptr<EqSignal>> records;
};

TEST_F(ClusterTest, AOneTermSignalTakesOnlyItsXorGroup) {
    ClusterAllocator alloc(*block, engine.reporter);
    ASSERT_TRUE(alloc.reallocateClusters(4, signal("ONE", 1)));
    const MacrocellSlot &s = block->macrocells[4];
    EXPECT_EQ(s.clusterOwner2, 4);
    // The single term fits into the XOR group, which then serves as logic, and the cluster of 4
    // stays free for a neighbour.
    EXPECT_EQ(s.xorAsLogic, 1);
    EXPECT_EQ(s.xorAdded, 0);
    EXPECT_EQ(s.clusterOwner1, -1);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ClusterTest, FourTwentyTermSignalsFitEveryFourthMacrocellAndAFifthFails) {
    ClusterAllocator alloc(*block, engine.reporter);
    // Macrocell 13 is the last with a full reach: offsets 0, 1, -1 and 2 give 13, 14, 12 and 15.
    // The four reaches do not overlap and cover the block.
    for (int cell : {1, 5, 9, 13})
        ASSERT_TRUE(alloc.reallocateClusters(cell, signal("BIG", 20))) << cell;
    for (int cell = 0; cell < 16; ++cell) {
        EXPECT_NE(block->macrocells[static_cast<size_t>(cell)].clusterOwner1, -1) << cell;
        EXPECT_NE(block->macrocells[static_cast<size_t>(cell)].clusterOwner2, -1) << cell;
    }
    // Nothing is free now, so the fifth signal can only fail, and the four must keep what they
    // hold.
    const auto before = owners();
    EXPECT_FALSE(alloc.reallocateClusters(3, signal("MORE", 20)));
    EXPECT_EQ(block->macrocells[3].signal, nullptr);
    EXPECT_EQ(owners(), before);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ClusterTest, ANeedBeyondTheReachFailsAndRestoresEverySlot) {
    ClusterAllocator alloc(*block, engine.reporter);
    ASSERT_TRUE(alloc.reallocateClusters(8, signal("MID", 6)));
    const auto before = owners();
    // Four clusters of 4 and four groups of 1 make 20 terms, one too few. MID is there to show
    // that a placed signal keeps its clusters through the failure.
    EXPECT_FALSE(alloc.reallocateClusters(5, signal("HUGE", 21)));
    EXPECT_EQ(owners(), before);
    EXPECT_EQ(block->macrocells[5].signal, nullptr);
}

TEST_F(ClusterTest, OffsetsOutsideTheBlockAreIgnored) {
    // Macrocell 15 reaches 15 and 14: two clusters and two groups, 10 terms.
    ClusterAllocator alloc(*block, engine.reporter);
    // Two macrocells with 4 + 1 terms each make 10, so 11 fails and 10 just fits.
    EXPECT_FALSE(alloc.reallocateClusters(15, signal("ELEVEN", 11)));
    EXPECT_TRUE(alloc.reallocateClusters(15, signal("TEN", 10)));
    // Macrocell 0 reaches three macrocells, itself included: 3 * 5 = 15.
    EXPECT_EQ(alloc.countReachablePts(block->macrocells[0].reachIndex, 0), 15);
}

TEST_F(ClusterTest, ModesAndRequests) {
    ClusterAllocator alloc(*block, engine.reporter);
    EXPECT_EQ(alloc.clusterSize(2), 4); // empty: synchronous size
    block->macrocells[2].signal = signal("ASYNC", 3, 0, 20);
    EXPECT_EQ(alloc.clusterSize(2), 2);
    block->macrocells[2].signal = signal("ODD", 3, 0, 7);
    // An unknown style is reported and then treated as synchronous, 21.
    EXPECT_EQ(alloc.macrocellMode(2), 21);
    EXPECT_EQ(fresh(), Lines{"7500 ACACND[ODD:7]"});
    // The slot has to be empty again before the allocation below.
    block->macrocells[2].signal = nullptr;

    ASSERT_TRUE(alloc.reallocateClusters(2, signal("A6", 6, 0, 20)));
    ClusterRequest r;
    // Builds the request anew from the placed signal. After a successful allocation the recount
    // must find no missing terms.
    alloc.initRequest(r, block->macrocells[2].signal, 2);
    EXPECT_TRUE(alloc.recountRequest(r, true));
    EXPECT_LE(r.ptsMissing, 0);
    int pts = 0, xors = 0;
    // EXPECT_EQ takes pts by reference, so the comparison sees the value the call has just
    // written.
    EXPECT_EQ(alloc.estimatePtCapacity(pts, xors, signal("NEXT", 4), 4, 0), pts);
    EXPECT_GT(pts, 0);
}

// The one-signal allocation leaves the slot empty; the caller places the signal.
TEST_F(ClusterTest, OneSignalOnAFreeReachTakesFreeTermsInListOrderWithoutPushing) {
    struct Case {
        int cell;
        int16_t pts;
        std::vector<int> clusters; // macrocells whose cluster the signal holds
        std::vector<int> groups;   // macrocells whose XOR group it holds
    };
    // Reach of 5: 5, 6, 4, 7; of 0: 0, 1, 2.
    for (const Case &c : {Case{4, 1, {}, {4}}, Case{5, 10, {5, 6}, {5, 6}}, Case{0, 12, {0, 1, 2}, {0}}}) {
        SCOPED_TRACE(c.cell);
        // Empties the slots so that a case does not meet the owners of the one before.
        for (MacrocellSlot &s : block->macrocells)
            s.reset();
        ClusterAllocator alloc(*block, engine.reporter);
        ASSERT_TRUE(alloc.allocateSignalClusters(c.cell, signal("NEW", c.pts)));
        EXPECT_EQ(alloc.lastPushes(), 0);
        EXPECT_EQ(block->macrocells[static_cast<size_t>(c.cell)].signal, nullptr);
        std::vector<int> clusters, groups;
        for (int k = 0; k < 16; ++k) {
            const MacrocellSlot &s = block->macrocells[static_cast<size_t>(k)];
            if (s.clusterOwner1 == c.cell)
                clusters.push_back(k);
            if (s.clusterOwner2 == c.cell)
                groups.push_back(k);
            // The two copies of the allocation state must agree once the call is over.
            EXPECT_EQ(s.saved, s.settled) << k;
        }
        EXPECT_EQ(clusters, c.clusters);
        EXPECT_EQ(groups, c.groups);
    }
    EXPECT_EQ(block->macrocells[4].xorAsLogic, 0); // the last case left 4 alone
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ClusterTest, OneSignalOnATakenSlotIsAnErrorAndChangesNothing) {
    ClusterAllocator alloc(*block, engine.reporter);
    ASSERT_TRUE(alloc.allocateSignalClusters(3, signal("OLD", 6)));
    // The allocation handed out the clusters only; until the signal is entered here, the slot
    // counts as free.
    block->macrocells[3].signal = records.back().get();
    const auto before = owners();
    EXPECT_FALSE(alloc.allocateSignalClusters(3, signal("NEW", 2)));
    // The message names the macrocell, the signal on it and the one that was refused.
    EXPECT_EQ(fresh(), Lines{"7500 ND(3:OLD) != NULL (NEW)"});
    EXPECT_EQ(owners(), before);
    EXPECT_EQ(block->macrocells[3].signal->name, "OLD");
}

TEST_F(ClusterTest, OneSignalThatFailsAloneReleasesItsClusters) {
    ClusterAllocator alloc(*block, engine.reporter);
    ASSERT_TRUE(alloc.allocateSignalClusters(12, signal("FAR", 6)));
    block->macrocells[12].signal = records.back().get();
    // FAR's clusters are part of the state that must come back, along with those HUGE took before
    // it failed.
    const auto before = owners();
    // The reach of 5 gives 20 terms.
    EXPECT_FALSE(alloc.allocateSignalClusters(5, signal("HUGE", 21)));
    EXPECT_EQ(alloc.lastPushes(), 0);
    EXPECT_EQ(block->macrocells[5].signal, nullptr);
    EXPECT_EQ(owners(), before);
    EXPECT_EQ(fresh(), Lines{});
}

// P on 6 holds 6 and 7; N on 5 takes cluster 6 from it and P is served again:
// it meets clusters 6 and 5, now N's, and N is on the chain, so N gets no
// second request; P finds 8 instead.
class DisplacedSignalTest : public ClusterTest {
protected:
    void SetUp() override {
        ClusterTest::SetUp();
        ClusterAllocator alloc(*block, engine.reporter);
        // Eight terms are two clusters, those of 6 and 7.
        ASSERT_TRUE(alloc.allocateSignalClusters(6, signal("P", 8)));
        block->macrocells[6].signal = records.back().get();
    }
};

TEST_F(DisplacedSignalTest, TheDisplacedSignalIsServedOnceAndBothAreCovered) {
    ClusterAllocator alloc(*block, engine.reporter);
    EqSignal *n = signal("N", 12);
    // The reach of 5 is 5, 6, 4, 7, and 12 terms take N past cluster 6, which P holds. P loses 4
    // of its 8 terms and is pushed once. It keeps 7 and gets the missing 4 from cluster 8, at
    // offset 2.
    ASSERT_TRUE(alloc.allocateSignalClusters(5, n));
    EXPECT_EQ(alloc.lastPushes(), 1);
    // steeringSufficient looks at the signals in the slots, so N has to be entered before it is
    // asked.
    block->macrocells[5].signal = n;
    int16_t failing = -1;
    EXPECT_EQ(block->steeringSufficient(failing, -1), 1) << failing;
    EXPECT_EQ(block->macrocells[6].clusterOwner1, 5);
    EXPECT_EQ(block->macrocells[8].clusterOwner1, 6);
    EXPECT_EQ(block->chainBoundHits, 0);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(DisplacedSignalTest, ReachingThePushBoundFailsRestoresAndIsCounted) {
    const auto before = owners();
    ClusterAllocator alloc(*block, engine.reporter);
    // With a limit of 0 the first displacement is already one too many.
    alloc.setPushesPerMacrocell(0);
    EqSignal *n = signal("N", 12);
    EXPECT_FALSE(alloc.allocateSignalClusters(5, n));
    EXPECT_EQ(block->chainBoundHits, 1);
    EXPECT_EQ(block->macrocells[5].signal, nullptr);
    EXPECT_EQ(owners(), before);
    // The placement then falls back to the full re-allocation.
    EXPECT_TRUE(alloc.reallocateClusters(5, n));
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ClusterTest, FourTwentyTermSignalsOneByOneAndAFifthLeavesThemAsTheyWere) {
    for (int cell : {1, 5, 9, 13}) {
        ClusterAllocator alloc(*block, engine.reporter);
        ASSERT_TRUE(alloc.allocateSignalClusters(cell, signal("BIG", 20))) << cell;
        // The four reaches do not overlap, so no signal has to be displaced.
        EXPECT_EQ(alloc.lastPushes(), 0);
        block->macrocells[static_cast<size_t>(cell)].signal = records.back().get();
    }
    const auto before = owners();
    ClusterAllocator alloc(*block, engine.reporter);
    EXPECT_FALSE(alloc.allocateSignalClusters(3, signal("MORE", 20)));
    EXPECT_EQ(owners(), before);
    int16_t failing = -1;
    // After the failure the four placed signals must still be covered, not merely have the same
    // owners.
    EXPECT_EQ(block->steeringSufficient(failing, -1), 1);
    EXPECT_EQ(fresh(), Lines{});
}

// Random fills of the block, signal by signal, as the placement makes them
// (the full re-allocation when the one-signal allocation fails): every placed
// signal keeps its terms whatever either does.
TEST_F(ClusterTest, OneSignalAllocationsKeepEveryPlacedSignalCovered) {
    // The fixed seed makes a failing round repeatable; the round and step are printed with it.
    std::mt19937 random(7);
    int successes = 0, pushes = 0;
    for (int round = 0; round < 300; ++round) {
        for (MacrocellSlot &s : block->macrocells)
            s.reset();
        for (int step = 0; step < 16; ++step) {
            const int cell = static_cast<int>(random() % 16);
            // Occupied macrocells are passed over, so a round usually makes fewer than 16
            // allocations.
            if (block->macrocells[static_cast<size_t>(cell)].signal != nullptr)
                continue;
            // About one signal in four draws from 1 to 16 terms, the rest from 1 to 6. Large ones
            // make displacement likely, small ones let the block fill up.
            const int16_t pts = static_cast<int16_t>(1 + random() % (random() % 4 == 0 ? 16 : 6));
            const int16_t xors = static_cast<int16_t>(random() % 5 == 0 ? 1 : 0);
            const int16_t style = static_cast<int16_t>(random() % 4 == 0 ? 20 : 21);
            EqSignal *s = signal("S", pts, xors, style);
            ClusterAllocator alloc(*block, engine.reporter);
            const bool ok = alloc.allocateSignalClusters(cell, s);
            pushes += alloc.lastPushes();
            // Holds after success and failure alike, since the slot is the caller's to fill.
            ASSERT_EQ(block->macrocells[static_cast<size_t>(cell)].signal, nullptr);
            if (ok) {
                block->macrocells[static_cast<size_t>(cell)].signal = s;
                ++successes;
            } else {
                // Its result is not needed here: on success it has entered the signal itself, and
                // on failure it has put the slots back. The check below must hold either way.
                alloc.reallocateClusters(cell, s); // the placement's fallback
            }
            int16_t failing = -1;
            ASSERT_EQ(block->steeringSufficient(failing, -1), 1)
                << "round " << round << " step " << step << " ok " << ok << " failing " << failing;
            ASSERT_EQ(fresh(), Lines{}) << "round " << round << " step " << step;
        }
    }
    // There are at most 300 * 16 = 4800 tries. The two lower bounds make sure that the fills
    // really place signals and displace others, or the checks above would prove little.
    EXPECT_GT(successes, 1000);
    EXPECT_GT(pushes, 100);
    // A macrocell is never on the chain twice: the chain never outgrew the
    // room it was given at the first call.
    EXPECT_EQ(block->clusterChain.capacity(), 16u);
}

} // namespace
} // namespace vosk::test
