/*
 * Places signals in block 0 of a VOSK835, set up from the device data on disk, and checks the
 * macrocell a signal gets, its candidate list and the printed or reported lines. A test registers
 * signals with the block, calls placeSignals, then reads the outcome from curNode, the macrocell
 * slots and the message list. A result of 1 means that the whole list was placed. The block holds
 * plain pointers to signals that the fixture owns, so the fixture has to keep them alive for as
 * long as the block is used.
 */
#include "fitter/placeroute/driver/place_route.h"
#include "model_fixture.h"

namespace vosk::test {
namespace {

class PlacementTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, "VOSK835", "t.pla", &status, 2), EngineSetup::Ready);
        block = &engine.device->blocks[0];
    }
    // Registers an output signal at the end of the block's own list. The block keeps its count in
    // a separate field, so the count is set again after the push.
    EqSignal *own(const char *name, int16_t pts) {
        records.push_back(std::make_unique<EqSignal>(engine.reporter));
        EqSignal *s = records.back().get();
        s->name = name;
        s->type = OUT_SIG;
        s->ptCount = pts;
        s->xorFlag = 0;
        s->block = 0;
        block->ownSignals.push_back(s);
        block->ownSignalCount = static_cast<int16_t>(block->ownSignals.size());
        return s;
    }
    PLD_BLK *block = nullptr;
    // Held through unique_ptr so that a growing vector does not move the signals the block points
    // to.
    std::vector<std::unique_ptr<EqSignal>> records;
};

TEST_F(PlacementTest, AnEmptyListIsComplete) {
    // A start value other than 0 shows that the call resets the counter even with nothing to
    // place.
    block->placementAttempts = 5;
    EqSignal *failed = nullptr;
    EXPECT_EQ(block->placeSignals(0, -1, failed), 1);
    EXPECT_EQ(block->placementAttempts, 0);
}

TEST_F(PlacementTest, FourTwentyTermSignalsTakeEveryFourthMacrocell) {
    std::vector<EqSignal *> big;
    for (const char *name : {"B1", "B2", "B3", "B4"})
        big.push_back(own(name, 20));
    EqSignal *failed = nullptr;
    ASSERT_EQ(block->placeSignals(0, -1, failed), 1);
    std::vector<int> cells;
    for (EqSignal *s : big)
        cells.push_back(s->curNode);
    // Twenty terms need four clusters of 4 and four XOR groups of 1. Macrocell 0 reaches only
    // three macrocells, 15 terms, so 1 is the first that fits; it uses up 0 to 3, and the next
    // signal starts over at 5.
    EXPECT_EQ(cells, (std::vector<int>{1, 5, 9, 13}));
    EXPECT_EQ(fresh(), Lines{});

    // The four signals hold 80 terms, which is the whole block, so a fifth runs out of candidates.
    EqSignal *fifth = own("B5", 20);
    EXPECT_NE(block->placeSignals(0, -1, failed), 1);
    EXPECT_EQ(failed, fifth);
    int16_t cursor = 0;
    EXPECT_EQ(fifth->candidateList(cursor), nullptr);
}

TEST_F(PlacementTest, SpreadPlacementVisitsOneReachLengthApart) {
    engine.setEngineDebugFlags(1u << 19, 0);
    EqSignal *s = own("S", 2);
    EqSignal *failed = nullptr;
    ASSERT_EQ(block->placeSignals(0, -1, failed), 1);
    int16_t cursor = 0;
    const Int_Array *list = s->candidateList(cursor);
    ASSERT_NE(list, nullptr);
    // With bit 19 on, the step is the reach length, here 4: first 0, 4, 8, 12, then the same walk
    // from 1, 2 and 3.
    const std::vector<int16_t> expected{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    EXPECT_EQ(list->values(), expected);
    EXPECT_EQ(s->curNode, 0);
}

TEST_F(PlacementTest, SpreadPlacementWithAReachLengthThatLeavesAnUnevenTail) {
    engine.setEngineDebugFlags(1u << 19, 0);
    block->maxListLength = 3;
    EqSignal *s = own("S", 2);
    EqSignal *failed = nullptr;
    ASSERT_EQ(block->placeSignals(0, -1, failed), 1);
    int16_t cursor = 0;
    const Int_Array *list = s->candidateList(cursor);
    ASSERT_NE(list, nullptr);
    // A step of 3 over 16 macrocells gives six entries from 0 but only five from 1 and from 2; the
    // walk must still visit the 16 once.
    const std::vector<int16_t> expected{0, 3, 6, 9, 12, 15, 1, 4, 7, 10, 13, 2, 5, 8, 11, 14};
    EXPECT_EQ(list->values(), expected);
}

// The statistics line of bit 17: only for a signal that finds no macrocell
// while the block's free terms cover the demand. A one-term first signal makes
// the demand 1; the second signal's fixed node is already taken.
TEST_F(PlacementTest, TheStatisticsLineOnlyWhenTheFreeTermsCoverTheDemand) {
    struct Case {
        const char *name;
        uint32_t flags;
        bool coverable;
        bool line;
    };
    for (const Case &c : {Case{"bit 17, covered", 1u << 17, true, true}, Case{"no bit 17", 0, true, false},
                          Case{"bit 17 and bit 16", (1u << 17) | (1u << 16), true, false},
                          Case{"bit 17, short of terms", 1u << 17, false, false}}) {
        SCOPED_TRACE(c.name);
        // The block is reset while the signals it points to still exist; only then are they freed.
        block->resetTables();
        records.clear();
        engine.switches = EngineSwitches{};
        engine.setEngineDebugFlags(c.flags, 0);
        if (c.coverable) {
            own("ONE", 1);
            own("N", 2)->node = 0;
        } else {
            // Five signals of 20 terms ask for 100 where the block has 80.
            for (const char *name : {"B1", "B2", "B3", "B4", "B5"})
                own(name, 20);
        }
        block->productTermSlack();
        EqSignal *failed = nullptr;
        testing::internal::CaptureStdout();
        const int16_t result = block->placeSignals(0, -1, failed);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(result, 1);
        if (c.line) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check. The 79 is 16 macrocells times 5 terms, less the one term of ONE.
            EXPECT_EQ(out.rfind("\nBlk [A] RLog [  1] mPTs [ 79] = rXOR [  0] XCnt [", 0), 0u) << out;
            EXPECT_TRUE(out.ends_with("] Pack [1] use_GA [N]")) << out;
        } else
            EXPECT_EQ(out.find("RLog"), std::string::npos) << out;
        fresh();
    }
}

TEST_F(PlacementTest, AFixedNodeIsTheOnlyCandidateAndOneOutsideIsReported) {
    EqSignal *s = own("N", 3);
    s->node = 7;
    EqSignal *failed = nullptr;
    ASSERT_EQ(block->placeSignals(0, -1, failed), 1);
    int16_t cursor = 0;
    EXPECT_EQ(s->candidateList(cursor)->values(), (std::vector<int16_t>{7}));
    EqSignal *out = own("OUT", 3);
    // Node 40 lies outside the 16 macrocells, numbered 0 to 15.
    out->node = 40;
    block->placeSignals(0, -1, failed);
    EXPECT_EQ(fresh(), Lines{"7500 ND>M"});
}

TEST_F(PlacementTest, UnplacingGivesTheClustersBack) {
    EqSignal *s = own("S", 6);
    EqSignal *failed = nullptr;
    ASSERT_EQ(block->placeSignals(0, -1, failed), 1);
    // Kept aside because removeSignal sets curNode to -1.
    const int m = s->curNode;
    block->removeSignal(s, m, 1);
    EXPECT_EQ(s->curNode, -1);
    EXPECT_EQ(block->macrocells[static_cast<size_t>(m)].signal, nullptr);
    for (const MacrocellSlot &slot : block->macrocells)
        EXPECT_NE(slot.clusterOwner1, m);
    // The signal is off its macrocell but still in the block's own list, so its 6 terms still
    // count: 80 - 6 = 74.
    block->productTermSlack();
    EXPECT_EQ(block->ptSlack, 16 * 5 - 6);
    EXPECT_EQ(block->packFlag, 0);
}

} // namespace
} // namespace vosk::test
