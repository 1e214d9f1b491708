// The block-limits file "input.lim" beside the design: which blocks a BLOCK
// line selects, which limits the statements lower, the lines in error, and
// what reading the file does to the run (8012 once, "+R" off, the flag).

#include "fitter/core/options/options.h"
#include "fitter/partition/limits_file.h"
#include "tests/unit/partition/partition_fixture.h"

#include <fstream>

namespace vosk::test {
namespace {

// Five unnumbered pins; y and z are outputs.
const char *const kDesign = "#ZAQ DEVICE VOSK835\n#ZAQ PIN a b c y z\n.type f\n.i 3\n.o 2\n.ilb a b c\n.ob y z\n"
                            ".phase 11\n.p 2\n11- 10\n-11 01\n.e\n";

// The four limits of a block as one value. The defaulted comparison covers all of them, and
// expected values are written in member order: Limits{3, 2, 5, 20} is cluster 3, I/O pin 2, signal
// 5, fan-in 20.
struct Limits {
    int16_t cluster, ioPin, signal;
    int fanin;
    bool operator==(const Limits &) const = default;
};

// SetUp runs the limits step once before a test writes input.lim and keeps the result in device_.
// Later runs are compared with that snapshot, not with the run before.
class LimitsFileTest : public PartitionTest {
protected:
    void SetUp() override {
        PartitionTest::SetUp();
        ASSERT_EQ(prepare(kDesign), 0);
        part().setBlockLimits();
        for (const block_835_struct &b : part().blocks)
            device_.push_back(limitsOf(b));
        // Drops what the setup logged, so a test's first look at the log holds only its own
        // messages.
        log_->fresh();
    }
    static Limits limitsOf(const block_835_struct &b) {
        // Only the low ten bits of the fan-in limit are compared, values up to 1023; a difference
        // in higher bits would not show.
        return {b.maxCluster, b.maxIoPin, b.maxSignal, b.faninLimit & 0x3FF};
    }
    // Writes input.lim and runs the limits step; the blocks whose limits it changed, as letters.
    std::string changedBlocks(const std::string &text) {
        // The relative name works because the base SetUp made the scratch directory current. The
        // temporary stream closes at the end of the statement, so the text is on disk before it is
        // read; binary mode keeps "\r\n" and 0x1A as given.
        std::ofstream("input.lim", std::ios::binary | std::ios::trunc) << text;
        part().setBlockLimits();
        std::string letters;
        for (size_t i = 0; i < part().blocks.size(); ++i)
            if (!(limitsOf(part().blocks[i]) == device_[i]))
                letters += char('A' + i);
        return letters;
    }
    // The messages since the last call (first lines), without the once-only 8012.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start, so an 8011 text that merely contains
        // 8012 would stay.
        for (const std::string &m : log_->fresh())
            if (m.rfind("8012", 0) != 0)
                out.push_back(m);
        return out;
    }
    std::vector<Limits> device_;
};

TEST_F(LimitsFileTest, BlockListsSelect) {
    struct Case {
        const char *text;
        const char *blocks;
        std::vector<std::string> messages;
    };
    // A line of 126 characters with its block letter at the very end. The string is named because
    // the table keeps only its c_str() pointer.
    const std::string wide = "BLOCK" + std::string(120, ' ') + "A\nMAX_SIGNAL 0\n";
    // MAX_SIGNAL 0 lowers the signal limit of whatever is selected, so the changed letters are the
    // selection. A reversed range counts as the forward one, A..Z stops at the last block H, and a
    // second BLOCK line replaces the first. A bad entry ends its list but keeps what came before:
    // "A 1 B" selects A, not B.
    const Case cases[] = {
        {"BLOCK A..D\nMAX_SIGNAL 0\n", "ABCD", {}},
        {"BLOCK A .. D\nMAX_SIGNAL 0\n", "ABCD", {}},
        {"BLOCK A.. D\nMAX_SIGNAL 0\n", "ABCD", {}},
        {"BLOCK A ..D\nMAX_SIGNAL 0\n", "ABCD", {}},
        {"BLOCK D..A\nMAX_SIGNAL 0\n", "ABCD", {}},
        {"block c\nmax_signal 0\n", "C", {}},
        {"BLOCKS B,C\tE\nMAX_SIGNAL 0\n", "BCE", {}},
        {"BLOCK A..Z\nMAX_SIGNAL 0\n", "ABCDEFGH", {}},
        {"BLOCK Q Z\nMAX_SIGNAL 0\n", "", {}},
        {"BLOCK G..\nMAX_SIGNAL 0\n", "", {}},
        {"MAX_SIGNAL 0\nBLOCK A\n", "", {}},
        {"BLOCK A\nMAX_SIGNAL\n", "", {}},
        {"BLOCK A\r\n\r\n  \r\nMAX_SIGNAL 0\r\n\x1A", "A", {}},
        {wide.c_str(), "A", {}},
        {"BLOCK A 1 B\nMAX_SIGNAL 0\n", "A", {"8011 Bad entry 1 in block-limits file input.lim , line 1 ."}},
        {"BLOCK ..C B\nMAX_SIGNAL 0\n", "", {"8011 Bad entry ..C in block-limits file input.lim , line 1 ."}},
        {"BLOCK A.. 3\nMAX_SIGNAL 0\n", "", {"8011 Bad entry 3 in block-limits file input.lim , line 1 ."}},
        {"BLOCK A..3\nMAX_SIGNAL 0\n", "", {"8011 Bad entry A..3 in block-limits file input.lim , line 1 ."}},
        {"BLOCK B\nBLOCK C\nMAX_SIGNAL 0\n", "C", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(changedBlocks(c.text), c.blocks);
        EXPECT_EQ(messages(), c.messages);
    }
}

TEST_F(LimitsFileTest, StatementsOnlyLowerAndRefuseWhatDoesNotFit) {
    const Limits a = device_[0];
    // The values below depend on this 33: 20 must lower the limit and 40 must not.
    ASSERT_EQ(a.fanin, 33);
    changedBlocks("BLOCK A\nMAX_FANIN 20\nMAX_CLUSTER 3\nMAX_IO_PIN 2\nMAX_SIGNAL 5\n");
    EXPECT_EQ(limitsOf(part().blocks[0]), (Limits{3, 2, 5, 20}));
    EXPECT_EQ(part().blocks[0].blockIndex, 0);
    // Larger values change nothing; values past 32767 would wrap and raise a limit.
    EXPECT_EQ(changedBlocks("BLOCK A\nMAX_FANIN 40\nMAX_CLUSTER 999\nMAX_IO_PIN 32767\nMAX_SIGNAL 16\n"), "");
    // Size is judged by value, not by digits: 65000 and 40000 are refused, while the twenty-digit
    // 2 is accepted. Only the signal limit changes, and the 20 and 3 of the first run are gone
    // because the step starts again from the device's limits.
    EXPECT_EQ(changedBlocks("BLOCK A\nMAX_FANIN 65000\nMAX_CLUSTER 40000\nMAX_SIGNAL 00000000000000000002\n"), "A");
    EXPECT_EQ(limitsOf(part().blocks[0]), (Limits{a.cluster, a.ioPin, 2, 33}));
    // Nothing has drained the log since SetUp, so this list also shows that the first two runs,
    // 32767 included, caused no 8011.
    EXPECT_EQ(messages(), (std::vector<std::string>{"8011 Bad entry 65000 in block-limits file input.lim , line 2",
                                                    "8011 Bad entry 40000 in block-limits file input.lim , line 3"}));
    changedBlocks("BLOCK A\nmax_signal x1\nFOO 3\nMAX_SIGNAL 1\n");
    EXPECT_EQ(part().blocks[0].maxSignal, 1) << "the other lines still apply";
    // The entry written as x1 is reported in capitals.
    EXPECT_EQ(messages(), (std::vector<std::string>{"8011 Bad entry X1 in block-limits file input.lim , line 2 .",
                                                    "8011 Bad entry FOO in block-limits file input.lim , line 3 ."}));
}

TEST_F(LimitsFileTest, ReadingTheFileSwitchesTheRetryOffAndIsAnnouncedOnce) {
    OptionBlock &options = part().parsed->options;
    options.optionWord2 |= OptionBlock::kRetryPartitioning;
    std::filesystem::remove("input.lim");
    part().setBlockLimits();
    EXPECT_FALSE(part().limitsFileApplied);
    EXPECT_TRUE(options.retryPartitioning());
    EXPECT_TRUE(log_->fresh().empty());

    // A lone BLOCK line lowers nothing, yet the file counts as read. The second run checks that
    // 8012 is not repeated.
    changedBlocks("BLOCK A\n");
    changedBlocks("BLOCK A\n");
    EXPECT_TRUE(part().limitsFileApplied);
    EXPECT_FALSE(options.retryPartitioning());
    // Reads the log directly, since messages() would filter out the very line expected here.
    EXPECT_EQ(log_->fresh(), std::vector<std::string>{"8012 Block-limits file input.lim read."});
}

// The name is cut at the first dot after the directory, so top.v2.pla gives top.lim. A directory
// in the first argument is kept; with that argument empty, the second supplies the stem alone.
TEST(LimitsFileNameTest, TheDesignsStemBesideTheInputFile) {
    EXPECT_EQ(limitsFileName("counter4.pla", "counter4.pla"), "counter4.lim");
    EXPECT_EQ(limitsFileName("a.b.pla", "a.b.pla"), "a.lim");
    EXPECT_EQ(limitsFileName("", "..\\elsewhere\\top.v2.pla"), "top.lim");
    EXPECT_EQ(limitsFileName("..\\elsewhere\\top.v2.pla", "top.v2.pla"), "..\\elsewhere\\top.lim");
    EXPECT_EQ(limitsFileName("", "C:/x/" + std::string(40, 'n') + ".pla"), std::string(40, 'n') + ".lim");
    EXPECT_EQ(isDecimal("0123"), 1);
    EXPECT_EQ(isDecimal(""), 0);
    EXPECT_EQ(isDecimal("12a"), 0);
}

} // namespace
} // namespace vosk::test
