// The failure sections and the signal summary's rows for unfinished fits,
// on fits made by hand.
#include "tests/unit/report/report_fixture.h"

#include <cstring>

#include "fitter/output/report/report_text.h"

namespace vosk::test {
namespace {

// y3 is the one output with a pin number, 8; y1 and y2 carry none. The tests use this difference
// when they choose which signal fails.
const char *const kFreeDesign = R"(#ZAQ DEVICE VOSK835
#ZAQ PIN a:2 b:3 y1 y2 y3:8
.type f
.i 2
.o 3
.ilb a b
.ob y1 y2 y3
.phase 111
.p 2
11 110
1- 001
.e
)";

// Each test fills fit_ by hand with just the fields its section reads, then calls report() with a
// run status and searches the text. No fitter runs, so a percentage or row follows from the
// numbers set in the test and can be checked on paper.
class Failure : public ReportFixture {
protected:
    // The design is loaded before fit_ is sized, because the pin count comes from the device that
    // the load puts in loaded_.
    void SetUp() override {
        ReportFixture::SetUp();
        load("free.pla", kFreeDesign);
        fit_.size(8, loaded_->dev->pinCount(), 16);
    }
    // The first entry with the name wins and entries without a name are skipped. A name the design
    // does not have, such as "zeta" or "node7", gives kNoIndex, which lets the tests add signals
    // the design never declared.
    uint16_t pinNodeIndex(const char *name) {
        uint16_t found = kNoIndex;
        forEachValid(loaded_->design.pins, [&](uint16_t i, PinNode &p) {
            if (p.name && std::string(p.name) == name && found == kNoIndex)
                found = i;
        });
        return found;
    }
    // Block -1 stands for a signal not yet partitioned; blocks count from 0, which the report
    // prints as A.
    ReportSignal signal(const char *name, int16_t type, int16_t block) {
        ReportSignal s;
        s.name = name;
        s.type = type;
        s.block = block;
        s.designIndex = pinNodeIndex(name);
        return s;
    }
    // The result starts with from and stops just before to. The search for to begins at from, so
    // an earlier "VOSK835" in the text cannot end the cut too soon. If either string is missing
    // the result is empty, and the comparison fails instead of substr throwing.
    static std::string between(const std::string &text, const std::string &from, const std::string &to) {
        const size_t a = text.find(from);
        const size_t b = text.find(to, a);
        return a == std::string::npos || b == std::string::npos ? "" : text.substr(a, b - a);
    }
};

// The names are added out of order to show that the list of remaining signals is sorted. It goes
// two to a row, right-aligned to end at columns 35 and 71. Inputs a and b are also in block -1 but
// are left out of it, and so is y3, which has a block.
TEST_F(Failure, PartitioningFailureNamesTheSignalItsReasonsAndWhatRemains) {
    fit_.add(signal("a", INPUT_SIG, -1), 1);
    fit_.add(signal("b", INPUT_SIG, -1), 2);
    for (const char *name : {"zeta", "beta", "y2", "alpha"})
        fit_.add(signal(name, OUT_SIG, -1));
    ReportSignal buried = signal("node7", INTR_SIG, -1);
    // The pair is given as an index into pinNodeNames, where entry 4 is "y3"; this prints as
    // "node7 pair y3".
    buried.pairIndex = 4;
    fit_.add(buried);
    fit_.add(signal("y3", OUT_SIG, 0), 7);
    fit_.pinNodeNames = {"", "", "", "", "y3"};
    fit_.failure.designIndex = pinNodeIndex("y2");
    // One mask per block, each set bit giving a reason. The two bits of 0x021 give block A's two
    // reasons, the zero leaves block B out, and 0x210 gives block C's two. The cluster line under
    // block A takes its 3 from clusters["y2"] and its 1 from availableClusterCounts[0].
    fit_.failure.conflicts = {0x021, 0, 0x010 | 0x200};
    fit_.clusters["y2"] = 3;
    fit_.availableClusterCounts[0] = 1;
    fit_.placed = 3;
    const std::string text = lf(report(1));
    EXPECT_EQ(between(text, "* PARTITIONING", "\n\nVOSK835"),
              "* PARTITIONING FAILURE REPORT *\n*******************************\n"
              "Signal 'y2' cannot be placed in any block partition\nfor the following reasons:\n"
              "BLOCK A - \n     SET equation does not fit in the block.\n"
              "     PRODUCT TERM does not fit in the block.\n"
              "        Insufficient clusters.  It requires 3 but only 1 available.\n"
              "BLOCK C - \n     Block FANIN LIMIT ( 33 ) exceeded.\n"
              "     Cannot satisfy product term requirements of the block.\n"
              "\nThe following signals remain to be partitioned\n( excluding pins used only as inputs )\n" +
                  std::string(30, ' ') + "alpha" + std::string(32, ' ') + "beta\n" + std::string(22, ' ') +
                  "node7 pair y3" + std::string(34, ' ') + "y2\n" + std::string(31, ' ') + "zeta");
    // 3 placed of 8 signals, none of them a global clock.
    EXPECT_NE(text.find("Partitioning  37% - Completed\nPlacement      0% - Completed\n"), std::string::npos);
    // The summary lists the unpartitioned signals with block '?'.
    EXPECT_NE(text.find("              y2    Pin     ?     ?  .   .   output  --------\n"), std::string::npos);
    EXPECT_NE(text.find("           node7   Node     ?    ??  .   .   buried  --------\n"), std::string::npos);
    EXPECT_NE(text.find("           Logic Macrocells"), 0u);
}

TEST_F(Failure, PreplacedOrUnnamedFailingSignals) {
    fit_.add(signal("y3", OUT_SIG, -1));
    fit_.failure.designIndex = pinNodeIndex("y3");
    fit_.failure.conflicts = {0x008, 0x008};
    std::string text = lf(report(1));
    EXPECT_NE(text.find("Grouped or preplaced signal 'y3' cannot be partitioned in specified block\nfor the following "
                        "reasons:\nBLOCK A - \n     OUTPUT PIN does not fit in the block.\nBLOCK B - \n"),
              std::string::npos);
    EXPECT_NE(text.find("Partitioning   0% - Completed"), std::string::npos) << "nothing placed";

    // The conflicts stay as they were, so the index alone replaces the name with the placeholder
    // and brings back the plain wording in place of "Grouped or preplaced".
    fit_.failure.designIndex = -1;
    text = lf(report(1));
    EXPECT_NE(text.find("Signal '< INFORMATION NOT AVAILABLE >' cannot be placed in any block partition\n"),
              std::string::npos);
}

// The first report has every counter at zero, so the percentage would divide by zero; 0% is
// expected. The second sets the counters and expects a real figure from the same fit.
TEST_F(Failure, PlacementFailureShowsTheReasonAndItsFigure) {
    fit_.add(signal("y3", OUT_SIG, 0), 7, loaded_->dev->macrocellNode(0, 3));
    fit_.reason = "No further placements";
    fit_.routed = 0;
    std::string text = lf(report(2));
    EXPECT_NE(text.find("* PLACEMENT FAILURE REPORT *\n****************************\nNo further placements\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("Placement      0% - Completed"), std::string::npos) << "no inputs, no counters";

    fit_.counts.inputSignals = 2;
    fit_.counts.inputSignalsOnPins = 1;
    fit_.counts.toPlace[0] = 4;
    fit_.counts.unplaced[0] = 2;
    text = lf(report(2));
    EXPECT_NE(text.find("Placement     50% - Completed"), std::string::npos) << "(1 + 4 - 2) x 100 / (2 + 4)";
    // The "Unusable" heading appears for this status, while the partitioning failure report leaves
    // that part of the heading blank.
    EXPECT_NE(text.find("Unusable  1PT   >1PT"), std::string::npos);
}

TEST_F(Failure, RoutingFailureListsEachUnroutedBlockOfEachSignal) {
    ReportSignal s = signal("y1", OUT_SIG, 0);
    // A block is listed only where both arrays are nonzero at its index. Block B is marked
    // unrouted but has no fanout, and block D has fanout but is not marked, so y1 is reported for
    // A and C alone. For y3, index 7 is block H.
    s.fanout = {1, 0, 2, 1, 0, 0, 0, 0};
    s.unrouted = {1, 1, 1, 0, 0, 0, 0, 0};
    fit_.add(s, 5);
    ReportSignal t = signal("y3", OUT_SIG, 1);
    t.fanout = {0, 0, 0, 0, 0, 0, 0, 3};
    t.unrouted = {0, 0, 0, 0, 0, 0, 0, 1};
    fit_.add(t, 7);
    fit_.routed = 60;
    fit_.timeLimit = true;
    const std::string text = lf(report(2));
    EXPECT_NE(text.find("* ROUTING FAILURE REPORT *\n**************************\n"
                        "Reason(s): Not enough routing resources.\n           Time limit expired.\n"
                        "y1 can not be routed to block A\ny1 can not be routed to block C\n"
                        "y3 can not be routed to block H\n\n\nVOSK835"),
              std::string::npos);
    EXPECT_NE(text.find("Routing       60% - Completed"), std::string::npos);
    fit_.timeLimit = false;
    EXPECT_EQ(lf(report(2)).find("Time limit"), std::string::npos);
}

TEST_F(Failure, ResourceRowsOverAndUnderTheirTotals) {
    // Five pin signals in block A's eight I/O pins but 70 used array inputs
    // of its 33, on a device whose input-only pins all carry signals.
    for (int i = 0; i < 5; ++i)
        fit_.add(signal("y1", OUT_SIG, 0), -1);
    // The total is 8 blocks x 33 inputs = 264. With 300 used, 264 - 300 = -36 are left and 300 x
    // 100 / 264 truncates to 113, so the row must keep a negative remainder and a percentage above
    // 100.
    fit_.usedArrayInputs[0] = 300;
    const std::string text = lf(report(4));
    EXPECT_NE(text.find("Central Switch Matrix Outputs   264      300    -36    -->   113%\n"), std::string::npos);
    EXPECT_NE(text.find("              y1    Pin     A     ?  .   .   output  --------\n"), std::string::npos)
        << "a partitioned pin signal on no pin";
}

TEST_F(Failure, TooManyPinSignalsInABlockGive9001) {
    // Nine signals are one more than the eight I/O pins of block A.
    for (int i = 0; i < 9; ++i)
        fit_.add(signal("y1", OUT_SIG, 0), -1);
    const std::string text = lf(report(4));
    // The message is logged while the report is being written, so the log is read after report()
    // returns. Other messages may be there too, hence the search for the number.
    bool seen = false;
    for (const std::string &m : log_->messages())
        seen = seen || m.compare(0, 4, "9001") == 0;
    EXPECT_TRUE(seen);
    EXPECT_EQ(text.find("    Pin     A"), std::string::npos) << "the block's pin rows keep only their pins";
    EXPECT_NE(text.find("%%% Fitting process is unsuccessful %%%"), std::string::npos);
}

} // namespace
} // namespace vosk::test

namespace vosk::test {
namespace {

// The first two nodes have the same type and the same partner, so only the name separates
// "implied" from "opair". Without a partner the kind is "buried", and the input register type
// gives "ipair".
TEST_F(Failure, NodeKindsAndTheXorColumnOfTheSignalSummary) {
    const device &dev = *loaded_->dev;
    ReportSignal pin = signal("y1", OUT_SIG, 0);
    // y1 goes in first because the nodes need the index add() returns as their partner.
    const int y1 = fit_.add(pin, 4);
    struct Node {
        const char *name;
        int16_t type;
        bool partner;
        const char *kind;
    } nodes[] = {
        {"RN_y1", INTR_SIG, true, "implied"},
        {"mine", INTR_SIG, true, "opair"},
        {"alone", INTR_SIG, false, "buried"},
        {"latch", R_INP_SIG, false, "ipair"},
    };
    int cell = 0;
    for (const Node &n : nodes) {
        ReportSignal s = signal(n.name, n.type, 0);
        if (n.partner)
            s.partner = int16_t(y1);
        // The cell counter advances only for macrocell nodes, so the first three take macrocells
        // 0, 1 and 2 and the latch takes none.
        const int node = n.type == R_INP_SIG ? dev.inputRegisterNode(0, 1) : dev.macrocellNode(0, uint16_t(cell++));
        fit_.add(s, -1, node);
    }
    // With the same state in every entry, a "." in the column shows that no state was used for
    // that row, not that a different one was read.
    fit_.cellStates.assign(256, 1u << 10); // XOR "G" wherever a state is read
    for (const uint16_t status : {uint16_t(5), uint16_t(4)}) {
        const std::string text = lf(report(status));
        for (const Node &n : nodes) {
            std::string row;
            appendRight(row, n.name, 16);
            // The leading newline ties the match to the start of a row. In that row the name fills
            // columns 0-15, the XOR column 38-41 and the kind 42-50, so "buried" is expected after
            // 9 - 6 = 3 blanks.
            const size_t at = text.find("\n" + row + "   Node");
            ASSERT_NE(at, std::string::npos) << n.name;
            const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
            EXPECT_EQ(line.substr(42, 9), std::string(9 - std::strlen(n.kind), ' ') + n.kind) << line;
            // Only a macrocell the signal sits on has a fuse-form state: the
            // paired nodes sit on none, an input register has no XOR.
            const bool xorShown = status == 5 && std::string(n.name) == "alone";
            EXPECT_EQ(line.substr(38, 4), xorShown ? "   G" : "   .") << line;
        }
    }
}

TEST_F(Failure, PartitioningFailureSummariesShowClustersAndNoCellCounts) {
    fit_.add(signal("y3", OUT_SIG, 0), 7);
    // The used macrocells follow from these counts: 10 + 7 x 16 = 122 are available, 128 - 122 = 6
    // are used, and 600 / 128 truncates to 4%. Block A's 10 is also the last figure of its row.
    fit_.availableClusterCounts = {10, 16, 16, 16, 16, 16, 16, 16};
    // The three entries are block A's fanin of 3 and, as the other blocks have none, also the 3
    // used switch matrix outputs out of 264.
    fit_.fanin[0] = {0, 1, 2};
    const std::string text = lf(report(1));
    EXPECT_NE(text.find("Logic Macrocells                128        6    122    -->     4%\n"
                        "  > 1 PT Macrocells              ..       ..     ..\n"
                        "  1 PT Macrocells                ..       ..     ..\n"
                        "  Unusable Macrocells            ..       ..     ..\n"),
              std::string::npos);
    EXPECT_NE(text.find("Central Switch Matrix Outputs   264        3    261    -->     1%\n"), std::string::npos);
    EXPECT_NE(text.find("          Fanin    PTs    Pins   Reg   Used           1PT   >1PT  available\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nBlock A      3      0      1      0      1     ..     ..     ..     10\n"),
              std::string::npos);
    EXPECT_EQ(text.find("> Four rightmost columns"), std::string::npos);
}

TEST_F(Failure, NoInputRegistersNoRegisterColumn) {
    load("plain.pla", readWhole(kSourceDir + "examples/halfadd755.pla"));
    // SetUp sized and filled fit_ for the other design's device, so it is replaced before
    // placeByHand() works on the newly loaded one.
    fit_ = HandFit();
    placeByHand();
    const std::string text = lf(report(5));
    EXPECT_NE(text.find("\nMaximum     33     80     16            ..     ..         16        16\n"),
              std::string::npos);
    EXPECT_NE(text.find("                  Logic   I/O       "), std::string::npos);
    EXPECT_NE(text.find("\nBlock A      "), std::string::npos);
    const size_t row = text.find("\nBlock B ");
    ASSERT_NE(row, std::string::npos);
    // The offset skips the newline (1), "Block B" (7) and the Fanin, PTs and Pins columns (3 x 7 =
    // 21), which leaves the 7 characters of the Reg column.
    EXPECT_EQ(text.substr(row + 1 + 7 + 21, 7), "       ") << "one blank in the Reg column";
}

} // namespace
} // namespace vosk::test
