#include <algorithm>
#include <deque>
#include <numeric>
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

// On the VOSK755 (feedback type 24, one I/O feedback fuse per cell) a read
// signal's feedback code is its port in its two-port record plus 1; one that
// feeds no block gets 3 and so writes no fuse that its cell's other input
// may need.
class OneFuseSearchTest : public PlacedChainTest {
protected:
    const char *deviceName() const override { return "VOSK755"; }
};

TEST_F(OneFuseSearchTest, FeedbackCodesAreThePortsOfTheReadSignals) {
    EqSignal *q = add("Q", OUT_SIG, 1, 0, 1);
    EqSignal *y = add("Y", OUT_SIG, 2, 0, 1);
    EqSignal *n = add("N", INTR_SIG, 3, 0, 1);
    EqSignal *i = add("I", INPUT_SIG, 4, 0, 0);
    for (EqSignal *read : {y, n, i}) {
        read->fanoutBlocks[0] = 1;
        read->fanoutCount = 1;
    }
    ASSERT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    for (const EqSignal *s : {q, y, n, i}) {
        int16_t routed = 0, driving = 0, feedback = 1000;
        ASSERT_EQ(signalLocation(engine, s->nameText(), routed, driving, feedback), 1) << s->nameText();
        EXPECT_EQ(feedback, s == q ? 3 : s->pinSlot % 32 % 2 + 1) << s->nameText();
    }
}

// Outputs held to pins whose driving macrocells the plain placement takes in
// an order that leaves a later output no room: the block is arranged as a
// whole, every output on a macrocell that drives its own pin.
struct HeldPins {
    const char *device;
    int16_t pts;
    std::vector<int> positions; // of block A
    friend void PrintTo(const HeldPins &h, std::ostream *out) { *out << h.device << " " << h.pts << " terms"; }
};

class HeldPinsTest : public PlacedChainTest, public ::testing::WithParamInterface<HeldPins> {
protected:
    const char *deviceName() const override { return GetParam().device; }
};

TEST_P(HeldPinsTest, TheBlockIsArrangedAroundThePins) {
    std::vector<EqSignal *> outputs;
    for (int p : GetParam().positions) {
        EqSignal *s = add("Y", OUT_SIG, static_cast<int16_t>(outputs.size() + 1), 0, GetParam().pts);
        int16_t position = static_cast<int16_t>(p), block = 0;
        engine.translatePin(1, position, block, s->pin);
        outputs.push_back(s);
    }
    ASSERT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    for (const EqSignal *s : outputs) {
        ASSERT_GE(s->curNode, 0);
        EXPECT_EQ(engine.device->blocks[0].macrocells[static_cast<size_t>(s->curNode)].pin, s->pin);
    }
    EXPECT_EQ(fresh(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Blocks, HeldPinsTest,
                         ::testing::Values(HeldPins{"VOSK755", 6, {0, 1, 2, 3, 4, 5, 6, 7}},
                                           HeldPins{"VOSK845", 16, {0, 1, 3, 5}},
                                           HeldPins{"VOSK835", 13, {0, 1, 2, 3, 4}}));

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

// Random partitions, searched over and over with the driver's kinds of call.
// They hold what the partitioner gives the engine: outputs, buried nodes,
// output/node pairs, preset pins and nodes (a node that drives its pin), XOR
// terms, asynchronous blocks, inputs and clocks, some on preset pins; never
// more signals than macrocells, outputs than I/O pins, or fan-in than array
// lines. After every call each macrocell signal sits on the macrocell it
// names and on no other, each input on the pin it names, a complete placement
// meets every preset pin and node, and no engine check fails.
class RepeatedSearchTest : public PlacedChainTest, public ::testing::WithParamInterface<int> {
protected:
    const char *deviceName() const override {
        static const char *const kDevices[] = {"VOSK835", "VOSK755", "VOSK865", "VOSK845"};
        return kDevices[GetParam() % 4];
    }
    int16_t pinOf(int block, int position) {
        int16_t pos = static_cast<int16_t>(position), b = static_cast<int16_t>(block), pin = -1;
        engine.translatePin(1, pos, b, pin);
        return pin;
    }
    void generate(std::mt19937 &rng);
    void expectConsistent(bool complete, int call);
    std::deque<std::string> names; // the records point into their names
};

void RepeatedSearchTest::generate(std::mt19937 &rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](int percent) { return pick(1, 100) <= percent; };
    VOSK_Device &dev = *engine.device;
    const int blocks = dev.blockCount();
    const int used = pick(1, blocks);
    const int cells = dev.blocks[0].macrocellCount();
    const int io = dev.ioPinsPerBlock;
    std::vector<int> fanIn(static_cast<size_t>(blocks), 0);
    auto feed = [&](EqSignal *s, int b) {
        if (fanIn[static_cast<size_t>(b)] >= dev.blocks[static_cast<size_t>(b)].lineCount ||
            s->fanoutBlocks[static_cast<size_t>(b)] == 1)
            return;
        ++fanIn[static_cast<size_t>(b)];
        s->fanoutBlocks[static_cast<size_t>(b)] = 1;
        ++s->fanoutCount;
    };
    auto feedSome = [&](EqSignal *s, int least) {
        for (int f = pick(least, used); f > 0; --f)
            feed(s, pick(0, used - 1));
    };
    auto record = [&](std::string name, int16_t type, int16_t number, int16_t block, int16_t pts) {
        names.push_back(std::move(name));
        EqSignal *s = add(names.back().c_str(), type, number, block, pts);
        s->setField(15, static_cast<int16_t>(blocks));
        return s;
    };
    const bool pinsOn = chance(50), nodesOn = chance(50), pairsOn = chance(60), xorOn = chance(50),
               asyncOn = chance(30), clocksOn = chance(50);
    const int rate = pick(1, 4); // how often an input feeds a block
    int16_t number = 1;
    int freeIo = 0;
    for (int b = 0; b < used; ++b) {
        const int n = pick(1, cells);
        const int outputs = pick(0, std::min(n, io));
        freeIo += io - outputs;
        std::vector<int> order(static_cast<size_t>(cells)), positions(static_cast<size_t>(io));
        std::iota(order.begin(), order.end(), 0);
        std::iota(positions.begin(), positions.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        std::shuffle(positions.begin(), positions.end(), rng);
        const int16_t style = asyncOn && chance(50) ? 20 : 21;
        std::vector<bool> nodeUsed(static_cast<size_t>(cells), false);
        for (int k = 0; k < n; ++k) {
            const bool output = k < outputs;
            const auto pts = static_cast<int16_t>(pick(1, 6));
            const int16_t xorTerms = xorOn && chance(30) ? 1 : 0;
            const std::string suffix = std::to_string(b) + "_" + std::to_string(k);
            EqSignal *s = record("S" + suffix, output ? OUT_SIG : INTR_SIG, number++, static_cast<int16_t>(b), pts);
            s->xorFlag = xorTerms;
            s->blockStyle = style;
            if (output && pinsOn && chance(30))
                s->pin = pinOf(b, positions[static_cast<size_t>(k)]);
            int16_t node = -1;
            if (nodesOn && chance(25)) {
                int cell = order[static_cast<size_t>(k)];
                if (s->pin >= 0) { // a node that drives the preset pin
                    const Dev_Pin &pin = dev.pins[static_cast<size_t>(s->pin)];
                    std::vector<int16_t> drivers =
                        dev.outputSwitchLists[static_cast<size_t>(pin.outputSwitch)].values();
                    std::shuffle(drivers.begin(), drivers.end(), rng);
                    const auto free = std::find_if(drivers.begin(), drivers.end(),
                                                   [&](int16_t d) { return !nodeUsed[static_cast<size_t>(d)]; });
                    cell = free == drivers.end() ? -1 : *free;
                }
                if (cell >= 0 && !nodeUsed[static_cast<size_t>(cell)]) {
                    nodeUsed[static_cast<size_t>(cell)] = true;
                    node = static_cast<int16_t>(dev.macrocellNodes.GET_ELEMENT(b * cells + cell) + dev.pinCount() - 1);
                }
            }
            if (output && pairsOn && chance(40)) {
                // The output's buried feedback node: the pair shares a macrocell.
                EqSignal *pair = record("N" + suffix, INTR_SIG, number++, static_cast<int16_t>(b), pts);
                pair->xorFlag = xorTerms;
                pair->blockStyle = style;
                pair->pairNumber = s->number;
                s->pairNumber = pair->number;
                pair->node = node;
                pair->pin = s->pin;
                feedSome(pair, 1);
                if (chance(50))
                    feedSome(s, 1);
            } else {
                s->node = node;
                feedSome(s, 0);
            }
        }
    }
    // Inputs on the I/O pins the outputs leave, the I/O pins of unused
    // blocks and the dedicated input pins; clocks on clock pins.
    std::vector<int16_t> inputPins, clockPins;
    for (int p = 0; p < dev.pinCount(); ++p) {
        const int16_t type = dev.pins[static_cast<size_t>(p)].type;
        int16_t position = -1, block = -1, pin = static_cast<int16_t>(p);
        if (type == 3) {
            engine.translatePin(2, position, block, pin);
            if (block >= used)
                inputPins.push_back(static_cast<int16_t>(p));
        } else if (type == 4 || type == 5 || type == 7) {
            inputPins.push_back(static_cast<int16_t>(p));
        } else if (type == 6 || type == 8) {
            clockPins.push_back(static_cast<int16_t>(p));
        }
    }
    std::shuffle(inputPins.begin(), inputPins.end(), rng);
    std::shuffle(clockPins.begin(), clockPins.end(), rng);
    const int most = static_cast<int>(inputPins.size()) + freeIo - 2;
    const int inputs = most > 0 ? pick(0, most) : 0;
    size_t nextPin = 0;
    for (int k = 0; k < inputs; ++k) {
        EqSignal *in = record("I" + std::to_string(k), INPUT_SIG, number++, -1, 0);
        for (int b = 0; b < used; ++b)
            if (pick(1, 4) <= rate)
                feed(in, b);
        if (pinsOn && chance(30) && nextPin < inputPins.size())
            in->pin = inputPins[nextPin++];
    }
    const int clocks = clocksOn ? pick(1, std::min<int>(3, static_cast<int>(clockPins.size()))) : 0;
    for (int k = 0; k < clocks; ++k) {
        EqSignal *clock = record("C" + std::to_string(k), CLOCK_SIG, number++, -1, 0);
        if (chance(50))
            clock->pin = clockPins[static_cast<size_t>(k)];
    }
}

void RepeatedSearchTest::expectConsistent(bool complete, int call) {
    VOSK_Device &dev = *engine.device;
    for (const EqSignal *s : dev.signals) {
        if ((s->type == INTR_SIG && s->partner != nullptr) || s->type == R_INP_SIG)
            continue; // follows its carrier
        const std::string where = std::string(s->nameText()) + " after call " + std::to_string(call);
        if (EqSignal::isPinOnlyType(s->type)) {
            if (s->curNode >= 0 && s->curNode < dev.pinCount()) {
                EXPECT_EQ(dev.pins[static_cast<size_t>(s->curNode)].signal, s) << where;
            }
            if (complete) {
                EXPECT_EQ(
                    std::count_if(dev.pins.begin(), dev.pins.end(), [&](const Dev_Pin &p) { return p.signal == s; }), 1)
                    << where;
                if (s->pin >= 0) {
                    EXPECT_EQ(dev.pins[static_cast<size_t>(s->pin)].signal, s) << where;
                }
            }
            continue;
        }
        if (s->block < 0)
            continue;
        const PLD_BLK &block = dev.blocks[static_cast<size_t>(s->block)];
        const auto held = std::count_if(block.macrocells.begin(), block.macrocells.end(),
                                        [&](const MacrocellSlot &slot) { return slot.signal == s; });
        if (s->curNode < 0) {
            EXPECT_FALSE(complete) << where;
            continue;
        }
        const MacrocellSlot &own = block.macrocells[static_cast<size_t>(s->curNode)];
        EXPECT_EQ(own.signal, s) << where;
        EXPECT_EQ(held, 1) << where;
        if (!complete)
            continue;
        if (s->node >= 0) {
            EXPECT_EQ(s->curNode, s->node) << where;
        }
        if (s->type != INTR_SIG) {
            ASSERT_GE(own.pin, 0) << where;
            EXPECT_EQ(dev.pins[static_cast<size_t>(own.pin)].signal, s) << where;
            if (s->pin >= 0) {
                EXPECT_EQ(own.pin, s->pin) << where;
            }
        }
    }
}

TEST_P(RepeatedSearchTest, KeepsEverySignalInPlace) {
    std::mt19937 rng(static_cast<unsigned>(GetParam() / 4 * 7919 + 17));
    generate(rng);
    // A partition that does not fit walks every combination: the run-time
    // limit ends it.
    engine.deadline = monotonicSeconds() + 0.3;
    const bool fits = placeAndRoute(engine, head, count).runStatus == 4;
    for (const std::string &m : fresh())
        EXPECT_NE(m.rfind("7500", 0), 0u) << m << " in place and route";
    // Only a partition that fits goes on: a failed run restores its best
    // snapshot, which the search does not continue from.
    if (!fits)
        return;
    expectConsistent(true, -1);
    // As place and route goes on after a routing pass: the pass's marks are
    // cleared, then the search is asked for the next placement.
    VOSK_Device &dev = *engine.device;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto clearRouting = [&] {
        dev.markImxInputs(0, 1);
        std::fill(dev.imxList.begin(), dev.imxList.end(), nullptr);
    };
    clearRouting();
    int16_t failingBlock = -11, code = 10;
    EqSignal *hint = nullptr;
    for (int call = 0; call < 60; ++call) {
        EqSignal *failed = nullptr;
        int16_t outcome = 0;
        std::string reason;
        const int kind = pick(0, 2);
        const auto b = static_cast<int16_t>(pick(0, dev.blockCount() - 1));
        bool placed = false;
        if (kind == 0)
            placed = dev.searchPlacement(-1, nullptr, 2, failed, outcome, reason, -11, 10);
        else if (kind == 1)
            placed = dev.searchPlacement(-1, hint, 2, failed, outcome, reason, failingBlock >= 0 ? failingBlock : b,
                                         code == 13 ? 13 : 11);
        else
            placed = dev.searchPlacement(b, nullptr, 2, failed, outcome, reason, -11, 10);
        expectConsistent(placed, call);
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

// These seeds hold, among others, partitions that once put an input on no
// pin and that made an XOR group travel with another signal's cluster.
INSTANTIATE_TEST_SUITE_P(Seeds, RepeatedSearchTest, ::testing::Range(200, 560));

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

// Nor does it take a free macrocell whose clusters other signals use now:
// three 20-term signals on macrocells 1, 5 and 9 leave a fourth only
// macrocell 13, whatever its list says.
TEST_F(HandPlacedTest, TheSearchStepsPastACandidateWhoseClustersAreTaken) {
    std::vector<EqSignal *> big;
    for (int16_t n = 9; n >= 6; --n)
        big.push_back(add("BIG", OUT_SIG, n, 0, 20));
    load();
    dev().sortBlocks();
    PLD_BLK &block = dev().blocks[0];
    EqSignal *last = big.back();
    const std::vector<std::vector<int16_t>> lists{{1}, {5}, {9}, {13, 3, 13}};
    int16_t m = -1;
    for (size_t k = 0; k < big.size(); ++k) {
        if (big[k] == last) {
            ASSERT_FALSE(block.tryClusters(last, 3, 1));
        }
        big[k]->setCandidates(lists[k]);
        big[k]->nextCandidate(m, 1);
        ASSERT_TRUE(block.takeMacrocell(big[k], m)) << k;
    }
    EqSignal *failed = nullptr;
    int16_t outcome = 0;
    std::string reason;
    dev().searchPlacement(0, last, 2, failed, outcome, reason, -11, 10);
    EXPECT_EQ(last->curNode, 13);
    EXPECT_EQ(block.macrocells[13].signal, last);
    EXPECT_EQ(block.macrocells[3].signal, nullptr);
    for (const std::string &line : fresh())
        EXPECT_NE(line.rfind("7500", 0), 0u) << line;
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
