#include "fitter/core/design/pla_design.h"
#include "fitter/partition/partition.h"
#include "model_fixture.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "tests/support/scripted_console.h"

namespace vosk::test {
namespace {

// A VOSK835 partition placed and routed, then routed again by hand.
class RoutingPassTest : public PlacedChainTest {
protected:
    EqSignal *input(const char *name, int16_t number) {
        EqSignal *s = add(name, INPUT_SIG, number, -1, 0);
        s->fanoutBlocks[0] = 1;
        s->fanoutCount = 1;
        return s;
    }
    VOSK_Device &dev() { return *engine.device; }
    // Every entry of block A's candidate table offers line 0 alone, so two
    // signals entering block A can never both route.
    void oneLineForAll() {
        Sig_Mux_Type &table = dev().imxTables[static_cast<size_t>(dev().blocks[0].muxType)];
        for (Sig_Mux_Type::Entry &e : table.entries) {
            e.u = 1;
            e.v = 0;
            e.values = {0};
        }
    }
    // The marks of the last pass cleared, as before the search moves again.
    int16_t again(int mode, int16_t &failing, EqSignal *&hint) {
        dev().markImxInputs(0, 1);
        return dev().routePass(failing, hint, mode);
    }
};

TEST_F(RoutingPassTest, NothingToRouteIsAFullRouting) {
    add("Q", OUT_SIG, 1, 0, 3);
    EXPECT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    EXPECT_EQ(dev().signalsToRoute, 0.0);
    EXPECT_EQ(dev().routedPercent, 100);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(RoutingPassTest, APlacementThatRoutesAtOnceCountsNoAttempt) {
    add("Q", OUT_SIG, 1, 0, 3);
    input("A", 9);
    input("B", 10);
    EXPECT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    int16_t failing = 0;
    EqSignal *hint = nullptr;
    EXPECT_EQ(again(1, failing, hint), 10);
    EXPECT_EQ(failing, -11);
    EXPECT_EQ(dev().routeAttempts, 0);
    EXPECT_EQ(dev().routedPercent, 100);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(RoutingPassTest, TheRouteAttemptLimitEndsThePass) {
    add("Q", OUT_SIG, 1, 0, 3);
    EqSignal *a = input("A", 9);
    EqSignal *b = input("B", 10);
    ASSERT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    oneLineForAll();
    for (uint32_t limit : {1u, 0u}) {
        SCOPED_TRACE(limit);
        engine.setEngineDebugFlags((1u << 14) | limit, 0);
        dev().routedPercent = 0;
        int16_t failing = -1;
        EqSignal *hint = nullptr;
        EXPECT_EQ(again(1, failing, hint), 11);
        EXPECT_EQ(failing, 0);
        EXPECT_EQ(dev().routeAttempts, 1);
        EXPECT_EQ(dev().unroutedSignals, 1.0);
        EXPECT_EQ(dev().routedPercent, 50);
        // The signal on the contested line can move to another pin.
        EXPECT_TRUE(hint == a || hint == b);
    }
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(RoutingPassTest, TheDriversPassShowsItsProgressTheQuietPassNot) {
    add("Q", OUT_SIG, 1, 0, 3);
    input("A", 9);
    input("B", 10);
    ASSERT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    ScriptedConsole console;
    console.screen = true;
    engine.console = &console;
    int16_t failing = 0;
    EqSignal *hint = nullptr;
    const std::string plc = formatText(" Plc [%8lld] Rte [       0]", static_cast<long long>(dev().placeAttempts));

    engine.setEngineDebugFlags(1u << 11, 0);
    EXPECT_EQ(again(0, failing, hint), 10);
    EXPECT_TRUE(console.rows.empty());
    EXPECT_EQ(again(1, failing, hint), 10);
    EXPECT_EQ(console.rows, (std::vector<std::string>{plc + " 2/2 (100%) routed   ", plc + " Place/Route successful"}));

    // One failed attempt (limit 1) on the error stream: the failing block,
    // the routed count and the best percentage.
    oneLineForAll();
    engine.setEngineDebugFlags((1u << 10) | (1u << 14) | 1u, 0);
    dev().routedPercent = 0;
    EXPECT_EQ(again(1, failing, hint), 11);
    EXPECT_EQ(console.progress, (std::vector<std::string>{plc.substr(1) + "  0   1/  2 ( 50%) routed   \r"}));
    engine.console = &processConsole();
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(RoutingPassTest, TheQuietPassKeepsThePercentageAndTheSnapshot) {
    add("Q", OUT_SIG, 1, 0, 3);
    EqSignal *a = input("A", 9);
    ASSERT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    dev().routedPercent = 0;
    a->savedCurNode = 77;
    int16_t failing = 0;
    EqSignal *hint = nullptr;
    EXPECT_EQ(again(0, failing, hint), 10);
    EXPECT_EQ(dev().routedPercent, 0);
    EXPECT_EQ(a->savedCurNode, 77);
    EXPECT_EQ(again(1, failing, hint), 10);
    EXPECT_EQ(dev().routedPercent, 100);
    EXPECT_EQ(a->savedCurNode, a->curNode);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(RoutingPassTest, AFullRoutingGivesAnInputTheBlockOfItsPin) {
    add("Q", OUT_SIG, 1, 0, 3);
    EqSignal *onB = input("A", 9);
    onB->pin = 12; // pin 13, the first I/O pin of block B
    EqSignal *free = input("B", 10);
    ASSERT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    EXPECT_EQ(onB->block, 1);
    ASSERT_GE(free->curNode, 0);
    int16_t position = -1, block = -1, pin = free->curNode;
    engine.translatePin(2, position, block, pin);
    EXPECT_EQ(free->block, block);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(RoutingPassTest, AnIncompleteRunEndsWithItsBestRouting) {
    add("Q", OUT_SIG, 1, 0, 3);
    EqSignal *a = input("A", 9);
    EqSignal *b = input("B", 10);
    oneLineForAll();
    engine.deadline = monotonicSeconds() + 0.1;
    EXPECT_EQ(placeAndRoute(engine, head, count).runStatus, 2);
    EXPECT_EQ(dev().routedPercent, 50);
    // The restored placement is the one that routed half: both inputs on pins.
    for (EqSignal *s : {a, b}) {
        ASSERT_GE(s->curNode, 0) << s->nameText();
        EXPECT_EQ(dev().pins[static_cast<size_t>(s->curNode)].signal, s);
    }
    const Lines messages = fresh();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "7502 Design 50% routed"), messages.end());
    for (const std::string &m : messages)
        EXPECT_EQ(m.find("InSig"), std::string::npos) << m;
}

// Two inputs on fixed pins that share block A's one line: nothing can move,
// the run ends after the driver's pass, and the end marks the input left
// off the line as not routed into block A (the fan-out table's '~', the
// routing failure report's list).
TEST_F(RoutingPassTest, AnIncompleteRunMarksTheSignalsLeftUnrouted) {
    add("Q", OUT_SIG, 1, 0, 3);
    EqSignal *a = input("A", 9);
    EqSignal *b = input("B", 10);
    a->pin = 12;
    b->pin = 13;
    oneLineForAll();
    ASSERT_EQ(placeAndRoute(engine, head, count).runStatus, 2);
    ASSERT_EQ(a->fanoutMarks.size(), b->fanoutMarks.size());
    ASSERT_FALSE(a->fanoutMarks.empty());
    EXPECT_EQ(a->fanoutMarks[0] + b->fanoutMarks[0], 1);
    for (size_t k = 1; k < a->fanoutMarks.size(); ++k)
        EXPECT_EQ(a->fanoutMarks[k] + b->fanoutMarks[k], 0);
}

TEST_F(RoutingPassTest, FeedbackLowersTheMostFailedBlocksFaninLimit) {
    add("Q", OUT_SIG, 1, 0, 3);
    input("A", 9);
    input("B", 10);
    ASSERT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    PLAdsgn design;
    partition_struct partition;
    partition.parsed = &design;
    partition.blocks.resize(static_cast<size_t>(dev().blockCount()));
    for (block_835_struct &b : partition.blocks)
        b.savedFaninLimit = 38;
    engine.partition = &partition;

    // Not before a block's counter passed the limit, and not without "+R".
    EXPECT_FALSE(dev().feedBackToPartitioner());
    dev().limitExceeded = 1;
    EXPECT_FALSE(dev().feedBackToPartitioner());
    EXPECT_FALSE(partition.feedbackPresent);

    design.options.optionWord2 |= OptionBlock::kRetryPartitioning;
    // All counters equal: block A, whose two entering signals give limit 1.
    EXPECT_TRUE(dev().feedBackToPartitioner());
    EXPECT_TRUE(partition.feedbackPresent);
    EXPECT_EQ(partition.blocks[0].savedFaninLimit, 1);
    // The block that failed most often; one no signal enters keeps its limit.
    dev().blocks[3].routingCounter = 5;
    EXPECT_FALSE(dev().feedBackToPartitioner());
    EXPECT_EQ(partition.blocks[3].savedFaninLimit, 38);
    engine.partition = nullptr;
    EXPECT_EQ(fresh(), Lines{});
}

} // namespace
} // namespace vosk::test
