/*
 * Checks how windows draw on the in-memory Screen: borders and titles, what comes back when a
 * window goes, which layouts are refused, and the CP437 conversions used to read rows. A Window is
 * laid out by a WindowSpec, shown on a Screen and written in inside coordinates; the assertions
 * then read the Screen's rows or cells. No test shares state with another.
 */
#include "platform/tui/screen.h"

#include <gtest/gtest.h>

#include "platform/tui/cp437.h"

using namespace vosk::tui;

namespace {

// The result is UTF-8, where a box character takes several bytes, so cut columns out of rowText()
// before converting unless only ASCII stands before the cut.
std::string row(const Screen &s, int r) {
    return cp437ToUtf8(s.rowText(r));
}

TEST(Screen, BorderTitleAndInsidePositions) {
    Screen s;
    Window w(WindowSpec(2, 10, 4, 12, Border::Double, 7, "KEYS"));
    ASSERT_TRUE(w.show(s));
    EXPECT_EQ(w.insideRows(), 2);
    EXPECT_EQ(w.insideCols(), 10);
    w.write(0, 0, "hello world, clipped");
    // Ten inside columns less the four of KEYS leave three border cells on either side.
    EXPECT_EQ(row(s, 2).substr(10 * 1), std::string("╔═══KEYS═══╗") + std::string(58, ' '));
    EXPECT_EQ(cp437ToUtf8(s.rowText(3).substr(10, 12)), "║hello worl║");
    EXPECT_EQ(cp437ToUtf8(s.rowText(5).substr(10, 12)), "╚══════════╝");

    Window single(WindowSpec(0, 0, 3, 6, Border::Single, 7, "T", kTitleTopLeft));
    ASSERT_TRUE(single.show(s));
    EXPECT_EQ(cp437ToUtf8(s.rowText(0).substr(0, 6)), "┌T───┐");
    EXPECT_EQ(cp437ToUtf8(s.rowText(2).substr(0, 6)), "└────┘");
}

TEST(Screen, RemovedWindowGivesTheScreenBackCellForCell) {
    Screen s;
    Window base(WindowSpec(0, 0, 25, 80, Border::None, 0x15));
    ASSERT_TRUE(base.show(s));
    // Rows run from 'A' with attribute 0 to 'Y' with 24, so a cell restored from the wrong row
    // fails the comparison.
    for (int r = 0; r < 25; ++r)
        base.write(r, 0, std::string(80, char('A' + r % 26)), std::uint8_t(r));
    Window under(WindowSpec(5, 5, 10, 30, Border::Single, 0x70));
    ASSERT_TRUE(under.show(s));
    under.write(1, 1, "under");
    Screen::Cells before = s.cells();

    Window top(WindowSpec(8, 20, 8, 40, Border::Double, 0x1F));
    ASSERT_TRUE(top.show(s));
    top.write(0, 0, "covering");
    EXPECT_NE(s.cells(), before);
    top.remove();
    EXPECT_EQ(s.cells(), before);

    // Writing to a covered window changes only what shows of it.
    top.show(s);
    under.write(7, 27, "xy"); // inside 'under' at screen row 13, columns 33-34: covered by 'top'
    EXPECT_EQ(s.at(13, 33).ch, ' ');
    top.remove();
    EXPECT_EQ(s.at(13, 33).ch, 'x');
    EXPECT_EQ(s.at(13, 33).attr, 0x70);

    // A destroyed window leaves the screen too.
    {
        Window temp(WindowSpec(0, 0, 2, 2, Border::None, 0x44));
        temp.show(s);
        EXPECT_EQ(s.at(0, 0).attr, 0x44);
    }
    // Row 0 was written with attribute 0, so this is base's text showing again, not its 0x15 fill.
    EXPECT_EQ(s.at(0, 0).attr, 0);
}

TEST(Screen, WindowsThatDoNotFitAreNotShown) {
    Screen s;
    // The second layout would end at row 26 of 25, the third at column 81 of 80.
    struct Case {
        WindowSpec layout;
        bool fits;
    } cases[] = {
        {WindowSpec(0, 0, 25, 80), true},
        {WindowSpec(1, 0, 25, 80), false},
        {WindowSpec(0, 71, 2, 10), false},
        {WindowSpec(-1, 0, 2, 10), false},
        {WindowSpec(0, 0, 2, 2, Border::Single), false}, // no inside
    };
    for (const Case &c : cases) {
        Window w(c.layout);
        EXPECT_EQ(w.show(s), c.fits) << c.layout.row << "," << c.layout.col << " " << c.layout.rows << "x"
                                     << c.layout.cols;
    }
    Window undefined;
    EXPECT_FALSE(undefined.show(s));
}

TEST(Screen, BoxRowsAreTheWindowAsShown) {
    Window w(WindowSpec(3, 3, 3, 7, Border::Double, 7, " T "));
    w.write(0, 1, "ab");
    std::vector<std::string> rows = w.boxRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "\xC9\xCD T \xCD\xBB");
    // The blank after \xBA is inside column 0 and also ends the hex escape, which would otherwise
    // swallow "ab".
    EXPECT_EQ(rows[1], "\xBA ab  \xBA");
    EXPECT_EQ(rows[2], "\xC8\xCD\xCD\xCD\xCD\xCD\xBC");
}

TEST(Cp437, UnicodeBothWays) {
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(std::uint8_t(b))), b) << b;
    EXPECT_EQ(cp437ToUtf8("\x18\x19\x1A\x1B"), "↑↓→←");
    // The euro sign has no CP437 byte and becomes '?'.
    EXPECT_EQ(utf8ToCp437("é╔x€"), "\x82\xC9x?");
}

} // namespace
