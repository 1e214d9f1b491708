/*
 * Feeds short texts to the scanner and compares the values it returns, the messages it reports and
 * its line count with fixed expectations. Each test loads an input, reads tokens or integers in
 * order, and then takes the messages that came since the last call of fresh(). The last two tests
 * let lists and pin tables read themselves from the same scanner, and check that they stop exactly
 * at their own end.
 */
#include "fitter/placeroute/model/dev_scanner.h"

#include "fitter/placeroute/model/pin_table.h"
#include "tests/support/engine_fixture.h"

namespace vosk::test {
namespace {

class ScannerTest : public EngineRecordsTest {
protected:
    DevScanner scanner{reporter};

    // Starts a new input; this also clears the end-of-file state, so a second text in one test can
    // report its own error.
    void text(const std::string &t) {
        scanner.setText(t);
        scanner.resetScanner();
    }
    std::vector<int> integers(int n, bool allowNegative = true) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            out.push_back(scanner.readInteger(allowNegative));
        return out;
    }
};

TEST_F(ScannerTest, NumbersAndTheirErrors) {
    struct Case {
        const char *input;
        bool allowNegative;
        std::vector<int> values;
        Lines messages;
    };
    // A base suffix only has the digits checked; the value is that of the leading decimal digits,
    // so 1F#h gives 1, 101#b gives 101 and FF#h gives 0. A minus may stand apart from its number,
    // even across a line end. A number outside -32768 to 32767 gives 0 with a message, while a
    // forbidden negative is reported but still returned.
    const Case cases[] = {
        {"12 -3 7", false, {12, -3, 7}, {"7500 Only positive numbers expected"}},
        {"12 - 3", true, {12, -3}, {}},
        {"-1\n-200 -\n6 -7#h -32767 -x 4", true, {-1, -200, -6, -7, -32767, 0, 4}, {"7500 integer expected"}},
        {"1F#h 101#b 17#o 99#D", true, {1, 101, 17, 99}, {}},
        {"FF#h", true, {0}, {}},
        {"12ab", true, {12}, {"7500 ERROR 82 not decimal"}},
        {"102#b 19#o 1g#h",
         true,
         {102, 19, 1},
         {"7500 ERROR 81 not binary", "7500 ERROR 85 not octal", "7500 ERROR 84 not hexadecimal"}},
        {"5 \"a comment\n over lines\" 6", true, {5, 6}, {}},
        {"5,6", true, {5, 0, 6}, {"7500 integer expected"}},
        {"word 4", true, {0, 4}, {"7500 integer expected"}},
        {"32767 -32768 32768 -40000",
         true,
         {32767, -32768, 0, 0},
         {"7500 number exceeds 16 bits [32768]", "7500 number exceeds 16 bits [-40000]"}},
        {"1\r\n2\r3\n", true, {1, 2, 3}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        text(c.input);
        EXPECT_EQ(integers(static_cast<int>(c.values.size()), c.allowNegative), c.values);
        EXPECT_EQ(fresh(), c.messages);
    }
}

TEST_F(ScannerTest, TokenLengthLimits) {
    std::string token;
    // A name keeps 28 characters: the 29th m is dropped with a message.
    text(std::string(28, 'n') + " " + std::string(29, 'm') + " 7");
    ASSERT_TRUE(scanner.readToken(token));
    EXPECT_EQ(token, std::string(28, 'n'));
    EXPECT_EQ(fresh(), Lines{});
    ASSERT_TRUE(scanner.readToken(token));
    EXPECT_EQ(token, std::string(28, 'm'));
    EXPECT_EQ(fresh(), Lines{"7500 name exceeds 29 characters"});
    // Reading 7 shows that the surplus character was consumed with the long name and not left as a
    // token of its own.
    EXPECT_EQ(scanner.readInteger(true), 7);

    // Numbers have their own limit of 30 digits: 29 pass unchanged, 31 are cut to 30.
    text(std::string(29, '1') + " " + std::string(31, '2') + " 8");
    ASSERT_TRUE(scanner.readToken(token));
    EXPECT_EQ(token, std::string(29, '1'));
    ASSERT_TRUE(scanner.readToken(token));
    EXPECT_EQ(token, std::string(30, '2'));
    EXPECT_EQ(fresh(), Lines{"7500 ERROR 10 beyond max number width"});
    EXPECT_EQ(scanner.readInteger(true), 8);
}

TEST_F(ScannerTest, LongLineContinuesWithoutSeparatorAndCountsOnce) {
    text(std::string(129, ' ') + "1234 5\n6");
    EXPECT_EQ(integers(3), (std::vector<int>{1234, 5, 6}));
    EXPECT_EQ(scanner.lineNumber(), 2);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ScannerTest, ANumberAtALineEndReadsTheLineEndAhead) {
    text("7\n8 9\n10");
    EXPECT_EQ(integers(1), std::vector<int>{7});
    // The line break that ends the 7 is read with it, so the count is already 2; the 8 ends at a
    // blank and leaves it there.
    EXPECT_EQ(scanner.lineNumber(), 2);
    EXPECT_EQ(integers(1), std::vector<int>{8});
    EXPECT_EQ(scanner.lineNumber(), 2);
    EXPECT_EQ(integers(2), (std::vector<int>{9, 10}));
    EXPECT_EQ(scanner.lineNumber(), 3);
    EXPECT_FALSE(scanner.pastEnd());
    EXPECT_EQ(integers(1), std::vector<int>{0});
    EXPECT_TRUE(scanner.pastEnd());
}

TEST_F(ScannerTest, EndOfFileIsReportedOnceAndThenEveryReadGivesZero) {
    text("4 5");
    EXPECT_EQ(integers(4), (std::vector<int>{4, 5, 0, 0}));
    EXPECT_TRUE(scanner.pastEnd());
    EXPECT_EQ(fresh().size(), 1u);

    text("\"never closed\n\n");
    EXPECT_EQ(scanner.readInteger(true), 0);
    EXPECT_EQ(fresh(), Lines{"7500 Unexpected EOF (close comments in line 1)"});
    EXPECT_EQ(scanner.readInteger(true), 0);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ScannerTest, EndMarkAndProgressLines) {
    std::string token;
    text("END .");
    ASSERT_TRUE(scanner.readToken(token));
    EXPECT_EQ(token, "end");
    // The word alone does not end the file; the mark is set by the period after it.
    EXPECT_FALSE(scanner.endMarkSeen());
    ASSERT_TRUE(scanner.readToken(token));
    EXPECT_EQ(scanner.tokenKind(), DEV_TOKEN_END);
    EXPECT_TRUE(scanner.endMarkSeen());

    std::FILE *progress = std::tmpfile();
    scanner.setProgress(progress);
    text("1\n2");
    EXPECT_EQ(integers(2), (std::vector<int>{1, 2}));
    std::rewind(progress);
    char buffer[64] = {};
    EXPECT_EQ(std::string(buffer, std::fread(buffer, 1, sizeof buffer, progress)), "\r[    1]\r[    2]");
    std::fclose(progress);
}

TEST_F(ScannerTest, ListsReadTheirCountThenTheNumbers) {
    text("0 3 -1 2 -3 9");
    Int_Array empty(reporter), list(reporter);
    empty.read(scanner);
    list.read(scanner);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(list.values(), (std::vector<int16_t>{-1, 2, -3}));
    EXPECT_EQ(scanner.readInteger(true), 9);

    text("0 0 77");
    Device_Data_TBL table(reporter);
    table.read(scanner);
    EXPECT_EQ(table.pinCount(), 0);
    EXPECT_EQ(table.blockCount(), 0);
    EXPECT_EQ(scanner.readInteger(true), 77);
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ScannerTest, TranslatePinModes) {
    // Pins: 0 in block 1 at position 0, 1 no logic pin, 2 in block 0 at 1.
    text("3 2  2 1 0  0  2 0 1   2 5 2   1 0");
    // After the two counts, each pin has a list, either empty or block and position, and then each
    // block has a list of its pins by position. Block 0 lists pins 5 and 2, so block 0 with
    // position 1 gives pin 2.
    Device_Data_TBL table(reporter);
    table.read(scanner);
    int16_t position = 9, block = 9, pin = 0;
    EXPECT_EQ(table.translatePin(0, position, block, pin), 0);
    EXPECT_EQ(block, 1);
    pin = 1;
    EXPECT_EQ(table.translatePin(2, position, block, pin), -1);
    EXPECT_EQ((std::pair{block, position}), (std::pair<int16_t, int16_t>{-1, -1}));
    EXPECT_EQ(fresh(), Lines{});
    table.translatePin(0, position, block, pin);
    EXPECT_EQ(fresh(), Lines{"7500 Signal assigned to non-logic pin [1]"});

    block = 0, position = 1;
    EXPECT_EQ(table.translatePin(1, position, block, pin), 2);
    // Position 2 fails with block 2 because of the block, and with block 1 because that list has
    // one entry. Pin 3 is past the last pin, 2, and 3 is not a mode.
    position = 2;
    block = 2;
    table.translatePin(1, position, block, pin);
    block = 1;
    table.translatePin(1, position, block, pin);
    pin = 3;
    table.translatePin(0, position, block, pin);
    table.translatePin(3, position, block, pin);
    EXPECT_EQ(fresh(), (Lines{"7502 [2:0:2]", "7500 BLK>max", "7502 [2:0:1]", "7500 Pin/Blk>max", "7502 [3:0:3]",
                              "7500 ABS>max", "7500 Xmode"}));
}

} // namespace
} // namespace vosk::test
