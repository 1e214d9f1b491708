/*
 * Checks the fitter's signal record, its bounds-checked array and the chain links that hold such
 * records. Record fields can be reached directly or through numeric codes, and a bad code, index
 * or type leaves a line in the reporter instead of stopping the run. Tests with error cases run
 * the good calls first, confirm that `fresh()` is empty, and then make the bad calls, whose order
 * fixes the order of the expected lines.
 */
#include "fitter/placeroute/records/signal_records.h"

#include "tests/support/engine_fixture.h"

namespace vosk::test {
namespace {

class SignalRecordsTest : public EngineRecordsTest {
protected:
    std::unique_ptr<EqSignal> record(const char *name, int16_t type, int blocks = 4) {
        auto s = std::make_unique<EqSignal>(reporter);
        s->name = name;
        s->type = type;
        // Writing code 15 sizes the fanout list and its marks to `blocks` zero entries, which the
        // tests then index directly.
        s->setField(15, blocks);
        return s;
    }
};

TEST_F(SignalRecordsTest, IntArrayChecksEveryIndex) {
    Int_Array a(reporter);
    a.set({4, 5, 6});
    EXPECT_EQ(a.GET_ELEMENT(2), 6);
    EXPECT_EQ(a.SET_ELEMENT(0, 9), 9);
    EXPECT_EQ(fresh(), Lines{});

    EXPECT_EQ(a.GET_ELEMENT(3), 0);
    // A refused store still returns the value passed in, so the result does not show that 7 was
    // dropped; only the contents and the report do.
    EXPECT_EQ(a.SET_ELEMENT(-1, 7), 7);
    EXPECT_EQ(a.values(), (std::vector<int16_t>{9, 5, 6}));
    EXPECT_EQ(fresh(), (Lines{"7502 [3:0:3]", "7500 GET_ELEMENT", "7502 [-1:0:3]", "7500 SET_ELEMENT"}));

    a.fill(-1);
    EXPECT_EQ(a.values(), (std::vector<int16_t>{-1, -1, -1}));
    Int_Array empty(reporter);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.GET_ELEMENT(0), 0);
}

TEST_F(SignalRecordsTest, ConstructorValues) {
    EqSignal s(reporter);
    EXPECT_EQ(s.curNode, -1);
    EXPECT_EQ(s.pinSlot, -1);
    EXPECT_EQ(s.imxSlot, -1);
    EXPECT_EQ(s.blockStyle, 21);
    EXPECT_EQ(s.block, -1);
    EXPECT_EQ(s.pin, -1);
    EXPECT_EQ(s.node, -1);
    EXPECT_EQ(s.fanoutCount, 0);
    EXPECT_EQ(s.ptCount, -1);
    EXPECT_EQ(s.xorFlag, -1);
    EXPECT_EQ(s.oeKey, -1);
    EXPECT_EQ(s.oeTerm, -1);
    EXPECT_TRUE(s.fanoutBlocks.empty());
    EXPECT_EQ(s.partner, nullptr);
}

TEST_F(SignalRecordsTest, CandidateCursor) {
    auto s = record("S", OUT_SIG);
    // The second argument of `nextCandidate` selects the step: 2 only looks, 0 also copies the
    // candidate into `curNode`, and 1 copies it and moves on.
    int16_t v = 99;
    EXPECT_FALSE(s->nextCandidate(v, 1));
    EXPECT_EQ(s->curNode, -1);
    int16_t cursor = 0;
    EXPECT_EQ(s->candidateList(cursor), nullptr);
    EXPECT_EQ(cursor, -1);

    s->setCandidates({7, 8});
    s->curNode = 3;
    EXPECT_TRUE(s->nextCandidate(v, 2));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(s->nextCandidate(v, 2));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(s->curNode, 3);

    EXPECT_TRUE(s->nextCandidate(v, 0)); // a peek that takes the candidate
    EXPECT_EQ(s->curNode, 7);
    // Step 0 did not advance, so the first of these calls yields 7 again and the second yields 8.
    EXPECT_TRUE(s->nextCandidate(v, 1));
    EXPECT_TRUE(s->nextCandidate(v, 1));
    EXPECT_EQ(v, 8);
    EXPECT_EQ(s->curNode, 8);
    // Running off the end resets `curNode` to -1, but the cursor stays at 2, the list length,
    // until it is rewound.
    EXPECT_FALSE(s->nextCandidate(v, 1));
    EXPECT_EQ(s->curNode, -1);
    ASSERT_NE(s->candidateList(cursor), nullptr);
    EXPECT_EQ(cursor, 2);

    s->rewindCandidates();
    EXPECT_TRUE(s->nextCandidate(v, 1));
    EXPECT_EQ(v, 7);
    s->dropCandidates();
    EXPECT_FALSE(s->nextCandidate(v, 2));
    EXPECT_EQ(s->candidateList(cursor), nullptr);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(SignalRecordsTest, GetFieldByCode) {
    auto s = record("S", IO_SIG);
    s->number = 11;
    s->block = 2;
    s->pin = -1;
    s->node = 40;
    s->curNode = 6;
    s->fanoutCount = 3;
    s->ptCount = 5;
    s->xorFlag = 1;
    s->pinSlot = 12;
    s->imxSlot = 13;
    s->pairNumber = 14;
    // Codes 12 and 13 prefer `pin` and `node` and fall back on `curNode`: with `pin` at -1, code
    // 12 gives 6, while code 13 gives the 40 in `node`. Code 15 is absent because reading it is an
    // error, shown further down.
    const std::pair<int, int> cases[] = {{0, IO_SIG}, {1, 11}, {2, 2},  {3, -1},  {4, 40},  {5, 3},  {6, 5},
                                         {7, 1},      {8, 6},  {9, 12}, {10, 13}, {11, 21}, {12, 6}, {13, 40},
                                         {14, 14},    {16, 0}, {17, 1}, {19, 0},  {20, 1}};
    for (auto [code, value] : cases)
        EXPECT_EQ(s->getField(code), value) << "code " << code;
    EXPECT_EQ(fresh(), Lines{});

    s->pin = 9;
    s->node = -1;
    EXPECT_EQ(s->getField(12), 9);
    EXPECT_EQ(s->getField(13), 6);
    s->pin = -1;
    EXPECT_EQ(s->getField(20), 0);

    // The comma expression sets the type before the field is read. Code 16 gave 0 for IO_SIG above
    // and gives -1 for these four types.
    for (int16_t t : {1, 2, 8, 9})
        EXPECT_EQ((s->type = t, s->getField(16)), -1) << t;
    for (int16_t t : {3, 4})
        EXPECT_EQ((s->type = t, s->getField(17)), 0) << t;

    EXPECT_EQ(s->getField(15), -1);
    // Style 7 is reported yet still returned, whereas the constructor's 21 passed silently above.
    s->blockStyle = 7;
    EXPECT_EQ(s->getField(11), 7);
    EXPECT_EQ(fresh(), (Lines{"7500 SIG_INFO", "7500 STY[S:7]"}));
}

TEST_F(SignalRecordsTest, SetFieldByCode) {
    auto s = record("SIG", OUT_SIG, 3);
    const int codes[] = {0, 3, 4, 8, 9, 10};
    for (int code : codes)
        s->setField(code, 50 + code);
    EXPECT_EQ(s->type, 50);
    EXPECT_EQ(s->pin, 53);
    EXPECT_EQ(s->node, 54);
    EXPECT_EQ(s->curNode, 58);
    EXPECT_EQ(s->pinSlot, 59);
    EXPECT_EQ(s->imxSlot, 60);
    EXPECT_EQ(s->fanoutBlocks, (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(s->fanoutMarks.size(), 3u);

    // Code 1 can be read but not written, so `number` keeps its -1.
    s->setField(1, 5);
    EXPECT_EQ(s->number, -1);
    EXPECT_EQ(fresh(), Lines{"7500 Setfld[1=5][SIG]"});
}

TEST_F(SignalRecordsTest, PartnersKeepTheFirst) {
    auto a = record("A", OUT_SIG);
    auto b = record("B", INTR_SIG);
    auto c = record("C", INTR_SIG);
    EXPECT_EQ(a->setPair(0, b.get()), 1);
    // The result separates three outcomes: 1 for stored, 0 for a slot already taken, -1 for a slot
    // other than 0 and 1.
    EXPECT_EQ(a->setPair(0, c.get()), 0);
    EXPECT_EQ(a->pair(0), b.get());
    EXPECT_EQ(a->setPair(1, c.get()), 1);
    EXPECT_EQ(a->pair(1), c.get());
    EXPECT_EQ(a->getField(19), 1);
    EXPECT_EQ(a->setPair(2, c.get()), -1);
    EXPECT_EQ(a->pair(2), nullptr);
    EXPECT_EQ(fresh(), (Lines{"7500 APn", "7500 NoPG"}));
}

TEST_F(SignalRecordsTest, FeedsBlockOwnAndThroughPartnersOfAnIoSignal) {
    auto io = record("IO", IO_SIG);
    auto node = record("N", INTR_SIG);
    auto reg = record("R", R_INP_SIG);
    io->fanoutBlocks[0] = 1;
    node->fanoutBlocks[1] = 1;
    reg->fanoutBlocks[2] = 1;
    io->partner = node.get();
    io->regPartner = reg.get();
    // Each record marks a different block, so block 0 is found in the signal's own list, 1 through
    // `partner`, 2 through `regPartner` and 3 nowhere.
    EXPECT_EQ(io->feedsBlock(18, 0, 4), 1);
    EXPECT_EQ(io->feedsBlock(18, 1, 4), 1);
    EXPECT_EQ(io->feedsBlock(18, 2, 4), 1);
    EXPECT_EQ(io->feedsBlock(18, 3, 4), 0);
    io->type = OUT_SIG; // only an I/O signal looks at its partners
    EXPECT_EQ(io->feedsBlock(18, 1, 4), 0);
    EXPECT_EQ(fresh(), Lines{});

    EXPECT_EQ(io->feedsBlock(17, 0, 4), 0);
    io->type = IO_SIG;
    node->fanoutBlocks.clear();
    // The emptied partner list is reported as F0NULL but does not end the search, which goes on to
    // `regPartner` and finds block 2.
    EXPECT_EQ(io->feedsBlock(18, 2, 4), 1);
    EqSignal bare(reporter);
    bare.type = IO_SIG;
    EXPECT_EQ(bare.feedsBlock(18, 0, 4), 0);
    // The block is range-checked against each list: the own list and that of `regPartner` both
    // give a 7502 and FOblk pair, with F0NULL for the empty one between them.
    EXPECT_EQ(io->feedsBlock(18, 9, 4), 0);
    EXPECT_EQ(fresh(), (Lines{"7500 SIG_INFO2", "7500 F0NULL", "7500 FNULL", "7502 [9:0:4]", "7500 FOblk",
                              "7500 F0NULL", "7502 [9:0:4]", "7500 FOblk"}));
}

TEST_F(SignalRecordsTest, FanoutItem) {
    auto s = record("S", OUT_SIG);
    s->fanoutBlocks = {0, 1, 2, 0};
    EXPECT_EQ(s->fanoutItem(0), 0);
    EXPECT_EQ(s->fanoutItem(1), 1);
    EXPECT_EQ(fresh(), Lines{});
    // Entries of 0 and 1 are returned as they are; the 2 stored here is reported and turned into
    // -1.
    EXPECT_EQ(s->fanoutItem(2), -1);
    EqSignal bare(reporter);
    bare.name = "B";
    EXPECT_EQ(bare.fanoutItem(0), 0);
    EXPECT_EQ(fresh(), (Lines{"7500 ?Fitem[S:2:2]", "7500 ?FO"}));
}

TEST_F(SignalRecordsTest, TypeNamesAndHasName) {
    const char *shortNames[] = {"OUT", "INP", "CLK", "NOD", "-+-", " IO", "IOn", "IOp", "Rin", "Cin", "in2", "???"};
    for (int code = 0; code <= 11; ++code)
        EXPECT_STREQ(EqSignal::typeName(code), shortNames[code]) << code;
    EXPECT_STREQ(EqSignal::typeName(-1), "???");
    EXPECT_STREQ(EqSignal::reportTypeName(8), "R_INP_SIG");
    EXPECT_STREQ(EqSignal::reportTypeName(11), "UNKNOWN");

    auto s = record("Abc", OUT_SIG);
    EXPECT_TRUE(s->hasName("Abc"));
    EXPECT_FALSE(s->hasName("ABC"));
    EXPECT_FALSE(EqSignal(reporter).hasName("Abc"));
}

TEST_F(SignalRecordsTest, FanoutRowLayout) {
    auto io = record("DATA0", IO_SIG, 4);
    auto node = record("DATA0_N", INTR_SIG, 4);
    io->block = 1;
    io->fanoutBlocks = {1, 0, 1, 0};
    io->fanoutMarks = {0, 0, 1, 0};
    io->partner = node.get();
    std::string out;
    // Block 0 prints as A, block 2 as ~C because its mark is set, and blocks not fed as dots. The
    // signal's own block 1 becomes B, and the arguments 12 and 3 become the pin column and the row
    // number.
    io->writeFanoutRow(out, 4, 12, 3, ReportSeparators{});
    EXPECT_EQ(out, "\n  3|         DATA0|B| IO|  12|=> A .~C . => Paired w/: [       DATA0_N]");

    out.clear();
    // The second separator appears once, before the pin column. A pin of 0 reads N/A for this node
    // but ? for the input signal below.
    node->writeFanoutRow(out, 4, 0, 14, ReportSeparators{'!', ':'});
    EXPECT_EQ(out, "\n 14!       DATA0_N!+!NOD: N/A!=> . . . .");

    auto in = record("CLK", INPUT_SIG, 2);
    // Block 5 lies outside the two blocks of the report, so its letter becomes ? and the record is
    // reported.
    in->block = 5;
    out.clear();
    in->writeFanoutRow(out, 2, 0, 1, ReportSeparators{});
    EXPECT_EQ(out, "\n  1|           CLK|?|INP|  ? |=> . .");
    EXPECT_EQ(fresh(), Lines{"7500 SFO[CLK:5]"});
}

TEST_F(SignalRecordsTest, DumpLine) {
    auto a = record("Q3", OUT_SIG);
    auto b = record("Q3_P", IO_SIG);
    a->number = 7;
    a->block = 0;
    a->pin = 4;
    a->fanoutCount = 2;
    a->ptCount = 3;
    a->xorFlag = 0;
    a->pairNumber = 8;
    b->number = 8;
    a->partner = b.get();
    std::string out;
    a->dump(out);
    EXPECT_EQ(out, "\n[  7] [            Q3] OUT blk [A] IOp[4] nd[ - ] FanOut<2> PTs[3] xor[0]CurND[-1]"
                   " Paired with [8] pair ptr =>   8");
    out.clear();
    b->type = 42;
    b->dump(out);
    EXPECT_EQ(out, "\n[  8] [          Q3_P] ??? blk [+] IOp[ - ] nd[ - ] FanOut<0> PTs[-1] xor[-1]CurND[-1]"
                   " Paired with [-1] pair ptr => *NULL*");
    EXPECT_EQ(fresh(), Lines{"7500 EqSigType"});
}

TEST_F(SignalRecordsTest, FreeingAChain) {
    auto *head = new EqNode;
    head->signal = new EqSignal(reporter);
    head->next = new EqNode;
    head->next->signal = new EqSignal(reporter);
    // Taken over before the links go, because `freeNodeLinks` leaves the records alone and the
    // second one is reachable only through `head`.
    std::unique_ptr<EqSignal> first(head->signal), second(head->next->signal); // the records stay
    freeNodeLinks(head);
    EXPECT_EQ(head, nullptr);

    head = new EqNode; // a link without a record is freed as well
    head->next = new EqNode;
    head->next->signal = new EqSignal(reporter);
    // This one deletes the record along with the links, so the test keeps no pointer to it.
    freeSignalChain(head);
    EXPECT_EQ(head, nullptr);
}

} // namespace
} // namespace vosk::test
