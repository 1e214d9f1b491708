/*
 * Checks how the partitioner's signal chain becomes the device's own records, and the sort orders
 * that work on them. A test appends records through tail, changes their fields, and hands the
 * chain to loadSignals, which takes it over and leaves head null; the test's pointers then show
 * the converted types, nodes and pairs. Pin assignment and block sorting work on loaded signals
 * and so come after the load. The comparison functions are tested apart from any device, on
 * generated records.
 */
#include <random>

#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/model/signal_orders.h"
#include "model_fixture.h"

namespace vosk::test {
namespace {

// Records on the VOSK835 (84 pins, 8 blocks of 16 macrocells, nodes from 2).
class LoadingTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, "VOSK835", "t.pla", &status, 2), EngineSetup::Ready);
        // The engine keeps ownership; this pointer is good only as long as the engine holds that
        // device.
        dev = engine.device.get();
    }
    void TearDown() override {
        // A load leaves head null, so this frees only a chain that a test built and did not hand
        // over.
        freeSignalChain(head);
        ModelTest::TearDown();
    }
    // A record appended to the chain.
    EqSignal *add(const char *name, int16_t type, int16_t number, int16_t block = -1) {
        ++count;
        return appendSignal(engine.reporter, tail, name, type, number, block, 1, -1); // XOR flag as a new record has it
    }
    // The partitioner's index of the node of macrocell cell of block b.
    static int16_t nodeIndex(int b, int cell) { return static_cast<int16_t>(2 + 16 * b + cell + 84 - 1); }

    VOSK_Device *dev = nullptr;
    EqNode *head = nullptr;
    // Points at the link field where the next record goes, which is head itself while the chain is
    // empty.
    EqNode **tail = &head;
    int16_t count = 0;
};

TEST_F(LoadingTest, CountZeroLoadsNothing) {
    EXPECT_EQ(dev->loadSignals(head, 0, 1), 0);
    EXPECT_EQ(dev->signalCount(), 0);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(LoadingTest, TypesNodesListsAndPairs) {
    EqSignal *out = add("OUT1", OUT_SIG, 1, 0);
    EqSignal *gone = add("GONE", OUT_SIG, 2, 1); // fan-out 2 and no product terms: an input
    gone->fanoutCount = 2;
    gone->ptCount = 0;
    gone->fanoutBlocks[0] = gone->fanoutBlocks[1] = 1;
    EqSignal *pin = add("PIN", OUT_SIG, 3, 1);
    EqSignal *node = add("NODE", INTR_SIG, 4, 1);
    pin->pairNumber = 4;
    node->pairNumber = 3;
    // Macrocell 5 of block 1 has index 2 + 16 + 5 + 84 - 1 = 106; loading turns it back into 5,
    // the cell within its block.
    node->node = nodeIndex(1, 5);
    node->fanoutCount = 1;
    node->fanoutBlocks[0] = 1;
    out->node = nodeIndex(2, 3); // macrocell of block C, but the record says A
    ASSERT_EQ(dev->loadSignals(head, count, 1), 1);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(gone->type, INPUT_SIG);
    // A pin paired with a buried node becomes an I/O signal and takes over the node's macrocell,
    // here 5.
    EXPECT_EQ(pin->type, IO_SIG);
    EXPECT_EQ(node->node, 5);
    EXPECT_EQ(pin->node, 5);
    EXPECT_EQ(node->partner, pin);
    EXPECT_EQ(pin->partner, node);
    EXPECT_EQ(out->node, 3);
    // The message shows the record's block 0 against block 2 of the node. The conflict is only
    // reported: the load still returns 1, and the node becomes cell 3.
    EXPECT_EQ(fresh(), Lines{"7500 !BLC[OUT1:0:2:1]"});
    // Sorted: the macrocell signals first, the input last.
    EXPECT_EQ(dev->signals.back(), gone);
    EXPECT_EQ(dev->firstInputSignal, 3);
    // The buried node is filed before it is paired; the block's table then skips it.
    EXPECT_EQ(dev->blocks[1].ownSignals, (std::vector<EqSignal *>{node, pin}));
    EXPECT_EQ(dev->blocks[0].inputSignals, (std::vector<EqSignal *>{gone, node}));
    EXPECT_EQ(dev->blocks[0].lineSignalCount, 2);
    EXPECT_EQ(dev->blocks[0].lineSignals[0], gone);
    EXPECT_EQ(dev->blocks[1].ownSignalCount, 2);
    // The count of own signals still includes the paired node, but the sorted table holds only the
    // pin, with null behind it. Code that walks the table up to the count must expect null
    // entries.
    dev->sortBlocks();
    EXPECT_EQ(dev->blocks[1].signalOrder[0], pin);
    EXPECT_EQ(dev->blocks[1].signalOrder[1], nullptr);
}

TEST_F(LoadingTest, ThePartialReportLeavesPairsAsTheyAre) {
    EqSignal *pin = add("PIN", OUT_SIG, 3, 1);
    EqSignal *node = add("NODE", INTR_SIG, 4, 1);
    // Only the node names its partner, so with the last argument 0 the link goes one way and the
    // pin keeps its type.
    node->pairNumber = 3;
    ASSERT_EQ(dev->loadSignals(head, count, 0), 1);
    EXPECT_EQ(pin->type, OUT_SIG);
    EXPECT_EQ(node->partner, pin);
    EXPECT_EQ(pin->partner, nullptr);
}

TEST_F(LoadingTest, InputRegisterPairs) {
    EqSignal *pin = add("D", INPUT_SIG, 5);
    EqSignal *reg = add("D_R", R_INP_SIG, 6, 2);
    reg->pairNumber = 5;
    EqSignal *pin2 = add("E", INPUT_SIG, 7, 1);
    EqSignal *reg2 = add("E_R", R_INP_SIG, 8, 3);
    reg2->pairNumber = 7;
    pin->ptCount = pin2->ptCount = reg->ptCount = reg2->ptCount = 0;
    ASSERT_EQ(dev->loadSignals(head, count, 1), 1);
    EXPECT_EQ(pin->regPartner, reg);
    // An input without a block takes the block of its register. E already has block 1, so it keeps
    // it and the mismatch with its register in block 3 is reported.
    EXPECT_EQ(pin->block, 2);
    EXPECT_EQ(pin2->block, 1);
    EXPECT_EQ(reg2->block, 3);
    EXPECT_EQ(fresh(), Lines{"7500 Paired signals in different blocks: [E] in blk B/Inp reg [E_R] in blk D"});
}

TEST_F(LoadingTest, ALinkWithoutRecordAndAWrongCount) {
    add("A", OUT_SIG, 1, 0);
    auto *empty = new EqNode;
    *tail = empty;
    // tail must move past the empty link, or the next record would overwrite it and the chain
    // would lose the case under test.
    tail = &empty->next;
    add("B", OUT_SIG, 2, 0);
    ASSERT_EQ(dev->loadSignals(head, count, 1), 1); // three links, count 2
    EXPECT_EQ(dev->signalCount(), 2);
    // The empty link is reported and skipped, and the three links against a count of 2 give the
    // second message; neither stops the load.
    EXPECT_EQ(fresh(), (Lines{"7500 NL", "7500 CntM"}));
}

TEST_F(LoadingTest, InputPinsFromTheCandidates) {
    EqSignal *a = add("A", INPUT_SIG, 1, 0);
    EqSignal *clk = add("CK", CLOCK_SIG, 2);
    a->ptCount = clk->ptCount = 0;
    ASSERT_EQ(dev->loadSignals(head, count, 1), 1);
    ASSERT_EQ(dev->assignInputPins(), 1);
    ASSERT_GE(a->curNode, 0);
    const Dev_Pin &taken = dev->pins[static_cast<size_t>(a->curNode)];
    EXPECT_EQ(taken.signal, a);
    // An input goes to a pin of the block it feeds or to one of type 7 or 8; the clock below must
    // get type 6 or 8.
    EXPECT_TRUE(dev->pinInBlock(0, a->curNode) == 1 || taken.type == 7 || taken.type == 8);
    EXPECT_TRUE(dev->pins[static_cast<size_t>(clk->curNode)].type == 6 ||
                dev->pins[static_cast<size_t>(clk->curNode)].type == 8);
    EXPECT_EQ(fresh(), Lines{});

    // Every I/O pin of block B taken: the next input of block B finds none.
    resetPlacement(engine);
    // The load took the old links, so tail has to point at the empty head again before a record is
    // added.
    tail = &head;
    count = 0;
    EqSignal *b = add("B", INPUT_SIG, 3, 1);
    b->ptCount = 0;
    ASSERT_EQ(dev->loadSignals(head, count, 1), 1);
    // Clearing the tie after the load leaves no pin to be offered, so the assignment returns 0 and
    // the candidate list is null from its first position.
    for (Dev_Pin &p : dev->pins)
        p.nodeTie = 0;
    EXPECT_EQ(dev->assignInputPins(), 0);
    int16_t cursor = 0;
    EXPECT_EQ(b->candidateList(cursor), nullptr);
}

TEST_F(LoadingTest, DumpAndStopWritesTheListing) {
    engine.setEngineDebugFlags(4 | 1, 0);
    const test::ScratchDir work;
    engine.debugStream.open(work / "dump.out");
    add("Q", OUT_SIG, 9, 0)->pin = 3;
    const PlaceRouteResult r = placeAndRoute(engine, head, count);
    EXPECT_TRUE(r.debugExit);
    // The engine has given up its device on this exit, so dev must not be used from here on.
    EXPECT_EQ(engine.device, nullptr);
    // Closes the file before the scratch directory that holds it goes out of scope.
    engine.debugStream.close();
}

TEST_F(LoadingTest, DumpLineLayout) {
    EqSignal *s = add("Q", OUT_SIG, 9, 0);
    s->pin = 3;
    s->fanoutBlocks[1] = 1;
    s->fanoutCount = 1;
    s->xorFlag = -1;
    std::string out;
    s->dumpLine(out, 3, 0);
    // The line begins with its line break instead of ending with one, so a caller can append one
    // record after another to the same string.
    EXPECT_EQ(out, "\n   9          Q  0         0  1     1      3  -1   1   0  21");
}

// The orders must be strict weak orders (a sort with anything else is
// undefined): checked over generated records.
TEST(SignalOrders, StrictWeakOrdersOverGeneratedRecords) {
    EngineReporter reporter;
    std::mt19937 random(11);
    std::vector<std::unique_ptr<EqSignal>> records;
    for (int i = 0; i < 60; ++i) {
        auto s = std::make_unique<EqSignal>(reporter);
        s->type = static_cast<int16_t>(random() % 10);
        s->block = static_cast<int16_t>(static_cast<int>(random() % 3) - 1);
        s->pin = random() % 3 ? -1 : static_cast<int16_t>(random() % 5);
        s->node = random() % 3 ? -1 : static_cast<int16_t>(random() % 5);
        s->fanoutCount = static_cast<int16_t>(random() % 3);
        s->ptCount = static_cast<int16_t>(random() % 3);
        s->xorFlag = static_cast<int16_t>(random() % 2);
        // The small value ranges are needed as well: they produce many ties, and ties are where an
        // order that is not transitive shows.
        s->number = static_cast<int16_t>(i % 20); // repeated numbers give equal records
        s->name = i % 2 ? "x" : "y";
        records.push_back(std::move(s));
    }
    // The last index is 56, so the partner at i + 1 stays inside the 60 records.
    for (int i = 0; i < 60; i += 7)
        records[static_cast<size_t>(i)]->regPartner = records[static_cast<size_t>(i + 1)].get();
    using Compare = std::function<int(const EqSignal *, const EqSignal *)>;
    const std::pair<const char *, Compare> orders[] = {
        {"plain", compareSignalsPlain},
        {"paired", compareSignalsPaired},
        {"block", compareForBlockSort},
        {"names", compareByName},
        {"oe", [](const EqSignal *a, const EqSignal *b) { return compareForOutputEnables(a, b, nullptr, nullptr); }},
    };
    // The comparisons may return any positive or negative number, so only signs are compared.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto &[name, cmp] : orders) {
        SCOPED_TRACE(name);
        // Faults are counted and checked once per order, as 60 records give 216000 triples and a
        // failure for each would bury the result.
        int faults = 0;
        for (auto &a : records)
            for (auto &b : records) {
                // The pairs include a record with itself, where only a result of 0 equals its own
                // negation.
                faults += sign(cmp(a.get(), b.get())) != -sign(cmp(b.get(), a.get()));
                for (auto &c : records) {
                    const int ab = sign(cmp(a.get(), b.get())), bc = sign(cmp(b.get(), c.get()));
                    const int ac = sign(cmp(a.get(), c.get()));
                    if (ab < 0 && bc < 0)
                        faults += ac >= 0;
                    // Equality must carry over too: if a ties with b and b with c, then a must tie
                    // with c.
                    if (ab == 0 && bc == 0)
                        faults += ac != 0;
                }
            }
        EXPECT_EQ(faults, 0);
    }
    // Null ties with null and sorts behind a record, which puts the empty entries of a block's
    // table at its end.
    EXPECT_EQ(compareForBlockSort(nullptr, nullptr), 0);
    EXPECT_GT(compareForBlockSort(nullptr, records[0].get()), 0);
}

} // namespace
} // namespace vosk::test
