#include "model_fixture.h"

namespace vosk::test {
namespace {

// VOSK835: record 0 of block A selects three of macrocells 0 and 1, the pin
// at position 0 and that pin's input register.
class CongestionRecordTest : public HandPlacedTest {
protected:
    // Two nodes on macrocells 0 and 1, an input on the pin at position 0 and
    // its input register, all feeding block A; fixed as asked.
    void crowd(bool nodesFixed, bool pinsFixed) {
        n2 = add("N2", INTR_SIG, 1, 0, 1);
        n3 = add("N3", INTR_SIG, 2, 0, 1);
        p3 = add("P3", INPUT_SIG, 3, 0, 0);
        r4 = add("R4", R_INP_SIG, 4, 0, 0);
        r4->pairNumber = 3;
        for (EqSignal *s : {n2, n3, p3, r4})
            feeds(s, {0});
        load();
        onMacrocell(n2, 0, -1);
        onMacrocell(n3, 1, -1);
        onPin(p3, 0, 0);
        if (nodesFixed)
            n2->node = 0, n3->node = 1;
        if (pinsFixed)
            p3->pin = p3->curNode;
        dev().markImxInputs(1, 1);
    }
    int16_t test(EqSignal *&moveOut) { return dev().blocks[0].checkInputMux(dev().ioPinsPerBlock, 0, moveOut, 0); }
    EqSignal *n2 = nullptr, *n3 = nullptr, *p3 = nullptr, *r4 = nullptr;
};

TEST_F(CongestionRecordTest, PreassignedSignalsThatCrowdAGroupAreNamed) {
    crowd(true, true);
    EqSignal *moveOut = n2;
    EXPECT_EQ(test(moveOut), 2);
    EXPECT_EQ(moveOut, nullptr);
    Lines warnings = fresh();
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings, (Lines{"7501 Preassigned Node Signal [N2] unroutable in block [A].",
                               "7501 Preassigned Node Signal [N3] unroutable in block [A].",
                               "7501 Preassigned Signal [P3] unroutable in block [A]."}));
}

TEST_F(CongestionRecordTest, AMovableNodeIsMovedOut) {
    crowd(false, true);
    EqSignal *moveOut = nullptr;
    EXPECT_EQ(test(moveOut), 0);
    EXPECT_EQ(moveOut, n2);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(CongestionRecordTest, APinSignalMovesOnlyWithAFurtherCandidate) {
    crowd(true, false);
    EqSignal *moveOut = nullptr;
    EXPECT_EQ(test(moveOut), 2);
    Lines warnings = fresh();
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings, (Lines{"7501 Preassigned Node Signal [N2] unroutable in block [A].",
                               "7501 Preassigned Node Signal [N3] unroutable in block [A]."}));
    // With a pin left to try, the congestion analysis finds P3; the move
    // choice then takes the group's first feedback.
    p3->setCandidates({p3->curNode, 200});
    EXPECT_EQ(test(moveOut), 0);
    EXPECT_EQ(moveOut, n2);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(CongestionRecordTest, AGroupWithAFreeConfigurationPasses) {
    n2 = add("N2", INTR_SIG, 1, 0, 1);
    p3 = add("P3", INPUT_SIG, 3, -1, 0);
    feeds(n2, {0});
    feeds(p3, {0});
    load();
    onMacrocell(n2, 0, -1);
    onPin(p3, 0, 0);
    dev().markImxInputs(1, 1);
    EqSignal *moveOut = p3;
    EXPECT_EQ(test(moveOut), 1);
    EXPECT_EQ(moveOut, p3);
    EXPECT_EQ(dev().blocks[0].imx[0].state, 1);
    EXPECT_EQ(fresh(), Lines{});
}

using CongestionTest = HandPlacedTest;

TEST_F(CongestionTest, FeedbacksBeyondTheGroupsBesideInputRegistersAreCongested) {
    // 16 buried nodes and an input register whose pin has fan-out: with two
    // feedback ports per configuration, the seven groups left beside the
    // register take 14 of the 15 beyond it.
    for (int16_t n = 1; n <= 16; ++n)
        feeds(add("N", INTR_SIG, n, 0, 1), {0});
    EqSignal *reg = add("R", R_INP_SIG, 20, 0, 0);
    EqSignal *pin = add("P", INPUT_SIG, 21, 0, 0);
    reg->pairNumber = 21;
    feeds(reg, {0});
    feeds(pin, {1});
    load();
    PLD_BLK &a = dev().blocks[0];
    EqSignal *moveOut = nullptr;
    EXPECT_EQ(a.checkInputMux(dev().ioPinsPerBlock, 0, moveOut, 0), 2);
    EXPECT_EQ(a.checkInputMux(dev().ioPinsPerBlock, 0, moveOut, 1), 1);
    pin->fanoutCount = 0;
    EXPECT_EQ(a.checkInputMux(dev().ioPinsPerBlock, 0, moveOut, 0), 1);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(CongestionTest, MarkingAnInputTwiceOrFreeingAFreeOneIsReported) {
    add("O", OUT_SIG, 1, 0, 1);
    load();
    PLD_BLK &a = dev().blocks[0];
    struct Step {
        int kind, set, index, group;
        Lines messages;
    };
    const Step steps[] = {
        {21, 1, 0, -1, {}},
        {21, 1, 0, -1, {"7500 IMX1use"}},
        {21, 0, 0, -1, {}},
        {21, 0, 0, -1, {"7500 IMX0use"}},
        {20, 1, 0, 0, {}},
        {20, 1, 5, 0, {"7500 Sig-IMX"}}, // position 5 belongs to record 5
        {21, 1, 16, -1, {"7502 [16:0:16]", "7500 >n_nd"}},
        {20, 1, 0, 8, {"7502 [8:0:8]", "7500 >IMX"}},
        {22, 1, 0, 0, {"7500 MIMX"}},
    };
    for (const Step &s : steps) {
        a.useImxInput(s.kind, s.set, s.index, s.group, dev().ioPinsPerBlock);
        EXPECT_EQ(fresh(), s.messages) << s.kind << " " << s.set << " " << s.index;
    }
}

// Record 0 of a VOSK835 block: configuration 0 passes the input register and
// macrocells 0 and 1; configuration k puts the pin on port k - 1 instead.
TEST_F(CongestionTest, TheConfigurationsThatPassTheInputsInUse) {
    EqSignal *node = add("N", INTR_SIG, 1, 0, 1);
    EqSignal *in = add("IN", INPUT_SIG, 2, -1, 0);
    feeds(node, {0});
    feeds(in, {0});
    load();
    onMacrocell(node, 0, -1);
    onPin(in, 0, 0);
    PLD_BLK &a = dev().blocks[0];
    Input_Matrix &r = a.imx[0];
    EXPECT_EQ(r.possibleConfigurations(dev(), a), -1);
    EXPECT_EQ(r.state, 2);
    dev().markImxInputs(1, 1);
    EXPECT_EQ(r.possibleConfigurations(dev(), a), 2);
    EXPECT_EQ(r.optionColumns.values(), (std::vector<int16_t>{1, 3, -1, -1}));
    EXPECT_EQ(r.state, 1);
    r.option = 1; // configuration 3: the pin on port 2
    EXPECT_EQ(Input_Matrix::portIndex(a, 0, 8000, 0), 2);
    EXPECT_EQ(Input_Matrix::portIndex(a, 0, 0, 1), 25);
    EXPECT_EQ(Input_Matrix::portIndex(a, 0, 8008, 0), 0);
    EXPECT_EQ(Input_Matrix::portIndex(a, 0, 1, 0), -1); // macrocell 1 is left out
    EXPECT_EQ(fresh(), Lines{"7500 MX!"});
    // An input without fan-out need not pass.
    in->fanoutCount = 0;
    EXPECT_EQ(r.possibleConfigurations(dev(), a), 3);
    EXPECT_EQ(r.optionColumns.values(), (std::vector<int16_t>{0, 1, 3, -1}));

    struct Kind {
        int kind;
        int16_t most;
    };
    for (const Kind &k : {Kind{10, 2}, Kind{11, 1}, Kind{12, 1}, Kind{9, -1}})
        EXPECT_EQ(r.maxInputsOfKind(k.kind, dev().ioPinsPerBlock), k.most) << k.kind;
    EXPECT_EQ(fresh(), Lines{"7500 GID"});
}

// The odometer over the records that bear on block B.
class ChoiceTest : public HandPlacedTest {
protected:
    void SetUp() override {
        HandPlacedTest::SetUp();
        // Record 0 (macrocell 0) and record 1 (macrocell 2) each carry one
        // signal feeding B; record 2 carries two (macrocells 4 and 5).
        for (int m : {0, 2, 4, 5}) {
            EqSignal *s = add("S", INTR_SIG, static_cast<int16_t>(m + 1), 0, 1);
            feeds(s, {1});
            cells.push_back(s);
        }
        load();
        for (size_t i = 0; i < cells.size(); ++i)
            onMacrocell(cells[i], std::vector<int>{0, 2, 4, 5}[i], -1);
        PLD_BLK &a = dev().blocks[0];
        configure(a.imx[0], {0, 1, 2, -1});
        configure(a.imx[1], {0, 3}); // a shorter list than the first record's
        configure(a.imx[2], {0, 1, 2, 3});
        dev().buildChoiceList();
    }
    static void configure(Input_Matrix &r, std::vector<int16_t> columns) {
        r.optionColumns.set(std::move(columns));
        r.state = 1;
        r.option = 0;
    }
    std::vector<EqSignal *> cells;
};

TEST_F(ChoiceTest, EveryCombinationOnceThenTheCountersWrap) {
    PLD_BLK &a = dev().blocks[0];
    ASSERT_EQ(dev().imxList[0], &a.imx[0]);
    ASSERT_EQ(dev().imxList[3], nullptr);
    std::vector<std::pair<int, int>> seen;
    while (dev().nextChoice(1) == 1) {
        seen.emplace_back(a.imx[0].option, a.imx[1].option);
        EXPECT_EQ(a.imx[2].option, 0); // an even number of its inputs feed B
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(a.imx[0].option, 0);
    EXPECT_EQ(a.imx[1].option, 0);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ChoiceTest, RecordsThatDoNotBearOnTheBlockStayPut) {
    PLD_BLK &a = dev().blocks[0];
    EXPECT_EQ(dev().nextChoice(0), 0); // nothing feeds A
    EXPECT_EQ(a.imx[0].option, 0);
    // A record in the list that lost its configurations is reported and passed over.
    a.imx[0].state = 2;
    EXPECT_EQ(dev().nextChoice(1), 1);
    EXPECT_EQ(a.imx[1].option, 1);
    EXPECT_EQ(fresh(), Lines{"7500 IMX!use"});
}

TEST_F(HandPlacedTest, ARecordWithOnePinInputFeedingTheBlockIsStepped) {
    // The register input of the pin's position carries the pin's register (none
    // here), not the pin's signal a second time.
    EqSignal *in = add("IN", INPUT_SIG, 1, -1, 0);
    feeds(in, {1});
    load();
    onPin(in, 0, 3);
    Input_Matrix &r = dev().blocks[0].imx[3];
    r.optionColumns.set({1, 2, 3, -1});
    r.state = 1;
    dev().buildChoiceList();
    EXPECT_EQ(r.feedsBlock(dev(), 1), 1);
    EXPECT_EQ(dev().nextChoice(1), 1);
    EXPECT_EQ(r.option, 1);
    // With its register feeding the block too, the record is even.
    EqSignal *reg = add("R", R_INP_SIG, 2, 0, 0);
    in->regPartner = reg;
    feeds(reg, {1});
    EXPECT_EQ(r.feedsBlock(dev(), 1), 0);
    in->regPartner = nullptr;
    EXPECT_EQ(fresh(), Lines{});
}

} // namespace
} // namespace vosk::test
