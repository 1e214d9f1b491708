// The parsed design database: record defaults, the find-or-add rules, create
// on first access, the column lists, counted arrays and origin detection.
#include "fitter/core/design/pla_design.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>

#include "tests/support/message_log.h"

namespace vosk {
namespace {

// A message file with the two messages the design issues, both INFO, and a
// scratch log; names are handed out like the symbol table's texts.
class DesignTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log and the message file both live in this directory, so it has to exist before
        // either is made.
        dir_ = test::testDirectory("design");
        log_ = std::make_unique<test::MessageLog>(dir_);
        ASSERT_EQ(
            log_->open(test::writeMessageFile((dir_ / "VOSKFITR.MSG").string(), {{5048, 1, "\t"}, {6000, 1, "\t"}})),
            0);
    }

    void TearDown() override {
        // The log is closed before its directory is removed. The heap check comes last, when
        // designs local to the test body are gone as well.
        log_.reset();
        std::filesystem::remove_all(dir_);
        EXPECT_EQ(heap::heapInfo().firstSegment, 0) << "design storage left behind";
    }

    std::string logText() { return log_->text(); }

    // The messages logged since the last call, as "<number> <text>".
    std::vector<std::string> freshMessages() { return log_->fresh(); }

    // The same spelling gives the same text, as the symbol table does.
    const char *intern(const std::string &s) {
        auto it = interned_.find(s);
        // The first request for a spelling stores a text and remembers its address; later requests
        // return that same address. Tests use this to tell lookups by spelling from lookups by
        // address.
        return it != interned_.end() ? it->second : (interned_[s] = fresh(s));
    }
    // A text of its own, equal in spelling to others maybe.
    const char *fresh(const std::string &s) { return texts_.emplace_back(s).c_str(); }

    std::string writeFile(const std::string &name, const std::string &content) {
        return test::writeFile(dir_, name, content);
    }

    std::filesystem::path dir_;
    std::unique_ptr<test::MessageLog> log_;
    // A deque, because adding at its end leaves existing strings where they are. In a vector,
    // growth would move them, and the pointers already given out to short texts would dangle.
    std::deque<std::string> texts_;
    std::map<std::string, const char *> interned_;
};

TEST_F(DesignTest, ConstructionDefaults) {
    PLAdsgn d;
    EXPECT_TRUE(d.pins.isEmpty());
    EXPECT_TRUE(d.signals.isEmpty());
    EXPECT_TRUE(d.clocks.isEmpty());
    EXPECT_TRUE(d.inputColumns.isEmpty());
    EXPECT_EQ(d.productTermCount, 0);
    EXPECT_EQ(d.productTerms, nullptr);
    EXPECT_EQ(d.setCount, 0);
    EXPECT_EQ(d.sets, nullptr);
    EXPECT_EQ(d.setWords, nullptr);
    EXPECT_EQ(d.origin, 0);
    EXPECT_EQ(d.firstNodeNumber, 2);
    EXPECT_EQ(d.options.optionWord1, OptionBlock().optionWord1);
    // Covers the placement file name too, which is read from the option block and must also come
    // back as null when unset.
    for (int h = 0; h < PLAdsgn::kHeaderCount; ++h)
        EXPECT_EQ(d.header(PLAdsgn::Header(h)), nullptr) << h;

    // Only record 7 becomes valid; 0 to 6 stay gaps. The later findOrAdd therefore returns 8,
    // since it appends after the last valid index and does not fill gaps.
    PinNode &p = d.pins.at(7); // made on first access
    EXPECT_EQ(p.name, nullptr);
    EXPECT_EQ(p.number, 0);
    EXPECT_EQ(p.nodePair, kNoIndex);
    EXPECT_EQ(p.pinPair, kNoIndex);
    EXPECT_EQ(p.flags, PinNode::kKeepPolarity);
    EXPECT_EQ(p.polarityCode(), 0u);
    EXPECT_EQ(p.block, 0);
    EXPECT_EQ(p.memberCount, 0);
    EXPECT_EQ(p.type, 0);
    // A reference that was never set has no value but positive polarity, so code that fills in
    // only the value later gets a positive reference.
    for (const ControlRef &c : p.controls) {
        EXPECT_EQ(c.value, ControlRef::kNone);
        EXPECT_EQ(c.flags, ControlRef::kPolarity);
    }
    EXPECT_EQ(&d.pins.at(7), &p) << "the same record again";
    EXPECT_EQ(d.pins.lastIndex(), 7);
    EXPECT_EQ(d.pins.findOrAdd(intern("N")), 8) << "appended after the last valid index";

    Signal &s = d.signals.at(0);
    EXPECT_EQ(s.pinNode, kNoIndex);
    EXPECT_EQ(s.flags, Signal::kPhase);
    EXPECT_EQ(s.onSet, kNoIndex);
    EXPECT_EQ(s.offSet, kNoIndex);
    EXPECT_EQ(s.xref1, nullptr);
    gclock &g = d.clocks.at(0);
    EXPECT_EQ(g.state(), 2u);
    EXPECT_EQ(g.pinNumber(), 0);
}

TEST_F(DesignTest, PinNodeFindOrAdd) {
    PLAdsgn d;
    EXPECT_EQ(d.pins.find(intern("A")), kNoIndex) << "empty list";
    // Names match without regard to case, so "a" finds the record of "A" at 0. VCC and GND in any
    // case are exceptions: every add makes a new record, which is why the two VCC steps give 1 and
    // 2, and "gnd" and "GND" give 3 and 5.
    const std::pair<const char *, uint16_t> steps[] = {
        {intern("A"), 0}, {fresh("a"), 0}, {intern("VCC"), 1}, {intern("VCC"), 2}, {fresh("gnd"), 3},
        {intern("B"), 4}, {fresh("A"), 0}, {intern("GND"), 5}, {intern("Vcc"), 6},
    };
    for (auto [name, index] : steps) {
        PinNode *record = nullptr;
        EXPECT_EQ(d.pins.findOrAdd(name, &record), index) << name;
        EXPECT_EQ(record, &d.pins.at(index));
    }
    // Compares addresses, not spelling: the record points at the very text passed in and makes no
    // copy.
    EXPECT_EQ(d.pins.at(3).name, steps[4].first) << "a new record keeps the given text";
    EXPECT_EQ(d.pins.find(fresh("b")), 4);
    // Records named VCC exist at 1, 2 and 6, yet find does not report them, in keeping with
    // findOrAdd never reusing one.
    EXPECT_EQ(d.pins.find(intern("VCC")), kNoIndex);
    EXPECT_EQ(d.pins.find(intern("GND")), kNoIndex);
    EXPECT_EQ(d.pins.find(intern("C")), kNoIndex);
    EXPECT_EQ(d.pins.lastIndex(), 6) << "find never creates";
}

TEST_F(DesignTest, SignalFindOrAddAndUndeclaredNames) {
    PLAdsgn d;
    // Puts "D" at pin index 0 before any signal refers to it, so the signal step for "D" finds its
    // PinNode and logs nothing.
    d.pins.at(d.pins.findOrAdd(intern("D"))).flags |= PinNode::kDeclared;
    // Drops whatever was logged so far, so that the first step is compared with its own messages
    // only.
    freshMessages();
    struct Step {
        const char *name;
        uint16_t suffix;
        uint16_t signal;
        uint16_t pin;
        bool message6000;
    };
    // A signal is identified by the address of its text together with the suffix, while its
    // PinNode is found by spelling without case. So "x" as a separate text makes signal 2 but
    // shares pin 1 with "X". Message 6000 goes out only when a PinNode had to be made, and is held
    // back for names ending in _L or _R in either case with something before it, and for names
    // starting with RN_ or DEF_.
    const Step steps[] = {
        {intern("X"), 0, 0, 1, true},                                        // undeclared, short
        {intern("X"), 11, 1, 1, false},                                      // ".FB": another signal, same pin
        {intern("X"), 0, 0, 1, false},                                       // found again
        {fresh("x"), 0, 2, 1, false},                                        // another text: another signal, same pin
        {intern("D"), 0, 3, 0, false},                                       // declared
        {intern("DATA_l"), 0, 4, 2, false},                                  // left half of a split signal
        {intern("Q_R"), 0, 5, 3, false},      {intern("_L"), 0, 6, 4, true}, // too short to be a half
        {intern("AB"), 0, 7, 5, true},        {intern("RN_3_3"), 0, 8, 6, false},
        {intern("DEF_CLK"), 0, 9, 7, false},  {intern("rn_9"), 0, 10, 8, true}, // the prefixes are compared with case
        {intern("LONGNAME"), 0, 11, 9, true}, {intern("VCC"), 0, 12, 10, true},
        {intern("VCC"), 11, 13, 11, true}, // every VCC makes a PinNode of its own
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.name) + " suffix " + std::to_string(s.suffix));
        Signal *record = nullptr;
        EXPECT_EQ(d.signals.findOrAdd(d.pins, s.name, s.suffix, &record), s.signal);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->pinNode, s.pin);
        EXPECT_EQ(record->suffix, s.suffix);
        std::vector<std::string> expected;
        // The message carries the name alone, without the suffix. Steps that expect none compare
        // with an empty list, so a stray message fails too.
        if (s.message6000)
            expected.push_back("6000 " + std::string(s.name));
        EXPECT_EQ(freshMessages(), expected);
    }
    // A created PinNode into an empty list counts as created.
    PLAdsgn e;
    // The new PinNode gets index 0 here, which must not be mistaken for one that was found.
    e.signals.findOrAdd(e.pins, intern("Z"), 0);
    EXPECT_EQ(freshMessages(), std::vector<std::string>{"6000 Z"});
}

// The lookups go through indexes; they must answer as a walk over the list
// would: a record named after it was made, a suffix that preparation
// rewrites, the first of many equal names, and a list emptied and refilled.
TEST_F(DesignTest, NameIndexesFollowTheLists) {
    PLAdsgn d;
    const uint16_t first = d.pins.findOrAdd(intern("P0"));
    PinNode &late = d.pins.at(uint16_t(first + 1)); // made first, named after
    // This lookup runs while record 1 has no name yet. The name is then written straight into the
    // record, without telling the list, and the next lookup must still see it.
    EXPECT_EQ(d.pins.find(intern("LATE")), kNoIndex);
    late.name = intern("LATE");
    EXPECT_EQ(d.pins.find(fresh("late")), first + 1);
    // P0 is at 0 and LATE at 1, so P1 lands at 2 and each Pn at n + 1: P2999 at 3000 and P1500 at
    // 1501.
    for (int i = 1; i < 3000; ++i)
        d.pins.findOrAdd(intern(("P" + std::to_string(i)).c_str()));
    EXPECT_EQ(d.pins.find(fresh("p2999")), 3000);
    EXPECT_EQ(d.pins.findOrAdd(fresh("P1500")), 1501) << "no second record of one name";

    const uint16_t fb = d.signals.findOrAdd(d.pins, intern("P7"), 11);
    EXPECT_EQ(d.signals.findOrAdd(d.pins, intern("P7"), 0), fb + 1);
    // Both suffixes are changed in the records behind the list's back. Signal fb was added under
    // 11 and now answers to 0; its neighbour was added under 0 and now answers to 21. A lookup
    // that trusted the suffix at the time of adding would return the wrong one.
    d.signals.at(fb).suffix = 0; // as preparation does with a ".PIN" input
    d.signals.at(uint16_t(fb + 1)).suffix = 21;
    EXPECT_EQ(d.signals.findOrAdd(d.pins, intern("P7"), 0), fb) << "the lowest signal with the suffix it now has";
    EXPECT_EQ(d.signals.findOrAdd(d.pins, intern("P7"), 21), fb + 1);

    // Adds 10, 11 and 10 again: the third call returns index 0 instead of making a third element.
    for (uint16_t i = 0; i < 3; ++i)
        EXPECT_EQ(d.inputColumns.addUnique(uint16_t(10 + i % 2)), i % 2);
    d.pins.deleteAll();
    // Numbering restarts at 0. P9 was at index 10 before, so a stale name index would show here.
    EXPECT_EQ(d.pins.findOrAdd(intern("P9")), 0);
    EXPECT_EQ(d.pins.find(intern("P0")), kNoIndex) << "an emptied list forgets its names";
}

TEST_F(DesignTest, MemberListHoldsEight) {
    PinNode p;
    for (uint16_t i = 0; i < 8; ++i)
        EXPECT_EQ(p.addMember(i * 2), 0);
    // A full list refuses the ninth member with 1 and keeps count and contents as they were; the
    // last member stays 7 * 2 = 14.
    EXPECT_EQ(p.addMember(99), 1);
    EXPECT_EQ(p.memberCount, 8);
    EXPECT_EQ(p.members[7], 14);
}

TEST_F(DesignTest, GlobalClocksCompareWithCase) {
    PLAdsgn d;
    std::string source = "clk";
    // Unlike PinNode names, clock names that differ only in case are different clocks, and equal
    // spelling is enough for a match whatever the address of the text.
    EXPECT_EQ(d.clocks.findOrAdd(source.c_str()), 0);
    EXPECT_EQ(d.clocks.findOrAdd("CLK"), 1);
    EXPECT_EQ(d.clocks.findOrAdd(fresh("clk")), 0);
    source[0] = 'X';
    EXPECT_EQ(d.clocks.at(0).name, "clk") << "the entry holds its own copy";
    gclock &g = d.clocks.at(1);
    // The pin number has 14 bits, so the top bit of 0x7FFF is cut off and cannot spill into the
    // state, which shares the word.
    g.setPinNumber(0x7FFF);
    EXPECT_EQ(g.pinNumber(), 0x3FFF);
    EXPECT_EQ(g.state(), 2u);
    // The state sits in the two bits above the pin number: 1 shifted left by 14 is 0x4000, and
    // with 0x3FFF that makes 0x7FFF.
    g.setState(1);
    EXPECT_EQ(g.word, 0x7FFF);
}

TEST_F(DesignTest, IndexListsReadNoneWhereNeverWritten) {
    INDEXlist l;
    // Pairs of a value and the index returned. A value already in the list returns its first
    // index, so 7 gives 0 and 3 gives 1 both times; 0xFFFE is stored like any other value.
    const std::pair<uint16_t, uint16_t> adds[] = {{7, 0}, {3, 1}, {7, 0}, {0xFFFE, 2}, {3, 1}, {9, 3}};
    for (auto [value, index] : adds)
        EXPECT_EQ(l.addUnique(value), index) << value;
    EXPECT_EQ(l[3], 9);
    EXPECT_EQ(l[12], 0xFFFF);
    EXPECT_EQ(l[300], 0xFFFF) << "a new block";
    EXPECT_EQ(l.addUnique(0xFFFF), 12) << "reading made element 12 valid; unread ones stay invalid";
}

TEST_F(DesignTest, CountedWordAt) {
    uint16_t words[] = {10, 20, 30};
    indexArray a{3, words};
    EXPECT_EQ(countedWordAt(a, 2), &words[2]);
    EXPECT_EQ(freshMessages(), std::vector<std::string>{});
    // An index equal to the count is already out of range. It is logged with message 5048 and the
    // first word is returned instead, so the caller still gets a pointer it can use.
    EXPECT_EQ(countedWordAt(a, 3), &words[0]);
    EXPECT_EQ(freshMessages(), std::vector<std::string>{"5048 3"});
    indexArray empty;
    // With no words there is no first one to fall back on, so the caller gets a spare cell that
    // reads 0xFFFF. What is written to it does not show up in the next call.
    uint16_t *cell = countedWordAt(empty, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, 0xFFFF);
    *cell = 5; // lands nowhere
    EXPECT_EQ(*countedWordAt(empty, 4), 0xFFFF);
    EXPECT_EQ(freshMessages(), (std::vector<std::string>{"5048 0", "5048 4"}));
}

TEST_F(DesignTest, HeaderTextsAndOrigin) {
    PLAdsgn d;
    d.setHeader(PLAdsgn::kTitle, "counter");
    d.setHeader(PLAdsgn::kPlacementFileName, "x.plc");
    EXPECT_STREQ(d.header(PLAdsgn::kTitle), "counter");
    EXPECT_STREQ(d.header(PLAdsgn::kPlacementFileName), "x.plc");
    EXPECT_EQ(d.options.placementFileName, "x.plc") << "the option block holds the placement name";
    d.setTypeFr(true);
    d.setOriginValue(1);
    // Both settings share this one field: with each of them set it reads 3, and clearing the first
    // leaves the second at 1.
    EXPECT_EQ(d.origin, 3);
    d.setTypeFr(false);
    EXPECT_EQ(d.originValue(), 1u);
}

TEST_F(DesignTest, ReadToolLine) {
    struct Case {
        const char *what;
        std::string content;
        unsigned origin;
    };
    // Only the first line that is not blank counts. It sets the origin to 1 if it contains "tool"
    // in any case, unless the maker keyword comes after it on that line; the same keyword before
    // it changes nothing.
    const Case cases[] = {
        {"tool line, lower case", "  \t\n\r\n# made by tool\r\n", 1},
        {"maker keyword after it", "TOOL: ZAQ 4.1\n", 0},
        {"maker keyword before it", "ZAQ TOOL\n", 1},
        {"not the first non-blank line", "#.type fr\nTOOL\n", 0},
        {"no tool", ".i 3\n", 0},
        {"empty file", "", 0},
        {"long line", std::string(150, '#') + " TOOL\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new design for each case, so an origin of 1 cannot carry over into the next.
        PLAdsgn d;
        d.setHeader(PLAdsgn::kInputFileName, writeFile("in.pla", c.content));
        // The result tells only whether the file could be read. An empty file or one without the
        // word still returns 0; a missing file returns 1 and leaves the origin at 0.
        EXPECT_EQ(readToolLine(d), 0);
        EXPECT_EQ(d.originValue(), c.origin);
    }
    PLAdsgn missing;
    missing.setHeader(PLAdsgn::kInputFileName, (dir_ / "none.pla").string());
    EXPECT_EQ(readToolLine(missing), 1);
    EXPECT_EQ(missing.originValue(), 0u);
}

TEST_F(DesignTest, BannerGoesIntoTheLogUnchanged) {
    PLAdsgn d;
    // The second line is 250 characters long, to show that the log neither wraps nor cuts a banner
    // and adds no text of its own.
    const std::string banner = "VOSKAN 1.3 VOSKFITR (05-15-94)\n" + std::string(250, '=') + "\n";
    d.logBanner(banner);
    EXPECT_EQ(logText(), banner);
}

} // namespace
} // namespace vosk
