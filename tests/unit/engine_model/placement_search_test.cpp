#include <deque>
#include <random>

#include "fitter/placeroute/driver/engine_queries.h"
#include "fitter/placeroute/driver/place_route.h"
#include "model_fixture.h"
#include "platform/clock.h"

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

// Random designs over several blocks, searched over and over with the
// driver's kinds of call: after every call each macrocell signal sits on the
// macrocell it names and on no other, and no engine check fails.
class RepeatedSearchTest : public PlacedChainTest, public ::testing::WithParamInterface<int> {
protected:
    const char *deviceName() const override {
        static const char *const kDevices[] = {"VOSK835", "VOSK755", "VOSK865"};
        return kDevices[GetParam() % 3];
    }
    void expectConsistent(const std::vector<EqSignal *> &cells, bool complete, int call) {
        VOSK_Device &dev = *engine.device;
        for (const EqSignal *s : cells) {
            const PLD_BLK &block = dev.blocks[static_cast<size_t>(s->block)];
            int held = 0;
            for (const MacrocellSlot &slot : block.macrocells)
                held += slot.signal == s;
            const std::string where = std::string(s->nameText()) + " after call " + std::to_string(call);
            if (s->curNode >= 0) {
                EXPECT_EQ(block.macrocells[static_cast<size_t>(s->curNode)].signal, s) << where;
                EXPECT_EQ(held, 1) << where;
            } else {
                EXPECT_FALSE(complete) << where;
            }
        }
    }
};

TEST_P(RepeatedSearchTest, KeepsEverySignalOnOneMacrocell) {
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int blocks = engine.device->blockCount();
    const int used = pick(2, blocks);
    std::vector<EqSignal *> cells;
    std::deque<std::string> names; // the records point into their names
    // The partition never gives a block more signals than its array lines.
    std::vector<int> fanIn(static_cast<size_t>(used), 0);
    auto feed = [&](EqSignal *s, int b) {
        if (fanIn[static_cast<size_t>(b)] >= engine.device->blocks[static_cast<size_t>(b)].lineCount ||
            s->fanoutBlocks[static_cast<size_t>(b)] == 1)
            return;
        ++fanIn[static_cast<size_t>(b)];
        s->fanoutBlocks[static_cast<size_t>(b)] = 1;
        ++s->fanoutCount;
    };
    int16_t number = 1;
    // Outputs up to the block's I/O pins, buried nodes beyond them.
    const int cellsPerBlock = engine.device->blocks[0].macrocellCount();
    const int outputsPerBlock = engine.device->ioPinsPerBlock;
    for (int b = 0; b < used; ++b) {
        const int n = pick(1, cellsPerBlock);
        for (int k = 0; k < n; ++k) {
            names.push_back("S" + std::to_string(b) + "_" + std::to_string(k));
            EqSignal *s = add(names.back().c_str(), k < outputsPerBlock ? OUT_SIG : INTR_SIG, number++,
                              static_cast<int16_t>(b), static_cast<int16_t>(pick(1, 5)));
            s->setField(15, static_cast<int16_t>(blocks));
            for (int f = pick(1, used); f > 0; --f)
                feed(s, pick(0, used - 1));
            cells.push_back(s);
        }
    }
    // Inputs on the pins the outputs leave, each feeding a block at a rate
    // of the design's own.
    const int freePins = engine.device->pinCount() - used * outputsPerBlock - 4;
    const int inputs = freePins > 0 ? pick(0, freePins) : 0;
    const int rate = pick(1, 4);
    for (int k = 0; k < inputs; ++k) {
        names.push_back("I" + std::to_string(k));
        EqSignal *in = add(names.back().c_str(), INPUT_SIG, number++, -1, 0);
        in->setField(15, static_cast<int16_t>(blocks));
        for (int b = 0; b < used; ++b)
            if (pick(1, 4) <= rate)
                feed(in, b);
    }
    // A design that does not fit walks every combination: the run-time
    // limit ends it.
    engine.deadline = monotonicSeconds() + 0.3;
    const bool fits = placeAndRoute(engine, head, count).runStatus == 4;
    for (const std::string &m : fresh())
        EXPECT_NE(m.rfind("7500", 0), 0u) << m << " in place and route";
    // Only a design that fits goes on: a failed run restores its best
    // snapshot, which the search does not continue from.
    if (!fits)
        return;
    expectConsistent(cells, true, -1);
    // As place and route goes on after a routing pass: the pass's marks
    // are cleared, then the search is asked for the next placement.
    VOSK_Device &dev = *engine.device;
    int16_t failingBlock = -11, code = 10;
    EqSignal *hint = nullptr;
    auto clearRouting = [&] {
        dev.markImxInputs(0, 1);
        std::fill(dev.imxList.begin(), dev.imxList.end(), nullptr);
    };
    clearRouting();
    for (int call = 0; call < 60; ++call) {
        EqSignal *failed = nullptr;
        int16_t outcome = 0;
        std::string reason;
        const int kind = pick(0, 2);
        const int16_t b = static_cast<int16_t>(pick(0, used - 1));
        bool placed = false;
        if (kind == 0)
            placed = dev.searchPlacement(-1, nullptr, 2, failed, outcome, reason, -11, 10);
        else if (kind == 1)
            placed = dev.searchPlacement(-1, hint, 2, failed, outcome, reason, failingBlock >= 0 ? failingBlock : b,
                                         code == 13 ? 13 : 11);
        else
            placed = dev.searchPlacement(b, nullptr, 2, failed, outcome, reason, -11, 10);
        expectConsistent(cells, placed, call);
        if (placed) {
            failingBlock = -11;
            hint = nullptr;
            code = dev.routePass(failingBlock, hint, 1);
            clearRouting();
        }
        for (const std::string &m : fresh())
            EXPECT_NE(m.rfind("7500", 0), 0u) << m << " call " << call << " kind " << kind;
        // The driver ends the search at the first call that finds nothing.
        if (!placed || HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RepeatedSearchTest, ::testing::Range(0, 240));

// The backtracking moves a signal on to the next of its candidates that no
// other signal holds: signals that went back to their first candidates
// together can leave a list naming a neighbour's macrocell.
TEST_F(HandPlacedTest, TheSearchStepsPastACandidateAnotherSignalHolds) {
    EqSignal *x = add("X", INTR_SIG, 8, 0, 2);
    EqSignal *y = add("Y", INTR_SIG, 7, 0, 2);
    load();
    dev().sortBlocks();
    PLD_BLK &block = dev().blocks[0];
    int16_t m = -1;
    x->setCandidates({5});
    x->nextCandidate(m, 1);
    ASSERT_TRUE(block.takeMacrocell(x, m));
    y->setCandidates({2, 5, 7});
    y->nextCandidate(m, 1);
    ASSERT_TRUE(block.takeMacrocell(y, m));
    EqSignal *failed = nullptr;
    int16_t outcome = 0;
    std::string reason;
    EXPECT_TRUE(dev().searchPlacement(0, y, 2, failed, outcome, reason, -11, 10));
    EXPECT_EQ(outcome, 3);
    EXPECT_EQ(x->curNode, 5);
    EXPECT_EQ(y->curNode, 7);
    EXPECT_EQ(block.macrocells[5].signal, x);
    EXPECT_EQ(block.macrocells[7].signal, y);
    EXPECT_EQ(fresh(), Lines{});
}

// A complete placement after a move in block A: the later signals of block B
// go back to their first candidates, all of them at once, or block B stays
// exactly as it was.
class RestartTest : public HandPlacedTest {
protected:
    void SetUp() override {
        HandPlacedTest::SetUp();
        // The array orders these by falling number: A, X, Y, W.
        a = add("A", OUT_SIG, 9, 0, 2);
        x = add("X", OUT_SIG, 8, 1, 2);
        y = add("Y", OUT_SIG, 7, 1, 2);
        w = add("W", OUT_SIG, 6, 1, 2);
        load();
        dev().sortBlocks();
        ASSERT_LT(indexOf(a), indexOf(x));
        ASSERT_LT(indexOf(a), indexOf(y));
    }
    int indexOf(const EqSignal *s) {
        const auto &all = dev().signals;
        return static_cast<int>(std::find(all.begin(), all.end(), s) - all.begin());
    }
    // On the candidate it names last in the list, the cursor past it.
    void placeAtLast(EqSignal *s, std::vector<int16_t> list) {
        s->setCandidates(list);
        int16_t m = -1;
        for (size_t k = 0; k < list.size(); ++k)
            s->nextCandidate(m, 1);
        ASSERT_TRUE(dev().blocks[1].takeMacrocell(s, m));
    }
    int16_t cursorOf(const EqSignal *s) {
        int16_t cursor = -1;
        s->candidateList(cursor);
        return cursor;
    }
    EqSignal *a = nullptr, *x = nullptr, *y = nullptr, *w = nullptr;
};

TEST_F(RestartTest, LaterSignalsTakeTheirFirstCandidatesTogether) {
    placeAtLast(x, {6, 5}); // starts where Y stands now
    placeAtLast(y, {4, 6});
    dev().restartLaterSignals(indexOf(a), -10, -1);
    EXPECT_EQ(x->curNode, 6);
    EXPECT_EQ(y->curNode, 4);
    EXPECT_EQ(dev().blocks[1].macrocells[6].signal, x);
    EXPECT_EQ(dev().blocks[1].macrocells[4].signal, y);
    EXPECT_EQ(dev().blocks[1].macrocells[5].signal, nullptr);
    EXPECT_EQ(cursorOf(x), 1);
    EXPECT_EQ(cursorOf(y), 1);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(RestartTest, ABlockWhoseSignalsDoNotFitAgainStaysAsItWas) {
    placeAtLast(x, {3, 5});
    ASSERT_TRUE(dev().blocks[1].takeMacrocell(w, 9)); // no list: it stays
    placeAtLast(y, {9, 6});
    const std::vector<MacrocellSlot> before = dev().blocks[1].macrocells;
    const std::vector<int16_t> oeUse = dev().blocks[1].oeSlotUse;
    dev().restartLaterSignals(indexOf(a), -10, -1);
    EXPECT_EQ(x->curNode, 5);
    EXPECT_EQ(y->curNode, 6);
    EXPECT_EQ(cursorOf(x), 2);
    EXPECT_EQ(cursorOf(y), 2);
    const std::vector<MacrocellSlot> &after = dev().blocks[1].macrocells;
    for (size_t m = 0; m < before.size(); ++m) {
        EXPECT_EQ(after[m].signal, before[m].signal) << m;
        EXPECT_EQ(after[m].clusterOwner1, before[m].clusterOwner1) << m;
        EXPECT_EQ(after[m].clusterOwner2, before[m].clusterOwner2) << m;
    }
    EXPECT_EQ(dev().blocks[1].oeSlotUse, oeUse);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(RestartTest, OnlyTheBlocksInTheSearchsReachRestart) {
    placeAtLast(x, {3, 5});
    placeAtLast(y, {4, 6});
    // The search aimed at block A, then at routing block A: block B is out
    // of its reach. Aimed at block B, it restarts.
    for (const auto &[target, routing] : {std::pair{0, -1}, std::pair{0, 0}}) {
        dev().restartLaterSignals(indexOf(a), target, routing);
        EXPECT_EQ(x->curNode, 5);
        EXPECT_EQ(y->curNode, 6);
    }
    dev().restartLaterSignals(indexOf(a), 1, -1);
    EXPECT_EQ(x->curNode, 3);
    EXPECT_EQ(y->curNode, 4);
    EXPECT_EQ(fresh(), Lines{});
}

} // namespace
} // namespace vosk::test
