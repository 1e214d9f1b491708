// Option block, command-line reader and COMMAND keywords: each case checks the
// fields it touches and the numbered messages it issues.

#include "fitter/core/options/options.h"

#include "tests/support/message_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vosk {
namespace {

// A message file holding only the two option messages, both INFO so nothing
// stops, with one argument slot per argument; the log is a temporary file.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("options");
        log_ = std::make_unique<test::MessageLog>(dir_);
        // The log has to be open before an option is applied, since rejected words are reported
        // through it. A failed open ends the set-up at once.
        ASSERT_EQ(log_->open(test::writeMessageFile((dir_ / "VOSKFITR.MSG").string(),
                                                    {{5008, SEV_INFO, "\t\t"}, {5048, SEV_INFO, "\t"}})),
                  0);
    }

    void TearDown() override {
        // The log is released before its directory is deleted, because its files lie in there.
        log_.reset();
        std::filesystem::remove_all(dir_);
    }

    // The messages written so far, each as "<number> <arguments>".
    std::vector<std::string> messages() { return log_->messages(); }
    // The messages written since the last call.
    std::vector<std::string> fresh() { return log_->fresh(); }

    // The first two words stand for the program and the input file. The reader skips both, so the
    // options under test start at the third word.
    static std::vector<std::string> commandLine(std::initializer_list<const char *> options) {
        std::vector<std::string> args{"VOSKFITR", "design.pla"};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    // Each call starts from a default block, so cases cannot influence one another through it. The
    // log is shared by all calls in a test, which is why the looping tests read it with fresh().
    // The return value is expected to be 0 even when a word is rejected; rejection shows only in
    // the messages.
    OptionBlock apply(std::initializer_list<const char *> options, bool clockPinsAreInputs = true) {
        OptionBlock o;
        EXPECT_EQ(applyCommandLineOptions(o, commandLine(options), clockPinsAreInputs), 0);
        return o;
    }

    std::filesystem::path dir_;
    std::unique_ptr<test::MessageLog> log_;
};

using Words = std::vector<std::string>;

TEST_F(OptionsTest, DefaultsOfTheBlock) {
    const OptionBlock o;
    // 0x00A0 is 0x0080 plus 0x0020. The cases below clear the two separately: -G removes 0x0020,
    // and the keyword i with a minus sign removes 0x0080.
    EXPECT_EQ(o.optionWord1, 0x00A0); // clock pins unroutable and the +I rule on
    EXPECT_EQ(o.optionWord2, 0);
    EXPECT_EQ(o.optionWord3, 0);
    EXPECT_EQ(o.statusWord, 0);
    EXPECT_EQ(o.keyCode, 0u);
    EXPECT_EQ(o.debugLevel, 0);
    EXPECT_EQ(o.bValue1, 0);
    EXPECT_EQ(o.bValue2, 0);
    EXPECT_FALSE(o.placementFileName);
}

// Every command-line option on its own, whatever its letter case, against the
// three option words, the status word and the key code it should leave.
TEST_F(OptionsTest, EachCommandLineOptionSetsItsField) {
    struct Case {
        const char *word;
        uint16_t w1, w2, w3, status;
        uint32_t key;
    };
    const uint16_t d1 = 0x00A0; // first word's default
    // Numeric options are shifted into their fields: D=3 gives 3 << 2 = 0x000C, U=2 gives 2 << 1 =
    // 0x0004 and Z=3 gives 3 << 6 = 0x00C0. J keeps two bits, so 7 becomes 3 << 8 = 0x0300.
    // W=65539 leaves 3, the rest after 65536. X takes a full 32-bit value, wraps -1 to 0xFFFFFFFF
    // and stops at the first non-digit. The sign matters for G and SH but not for H, where both
    // forms set the bit.
    const Case cases[] = {
        {"+E", d1 | 0x0010, 0, 0, 0, 0},
        {"+e", d1 | 0x0010, 0, 0, 0, 0},
        {"+H", d1 | 0x0040, 0, 0, 0, 0},
        {"-h", d1 | 0x0040, 0, 0, 0, 0},
        {"+M", d1, 0x0400, 0, 0, 0},
        {"+p", d1, 0x0800, 0, 0, 0},
        {"+Q", d1, 0x1000, 0, 0, 0},
        {"+R", d1, 0x2000, 0, 0, 0},
        {"+r", d1, 0x2000, 0, 0, 0},
        {"+T", d1, 0, 0x0001, 0, 0},
        {"+Y", d1, 0, 0x0008, 0, 0},
        {"+S", d1, 0x4000, 0, 0, 0},
        {"+C", d1 | 0x0002, 0, 0, 0, 0},
        {"+G", d1, 0, 0, 0, 0},
        {"-G", 0x0080, 0, 0, 0, 0},
        {"-g", 0x0080, 0, 0, 0, 0},
        {"+SH", d1, 0, 0, 0, 0},
        {"-SH", d1, 0x8000, 0, 0, 0},
        {"-sh", d1, 0x8000, 0, 0, 0},
        {"D=3", d1 | 0x000C, 0, 0, 0, 0},
        {"d=0", d1, 0, 0, 0, 0},
        {"L=999", d1, 999, 0, 0, 0},
        {"l=8", d1, 8, 0, 0, 0},
        {"U=2", d1, 0, 0x0004, 0, 0},
        {"Z=3", d1, 0, 0x00C0, 0, 0},
        {"z=1", d1, 0, 0x0040, 0, 0},
        {"J=2", d1 | 0x0200, 0, 0, 0, 0},
        {"j=7", d1 | 0x0300, 0, 0, 0, 0},
        {"W=1", d1, 0, 0, 1, 0},
        {"w=65539", d1, 0, 0, 3, 0},
        {"X=16384", d1, 0, 0, 0, 16384},
        {"x=4294967295", d1, 0, 0, 0, 0xFFFFFFFFu},
        {"X=-1", d1, 0, 0, 0, 0xFFFFFFFFu},
        {"X=12ab", d1, 0, 0, 0, 12},
        {"+I", d1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const OptionBlock o = apply({c.word});
        EXPECT_EQ(o.optionWord1, c.w1);
        EXPECT_EQ(o.optionWord2, c.w2);
        EXPECT_EQ(o.optionWord3, c.w3);
        EXPECT_EQ(o.statusWord, c.status);
        EXPECT_EQ(o.keyCode, c.key);
    }
    // One check after the loop is enough: the log collects over all cases, and a message from one
    // of them would still be in it.
    EXPECT_EQ(messages(), Words{});
}

TEST_F(OptionsTest, BadValuesAndUnknownWordsAreReportedAndChangeNothing) {
    struct Case {
        const char *word;
        const char *message;
    };
    // Values out of range give 5048 with the number, unknown words give 5008 with the word.
    // L=65537 shows that the range test sees the whole number: cut to 16 bits it would be 1 and
    // pass. A word must match in full, so +RX is not read as +R, and -R is unknown although +R
    // exists.
    const Case cases[] = {
        {"L=1000", "5048 1000"}, {"L=-1", "5048 -1"},       {"D=4", "5048 4"},           {"U=9", "5048 9"},
        {"Z=4", "5048 4"},       {"L=65537", "5048 65537"}, {"+RX", "5008 0 +RX"},       {"+", "5008 0 +"},
        {"-R", "5008 0 -R"},     {"+SHX", "5008 0 +SHX"},   {"-debug", "5008 0 -debug"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const OptionBlock o = apply({c.word});
        EXPECT_EQ(o.optionWord1, OptionBlock().optionWord1);
        EXPECT_EQ(o.optionWord2, 0);
        EXPECT_EQ(o.optionWord3, 0);
        // fresh() returns only what this case logged, so a message left by an earlier case cannot
        // hide a missing one.
        EXPECT_EQ(fresh(), Words{c.message});
    }
}

TEST_F(OptionsTest, RangeLimitsAreKeptAcrossOptions) {
    // The rejected 1000 neither clears nor clamps the limit, so the 5 from the earlier word stays.
    const OptionBlock o = apply({"L=5", "L=1000"});
    EXPECT_EQ(o.runTimeLimit(), 5u);
    EXPECT_EQ(messages(), Words{"5048 1000"});
}

TEST_F(OptionsTest, DebugLevelTakesADigitWordOneToEight) {
    struct Case {
        std::initializer_list<const char *> words;
        unsigned level;
        Words messages;
    };
    // The option alone gives level 1. A following word is taken as the level when its first digit
    // is 1 to 8, and the number is then cut to four bits, so 12 stays 12. The words 9 and 0 are
    // not taken; they are read as options of their own and reported, and the level remains 1. The
    // word +R is left for the normal reading and raises no message.
    const Case cases[] = {
        {{"-deb"}, 1, {}},
        {{"-DEB", "3"}, 3, {}},
        {{"-deb", "12"}, 12, {}},
        {{"-deb", "80"}, 0, {}}, // low 4 bits of 80
        {{"-deb", "9"}, 1, {"5008 0 9"}},
        {{"-deb", "0"}, 1, {"5008 0 0"}},
        {{"-deb", "+R"}, 1, {}},
    };
    for (const Case &c : cases) {
        const OptionBlock o = apply(c.words);
        EXPECT_EQ(o.debugLevel, c.level) << *c.words.begin() << " " << c.words.size();
        EXPECT_EQ(fresh(), c.messages);
    }
}

TEST_F(OptionsTest, FileNameWordsAfterLogAndPlacement) {
    struct Case {
        std::initializer_list<const char *> words;
        std::optional<std::string> placement;
        // The second option word tells whether the word after +P or -log was still read as an
        // option, as with +R adding 0x2000.
        uint16_t w2;
        Words messages;
    };
    // A word after +P becomes the file name unless it looks like an option itself. With +R the
    // result is 0x0800 | 0x2000 = 0x2800 and no name; with L=4 it is 0x0804. In the case with -log
    // in between, sp.log goes to -log and not to the placement. A word is reported as stray only
    // when no option is waiting for a name.
    const Case cases[] = {
        {{"+P", "old.plc"}, "old.plc", 0x0800, {}},
        {{"+P", "+R"}, std::nullopt, 0x2800, {}},
        {{"+P", "L=4"}, std::nullopt, 0x0804, {}},
        {{"+P", "-log", "sp.log"}, std::nullopt, 0x0800, {}},
        {{"+P"}, std::nullopt, 0x0800, {}},
        {{"-log", "sp.log", "+R"}, std::nullopt, 0x2000, {}},
        {{"-LOG"}, std::nullopt, 0, {}},
        {{"-logfile", "x.log"}, std::nullopt, 0, {}},
        {{"-log", "+R"}, std::nullopt, 0x2000, {}},
        {{"-log", "l=3"}, std::nullopt, 3, {}},
        {{"+R", "stray"}, std::nullopt, 0x2000, {"5008 0 stray"}},
    };
    for (const Case &c : cases) {
        const OptionBlock o = apply(c.words);
        // The trace carries the word count because several cases begin with the same word.
        SCOPED_TRACE(std::string(*c.words.begin()) + " ... (" + std::to_string(c.words.size()) + " words)");
        EXPECT_EQ(o.placementFileName, c.placement);
        EXPECT_EQ(o.optionWord2, c.w2);
        EXPECT_EQ(fresh(), c.messages);
    }
}

TEST_F(OptionsTest, BValues) {
    OptionBlock o = apply({"B=5,7"});
    EXPECT_TRUE(o.bValuesGiven());
    EXPECT_EQ(o.bValue1, 5);
    EXPECT_EQ(o.bValue2, 7);
    // One number is enough to count as given; the missing second one reads 0. The result comes
    // from a new block, so the earlier 7 cannot linger.
    o = apply({"b=5"});
    EXPECT_TRUE(o.bValuesGiven());
    EXPECT_EQ(o.bValue1, 5);
    EXPECT_EQ(o.bValue2, 0);
}

TEST_F(OptionsTest, OnlyWordsAfterTheInputFileAreRead) {
    OptionBlock o;
    // Here +R stands in the place of the input file and is passed over.
    applyCommandLineOptions(o, std::vector<std::string>{"VOSKFITR", "+R"}, true);
    EXPECT_EQ(o.optionWord2, 0);
    const char *argv[] = {"VOSKFITR", "d.pla", "+R", "L=2"};
    // This is the form taking a count and an argument array. It starts at the third word too, and
    // 0x2002 is the +R bit plus the limit 2.
    applyCommandLineOptions(o, 4, argv, true);
    EXPECT_EQ(o.optionWord2, 0x2002);
}

TEST_F(OptionsTest, ClockPinsThatAreNoInputsForceTheClockBit) {
    // With the last argument false the bit stays on even though -G asks to clear it. The same word
    // with true does clear it, so the device's property outranks the option.
    EXPECT_TRUE(apply({"-G"}, false).clockPinsUnroutable());
    EXPECT_FALSE(apply({"-G"}, true).clockPinsUnroutable());
}

// COMMAND keywords, applied one after another to one block.
TEST_F(OptionsTest, CommandKeywords) {
    // The rows form one sequence, and each states the complete block after its step. A row that is
    // inserted, removed or moved changes the expected words of the rows that follow.
    struct Step {
        const char *token;
        // The sign is passed apart from the token, and a blank means that none was written.
        char sign;
        // An unknown word returns 1 with message 5008. A known keyword with a value out of range
        // returns 0, reports 5048 and leaves the block as it was.
        int result;
        uint16_t w1, w2, w3;
        uint32_t key;
        const char *message; // null: none
    };
    const uint16_t d1 = 0x00A0;
    // Several keywords differ from the command line: a minus clears H, d=0 and d=3 are refused, l
    // stops at 99, and a plus on sh sets the bit that +SH clears. Signs do not affect t. Fields
    // add up: u=3 gives 3 << 1 = 6, plus the 1 from t makes 7, and z=2 adds 0x80 for 0x87. The
    // value of x is cut to 16 bits and sign-extended: 123456 is 0x1E240, which leaves 0xE240 and
    // becomes 0xFFFFE240.
    const Step steps[] = {
        {"h", ' ', 0, d1 | 0x40, 0, 0, 0, nullptr},
        {"H", '-', 0, d1, 0, 0, 0, nullptr},
        {"q", '+', 0, d1, 0x1000, 0, 0, nullptr},
        {"c", ' ', 0, d1 | 0x02, 0x1000, 0, 0, nullptr},
        {"d=2", ' ', 0, d1 | 0x0A, 0x1000, 0, 0, nullptr},
        {"d=0", ' ', 0, d1 | 0x0A, 0x1000, 0, 0, "5048 0"},
        {"d=3", '+', 0, d1 | 0x0A, 0x1000, 0, 0, "5048 3"},
        {"d=2x", ' ', 1, d1 | 0x0A, 0x1000, 0, 0, "5008 d=2x"},
        {"e", ' ', 0, d1 | 0x1A, 0x1000, 0, 0, nullptr},
        {"l=99", ' ', 0, d1 | 0x1A, 0x1063, 0, 0, nullptr},
        {"l=100", ' ', 0, d1 | 0x1A, 0x1063, 0, 0, "5048 100"},
        {"l=0099", ' ', 1, d1 | 0x1A, 0x1063, 0, 0, "5008 l=0099"},
        {"L=0", ' ', 0, d1 | 0x1A, 0x1000, 0, 0, nullptr},
        {"t", ' ', 0, d1 | 0x1A, 0x1000, 1, 0, nullptr},
        {"t", '+', 0, d1 | 0x1A, 0x1000, 1, 0, nullptr},
        {"t", '-', 0, d1 | 0x1A, 0x1000, 1, 0, nullptr},
        {"u=3", ' ', 0, d1 | 0x1A, 0x1000, 0x07, 0, nullptr},
        {"u=4", ' ', 0, d1 | 0x1A, 0x1000, 0x07, 0, "5048 4"},
        {"y", ' ', 0, d1 | 0x1A, 0x1000, 0x0F, 0, nullptr},
        {"y", '-', 0, d1 | 0x1A, 0x1000, 0x07, 0, nullptr},
        {"z=2", ' ', 0, d1 | 0x1A, 0x1000, 0x87, 0, nullptr},
        {"z=0", ' ', 0, d1 | 0x1A, 0x1000, 0x87, 0, "5048 0"},
        {"g", '-', 0, 0x9A, 0x1000, 0x87, 0, nullptr},
        {"i", '-', 0, 0x1A, 0x1000, 0x87, 0, nullptr},
        {"j=6", ' ', 0, 0x21A, 0x1000, 0x87, 0, nullptr},
        {"x=-2", ' ', 0, 0x21A, 0x1000, 0x87, 0xFFFFFFFEu, nullptr},
        {"x=65535", ' ', 0, 0x21A, 0x1000, 0x87, 0xFFFFFFFFu, nullptr},
        {"x=123456z", ' ', 0, 0x21A, 0x1000, 0x87, 0xFFFFE240u, nullptr},
        {"sh", '+', 0, 0x21A, 0x9000, 0x87, 0xFFFFE240u, nullptr},
        {"SHORT", '-', 0, 0x21A, 0x1000, 0x87, 0xFFFFE240u, nullptr},
        {"r", ' ', 0, 0x21A, 0x3000, 0x87, 0xFFFFE240u, nullptr},
        {"s", ' ', 0, 0x21A, 0x7000, 0x87, 0xFFFFE240u, nullptr},
        {"sx", ' ', 1, 0x21A, 0x7000, 0x87, 0xFFFFE240u, "5008 sx"},
        {"hx", ' ', 1, 0x21A, 0x7000, 0x87, 0xFFFFE240u, "5008 hx"},
    };
    // The block is created outside the loop on purpose, since the steps build on each other.
    OptionBlock o;
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.token) + " sign '" + s.sign + "'");
        EXPECT_EQ(applyCommandKeyword(o, s.token, s.sign), s.result);
        EXPECT_EQ(o.optionWord1, s.w1);
        EXPECT_EQ(o.optionWord2, s.w2);
        EXPECT_EQ(o.optionWord3, s.w3);
        EXPECT_EQ(o.keyCode, s.key);
        // Reading the log drains it, so each step is compared with its own message alone, and a
        // step without one must have logged nothing.
        EXPECT_EQ(fresh(), s.message ? Words{s.message} : Words{});
    }
}

TEST_F(OptionsTest, CommandPlacementTakesTheNextUnknownKeyword) {
    OptionBlock o;
    EXPECT_EQ(applyCommandKeyword(o, "p", ' '), 0);
    EXPECT_TRUE(o.placementFromFile());
    // The name arrives as a keyword that matches nothing. It returns 0 because the earlier p is
    // still waiting for it, and the plus sign makes no difference.
    EXPECT_EQ(applyCommandKeyword(o, "old.plc", '+'), 0);
    EXPECT_EQ(o.placementFileName, "old.plc");
    EXPECT_EQ(applyCommandKeyword(o, "other.plc", '+'), 1); // only the first one
    EXPECT_EQ(o.placementFileName, "old.plc");

    OptionBlock q;
    applyCommandKeyword(q, "P", ' ');
    // Once r has matched, the wait is over. The next unknown word is then refused with 1 and is
    // not stored as a name.
    applyCommandKeyword(q, "r", ' '); // a match ends the wait for a name
    EXPECT_EQ(applyCommandKeyword(q, "name", ' '), 1);
    EXPECT_FALSE(q.placementFileName);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(messages(), (Words{"5008 other.plc", "5008 name"}));
}

// The two sources meet: COMMAND "sh" sets the hold switch, the command-line
// "+SH" clears it again.
TEST_F(OptionsTest, CommandLineAfterCommandKeywords) {
    OptionBlock o;
    applyCommandKeyword(o, "sh", '+');
    EXPECT_TRUE(o.inputRegisterHold());
    // The reader works on the block it is given and does not reset it, so the later source wins
    // for the fields it names.
    applyCommandLineOptions(o, commandLine({"+SH"}), true);
    EXPECT_FALSE(o.inputRegisterHold());
}

} // namespace
} // namespace vosk
