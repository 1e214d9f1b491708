/*
 * Checks the table that stores each distinct spelling once and hands out a pointer to it, so that
 * callers can compare names by address. The tests pin the hash, the table's own copy of each text,
 * case folding and the extra bytes kept in front of a text. The last one covers the helpers that
 * compare names without regard to case.
 */
#include "fitter/core/scanner/symbol_table.h"

#include <gtest/gtest.h>

#include <string>

namespace vosk {
namespace {

// The customary check input for a CRC; the empty text returns the start value, as no byte changes
// it.
TEST(SymbolTable, HashIsCrc16Modbus) {
    EXPECT_EQ(SymTabMgr::hashText("123456789"), 0x4B37);
    EXPECT_EQ(SymTabMgr::hashText(""), 0xFFFF);
}

TEST(SymbolTable, EqualSpellingsShareOneTextAndCaseMatters) {
    SymTabMgr table(0, 61);
    std::string a = "clk";
    const char *first = table.intern(a.c_str());
    a = "xxx"; // the table keeps its own copy
    EXPECT_STREQ(first, "clk");
    EXPECT_EQ(table.intern("clk"), first);
    EXPECT_NE(table.intern("CLK"), first);
    // The cast makes the argument a character pointer, and null goes in and comes out.
    EXPECT_EQ(table.intern(static_cast<const char *>(nullptr)), nullptr);
}

TEST(SymbolTable, UpperCaseFlagFoldsBeforeLookup) {
    SymTabMgr table(0, 61);
    const char *upper = table.intern("ABC");
    // Set after "ABC" was stored, so folding must happen before hashing for "abc" to find that
    // entry.
    table.setUpperCase(1);
    EXPECT_EQ(table.intern("abc"), upper);
}

TEST(SymbolTable, TextsStayPutWhileTheTableGrows) {
    // One bucket makes every text share a chain; thousands of entries force
    // the storage to grow many times over.
    SymTabMgr table(0, 1);
    std::vector<const char *> stored;
    for (int i = 0; i < 5000; ++i)
        stored.push_back(table.intern(("n" + std::to_string(i)).c_str()));
    // Checks only after all texts are in, when the earliest pointers have lived through every
    // growth.
    for (int i = 0; i < 5000; ++i) {
        ASSERT_STREQ(stored[i], ("n" + std::to_string(i)).c_str());
        ASSERT_EQ(table.intern(("n" + std::to_string(i)).c_str()), stored[i]);
    }
}

TEST(SymbolTable, ExtraBytesAreZeroFilledRoomBeforeTheText) {
    SymTabMgr table(4, 61);
    const char *text = table.intern("x");
    unsigned char *extra = table.extraBytesOf(text);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(extra[i], 0);
    // Writing to the extra bytes must not touch the text or spoil its lookup.
    extra[0] = 7;
    EXPECT_STREQ(table.intern("x"), "x");
}

TEST(SymbolTable, NameTests) {
    struct Case {
        const char *a, *b;
        int same;
    } cases[] = {
        {"vcc", "VCC", 1}, {"Gnd", "GND", 1}, {"NC", "NCX", 0}, {"", "", 1}, {"a_1", "A_1", 1}, {nullptr, "A", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sameTextNoCase(c.a, c.b), c.same) << (c.a ? c.a : "null") << " " << c.b;
    EXPECT_EQ(isNcName("nc"), 1);
    EXPECT_EQ(isVccName("Vcc"), 1);
    EXPECT_EQ(isGndName("gnd"), 1);
    EXPECT_EQ(isGndName("GND1"), 0);
}

} // namespace
} // namespace vosk
