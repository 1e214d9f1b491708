#include "fitter/placeroute/driver/engine_queries.h"
#include "fitter/placeroute/driver/place_route.h"
#include "model_fixture.h"

namespace vosk::test {
namespace {

using SearchTest = PlacedChainTest;

TEST_F(SearchTest, FourTwentyTermSignalsAndAnInputArePlaced) {
    std::vector<EqSignal *> big;
    for (int16_t n = 1; n <= 4; ++n)
        big.push_back(add("BIG", OUT_SIG, n, 0, 20));
    EqSignal *in = add("IN", INPUT_SIG, 9, -1, 0);
    in->fanoutBlocks[0] = 1;
    in->fanoutCount = 1;
    const PlaceRouteResult r = placeAndRoute(engine, head, count);
    EXPECT_EQ(r.runStatus, 4);
    std::vector<int> cells;
    for (EqSignal *s : big)
        cells.push_back(s->curNode);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<int>{1, 5, 9, 13}));
    for (EqSignal *s : big)
        EXPECT_GE(engine.device->blocks[0].macrocells[static_cast<size_t>(s->curNode)].pin, 0);
    ASSERT_GE(in->curNode, 0);
    EXPECT_EQ(engine.device->pins[static_cast<size_t>(in->curNode)].signal, in);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(SearchTest, AFifthLeavesTheBlockShortOfTerms) {
    for (int16_t n = 1; n <= 5; ++n)
        add("BIG", OUT_SIG, n, 0, 20);
    placeAndRoute(engine, head, count);
    const Lines messages = fresh();
    ASSERT_FALSE(messages.empty());
    bool reasonSeen = false;
    for (const std::string &m : messages)
        reasonSeen = reasonSeen || m.find("Not enough PTs in block [A] for sig [BIG].") != std::string::npos;
    EXPECT_TRUE(reasonSeen) << messages.front();
    // Short of terms (2), not merely failing (0): both give the same reason.
    EXPECT_EQ(engine.device->blockSearchState[0], 2);
}

TEST_F(SearchTest, ResourceCheckFailsOnTooManyOutputs) {
    for (int16_t n = 1; n <= 9; ++n)
        add("O", OUT_SIG, n, 0, 1);
    placeAndRoute(engine, head, count);
    EXPECT_EQ(fresh(), (Lines{"7501 Not enough IO pins/PTs in block [A]: [ 9] IO pins required, [ 8] max.",
                              "7502 Design resource errors", "7502 Design 0% routed"}));
}

TEST_F(SearchTest, TheFuseMapQueriesAnswerAfterThePlacement) {
    EqSignal *out = add("Q", OUT_SIG, 1, 0, 3);
    placeAndRoute(engine, head, count);
    ASSERT_GE(out->curNode, 0);
    int16_t routed = -9, driving = -9, feedback = 7;
    ASSERT_EQ(signalLocation(engine, "Q", routed, driving, feedback), 1);
    EXPECT_EQ(routed, engine.device->blocks[0].macrocells[static_cast<size_t>(out->curNode)].pin + 1);
    EXPECT_EQ(driving, 2 + out->curNode);
    EXPECT_EQ(feedback, 3); // no fan-out, feedback type 23
    EXPECT_EQ(signalLocation(engine, "NONE", routed, driving, feedback), 0);
    int16_t owner = -9;
    EXPECT_EQ(macrocellSignal(engine, 0, out->curNode, owner), 1);
    EXPECT_EQ(owner, out->curNode);
    int16_t inputs = -1;
    EXPECT_EQ(blockArrayInputCount(engine, 0, inputs), 1);
    EXPECT_EQ(inputs, 0);
    int16_t a, b, c, d, e;
    EXPECT_EQ(blockArrayInput(engine, 0, 0, a, b, c, d, e), 0);
    EXPECT_EQ(fresh(), (Lines{"7502 [0:0:0]", "7500 RGx"}));
}

// A block's search counter that ran out ends the search at once, without the
// retry option too: a no-fit ends by its counters. The placement stays.
TEST_F(SearchTest, AnExhaustedSearchCounterEndsTheSearch) {
    EqSignal *x1 = add("X1", OUT_SIG, 5, 0, 20);
    add("X2", OUT_SIG, 6, 0, 20);
    EqSignal *b1 = add("B1", OUT_SIG, 3, 1, 20);
    ASSERT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    fresh();
    VOSK_Device &dev = *engine.device;
    const int16_t x1Node = x1->curNode, b1Node = b1->curNode;
    dev.limitExceeded = 1;
    EqSignal *failed = nullptr;
    int16_t outcome = -5;
    std::string reason;
    EXPECT_FALSE(dev.searchPlacement(-1, nullptr, 2, failed, outcome, reason, -11, 10));
    EXPECT_EQ(reason, "Unplaced and/or unrouted design.");
    EXPECT_EQ(x1->curNode, x1Node);
    EXPECT_EQ(b1->curNode, b1Node);
    EXPECT_EQ(fresh(), Lines{});
}

} // namespace
} // namespace vosk::test
