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
    EqSignal *signal(const char *name, int16_t pts, int16_t xorTerms = 0, int16_t style = 21) {
        records.push_back(std::make_unique<EqSignal>(engine.reporter));
        EqSignal *s = records.back().get();
        s->name = name;
        s->ptCount = pts;
        s->xorFlag = xorTerms;
        s->blockStyle = style;
        return s;
    }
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
    EXPECT_EQ(s.xorAsLogic, 1);
    EXPECT_EQ(s.xorAdded, 0);
    EXPECT_EQ(s.clusterOwner1, -1);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ClusterTest, FourTwentyTermSignalsFitEveryFourthMacrocellAndAFifthFails) {
    ClusterAllocator alloc(*block, engine.reporter);
    for (int cell : {1, 5, 9, 13})
        ASSERT_TRUE(alloc.reallocateClusters(cell, signal("BIG", 20))) << cell;
    for (int cell = 0; cell < 16; ++cell) {
        EXPECT_NE(block->macrocells[static_cast<size_t>(cell)].clusterOwner1, -1) << cell;
        EXPECT_NE(block->macrocells[static_cast<size_t>(cell)].clusterOwner2, -1) << cell;
    }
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
    EXPECT_FALSE(alloc.reallocateClusters(5, signal("HUGE", 21)));
    EXPECT_EQ(owners(), before);
    EXPECT_EQ(block->macrocells[5].signal, nullptr);
}

TEST_F(ClusterTest, OffsetsOutsideTheBlockAreIgnored) {
    // Macrocell 15 reaches 15 and 14: two clusters and two groups, 10 terms.
    ClusterAllocator alloc(*block, engine.reporter);
    EXPECT_FALSE(alloc.reallocateClusters(15, signal("ELEVEN", 11)));
    EXPECT_TRUE(alloc.reallocateClusters(15, signal("TEN", 10)));
    EXPECT_EQ(alloc.countReachablePts(block->macrocells[0].reachIndex, 0), 15);
}

TEST_F(ClusterTest, ModesAndRequests) {
    ClusterAllocator alloc(*block, engine.reporter);
    EXPECT_EQ(alloc.clusterSize(2), 4); // empty: synchronous size
    block->macrocells[2].signal = signal("ASYNC", 3, 0, 20);
    EXPECT_EQ(alloc.clusterSize(2), 2);
    block->macrocells[2].signal = signal("ODD", 3, 0, 7);
    EXPECT_EQ(alloc.macrocellMode(2), 21);
    EXPECT_EQ(fresh(), Lines{"7500 ACACND[ODD:7]"});
    block->macrocells[2].signal = nullptr;

    ASSERT_TRUE(alloc.reallocateClusters(2, signal("A6", 6, 0, 20)));
    ClusterRequest r;
    alloc.initRequest(r, block->macrocells[2].signal, 2);
    EXPECT_TRUE(alloc.recountRequest(r, true));
    EXPECT_LE(r.ptsMissing, 0);
    int pts = 0, xors = 0;
    EXPECT_EQ(alloc.estimatePtCapacity(pts, xors, signal("NEXT", 4), 4, 0), pts);
    EXPECT_GT(pts, 0);
}

} // namespace
} // namespace vosk::test
