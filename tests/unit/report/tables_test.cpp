// The tabular information and the per-block tables, on fits made by hand.
#include <sstream>

#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/report/cell_state_word.h"
#include "tests/unit/report/report_fixture.h"

namespace vosk::test {
namespace {

// A clock on a clock pin, an input on a dedicated pin, an input on an I/O
// pin, and a registered and a combinatorial output preplaced in block A.
const char *const kBlockA = R"(#ZAQ DEVICE VOSK835
#ZAQ PIN clk:20 a:2 b:3 q:4 y:5
.type f
.i 3
.o 3
.ilb clk a b
.ob q.D q.C y
.phase 111
.p 3
-11 1~~
1-- ~1~
-1- ~~1
.e
)";

// Adds one small design and helpers that cut single tables or rows out of the report. They look
// for LF line ends, so the report has to go through lf() first. Tests load the design, then change
// the fit or the design by hand, then write the report; loading again would replace the design
// they changed.
class Tables : public ReportFixture {
protected:
    void loadBlockA() {
        load("blocka.pla", kBlockA);
        placeByHand();
    }
    // The section from the line holding from up to the next blank line.
    static std::string section(const std::string &text, const std::string &from) {
        // The result begins at the text searched for, not at the start of its line, and is empty
        // when that text is missing.
        const size_t a = text.find(from);
        if (a == std::string::npos)
            return "";
        const size_t b = text.find("\n\n", a);
        // The + 1 keeps the line end of the last row and leaves out the empty line after it.
        // Without an empty line the rest of the report is returned.
        return text.substr(a, b == std::string::npos ? std::string::npos : b - a + 1);
    }
    // The whitespace-separated words of the line that starts with head.
    static std::vector<std::string> words(const std::string &text, const std::string &head) {
        // The line end in front ties the head to the start of a line. Callers add a blank, as in
        // "A2 ", so that a longer name with the same beginning does not match.
        const size_t a = text.find("\n" + head);
        std::vector<std::string> out;
        if (a == std::string::npos)
            return out;
        // On a last line without an end, find gives npos and the length becomes huge, which substr
        // cuts to the rest of the text.
        std::istringstream line(text.substr(a + 1, text.find('\n', a + 1) - a - 1));
        for (std::string w; line >> w;)
            out.push_back(w);
        return out;
    }
    int signalNamed(const std::string &name) {
        for (size_t k = 0; k < fit_.signalRecords->size(); ++k)
            if ((*fit_.signalRecords)[k].name == name)
                return int(k);
        return -1;
    }
    placeObj *objectNamed(const std::string &name) {
        placeObj *found = nullptr;
        // The walk has no early exit, so the test of found keeps the first match. The pointer
        // leads into the loaded design and is good only until the next load.
        forEachObject(loaded_->normalized, [&](uint16_t, placeObj &o) {
            if (!found && loaded_->normalized.symbolName(o.symbol()) == name)
                found = &o;
        });
        return found;
    }
};

TEST_F(Tables, ABlockWithAClockAnInputAndTwoOutputs) {
    loadBlockA();
    const std::string text = lf(report(5));
    // A fanout is one character per block, the letter of the block reached or a dash: a feeds the
    // logic of block A, while clk reaches it only as a clock. Unused dedicated pins keep their
    // rows, filled with dots.
    EXPECT_EQ(section(text, "DEDICATED PINS"),
              "DEDICATED PINS\n"
              "                                          Logic             Clock\n"
              "Pin           Signal        Type          Fanout            Fanout\n"
              "|---------------------------------------------------------------------|\n"
              "  2                a       input          A-------          --------\n"
              " 20              clk     clk/inp          --------          A-------\n"
              " 41   ..............          ..          ........          ........\n"
              " 44   ..............          ..          ........          ........\n"
              " 62   ..............          ..          ........          ........\n"
              " 83   ..............          ..          ........          ........\n");
    EXPECT_EQ(section(text, "BLOCK A CLOCK MUX"), "BLOCK A CLOCK MUX \nBlock Clocks     Signal    Pin   Pol\n"
                                                  "|-----------------------------------|\n"
                                                  "Ck0                 clk     20    H\n"
                                                  "Ck1                 ...     ..    .\n"
                                                  "Ck2                 ...     ..    .\n"
                                                  "Ck3                 ...     ..    .\n");
    // The second word is not the package pin: y is on pin 5, yet its row A4 says 6, the figure
    // that the I/O pin table also shows beside pin 5. The combinatorial y has dots for clock, set
    // and reset.
    EXPECT_EQ(words(text, "A2 "),
              (std::vector<std::string>{"A2", "4", "q", "D/S", "1", "2", "P", "H", "P", "G", "G", "4", "--------"}));
    EXPECT_EQ(words(text, "A4 "),
              (std::vector<std::string>{"A4", "6", "y", "C/.", "1", "2", "P", "H", ".", ".", ".", "5", "--------"}));
    EXPECT_NE(text.find("\n  3  ...   ...                 b     input  A-------\n"
                        "  4    4   ...                 q    output  --------\n"
                        "  5    6   ...                 y    output  --------\n"),
              std::string::npos)
        << section(text, "BLOCK A I/O PINS");
    EXPECT_NE(text.find("\nmxA1                b         pin 3     mxA18"), std::string::npos);
    // Blocks without any logic get no tables at all.
    for (const char *other : {"BLOCK B ", "BLOCK C ", "BLOCK H "})
        EXPECT_EQ(text.find(other), std::string::npos) << other;
    EXPECT_EQ(text.find("* Global Clocks *"), std::string::npos) << "only after a partitioning failure";
}

TEST_F(Tables, CellStateColumnsOfACompleteFit) {
    loadBlockA();
    const int cell = 2; // q sits on macrocell A2
    // Bits 2 to 5 pick the clock: 0 prints P, 1 to 4 print Ck0 to Ck3, and 15 a dot. Bit 10 turns
    // the first column from P to G. With bit 1 set, set and reset use B0 and B1, otherwise a
    // single P and a G; bit 0 swaps the two. Without bits 16 and 17 both print G.
    struct Case {
        uint32_t state;
        std::vector<std::string> xorPolClkSetRes;
    } cases[] = {
        {0x3 | 1u << 16 | 1u << 17, {"P", "H", "P", "B1", "B0"}},
        {0x3, {"P", "H", "P", "G", "G"}},
        {0x2 | 1u << 16 | 1u << 17, {"P", "H", "P", "B0", "B1"}},
        {0x2, {"P", "H", "P", "G", "G"}},
        {0x1 | 1u << 16, {"P", "H", "P", "G", "P"}},
        {0x1, {"P", "H", "P", "G", "G"}},
        {1u << 16, {"P", "H", "P", "P", "G"}},
        {1u << 2 | 1u << 10, {"G", "H", "Ck0", "G", "G"}},
        {4u << 2, {"P", "H", "Ck3", "G", "G"}},
        {15u << 2, {"P", "H", ".", "G", "G"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // Clears the state of the previous case before the new one is set.
        fit_.cellStates.assign(256, 0);
        fit_.cellStates[cell] = c.state;
        const std::vector<std::string> w = words(lf(report(5)), "A2 ");
        ASSERT_EQ(w.size(), 13u);
        // Words 6 to 10 of the row are the five columns under test. The polarity stays H through
        // all the states, so it does not follow this word.
        EXPECT_EQ(std::vector<std::string>(w.begin() + 6, w.begin() + 11), c.xorPolClkSetRes);
    }
    // With status 4 the state word is ignored: its four columns turn to dots although bits are
    // set, and only the polarity remains.
    fit_.cellStates[cell] = 0x3 | 1u << 16 | 1u << 10;
    const std::vector<std::string> w = words(lf(report(4)), "A2 ");
    ASSERT_EQ(w.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(w.begin() + 6, w.begin() + 11),
              (std::vector<std::string>{".", "H", ".", ".", "."}))
        << "no fuse map: no state";
}

TEST(CellStateWord, TheFuseFormsRecordInItsBits) {
    // Both clock choices start at 15, the value that the macrocell table prints as a dot.
    EXPECT_EQ(cellStateWord(CellState{}), 2u | 15u << 2 | 15u << 6 | 1u << 10) << "as constructed";
    CellState c;
    // The fields get different values so that a swap of two shows: fuseD lands in bit 0,
    // clockChoice 3 in bits 2 to 5, inputRegClockChoice 2 from bit 6, fuseB in bit 11, and
    // termCount 17 from bit 18.
    c.fuseD = 1;
    c.fuseC = 0;
    c.clockChoice = 3;
    c.inputRegClockChoice = 2;
    c.fuseA = 0;
    c.fuseB = 1;
    c.cellUse = 2;
    c.pinUse = 1;
    c.sharedTermAUsed = 1;
    c.sharedTermBUsed = 1;
    c.termCount = 17;
    EXPECT_EQ(cellStateWord(c),
              1u | 3u << 2 | 2u << 6 | 1u << 11 | 2u << 12 | 1u << 14 | 1u << 16 | 1u << 17 | 17u << 18);
}

TEST_F(Tables, FortyOneFanoutsTakeTwoLines) {
    std::string pins = "#ZAQ DEVICE VOSK865\n#ZAQ PIN a", ob;
    std::string rows;
    for (int i = 0; i < 41; ++i) {
        pins += " y" + std::to_string(i);
        ob += " y" + std::to_string(i);
        // Row i puts its single 1 in column i, with i marks before it and 40 - i after, 41 columns
        // in all. So a feeds 41 separate outputs, one more than a fanout line holds.
        rows += "1 " + std::string(size_t(i), '~') + "1" + std::string(size_t(40 - i), '~') + "\n";
    }
    load("wide.pla", pins + "\n.type f\n.i 1\n.o 41\n.ilb a\n.ob" + ob + "\n.phase " + std::string(41, '1') +
                         "\n.p 41\n" + rows + ".e\n");
    placeByHand();
    const std::string text = lf(report(5));
    const size_t head = text.find("\n             a:");
    ASSERT_NE(head, std::string::npos);
    // The search passes over the wrapped name lines, which have a colon where this line has its
    // brace.
    const size_t brace = text.find("\n              {", head);
    ASSERT_NE(brace, std::string::npos);
    const std::string first = text.substr(brace + 1, text.find('\n', brace + 1) - brace - 1);
    // Skips the line end after the first line and takes 17 characters: 14 blanks, a brace, the one
    // letter left over and the closing brace.
    const std::string second = text.substr(brace + 2 + first.size(), 17);
    // 14 blanks, the opening brace, 40 letters, 9 blanks between the groups of four and the
    // closing brace make 65.
    EXPECT_EQ(first.size(), 14u + 1 + 40 + 9 + 1) << first;
    for (size_t g = 1; g < 10; ++g)
        EXPECT_EQ(first[15 + g * 5 - 1], ' ') << "a blank after every fourth letter";
    EXPECT_EQ(first.back(), '}');
    EXPECT_EQ(second.substr(0, 15), std::string(14, ' ') + "{");
    EXPECT_EQ(second.substr(16, 1), "}");
}

TEST_F(Tables, InvalidFanoutEntriesKeepTheBracesAndAnEmptyListIsAnEmptyLine) {
    loadExample("counter4.pla");
    placeByHand();
    placeObj *rst = objectNamed("rst");
    ASSERT_TRUE(rst && rst->fanout());
    // The real entries are copied out first, because the same list is rewritten below. An index
    // with no object behind it stands at either end, so both places are tried.
    std::vector<uint16_t> items{999};
    items.insert(items.end(), rst->fanout()->items, rst->fanout()->items + rst->fanout()->count);
    items.push_back(998);
    setIndexItems(*rst->fanout(), items.data(), uint16_t(items.size()));
    std::string text = lf(report(5));
    // The invalid entries add neither a name nor a letter: four names and four letters remain.
    EXPECT_NE(text.find("           rst:             q0             q1             q2             q3\n"
                        "              {AAAA}\n         RN_q0:"),
              std::string::npos);

    const uint16_t none = 999;
    // With nothing but an invalid entry even the head rst: is missing, and just an empty line
    // stands in its place.
    setIndexItems(*rst->fanout(), &none, 1);
    text = lf(report(5));
    EXPECT_NE(text.find("|---------------------------------------------------------------------------|\n"
                        "\n         RN_q0:"),
              std::string::npos);
}

// Both dreg and the register of q have a single destination, so neither needs a wrapped list. The
// heading has to come before dreg, the first such entry, and must not be repeated before RN_q.
TEST_F(Tables, ASingularEntryFromAnInputRegisterListComesUnderItsHeading) {
    // The input register dreg feeds only q; q's register feeds t.
    load("single.pla", "#ZAQ DEVICE VOSK845\n#ZAQ PIN clk:13 d:6/dreg q:7 t:8\n#ZAQ NODE dreg\n.type f\n.i 4\n.o 6\n"
                       ".ilb clk d dreg.FB q.FB\n.ob dreg.D dreg.C q.D q.C t.D t.C\n.phase 111111\n.p 4\n"
                       "1--- ~1~1~1\n-1-- 1~~~~~\n--1- ~~1~~~\n---1 ~~~~1~\n.e\n");
    placeByHand();
    const std::string text = lf(report(5));
    EXPECT_NE(text.find("\n\nBlock A singular list\n          dreg:              q\n          RN_q:              t\n"),
              std::string::npos)
        << text.substr(text.find("Equations Where Used"), 600);
}

TEST_F(Tables, PartitioningFailureTables) {
    loadBlockA();
    fit_.clockPins = 4;
    // Pin 20 is written as 19 in the tables that count pins from zero, while
    // clockIndexOfPinNumbers takes the number itself.
    fit_.clockEntries[0] = {{19, 1}};
    fit_.clockIndexOfPins[19] = 0;
    fit_.clockIndexOfPinNumbers[20] = 0;
    fit_.pinNodeNames = {"b", "nobody"};
    // The fan-in holds positions in pinNodeNames, here b and nobody. After status 1 nothing has a
    // fixed place, so rows are labelled Ck? and mxA? instead of with numbers.
    fit_.fanin[0] = {0, 1};
    std::string text = lf(report(1));
    EXPECT_NE(text.find("\nBLOCK A CLOCK MUX (may be incomplete!)\nBlock Clocks     Signal    Pin   Pol\n"
                        "|-----------------------------------|\nCk?                 clk     20    H\n"
                        "Ck?                 ...     ..    .\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nmxA?                b         pin 3     mxA?              ...           ...\n"
                        "mxA?           nobody           ...     mxA?"),
              std::string::npos)
        << "a fan-in name without a signal record has no source";

    fit_.fanin[0].assign(34, 0); // one more than the block's 33 switch-matrix outputs
    // Drops the messages of the first report, so a 5048 found below comes from the overlong
    // fan-in.
    log_->fresh();
    text = lf(report(1));
    bool badValue = false;
    for (const std::string &m : log_->fresh())
        badValue = badValue || m.compare(0, 4, "5048") == 0;
    EXPECT_TRUE(badValue);
    // The table is left out altogether, not cut down to the 33 rows that would fit.
    EXPECT_EQ(text.find("BLOCK A LOGIC ARRAY FANIN"), std::string::npos);
}

TEST_F(Tables, GlobalClocksAfterAPartitioningFailureOnly) {
    loadBlockA();
    gclock *clock = nullptr;
    // Keeps the first valid clock record; if the design has none, slot 0 is filled in by hand
    // instead.
    forEachValid(loaded_->design.clocks, [&](uint16_t, gclock &c) { clock = clock ? clock : &c; });
    if (!clock)
        clock = &loaded_->design.clocks.at(0);
    clock->name = "clk";
    clock->setPinNumber(20);
    EXPECT_NE(lf(report(1)).find("\n*****************\n* Global Clocks *\n*****************\nSignal clk is placed at "
                                 "pin 20\n"),
              std::string::npos);
    EXPECT_EQ(lf(report(5)).find("* Global Clocks *"), std::string::npos);
    // A clock with pin number 0 is not listed, and since it is the one set up here, the title goes
    // too.
    clock->setPinNumber(0);
    EXPECT_EQ(lf(report(1)).find("* Global Clocks *"), std::string::npos);
}

TEST_F(Tables, AClockUsedInBothPolaritiesFillsTwoRows) {
    loadBlockA();
    // Code 1 gives two rows, high on Ck0 and low on Ck1.
    fit_.clockUse[0].clockCode[0] = 1;
    EXPECT_NE(lf(report(5)).find("Ck0                 clk     20    H\nCk1                 clk     20    L\n"),
              std::string::npos);
    // Code 3 keeps only the low clock. It stays on Ck1 although Ck0 is now free.
    fit_.clockUse[0].clockCode[0] = 3;
    EXPECT_NE(lf(report(5)).find("Ck0                 ...     ..    .\nCk1                 clk     20    L\n"),
              std::string::npos);
}

TEST_F(Tables, IoPinsInPinOrderThenASignalOnNoPin) {
    loadBlockA();
    // An output that belongs to block A but was given no pin, with one fanout entry for each of
    // the eight blocks.
    ReportSignal lost;
    lost.name = "lost";
    lost.type = OUT_SIG;
    lost.block = 0;
    lost.fanout.assign(8, 0);
    fit_.add(lost);
    const std::string table = section(lf(report(4)), "BLOCK A I/O PINS");
    std::vector<int> pins;
    std::istringstream lines(table);
    std::string line;
    // Three lines are passed over: the title, the column headings and the rule.
    std::getline(lines, line);
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty())
        pins.push_back(line.substr(0, 3) == "  ?" ? 0 : std::stoi(line.substr(0, 3)));
    // Pins from 7 on carry no signal but still have rows. The 0 stands for the question mark of
    // the signal without a pin, which must come last.
    EXPECT_EQ(pins, (std::vector<int>{3, 4, 5, 7, 8, 9, 10, 12, 0}));
    EXPECT_NE(table.find("  ?  ...   ...              lost    output  --------\n"), std::string::npos);
}

TEST_F(Tables, AnOddNumberOfSwitchMatrixOutputsGivesTheLeftColumnOneRowMore) {
    loadBlockA();
    const std::string table = section(lf(report(5)), "BLOCK A LOGIC ARRAY FANIN");
    // The 33 outputs split into 17 on the left and 16 on the right, so mxA0 stands beside mxA17,
    // mxA15 beside mxA32, and mxA16 alone.
    EXPECT_NE(table.find("\nmxA15             ...           ...     mxA32             ...           ...\n"
                         "mxA16             ...           ...\n"),
              std::string::npos)
        << table;
}

} // namespace
} // namespace vosk::test
