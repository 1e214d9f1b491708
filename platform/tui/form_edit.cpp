// Fields and forms: display, the field-editing loop, the exit check and the
// form read loop.
#include <algorithm>

#include "platform/tui/keys.h"
#include "platform/tui/kit.h"

namespace vosk::tui {

namespace {

bool isDataChar(char p) {
    return p == 'X' || p == '!' || p == 'A' || p == '9';
}

// An empty picture counts as free of literals, since all_of holds for an empty range.
bool hasLiterals(const std::string &picture) {
    return !std::all_of(picture.begin(), picture.end(), isDataChar);
}

// Only the tail is trimmed, NULs as well as blanks; leading blanks stay, so a right-adjusted value
// keeps its place.
std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

} // namespace

// ---- Field and Form ----

int Field::dataWidth() const {
    return int(std::count_if(picture.begin(), picture.end(), isDataChar));
}

// Literals pin each data position to a screen column, so "99/99" cannot scroll whatever maxLength
// says, while eight X with a maxLength of 20 can.
bool Field::scrolls() const {
    return !hasLiterals(picture) && int(maxLength) > int(picture.size());
}

// The edit text is padded to this length and the key functions keep it there: 20 for eight X with
// maxLength 20, 4 for "99/99".
int Field::capacity() const {
    return scrolls() ? int(maxLength) : dataWidth();
}

// Counts data characters until the wanted one: in "99/99" data index 2 is picture index 3, past
// the slash. An index beyond the last data character gives the picture's length, which callers
// must not use as a subscript unchecked.
int Field::pictureIndex(int dataIndex) const {
    if (!hasLiterals(picture))
        return dataIndex;
    int seen = 0;
    for (int i = 0; i < int(picture.size()); ++i)
        if (isDataChar(picture[size_t(i)]) && seen++ == dataIndex)
            return i;
    return int(picture.size());
}

char Field::pictureChar(int dataIndex) const {
    if (picture.empty())
        return 'X';
    // Past the end of a scrolling picture its last character goes on applying: with "!!!" and
    // maxLength 10, data index 7 is still upper-cased.
    if (!hasLiterals(picture))
        return picture[size_t(std::min(dataIndex, int(picture.size()) - 1))];
    int at = pictureIndex(dataIndex);
    return at < int(picture.size()) ? picture[size_t(at)] : 'X';
}

std::string Field::trimmedText() const {
    return rtrim(edit);
}

// The returned reference stays good while more fields are added, because the vector holds pointers
// to the fields. The value pointer is kept, not the string, so the string must live as long as the
// form is drawn or read.
Field &Form::addField(int row, int col, std::string picture, std::string *value, size_t maxLength) {
    auto f = std::make_unique<Field>();
    f->row = row;
    f->col = col;
    f->picture = std::move(picture);
    f->value = value;
    f->maxLength = maxLength;
    fields.push_back(std::move(f));
    return *fields.back();
}

Field &Form::addItem(std::string text, std::string help, Form *submenu, int row) {
    auto f = std::make_unique<Field>();
    f->type = FieldType::MenuItem;
    // The count is taken before the item is added, so items without a row of their own stack from
    // row 0 downwards.
    f->row = row < 0 ? int(fields.size()) : row;
    f->col = 1;
    f->text = std::move(text);
    f->help = std::move(help);
    f->submenu = submenu;
    fields.push_back(std::move(f));
    return *fields.back();
}

Field &Form::addItem(std::string text, std::string help, std::function<int()> handler, int row) {
    // nullptr converts to Form * more directly than to std::function, so this picks the sub-menu
    // overload and does not call itself.
    Field &f = addItem(std::move(text), std::move(help), nullptr, row);
    f.handler = std::move(handler);
    return f;
}

// Unlike the fields, the texts are stored by value: a later addText may move them, so the returned
// reference must not be kept.
TextItem &Form::addText(int row, int col, std::string text, int attr) {
    texts.push_back(TextItem{row, col, std::move(text), attr});
    return texts.back();
}

// ---- display ----

Field *Kit::currentField() {
    if (!currentForm || currentForm->current < 0 || currentForm->current >= currentForm->count())
        return nullptr;
    return &currentForm->field(currentForm->current);
}

// Besides drawing, this brings the scroll position in line with the cursor and sets displayColumn
// and cursorColumn, even for an inactive field. The terminal cursor moves only for the active one.
void Kit::drawField(Form &form, Field &f, bool active) {
    std::uint8_t attr = active ? std::uint8_t(f.highlightAttr >= 0 ? f.highlightAttr : form.activeAttr)
                               : std::uint8_t(f.normalAttr >= 0 ? f.normalAttr : form.fieldAttr);
    if (f.flags & fieldflag::kShowPicture) {
        form.window.write(f.row, f.col, f.picture, attr);
        return;
    }
    int width = int(f.picture.size());
    if (f.scrolls()) {
        // The key functions move the cursor without looking at the scroll position, so the view
        // follows here by the least amount. With a width of 8, scroll 0 and cursor 10, scroll
        // becomes 3 and indexes 3 to 10 show.
        f.cursor = std::clamp(f.cursor, 0, std::max(f.capacity() - 1, 0));
        if (f.cursor < f.scroll)
            f.scroll = f.cursor;
        if (f.cursor >= f.scroll + width)
            f.scroll = f.cursor - width + 1;
        form.window.write(f.row, f.col, f.edit.substr(size_t(f.scroll), size_t(width)), attr);
        displayColumn = std::uint8_t(f.col + f.cursor - f.scroll);
    } else {
        // Starting from the picture keeps its literals: "99/99" holding "12" shows "12/" and two
        // blanks.
        std::string shown = f.picture;
        for (int i = 0; i < f.dataWidth(); ++i)
            shown[size_t(f.pictureIndex(i))] = i < int(f.edit.size()) ? f.edit[size_t(i)] : ' ';
        form.window.write(f.row, f.col, shown, attr);
        displayColumn = f.col + f.pictureIndex(f.cursor);
    }
    cursorColumn = f.cursor;
    if (active)
        form.window.placeCursor(f.row, displayColumn);
}

void Kit::drawItem(Form &form, int i, bool highlighted) {
    Field &it = form.field(i);
    std::uint8_t normal = std::uint8_t(it.normalAttr >= 0 ? it.normalAttr : form.window.attr());
    std::uint8_t attr = highlighted ? std::uint8_t(it.highlightAttr >= 0 ? it.highlightAttr : form.activeAttr) : normal;
    if (form.menuBar) {
        // The blank on either side takes the item's colour too, so a bar item needs a column of at
        // least 1.
        form.window.write(it.row, it.col - 1, " " + it.text + " ", attr);
    } else {
        // Filling the whole row first makes the highlight span the pull-down's width and not just
        // the text.
        form.window.fill(it.row, 0, form.window.insideCols(), ' ', attr);
        form.window.write(it.row, it.col, it.text, attr);
    }
    // Painted last, over the item's text. A highlighted item keeps one colour throughout, and a
    // hotIndex at or past the end of the text marks nothing.
    if ((form.options & formoption::kHotCharacters) && !highlighted && it.hotIndex < int(it.text.size()))
        form.window.write(it.row, it.col + it.hotIndex, it.text.substr(size_t(it.hotIndex), 1), form.hotAttr);
}

// Cuts or pads the text to the field's capacity and redraws the field if it belongs to the current
// form. Neither the change flags nor *value are touched; the value follows when _line_ed leaves
// the field or _fldscnv runs.
void Kit::setFieldText(Field &f, std::string_view text) {
    f.edit = std::string(text.substr(0, size_t(f.capacity())));
    f.edit.resize(size_t(f.capacity()), ' ');
    if (currentForm)
        for (auto &p : currentForm->fields)
            if (p.get() == &f)
                drawField(*currentForm, f, false);
}

// Loads every field afresh from its value, so edits not yet written back are lost and the change
// flags are cleared. It also sets initialised, without which _line_ed refuses a field. An
// undisplayable field stops it midway, with the fields before it already drawn.
bool Kit::formUpdate(Form &form) {
    if (!form.window.defined()) {
        error = 71;
        return false;
    }
    for (const TextItem &t : form.texts)
        form.window.write(t.row, t.col, t.text, t.attr >= 0 ? std::uint8_t(t.attr) : form.window.attr());
    for (int i = 0; i < form.count(); ++i) {
        Field &f = form.field(i);
        f.flags &= std::uint16_t(~(fieldflag::kChanged | fieldflag::kChangedSinceShown));
        if (f.type == FieldType::Undisplayable) {
            error = 62;
            return false;
        }
        f.initialised = true;
        if (f.type == FieldType::MenuItem) {
            drawItem(form, i, false);
            continue;
        }
        // A field without a value pointer keeps the edit text it had, padded to capacity.
        if (f.value) {
            f.edit = f.value->substr(0, std::min(f.value->size(), size_t(f.capacity())));
        }
        f.edit.resize(size_t(f.capacity()), ' ');
        f.cursor = 0;
        f.scroll = 0;
        drawField(form, f, false);
    }
    return true;
}

bool Kit::fm_up(Form &form) {
    if (!form.window.defined()) {
        error = 71;
        return false;
    }
    // A form placed past the screen's edge is moved back onto it.
    WindowSpec layout = form.window.layout();
    // The inner max keeps the range valid for a form larger than the screen, which then starts at
    // 0. On a screen of 25 rows, a form of 10 rows placed at row 20 would move to row 15.
    int row = std::clamp(layout.row, 0, std::max(Screen::kRows - layout.rows, 0));
    int col = std::clamp(layout.col, 0, std::max(Screen::kCols - layout.cols, 0));
    if (row != layout.row || col != layout.col) {
        layout.row = row;
        layout.col = col;
        form.window.define(layout);
    }
    form.window.show(screen_);
    return formUpdate(form);
}

void Kit::formDown(Form &form) {
    form.window.remove();
}

int Kit::helpKey(int code) {
    if (code != key::kF1)
        return 0;
    if (hooks.help) {
        hooks.help();
    } else {
        showStatus("STATUS: On-line help is not available for this field");
        bell();
    }
    return 1;
}

// ---- the editing loop ----

namespace {

// An exact match wins wherever the catch-all entry stands in the table. The table must end with a
// zero code, as that alone stops the loop.
const KeyBinding *lookup(const KeyBinding *table, int code) {
    const KeyBinding *any = nullptr;
    for (const KeyBinding *b = table; b->code != 0; ++b) {
        if (b->code == code)
            return b;
        if (b->code == key::kAnyOther)
            any = b;
    }
    return any;
}

bool isOrdinary(int code) {
    return code >= 0x20 && code != 0x7F && code < 0x100;
}

} // namespace

// Edits the current field until a key function sets an action that fieldExitCheck lets through; a
// menu item is left after a single bound key. The outcome goes to lastAction and the form's
// current index, from which formRead takes its next step. False means failure.
bool Kit::_line_ed() {
    Form *form = currentForm;
    if (!form || form->current < 0 || form->current >= form->count())
        return false;
    Field &f = form->field(form->current);
    if (!f.initialised)
        return false;
    bool menu = f.type == FieldType::MenuItem;
    const KeyBinding *table = menu ? menuKeys : formKeys;
    formAction = action::kNone;
    targetField = form->current;
    bool failed = false;
    // A refusing hook skips the editing but still runs the code after the loop, so the kit's
    // action and target are set as for any other failure.
    if (f.before && !f.before()) {
        failed = true;
    } else {
        if (!menu) {
            // kdundo goes back to this copy, so undo reaches the text as it was on this visit, not
            // on the form's first display.
            f.entry = f.edit;
            f.cursor = 0;
            f.scroll = 0;
            drawField(*form, f, true);
            screen_.showCursor(true);
        }
        bool firstKey = true;
        for (;;) {
            if (!menu && !statusUp_ && !questionPending && !f.prompt.empty())
                showHint(f.prompt);
            // Redrawing before each key is what lets the key functions change just the edit text
            // and the cursor.
            if (!menu)
                drawField(*form, f, true);
            int code = readKey();
            typedKey = code;
            // Handled ahead of removeStatus, so a message put up by helpKey stays until the next
            // key.
            if (code == key::kF1) {
                helpKey(code);
                continue;
            }
            // Without the hook, F5 goes on to the key table, where it clears a text field.
            if (code == key::kF5 && hooks.viewRunSetup) {
                hooks.viewRunSetup();
                continue;
            }
            if (menu && code == key::kF9 && hooks.goSystem) {
                hooks.goSystem();
                continue;
            }
            removeStatus();
            // All three copies change together: the table lookup uses code, the key functions read
            // keyRecord, and typedKey is what later tests see.
            if (menu && code == key::kF10)
                code = keyRecord.code = typedKey = key::kEnter;
            if (!menu && placementKeys && (code == key::kF3 || code == key::kF9) && hooks.placementKey) {
                hooks.placementKey(code);
                continue;
            }
            // The first ordinary key replaces the old text if the cursor is at the start, where
            // kdcleof blanks the whole field. Cursor keys do not use up the chance, but a
            // character typed further along does, and leaves the text standing.
            if (!menu && firstKey && isOrdinary(code)) {
                if ((f.flags & fieldflag::kClearOnFirstKey) &&
                    !(f.flags & (fieldflag::kNoClear | fieldflag::kEndRingsBell)) && f.cursor == 0)
                    kdcleof();
                firstKey = false;
            }
            // Reset for each key, as kdendfld or a refused exit may have left kStay behind.
            formAction = action::kNone;
            targetField = currentForm->current;
            const KeyBinding *b = lookup(table, code);
            // A key function returning 0 ends the whole field as failed, so one that merely
            // rejects a key must ring the bell and return 1.
            if (!b || !(this->*(b->function))()) {
                failed = true;
                break;
            }
            if (menu)
                break;
            if (formAction == action::kNone)
                continue;
            if (fieldExitCheck(f))
                break;
        }
    }
    if (failed) {
        formAction = action::kFailed;
        targetField = -1;
    }
    if (!menu) {
        screen_.showCursor(false);
        // Runs before the after hook, which can therefore read the new value; if that hook then
        // fails, the value stays written.
        if (formAction != action::kAbort && formAction != action::kFailed && f.value)
            *f.value = f.trimmedText();
        drawField(*form, f, false);
    }
    if (!failed && f.after && formAction != action::kAbort && !f.after()) {
        formAction = action::kFailed;
        targetField = -1;
    }
    Form *now = currentForm;
    // Must be worked out before current is overwritten. The clamp lets -1 through, which formRead
    // takes as a move above the first field.
    fieldMoved = formAction == action::kStay || targetField != now->current;
    now->current = std::clamp(targetField, -1, now->count() - 1);
    lastAction = formAction;
    return formAction != action::kFailed;
}

// True lets _line_ed leave the field. Abort passes at once, so a field with a bad value can still
// be abandoned.
bool Kit::fieldExitCheck(Field &f) {
    if (f.type == FieldType::MenuItem || formAction == action::kAbort)
        return true;
    if (formAction == action::kStay)
        return false;
    if (!(f.flags & fieldflag::kChangedSinceShown))
        return true;
    // These keys leave a changed field without its check or its adjustment. The text is still
    // written back, and _fldsval runs the check when the form is accepted.
    if (typedKey == key::kUp || typedKey == key::kDown || typedKey == key::kPgUp || typedKey == key::kPgDn)
        return true;
    if (f.check && !f.check()) {
        formAction = action::kStay;
        fieldMoved = false;
        return false;
    }
    // Adjusting also requires kClearOnFirstKey. In a field of capacity 6, "42" becomes four blanks
    // and "42" when right-adjusted; with both adjust flags set, right wins.
    if ((f.flags & fieldflag::kChanged) && (f.flags & fieldflag::kClearOnFirstKey) &&
        !(f.flags & fieldflag::kNoAdjust) && (f.flags & (fieldflag::kRightAdjust | fieldflag::kLeftAdjust))) {
        std::string text = f.trimmedText();
        size_t lead = text.find_first_not_of(' ');
        text = lead == std::string::npos ? std::string() : text.substr(lead);
        if (f.flags & fieldflag::kRightAdjust)
            text = std::string(size_t(std::max(f.capacity() - int(text.size()), 0)), ' ') + text;
        f.edit = text;
        f.edit.resize(size_t(f.capacity()), ' ');
    }
    return true;
}

// Runs the checks whether or not a field was changed and returns the first failing index, or -1.
// Checks read the kit's current field, so currentForm and form.current point at each one in turn;
// on failure form.current stays there, otherwise both are restored.
int Kit::_fldsval(Form &form) {
    Form *saved = currentForm;
    int savedCurrent = form.current;
    currentForm = &form;
    int failing = -1;
    for (int i = 0; i < form.count() && failing < 0; ++i) {
        Field &f = form.field(i);
        if (f.type != FieldType::Text || (f.flags & fieldflag::kSkip) || !f.check)
            continue;
        form.current = i;
        if (!f.check())
            failing = i;
    }
    form.current = failing >= 0 ? failing : savedCurrent;
    currentForm = saved;
    return failing;
}

// Also writes fields the cursor never visited, which is how text put in by setFieldText reaches
// their values.
void Kit::_fldscnv(Form &form) {
    for (auto &f : form.fields)
        if (f->type == FieldType::Text && f->value)
            *f->value = f->trimmedText();
}

namespace {

// Falls back to 0 when every field is skipped, so formRead still gets an index it can use.
int firstOpen(Form &form) {
    for (int i = 0; i < form.count(); ++i)
        if (!(form.field(i).flags & fieldflag::kSkip))
            return i;
    return 0;
}

int lastOpen(Form &form) {
    for (int i = form.count() - 1; i >= 0; --i)
        if (!(form.field(i).flags & fieldflag::kSkip))
            return i;
    return 0;
}

bool holdsNo(const Field &f) {
    return f.trimmedText() == "N";
}

} // namespace

// Calls _line_ed field after field until the form is accepted, aborted or fails; the caller learns
// the outcome from the return value alone. With wrap, moving up from the first field goes to the
// last. The form must hold at least one field.
int Kit::formRead(int startField, Form &form, bool wrap) {
    // The kit state of whatever called us (a menu, another form whose field
    // check opened this one) comes back, with the key that brought it here:
    // the outer read still has to see that key (F10 accepts a wrapping form).
    Form *savedForm = currentForm;
    int savedAction = formAction, savedTarget = targetField, savedLast = lastAction;
    bool savedMoved = fieldMoved;
    int savedTyped = typedKey;
    KeyRecord savedKey = keyRecord;

    // Returns before any kit state has changed. A form already on the screen is not loaded again,
    // so its edit texts and change flags carry over.
    if (!form.window.shown() && !fm_up(form))
        return action::kFailed;
    currentForm = &form;
    form.current = std::clamp(startField, 0, std::max(form.count() - 1, 0));
    if (form.field(form.current).flags & fieldflag::kSkip)
        form.current = firstOpen(form);
    int result = action::kFailed;
    for (;;) {
        int from = form.current;
        if (!_line_ed()) {
            result = action::kFailed;
            break;
        }
        int act = lastAction;
        int to = form.current;
        // Skip hooks: a "N" answer skips the fields that depend on it, both ways.
        if (to > from && form.field(from).skipDown > 0 && holdsNo(form.field(from)))
            to = std::max(to, std::min(from + form.field(from).skipDown, form.count() - 1));
        // Say field 2 holds "N" with skipDown 3, and field 5 has backHook 2. Moving down from 2
        // lands on 5; moving up from 5 aims at 4, finds the "N" at 4 - 2 = 2 and lands there.
        if (to >= 0 && to < from && form.field(from).backHook > 0) {
            int above = to - form.field(from).backHook;
            if (above >= 0 && holdsNo(form.field(above)))
                to = above;
        }
        if (to < 0)
            to = wrap ? lastOpen(form) : firstOpen(form);
        form.current = to;
        if (act == action::kAccept) {
            int failing = _fldsval(form);
            if (failing >= 0) {
                form.current = failing;
                continue;
            }
            // In a wrapping form Enter on the last field also arrives as accept, but goes round to
            // the first open field.
            if (wrap && typedKey != key::kF10) {
                form.current = firstOpen(form);
                continue;
            }
            _fldscnv(form);
            result = action::kAccept;
            break;
        }
        if (act == action::kAbort) {
            // After a refused abort the field is entered again with its typed text intact, and
            // that text becomes the new undo copy.
            if (wrap && !(form.options & formoption::kNoAbortQuestion) && hooks.confirmAbort && !hooks.confirmAbort()) {
                form.current = from;
                continue;
            }
            // Values of fields left earlier are already written; abort holds back just the text of
            // the field it was pressed in. A caller wanting all or nothing must keep its own
            // copies.
            result = action::kAbort;
            break;
        }
    }
    currentForm = savedForm;
    formAction = savedAction;
    targetField = savedTarget;
    lastAction = savedLast;
    fieldMoved = savedMoved;
    typedKey = savedTyped;
    keyRecord = savedKey;
    return result;
}

// ---- start-up ----

void Kit::formStartUp() {
    // These calls set places and borders without showing anything. They must come before fm_up on
    // standardForm, which fails with error 71 while its window is undefined.
    listWindows[0].define(WindowSpec(2, 0, 21, 80, Border::Double, 1));
    listWindows[1].define(WindowSpec(2, 0, 21, 80, Border::Double, 1));
    editWindow.define(WindowSpec(kLineRow, 0, 1, Screen::kCols, Border::None, 3));
    standardForm.window.define(WindowSpec(0, 0, Screen::kRows, Screen::kCols, Border::Double, 21));
    // Sets aside room for eight entries; it adds none and is no limit.
    menuStack.reserve(8);
}

} // namespace vosk::tui
