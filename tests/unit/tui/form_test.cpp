// Forms on the in-memory screen: field moves, editing, pictures, the form
// read loop with its wrap, accept and abort rules, skip hooks and choice lists.
#include <gtest/gtest.h>

#include "platform/tui/cp437.h"
#include "platform/tui/keys.h"
#include "platform/tui/kit.h"
#include "platform/tui/list_picker.h"

using namespace vosk::tui;

namespace {

class FormTest : public ::testing::Test {
protected:
    FormTest() : kit(std::make_unique<MemoryBackend>()) {
        kit.formStartUp();
        form.window.define(WindowSpec(2, 2, 8, 40, Border::Double, 3));
        for (int i = 0; i < 4; ++i) {
            values[i] = "";
            form.addField(i, 10, "XXXXX", &values[i]);
        }
        form.field(1).flags |= fieldflag::kSkip;
    }
    void keys(std::initializer_list<int> codes) { kit.memory()->push(codes); }
    void type(std::string_view text) { kit.memory()->type(text); }
    MemoryBackend &memory() { return *kit.memory(); }
    // The field the form read stopped in: keys then Esc, which aborts.
    int fieldAfter(std::initializer_list<int> codes, bool wrap = false) {
        keys(codes);
        keys({key::kEsc});
        EXPECT_EQ(kit.formRead(0, form, wrap), action::kAbort);
        return form.current;
    }

    Kit kit;
    Form form;
    std::string values[4];
};

TEST_F(FormTest, FieldMovesSkipTheSkippedField) {
    struct Case {
        std::initializer_list<int> keys;
        int field;
    } cases[] = {
        {{key::kPgDn}, 3},
        {{key::kTab}, 2},
        {{key::kEnter}, 2},
        {{key::kDown}, 2},
        {{key::kTab, key::kShiftTab}, 0},
        {{key::kTab, key::kTab, key::kPgUp}, 0},
        {{key::kTab, key::kUp}, 0},
        {{key::kCtrlEnd}, 3},
        {{key::kPgDn, key::kCtrlHome}, 0},
        {{key::kPgDn, key::kDown}, 3}, // Down on the last field stays
        {{key::kUp}, 0},               // no wrap: Up on field 0 stays
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fieldAfter(c.keys), c.field);
    }
    EXPECT_EQ(fieldAfter({key::kUp}, true), 3); // a wrapping form goes on at the last field
}

TEST_F(FormTest, AcceptRules) {
    // F10 accepts from any field; values are written back.
    type("ab");
    keys({key::kTab});
    type("cd");
    keys({key::kF10});
    EXPECT_EQ(kit.formRead(0, form, true), action::kAccept);
    EXPECT_EQ(values[0], "ab");
    EXPECT_EQ(values[2], "cd");

    // Enter on the last field accepts a form that does not wrap...
    keys({key::kPgDn, key::kEnter});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    // ... and goes on at field 0 in one that wraps.
    keys({key::kPgDn, key::kEnter});
    type("z");
    keys({key::kF10});
    EXPECT_EQ(kit.formRead(0, form, true), action::kAccept);
    EXPECT_EQ(values[0], "zb");
}

TEST_F(FormTest, AbortQuestionOnlyInWrappingForms) {
    int asked = 0;
    bool answer = false;
    kit.hooks.confirmAbort = [&] {
        ++asked;
        return answer;
    };
    keys({key::kTab, key::kEsc, key::kF10}); // refused: back in field 2, then accepted
    EXPECT_EQ(kit.formRead(0, form, true), action::kAccept);
    EXPECT_EQ(asked, 1);
    answer = true;
    keys({key::kEsc});
    EXPECT_EQ(kit.formRead(0, form, true), action::kAbort);
    keys({key::kEsc});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAbort);
    form.options |= formoption::kNoAbortQuestion;
    keys({key::kEsc});
    EXPECT_EQ(kit.formRead(0, form, true), action::kAbort);
    EXPECT_EQ(asked, 2);
}

TEST_F(FormTest, CursorKeysInsideAField) {
    values[0] = "abcde"; // fills the field
    values[2] = "ab";
    kit.fm_up(form);
    kit.currentForm = &form;
    form.current = 0;
    // End after a text that fills the field stops on its last character;
    // Home goes back to the start. Typing overwrites there.
    keys({key::kEnd});
    type("Z");
    keys({key::kHome});
    type("Y");
    keys({key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(values[0], "YbcdZ");
    // End after a shorter text goes behind its last character.
    keys({key::kTab, key::kEnd});
    type("c");
    keys({key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(values[2], "abc");
    // Backspace, Del, Ins and undo.
    keys({key::kRight, key::kRight, key::kBackspace, key::kIns});
    type("q");
    keys({key::kDel, key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(values[0], "YqdZ");
    keys({key::kDel, key::kDel, key::kF3, key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(values[0], "YqdZ");
}

TEST_F(FormTest, EndOnAnEndRingsBellField) {
    form.field(0).flags |= fieldflag::kEndRingsBell;
    keys({key::kEnd, key::kF10});
    kit.formRead(0, form, false);
    EXPECT_EQ(memory().bells(), 1);
    kit.bellOption = false;
    keys({key::kEnd, key::kF10});
    kit.formRead(0, form, false);
    EXPECT_EQ(memory().bells(), 1);
}

TEST(FormPictures, DigitsLettersUpperCaseLiteralsAndScrolling) {
    Kit kit(std::make_unique<MemoryBackend>());
    Form form;
    form.window.define(WindowSpec(0, 0, 5, 60, Border::None, 3));
    std::string digits, answer = "n", upper, longText;
    form.addField(0, 0, "999", &digits);
    form.addField(1, 0, " A ", &answer);
    form.addField(2, 0, "!!!!", &upper);
    form.addField(3, 0, "XXXX", &longText, 10);
    kit.memory()->type("1x2");
    kit.memory()->push(key::kTab);
    kit.memory()->type("y");
    kit.memory()->push(key::kTab);
    kit.memory()->type("ab1");
    kit.memory()->push(key::kTab);
    kit.memory()->type("abcdefg");
    kit.memory()->push(key::kF10);
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(digits, "12");
    EXPECT_EQ(kit.memory()->bells(), 1); // the letter in the digit field
    EXPECT_EQ(answer, "y");
    EXPECT_EQ(kit.screen().rowText(1).substr(0, 3), " y ");
    EXPECT_EQ(upper, "AB1");
    EXPECT_EQ(longText, "abcdefg");
    // The four columns show the end of the text while the cursor is behind it.
    kit.formUpdate(form);
    EXPECT_EQ(kit.screen().rowText(3).substr(0, 5), "abcd ");
}

TEST_F(FormTest, FirstKeyClearsAFieldWithTheClearFlag) {
    values[0] = "old";
    form.field(0).flags |= fieldflag::kClearOnFirstKey;
    values[2] = "old";
    form.field(2).flags |= fieldflag::kClearOnFirstKey | fieldflag::kNoClear;
    type("n");
    keys({key::kTab});
    type("n");
    keys({key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(values[0], "n");
    EXPECT_EQ(values[2], "nld");
}

TEST_F(FormTest, CheckKeepsTheCursorInAChangedField) {
    int checks = 0;
    form.field(0).check = [&] {
        ++checks;
        return kit.currentField()->trimmedText() == "ok" ? 1 : 0;
    };
    // Unchanged: leaves without a check; changed and bad: stays; Up leaves unchecked.
    keys({key::kTab});
    type("x");
    keys({key::kShiftTab});
    type("bad");
    keys({key::kTab}); // refused: still in field 0
    keys({key::kHome});
    type("ok ");
    keys({key::kTab, key::kEsc});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAbort);
    EXPECT_EQ(form.current, 2);
    EXPECT_EQ(values[0], "ok");
    // Accepting checks every field; the failing one becomes current.
    values[0] = "no";
    kit.formUpdate(form);
    keys({key::kTab, key::kF10, key::kEsc});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAbort);
    EXPECT_EQ(form.current, 0);
    EXPECT_GE(checks, 3);
}

// A check that asks a question in a dialog of its own runs a form read inside
// the outer one; F10 must still accept the outer wrapping form afterwards.
TEST_F(FormTest, DialogOpenedByACheckLeavesTheOuterReadAlone) {
    Form dialog;
    dialog.window.define(WindowSpec(12, 10, 3, 20, Border::Double, 3));
    std::string answer = "Y";
    dialog.addField(0, 2, "!", &answer);
    int asked = 0;
    form.field(2).check = [&] {
        ++asked;
        int result = kit.formRead(0, dialog, false);
        kit.formDown(dialog);
        return result == action::kAccept && answer == "Y" ? 1 : 0;
    };
    keys({key::kTab});
    type("ab");
    // F10 leaves the changed field (one question), then the accept checks every field (another).
    keys({key::kF10, key::kEnter, key::kEnter});
    EXPECT_EQ(kit.formRead(0, form, true), action::kAccept);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(values[2], "ab");
    EXPECT_EQ(kit.currentForm, nullptr);
}

// Gate-split style: a "N" answer skips the two fields that depend on it.
TEST(FormSkipHooks, BothWays) {
    Kit kit(std::make_unique<MemoryBackend>());
    Form form;
    form.window.define(WindowSpec(0, 0, 8, 40, Border::None, 3));
    std::string v[5] = {"Y", "N", "2", "3", "x"};
    for (int i = 0; i < 5; ++i)
        form.addField(i, 0, "X", &v[i]);
    form.field(1).skipDown = 3; // from 1 over 2 and 3 to 4
    form.field(4).backHook = 2;
    kit.memory()->push({key::kTab, key::kTab, key::kEsc});
    kit.formRead(0, form, false);
    EXPECT_EQ(form.current, 4);
    kit.memory()->push({key::kUp, key::kEsc}); // 4 -> 3, two above 3 is field 1 holding N: lands on 1
    kit.formRead(4, form, false);
    EXPECT_EQ(form.current, 1);
    v[1] = "Y";
    kit.formUpdate(form); // a shown form shows new values once it is updated
    kit.memory()->push({key::kTab, key::kTab, key::kEsc});
    kit.formRead(0, form, false);
    EXPECT_EQ(form.current, 2);
    kit.memory()->push({key::kUp, key::kEsc});
    kit.formRead(4, form, false);
    EXPECT_EQ(form.current, 3);
}

TEST(FormKitErrors, NoWindowAndNoDisplayFunction) {
    Kit kit(std::make_unique<MemoryBackend>());
    Form form;
    std::string v;
    form.addField(0, 0, "X", &v);
    EXPECT_FALSE(kit.formUpdate(form));
    EXPECT_EQ(kit.error, 71);
    form.window.define(WindowSpec(0, 0, 3, 10));
    form.field(0).type = FieldType::Undisplayable;
    EXPECT_FALSE(kit.formUpdate(form));
    EXPECT_EQ(kit.error, 62);
}

TEST(FormHelp, F1AnswersWithoutHelpAndReadsAgain) {
    Kit kit(std::make_unique<MemoryBackend>());
    Form form;
    form.window.define(WindowSpec(0, 0, 3, 20));
    std::string v;
    form.addField(0, 0, "XX", &v);
    kit.memory()->push({key::kF1});
    kit.memory()->type("a");
    kit.memory()->push({key::kF10});
    EXPECT_EQ(kit.helpKey('a'), 0);
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(v, "a");
    // The status line went with the next key; the help answer rang once.
    EXPECT_FALSE(kit.statusUp());
    EXPECT_EQ(kit.memory()->bells(), 1);
}

class ChoiceListTest : public ::testing::Test {
protected:
    ChoiceListTest() : kit(std::make_unique<MemoryBackend>()) {
        for (const char *line : {"*OTHER", "x", "*PORTS", "LPT1", "LPT2", "COM1", "*END"})
            choices.add(line);
        kit.memory()->onPresent = [this](const Screen &s) { shots.push_back(s.cells()); };
    }
    void makeForm(int windowRow) {
        form.window.define(WindowSpec(windowRow, 10, 3, 40, Border::Single, 3));
        Field &f = form.addField(0, 5, "XXXX", &port);
        f.choices = &choices;
        f.choiceKey = "*PORTS";
        f.protect = true;
    }
    std::string shotRow(size_t shot, int row, int col, int n) {
        std::string out;
        for (int c = col; c < col + n; ++c)
            out += char(shots.at(shot)[size_t(row) * Screen::kCols + size_t(c)].ch);
        return cp437ToUtf8(out);
    }
    Kit kit;
    MemoryFile choices;
    Form form;
    std::string port = "LPT2";
    std::vector<Screen::Cells> shots;
};

TEST_F(ChoiceListTest, BelowAFieldInTheUpperHalfWrappingAndChosen) {
    makeForm(2); // the field is on screen row 3, columns 16-19
    kit.memory()->push({key::kF2, key::kUp, key::kUp, key::kUp, key::kDown, key::kDown, key::kEnter, key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    // Shot 1 is the list as F2 opened it: below the field, on the current choice.
    EXPECT_EQ(shotRow(1, 4, 15, 6), "┌────┐");
    EXPECT_EQ(shotRow(1, 5, 15, 6), "│LPT1│");
    EXPECT_EQ(shotRow(1, 6, 16, 4), "LPT2");
    EXPECT_EQ(shots[1][6 * 80 + 16].attr, 11);
    // Up, Up from LPT2 wraps from LPT1 to COM1.
    EXPECT_EQ(shots[3][7 * 80 + 16].attr, 11);
    EXPECT_EQ(port, "LPT1"); // then Up to LPT2, Down to COM1, Down wraps to LPT1
    EXPECT_EQ(kit.screen().rowText(5).substr(15, 6), std::string(6, ' ')); // the list is gone

    // Typing into a protected field rings the bell.
    kit.memory()->type("a");
    kit.memory()->push({key::kF10});
    kit.formRead(0, form, false);
    EXPECT_EQ(port, "LPT1");
    EXPECT_EQ(kit.memory()->bells(), 1);
}

TEST_F(ChoiceListTest, AboveAFieldInTheLowerHalfEscKeepsTheValue) {
    makeForm(18); // the field is on screen row 19
    kit.memory()->push({key::kF2, key::kEsc, key::kF2, key::kEnd, key::kEnter, key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(shotRow(1, 14, 15, 6), "┌────┐");
    EXPECT_EQ(shotRow(1, 18, 15, 6), "└────┘");
    EXPECT_EQ(port, "COM1");
}

TEST_F(ChoiceListTest, FieldWithoutAListShowsANotice) {
    makeForm(2);
    form.field(0).choiceKey = "*MISSING";
    kit.memory()->push({key::kF2, 'x', key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(shotRow(1, 11, 22, 29), "No choice list for this field");
    EXPECT_EQ(port, "LPT2");
}

} // namespace

namespace {

TEST(FormShellHooks, F5PlacementKeysAndMenuF9) {
    Kit kit(std::make_unique<MemoryBackend>());
    Form form;
    form.window.define(WindowSpec(0, 0, 3, 20));
    std::string v = "ab";
    form.addField(0, 0, "XX", &v).prompt = "the field's hint";
    std::vector<int> seen;
    kit.hooks.viewRunSetup = [&] { seen.push_back(-63); };
    kit.hooks.placementKey = [&](int key) { seen.push_back(key); };
    // Placement keys off: F3 is undo, F9 nothing; on: both go to the hook.
    kit.memory()->push({key::kF5, 'x', key::kF3, key::kF9, key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(v, "ab");
    EXPECT_EQ(kit.screen().rowText(23).substr(0, 16), "the field's hint");
    kit.placementKeys = true;
    kit.memory()->push({'x', key::kF3, key::kF9, key::kF10});
    EXPECT_EQ(kit.formRead(0, form, false), action::kAccept);
    EXPECT_EQ(v, "xb");
    EXPECT_EQ(seen, (std::vector<int>{-63, key::kF3, key::kF9}));
}

} // namespace

namespace {

TEST(FormDisplay, AFormPastTheScreenEdgeMovesOntoIt) {
    Kit kit(std::make_unique<MemoryBackend>());
    Form form;
    form.window.define(WindowSpec(4, 18, 17, 76, Border::Double, 3, "WIDE"));
    ASSERT_TRUE(kit.fm_up(form));
    EXPECT_TRUE(form.window.shown());
    EXPECT_EQ(form.window.layout().row, 4);
    EXPECT_EQ(form.window.layout().col, 4);
}

} // namespace
