// The "+P" placement file reader and the "U=" unplace option.
#include "fitter/core/prep/placement_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pairing_fixture.h"

namespace vosk {
namespace {

namespace fs = std::filesystem;

// Runs each test in a scratch work directory, as the fitter runs in the
// design's directory.
class PlacementFileTest : public ::testing::Test {
protected:
    // The directory name joins the process id and the test's full name, so two tests, or two test
    // processes at once, don't share files. The working directory belongs to the whole process, so
    // the old one is kept for TearDown to restore.
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Names of parameterized and typed tests contain slashes, which would otherwise act as
        // path separators.
        for (char &c : name)
            if (c == '/')
                c = '_';
        dir_ = fs::temp_directory_path() / ("vosk_pair_" + std::to_string(::getpid()) + "_" + name);
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // Step out of the scratch directory before deleting it: once the current directory is
        // gone, current_path reports an error, and the next SetUp calls it.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    // Adds the CR by hand and opens the file in binary mode, so that the library doesn't translate
    // line ends itself. The stream is a temporary that closes at the end of its statement, so the
    // text is written out before a reader opens the file.
    static void writeFile(const std::string &name, const std::string &text, bool crlf = false) {
        std::string out;
        for (char c : text) {
            if (c == '\n' && crlf)
                out += '\r';
            out += c;
        }
        std::ofstream(name, std::ios::binary) << out;
    }

    // The design of the reader cases: pins A, B (7), C (9), a node N, the bus
    // D[1]..D[4] and thirty pins S0..S29 for a long GROUP line.
    static void buildDesign(test::DesignFixture &f) {
        // A starts with block 2 but no number, B and C with a number but no block. A case can thus
        // tell a value the reader set or cleared from one it left alone.
        f.pin("A", 0, 2);
        f.pin("B", 7);
        f.pin("C", 9);
        f.node("N");
        for (int i = 1; i <= 4; ++i)
            f.pin("D[" + std::to_string(i) + "]");
        for (int i = 0; i < 30; ++i)
            f.pin("S" + std::to_string(i));
    }

    // A null fileName leaves the options' file name as it is, which is how a bare "+P" is set up.
    static void read(test::DesignFixture &f, const char *fileName) {
        f.design.options.optionWord2 |= OptionBlock::kPlacementFromFile;
        if (fileName)
            f.design.options.placementFileName = fileName;
        PrepContext ctx = f.context();
        readPreplacementFile(ctx);
    }

    fs::path dir_, previous_;
};

// What a name must hold after the read. Number 0 means floating; block 0 means no block, and 1, 2
// and 3 stand for SEG_A, SEG_B and SEG_C.
struct Expect {
    const char *name;
    uint16_t number;
    uint8_t block;
};

// One file text and its outcome. The expect list holds just the names that tell something, but
// messages is compared as a whole, so an empty list demands that the reader reports nothing.
struct ReaderCase {
    const char *what;
    std::string file;
    std::vector<Expect> expect;
    std::vector<std::string> messages; // numbers
};

// Thirty names make a line of 126 characters before the line end; checking S0 and S29 shows that
// neither end of it is lost.
std::string longGroupLine() {
    std::string line = "GROUP VOSK_SEG_C";
    for (int i = 0; i < 30; ++i)
        line += " S" + std::to_string(i);
    return line + "\n";
}

// Untouched names matter as much as changed ones. After "None Found" the line "PIN 14 C" must not
// count, so C keeps 9, yet a GROUP line there still gives B block 1. In "D [ 3 .. 1 ]" the members
// 1 to 3 get block 2 and D[4] stays at 0. An error costs one name or line, not the rest: after the
// unclosed bracket the next GROUP line still puts B in block 3, and three refused ranges on one
// line give three messages.
const std::vector<ReaderCase> &readerCases() {
    static const std::vector<ReaderCase> cases = {
        {"a pin line preplaces the name without its slash and clears its block",
         "; comment\nPin   12  /A Reg  ; S6=1  S9=0  Pair 40\n",
         {{"A", 12, 0}},
         {}},
        {"a node line naming a pin", "NODE 140 A\n", {{"A", 140, 0}}, {"5097"}},
        {"a pin line naming a node, any letter case", "PIN 11 n\n", {{"N", 11, 0}}, {"5097"}},
        {"a line without a number places nothing", "PIN A 12\nPIN\n", {{"A", 0, 2}}, {}},
        {"the unused list floats its names and ends at ;-;",
         "; Unused Pins & Nodes\n; B C\n;-; end\nPIN 13 B\n",
         {{"B", 0, 0}, {"C", 0, 0}},
         {}},
        {"None Found ends the list and the first pass",
         "; Unused Pins & Nodes\n; -> None Found.\nPIN 14 C\n",
         {{"C", 9, 0}},
         {}},
        {"a range with blanks, numbers high to low",
         "GROUP x SEG_B D [ 3 .. 1 ]\n",
         {{"D[1]", 0, 2}, {"D[2]", 0, 2}, {"D[3]", 0, 2}, {"D[4]", 0, 0}},
         {}},
        {"one bus member is a range of one", "GROUP x SEG_C D[4]\n", {{"D[4]", 0, 3}, {"D[1]", 0, 0}}, {}},
        {"an unclosed bracket", "GROUP x SEG_B D [ 3 .. 1\nGROUP x SEG_C B\n", {{"D[1]", 0, 0}, {"B", 7, 3}}, {"5114"}},
        {"a letter in a bracket", "GROUP x SEG_B D[1..x]\n", {{"D[1]", 0, 0}}, {"5114"}},
        {"a block letter the device lacks",
         "GROUP x SEG_J A\nGROUP x SEG_ B\n",
         {{"A", 0, 2}, {"B", 7, 0}},
         {"5114", "5114"}},
        {"a GROUP line without SEG_ ends the groups", "GROUP x A\nGROUP y SEG_A B\n", {{"B", 7, 0}}, {}},
        {"GROUP lines after the unused list are read",
         "; Unused Pins & Nodes\n; C\n; -> None Found.\nGROUP VOSK_SEG_A B\n",
         {{"B", 7, 1}, {"C", 0, 0}},
         {}},
        {"a huge range is refused",
         "GROUP x SEG_A D[0..4000000000] D[1..70000] D[99999999999]\n",
         {{"D[1]", 0, 0}},
         {"5114", "5114", "5114"}},
        {"a long GROUP line assigns every name", longGroupLine(), {{"S0", 0, 3}, {"S29", 0, 3}}, {}},
    };
    return cases;
}

TEST_F(PlacementFileTest, ReadsLinesAsTheFitWritesThem) {
    for (bool crlf : {false, true})
        for (const ReaderCase &c : readerCases()) {
            SCOPED_TRACE(std::string(c.what) + (crlf ? " (CR LF)" : ""));
            // The reader changes the design, so each case and line ending starts from a fresh one.
            test::DesignFixture f;
            buildDesign(f);
            writeFile("design.plc", c.file, crlf);
            read(f, "design.plc");
            for (const Expect &e : c.expect) {
                EXPECT_EQ(f.named(e.name).number, e.number) << e.name;
                EXPECT_EQ(f.named(e.name).block, e.block) << e.name;
            }
            EXPECT_EQ(f.numbers(), c.messages);
        }
}

// A named file that is missing gives a warning and no fallback: fitr.plc is present in that case,
// yet A stays at 0. When the default file is missing under a bare "+P", nothing is reported.
TEST_F(PlacementFileTest, FileNameAndOptionDecideWhatIsRead) {
    struct Case {
        const char *what;
        bool option;
        const char *name;        // given after "+P", null when none
        bool defaultFilePresent; // "fitr.plc" in the work directory
        uint16_t numberOfA;
        std::vector<std::string> messages;
    } cases[] = {
        {"a named file that is missing", true, "missing.plc", true, 0, {"5047 WARNING"}},
        {"a bare +P without fitr.plc is silent", true, nullptr, false, 0, {}},
        {"a bare +P reads fitr.plc, found whatever its case", true, nullptr, true, 12, {}},
        {"without +P nothing is read", false, nullptr, true, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::DesignFixture f;
        buildDesign(f);
        // The cases share one work directory, so the file of the case before must go first;
        // removing a file that isn't there is no error. It is written in capitals to test the
        // search for "fitr.plc" regardless of case.
        fs::remove("FITR.PLC");
        if (c.defaultFilePresent)
            writeFile("FITR.PLC", "PIN 12 A\n");
        if (c.option)
            read(f, c.name);
        EXPECT_EQ(f.named("A").number, c.numberOfA);
        std::vector<std::string> got;
        // Keeps the number and the severity word: the search starts at position 5, past a
        // four-digit number and its blank, so "5047 WARNING ..." is cut to "5047 WARNING".
        for (const std::string &m : f.messages())
            got.push_back(m.substr(0, m.find(' ', 5)));
        EXPECT_EQ(got, c.messages);
    }
}

TEST_F(PlacementFileTest, ClockEntriesTakeThePinsOfTheirNames) {
    test::DesignFixture probe;
    const uint16_t clockPin = entryPinNumber(probe.dev().clockPinTable().at(0));
    uint16_t ioPin = 0;
    // Takes the first I/O pin that isn't a clock pin. The test for 0 starts the loop and comes
    // first, so isClockPin isn't asked about pin 0. The device must have such a pin for the loop
    // to end.
    for (uint16_t i = 0; ioPin == 0 || probe.dev().isClockPin(ioPin); ++i)
        ioPin = probe.dev().ioIndexPin(i);
    // One above the pin count, so the number lies just outside the device.
    const uint16_t noPin = uint16_t(probe.dev().pinCount() + 1);
    struct Case {
        const char *what;
        uint16_t number;
        unsigned unplace;
        bool entryKept;
        uint16_t entryPin, pinNumber;
        std::vector<std::string> messages;
    } cases[] = {
        {"a clock-capable pin", clockPin, 0, true, clockPin, clockPin, {}},
        {"an I/O pin that cannot clock removes the entry", ioPin, 0, false, 0, ioPin, {}},
        {"no pin of the device", noPin, 0, true, 0, 0, {"5102"}},
        {"U=1 leaves the entries alone", clockPin, 1, true, 0, clockPin, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::DesignFixture f;
        f.pin("CK", c.number);
        // The entry is added as "ck" while the pin is "CK", and it starts without a pin. A clock
        // pin found in it later must therefore come from the match by name.
        f.design.clocks.at(f.design.clocks.findOrAdd("ck")).setPinNumber(0);
        OptionBlock::setField(f.design.options.optionWord3, OptionBlock::kUnplaceShift, 2, c.unplace);
        PrepContext ctx = f.context();
        readPreplacementFile(ctx); // without "+P" only the clock entries are placed
        EXPECT_EQ(f.design.clocks.isValid(0) != 0, c.entryKept);
        if (c.entryKept) {
            EXPECT_EQ(f.design.clocks.at(0).pinNumber(), c.entryPin);
        }
        // An I/O pin keeps its number when its clock entry is removed. A number outside the device
        // goes the other way: the entry stays, unplaced, and the pin itself is floated to 0.
        EXPECT_EQ(f.at(0).number, c.pinNumber);
        EXPECT_EQ(f.numbers(), c.messages);
    }
}

TEST_F(PlacementFileTest, UnplaceOptionFloatsWhatItsValueSays) {
    struct After {
        uint16_t number;
        uint8_t block;
    };
    // With 0 everything stays. With 1 the numbers of A, N and IR and the clock's pin go to 0 but
    // blocks stay; with 2 the blocks go too. With 3 only N floats, losing both. The pin vcc keeps
    // number and block throughout, and G keeps number 1 even where it loses its block.
    struct Case {
        unsigned value;
        After pin, vcc, node, global, inputRegister;
        uint16_t clockPin;
    } cases[] = {
        {0, {12, 1}, {5, 2}, {140, 3}, {1, 4}, {130, 5}, 20},
        {1, {0, 1}, {5, 2}, {0, 3}, {1, 4}, {0, 5}, 0},
        {2, {0, 0}, {5, 2}, {0, 0}, {1, 0}, {0, 0}, 0},
        {3, {12, 1}, {5, 2}, {0, 0}, {1, 4}, {130, 5}, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("U=" + std::to_string(c.value));
        test::DesignFixture f;
        const uint16_t a = f.pin("A", 12, 1), vcc = f.pin("vcc", 5, 2), n = f.node("N", 140, 3);
        const uint16_t g = f.node("G", 1, 4), ir = f.node("IR", 130, 5), b = f.pin("B");
        // The pair is entered on both sides. It sets IR apart from the plain node N: U=3 floats N
        // but leaves IR at 130 in block 5.
        f.at(ir).pinPair = b;
        f.at(b).pinPair = ir;
        f.design.clocks.at(f.design.clocks.findOrAdd("CK")).setPinNumber(20);
        // The trailing blanks and the tab must be gone at the end for each value, U=0 included.
        f.design.setHeader(PLAdsgn::kSignature, "sig \t ");
        OptionBlock::setField(f.design.options.optionWord3, OptionBlock::kUnplaceShift, 2, c.value);
        PrepContext ctx = f.context();
        applyUnplaceOption(ctx);
        const std::pair<uint16_t, After> expected[] = {
            {a, c.pin}, {vcc, c.vcc}, {n, c.node}, {g, c.global}, {ir, c.inputRegister}};
        for (const auto &[index, after] : expected) {
            EXPECT_EQ(f.at(index).number, after.number) << f.at(index).name;
            EXPECT_EQ(f.at(index).block, after.block) << f.at(index).name;
        }
        EXPECT_EQ(f.design.clocks.at(0).pinNumber(), c.clockPin);
        EXPECT_STREQ(f.design.header(PLAdsgn::kSignature), "sig");
    }
}

TEST_F(PlacementFileTest, GroupLineSyntaxIsCheckedAndNormalized) {
    // Blanks inside brackets or before an opening one become dots, one for one, so "D [ 3 .. 1 ]"
    // turns into "D.[.3....1.]" and stays a single word of the same length. Blanks between names
    // are kept.
    struct Case {
        std::string line, normalized;
        bool valid;
    } cases[] = {
        {"GROUP x SEG_A B C", "GROUP x SEG_A B C", true},
        {"GROUP x SEG_A D [ 3 .. 1 ]", "GROUP x SEG_A D.[.3....1.]", true},
        {"GROUP x SEG_A D[1..2] E\t[4]", "GROUP x SEG_A D[1..2] E.[4]", true},
        {"GROUP x SEG_A D]1[", "", false},
        {"GROUP x SEG_A D[1", "", false},
        {"GROUP x SEG_A D1]", "", false},
        {"GROUP x SEG_A D[1..2] E[3", "", false},
        {"GROUP x SEG_A D[-1..2]", "", false},
    };
    for (Case c : cases) {
        // The check rewrites its argument, so it gets a copy and c.line stays intact for the
        // failure text. What it leaves in a refused line is not tested.
        std::string line = c.line;
        EXPECT_EQ(isValidGroupLine(line), c.valid) << c.line;
        if (c.valid) {
            EXPECT_EQ(line, c.normalized);
        }
    }
}

} // namespace
} // namespace vosk
