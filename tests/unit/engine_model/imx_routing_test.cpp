#include <algorithm>
#include <numeric>
#include <random>
#include <utility>

#include "model_fixture.h"
#include "platform/format.h"

namespace vosk::test {
namespace {

struct TableEntry {
    int16_t u, v;
    std::vector<int16_t> values;
};

Sig_Mux_Type table(const std::vector<TableEntry> &entries) {
    Sig_Mux_Type t;
    for (const TableEntry &e : entries)
        t.entries.push_back({e.u, e.v, e.values, 0});
    return t;
}

// The matching on block A of VOSK835 (33 lines) with a candidate table of the test's own.
class MatchingTest : public PlacedChainTest {
protected:
    void SetUp() override {
        PlacedChainTest::SetUp();
        block = &engine.device->blocks[0];
        for (auto &t : block->lineTables)
            PLD_BLK::fill(t, -1);
    }
    void slots(const std::vector<int16_t> &indexes, const std::vector<int16_t> &altUse = {}) {
        for (size_t i = 0; i < indexes.size(); ++i)
            block->lineTables[ROUTE_INDEX][i] = indexes[i];
        for (size_t i = 0; i < altUse.size(); ++i)
            block->lineTables[ALT_USE][i] = altUse[i];
    }
    std::vector<int16_t> lines(size_t n) const {
        const std::vector<int16_t> &l = block->lineTables[SIGNAL_LINE];
        return {l.begin(), l.begin() + static_cast<long>(n)};
    }
    PLD_BLK *block = nullptr;
};

TEST_F(MatchingTest, TheAlternativeUseFlagAddsTheFurtherCandidates) {
    // Entry 0: line 5 first, line 6 further; entry 1: only line 5.
    struct Case {
        const char *what;
        std::vector<int16_t> indexes, altUse;
        int16_t unrouted;
        std::vector<int16_t> lines;
    };
    const Case cases[] = {
        {"greedy pass, flag set", {1, 0}, {-1, 1}, 0, {5, 6}},
        {"greedy pass, no flag", {1, 0}, {-1, -1}, 1, {5, -1}},
        {"augmenting search, flag set", {0, 1}, {1, -1}, 0, {6, 5}},
        {"augmenting search, no flag", {0, 1}, {-1, -1}, 1, {5, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sig_Mux_Type t = table({{1, 1, {5, 6}}, {1, 0, {5}}});
        for (auto &row : block->lineTables)
            PLD_BLK::fill(row, -1);
        slots(c.indexes, c.altUse);
        EXPECT_EQ(block->matchSignals(t, 0), c.unrouted);
        EXPECT_EQ(lines(2), c.lines);
    }
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(MatchingTest, AnAugmentingPathMovesTheNeighbour) {
    // Slot 0 takes line 1 first; slot 1 can only use line 1, so slot 0 moves to line 2.
    Sig_Mux_Type t = table({{2, 0, {1, 2}}, {1, 0, {1}}});
    slots({0, 1});
    EXPECT_EQ(block->matchSignals(t, 0), 0);
    EXPECT_EQ(lines(2), (std::vector<int16_t>{2, 1}));
    EXPECT_EQ(block->lineTables[LINE_SIGNAL][1], 1);
    EXPECT_EQ(block->lineTables[LINE_SIGNAL][2], 0);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(MatchingTest, ALongerPathShiftsEverySlotOnIt) {
    // 0 on line 0 can go to 1, 1 on line 1 can go to 2; slot 2 wants line 0.
    Sig_Mux_Type t = table({{2, 0, {0, 1}}, {2, 0, {1, 2}}, {1, 0, {0}}});
    slots({0, 1, 2});
    EXPECT_EQ(block->matchSignals(t, 0), 0);
    EXPECT_EQ(lines(3), (std::vector<int16_t>{1, 2, 0}));
}

TEST_F(MatchingTest, WithoutAPathTheSlotStaysUnroutedAndTheOthersKeepTheirLines) {
    Sig_Mux_Type t = table({{1, 0, {4}}, {1, 0, {4}}, {1, 0, {7}}});
    slots({0, 1, 2});
    EXPECT_EQ(block->matchSignals(t, 0), 1);
    EXPECT_EQ(lines(3), (std::vector<int16_t>{4, -1, 7}));
    // The matching stops at the first slot without a routing index.
    slots({0, -1, 1});
    EXPECT_EQ(block->matchSignals(t, 0), 0);
    EXPECT_EQ(lines(3), (std::vector<int16_t>{4, -1, -1}));
}

TEST_F(MatchingTest, TwoSlotsOfOneRoutingIndexShareTheEntrysCursor) {
    // Slots 0 and 1 share entry 0 ({0, 1, 5}); slot 3 holds line 5; slot 2 wants line 0.
    Sig_Mux_Type t = table({{3, 0, {0, 1, 5}}, {1, 0, {0}}, {1, 0, {5}}});
    slots({0, 0, 2, 1});
    EXPECT_EQ(block->matchSignals(t, 0), 1);
    EXPECT_EQ(lines(4), (std::vector<int16_t>{0, 1, 5, -1}));
    // Slot 1 searched entry 0 to its end, and slot 0 went on from there.
    EXPECT_EQ(t.entries[0].cursor, 3);
}

// Within a routing pass a block whose indices changed goes on from its last
// matching. Over a walk of random changes on crowded lines (slots stay
// unrouted, failed searches leave witnesses that later steps lean on) it
// counts what the matching from scratch counts, on a matching that holds.
TEST_F(MatchingTest, AMatchingFromTheLastOneCountsAsOneFromScratch) {
    std::mt19937 random(48);
    auto below = [&random](int n) { return static_cast<int16_t>(random() % static_cast<unsigned>(n)); };
    const int n = block->lineCount;
    constexpr int kEntries = 48;
    std::vector<TableEntry> entries;
    for (int e = 0; e < kEntries; ++e) {
        TableEntry entry{static_cast<int16_t>(1 + below(4)), below(3), {}};
        for (int k = 0; k < entry.u + entry.v; ++k)
            entry.values.push_back(below(n - 8));
        entries.push_back(entry);
    }
    Sig_Mux_Type t = table(entries);
    ASSERT_TRUE(block->tableFitsLines(t));
    std::vector<int16_t> &index = block->lineTables[ROUTE_INDEX];
    for (int i = 0; i < n; ++i)
        block->lineTables[ALT_USE][static_cast<size_t>(i)] = below(2) == 0 ? int16_t(1) : int16_t(-1);
    // Every slot on an entry of its own, as a routing that said nothing gives them.
    std::vector<int16_t> free(kEntries);
    std::iota(free.begin(), free.end(), int16_t(0));
    std::shuffle(free.begin(), free.end(), random);
    int used = 0;
    auto take = [&](int slot) {
        const size_t k = static_cast<size_t>(below(static_cast<int>(free.size())));
        if (index[static_cast<size_t>(slot)] >= 0)
            free.push_back(index[static_cast<size_t>(slot)]);
        index[static_cast<size_t>(slot)] = free[k];
        free.erase(free.begin() + static_cast<long>(k));
    };
    for (; used < 28; ++used)
        take(used);
    block->exactMatching(t, 0);
    int unroutedSteps = 0;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        block->previousIndex = index;
        for (int changes = 1 + below(3); changes > 0; --changes)
            take(below(used));
        if (below(8) == 0 && used < n) {
            take(used++);
        } else if (below(8) == 0 && used > 1) {
            free.push_back(index[static_cast<size_t>(--used)]);
            index[static_cast<size_t>(used)] = -1;
        }
        const int16_t count = block->rematchSignals(t);

        const std::vector<int16_t> lineSignal = block->lineTables[LINE_SIGNAL];
        const std::vector<int16_t> signalLine = block->lineTables[SIGNAL_LINE];
        const std::vector<PLD_BLK::Witness> witnesses = block->blockedBy;
        int unrouted = 0;
        for (int i = 0; i < n; ++i) {
            const int16_t g = signalLine[static_cast<size_t>(i)];
            if (i >= used) {
                EXPECT_EQ(g, -1);
                continue;
            }
            if (g == -1) {
                ++unrouted;
                continue;
            }
            EXPECT_EQ(lineSignal[static_cast<size_t>(g)], i);
            const TableEntry &e = entries[static_cast<size_t>(index[static_cast<size_t>(i)])];
            const int limit = e.u + (block->lineTables[ALT_USE][static_cast<size_t>(i)] > 0 ? e.v : 0);
            EXPECT_NE(std::find(e.values.begin(), e.values.begin() + limit, g), e.values.begin() + limit);
        }
        for (int g = 0; g < n; ++g) {
            const int16_t i = lineSignal[static_cast<size_t>(g)];
            if (i != -1) {
                EXPECT_EQ(signalLine[static_cast<size_t>(i)], g);
            }
        }
        EXPECT_EQ(count, unrouted);
        EXPECT_EQ(block->matchSignals(t, 0), count);
        unroutedSteps += count > 0 ? 1 : 0;
        // On from the matching the walk made.
        block->lineTables[LINE_SIGNAL] = lineSignal;
        block->lineTables[SIGNAL_LINE] = signalLine;
        block->blockedBy = witnesses;
    }
    EXPECT_GT(unroutedSteps, 100);
    EXPECT_EQ(fresh(), Lines{});
}

// The routing pass's first steps on a hand placement.
class RoutedBlockTest : public HandPlacedTest {
protected:
    // Two buried signals of block 0 whose only candidate is line 0, loaded.
    std::pair<EqSignal *, EqSignal *> twoInputsOnLineZero() {
        EqSignal *x = add("X", INTR_SIG, 1, 1, 1);
        EqSignal *y = add("Y", INTR_SIG, 2, 1, 1);
        feeds(x, {0});
        feeds(y, {0});
        load();
        return {x, y};
    }
    // The routing pass's steps up to one routing of every block; the unrouted counts.
    std::vector<int16_t> route(int mode) {
        dev().markImxInputs(1, mode);
        std::vector<int16_t> unrouted;
        for (PLD_BLK &b : dev().blocks) {
            EqSignal *moveOut = nullptr;
            EXPECT_EQ(b.checkInputMux(dev().ioPinsPerBlock, b.blockIndex, moveOut, 0), 1);
        }
        dev().buildChoiceList();
        for (PLD_BLK &b : dev().blocks)
            b.resetRouting();
        dev().assignImxPorts(mode);
        for (PLD_BLK &b : dev().blocks)
            unrouted.push_back(b.routeBlock(dev().imxTables, b.blockIndex, mode));
        return unrouted;
    }
};

TEST_F(RoutedBlockTest, APlacementRoutesAndEverySignalGetsItsPort) {
    EqSignal *io = add("IO", IO_SIG, 1, 0, 2);
    EqSignal *in = add("IN", INPUT_SIG, 2, -1, 0);
    EqSignal *node = add("ND", INTR_SIG, 3, 1, 2);
    feeds(io, {1});
    feeds(in, {0, 1});
    feeds(node, {0});
    load();
    onMacrocell(io, 0, 0);
    onPin(in, 0, 1);
    onMacrocell(node, 3, -1);
    EXPECT_EQ(route(1), (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fresh(), Lines{});
    // The first configuration that passes the pin puts it on port 0; macrocell 3
    // passes on port 2 of record 1 in block B.
    EXPECT_EQ(dev().portName(io->pinSlot), "A00");
    EXPECT_EQ(dev().portName(in->pinSlot), "A03");
    EXPECT_EQ(dev().portName(node->pinSlot), "B05");
    const PLD_BLK &a = dev().blocks[0];
    const PLD_BLK &b = dev().blocks[1];
    EXPECT_EQ(a.unroutedCount, 0);
    EXPECT_EQ(a.bestUnrouted, 0);
    EXPECT_EQ(a.routingCounter, 0);
    // Every fan-in slot has its line, recorded both ways and as the best routing.
    for (const PLD_BLK *blk : {&a, &b}) {
        for (size_t i = 0; i < blk->inputSignals.size(); ++i) {
            const int16_t line = blk->lineTables[SIGNAL_LINE][i];
            ASSERT_GE(line, 0);
            EXPECT_EQ(blk->lineTables[LINE_SIGNAL][static_cast<size_t>(line)], static_cast<int16_t>(i));
            EXPECT_EQ(blk->lineTables[BEST_SIGNAL_LINE][i], line);
        }
    }
    EXPECT_EQ(a.lineTables[ROUTE_INDEX][0], a.inputSignals[0]->pinSlot);
}

TEST_F(RoutedBlockTest, InputRegistersAndDedicatedInputsTakeTheirOwnPorts) {
    EqSignal *pin = add("P", INPUT_SIG, 1, -1, 0);
    EqSignal *reg = add("R", R_INP_SIG, 2, 0, 0);
    EqSignal *dedicated = add("D", INPUT_SIG, 3, -1, 0);
    reg->pairNumber = 1;
    feeds(reg, {0});
    feeds(dedicated, {0});
    load();
    ASSERT_EQ(reg->partner, pin);
    onPin(pin, 0, 2);
    int16_t inputPin = -1;
    for (int16_t d = 0; d < dev().pinCount() && inputPin < 0; ++d)
        if (dev().pins[static_cast<size_t>(d)].type == 7)
            inputPin = d;
    ASSERT_GE(inputPin, 0);
    dev().pins[static_cast<size_t>(inputPin)].signal = dedicated;
    dedicated->curNode = inputPin;
    EXPECT_EQ(route(1), (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fresh(), Lines{});
    // The register input of position 2 is on port 0 of record 2 under configuration 0.
    EXPECT_EQ(dev().portName(reg->pinSlot), "A06");
    EXPECT_EQ(pin->pinSlot, -1); // no fan-out of its own
    EXPECT_EQ(dedicated->pinSlot, dev().pins[static_cast<size_t>(inputPin)].kindNumber);
}

TEST_F(RoutedBlockTest, AQuietRoutingLeavesThePinInputsOut) {
    EqSignal *in = add("IN", INPUT_SIG, 2, -1, 0);
    EqSignal *node = add("ND", INTR_SIG, 3, 0, 2);
    feeds(in, {0});
    feeds(node, {0});
    load();
    onPin(in, 0, 1);
    onMacrocell(node, 3, -1);
    EXPECT_EQ(route(0), (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(in->pinSlot, -1);
    const PLD_BLK &a = dev().blocks[0];
    EXPECT_EQ(a.lineTables[ROUTE_INDEX][0], node->pinSlot);
    EXPECT_EQ(a.lineTables[ROUTE_INDEX][1], -1);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(RoutedBlockTest, ABlockWithoutFanInRoutesTrivially) {
    add("O", OUT_SIG, 1, 0, 1);
    load();
    EXPECT_EQ(dev().blocks[0].routeBlock(dev().imxTables, 0, 1), 0);
    EXPECT_EQ(dev().blocks[0].unroutedCount, -1);
}

TEST_F(RoutedBlockTest, EqualRoutingIndexesAreReportedButRouted) {
    auto [x, y] = twoInputsOnLineZero();
    PLD_BLK &a = dev().blocks[0];
    ASSERT_EQ(a.inputSignals.size(), 2u);
    x->pinSlot = y->pinSlot = 29;
    a.resetRouting();
    EXPECT_EQ(a.routeBlock(dev().imxTables, 0, 1), 0);
    EXPECT_EQ(fresh(), Lines{"7500 CHKC[1|29|0]"});
    EXPECT_NE(a.lineTables[SIGNAL_LINE][0], a.lineTables[SIGNAL_LINE][1]);
}

// Within a pass a block routes again from its changed slots; one that comes
// onto another slot's index is routed in full, so it is reported as then.
TEST_F(RoutedBlockTest, AChangedSlotOnAnotherSlotsIndexIsReported) {
    auto [x, y] = twoInputsOnLineZero();
    PLD_BLK &a = dev().blocks[0];
    x->pinSlot = 29;
    y->pinSlot = 30;
    a.resetRouting();
    EXPECT_EQ(a.routeBlock(dev().imxTables, 0, 1), 0);
    EXPECT_EQ(fresh(), Lines{});
    // Two slots that trade their indices, and again, say nothing.
    using Changes = std::vector<PLD_BLK::SlotChange>;
    for (const Changes &trade : {Changes{{0, 30}, {1, 29}}, Changes{{0, 29}, {1, 30}}}) {
        x->pinSlot = trade[0].value;
        y->pinSlot = trade[1].value;
        EXPECT_EQ(a.routeChanges(dev().imxTables, 0, 1, trade), 0);
        EXPECT_EQ(fresh(), Lines{});
    }
    y->pinSlot = 29;
    EXPECT_EQ(a.routeChanges(dev().imxTables, 0, 1, {{1, 29}}), 0);
    EXPECT_EQ(fresh(), Lines{"7500 CHKC[1|29|0]"});
    EXPECT_EQ(a.lineTables[ROUTE_INDEX][1], 29);
}

TEST_F(RoutedBlockTest, AnUnroutedBlockCountsAndKeepsItsBestRouting) {
    // Three signals on one port: its entry reaches three first-choice lines and one further line.
    std::vector<EqSignal *> nodes;
    for (int16_t n = 1; n <= 5; ++n) {
        nodes.push_back(add("N", INTR_SIG, n, 1, 1));
        feeds(nodes.back(), {0});
    }
    load();
    PLD_BLK &a = dev().blocks[0];
    a.resetRouting();
    for (EqSignal *s : nodes)
        s->pinSlot = 29;
    const int16_t worst = a.routeBlock(dev().imxTables, 0, 1);
    EXPECT_EQ(worst, 2);
    EXPECT_EQ(a.routingCounter, 1);
    const std::vector<int16_t> best = a.lineTables[BEST_SIGNAL_LINE];
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->pinSlot = static_cast<int16_t>(26 + i);
    EXPECT_EQ(a.routeBlock(dev().imxTables, 0, 1), 0);
    EXPECT_EQ(a.bestUnrouted, 0);
    EXPECT_EQ(a.routingCounter, 1);
    EXPECT_NE(a.lineTables[BEST_SIGNAL_LINE], best);
    // A worse routing afterwards leaves the best one alone.
    for (EqSignal *s : nodes)
        s->pinSlot = 29;
    EXPECT_EQ(a.routeBlock(dev().imxTables, 0, 1), worst);
    EXPECT_EQ(a.bestUnrouted, 0);
    EXPECT_EQ(a.routingCounter, 2);
    a.resetRouting();
    EXPECT_EQ(a.bestUnrouted, -1);
    EXPECT_EQ(a.lineTables[BEST_SIGNAL_LINE][0], -1);
}

using ListingTest = HandPlacedTest;

TEST_F(ListingTest, TheRecordsRowsShowSourcesSignalsAndMarks) {
    EqSignal *io = add("IO", IO_SIG, 1, 0, 2);
    EqSignal *in = add("IN", INPUT_SIG, 2, -1, 0);
    feeds(io, {1});
    feeds(in, {0});
    load();
    onMacrocell(io, 0, 0);
    io->pin = dev().blocks[0].macrocells[0].pin; // fixed to its pin
    onPin(in, 0, 1);
    dev().markImxInputs(1, 1);
    PLD_BLK &a = dev().blocks[0];
    EqSignal *moveOut = nullptr;
    ASSERT_EQ(a.checkInputMux(dev().ioPinsPerBlock, 0, moveOut, 0), 1);
    std::string out;
    a.imx[0].writeListing(out, 0, dev(), a);
    a.imx[1].writeListing(out, 1, dev(), a);
    EXPECT_EQ(out, "\nIMX  0\t[MCell  0 |  2| IO             IO| | ]"
                   "\n\t[MCell  1 |  3|                  | | ]"
                   "\n\t[IOpin  0 |  3| IO             IO|*|#]"
                   "\n\t[RegIn  0 |130|                 -| | ]"
                   "\nIMX  1\t[MCell  2 |  4|                  | | ]"
                   "\n\t[MCell  3 |  5|                  | | ]"
                   "\n\t[IOpin  1 |  4|INP             IN| |#]"
                   "\n\t[RegIn  1 |131|                 -| | ]");
    const std::string list = a.writeRoutingList(0);
    EXPECT_EQ(list.substr(0, list.find("\nIMX [  1]")),
              "\nRouting the following signals in block 0"
              "\nIMX [  0] = [     0:   ] [     1:   ] [Pin  0:  1] [Pin  8:   ] ");
    const std::string dump = a.dumpImxContents();
    EXPECT_EQ(dump.substr(0, dump.find("\nIMX[1]")), "\nIMX[0]\t   0    1 8000 8008 "
                                                     "\n\t            IO           =*=            IO           =*=.Q"
                                                     "\n\t   0    0    1    0 "
                                                     "\n\t[0] = [8008][   0][   1]\n\t[1] = [8000][   0][   1]"
                                                     "\n\t[2] = [8008][8000][   1]\n\t[3] = [8008][   0][8000]"
                                                     "\n====> Possible IMX configurations: [ 1][ 2][ 3]");
    // After a routing the index table names the slot's port.
    dev().buildChoiceList();
    a.resetRouting();
    dev().assignImxPorts(1);
    ASSERT_EQ(a.routeBlock(dev().imxTables, 0, 1), 0);
    const std::string table = a.writeIndexTable(0);
    const int16_t line = a.lineTables[SIGNAL_LINE][0];
    EXPECT_EQ(table.substr(0, table.find("\nIndex [  1]")),
              formatText("\nIndex [ x ] <sg-rt><altus><mx-sg><sg-mx><muxtr><sgntr><bestS><bestM>="
                         "\nIndex [  0]  [A03]  [ -1]  [%3d]  [%3d]  [ -1]  [ -1]  [%3d]  [%3d]",
                         a.lineTables[LINE_SIGNAL][0], line, line, a.lineTables[BEST_LINE_SIGNAL][0]));
    EXPECT_EQ(a.writeIndexTable(2), "");
    EXPECT_EQ(fresh(), Lines{"7500 SRA"});
}

} // namespace
} // namespace vosk::test
