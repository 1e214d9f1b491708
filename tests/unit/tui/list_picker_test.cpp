// The pick list, memory files and saved screens.
#include "platform/tui/list_picker.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/tui/keys.h"
#include "platform/tui/kit.h"

using namespace vosk::tui;

namespace {

// Ten lines in a window with four text rows. Each time the screen is presented, the fixture
// records which text row carries the bar and which line stands at the top.
class ListPickerTest : public ::testing::Test {
protected:
    ListPickerTest() : kit(std::make_unique<MemoryBackend>()), window(WindowSpec(2, 0, 6, 20, Border::Double, 1)) {
        file = mf_def("list.txt", 2000, 15);
        for (int i = 1; i <= 10; ++i)
            file->add("line " + std::to_string(i) + "   \t");
        kit.memory()->onPresent = [this](const Screen &s) {
            int highlighted = -1;
            // The window starts at row 2 with a border, so its text rows are screen rows 3 to 6;
            // bars holds 0 to 3, or -1 when no row has the bar's attribute 9.
            for (int r = 3; r < 7; ++r)
                if (s.at(r, 1).attr == 9)
                    highlighted = r - 3;
            bars.push_back(highlighted);
            firstShown.push_back(s.rowText(3).substr(1, 8));
        };
    }
    // Returns the chosen line counted from 1, or 0 after Esc. The codes must end with a key that
    // leaves the list, because this back end throws once its queue is empty.
    int pick(std::initializer_list<int> codes, int start = 1, bool atEnd = false, int kind = picklist::kViewer) {
        kit.memory()->push(codes);
        return listPicker(kit, window, *file, int(file->lines.size()), 15, start, 21, atEnd, true, &chosen, kind);
    }
    Kit kit;
    Window window;
    std::unique_ptr<MemoryFile> file;
    std::string chosen;
    std::vector<int> bars;
    std::vector<std::string> firstShown;
};

TEST_F(ListPickerTest, MovesScrollsAndChooses) {
    EXPECT_EQ(pick({key::kDown, key::kPgDn, key::kEnter}), 6);
    EXPECT_EQ(chosen, "line 6"); // trailing white space removed
    EXPECT_EQ(bars, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(firstShown.back(), "line 3  ");
    EXPECT_EQ(pick({key::kEnd, key::kF10}), 10);
    EXPECT_EQ(pick({key::kHome, key::kPgUp, key::kLeft, key::kEsc}), 0);
    EXPECT_EQ(pick({key::kEnter}, 1, true), 10); // opens at its last line
    EXPECT_EQ(pick({key::kUp, key::kEnter}, 5), 4);
}

TEST_F(ListPickerTest, EdgesRingInViewersAndWrapInChoiceLists) {
    // Four keys ring: Up on the first line, Down on the last, Ins and x. End and Esc do not.
    EXPECT_EQ(pick({key::kUp, key::kEnd, key::kDown, key::kIns, 'x', key::kEsc}), 0);
    EXPECT_EQ(kit.memory()->bells(), 4);
    EXPECT_TRUE(window.shown()); // a viewer's window stays for its caller
    EXPECT_EQ(pick({key::kUp, key::kEnter}, 1, false, picklist::kChoiceList), 10);
    EXPECT_EQ(pick({key::kEnd, key::kDown, key::kEnter}, 1, false, picklist::kChoiceList), 1);
    EXPECT_FALSE(window.shown()); // a choice list's goes
}

TEST_F(ListPickerTest, FunctionKeysOutsideChoiceLists) {
    int runSetup = 0, system = 0;
    kit.hooks.viewRunSetup = [&] { ++runSetup; };
    kit.hooks.goSystem = [&] { ++system; };
    EXPECT_EQ(pick({key::kF1, key::kF5, key::kF9, key::kEnter}), 1);
    EXPECT_EQ(runSetup, 1);
    EXPECT_EQ(system, 1);
    EXPECT_TRUE(kit.statusUp()); // F1's answer
    EXPECT_EQ(pick({key::kF5, key::kF9, key::kEsc}, 1, false, picklist::kChoiceList), 0);
    EXPECT_EQ(runSetup, 1);
    EXPECT_EQ(kit.memory()->bells(), 3); // F1's answer, then F5 and F9 in the choice list
    EXPECT_EQ(file->width, 15);          // the memory file's width comes back
}

TEST_F(ListPickerTest, WindowThatCannotShow) {
    window.define(WindowSpec(20, 0, 10, 20, Border::Double, 1));
    // Ten rows from row 20 would run off the screen. The picker gives -1 before it reads a key, so
    // the empty queue does not throw.
    EXPECT_EQ(pick({}), -1);
    kit.hasColours();
    Kit mono(std::make_unique<MemoryBackend>(MemoryBackend::WhenEmpty::Throw, false));
    Window w(WindowSpec(0, 0, 4, 20, Border::Single, 1));
    mono.memory()->push({key::kEsc});
    int attr = 0;
    mono.memory()->onPresent = [&](const Screen &s) { attr = s.at(1, 1).attr; };
    listPicker(mono, w, *file, 10, 15, 1, 0, false, false, nullptr, picklist::kFilePicker);
    EXPECT_EQ(attr, 112); // without colours
}

TEST(MemoryFile, MaximumCountAndWidestLine) {
    auto file = mf_def("f", 2, 80);
    EXPECT_TRUE(file->add("ab"));
    EXPECT_TRUE(file->add("abcd"));
    EXPECT_FALSE(file->add("x"));
    // The refused third line leaves the widest length at that of "abcd".
    EXPECT_EQ(file->widest, 4u);
    Window w(WindowSpec(0, 0, 3, 3));
    file->width = 3;
    // The first line to show counts from 0 here, unlike the picker's line numbers: 1 means "abcd",
    // cut to the width of 3. No line follows it, so the next row is blank.
    v_mf(w, *file, 1);
    EXPECT_EQ(w.rowText(0), "abc");
    EXPECT_EQ(w.rowText(1), "   ");
    mf_free(file);
    EXPECT_EQ(file, nullptr);
}

TEST(SavedScreen, WindowRowsAsShownWrittenAndAppended) {
    const vosk::test::ScratchDir work;
    const std::string path = work / "saved_screen.inf";
    Window w(WindowSpec(0, 0, 3, 6, Border::Double, 3, "T"));
    w.write(0, 0, "ab\x18");
    ASSERT_TRUE(saveWindowText(w, path, false));
    ASSERT_TRUE(saveWindowText(w, path, true));
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The file holds the raw CP437 bytes, border and title included, with a newline after each
    // row. The literal is split before "ab" because a and b are hex digits and would otherwise be
    // read as part of the \xBA escape.
    std::string one = "\xC9\xCDT\xCD\xCD\xBB\n\xBA"
                      "ab\x18 \xBA\n\xC8\xCD\xCD\xCD\xCD\xBC\n";
    EXPECT_EQ(text.str(), one + one);
    // Without append the two copies written so far are replaced by one.
    ASSERT_TRUE(saveWindowText(w, path, false));
    std::ifstream again(path, std::ios::binary);
    std::stringstream text2;
    text2 << again.rdbuf();
    EXPECT_EQ(text2.str(), one);
}

TEST(StandardForm, PlacedClampedAndColoured) {
    Window w(WindowSpec(0, 0, 25, 80));
    // Column 70 plus 30 columns passes the edge at 80, so the form moves to column 50. Row 21
    // becomes 20, so its three rows end at row 22, above the row 23 that the kit uses for status
    // and hints.
    placeStandardForm(w, 21, 70, 3, 30, true);
    EXPECT_EQ(w.layout().row, 20);
    EXPECT_EQ(w.layout().col, 50);
    EXPECT_EQ(w.layout().border, Border::Double);
    EXPECT_EQ(w.attr(), 3);
    // This place fits and is kept; only the last argument changes the colour, from 3 to 21.
    placeStandardForm(w, 17, 24, 3, 30, false);
    EXPECT_EQ(w.layout().row, 17);
    EXPECT_EQ(w.attr(), 21);
    EXPECT_EQ(w.layout().flag, 1);
    setWindowColour(w, 0x4E, 0);
    EXPECT_EQ(w.attr(), 0x4E);
    // A new window colour must reach the border cells as well as the text attribute.
    EXPECT_EQ(w.boxCell(0, 0).attr, 0x4E);
}

} // namespace
