// The fitting loop with the real engine: a pass whose search counter ran out
// hands a lower fan-in limit back to the partition, and a pass that ended on
// a block short of product terms a lower cluster limit; the partition
// partitions again, and the loop ends in the pass that lowers nothing.
#include "tests/unit/partition/partition_fixture.h"

#include <fstream>
#include <sstream>

#include "fitter/main/fitting_loop.h"
#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/model/device.h"

namespace vosk::test {
namespace {

size_t occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The engine of the loop's hooks, how many passes still start with an
// exhausted search counter, and how many passes still end incomplete
// whatever the engine routed (as a design the engine cannot route would).
struct LoopEngine {
    static inline PlaceRouteEngine *engine = nullptr;
    static inline int forced = 0;
    static inline int incomplete = 0;
    static inline std::vector<uint16_t> limitsSeen;  // block A's fan-in limit at each pass
    static inline std::vector<int16_t> clustersSeen; // block A's cluster limit at each pass
    static inline partition_struct *partition = nullptr;

    static uint16_t placeAndRoute(EqNode *&head, uint16_t count) {
        limitsSeen.push_back(uint16_t(partition->blocks[0].faninLimit));
        clustersSeen.push_back(int16_t(partition->blocks[0].savedClusterLimit));
        if (forced-- > 0)
            engine->device->limitExceeded = 1;
        const uint16_t status = vosk::placeAndRoute(*engine, head, static_cast<int16_t>(count)).runStatus;
        return incomplete-- > 0 ? uint16_t(2) : status;
    }
    static void resetPlacement() { vosk::resetPlacement(*engine); }
};

class FittingLoopTest : public PartitionTest {
protected:
    // Runs the loop on the design with the engine of the hooks; the first
    // pass starts with an exhausted search counter, the first `incomplete`
    // passes end incomplete. The loop's result.
    int16_t runLoop(const std::vector<std::string> &options, int incomplete = 0, const std::string &design = "retry835",
                    int forced = 1) {
        std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/tests/fixtures/partition/" + design + ".pla",
                         std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        prepare(text.str(), options);
        partition_ = std::make_unique<partition_struct>();
        EXPECT_EQ(initPlaceRoute(engine, kRunDir, 0, 0, "VOSK" + std::to_string(core_->dev->number()), design + ".pla",
                                 &core_->design.options.statusWord, int16_t(core_->dev->firstNodeNumber())),
                  EngineSetup::Ready);
        engine.partition = partition_.get();
        LoopEngine::engine = &engine;
        LoopEngine::partition = partition_.get();
        LoopEngine::forced = forced;
        LoopEngine::incomplete = incomplete;
        LoopEngine::limitsSeen.clear();
        LoopEngine::clustersSeen.clear();
        FittingRun run{core_->design, core_->normalized, *partition_, engine.reporter, runStatus, {}};
        run.hooks.placeAndRoute = LoopEngine::placeAndRoute;
        run.hooks.resetPlacement = LoopEngine::resetPlacement;
        return runFittingLoop(run);
    }

    PlaceRouteEngine engine;
    uint16_t runStatus = 0;
};

TEST_F(FittingLoopTest, AnExhaustedSearchLowersAFaninLimitAndPartitionsAgain) {
    EXPECT_EQ(runLoop({"+R"}), 0);
    const std::string text = log_->text();
    // Two partitionings, one retry line between them; the second pass
    // lowers nothing, routes and ends the loop.
    EXPECT_EQ(occurrences(text, "*** Start Partitioning"), 2u);
    EXPECT_EQ(occurrences(text, "\n*** Retry Partitioning\n"), 1u);
    ASSERT_EQ(LoopEngine::limitsSeen.size(), 2u);
    EXPECT_LT(LoopEngine::limitsSeen[1], LoopEngine::limitsSeen[0]);
    EXPECT_EQ(partition_->blocks[0].faninLimit, partition_->blocks[0].savedFaninLimit);
    EXPECT_EQ(runStatus, 4);
    EXPECT_EQ(engine.device->limitExceeded, 2);
}

// The feedback flag stays set after the first pass; a later pass that ends
// incomplete but lowers no limit must end the loop, or the same limits would
// be partitioned and routed again for ever (here: until the forced
// incomplete passes run out).
TEST_F(FittingLoopTest, AnIncompletePassThatLowersNothingEndsTheLoop) {
    EXPECT_EQ(runLoop({"+R"}, 3), 0);
    const std::string text = log_->text();
    EXPECT_EQ(occurrences(text, "*** Start Partitioning"), 2u);
    EXPECT_EQ(occurrences(text, "\n*** Retry Partitioning\n"), 1u);
    ASSERT_EQ(LoopEngine::limitsSeen.size(), 2u);
    EXPECT_LT(LoopEngine::limitsSeen[1], LoopEngine::limitsSeen[0]);
    EXPECT_TRUE(partition_->feedbackPresent);
    EXPECT_EQ(partition_->blocks[0].faninLimit, partition_->blocks[0].savedFaninLimit);
    EXPECT_EQ(runStatus, 2);
}

TEST_F(FittingLoopTest, WithoutTheRetryOptionAnExhaustedSearchEndsTheLoop) {
    EXPECT_EQ(runLoop({}), 0);
    EXPECT_EQ(LoopEngine::limitsSeen.size(), 1u);
    EXPECT_EQ(occurrences(log_->text(), "Retry Partitioning"), 0u);
    EXPECT_FALSE(partition_->feedbackPresent);
}

// Block A of the first partition holds its 16 clusters, with a node fixed
// where no arrangement of them exists; with 15 it is arranged. With "+R" the
// first pass gives it one cluster fewer and the second fits; without, the run
// ends after the first.
TEST_F(FittingLoopTest, ABlockShortOfTermsGetsOneClusterFewer) {
    EXPECT_EQ(runLoop({"+R"}, 0, "packed835", 0), 0);
    EXPECT_EQ(occurrences(log_->text(), "\n*** Retry Partitioning\n"), 1u);
    EXPECT_EQ(LoopEngine::clustersSeen, (std::vector<int16_t>{16, 15}));
    EXPECT_EQ(runStatus, 4);

    EXPECT_EQ(runLoop({}, 0, "packed835", 0), 0);
    EXPECT_EQ(LoopEngine::clustersSeen, (std::vector<int16_t>{16}));
    EXPECT_FALSE(partition_->feedbackPresent);
    EXPECT_EQ(runStatus, 2);
}

// Three outputs held to pins of block A that no arrangement serves, three
// free ones beside them: each pass gives A one cluster fewer, until only the
// held outputs' clusters are left, which no partition can take from it; the
// loop ends there, incomplete.
TEST_F(FittingLoopTest, TheClusterLimitStopsAtTheSignalsFixedToTheBlock) {
    EXPECT_EQ(runLoop({"+R"}, 0, "held755", 0), 0);
    EXPECT_EQ(LoopEngine::clustersSeen, (std::vector<int16_t>{16, 14, 13, 12}));
    EXPECT_EQ(occurrences(log_->text(), "\n*** Retry Partitioning\n"), 3u);
    EXPECT_EQ(partition_->blocks[0].savedClusterLimit, 12);
    EXPECT_EQ(runStatus, 2);
}

} // namespace
} // namespace vosk::test
