#include <algorithm>

#include "fitter/placeroute/driver/place_route.h"
#include "model_fixture.h"

namespace vosk::test {
namespace {

// Block A of VOSK835: 16 macrocells with 4-term clusters and 1-term XOR
// groups; macrocell m draws on the clusters of m, m+1, m-1 and m+2.
class AlternativeSearchTest : public PlacedChainTest {
protected:
    EqSignal *out(const char *name, int16_t number, int16_t pts, int16_t node = -1) {
        EqSignal *s = add(name, OUT_SIG, number, 0, pts);
        s->node = node >= 0 ? static_cast<int16_t>(engine.device->pinCount() + 1 + node) : int16_t{-1};
        return s;
    }
    // The chain loaded and the block's signal table sorted; the search on
    // and its countdown run out, as the block placement leaves it.
    void load() {
        ASSERT_EQ(engine.device->loadSignals(head, count, 1), 1);
        engine.device->sortBlocks();
        block = &engine.device->blocks[0];
        block->searchState = 1;
        block->gaCountdown = 0;
    }
    int16_t run() {
        block->gaCountdown = 0;
        return block->runAlternative(0);
    }
    std::vector<int16_t> cells(const std::vector<EqSignal *> &signals) const {
        std::vector<int16_t> v;
        for (const EqSignal *s : signals)
            v.push_back(s->curNode);
        return v;
    }
    std::vector<int16_t> owners() const {
        std::vector<int16_t> v;
        for (const MacrocellSlot &slot : block->macrocells)
            v.push_back(slot.clusterOwner1), v.push_back(slot.clusterOwner2);
        return v;
    }
    PLD_BLK *block = nullptr;
};

TEST_F(AlternativeSearchTest, TheFirstRunAssignsTheUnchangedOrderAndIsAdopted) {
    EqSignal *small = out("S", 1, 1);
    std::vector<EqSignal *> big;
    for (const char *name : {"B1", "B2", "B3", "B4"})
        big.push_back(out(name, static_cast<int16_t>(big.size() + 2), 19));
    load();
    const std::vector<EqSignal *> order = block->signalOrder;
    ASSERT_EQ(block->orderSection, 4); // the four big signals, then S

    EXPECT_EQ(run(), 1);
    EXPECT_EQ(block->gaPop.current, 0);
    EXPECT_EQ(block->gaCountdown, 10);
    EXPECT_EQ(block->signalOrder, order);
    EXPECT_EQ(cells(big), (std::vector<int16_t>{1, 5, 9, 13}));
    // The fill pass packs S into the XOR group of macrocell 2, whose cluster
    // serves B1 (so does the XOR group of macrocell 0).
    EXPECT_EQ(small->curNode, 2);
    EXPECT_EQ(block->macrocells[2].clusterOwner1, 1);
    EXPECT_EQ(block->macrocells[2].clusterOwner2, 2);
    const std::vector<int16_t> record{-1, 0, 4, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1};
    EXPECT_EQ(block->gaPop.attempts[0], record);

    // Adopted: the own list and the device's array follow the macrocells,
    // and every signal of the block is unplaced again.
    block->adoptAssignment(0, 0);
    const std::vector<EqSignal *> byCell{big[0], small, big[1], big[2], big[3]};
    EXPECT_EQ(block->ownSignals, byCell);
    std::vector<EqSignal *> inArray;
    for (EqSignal *s : engine.device->signals)
        if (s->block == 0)
            inArray.push_back(s);
    EXPECT_EQ(inArray, byCell);
    EXPECT_EQ(cells(byCell), std::vector<int16_t>(5, -1));
    EXPECT_TRUE(std::all_of(block->macrocells.begin(), block->macrocells.end(), [](const MacrocellSlot &slot) {
        return slot.signal == nullptr && slot.clusterOwner1 == -1;
    }));
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(AlternativeSearchTest, TwentyAttemptsAtMostAndTheNumberStopsThere) {
    out("S", 1, 1);
    for (int16_t n = 2; n <= 5; ++n)
        out("B", n, 12);
    load();
    for (int k = 0; k < 20; ++k)
        ASSERT_NE(run(), 0) << "run " << k + 1;
    EXPECT_EQ(block->gaPop.current, 19);
    std::vector<EqSignal *> placed;
    for (EqSignal *s : block->signalOrder)
        if (s != nullptr)
            placed.push_back(s);
    const std::vector<int16_t> where = cells(placed), held = owners();
    const std::vector<EqSignal *> order = block->signalOrder;

    // The 21st run and every later one change nothing; the attempt number
    // stays at the population size instead of growing towards its wrap.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(block->gaPop.current, 20);
    }
    EXPECT_EQ(cells(placed), where);
    EXPECT_EQ(owners(), held);
    EXPECT_EQ(block->signalOrder, order);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(AlternativeSearchTest, EachNewAttemptRotatesTheFirstMovableSignal) {
    EqSignal *fixed = out("F", 1, 8, 2);
    EqSignal *a = out("A", 2, 8);
    EqSignal *b = out("B", 3, 8);
    EqSignal *s = out("S", 4, 1);
    EqSignal *t = out("T", 5, 1);
    load();
    ASSERT_EQ(block->signalOrder[0], fixed); // fixed node first
    ASSERT_EQ(block->orderSection, 3);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(fixed->curNode, 2);
    ASSERT_EQ(run(), 1);
    // The fixed signal stays; A, the first movable one, ends the section.
    EXPECT_EQ(std::vector<EqSignal *>(block->signalOrder.begin(), block->signalOrder.begin() + 5),
              (std::vector<EqSignal *>{fixed, b, a, s, t}));
    EXPECT_EQ(fixed->curNode, 2);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(AlternativeSearchTest, ABlockOfFixedSignalsHasNothingToRotate) {
    EqSignal *a = out("A", 1, 4, 3);
    EqSignal *b = out("B", 2, 1, 9);
    load();
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(cells({a, b}), (std::vector<int16_t>{3, 9}));
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(fresh(), Lines{"7502 Exn"});
    EXPECT_EQ(block->gaPop.current, 1);
}

TEST_F(AlternativeSearchTest, AFixedSignalThatDoesNotFitSwitchesTheSearchOff) {
    // Macrocell 0 reaches only three clusters: 15 terms.
    out("A", 1, 20, 0);
    out("S", 2, 1);
    load();
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(block->searchState, 2);
    EXPECT_EQ(block->alternativeSearch(0), 0);
    EXPECT_EQ(block->gaPop.current, 0);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(AlternativeSearchTest, ARunWaitsForItsCountdownAndASortedTable) {
    out("A", 1, 4);
    load();
    block->gaCountdown = 3;
    EXPECT_EQ(block->runAlternative(0), 0);
    block->gaCountdown = 0;
    block->orderSection = -1;
    EXPECT_EQ(block->runAlternative(0), 0);
    EXPECT_EQ(block->gaPop.current, -1);
}

TEST_F(AlternativeSearchTest, AttemptRecordsCheckTheirArguments) {
    out("A", 1, 4);
    load();
    EXPECT_EQ(block->gaField(25, 7, true), 7);
    EXPECT_EQ(block->gaField(24, 0, false), -1);
    block->attemptFill(20, -1);
    EXPECT_EQ(block->attemptEntry(3, 16, 5, 0), -1);
    EXPECT_EQ(block->attemptEntry(3, 15, 5, 0), 5);
    EXPECT_EQ(block->attemptEntry(3, 15, 0, 1), 5);
    EXPECT_EQ(fresh(), (Lines{"7500 GSF[24:0:0]", "7502 [20:0:20]", "7500 Iin", "7502 [16:0:16]", "7500 GsgG"}));
}

TEST_F(AlternativeSearchTest, CapacityByCountingOrByTrial) {
    EqSignal *a = out("A", 1, 12);
    load();
    ASSERT_EQ(block->tryClusters(a, 5, 0), 1); // clusters 4, 5, 6 and the XOR group of 5
    a->curNode = 5;
    const std::vector<int16_t> held = owners();
    std::string none;
    const auto capacity = [&](int m, bool trial) {
        engine.switches.bits[15] = trial;
        int16_t c = -9;
        block->writeMaxPtTable(none, 0, 0, m, c);
        return c;
    };
    // Counting takes the allocation as it is: macrocell 3 reaches the free
    // clusters 3 and 2 only. The trial moves A's clusters aside.
    EXPECT_EQ(capacity(3, false), 10);
    EXPECT_EQ(capacity(3, true), 15);
    EXPECT_EQ(capacity(5, false), 20);
    EXPECT_EQ(capacity(5, true), 20);
    EXPECT_EQ(owners(), held);
    EXPECT_EQ(block->macrocells[5].signal, a);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(AlternativeSearchTest, ABlockWithoutSignalsHasNoCapacityTable) {
    out("A", 1, 4);
    load();
    int16_t c = -9;
    std::string none;
    block->writeMaxPtTable(none, 0, 0, 3, c);
    EXPECT_EQ(c, -9);
    EXPECT_EQ(block->maxPtCapacity(3, 0, false), 20);
}

// A block of 16 buried nodes that needs 81 of its 80 terms cannot be placed
// whole; its first failure switches the block's alternative search on, and
// the search runs it, which places more of the block than the plain
// placement does. Switch 16 keeps it off.
using AlternativeSearchInTheSearch = ModelTest;

TEST_F(AlternativeSearchInTheSearch, AFailingBlockRunsItsAlternativeSearch) {
    const int16_t pts[] = {2, 7, 6, 5, 5, 6, 3, 8, 1, 5, 8, 8, 7, 4, 1, 5};
    int placed[2] = {0, 0};
    int16_t attempt[2] = {-9, -9};
    for (const int keyCode : {0, 1 << 16}) {
        PlaceRouteEngine run;
        run.reporter.reset(&status);
        ASSERT_EQ(initPlaceRoute(run, VOSK_RUN_DIR, static_cast<uint32_t>(keyCode), 0, "VOSK835", "t.pla", &status, 2),
                  EngineSetup::Ready);
        EqNode *head = nullptr, **tail = &head;
        std::vector<EqSignal *> signals;
        for (int16_t n = 0; n < 16; ++n) {
            auto *s = new EqSignal(run.reporter);
            s->name = "N";
            s->type = INTR_SIG;
            s->number = static_cast<int16_t>(n + 1);
            s->block = 0;
            s->ptCount = pts[n];
            s->xorFlag = 0;
            s->setField(15, 8);
            *tail = new EqNode{s, nullptr};
            tail = &(*tail)->next;
            signals.push_back(s);
        }
        EXPECT_EQ(placeAndRoute(run, head, 16).runStatus, 2);
        const int k = keyCode == 0 ? 0 : 1;
        for (const EqSignal *s : signals)
            placed[k] += s->curNode >= 0;
        attempt[k] = run.device->blocks[0].gaPop.current;
    }
    EXPECT_EQ(attempt[0], 0);
    EXPECT_EQ(attempt[1], -1);
    EXPECT_GT(placed[0], placed[1]);
}

// The displacement choice on block A of VOSK835: eight multiplexer groups of
// three entries; group g selects the feedbacks of macrocells 2g and 2g + 1,
// pin g of the block and that pin's input register.
class DisplacementTest : public AlternativeSearchTest {
protected:
    void place(EqSignal *s, int m) {
        ASSERT_EQ(block->tryClusters(s, m, 0), 1);
        s->curNode = static_cast<int16_t>(m);
    }
    EqSignal *choose(EqSignal *arriving) {
        EqSignal *record = arriving;
        engine.device->alternateBlockFits(0, record);
        return record;
    }
};

// Two free output signals on macrocells 0 (group 0) and 2 (group 1); the
// plain order puts more product terms first, and the one that orders last
// is chosen.
TEST_F(DisplacementTest, AFreeFeedbackSignalThatOrdersLastIsChosen) {
    EqSignal *o1 = out("O1", 1, 2);
    EqSignal *o2 = out("O2", 2, 4);
    EqSignal *other = add("X", OUT_SIG, 3, 1, 2);
    load();
    place(o1, 0);
    place(o2, 2);
    EXPECT_EQ(choose(other), o1);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(DisplacementTest, ALaterGroupsSignalReplacesOneThatOrdersBefore) {
    EqSignal *o1 = out("O1", 1, 4);
    EqSignal *o2 = out("O2", 2, 2);
    EqSignal *other = add("X", OUT_SIG, 3, 1, 2);
    load();
    place(o1, 0);
    place(o2, 2);
    EXPECT_EQ(choose(other), o2);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(DisplacementTest, FixedSignalsLeaveTheOneThatCanStillMove) {
    EqSignal *o1 = out("O1", 1, 2, 0);
    EqSignal *o2 = out("O2", 2, 2, 2);
    load();
    place(o1, 0);
    place(o2, 2);
    o2->setCandidates({2, 5});
    EqSignal outside(engine.reporter); // not in the signal array: every signal lies before it
    EXPECT_EQ(choose(&outside), o2);
    EXPECT_EQ(fresh(), Lines{});
}

// After a multiplexer failure of block A (code 13) the hint signal, fixed to
// its node, has no further place: the search moves the block's signal to
// displace instead. After another code it keeps the hint, nothing can move
// and the search ends.
TEST_F(DisplacementTest, TheSearchMovesTheDisplacedSignalAfterAMultiplexerFailure) {
    for (const int16_t lastCode : {int16_t{13}, int16_t{11}}) {
        SCOPED_TRACE(lastCode);
        PlaceRouteEngine run;
        run.reporter.reset(&status);
        ASSERT_EQ(initPlaceRoute(run, VOSK_RUN_DIR, 0, 0, "VOSK835", "t.pla", &status, 2), EngineSetup::Ready);
        VOSK_Device &dev = *run.device;
        auto *hint = new EqSignal(run.reporter), *free = new EqSignal(run.reporter);
        for (EqSignal *s : {hint, free}) {
            s->name = s == hint ? "H" : "O";
            s->type = INTR_SIG;
            s->number = s == hint ? 1 : 2;
            s->block = 0;
            s->ptCount = 2;
            s->xorFlag = 0;
            s->setField(15, 8);
        }
        hint->node = static_cast<int16_t>(dev.pinCount() + 1 + 1); // macrocell 1
        EqNode *chain = new EqNode{hint, new EqNode{free, nullptr}};
        ASSERT_EQ(dev.loadSignals(chain, 2, 1), 1);
        dev.sortBlocks();
        EqSignal *failed = nullptr;
        int16_t outcome = 0;
        std::string reason;
        ASSERT_TRUE(dev.searchPlacement(-1, nullptr, 1, failed, outcome, reason, -11));
        ASSERT_EQ(hint->curNode, 1);
        ASSERT_EQ(free->curNode, 0);
        const bool moved = dev.searchPlacement(0, hint, 2, failed, outcome, reason, -11, lastCode);
        EXPECT_EQ(moved, lastCode == 13);
        if (lastCode == 13) {
            EXPECT_EQ(free->curNode, 2);
            EXPECT_EQ(hint->curNode, 1);
        }
    }
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(DisplacementTest, ABlockOutsideTheDeviceHasNoAlternative) {
    EqSignal *o1 = out("O1", 1, 2);
    load();
    EqSignal *record = o1;
    EXPECT_EQ(engine.device->alternateBlockFits(16, record), 0);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(fresh(), Lines{});
    record = o1;
    EXPECT_EQ(engine.device->alternativeSignal(16, record), 0);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(fresh(), (Lines{"7502 [16:0:8]", "7500 altblk"}));
}

} // namespace
} // namespace vosk::test
