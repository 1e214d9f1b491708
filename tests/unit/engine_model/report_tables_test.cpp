/*
 * Checks the text tables of the detail report. A test places a signal or two, or none, changes
 * device records where it needs a particular state, then has a writer append to a string and
 * searches that string for titles and rows. Rows are mostly found by prefix and compared with text
 * built by formatText(), so column widths are part of what is tested. fresh() drops the setup
 * messages first and later shows whether the writers logged anything.
 */
#include <sstream>

#include "fitter/placeroute/driver/cluster_tables.h"
#include "fitter/placeroute/driver/detail_report.h"
#include "fitter/placeroute/driver/report_tables.h"
#include "model_fixture.h"
#include "platform/format.h"

namespace vosk::test {
namespace {

class ReportTableTest : public PlacedChainTest {
protected:
    // One output in block A placed, block B empty.
    EqSignal *placeOne() {
        EqSignal *q = add("Q", OUT_SIG, 1, 0, 3);
        placeAndRoute(engine, head, count);
        // Drops the messages of placement, so that a later fresh() in the test holds only what
        // came after it.
        fresh();
        return q;
    }
    PLD_BLK &block(int b) { return engine.device->blocks[static_cast<size_t>(b)]; }
    // The line of the text that begins with the prefix, empty when none.
    static std::string lineStarting(const std::string &text, const std::string &prefix) {
        std::istringstream in(text);
        // rfind() with position 0 looks at the start of the line only. The first match wins and is
        // returned without its newline.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                return line;
        return {};
    }
    // Finds a pin of the type that carries no signal and returns its zero-based index, or -1. The
    // pin table prints numbers from 1, so callers add 1.
    int firstPinOfType(int type) {
        for (int p = 0; p < engine.device->pinCount(); ++p)
            if (engine.device->pins[static_cast<size_t>(p)].type == type &&
                engine.device->pins[static_cast<size_t>(p)].signal == nullptr)
                return p;
        return -1;
    }
};

TEST_F(ReportTableTest, ABlockWithoutSignalsWritesNoneOfItsTables) {
    placeOne();
    using Writer = void (*)(PlaceRouteEngine &, PLD_BLK &, std::string &, int);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (Writer write : {Writer(writeNodePinTable), Writer(writeIoNodeTables), Writer(writeImxTable),
                         Writer(writeFaninTable), Writer(writeClusterTable)}) {
        std::string out;
        // The block is passed twice, as record and as index, and the two must agree: index 0 is
        // what the titles print as [A].
        write(engine, block(1), out, 1);
        EXPECT_EQ(out, "");
    }
    std::string out;
    // The writers append, so the three titles can all be looked up in one string.
    writeNodePinTable(engine, block(0), out, 0);
    writeImxTable(engine, block(0), out, 0);
    writeClusterTable(engine, block(0), out, 0);
    EXPECT_NE(out.find("\n\t< Block [A] >\tNode-Pin Assignments\n"), std::string::npos);
    EXPECT_NE(out.find("< Block [A] >\tInput Multiplexer (IMX) Assignments"), std::string::npos);
    EXPECT_NE(out.find("< Block [A] >\tMacrocell (MCell) Cluster Assignments"), std::string::npos);
    // No array input line carries a signal: no fan-in table.
    out.clear();
    writeFaninTable(engine, block(0), out, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ReportTableTest, DevicePinTableMarksPowerPinsAndFreePins) {
    placeOne();
    std::string out;
    writeDevicePinTable(engine, out);
    EXPECT_EQ(out.rfind("\n" + std::string(75, '=') + "\n\t< ", 0), 0u);
    EXPECT_NE(out.find("VOSK835 Device Pin Assignments >"), std::string::npos);
    const int ground = firstPinOfType(1), io = firstPinOfType(3);
    ASSERT_GE(ground, 0);
    ASSERT_GE(io, 0);
    // Pin index 0 would be printed as 1. The prefix only finds the row; the whole row is compared
    // next.
    const std::string groundRow = lineStarting(out, formatText("%5d |  GND |   |", ground + 1));
    EXPECT_EQ(groundRow, formatText("%5d |  GND |   |%18s | |", ground + 1, "(pwr/test) "));
    const std::string ioRow = lineStarting(out, formatText("%5d |  I_O |", io + 1));
    EXPECT_NE(ioRow.find(formatText("|%18s | |", " - ")), std::string::npos) << ioRow;
    // The 76 characters are a newline and 75 dashes, so the table ends without a newline after its
    // rule.
    EXPECT_EQ(out.substr(out.size() - 76), "\n" + std::string(75, '-'));
}

TEST_F(ReportTableTest, FaninTableListsFreeAndUnroutedLines) {
    EqSignal *in = add("IN", INPUT_SIG, 9, -1, 0);
    in->fanoutBlocks[0] = 1;
    in->fanoutCount = 1;
    add("Q", OUT_SIG, 1, 0, 3);
    placeAndRoute(engine, head, count);
    PLD_BLK &a = block(0);
    ASSERT_GE(a.lineCount, 2);
    ASSERT_FALSE(a.lineSignals.empty());
    // Line 0 carries the input without a multiplexer (unrouted); line 1 is free.
    a.lineSignals[0] = in;
    a.lineTables[0][0] = 7;
    a.lineTables[2][0] = 0;
    a.lineTables[3][0] = -1;
    fresh();
    std::string out;
    writeFaninTable(engine, a, out, 0);
    EXPECT_NE(out.find("< Block [A] >\tLogic Array Fan-in\n" + std::string(75, '=') +
                       "\n*** [ 1] Unrouted Signals\n\t[IN]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(formatText("\nMux01| %14s  %12s|", "...", "  ...  ")), std::string::npos);
    EXPECT_NE(out.find(formatText("\nMux00| %14s  ", "IN")), std::string::npos);
    EXPECT_EQ(in->fanoutMarks[0], 1); // the fan-out table shows '~' for block A
    EXPECT_EQ(markRoutedFanout(engine, a, 0), 1);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ReportTableTest, OptionsLineShowsTheKeyCodeAndSpreadPlacement) {
    for (bool spread : {false, true}) {
        // 0x80000 is bit 19, in step with the switch set next, and 0x80000000 is the top bit:
        // 524288 + 2147483648 = 2148007936. Printed as a signed 32-bit number the sum would be
        // negative.
        engine.keyCode = spread ? 0x80000u | 0x80000000u : 5u;
        engine.switches.bits[19] = spread;
        std::string out;
        writeOptionsLine(engine, out);
        EXPECT_EQ(out, spread ? "\n* Place/Route options (keycode = 2148007936)\n\t= Spread Placement:\t      ON\n"
                              : "\n* Place/Route options (keycode = 5)\n\t= Spread Placement:\t     OFF\n");
    }
}

TEST_F(ReportTableTest, AnEmptyMacrocellRowShowsPlaceholdersAndTheSynchronousClusterSize) {
    const EqSignal *q = placeOne();
    const PLD_BLK &a = block(0);
    // Q occupies a single macrocell, so 0 is empty unless Q sits there, and then 1 is.
    const int free = q->curNode == 0 ? 1 : 0;
    std::string out;
    writeClusterTable(engine, block(0), out, 0);
    const MacrocellSlot &slot = a.macrocells[static_cast<size_t>(free)];
    const std::string row = lineStarting(out, formatText("%2d|", free));
    EXPECT_EQ(row.rfind(formatText("%2d|%14s|%3s| | S |%8s|%2d", free, " ", " ? ", "   -   ", slot.clusterPts), 0), 0u)
        << row;
    // The 3 in this row is the term count that placeOne() gave to Q.
    const std::string own = lineStarting(out, formatText("%2d|", q->curNode));
    EXPECT_EQ(own.rfind(formatText("%2d|%14s|OUT| | S | 3      |", q->curNode, "Q"), 0), 0u) << own;
}

TEST_F(ReportTableTest, ClusterTableShowsTheOutputEnableTermsOfABlockThatHasThem) {
    EqSignal *q = placeOne();
    // A block with two output-enable terms; every macrocell may use both, and
    // term 1 serves the signal's output-enable group 0.
    Data_Collection set;
    // groups[0] gets one entry for each of the two terms. groups[1] gets one list per macrocell,
    // each naming terms 0 and 1.
    set.groups[0].assign(2, Int_Array(engine.reporter));
    for (int m = 0; m < block(0).macrocellCount(); ++m) {
        set.groups[1].emplace_back(engine.reporter);
        set.groups[1].back().set({0, 1});
    }
    // set is moved from and must not be used again. oeIndex 0 reaches it only if oeData was empty
    // before.
    engine.device->oeData.push_back(std::move(set));
    block(0).oeIndex = 0;
    // Indexed by term: term 0 serves no group, hence -1, and term 1 serves group 0.
    block(0).oeSlotTerm = {-1, 0};
    q->oeKey = 5;
    q->oeEntry = 0;
    std::string out;
    writeClusterTable(engine, block(0), out, 0);
    EXPECT_NE(out.find("|   +- OE PT key"), std::string::npos);
    EXPECT_NE(out.find("|   |  Blk OE PTs"), std::string::npos);
    const std::string own = lineStarting(out, formatText("%2d|", q->curNode));
    // Entry 0 and key 5 of Q give "0 =>  5". Term 1 stands in parentheses because its slot holds
    // that same entry 0, while term 0 stays plain. A free macrocell has no entry, so its row shows
    // dashes and both terms plain.
    EXPECT_NE(own.find("  0 =>  5 |  0 ( 1)"), std::string::npos) << own;
    const std::string free = lineStarting(out, formatText("%2d|", q->curNode == 0 ? 1 : 0));
    EXPECT_NE(free.find(" -  => -  |  0   1 "), std::string::npos) << free;
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ReportTableTest, CapacityTableHasARowPerMacrocellAndLeavesTheBlockAsItWas) {
    const EqSignal *q = placeOne();
    for (bool trial : {false, true}) {
        engine.switches.bits[15] = trial;
        // Copied by value on each pass; a reference would change along with the block and hide any
        // difference.
        const std::vector<MacrocellSlot> before = block(0).macrocells;
        std::string out;
        int16_t unused = 0;
        block(0).writeMaxPtTable(out, 0, 1, 0, unused);
        EXPECT_NE(out.find("< Block [A] >\tMaximum PT Capacity"), std::string::npos);
        const std::string own = lineStarting(out, formatText("%2d|", q->curNode));
        EXPECT_NE(own.find("| 3      |=> can support up to ["), std::string::npos) << own;
        for (int m = 0; m < block(0).macrocellCount(); ++m)
            EXPECT_NE(lineStarting(out, formatText("%2d|", m)), "") << m;
        ASSERT_EQ(block(0).macrocells.size(), before.size());
        for (size_t m = 0; m < before.size(); ++m) {
            EXPECT_EQ(block(0).macrocells[m].signal, before[m].signal);
            EXPECT_EQ(block(0).macrocells[m].clusterOwner1, before[m].clusterOwner1);
        }
        std::string none;
        block(1).writeMaxPtTable(none, 1, 1, 0, unused);
        EXPECT_EQ(none, "");
    }
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ReportTableTest, PlacementTableShowsNotApplicableForAnEmptyBlock) {
    placeOne();
    std::string out;
    int32_t inputs = 0, placed = 0;
    writeDetailReport(engine, out, 10, "", "", inputs, placed, 1);
    // The first line starting with " B" is taken. Block B has nothing to place, so there is no
    // ratio and the column reads n/a, while block A with 1 of 1 shows 100%.
    const std::string rowB = lineStarting(out, " B");
    EXPECT_NE(rowB.find("|  0 |  0 =>  n/a |"), std::string::npos) << rowB;
    const std::string rowA = lineStarting(out, " A");
    EXPECT_NE(rowA.find("|  1 |  1 => 100% |"), std::string::npos) << rowA;
}

TEST_F(ReportTableTest, APartitionWithoutSignalsStillGetsItsReport) {
    // A count of 0 still produces t.prd. Its lines end in CR LF, so the texts searched for must
    // contain both characters.
    placeAndRoute(engine, head, 0);
    const std::string prd = work.read("t.prd");
    EXPECT_NE(prd.find("\r\n\t==> Design unplaced and/or unrouted\r\n\r\nWarning: {No equations in design}"),
              std::string::npos)
        << prd;
    EXPECT_NE(prd.find("\r\n#$ Warnings or errors $#\r\n"), std::string::npos);
    EXPECT_EQ(prd.find("Signal Fanout Table"), std::string::npos);
    EXPECT_EQ(fresh(), Lines{"7500 No equations in design"});
}

TEST_F(ReportTableTest, BlockCountersAndContentKinds) {
    placeOne();
    int16_t n = -1;
    // The result points at the device's own vector, not at a copy, and n receives the block count.
    // The unknown kind 12 gives a null pointer and sets n to 0.
    EXPECT_EQ(blockCounters(engine, 10, n), &engine.device->blockToPlace);
    EXPECT_EQ(n, engine.device->blockCount());
    EXPECT_EQ(blockCounters(engine, 11, n), &engine.device->blockUnplaced);
    EXPECT_EQ(blockCounters(engine, 9, n), &engine.device->blockSearchState);
    EXPECT_EQ(blockCounters(engine, 12, n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(blockHasContent(engine, block(0), 0, 0), 1);
    EXPECT_EQ(blockHasContent(engine, block(1), 1, 1), 0);
    // An unknown kind answers 0 just as an empty block does; only the logged RES_U tells them
    // apart.
    EXPECT_EQ(blockHasContent(engine, block(0), 3, 0), 0);
    EXPECT_EQ(fresh(), (Lines{"7500 SRY[12]", "7500 RES_U"}));
}

// Indexes out of range are named with their tags, formatted only then.
TEST_F(ReportTableTest, NodePinTableNamesABadOutputListAndABadPin) {
    const EqSignal *q = placeOne();
    MacrocellSlot &slot = block(0).macrocells[static_cast<size_t>(q->curNode)];
    const int lists = static_cast<int>(engine.device->outputSwitchLists.size());
    const int pins = engine.device->pinCount();
    // Both values are kept so that one bad index is present at a time. The output class is
    // restored before the pin is changed, which gives each call its own pair of messages.
    const int16_t outputClass = slot.outputClass, pin = slot.pin;
    std::string out;
    slot.outputClass = static_cast<int16_t>(lists);
    writeNodePinTable(engine, block(0), out, 0);
    slot.outputClass = outputClass;
    // With 84 pins this is index 86, reported as [86:0:84].
    slot.pin = static_cast<int16_t>(pins + 2);
    writeNodePinTable(engine, block(0), out, 0);
    slot.pin = pin;
    EXPECT_EQ(fresh(), (Lines{formatText("7502 [%d:0:%d]", lists, lists), formatText("7500 NdPRPT [%d]", lists),
                              formatText("7502 [%d:0:%d]", pins + 2, pins), formatText("7500 MXP [%d]", pins + 2)}));
}

TEST_F(ReportTableTest, TheDeviceTitleCutsOnlyTheFileName) {
    // The directory names contain dots too: cutting at the first dot would leave only "/home/u/".
    // A name without an extension comes back whole.
    EXPECT_EQ(devFileBase("/home/u/.voskan/VOSK835.dev"), "/home/u/.voskan/VOSK835");
    EXPECT_EQ(devFileBase("C:\\VOSK.D\\VOSK755.dev"), "C:\\VOSK.D\\VOSK755");
    EXPECT_EQ(devFileBase("VOSK865"), "VOSK865");
}

} // namespace
} // namespace vosk::test
