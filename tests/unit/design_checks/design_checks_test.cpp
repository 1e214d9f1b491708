// The read-design judgements: equality of terms, sets and references, the
// shared-macrocell tests, the input-register test and the two closing checks.
#include "fitter/core/design_checks/design_checks.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fitter/core/device/device_name.h"
#include "tests/support/message_log.h"

namespace vosk {
namespace {

constexpr uint16_t kNone = ControlRef::kNone, kGnd = ControlRef::kGnd, kVcc = ControlRef::kVcc;
constexpr uint16_t kNot = ProductTerm::kComplemented;

// A parsed design built by hand, with a message system whose messages read
// back as "<number> <arguments>". The forced-warning messages carry ERROR in
// this message file, so a forced severity shows in the counts.
class DesignChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("checks");
        std::vector<test::MessageSpec> records;
        // Each tab in a message text stands for one argument, so these messages read back as their
        // number and up to two arguments.
        for (uint16_t n : {5031, 5032, 5033, 5034, 5035, 5040, 5048, 5064, 5067, 5070, 5091, 5092, 5527})
            records.push_back({n, SEV_ERROR, "\t \t"});
        for (uint16_t n : {5065, 5068})
            records.push_back({n, SEV_INFO, "note"});
        for (uint16_t n : {5517, 5518, 5519, 5520})
            records.push_back({n, SEV_ERROR, "\t \t \t"});
        log_ = std::make_unique<test::MessageLog>(dir_);
        ASSERT_EQ(log_->open(test::writeMessageFile((dir_ / "VOSKFITR.MSG").string(), records)), 0);
        // These notes and the device recognition outlive a single test, so they are set here. A
        // note already marked as issued by an earlier test would otherwise be missing from the
        // log.
        controlNotesIssued() = {};
        deviceRecognition() = {835, 1};
    }

    void TearDown() override {
        log_.reset();
        std::filesystem::remove_all(dir_);
        // Puts the shared device state back, so that tests outside this fixture do not find a
        // device recognised.
        deviceRecognition() = {};
    }

    // The messages logged since the last call.
    std::vector<std::string> messages() { return log_->fresh(); }

    // The product terms, then the sets as lists of product-term indexes.
    void setTerms(std::vector<std::vector<uint16_t>> terms) {
        // The design receives bare pointers into these vectors, so the fixture must own them for
        // as long as the design is used. Calling setTerms again replaces the terms and the
        // pointers together.
        literals_ = std::move(terms);
        rows_.assign(literals_.size(), {});
        for (size_t i = 0; i < literals_.size(); ++i)
            rows_[i] = {uint16_t(literals_[i].size()), nullptr, literals_[i].data()};
        design_.productTerms = rows_.data();
        design_.productTermCount = uint16_t(rows_.size());
    }
    void setSets(const std::vector<std::vector<uint16_t>> &sets) {
        setWords_.clear();
        for (const auto &s : sets) {
            // A set is stored as its count followed by its product-term indexes: {1, 5} becomes
            // the words 2, 1, 5.
            std::vector<uint16_t> words{uint16_t(s.size())};
            words.insert(words.end(), s.begin(), s.end());
            setWords_.push_back(std::move(words));
        }
        // The pointers are collected only after every set has been stored, and each points at the
        // count word of its set.
        setPointers_.clear();
        for (auto &w : setWords_)
            setPointers_.push_back(w.data());
        design_.sets = setPointers_.data();
        design_.setCount = uint16_t(setPointers_.size());
    }

    PinNode &pinNode(uint16_t index, const std::string &name, bool pin) {
        // Makes the record on first use and returns the existing one afterwards. A second call
        // renames it but keeps its other fields, and passing false for pin does not clear a pin
        // flag set before.
        PinNode &p = design_.pins.at(index);
        p.name = names_.emplace_back(name).c_str();
        if (pin)
            p.flags |= PinNode::kPin;
        return p;
    }
    // Replaces the register-type bits only; the other bits of the type byte stay as they are.
    static void setType(PinNode &p, unsigned type) { p.type = uint8_t((p.type & ~PinNode::kRegisterTypeMask) | type); }
    static ControlRef ref(uint16_t value, uint8_t flags = ControlRef::kPolarity) { return {value, flags}; }

    PLAdsgn design_;
    std::filesystem::path dir_;
    std::unique_ptr<test::MessageLog> log_;
    std::vector<std::vector<uint16_t>> literals_;
    std::vector<ProductTerm> rows_;
    std::deque<std::vector<uint16_t>> setWords_;
    std::vector<uint16_t *> setPointers_;
    // A deque keeps its strings in place as more are added, so the name pointers held by the
    // records stay valid.
    std::deque<std::string> names_;
};

using Strings = std::vector<std::string>;

// Terms: 0 no literal; 1 and 3 the same; 2 the same literals in another
// order; 4 one literal complemented; 5 shorter.
const std::vector<std::vector<uint16_t>> kTerms = {{}, {1, 2}, {2, 1}, {1, 2}, {1 | kNot, 2}, {1}};

TEST_F(DesignChecksTest, TermsAndLiterals) {
    setTerms(kTerms);
    struct Case {
        uint16_t a, b;
        bool equal;
        Strings messages;
    } cases[] = {
        {1, 3, true, {}},          {1, 2, false, {}},         {1, 4, false, {}},
        {1, 5, false, {}},         {2, 2, true, {}},          {0, 0, true, {}},
        {9, 1, false, {"5048 9"}}, {1, 9, false, {"5048 1"}}, {6, 6, false, {"5048 6"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(termsEqual(design_, c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(messages(), c.messages) << c.a << " " << c.b;
    }
    // The whole literal word is compared, so a difference in the top bit alone makes two literals
    // unequal.
    EXPECT_TRUE(literalsEqual(0x8001, 0x8001));
    EXPECT_FALSE(literalsEqual(0x8001, 0x0001));
    EXPECT_FALSE(literalsEqual(0x0002, 0x0001));
}

TEST_F(DesignChecksTest, SetsMatchEachTermOnce) {
    setTerms(kTerms);
    // Terms 1 and 3 have the same literals in the same order, so either may stand for the other
    // between sets. Sets 0 and 1 are equal that way: 1 pairs with 3, and 5 with 5.
    setSets({{1, 5}, {5, 3}, {1, 3}, {3, 1}, {1}, {2, 5}, {1, 0, 5}});
    struct Case {
        uint16_t a, b;
        bool equal;
        // Comparing set 2 with set 0 shows the matching: term 1 takes term 1, then term 3 would
        // need the same partner again and finds only the shorter term 5. The two bad set indexes
        // log the first argument, as with terms.
        Strings messages;
    } cases[] = {
        {0, 1, true, {}},                     // same terms, other order
        {2, 3, true, {}},  {2, 0, false, {}}, // the second "1 2" term cannot reuse the matched one
        {0, 2, false, {}}, {0, 4, false, {}}, // counts differ
        {0, 5, false, {}},                    // literal order counts inside a term
        {4, 4, true, {}},  {7, 0, false, {"5048 7"}}, {0, 7, false, {"5048 0"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(setsEqual(design_, c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(messages(), c.messages) << c.a << " " << c.b;
    }
}

TEST_F(DesignChecksTest, AlwaysTrueTerm) {
    setTerms(kTerms);
    // Term 0 has no literals and so is true whatever the inputs are; one such term is enough for
    // the set. An empty set has none and gives false.
    setSets({{1, 0}, {1, 5}, {}, {9, 0}});
    struct Case {
        uint16_t set;
        bool result;
        Strings messages;
    } cases[] = {
        {0, true, {}}, {1, false, {}}, {2, false, {}}, {4, false, {}}, {3, false, {"5048 9"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(setHasAlwaysTrueTerm(design_, c.set), c.result) << c.set;
        EXPECT_EQ(messages(), c.messages) << c.set;
    }
}

TEST_F(DesignChecksTest, References) {
    setTerms(kTerms);
    // Both sets hold the same single term, so that the comparison of references 0 and 1 can show
    // that contents are not looked at.
    setSets({{1}, {1}});
    const uint8_t neg = 0;
    struct Case {
        ControlRef a, b;
        bool checkPolarity, equal;
        // Constants compare by value, and a constant never equals a set. Polarity counts only when
        // asked for. A value that is neither a constant nor an existing set is logged, again with
        // the first reference's value: 0 against none gives "5048 0".
        Strings messages;
    } cases[] = {
        {ref(kGnd), ref(kGnd), false, true, {}},
        {ref(kGnd), ref(kVcc), false, false, {}},
        {ref(kVcc), ref(0), false, false, {}},
        {ref(0), ref(0), false, true, {}},
        {ref(0), ref(1), false, false, {}}, // equal sets are merged before, so indexes decide
        {ref(0), ref(0, neg), false, true, {}},
        {ref(0), ref(0, neg), true, false, {}},
        {ref(kGnd, neg), ref(kGnd), true, false, {}},
        {ref(5), ref(0), false, false, {"5048 5"}},
        {ref(0), ref(kNone), false, false, {"5048 0"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(referencesEqual(design_, c.a, c.b, c.checkPolarity), c.equal) << c.a.value << " " << c.b.value;
        EXPECT_EQ(messages(), c.messages) << c.a.value << " " << c.b.value;
    }
}

TEST_F(DesignChecksTest, CompatibilityFirstFailureDecides) {
    setTerms(kTerms);
    // Sets 0 and 1 are made of equal terms, 1 and 3. The case that gives one node primary 1 still
    // fails with 5032, because references are compared by index.
    setSets({{1}, {3}, {5}});
    struct Case {
        const char *what;
        std::function<void(PinNode &a, PinNode &b)> edit;
        int result;
        // Several cases break two rules at once and expect a single message, which fixes the order
        // of the tests: types, primaries with XOR terms, clocks, resets, presets. A type of zero,
        // or a primary or preset of none on one side, counts as compatible. Polarity is ignored
        // for primaries but not for clocks and presets.
        Strings messages;
    } cases[] = {
        {"alike", [](PinNode &, PinNode &) {}, 1, {}},
        {"one type zero", [](PinNode &a, PinNode &) { setType(a, 0); }, 1, {}},
        {"types and clocks",
         [](PinNode &a, PinNode &b) {
             setType(a, 3);
             b.controls[PinNode::kClock].value = 2;
         },
         0,
         {"5031 p n"}},
        {"primaries and clocks",
         [](PinNode &, PinNode &b) {
             b.controls[PinNode::kPrimary].value = 1;
             b.controls[PinNode::kClock].value = 2;
         },
         0,
         {"5032 p n"}},
        {"one primary none", [](PinNode &, PinNode &b) { b.controls[PinNode::kPrimary].value = kNone; }, 1, {}},
        {"primary polarity only", [](PinNode &, PinNode &b) { b.controls[PinNode::kPrimary].flags = 0; }, 1, {}},
        {"XOR terms",
         [](PinNode &a, PinNode &b) {
             a.controls[PinNode::kXor] = ref(kVcc);
             b.controls[PinNode::kXor] = ref(0);
         },
         0,
         {"5032 p n"}},
        {"clock polarity and resets",
         [](PinNode &, PinNode &b) {
             b.controls[PinNode::kClock].flags = 0;
             b.controls[PinNode::kReset].value = kVcc;
         },
         0,
         {"5035 p n"}},
        {"resets and presets",
         [](PinNode &, PinNode &b) {
             b.controls[PinNode::kReset].value = kVcc;
             b.controls[PinNode::kPreset].value = kVcc;
         },
         0,
         {"5034 p n"}},
        {"presets", [](PinNode &, PinNode &b) { b.controls[PinNode::kPreset].flags = 0; }, 0, {"5033 p n"}},
        {"preset none on one side", [](PinNode &a, PinNode &) { a.controls[PinNode::kPreset].value = kNone; }, 1, {}},
    };
    for (const Case &c : cases) {
        PinNode &a = pinNode(0, "p", true);
        PinNode &b = pinNode(1, "n", false);
        // The two records live on from case to case, so each control that a case may edit is set
        // back here before the edit runs.
        for (PinNode *p : {&a, &b}) {
            setType(*p, 2);
            p->controls[PinNode::kPrimary] = ref(0);
            p->controls[PinNode::kClock] = ref(1);
            p->controls[PinNode::kReset] = ref(kGnd);
            p->controls[PinNode::kPreset] = ref(kGnd);
            p->controls[PinNode::kXor] = ref(kNone);
        }
        c.edit(a, b);
        EXPECT_EQ(pinNodesCompatible(design_, a, b), c.result) << c.what;
        EXPECT_EQ(messages(), c.messages) << c.what;
    }
}

TEST_F(DesignChecksTest, NodeWithoutEquation) {
    PinNode &n = pinNode(0, "glob", false);
    // Returns 1 without a message when there is no primary equation. A constant GND counts as an
    // equation, so the result is 0 and the node is named in message 5040.
    EXPECT_EQ(nodeHasNoEquation(n), 1);
    EXPECT_EQ(messages(), Strings{});
    n.controls[PinNode::kPrimary].value = kGnd;
    EXPECT_EQ(nodeHasNoEquation(n), 0);
    EXPECT_EQ(messages(), Strings{"5040 glob"});
}

TEST_F(DesignChecksTest, InputRegisterOfPin) {
    // Pin 0 "p" is signal 0; node 2 "m" (signal 1) drives pin 0; pin 3 "q" is signal 2.
    setTerms({{0}, {0 | kNot}, {1}, {2}, {0, 2}});
    // Sets 0 to 4 each hold the term of the same number, so a case's primary value also tells
    // which term is used. Set 5 holds two terms.
    setSets({{0}, {1}, {2}, {3}, {4}, {0, 3}});
    pinNode(0, "p", true);
    // Links node 2 to pin 0, so a literal of signal 1 leads to the pin through this node.
    pinNode(2, "m", false).nodePair = 0;
    pinNode(3, "q", true);
    const uint16_t signalPins[] = {0, 2, 3};
    for (uint16_t s = 0; s < 3; ++s)
        design_.signals.at(s).pinNode = signalPins[s];
    struct Case {
        const char *what;
        unsigned type;
        uint16_t primary;
        // A node qualifies when it has no equation, or when it is a register fed by one single
        // literal of the pin in either polarity. For primary 2 the path is set 2, term 2, signal
        // 1, node 2 and its pair, pin 0. Primary 3 ends at signal 2 on pin 3 and fails.
        bool result;
    } cases[] = {
        {"no equation", 1, kNone, true},       {"register on the pin", 2, 0, true},
        {"complemented pin", 4, 1, true},      {"through the driving node", 3, 2, true},
        {"another pin", 2, 3, false},          {"combinatorial", 1, 0, false},
        {"two literals", 2, 4, false},         {"two product terms", 2, 5, false},
        {"constant equation", 2, kVcc, false},
    };
    for (const Case &c : cases) {
        PinNode &n = pinNode(1, "n", false);
        setType(n, c.type);
        n.controls[PinNode::kPrimary].value = c.primary;
        EXPECT_EQ(isInputRegisterOf(design_, 0, 1), c.result) << c.what;
        // The order of the two indexes must not matter.
        EXPECT_EQ(isInputRegisterOf(design_, 1, 0), c.result) << c.what;
    }
    EXPECT_EQ(messages(), Strings{});
}

TEST_F(DesignChecksTest, ControlTermSizes) {
    setTerms(kTerms);
    // The sets have 2, 1 and 3 terms; those are the sizes the messages report.
    setSets({{1, 5}, {1}, {1, 2, 5}});
    PinNode &a = pinNode(0, "a", true);
    a.controls[PinNode::kOutputEnable] = ref(0);
    a.controls[PinNode::kReset] = ref(2);
    a.controls[PinNode::kPreset] = ref(0);
    a.controls[PinNode::kXor] = ref(0);
    PinNode &b = pinNode(3, "b", false);
    b.controls[PinNode::kXor] = ref(1);                         // one term fits
    b.controls[PinNode::kReset] = ref(0, ControlRef::kVccMark); // marked constants are not equations
    b.controls[PinNode::kPreset] = ref(kGnd);
    b.controls[PinNode::kOutputEnable] = ref(2);
    checkControlTermSizes(design_);
    // The limit is 1 for each control by default. Each message gives the size, the signal and the
    // limit, in the order XOR, preset, reset, output enable, and one record is finished before the
    // next. Node b reports its output enable only.
    EXPECT_EQ(messages(),
              (Strings{"5517 2 XOR of signal a 1", "5519 2 a 1", "5520 3 a 1", "5518 2 a 1", "5518 3 b 1"}));

    // Each control has four bits of this word. With the new limits b's output enable of 3 terms
    // just fits, and only a's reset, 3 terms against 2, is still too large.
    design_.controlTermLimits = 0x2232; // reset 2, preset 2, output enable 3, XOR 2
    checkControlTermSizes(design_);
    EXPECT_EQ(messages(), Strings{"5520 3 a 2"});
}

TEST_F(DesignChecksTest, OutputEnables) {
    setTerms(kTerms);
    setSets({{1}});
    for (uint16_t i : {0, 1})
        pinNode(i, "o" + std::to_string(i), true).controls[PinNode::kPrimary] = ref(0);
    // A node is not a pin, so although it has an equation it gets no output enable.
    pinNode(2, "buried", false).controls[PinNode::kPrimary] = ref(0);
    PinNode &off = pinNode(3, "off", true);
    off.controls[PinNode::kPrimary] = ref(0);
    // Draws two messages: 5064 for an enable held at GND and 5067 for the polarity.
    off.controls[PinNode::kOutputEnable] = ref(kGnd, ControlRef::kGndMark); // polarity 0 as well
    // An output enable on a pin without an equation is dropped. For VCC this is reported with
    // 5527, for GND, as on pin 5, it happens silently.
    PinNode &noEq = pinNode(4, "noeq", true);
    noEq.controls[PinNode::kOutputEnable] = ref(kVcc, ControlRef::kPolarity | ControlRef::kVccMark);
    pinNode(5, "noeqgnd", true).controls[PinNode::kOutputEnable] = ref(kGnd, ControlRef::kGndMark);
    PinNode &ground = pinNode(6, "gnd", true);
    // A pin whose equation is just GND is not given an output enable.
    ground.controls[PinNode::kPrimary] = ref(kGnd);

    checkControls(design_);
    EXPECT_EQ(messages(), (Strings{"5065 note", "5064 off", "5067 off", "5527 noeq"}));
    // The two errors are 5064 and 5067. The message file marks 5527 as an error as well, so the
    // count of 2 shows that its severity was forced down.
    EXPECT_EQ(log_->sys().errorCount(), 2u) << "5527 is a warning";
    for (uint16_t i : {0, 1}) {
        const ControlRef &oe = design_.pins.at(i).controls[PinNode::kOutputEnable];
        EXPECT_EQ(oe.value, kVcc);
        // The supplied mark tells an enable added by the check from one written in the design.
        EXPECT_EQ(oe.flags, ControlRef::kPolarity | ControlRef::kVccMark | ControlRef::kSupplied);
    }
    EXPECT_EQ(design_.pins.at(2).controls[PinNode::kOutputEnable].value, kNone);
    EXPECT_EQ(noEq.controls[PinNode::kOutputEnable].value, kNone);
    // The constant's mark is cleared along with the value, leaving the reference as it is in a new
    // record.
    EXPECT_EQ(noEq.controls[PinNode::kOutputEnable].flags, ControlRef::kPolarity);
    EXPECT_EQ(design_.pins.at(5).controls[PinNode::kOutputEnable].value, kNone);
    EXPECT_EQ(ground.controls[PinNode::kOutputEnable].value, kNone);

    // Once per run, however many pins are affected.
    pinNode(7, "late", true).controls[PinNode::kPrimary] = ref(0);
    checkControls(design_);
    // Pin 7 receives its enable without the 5065 note being repeated. The errors for "off" come
    // again since its reference was left alone, while "noeq" is silent because its enable was
    // dropped in the first call.
    EXPECT_EQ(messages(), (Strings{"5064 off", "5067 off"}));
    EXPECT_EQ(design_.pins.at(7).controls[PinNode::kOutputEnable].value, kVcc);
}

TEST_F(DesignChecksTest, MissingRegisterSetReset) {
    struct Case {
        const char *what;
        bool implicitGnd, deviceKnown;
        // With the option set, missing references become GND and 5068 is logged once. Without it
        // they stay empty and 5070 names only the first register, r1, not r2. With no known device
        // neither happens, even though the option is set.
        Strings messages;
        uint16_t value; // of every missing reset and preset afterwards
    } cases[] = {
        {"+E", true, true, {"5068 note"}, kGnd},
        {"no +E", false, true, {"5070 r1"}, kNone},
        {"no device", true, false, {}, kNone},
    };
    for (const Case &c : cases) {
        // These notes appear once per run, so they are cleared to let each case count as a run of
        // its own.
        controlNotesIssued() = {};
        deviceRecognition().deviceKnown = c.deviceKnown;
        OptionBlock::setBit(design_.options.optionWord1, OptionBlock::kImplicitSetResetGnd, c.implicitGnd);
        // Type 1 is combinatorial, so its empty reset and preset are not missing.
        setType(pinNode(0, "comb", false), 1);
        for (uint16_t i : {1, 2})
            setType(pinNode(i, "r" + std::to_string(i), false), 2);
        PinNode &kept = pinNode(3, "kept", false);
        setType(kept, 3);
        kept.controls[PinNode::kReset] = ref(kVcc, 0); // VCC may have either polarity
        checkControls(design_);
        EXPECT_EQ(messages(), c.messages) << c.what;
        for (uint16_t i : {1, 2})
            for (int which : {PinNode::kReset, PinNode::kPreset}) {
                const ControlRef &r = design_.pins.at(i).controls[which];
                EXPECT_EQ(r.value, c.value) << c.what;
                if (c.value == kGnd) {
                    // Supplied constants carry the GND mark, so later checks do not take them for
                    // equations, and the supplied mark.
                    EXPECT_EQ(r.flags, ControlRef::kPolarity | ControlRef::kGndMark | ControlRef::kSupplied);
                }
            }
        EXPECT_EQ(design_.pins.at(0).controls[PinNode::kReset].value, kNone) << c.what;
        EXPECT_EQ(kept.controls[PinNode::kReset].value, kVcc) << c.what;
        // The first case fills in GND references; without emptying the list the second case would
        // find nothing missing.
        design_.pins.deleteAll();
    }
}

TEST_F(DesignChecksTest, InputRegisterNodeLosesSetAndReset) {
    setTerms(kTerms);
    setSets({{1}});
    pinNode(0, "p", true);
    PinNode &n = pinNode(1, "n", false);
    setType(n, 2);
    // The pair makes this register the input register of pin 0, and such a register can have
    // neither reset nor preset.
    n.pinPair = 0;
    n.controls[PinNode::kReset] = ref(0);
    // Flags of 0 give this preset the polarity that draws 5067, so that message comes before the
    // reference is dropped.
    n.controls[PinNode::kPreset] = ref(0, 0);
    PinNode &m = pinNode(2, "m", false);
    setType(m, 4);
    m.pinPair = 0;
    m.controls[PinNode::kPreset] = ref(kVcc);
    checkControls(design_);
    // 5092 reports a dropped reset and 5091 a dropped preset, so m, which has only a preset, gets
    // 5091 alone. The device is known here, yet no 5070 follows: the emptied references do not
    // count as missing.
    EXPECT_EQ(messages(), (Strings{"5067 n", "5092 n (Input Node)", "5091 n (Input Node)", "5091 m (Input Node)"}));
    EXPECT_EQ(log_->sys().errorCount(), 1u);
    // 5091 and 5092 are errors in the message file but are counted as warnings, because the check
    // forces their severity. Only 5067 keeps its own.
    EXPECT_EQ(log_->sys().warningCount(), 3u);
    for (PinNode *p : {&n, &m}) {
        EXPECT_EQ(p->controls[PinNode::kReset].value, kNone);
        EXPECT_EQ(p->controls[PinNode::kPreset].value, kNone);
    }
}

} // namespace
} // namespace vosk
