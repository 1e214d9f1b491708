/*
 * Exercises a single block without a device around it: reading its section from text, its signal
 * lists, and the release of a macrocell; pin records are read the same way. Numbers go through the
 * shared scanner, and a spare number behind the section shows that exactly the right amount was
 * consumed. Reading sizes the working tables from the counts in the text, so a block must be read
 * before its macrocells are used. Bad input is reported and reading goes on, which is why the
 * tests compare both the values and the messages.
 */
#include "model_fixture.h"

namespace vosk::test {
namespace {

class BlockTest : public ModelTest {
protected:
    PLD_BLK block{engine};
};

// id 7, the marked form (input registers 1, marker, 4 lines), 2 outputs,
// output set 0, routing 1, one reach list, no output-enable arrangement, two
// slots (the first the input register of pin 1, the second with its cell's
// register in macrocell 0), multiplexer type 0 and one group of two entries.
const char *kBlock = "7 -5 1 -200 4  2 0 1  1 3 0 1 -1  -1"
                     "  2  0 4 2 1 0 0 3 -200 1 0   0 4 2 1 0 1 -1 -201 0 6"
                     "  0 1  2 0  2 10 11  2 20 21  2 0 1  3 8000 1 2  99";

TEST_F(BlockTest, SectionInTheMarkedForm) {
    text(kBlock);
    // The second argument is the block's position in the device. It comes back as g.block, 3, and
    // is not the id 7 from the text.
    block.read(engine.scanner, 3);
    EXPECT_EQ(next(), 99);
    EXPECT_EQ(fresh(), Lines{});
    EXPECT_EQ(block.blockId, 7);
    EXPECT_EQ(block.inputRegisters, 1);
    EXPECT_EQ(block.lineCount, 4);
    EXPECT_EQ(block.outputCount, 2);
    EXPECT_EQ(block.outputRouting, 1);
    EXPECT_EQ(block.maxListLength, 3);
    EXPECT_EQ(block.oeIndex, -1);
    ASSERT_EQ(block.macrocellCount(), 2);
    const MacrocellSlot &s0 = block.macrocells[0], &s1 = block.macrocells[1];
    EXPECT_EQ((std::vector<int>{s0.clusterPts, s0.clusterPtsAlt, s0.cluster2Pts, s0.outputClass, s0.regPin, s0.regCell,
                                s0.feedbackGroup}),
              (std::vector<int>{4, 2, 1, 3, 1, -1, 0}));
    EXPECT_EQ((std::vector<int>{s1.pairPlace, s1.outputClass, s1.regPin, s1.regCell, s1.feedbackGroup}),
              (std::vector<int>{1, -1, -1, 0, 6}));
    EXPECT_EQ(block.gaPop.size, 20);
    // Row 19 is the last of 20; a row has one entry per macrocell and starts at -1.
    EXPECT_EQ(block.gaPop.attempts[19], (std::vector<int16_t>{-1, -1}));
    ASSERT_EQ(block.imxCount(), 1);
    const Input_Matrix &g = block.imx[0];
    EXPECT_EQ(g.block, 3);
    EXPECT_EQ(g.state, 2);
    EXPECT_EQ(g.choices[1].values(), (std::vector<int16_t>{20, 21}));
    EXPECT_EQ(g.inputUse.values(), (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(g.optionColumns.values(), (std::vector<int16_t>{-1, -1}));
    // Sized from the figures just read: four lines give four entries, and two outputs give two.
    EXPECT_EQ(block.lineTables[7], (std::vector<int16_t>{-1, -1, -1, -1}));
    EXPECT_EQ(block.outputTables[5].size(), 2u);

    const std::pair<int, int> figures[] = {{1, 1}, {2, 2}, {4, 0}, {5, 2}, {6, 1}, {9, 2}, {11, 2}};
    for (auto [kind, value] : figures)
        EXPECT_EQ(block.info(kind, 0), value) << kind;
    EXPECT_EQ(block.info(10, 0), 1);
    // Kind 12 is unknown: -1 and "no case". In the next call macrocell 2 is beyond the two slots,
    // which also gives -1 and two lines.
    EXPECT_EQ(block.info(12, 0), -1);
    EXPECT_EQ(block.info(0, 2), -1);
    EXPECT_EQ(fresh(), (Lines{"7500 no case", "7502 [2:0:2]", "7502 nd[2]>range"}));
}

TEST_F(BlockTest, SectionFaults) {
    // A wrong marker is reported and the next number is the line count; no
    // macrocells means no slots and no alternative-search record; an entry
    // list that does not hold one number per entry is "RD_IMX".
    text("1 -5 0 -7 3  0 0 0 0  -1  0  2 1  1 9  1 5  2 0 1  1 8000  42");
    block.read(engine.scanner, 0);
    // The number -7 stands where -200 belongs. It is consumed as the marker, 3 becomes the line
    // count, and despite both faults reading stops just before 42.
    EXPECT_EQ(next(), 42);
    EXPECT_EQ(block.lineCount, 3);
    EXPECT_EQ(block.macrocellCount(), 0);
    EXPECT_FALSE(block.hasGaPop);
    EXPECT_TRUE(block.signalOrder.empty());
    EXPECT_EQ(fresh(), (Lines{"7500 Unsynchronized datafile", "7500 RD_IMX"}));
    // The table cannot be sized for 0 macrocells; the message shows both arguments.
    block.sizeGaPop(0, 5);
    EXPECT_EQ(fresh(), Lines{"7500 GAsize[0:5]"});
}

TEST_F(BlockTest, SignalListsAndValues) {
    EqSignal a(engine.reporter), b(engine.reporter), c(engine.reporter);
    block.push(OWN_SIGNALS, &a);
    block.push(OWN_SIGNALS, &b);
    block.push(OWN_SIGNALS, &c);
    block.push(INPUT_SIGNALS, &a);
    // A push puts the signal at the front, so the list stands as c, b, a until reverse restores
    // the order of the pushes. The result is the length.
    EXPECT_EQ(block.reverse(OWN_SIGNALS), 3);
    EXPECT_EQ(block.ownSignals, (std::vector<EqSignal *>{&a, &b, &c}));
    EXPECT_EQ(block.info(3, 0), 1);
    // Wrong arguments are reported and otherwise ignored: an unknown list number, a null signal,
    // an unknown list to reverse and, further down, a value kind that cannot be set.
    block.push(32, &a);
    block.push(OWN_SIGNALS, nullptr);
    block.reverse(29);
    block.setBlockValue(8, 5);
    EXPECT_EQ(block.info(8, 0), 5);
    block.setBlockValue(7, 5);
    EXPECT_EQ(fresh(), (Lines{"7500 APTR", "7500 PtrX", "7500 RVR", "7500 sbi"}));
    block.clearList(OWN_SIGNALS);
    EXPECT_TRUE(block.ownSignals.empty());
}

TEST_F(BlockTest, ReleasingAMacrocellGivesBackItsClusters) {
    text(kBlock);
    block.read(engine.scanner, 0);
    fresh();
    EqSignal mine(engine.reporter), other(engine.reporter);
    mine.name = "MINE";
    other.name = "OTHER";
    // Both macrocells give their terms to macrocell 1, while macrocell 0 has a signal of its own.
    block.macrocells[0].signal = &other;
    block.macrocells[0].clusterOwner1 = 1;
    block.macrocells[0].clusterOwner2 = 1;
    block.macrocells[0].xorAsLogic = 1;
    block.macrocells[1].signal = &other;
    block.macrocells[1].pin = 12;
    block.macrocells[1].clusterOwner1 = 1;
    // The caller names MINE but the slot holds OTHER. That is reported, and the release goes ahead
    // all the same.
    block.releaseClusters(1, &mine);
    EXPECT_EQ(fresh(), Lines{"7500 nd!=cell[OTHER:MINE:1]"});
    EXPECT_EQ(block.macrocells[1].signal, nullptr);
    EXPECT_EQ(block.macrocells[1].pin, -1);
    EXPECT_EQ(block.macrocells[1].clusterOwner1, -1);
    // The release looks through the other slots for owner 1. Taking back an XOR group also clears
    // its use as logic, but the signal in slot 0 stays.
    EXPECT_EQ(block.macrocells[0].clusterOwner1, -1);
    EXPECT_EQ(block.macrocells[0].clusterOwner2, -1);
    EXPECT_EQ(block.macrocells[0].xorAsLogic, 0);
    EXPECT_EQ(block.macrocells[0].signal, &other);

    block.macrocells[0].signal = &mine;
    // Only the occupancy is cleared; the cluster size read from the device data has to survive.
    block.resetTables();
    EXPECT_EQ(block.macrocells[0].signal, nullptr);
    EXPECT_EQ(block.macrocells[0].clusterPts, 4);
}

TEST_F(BlockTest, PinRecords) {
    // An I/O pin with a register cell takes five numbers, one of type 10 only its type.
    text("3 16 2 -200 5 1  10  6 -4  8 7  2  55");
    Dev_Pin io, bad, clock, clockInput, supply;
    io.read(engine.scanner, engine.reporter);
    // An unknown type takes no further numbers, so the clock record behind it still starts at its
    // 6.
    bad.read(engine.scanner, engine.reporter);
    clock.read(engine.scanner, engine.reporter);
    clockInput.read(engine.scanner, engine.reporter);
    supply.read(engine.scanner, engine.reporter);
    EXPECT_EQ(next(), 55);
    // The input matrix entry is stored twice when read, once as the working value and once as the
    // saved one.
    EXPECT_EQ((std::vector<int>{io.outputSwitch, io.spare, io.regCell, io.imxEntry, io.savedImxEntry}),
              (std::vector<int>{16, 2, 5, 1, 1}));
    EXPECT_EQ(bad.type, 10);
    EXPECT_EQ(clock.kindNumber, -4);
    EXPECT_EQ(clockInput.kindNumber, 7);
    EXPECT_EQ(fresh(), Lines{"7500 Rdpin"});
    EXPECT_STREQ(Dev_Pin::typeName(8), "CkIn");
    EXPECT_STREQ(Dev_Pin::typeName(10), " -?-");

    io.nodeTie = 3;
    io.imxInUse = 1;
    // Clears the tie and the mark of the placement but keeps the entry that was read with the pin.
    io.resetPlacement();
    EXPECT_EQ(io.nodeTie, -1);
    EXPECT_EQ(io.imxInUse, 0);
    EXPECT_EQ(io.imxEntry, 1);
}

} // namespace
} // namespace vosk::test
