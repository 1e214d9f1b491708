// The menu processor and the menu key functions. The open menus are a
// stack: the bar first, then each open pull-down. On the bar Left and Right
// move, Enter and Down open, a hot letter selects and opens, Esc ends the
// processor; in a first-level menu Left and Right go to the neighbouring bar
// menu; in deeper menus Esc and Left close one level.
#include <algorithm>
#include <cctype>

#include "platform/tui/keys.h"
#include "platform/tui/kit.h"

namespace vosk::tui {

namespace {

// Extended keys are negative, and tolower is defined only for unsigned char values and EOF, so
// codes outside ASCII pass through unchanged.
int lower(int c) {
    return c >= 0 && c < 0x80 ? std::tolower(c) : c;
}

} // namespace

void Kit::openMenu(Form &menu, Form &parent, int parentItem) {
    int longest = 0, lastRow = 0;
    for (auto &f : menu.fields) {
        longest = std::max(longest, int(f->text.size()));
        lastRow = std::max(lastRow, f->row);
    }
    // Item rows count from 0: a last row of 4 means 5 rows, plus 2 for the border, 7 in all. The
    // columns take 2 for the border and 2 to spare beside the longest text.
    int rows = lastRow + 1 + 2, cols = longest + 2 + 2;
    const Field &item = parent.field(parentItem);
    int row, col;
    if (parent.menuBar) { // under its bar item, its text below the item's
        row = parent.window.insideRow() + item.row + 1;
        col = parent.window.insideCol() + item.col - 2;
    } else { // beside its parent item
        row = parent.window.insideRow() + item.row - 1;
        col = parent.window.layout().col + parent.window.layout().cols - 1;
    }
    // Keeps the last two screen rows free of the box. A menu too tall or too wide for the screen
    // starts at 0.
    row = std::clamp(row, 0, std::max(Screen::kRows - 2 - rows, 0));
    col = std::clamp(col, 0, std::max(Screen::kCols - cols, 0));
    std::uint8_t attr = parent.window.attr();
    WindowSpec layout(row, col, rows, cols, Border::Single, attr);
    menu.window.define(layout);
    menu.parent = &parent;
    menu.menuBar = false;
    menu.current = 0;
    fm_up(menu);
    // The top of the stack and currentForm change together, here and in closeMenu; the key
    // functions rely on both naming the same menu.
    menuStack.push_back(&menu);
    currentForm = &menu;
    drawItem(menu, menu.current, true);
}

// Never pops the bar, which mn_proc takes down itself. A menu with kKeepWindow leaves the stack
// but stays on the screen.
void Kit::closeMenu() {
    if (menuStack.size() <= 1)
        return;
    Form *top = menuStack.back();
    menuStack.pop_back();
    if (!(top->options & formoption::kKeepWindow))
        formDown(*top);
    currentForm = menuStack.back();
}

// A submenu takes precedence over a handler. The handler's result says how much to close: -2
// closes every pull-down and ends the processor, -1 closes them all but stays on the bar, and a
// positive number closes that many levels. With the bar and two pull-downs open, 1 leaves the bar
// and the first pull-down.
int Kit::kmsel() {
    Form &menu = *currentForm;
    Field &item = menu.field(menu.current);
    if (item.submenu) {
        openMenu(*item.submenu, menu, menu.current);
        formAction = action::kSubMenu;
        targetField = currentForm->current;
        return 1;
    }
    if (!item.handler) {
        bell();
        formAction = action::kStay;
        targetField = menu.current;
        return 1;
    }
    int result = item.handler();
    if (result == -2) {
        while (menuStack.size() > 1)
            closeMenu();
        formAction = action::kLeaveMenu;
    } else if (result == -1 || result > 0) {
        // The stack size counts the bar too, so the loop's own test, not levels, is what stops at
        // the bar.
        int levels = result == -1 ? int(menuStack.size()) : result;
        for (int i = 0; i < levels && menuStack.size() > 1; ++i)
            closeMenu();
        formAction = action::kMenuClosed;
    } else { // 0 keeps the menu open; -999 does nothing
        formAction = action::kStay;
    }
    // Read after the closing, as currentForm may now be a menu further down the stack.
    targetField = currentForm->current;
    return 1;
}

int Kit::kmesc() {
    if (menuStack.size() <= 1) {
        formAction = action::kLeaveMenu;
    } else {
        closeMenu();
        formAction = action::kMenuClosed;
    }
    targetField = currentForm->current;
    return 1;
}

// Closes the open first-level menu and opens the one step items along the bar.
void Kit::pickNeighbourMenu(int step) {
    // Must come first: both callers have just the bar and one menu on the stack, so this makes the
    // bar current.
    closeMenu();
    Form &bar = *currentForm;
    drawItem(bar, bar.current, false);
    // Adding the count keeps the sum from going negative: one step left from item 0 of 5 is (0 - 1
    // + 5) % 5 = 4.
    bar.current = (bar.current + step + bar.count()) % bar.count();
    drawItem(bar, bar.current, true);
    if (bar.field(bar.current).submenu) {
        openMenu(*bar.field(bar.current).submenu, bar, bar.current);
        formAction = action::kSubMenu;
    } else {
        formAction = action::kMenuClosed;
    }
    targetField = currentForm->current;
}

int Kit::kmleft() {
    Form &menu = *currentForm;
    if (menu.menuBar) {
        // Only the target is named here; menu.current and the highlight are not touched.
        formAction = action::kPrevious;
        targetField = (menu.current - 1 + menu.count()) % menu.count();
    } else if (menuStack.size() == 2) {
        pickNeighbourMenu(-1);
    } else {
        closeMenu();
        formAction = action::kMenuClosed;
        targetField = currentForm->current;
    }
    return 1;
}

int Kit::kmright() {
    Form &menu = *currentForm;
    if (menu.menuBar) {
        formAction = action::kNext;
        targetField = (menu.current + 1) % menu.count();
    } else if (menuStack.size() == 2) {
        pickNeighbourMenu(1);
    } else if (menu.field(menu.current).submenu) {
        return kmsel();
    } else {
        formAction = action::kStay;
        targetField = menu.current;
    }
    return 1;
}

int Kit::kmup() {
    Form &menu = *currentForm;
    if (menu.menuBar) {
        formAction = action::kStay;
        targetField = menu.current;
        return 1;
    }
    formAction = action::kPrevious;
    targetField = (menu.current - 1 + menu.count()) % menu.count();
    return 1;
}

int Kit::kmdn() {
    Form &menu = *currentForm;
    if (menu.menuBar) {
        if (menu.field(menu.current).submenu)
            return kmsel();
        formAction = action::kStay;
        targetField = menu.current;
        return 1;
    }
    formAction = action::kNext;
    targetField = (menu.current + 1) % menu.count();
    return 1;
}

int Kit::kmfirst() {
    formAction = action::kFirst;
    targetField = 0;
    return 1;
}

int Kit::kmlast() {
    formAction = action::kLast;
    targetField = currentForm->count() - 1;
    return 1;
}

int Kit::kmhot() {
    Form &menu = *currentForm;
    if (!(menu.options & formoption::kHotCharacters)) {
        bell();
        formAction = action::kStay;
        targetField = menu.current;
        return 1;
    }
    // Letters match in either case, and where two items share a hot letter the first one is taken.
    int typed = lower(keyRecord.code);
    for (int i = 0; i < menu.count(); ++i) {
        const Field &item = menu.field(i);
        // A hotIndex at or past the end of the text gives an item no hot letter. The cast matters
        // where char is signed: byte 0xF0 would otherwise read as -16, the code of Alt+Q.
        if (item.hotIndex >= int(item.text.size()) ||
            lower(static_cast<unsigned char>(item.text[size_t(item.hotIndex)])) != typed)
            continue;
        // The highlight and current move first, because kmsel acts on the menu's current item.
        drawItem(menu, menu.current, false);
        menu.current = i;
        drawItem(menu, i, true);
        return kmsel();
    }
    bell();
    formAction = action::kStay;
    targetField = menu.current;
    return 1;
}

// Saves the current form, the menu stack and the cursor state, and puts them back however the loop
// ends, so an item's handler can run another bar inside this one.
int Kit::mn_proc(int menuNumber, Form &bar) {
    // Refused before any state changes. An empty bar has no valid number, so the key functions
    // never take a remainder by its count of 0.
    if (menuNumber < 0 || menuNumber >= bar.count()) {
        error = 64;
        return 0;
    }
    Form *savedForm = currentForm;
    std::vector<Form *> savedStack = std::move(menuStack);
    menuStack.clear();
    bool savedCursor = screen_.cursorShown();
    screen_.showCursor(false);

    bar.menuBar = true;
    bar.parent = nullptr;
    fm_up(bar);
    menuStack.push_back(&bar);
    currentForm = &bar;
    bar.current = menuNumber;
    drawItem(bar, bar.current, true);
    // Only a submenu marked as a pull-down opens at once; any other waits for a key. kmsel needs
    // currentForm and bar.current, both set above.
    Form *sub = bar.field(bar.current).submenu;
    if (sub && (sub->options & formoption::kPullDown))
        kmsel();

    int result = 1;
    for (;;) {
        if (hooks.resumeMenuItem)
            hooks.resumeMenuItem();
        // Kept because the key handled in _line_ed may open or close menus and so change
        // currentForm.
        Form *menu = currentForm;
        drawItem(*menu, menu->current, true);
        int previous = menu->current;
        if (!_line_ed()) {
            result = 0;
            break;
        }
        int act = lastAction;
        if (act == action::kLeaveMenu)
            break;
        // The key may have taken this menu off the stack; then its old item must not be drawn
        // again. After opening a submenu the item stays highlighted as the parent of the open box.
        bool stillOpen = std::find(menuStack.begin(), menuStack.end(), menu) != menuStack.end();
        if (act != action::kSubMenu && act != action::kMenuClosed && act != action::kStay && stillOpen &&
            previous >= 0 && previous != menu->current)
            drawItem(*menu, previous, false);
        // formUpdate redisplays the bar's items, so the highlight has to be drawn after it.
        if (act == action::kMenuClosed && !(menu->options & formoption::kKeepWindow)) {
            formUpdate(bar);
            drawItem(bar, bar.current, true);
        }
    }
    // Pull-downs can still be open here, as when _line_ed fails inside one.
    while (menuStack.size() > 1)
        closeMenu();
    formDown(bar);
    menuStack = std::move(savedStack);
    currentForm = savedForm;
    screen_.showCursor(savedCursor);
    return result;
}

} // namespace vosk::tui
