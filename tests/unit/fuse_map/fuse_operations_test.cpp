// The assembled fuse form's operations on hand-built blocks: construction
// and its checks, the cell and block fuse operations, cluster steering,
// product-term rows and the literal sense of a design read and prepared by
// the real core.

#include "tests/unit/fuse_map/fuse_test_support.h"

namespace vosk::fusetest {
namespace {

using Messages = std::vector<std::string>;

TEST_F(FuseTest, ConstructionSetsEverySwitchMatrixFuseAndTheChecksAreSilent) {
    for (uint16_t number : kDevices) {
        asm_fuse_form &f = form(number);
        const device &d = dev(number);
        for (uint16_t b = 0; b < d.blockCount(); ++b)
            for (uint16_t j = 0; j < d.csmOutputsPerBlock(); ++j)
                for (uint16_t l = 0; l < d.fuseTableColumns(); ++l)
                    ASSERT_EQ(f.testFuse(d.arrayFuseAddress(j, l, b)), 1) << number;
        // A set fuse in the switch matrix means no connection, so a form fresh from construction
        // has to pass both checks.
        f.checkSwitchMatrix();
        f.checkOutputRouting();
        EXPECT_EQ(messages(), Messages{}) << number;
        EXPECT_EQ(f.testCellFuseC(0, 0), 1);
        EXPECT_EQ(f.testCellFuseA(0, 5), 1);
        EXPECT_EQ(f.testCellFuseD(d.blockCount() - 1, 15), 1);
    }
}

TEST_F(FuseTest, ChecksReportTwoChoicesOnOneOutputAndAMacrocellOnTwoPins) {
    asm_fuse_form &f = form(835);
    f.connectCsm(2, 5, 0);
    f.connectCsm(2, 5, 17);
    f.connectCsm(2, 6, 1); // one choice: fine
    f.checkSwitchMatrix();
    EXPECT_EQ(messages(), Messages{"4509"});
    // Each I/O position on its own makes a valid selection; the clash shows only when the
    // positions of the block are compared.
    f.setOutputRoute(1, 3, 0);
    f.setOutputRoute(1, 3, 1);
    f.checkOutputRouting();
    EXPECT_EQ(messages(), Messages{"4510 3 1"});
}

// Each output line with more than one choice is one 4509, on every device,
// whatever block, line or column; neighbouring lines and the other block of
// an interleaved pair do not add to a line's count.
TEST_F(FuseTest, SwitchMatrixCheckCountsTheChoicesOfEachLine) {
    // Counting from either end lets one table fit devices of different size: with 18 columns,
    // `lastColumn` and column 2 mean 17 - 2 = 15.
    struct Choice {
        bool lastBlock, lastLine, lastColumn;
        uint16_t block, line, column; // added to the first or subtracted from the last
    };
    struct Case {
        const char *what;
        std::vector<Choice> choices;
        size_t reports;
    };
    // `reports` counts lines in conflict and not surplus choices, so the three choices on the last
    // line still expect a single message.
    const std::vector<Case> cases = {
        {"one choice a line", {{false, false, false, 0, 0, 0}, {true, true, true, 0, 0, 0}}, 0},
        {"first and last column", {{false, false, false, 0, 0, 0}, {false, false, true, 0, 0, 0}}, 1},
        {"last line of the last block",
         {{true, true, false, 0, 0, 1}, {true, true, true, 0, 0, 0}, {true, true, true, 0, 0, 2}},
         1},
        {"neighbouring lines, one column", {{false, false, false, 1, 4, 3}, {false, false, false, 1, 5, 3}}, 0},
        {"two blocks, one line and column", {{false, false, false, 0, 7, 2}, {false, false, false, 1, 7, 2}}, 0},
        {"two lines of two blocks",
         {{false, false, false, 0, 2, 0},
          {false, false, false, 0, 2, 1},
          {true, false, false, 0, 9, 4},
          {true, false, true, 0, 9, 0}},
         2},
    };
    for (uint16_t number : kDevices)
        for (const Case &c : cases) {
            // Each case needs a form without earlier choices, as its expected count covers only
            // its own.
            asm_fuse_form &f = form(number);
            const device &d = dev(number);
            for (const Choice &k : c.choices)
                f.connectCsm(uint16_t(k.lastBlock ? d.blockCount() - 1 - k.block : k.block),
                             uint16_t(k.lastLine ? d.csmOutputsPerBlock() - 1 - k.line : k.line),
                             uint16_t(k.lastColumn ? d.fuseTableColumns() - 1 - k.column : k.column));
            f.checkSwitchMatrix();
            // The vector constructor makes `reports` copies of the text, so 0 allows no message.
            EXPECT_EQ(messages(), Messages(c.reports, "4509")) << number << ": " << c.what;
        }
}

TEST_F(FuseTest, SteeringFuses) {
    asm_fuse_form &f = form(835);
    const FuseLayout &l = f.layout;
    struct Case {
        int16_t d;
        int steer0, steer1;
    };
    // The offset is the macrocell served minus the cluster, and its four values use up the four
    // fuse pairs. A cell at 4 + d gives each case fuses of its own, so none can pass on what an
    // earlier one left.
    for (const Case &c : std::vector<Case>{{-2, 0, 0}, {-1, 1, 1}, {0, 1, 0}, {1, 0, 1}}) {
        const uint16_t cell = uint16_t(4 + c.d);
        f.setSteering(0, cell, c.d);
        EXPECT_EQ(f.testFuse(f.cellFuse(l.steerFuse0, 0, cell)), c.steer0) << c.d;
        EXPECT_EQ(f.testFuse(f.cellFuse(l.steerFuse1, 0, cell)), c.steer1) << c.d;
    }
    EXPECT_EQ(messages(), Messages{});
    // Offsets just outside -2 to 1 have no fuse pair; the unchanged write count shows they are
    // refused before anything is written.
    const uint32_t writes = f.writeCount;
    f.setSteering(0, 9, -3);
    f.setSteering(0, 9, 2);
    EXPECT_EQ(f.writeCount, writes);
    EXPECT_EQ(messages(), (Messages{"4501", "4501"}));
}

TEST_F(FuseTest, BlockClockPairCodes) {
    struct Case {
        uint16_t code1, code2;
        int first, second;
        bool conflict;
    };
    // Code 2 gives a set fuse and 3 a clear one, the first code for the first fuse and the second
    // for the second. On a conflict the fuses still read as listed, and the message carries the
    // block letter, D for block 3.
    for (const Case &c : std::vector<Case>{
             {2, 2, 1, 1, false}, {2, 3, 1, 0, true}, {3, 3, 0, 0, false}, {1, 1, 1, 1, true}, {0, 0, 0, 0, false}}) {
        asm_fuse_form &f = form(845);
        // Each pair owns two fuses of the block row, so pair 1 starts at 2.
        const uint32_t fuse = f.blockRowFuse(3) + 2;
        f.setBlockClockPair(3, 1, c.code1, c.code2);
        EXPECT_EQ(f.testFuse(fuse), c.first) << c.code1 << c.code2;
        EXPECT_EQ(f.testFuse(fuse + 1), c.second) << c.code1 << c.code2;
        EXPECT_EQ(messages(), c.conflict ? Messages{"4500 D"} : Messages{}) << c.code1 << c.code2;
    }
    asm_fuse_form &f = form(845);
    // The four codes make two pairs: the one with 1 and 2 is reported, and the one with 2 and 2 is
    // silent.
    f.setBlockClocks(0, 1, 2, 2, 2); // pins of pairs 0 and 1
    EXPECT_EQ(messages(), Messages{"4500 A"});
    // One 4501 for each call: code 4 is out of range in the first and third, and pair 2 does not
    // exist in the second.
    f.setBlockClocks(0, 4, 2, 0, 2);
    f.setBlockClockPair(0, 2, 0, 0);
    f.setBlockClockPair(0, 0, 4, 0);
    EXPECT_EQ(messages(), (Messages{"4501", "4501", "4501"}));
}

TEST_F(FuseTest, ClocksOfCellsAndInputRegisters) {
    asm_fuse_form &f = form(835);
    const FuseLayout &l = f.layout;
    // The least-used clock is sought within the current block, so this must be set first. The
    // choice counts itself as a use, which is why the second call moves on from 0 to 1.
    f.curBlock = 2;
    EXPECT_EQ(f.chooseLeastUsedClock(), 0);
    EXPECT_EQ(f.chooseLeastUsedClock(), 1);
    // Clock 3 is binary 11, hence both fuses, and is recorded as 3 + 1 = 4.
    f.setCellClock(2, 7, 3, 1);
    EXPECT_EQ(f.testFuse(f.cellFuse(l.clockFuse0, 2, 7)), 1);
    EXPECT_EQ(f.testFuse(f.cellFuse(l.clockFuse1, 2, 7)), 1);
    EXPECT_EQ(f.cell(2, 7).clockChoice, 4);
    // Clocks 0, 1 and 3 have one use each by now, which leaves 2.
    EXPECT_EQ(f.chooseLeastUsedClock(), 2);
    f.setInputRegClock(2, 1, 2, 1);
    EXPECT_EQ(f.testFuse(f.ioCellFuse(2, 1)), 1);
    EXPECT_EQ(f.testFuse(f.inputRegFuse(2, 1)), 0);
    EXPECT_EQ(f.cell(2, 1).inputRegClockChoice, 3);
    // There are five entries per block, so block 2 starts at 10. The first is for the block total,
    // still 0, and the others count clocks 0 to 3; clock 2 has two uses, one just chosen and one
    // from the input register.
    EXPECT_EQ(std::vector<uint16_t>(f.clockUse.begin() + 10, f.clockUse.begin() + 15),
              (std::vector<uint16_t>{0, 1, 1, 2, 1}));
    EXPECT_EQ(messages(), Messages{});

    // A choice beyond the block's four clocks counts nowhere.
    const std::vector<uint16_t> use = f.clockUse;
    f.setCellClock(2, 8, 4, 1);
    f.setInputRegClock(2, 2, 5, 1);
    EXPECT_EQ(f.clockUse, use);
    EXPECT_EQ(f.cell(2, 8).clockChoice, 15);
    EXPECT_EQ(f.cell(2, 2).inputRegClockChoice, 15);
    EXPECT_EQ(messages(), (Messages{"4501", "4501"}));
}

TEST_F(FuseTest, IoFeedbackInBothForms) {
    asm_fuse_form &f = form(835);
    // This device has two adjacent feedback fuses: code 3 sets both, 1 sets only the first, and 0
    // clears the first.
    const uint32_t two = dev(835).inputRegisterFuseBaseAt(1, 3) + f.layout.ioFeedbackFuse;
    EXPECT_EQ(f.setIoFeedback(1, 3, 3, 0), 1);
    EXPECT_EQ(f.testFuse(two) + f.testFuse(two + 1), 2);
    EXPECT_EQ(f.setIoFeedback(1, 3, 1, 0), 1);
    EXPECT_EQ(f.testFuse(two), 1);
    EXPECT_EQ(f.testFuse(two + 1), 0);
    EXPECT_EQ(f.setIoFeedback(1, 3, 0, 0), 1);
    EXPECT_EQ(f.testFuse(two), 0);
    EXPECT_EQ(messages(), Messages{});

    asm_fuse_form &g = form(755);
    const uint32_t one = dev(755).inputRegisterFuseBaseAt(0, 9) + g.layout.ioFeedbackFuse;
    // On the device with one feedback fuse, code 3 is refused through the return value alone,
    // without a message.
    EXPECT_EQ(g.setIoFeedback(0, 9, 3, 1), 0);
    g.setIoFeedback(0, 9, 1, 1);
    EXPECT_EQ(g.testFuse(one), 1);
    g.setIoFeedback(0, 9, 2, 1);
    EXPECT_EQ(g.testFuse(one), 0);
    EXPECT_EQ(messages(), Messages{});
    // The same code 2 that cleared the fuse above sets it when the last argument is 0, and is
    // reported.
    g.setIoFeedback(0, 9, 2, 0);
    EXPECT_EQ(g.testFuse(one), 1);
    EXPECT_EQ(messages(), Messages{"4563"});
}

TEST_F(FuseTest, RegisterKindsAndInputRegisterKinds) {
    asm_fuse_form &f = form(835);
    const FuseLayout &l = f.layout;
    f.curBlock = 0;
    // One cell for each kind, so the results do not mix. The fuse pairs are 1 1 for kind 1, 0 0
    // for kind 2, 1 0 for kind 3 and 0 1 for kind 4.
    for (uint16_t kind = 1; kind <= 4; ++kind) {
        f.curCell = kind;
        f.cellDefaults(1);
        f.setRegisterKind(0, kind, kind);
        EXPECT_EQ(f.testFuse(f.cellFuse(l.regFuse0, 0, kind)), kind == 1 || kind == 3) << kind;
        EXPECT_EQ(f.testFuse(f.cellFuse(l.regFuse1, 0, kind)), kind == 1 || kind == 4) << kind;
    }
    const uint32_t kindFuse = dev(835).inputRegisterFuseBaseAt(0, 2) + l.inRegKindFuse;
    f.setInputRegKind(0, 2, 2);
    EXPECT_EQ(f.testFuse(kindFuse), 0);
    f.setInputRegKind(0, 2, 4);
    EXPECT_EQ(f.testFuse(kindFuse), 1);
    EXPECT_EQ(messages(), Messages{});
    f.setInputRegKind(0, 2, 3);
    EXPECT_EQ(messages(), Messages{"4501"});
}

TEST_F(FuseTest, FinishBlockFillsFreeClustersClocksAndOutputRouting) {
    asm_fuse_form &f = form(835);
    const device &d = dev(835);
    // The index is the cluster and the value the macrocell it serves, with `kNone` for a free
    // cluster. Only cluster 4 is taken, so fifteen are left for `finishBlock`.
    std::vector<uint16_t> table(16, fuse_form::kNone);
    table[4] = 4;
    f.curMcTable = &table;
    f.curBlock = 1;
    f.cell(1, 4).cellUse = 1;
    f.setClusterSteering();
    // Macrocell 4 is in use, so cluster 5 skips it and serves 3, at the furthest offset allowed,
    // -2. The 16 cells and 8 input registers make 24 clock uses, or 6 for each of the four clocks.
    f.finishBlock();
    // Free clusters go to a free neighbour below, cluster 0 to the one above.
    EXPECT_EQ(table, (std::vector<uint16_t>{1, 0, 1, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    // The unused macrocells' rows are filled; the used one's stay false.
    EXPECT_EQ(f.testFuse(f.arrayFuse(1, f.clusterRow(3, 4), 10, 1)), 1);
    EXPECT_EQ(f.testFuse(f.arrayFuse(1, f.clusterRow(4, 4), 10, 1)), 0);
    for (uint16_t k = 0; k < 4; ++k)
        EXPECT_EQ(f.testFuse(f.blockRowFuse(1) + k), 0);
    // No clock was chosen: the 16 cells and 8 input registers are spread
    // over the least-used clocks, counted after the block total was taken.
    EXPECT_EQ(std::vector<uint16_t>(f.clockUse.begin() + 5, f.clockUse.begin() + 10),
              (std::vector<uint16_t>{0, 6, 6, 6, 6}));
    for (uint16_t p = 0; p < 8; ++p)
        for (uint16_t k = 0; k < 3; ++k)
            EXPECT_EQ(f.testFuse(d.ioCellFuseBase(1, p) + f.layout.outRouteFuse + k), 1);
    // A cluster brings five terms: macrocell 4 has its own, macrocell 1 has clusters 0 and 2, and
    // macrocell 15 has none because cluster 15 went to 14.
    EXPECT_EQ(f.cell(1, 4).termCount, 5);
    EXPECT_EQ(f.cell(1, 1).termCount, 10);
    EXPECT_EQ(f.cell(1, 15).termCount, 0);
    EXPECT_EQ(messages(), Messages{});

    // A block with a driven pin keeps its routing fuses.
    asm_fuse_form &g = form(835);
    g.curBlock = 1;
    g.cell(1, 3).pinUse = 2;
    g.finishBlock();
    for (uint16_t p = 0; p < 8; ++p)
        EXPECT_EQ(g.testFuse(d.ioCellFuseBase(1, p) + g.layout.outRouteFuse), 0);
}

TEST_F(FuseTest, ClusterSteeringLimits) {
    asm_fuse_form &f = form(835);
    const FuseLayout &l = f.layout;
    std::vector<uint16_t> table(16, fuse_form::kNone);
    table[2] = 0; // d = -steerBelow
    table[3] = 0; // one further
    f.curMcTable = &table;
    f.curBlock = 0;
    f.setClusterSteering();
    // Cluster 3 would need an offset of -3, so it is reported and its rows stay unassigned, while
    // cluster 2 is still steered with the fuse pair 0 0.
    EXPECT_EQ(messages(), Messages{"4528"});
    EXPECT_EQ(f.testFuse(f.cellFuse(l.steerFuse0, 0, 2)), 0);
    EXPECT_EQ(f.testFuse(f.cellFuse(l.steerFuse1, 0, 2)), 0);
    for (uint16_t j = 0; j < 5; ++j) {
        EXPECT_EQ(f.rowTermA[f.clusterRow(2, j)], 0);
        EXPECT_EQ(f.rowTermA[f.clusterRow(3, j)], fuse_form::kNone);
    }
    // Cluster 15 cannot serve a macrocell 16.
    std::vector<uint16_t> beyond(16, fuse_form::kNone);
    // The offset 16 - 15 = 1 is legal in itself, so it is the macrocell number that must be
    // refused, before any fuse is written.
    beyond[15] = 16;
    f.curMcTable = &beyond;
    const uint32_t writes = f.writeCount;
    f.setClusterSteering();
    EXPECT_EQ(messages(), Messages{"4501"});
    EXPECT_EQ(f.writeCount, writes);
}

TEST_F(FuseTest, ConstantTermsInRows) {
    asm_fuse_form &f = form(845);
    f.curBlock = 5;
    f.curCell = 2;
    // A cleared fuse connects a literal. With none cleared the product is true, so the VCC row is
    // all 1; with all cleared, each line enters in both senses and the product is false, which is
    // the GND row.
    f.curCode = kTermVcc;
    f.programRow(f.clusterRow(2, 1));
    f.curCode = kTermGnd;
    f.programRow(f.clusterRow(2, 2));
    for (uint16_t line = 0; line < 33; ++line)
        for (uint16_t col = 0; col < 2; ++col) {
            ASSERT_EQ(f.testFuse(f.arrayFuse(5, f.clusterRow(2, 1), line, col)), 1);
            ASSERT_EQ(f.testFuse(f.arrayFuse(5, f.clusterRow(2, 2), line, col)), 0);
        }
    EXPECT_EQ(f.rowTermB[f.clusterRow(2, 1)], kTermVcc);
    EXPECT_EQ(f.rowTermB[f.clusterRow(2, 2)], kTermGnd);
    f.curCode = kTermNone;
    // Both calls run with `kTermNone`, which gives no term to program; 90 is also one past the
    // last row.
    f.programRow(3);
    f.programRow(90);
    EXPECT_EQ(messages(), (Messages{"4501", "4501"}));
}

TEST(AddOnce, EntersOnceAndRefusesAFullList) {
    // A result of 0 means entered. A result of 1 covers both a value already present, the second
    // 20, and a full list, the 83, so a caller cannot tell the two apart.
    uint16_t list[3] = {0, 0, 0};
    EXPECT_EQ(addOnce(list, 3, 20), 0);
    EXPECT_EQ(addOnce(list, 3, 20), 1);
    EXPECT_EQ(addOnce(list, 3, 41), 0);
    EXPECT_EQ(addOnce(list, 3, 62), 0);
    EXPECT_EQ(addOnce(list, 3, 83), 1);
    EXPECT_EQ(list[2], 62);
}

// One product term that needs a and b both at 1. The minus after b in the pin line is what turns
// its literal to the other column.
const char *const kTwoInputs = "#ZAQ DEVICE VOSK835\n#ZAQ PIN a:3 b-:4 y:5\n"
                               ".type f\n.i 2\n.o 1\n.ilb a b\n.ob y\n.p 1\n11 1\n.e\n";

TEST_F(DesignFuseTest, LiteralSenseAfterPreparation) {
    read(kTwoInputs, 835);
    asm_fuse_form &f = *form_;
    SegArray<array_input> inputs;
    inputs[0] = {4, 0, objectOf("a"), 0, 0};
    inputs[1] = {7, 0, objectOf("b"), 0, 0};
    f.curInputs = &inputs;
    f.curBlock = 0;
    f.curCode = object("y").primaryTerm();
    ASSERT_GT(f.curCode, kTermNone);
    // `programRowLiterals` walks this iterator, so it must stand on the term first, and must be
    // started again before the second pass below.
    ASSERT_EQ(f.literalIter.start(f.curCode), 1);
    const uint16_t row = f.clusterRow(0, 1);
    f.programRowLiterals(row);
    EXPECT_EQ(messages(), Messages{});
    for (uint16_t line = 0; line < 33; ++line)
        for (uint16_t col = 0; col < 2; ++col) {
            const bool cleared = (line == 4 && col == 0) || (line == 7 && col == 1);
            EXPECT_EQ(f.testFuse(f.arrayFuse(0, row, line, col)), cleared ? 0 : 1) << line << "," << col;
        }

    // Without b's input line the rest of the term stays unprogrammed.
    inputs.elementOp(1, 1);
    // These two values only have to reappear in the message, which lists the block letter, the
    // cell, the term code and the index.
    f.curCell = 3;
    f.curIndex = 9;
    ASSERT_EQ(f.literalIter.start(f.curCode), 1);
    f.programRowLiterals(row);
    EXPECT_EQ(messages(), Messages{"4512 A 3 " + std::to_string(f.curCode) + " 9"});
}

TEST_F(DesignFuseTest, HundredLiteralTermIsWalkedToItsEnd) {
    // Builds a design with two terms: y takes a term with all 100 inputs at 1, and z a term with
    // the first input alone.
    std::string names, ones;
    for (int i = 0; i < 100; ++i)
        names += " i" + std::to_string(i), ones += "1";
    read("#ZAQ DEVICE VOSK865\n.type f\n.i 100\n.o 2\n.ilb" + names + "\n.ob y z\n.p 2\n" + ones + " 10\n" + "1" +
             std::string(99, '-') + " 01\n.e\n",
         865);
    termLiteralIter &it = form_->literalIter;
    EXPECT_EQ(it.atEnd, 1);
    ASSERT_EQ(it.start(object("y").primaryTerm()), 1);
    EXPECT_EQ(it.atEnd, 0);
    // `start` already stands on the first literal, so counting begins at 1 and `nextLiteral` adds
    // the other 99.
    int literals = 1;
    while (it.nextLiteral())
        ++literals;
    EXPECT_EQ(literals, 100);
    // Running out of literals does not end the iterator, as the z term below shows; here `atEnd`
    // is 1 once `nextTerm` finds no further term.
    EXPECT_EQ(it.nextTerm(), 0);
    EXPECT_EQ(it.atEnd, 1);
    // A one-literal product term has no next literal.
    ASSERT_EQ(it.start(object("z").primaryTerm()), 1);
    EXPECT_EQ(it.nextLiteral(), 0);
    EXPECT_EQ(it.atEnd, 0);
    // A failed start leaves the iterator at its end, so a walk guarded by `atEnd` does not begin.
    EXPECT_EQ(it.start(60000), 0);
    EXPECT_EQ(it.atEnd, 1);
}

TEST_F(DesignFuseTest, OneTermSignalOnASteeredClusterStaysInTheClusterRows) {
    read(kTwoInputs, 835);
    asm_fuse_form &f = *form_;
    SegArray<array_input> inputs;
    inputs[0] = {4, 0, objectOf("a"), 0, 0};
    inputs[1] = {7, 0, objectOf("b"), 0, 0};
    placeObj &y = object("y");
    ASSERT_NE(y.macrocell(), nullptr);
    // Puts y on macrocell 0 of block 0, the cell that clusters 0 and 1 are steered to below.
    y.macrocell()->setNumber(dev(835).macrocellNode(0, 0));
    std::vector<uint16_t> table(16, fuse_form::kNone);
    table[0] = table[1] = 0;
    f.curMcTable = &table;
    f.curInputs = &inputs;
    f.curBlock = 0;
    // Assigns the rows of both clusters to macrocell 0, so it has to come before
    // `allocateClusterTerms` places terms in them.
    f.setClusterSteering();
    f.appendBlockObject(objectOf("y"));
    f.curIndex = 0;
    f.curObject = f.blockObject(0);
    f.curCell = 0;
    f.placeSingleTerm();
    // The object is still listed, so `placeSingleTerm` has left the term for the cluster
    // allocation that follows.
    EXPECT_TRUE(f.blockObjects.isValid(0));
    EXPECT_EQ(f.testCellFuseA(0, 0), 1);
    f.allocateClusterTerms();
    EXPECT_EQ(messages(), Messages{});
    // The term takes the cell's first free cluster row; fuse A stays set, so
    // the row counts in the cluster's sum.
    const uint16_t first = f.clusterRow(0, 0);
    EXPECT_EQ(f.rowTermB[first], y.primaryTerm());
    EXPECT_EQ(f.rowTermA[first], 0);
    EXPECT_EQ(f.testFuse(f.arrayFuse(0, first, 4, 0)), 0);
    EXPECT_EQ(f.testFuse(f.arrayFuse(0, first, 7, 1)), 0);
    EXPECT_EQ(f.testCellFuseA(0, 0), 1);

    // Without a cluster the one term takes the first row through fuse A.
    table[0] = table[1] = fuse_form::kNone;
    // This time the term is placed at once, and the object leaves the block's list.
    f.placeSingleTerm();
    EXPECT_FALSE(f.blockObjects.isValid(0));
    EXPECT_EQ(f.testCellFuseA(0, 0), 0);
    EXPECT_EQ(messages(), Messages{});
}

} // namespace
} // namespace vosk::fusetest
