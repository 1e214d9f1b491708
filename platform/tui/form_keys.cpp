// The form key functions and the two key tables. Each key function works on
// the kit's current form and key record and sets the action and the target
// field; it returns 1 when it handled the key, 0 when it failed.
#include <algorithm>
#include <cctype>

#include "platform/tui/keys.h"
#include "platform/tui/kit.h"

namespace vosk::tui {

// In the order of the shell's tables: forms, then menus.
const KeyBinding Kit::formKeys[] = {
    {key::kF1, &Kit::kdhelp},
    {key::kF2, &Kit::kdlist},
    {key::kF3, &Kit::kdundo},
    {key::kF5, &Kit::kdclfld},
    {key::kF6, &Kit::kdcleof},
    {key::kF7, &Kit::kdbegfld},
    {key::kF8, &Kit::kdendfld},
    {key::kF10, &Kit::kdexit},
    {key::kEsc, &Kit::kdabort},
    {key::kPgDn, &Kit::kdnfld},
    {key::kDown, &Kit::kddn},
    {key::kEnter, &Kit::kdnfld},
    {key::kPgUp, &Kit::kdpfld},
    {key::kUp, &Kit::kdup},
    {key::kTab, &Kit::kdnfld},
    {key::kShiftTab, &Kit::kdpfld},
    {key::kHome, &Kit::kdfirst},
    {key::kEnd, &Kit::kdlast},
    {key::kLeft, &Kit::kdleft},
    {key::kRight, &Kit::kdright},
    {key::kIns, &Kit::kdins},
    {key::kDel, &Kit::kddel},
    {key::kBackspace, &Kit::kdbacksp},
    {key::kCtrlHome, &Kit::kdexup},
    {key::kCtrlEnd, &Kit::kdexdn},
    {key::kCtrlPgUp, &Kit::kdpgup},
    {key::kCtrlPgDn, &Kit::kdpgdn},
    {key::kAnyOther, &Kit::kdprtch},
    {0, nullptr},
};

// F10 has no entry because _line_ed turns it into Enter before the lookup. F5 and F9 are taken
// there too while their hooks are set; otherwise they fall to the last entry.
const KeyBinding Kit::menuKeys[] = {
    {key::kF1, &Kit::kdhelp},
    {key::kLeft, &Kit::kmleft},
    {key::kRight, &Kit::kmright},
    {key::kUp, &Kit::kmup},
    {key::kDown, &Kit::kmdn},
    {key::kEnter, &Kit::kmsel},
    {key::kEsc, &Kit::kmesc},
    {key::kHome, &Kit::kmfirst},
    {key::kEnd, &Kit::kmlast},
    {key::kAnyOther, &Kit::kmhot},
    {0, nullptr},
};

namespace {

// Gives -1 when no open field follows. A start of -1 searches from the first field, as kdexup
// does.
int nextOpen(Form &form, int from) {
    for (int i = from + 1; i < form.count(); ++i)
        if (!(form.field(i).flags & fieldflag::kSkip))
            return i;
    return -1;
}

// The mirror of nextOpen; a start of count() searches from the last field, as kdexdn does.
int previousOpen(Form &form, int from) {
    for (int i = from - 1; i >= 0; --i)
        if (!(form.field(i).flags & fieldflag::kSkip))
            return i;
    return -1;
}

// Only '9' and 'A' restrict typing, and 'A' takes unaccented letters alone. '!' accepts everything
// here, as kdprtch does the upper-casing.
bool fitsPicture(char picture, int code) {
    switch (picture) {
    case '9':
        return code >= '0' && code <= '9';
    case 'A':
        return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    default:
        return true;
    }
}

} // namespace

// Every function that alters the edit text must call this: without kChangedSinceShown,
// fieldExitCheck lets the field go without running its check.
void Kit::markChanged(Field &f) {
    f.flags |= fieldflag::kChanged | fieldflag::kChangedSinceShown;
    if (currentForm)
        currentForm->unchanged = false;
}

// On false the callers still return 1: the key counts as handled, and 0 would end the form as
// failed.
bool Kit::editable(Field &f) {
    if (f.protect || (f.flags & fieldflag::kShowPicture)) {
        bell();
        return false;
    }
    return true;
}

int Kit::kdhelp() {
    return helpKey(keyRecord.code);
}

// The field is marked changed even though it is back to its entry text, so its check may run again
// on leaving.
int Kit::kdundo() {
    Field *f = currentField();
    f->edit = f->entry;
    f->cursor = 0;
    markChanged(*f);
    return 1;
}

int Kit::kdclfld() {
    Field *f = currentField();
    if (!editable(*f))
        return 1;
    std::fill(f->edit.begin(), f->edit.end(), ' ');
    f->cursor = 0;
    markChanged(*f);
    return 1;
}

// Blanks from the cursor on, keeping the text's length. _line_ed also calls it to clear a field on
// its first key.
int Kit::kdcleof() {
    Field *f = currentField();
    if (!editable(*f))
        return 1;
    std::fill(f->edit.begin() + std::min<long>(f->cursor, long(f->edit.size())), f->edit.end(), ' ');
    markChanged(*f);
    return 1;
}

int Kit::kdbegfld() {
    currentField()->cursor = 0;
    return 1;
}

// Goes just past the text, or to the last position when the field is full: with capacity 5, "AB"
// puts the cursor at 2 and "ABCDE" at 4. kStay makes fieldExitCheck refuse the exit, so editing
// goes on.
int Kit::kdendfld() {
    Field *f = currentField();
    if (!(f->flags & fieldflag::kEndRingsBell)) {
        int length = int(f->trimmedText().size());
        f->cursor = std::min(length, std::max(f->capacity() - 1, 0));
        cursorColumn = f->cursor;
        formAction = action::kStay;
        targetField = currentForm->current;
    } else if (bellOption) {
        formAction = action::kStay;
        targetField = currentForm->current;
        bell();
    }
    return 1;
}

// Accepts from whichever field the cursor is in; formRead then checks the whole form before it
// ends.
int Kit::kdexit() {
    formAction = action::kAccept;
    targetField = currentForm->current;
    return 1;
}

int Kit::kdabort() {
    formAction = action::kAbort;
    targetField = currentForm->current;
    return 1;
}

// Serves Enter, Tab and PgDn, told apart by the key record; PgDn goes on to kdlast.
int Kit::kdnfld() {
    if (keyRecord.code == key::kPgDn)
        return kdlast();
    Form &form = *currentForm;
    if (form.acceptAtLastField && form.current == form.count() - 1) {
        formAction = action::kAccept;
        targetField = form.current;
        return 1;
    }
    int next = nextOpen(form, form.current);
    // Reached when just skipped fields follow: with four fields and the last one skipped, Enter on
    // field 2 accepts like Enter on the last field.
    if (next < 0) {
        formAction = form.acceptAtLastField ? action::kAccept : action::kNext;
        targetField = form.current;
    } else {
        formAction = action::kNext;
        targetField = next;
    }
    return 1;
}

int Kit::kdpfld() {
    if (keyRecord.code == key::kPgUp)
        return kdfirst();
    int previous = previousOpen(*currentForm, currentForm->current);
    formAction = action::kPrevious;
    // On the first open field this stays put, unlike kdup, whose -1 lets a wrapping form go round.
    targetField = previous < 0 ? currentForm->current : previous;
    return 1;
}

// Bound to Home, which moves within the field, and reached from kdpfld for PgUp, which moves to
// the first open field.
int Kit::kdfirst() {
    if (keyRecord.code == key::kHome)
        return kdbegfld();
    Form &form = *currentForm;
    int target = form.current;
    for (int i = 0; i < form.current; ++i)
        if (!(form.field(i).flags & fieldflag::kSkip)) {
            target = i;
            break;
        }
    formAction = action::kFirst;
    targetField = target;
    return 1;
}

// Bound to End, which moves within the field, and reached from kdnfld for PgDn, which moves to the
// last open field.
int Kit::kdlast() {
    if (keyRecord.code == key::kEnd)
        return kdendfld();
    Form &form = *currentForm;
    int target = form.current;
    for (int i = form.count() - 1; i > form.current; --i)
        if (!(form.field(i).flags & fieldflag::kSkip)) {
            target = i;
            break;
        }
    formAction = action::kLast;
    targetField = target;
    return 1;
}

// Unlike Enter, Down does not accept the form; with no open field below, it stays where it is.
int Kit::kddn() {
    int next = nextOpen(*currentForm, currentForm->current);
    formAction = action::kNext;
    targetField = next < 0 ? currentForm->current : next;
    return 1;
}

int Kit::kdup() {
    // -1 above the first field: a wrapping form read goes on at the last.
    formAction = action::kPrevious;
    targetField = previousOpen(*currentForm, currentForm->current);
    return 1;
}

int Kit::kdexup() {
    Form &form = *currentForm;
    int first = nextOpen(form, -1);
    formAction = action::kFirst;
    targetField = first < 0 ? form.current : first;
    return 1;
}

int Kit::kdexdn() {
    Form &form = *currentForm;
    int last = previousOpen(form, form.count());
    formAction = action::kLast;
    targetField = last < 0 ? form.current : last;
    return 1;
}

int Kit::kdpgup() {
    return kdexup();
}

int Kit::kdpgdn() {
    return kdexdn();
}

int Kit::kdleft() {
    Field *f = currentField();
    if (f->cursor > 0)
        --f->cursor;
    return 1;
}

// The cursor counts data positions, so it steps over literals by itself: in "99/99" going from 1
// to 2 crosses the slash on the screen.
int Kit::kdright() {
    Field *f = currentField();
    if (f->cursor < f->capacity() - 1)
        ++f->cursor;
    return 1;
}

// The mode belongs to the kit and not the field, so it carries over to the next field and form.
int Kit::kdins() {
    insertMode = !insertMode;
    return 1;
}

int Kit::kddel() {
    Field *f = currentField();
    if (!editable(*f) || f->cursor >= int(f->edit.size()))
        return 1;
    // Erasing and then adding a blank keeps the length at capacity. Characters move across
    // literals: "12/34" with the cursor at 0 becomes "23/4" and a blank.
    f->edit.erase(size_t(f->cursor), 1);
    f->edit.push_back(' ');
    markChanged(*f);
    return 1;
}

int Kit::kdbacksp() {
    Field *f = currentField();
    if (!editable(*f))
        return 1;
    if (f->cursor == 0) {
        bell();
        return 1;
    }
    // Stepping left first makes kddel remove the character before the old cursor position.
    --f->cursor;
    return kddel();
}

int Kit::kdprtch() {
    Field *f = currentField();
    int code = keyRecord.code;
    // The table's last entry also sends unbound function and control keys here; they ring the bell
    // and change nothing.
    if (code < 0x20 || code == 0x7F || code > 0xFF) {
        bell();
        return 1;
    }
    if (!editable(*f))
        return 1;
    char p = f->pictureChar(f->cursor);
    if (!fitsPicture(p, code)) {
        bell();
        return 1;
    }
    char c = char(code);
    // The cast matters for codes from 0x80 up, which may be negative as char, and toupper is
    // undefined for such values.
    if (p == '!')
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (f->cursor >= int(f->edit.size()))
        return 1;
    if (insertMode) {
        // Inserting pushes the last character out to hold the length: X typed at index 1 of "ABCD"
        // gives "AXBC".
        f->edit.insert(size_t(f->cursor), 1, c);
        f->edit.pop_back();
    } else {
        f->edit[size_t(f->cursor)] = c;
    }
    // At the last position the cursor stays, so in overwrite mode further typing replaces that
    // character; a full field does not move on by itself.
    if (f->cursor < f->capacity() - 1)
        ++f->cursor;
    markChanged(*f);
    return 1;
}

} // namespace vosk::tui
