// The input grammar's actions and error recovery, read through the whole
// reader from small design texts.

#include "reader_fixture.h"

#include "fitter/core/scanner/token.h"

#include <cstring>
#include <regex>
#include <sstream>

namespace vosk::testing {
namespace {

using GrammarTest = ReaderTest;

// Header lines, then a descriptor and two rows; each test changes one part.
std::string pla(const std::string &header,
                const std::string &descriptor = ".type f\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n",
                const std::string &rows = ".p 2\n11 1\n0- 1\n.e\n") {
    // The parts are joined as they stand, so each one must end in a newline. The default
    // descriptor has two inputs and one output; rows or columns replaced alone must still fit
    // that.
    return header + descriptor + rows;
}

// Declares the three names used by the default columns, so that a design built from it causes no
// 6000.
const std::string kPins = "#ZAQ PIN a:3 b:4 y:5\n";

TEST_F(GrammarTest, SmallDesignReadsCleanly) {
    ASSERT_EQ(read(pla("#ZAQ TITLE small\n#ZAQ DEVICE VOSK835\n" + kPins)), 0);
    EXPECT_EQ(messages(), Lines{});
    EXPECT_STREQ(design().header(PLAdsgn::kTitle), "small");
    EXPECT_STREQ(design().header(PLAdsgn::kDeviceName), "VOSK835");
    EXPECT_EQ(pin("a").number, 3);
    // Compared with the full mask, so both flags must be set; a plain truth test would pass with
    // one.
    EXPECT_EQ(pin("a").flags & (PinNode::kPin | PinNode::kDeclared), PinNode::kPin | PinNode::kDeclared);
    // Code 2 stands for a pin declared without a sign; with a minus it is 1, as in the test of
    // pins declared twice.
    EXPECT_EQ(pin("a").polarityCode(), 2);
    EXPECT_EQ(design().productTermCount, 2);
    // Row "11" gives the literals a and b. In "0-" the 0 gives !a and the dash gives no literal,
    // so the second term has just one.
    EXPECT_EQ(literals(0), "a b");
    EXPECT_EQ(literals(1), "!a");
    // Both rows have a 1 for y, so its on-set lists terms 0 and 1. With type f the off-set is no
    // set at all, kNoIndex, rather than an empty one.
    EXPECT_EQ(set(signal("y").onSet), "0,1");
    EXPECT_EQ(signal("y").offSet, kNoIndex);
}

TEST_F(GrammarTest, RepeatedHeaderLinesKeepTheFirstText) {
    ASSERT_EQ(read(pla("#ZAQ TITLE first\n#ZAQ AUTHOR me\n#ZAQ TITLE second\n#ZAQ DEVICE VOSK835\n"
                       "#ZAQ DEVICE VOSK865\n#ZAQ FIRSTNONGLOBALNODE 70\n#ZAQ FIRSTNONGLOBALNODE 90\n" +
                       kPins)),
              0);
    EXPECT_EQ(messages(), (Lines{"5004 3", "5001 5"}));
    EXPECT_STREQ(design().header(PLAdsgn::kTitle), "first");
    EXPECT_STREQ(design().header(PLAdsgn::kDeviceName), "VOSK835");
    EXPECT_EQ(design().firstNodeNumber, 90); // repeated lines overwrite it
}

TEST_F(GrammarTest, PinDeclaredTwiceChangesNothing) {
    EXPECT_EQ(read(pla("#ZAQ PIN a -:3 / b y:5\n#ZAQ PIN a:7\n#ZAQ NODE n:40\n")), 2); // 5003 is an error
    // The second PIN line is reported and otherwise ignored, so a keeps number 3, its minus and
    // its partner. b brings no 6000 although it lacks kDeclared: being named after the slash is
    // enough.
    EXPECT_EQ(messages(), (Lines{"5003 2 a", "5025 1"}));
    PinNode &a = pin("a");
    EXPECT_EQ(a.number, 3);
    EXPECT_EQ(a.polarityCode(), 1);
    EXPECT_EQ(a.pinPair, design().pins.find("b"));
    EXPECT_EQ(pin("b").pinPair, design().pins.find("a"));
    EXPECT_EQ(pin("b").flags & PinNode::kDeclared, 0); // only named after "/"
    EXPECT_EQ(pin("n").flags & PinNode::kPin, 0);
    EXPECT_EQ(pin("n").number, 40);
}

TEST_F(GrammarTest, DirectiveErrors) {
    struct Case {
        const char *descriptor;
        Lines expected;
    };
    const Case cases[] = {
        {".type x\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n", {"5007 2 x", "5025 1"}},
        {".type f\n.i 0\n.o 1\n.ilb a b\n.ob y\n.phase 1\n", {"5009 3", "5016 0", "5025 2"}},
        {".type f\n.i 2\n.o 1\n.ilb a b b\n.ob y\n.phase 1\n", {"5013 6 b ", "5025 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.descriptor);
        // GoogleTest runs SetUp and TearDown once per test, so the loop calls them itself to start
        // every case with a fresh fixture; the expected lists hold the messages of one case.
        TearDown();
        SetUp();
        EXPECT_EQ(read(kPins + c.descriptor + ".p 2\n11 1\n0- 1\n.e\n"), 2);
        Lines got = messages();
        for (std::string &m : got)
            if (m.rfind("5013", 0) == 0)
                m += " "; // the empty suffix name
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(GrammarTest, TypeFrFromAnotherToolIsTakenAsF) {
    ASSERT_EQ(read("# made by TOOL x\n" + kPins + ".type fr\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n.p 1\n11 1\n.e\n"),
              0);
    EXPECT_EQ(design().originValue(), 1u);
    EXPECT_FALSE(design().typeFr());
    // The same design without the leading comment line. That line alone sets the origin value and
    // turns fr into f.
    ASSERT_EQ(read(kPins + ".type fr\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n.p 1\n11 1\n.e\n"), 0);
    EXPECT_TRUE(design().typeFr());
}

TEST_F(GrammarTest, UndeclaredColumnNameGives6000) {
    // b is the one column name that is neither declared nor exempt. q_l shows that the ending
    // counts in lower case too. The result stays 0, so 6000 does not make the reading fail.
    EXPECT_EQ(read(pla("#ZAQ PIN a:3 y:5\n#ZAQ NODE RN_x DEF_y\n",
                       ".type f\n.i 2\n.o 3\n.ilb a b\n.ob y q_l RN_z\n.phase 111\n", ".p 1\n11 111\n.e\n")),
              0);
    // Names with RN_ and DEF_ or ending in _L/_R need no declaration.
    EXPECT_EQ(messages(), Lines{"6000 b"});
    EXPECT_EQ(pin("b").flags & PinNode::kDeclared, 0);
}

TEST_F(GrammarTest, SyntaxErrorsRecoverWithOneMessageEach) {
    struct Case {
        const char *name;
        std::string text;
        int result;
        Lines expected;
    };
    // Result 2 goes with a list closed by 5025, and 1 with input that ends before .e. A result of
    // 0 does not mean silence, as the case without rows shows. In the first case a stands in both
    // .ilb and .ob, yet 6000 comes once, and 5025 does not count it.
    const Case cases[] = {
        // No header item at all: one 5006, then the descriptor reads normally.
        {"no header",
         ".type f\n.i 1\n.o 1\n.ilb a\n.ob a.D\n.phase 1\n.p 1\n1 1\n.e\n",
         2,
         {"5006 1", "6000 a", "5025 1"}},
        // Missing ".e": the error at end of input recovers once, then fails.
        {"no .e", kPins + ".type f\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n.p 1\n11 1\n", 1, {"5006 10"}},
        // ".p" with no rows: 5006, then the set building finds no rows.
        {"no rows", kPins + ".type f\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n.p 1\n.e\n", 0, {"5006 9", "5024 0"}},
        // Two bad tokens in a row give one message; a later one a second.
        {"two errors",
         "#ZAQ PIN a:3 : : b:4 y:5 / /\n#ZAQ NODE ::\n.type f\n.i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n"
         ".p 1\n11 1\n.e\n",
         2,
         {"5006 1", "5006 1", "5006 2", "6000 y", "5025 3"}}, // y's item was cut short
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        EXPECT_EQ(read(c.text), c.result);
        EXPECT_EQ(messages(), c.expected);
    }
}

TEST_F(GrammarTest, NodeSuffixesAndReplacementNotices) {
    ASSERT_EQ(read("#ZAQ PIN p:3 y:5\n#ZAQ NODE n:40\n.type f\n.i 4\n.o 1\n.ilb n.FB n.X p.Q p.Q\n.ob y\n.phase 1\n"
                   ".p 1\n1111 1\n.e\n"),
              2);
    // n.FB and n.X both become n, so the second is n listed twice.
    EXPECT_EQ(messages(), (Lines{"5534 .X for Node", "5013 6 n", "5534 .Q", "5013 7 p .FB", "5016 4", "5025 3"}));
    // This half of the notice is a separate line in the log, so it is looked up in the raw text.
    EXPECT_NE(logText().find("                   will be replaced by .FB\n"), std::string::npos);
    EXPECT_EQ(signalIndex("n", 11), kNoIndex); // both suffixes dropped on the node
    EXPECT_NE(signalIndex("n", 0), kNoIndex);
    // 11 is the number for .FB: p.Q is stored under it, while the node n above keeps no suffix at
    // all.
    EXPECT_EQ(signal("p", 11).inputKind(), 1u);
}

TEST_F(GrammarTest, GroupsAndProperties) {
    ASSERT_EQ(read(pla("#ZAQ PIN a:3 b:4 y:5 z:6\n#ZAQ PROPERTY ZAQVOSK GROUP B a\n#ZAQ PROPERTY async b\n"
                       "#ZAQ GROUP 1 LOW_power_list y\n#ZAQ GROUP SYNC_LIST z\n#ZAQ GCLOCK 2 clk:16403 clk2 - : 5\n")),
              0);
    // Block letters count from 1, so B is 2.
    EXPECT_EQ(pin("a").block, 2);
    // Written as "async" in the design, and the low-power list in mixed case: keywords are matched
    // without regard to case.
    EXPECT_EQ(pin("b").flags & PinNode::kAsync, PinNode::kAsync);
    EXPECT_EQ(pin("y").flags & PinNode::kLowPower, PinNode::kLowPower);
    EXPECT_EQ(pin("z").flags & PinNode::kSync, PinNode::kSync);
    EXPECT_EQ(design().clocks.at(0).name, "clk");
    // The pin number is the low 14 bits of the value: 16403 is 16384 + 19, which leaves 19.
    EXPECT_EQ(design().clocks.at(0).pinNumber(), 16403 & 0x3FFF);
    EXPECT_EQ(design().clocks.at(1).pinNumber(), 5);
}

TEST_F(GrammarTest, XrefStatementsFillTheCrossReferenceFields) {
    // The quoted 'y z' is one piece and keeps its quotes. A number in third place goes to
    // xrefNumber, but the 7 after b is the first piece and is stored as text in xref1.
    ASSERT_EQ(read(pla("#ZAQ PIN a:3 b:4 y:5\n#ZAQ XREF a.R x 'y z' 3\n#ZAQ XREF b 7\n")), 0);
    EXPECT_EQ(messages(), Lines{});
    const Signal &a = signal("a", 20);
    EXPECT_STREQ(a.xref1, "x");
    EXPECT_STREQ(a.xref2, "'y z'");
    EXPECT_EQ(a.xrefNumber, 3);
    EXPECT_STREQ(signal("b").xref1, "7");
    EXPECT_EQ(signal("b").xref2, nullptr);
}

TEST_F(GrammarTest, NinthSignalOfOneNameIsFatal) {
    // a, .X, .L, .D, .FB, .PIN, .R and .C fill the eight member slots.
    read("#ZAQ PIN a:3 b:4\n.type f\n.i 8\n.o 2\n.ilb a a.X a.L a.D a.FB a.PIN a.R b\n.ob a.C a.T\n.phase 11\n"
         ".p 1\n11111111 11\n.e\n");
    EXPECT_EQ(messages(), Lines{"5006 7"});
    // The number is the same as for a syntax error, so the severity has to be checked in the log
    // text.
    EXPECT_NE(logText().find("FATAL z5006"), std::string::npos);
}

TEST_F(GrammarTest, OutputSuffixesAndMarks) {
    ASSERT_EQ(read("#ZAQ PIN a:3 q:5\n.type f\n.i 1\n.o 4\n.ilb a -\n.ob q.D + @ q.C q.XORL_FB q.FB\n.phase 1111\n"
                   ".p 1\n1 1111\n.e\n"),
              2);
    // 5535 counts as an error and gives result 2, whereas the 5534 notices for replaced input
    // suffixes do not.
    EXPECT_EQ(messages(), (Lines{"5535 .FB", "5025 1"}));
    EXPECT_EQ(signal("q", 21).outputKind(), 3u);
    EXPECT_EQ(pin("q").outputPolarity(), 1u);
    // The minus stands apart from a in .ilb and still belongs to it; it is not a second column,
    // which fits .i 1.
    EXPECT_EQ(signal("a").inputKind(), 2u);
    EXPECT_NE(signalIndex("q", 1), kNoIndex);
    EXPECT_NE(signalIndex("q", 33), kNoIndex);
}

TEST_F(GrammarTest, CommandStatementReachesTheOptions) {
    // Three forms in one statement: a switch with a plus, a letter with a value after "=", and a
    // letter whose value is the next word.
    ASSERT_EQ(read(pla("#ZAQ COMMAND +R d=2 p mine.plc\n" + kPins)), 0);
    EXPECT_EQ(messages(), Lines{});
    EXPECT_TRUE(design().options.retryPartitioning());
    EXPECT_EQ(design().options.placementFileName, "mine.plc");
    EXPECT_EQ(design().options.dValue(), 2u);
}

TEST_F(GrammarTest, TraceWritesTheParserSteps) {
    std::FILE *trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    // Has to be set before read(), which is when the parser writes its steps.
    trace_ = trace;
    EXPECT_EQ(read("#ZAQ PIN a : - \n.type f\n"), 1);
    // Goes back to the start of what was written. C also requires a repositioning or flush between
    // writing to a stream and reading from it.
    std::rewind(trace);
    std::string text;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(trace)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(trace);

    // Every line is one of the trace's texts; a discard runs on into the
    // next state line.
    const std::regex line(R"((Error recovery discards \S+ \(-?\d+\), )?)"
                          R"((state \d+ \(\d+\), char \S+ \(-?\d+\)|read \S+ \(-?\d+\)|shift \d+ \(\d+\)|)"
                          R"(reduce \d+ \(\d+\), pops \d+ \(\d+\)|)"
                          R"(Error recovery pops state \d+ \(\d+\), uncovers \d+ \(\d+\)))");
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
        EXPECT_TRUE(std::regex_match(l, line)) << l;
    const std::string pin = "read PIN (" + std::to_string(tok::PIN) + ")\n";
    // A single character is traced with its character code, 58 for the colon and 45 for the minus;
    // a keyword shows its tok number. The minus after the colon fits no rule, so states are popped
    // first and the token is discarded after that.
    for (const std::string &piece :
         {pin, std::string("state 0 (0), char -none- (-1)\n"), std::string("read ':' (58)\n"),
          std::string("read '-' (45)\nError recovery pops state "),
          std::string("Error recovery discards '-' (45), state "), std::string("read $end (0)\n")})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_EQ(messages(), (Lines{"5006 1", "5006 3"}));
}

} // namespace
} // namespace vosk::testing
