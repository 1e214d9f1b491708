/*
 * Checks the small text writers that the report is built from, by appending to a string and
 * comparing it exactly. Boxed titles, wrapped signal lists and fixed-width fields are each covered
 * with text that fits and text that is too long, which is kept whole and never cut. The list
 * writer keeps its place in the line between calls, so its items must follow their head in order.
 * The field writers are held to the results of snprintf.
 */
#include "fitter/output/report/report_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

using namespace vosk;

namespace {

TEST(ReportText, BoxedTitle) {
    std::string out;
    // The box is four wider than its title, for a star and a blank at either side: 10 characters
    // give 14 stars.
    writeBoxedTitle(out, "0123456789");
    EXPECT_EQ(out, "\n**************\n* 0123456789 *\n**************\n");
    out.clear();
    writeBoxedTitle(out, "Design Name = %s", "X");
    EXPECT_EQ(out, "\n" + std::string(19, '*') + "\n* Design Name = X *\n" + std::string(19, '*') + "\n");
    // Longer than the 79 characters of a fixed buffer: written whole.
    out.clear();
    const std::string longTitle(100, 'n');
    writeBoxedTitle(out, longTitle);
    EXPECT_EQ(out, "\n" + std::string(104, '*') + "\n* " + longTitle + " *\n" + std::string(104, '*') + "\n");
}

TEST(ReportText, ListWrapsAfterAHeadAndFourItems) {
    std::string out;
    ListWriter list;
    list.writeListItem(out, true, "CLK");
    for (const char *name : {"A", "B", "C", "D", "E", "F", "G", "H", "I"})
        list.writeListItem(out, false, name);
    // The head, an item and the start of a continuation line are each 15 columns wide, so a full
    // line is 15 + 4 * 15 = 75 columns.
    const std::string head = std::string(11, ' ') + "CLK:";
    const std::string items4 = std::string(14, ' ') + "A" + std::string(14, ' ') + "B" + std::string(14, ' ') + "C" +
                               std::string(14, ' ') + "D";
    const std::string cont = "\n" + std::string(14, ' ') + ":";
    const std::string items5to8 = std::string(14, ' ') + "E" + std::string(14, ' ') + "F" + std::string(14, ' ') + "G" +
                                  std::string(14, ' ') + "H";
    EXPECT_EQ(out, head + items4 + cont + items5to8 + cont + std::string(14, ' ') + "I");
    EXPECT_EQ(out.find('\n'), 75u) << "a head and four items fill 75 columns";

    // A new head starts a fresh block; an over-long name is kept whole.
    out.clear();
    // Nine items left the last line with one item in it. The head starts the count again but
    // writes no line end of its own.
    list.writeListItem(out, true, "A_VERY_LONG_SIGNAL_NAME");
    list.writeListItem(out, false, "ANOTHER_VERY_LONG_NAME");
    EXPECT_EQ(out, "A_VERY_LONG_SIGNAL_NAME:ANOTHER_VERY_LONG_NAME");
}

TEST(ReportText, Fields) {
    std::string out;
    appendRight(out, "ab", 4);
    appendLeft(out, "cd", 4);
    appendRight(out, 42L, 3);
    appendRight(out, "toolong", 3);
    EXPECT_EQ(out, "  abcd   42toolong");
    EXPECT_EQ(dotString(3) + blankString(2), "...  ");
    EXPECT_EQ(formatText("%c%d", 'A', 7), "A7");
}

// The field writers against snprintf's "%*ld", "%*s" and "%-*s" on a table
// of values, texts and widths, with the stand-in of a number not shown.
TEST(ReportText, FieldsMatchPrintf) {
    // INT_MIN and LONG_MIN have no positive counterpart in their type, so they catch a writer that
    // simply negates the value.
    const long values[] = {0, 7, -7, 42, 65535, INT_MIN, INT_MAX, LONG_MIN, LONG_MAX};
    const char *const texts[] = {"", ".", "..", "A3", "Air-12", "a_long_signal_name_beyond_every_field"};
    char expected[128];
    for (const size_t width : {0, 1, 3, 6, 16, 40}) {
        for (const long value : values) {
            std::snprintf(expected, sizeof expected, "%*ld", int(width), value);
            // The bar in front shows that the writer appends, and that the width counts from the
            // start of the field, not of the string.
            std::string out = "|";
            appendRight(out, value, width);
            EXPECT_EQ(out, std::string("|") + expected) << value << " in " << width;
            out = "|";
            appendRightOr(out, true, value, "..", width);
            EXPECT_EQ(out, std::string("|") + expected) << value << " in " << width;
            std::snprintf(expected, sizeof expected, "%ld", value);
            out = "|";
            appendNumber(out, value);
            EXPECT_EQ(out, std::string("|") + expected);
        }
        for (const char *text : texts) {
            std::snprintf(expected, sizeof expected, "%*s", int(width), text);
            std::string out = "|";
            appendRight(out, text, width);
            EXPECT_EQ(out, std::string("|") + expected) << '"' << text << "\" in " << width;
            out = "|";
            // With the flag false the text takes the field and the number 99 must not show.
            appendRightOr(out, false, 99, text, width);
            EXPECT_EQ(out, std::string("|") + expected) << '"' << text << "\" in " << width;
            std::snprintf(expected, sizeof expected, "%-*s", int(width), text);
            out = "|";
            appendLeft(out, text, width);
            EXPECT_EQ(out, std::string("|") + expected) << '"' << text << "\" in " << width;
        }
    }
    const std::string empty, name = "X";
    EXPECT_EQ(textOr(empty, "..."), "...");
    EXPECT_EQ(textOr(name, "..."), "X");
}

} // namespace
