// The placement file of a placed design, read back by the "+P" reader: a
// design without pin numbers gets every pin of the first run.

#include "tests/unit/jedec/jedec_test_support.h"

namespace vosk::jedectest {
namespace {

// Takes a small registered design through parsing, normalizing, assembly and JEDEC writing, then
// parses it again with most of its numbers removed and expects the same numbers back. The read
// helper builds a new parsed_ and dsgn_ for each pass, so no number carries over in memory. The
// passes meet only in the scratch directory dir_, where the second needs the first.plc that the
// first left there.
const char *const kCounter = "#ZAQ DEVICE VOSK835\n#ZAQ PIN clk:20 rst:2 q0:3 q1:4 q2:5 q3:7 en-:8 spare:9\n"
                             "#ZAQ NODE t:40\n"
                             ".type f\n.i 7\n.o 13\n.ilb clk rst en q0.FB q1.FB q2.FB q3.FB\n"
                             ".ob q0.D q1.D q2.D q3.D q0.C q1.C q2.C q3.C q0.RE q1.RE q2.RE q3.RE t\n"
                             ".p 7\n"
                             "---0--- 1~~~~~~~~~~~~\n--1-0-- ~1~~~~~~~~~~~\n--1--0- ~~1~~~~~~~~~~\n"
                             "--1---0 ~~~1~~~~~~~~~\n1------ ~~~~1111~~~~~\n-1----- ~~~~~~~~1111~\n"
                             "--11--- ~~~~~~~~~~~~1\n.e\n";

class PlacementFileTest : public JedecTest {
protected:
    void read(const std::string &text, bool withPlacement) {
        dir_.write("design.pla", text);
        parsed_ = std::make_unique<PLAdsgn>();
        parsed_->setHeader(PLAdsgn::kInputFileName, dir_ / "design.pla");
        if (withPlacement) {
            parsed_->options.optionWord2 |= OptionBlock::kPlacementFromFile;
            parsed_->options.placementFileName = dir_ / "first.plc";
        }
        PLAinput reader;
        ASSERT_EQ(readPlaFile(reader, *parsed_), 0);
        runPla2db(*parsed_, test::runTreeDevice(835));
        dsgn_ = std::make_unique<logicalDsgn>();
        test::normalizeDesign(*dsgn_, *parsed_, test::runTreeDevice(835), true, nullptr, nullptr);
    }
    // A name the parser does not know gives 0xFFFF, which no expected number equals, so a lost pin
    // shows as a failed comparison instead of a null dereference.
    uint16_t pinNumber(const char *name) {
        PinNode *p = nullptr;
        parsed_->pins.find(name, &p);
        return p ? p->number : 0xFFFF;
    }
};

TEST_F(PlacementFileTest, PlacementReadBackKeepsEveryPinAndNode) {
    read(kCounter, false);
    EXPECT_EQ(msgSys().errorCount(), 0) << ::testing::PrintToString(messages());
    const device &dev = test::runTreeDevice(835);
    // What place and route would do: each registered pin's macrocell is the
    // pin's own cell.
    forEachObject(*dsgn_, [&](uint16_t, placeObj &p) {
        // Pins without a macrocell and pins that are not I/O pins are passed over. Each position
        // steps two cells: q1 on pin 4 has position 1, so it gets macrocell 2, which is node 4,
        // the last number of q1:4:4 in the NOTE below.
        if (p.isPin() && p.macrocell() && dev.isIoPin(p.number()))
            p.macrocell()->setNumber(
                dev.macrocellNode(dev.blockOfIoPin(p.number()), uint16_t(2 * dev.ioPinPosition(p.number()))));
    });
    // No column of the design uses spare, so it stands for the unused pin that both output files
    // must still list.
    PinNode *spare = nullptr;
    parsed_->pins.find("spare", &spare);
    ASSERT_NE(spare, nullptr);
    spare->flags |= PinNode::kDeclared | PinNode::kDiscarded; // as the unreferenced-pin check marks it
    parsed_->setHeader(PLAdsgn::kJedecFileName, dir_ / "first.JED");
    parsed_->setHeader(PLAdsgn::kDesignFileName, dir_ / "first.x.pla");
    messages();
    asm_fuse_form &f = assemble(dev);
    const bool kept = writeJedecFile(f, kBanner);
    ASSERT_TRUE(kept) << ::testing::PrintToString(messages());
    const std::string plc = dir_.read("first.plc"), jed = dir_.read("first.JED");
    EXPECT_EQ(test::readJedecText(jed).error, "");
    EXPECT_NE(plc.find("; Source file " + (dir_ / "first.x.pla") + "\r\n"), std::string::npos);
    EXPECT_NE(plc.find("\r\nPin   3  q0 Reg  ; S6=1  S9=1  Pair 2\r\n"), std::string::npos) << plc;
    // The header's en- becomes /en in the placement file, stays en- in the NOTE and is looked up
    // as plain en after the second read.
    EXPECT_NE(plc.find("\r\nPin   8  /en\r\n"), std::string::npos) << plc;
    EXPECT_NE(plc.find("\r\nNode  40  t"), std::string::npos) << plc;
    EXPECT_NE(plc.find("; Unused Pins & Nodes\r\n; spare \r\n"), std::string::npos) << plc;
    // A NOTE PINS line closes after the entry that passes 55 characters,
    // without a blank before its "*"; the last one keeps its blank.
    EXPECT_NE(jed.find("\r\nNOTE PINS clk:20 rst:2 q0:3:2 q1:4:4 q2:5:6 q3:7:8 en-:8*\r\nNOTE PINS spare:9 *\r\n"),
              std::string::npos)
        << jed.substr(jed.find("NOTE Table of pin"), 300);

    std::string second = kCounter;
    // The count 38 is the exact length of the text searched for and must change with it. spare:9
    // keeps its number, so it is not among the names checked below.
    second.replace(second.find("clk:20 rst:2 q0:3 q1:4 q2:5 q3:7 en-:8"), 38, "clk rst q0 q1 q2 q3 en-");
    second.replace(second.find("t:40"), 4, "t");
    read(second, true);
    for (auto [name, number] : std::vector<std::pair<const char *, uint16_t>>{
             {"clk", 20}, {"rst", 2}, {"q0", 3}, {"q1", 4}, {"q2", 5}, {"q3", 7}, {"en", 8}, {"t", 40}})
        EXPECT_EQ(pinNumber(name), number) << name;
}

} // namespace
} // namespace vosk::jedectest
