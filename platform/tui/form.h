// Forms and menus: field records, text items and the forms that hold them.
// A menu is a form whose fields are menu items (kind 8); the menu bar and its
// pull-down menus are forms linked through their items.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tui/screen.h"

namespace vosk::tui {

struct Form;
struct MemoryFile;

// What a key function asks the editing loop to do next (kitFormAction).
namespace action {
inline constexpr int kNone = -1; // the key was handled inside the field
inline constexpr int kFailed = 0, kNext = 1, kPrevious = 2, kFirst = 3, kLast = 4, kStay = 5, kAbort = 6, kAccept = 7,
                     kSubMenu = 10, kLeaveMenu = 11, kMenuClosed = 12;
} // namespace action

// Field flags.
namespace fieldflag {
inline constexpr std::uint16_t kEndRingsBell = 0x1;    // End only rings the bell; never cleared on first key
inline constexpr std::uint16_t kShowPicture = 0x2;     // shows its picture instead of its value
inline constexpr std::uint16_t kClearOnFirstKey = 0x4; // the first key typed at its start clears it
inline constexpr std::uint16_t kNoClear = 0x40;        // never cleared on the first key
inline constexpr std::uint16_t kSkip = 0x200;          // the cursor never stops here
inline constexpr std::uint16_t kChanged = 0x400;       // changed
inline constexpr std::uint16_t kLeftAdjust = 0x800;    // leading blanks go when it is left changed
inline constexpr std::uint16_t kChangedSinceShown = 0x1000;
inline constexpr std::uint16_t kRightAdjust = 0x2000; // right-adjusted when it is left changed
inline constexpr std::uint16_t kNoAdjust = 0x4000;
} // namespace fieldflag

// Form options.
namespace formoption {
inline constexpr std::uint16_t kPullDown = 0x4;
inline constexpr std::uint16_t kNoAbortQuestion = 0x10;
inline constexpr std::uint16_t kKeepWindow = 0x800;
inline constexpr std::uint16_t kHotCharacters = 0x2000; // typing an item's hot character selects it
} // namespace formoption

enum class FieldType { Text = 0, MenuItem = 8, Undisplayable = 99 };

struct Field {
    FieldType type = FieldType::Text;
    int row = 0, col = 0; // of the data (or the item text) inside the form's window
    std::string help;     // help number, three digits, or empty
    std::string prompt;   // shown on the hint line while the field is edited
    std::uint16_t flags = 0;
    int normalAttr = -1, highlightAttr = -1; // -1: the form's
    // Run before the field is edited and after an action stands; 0 fails the edit.
    std::function<int()> before, after;
    // The field's check, run when a changed field is left and when the form is
    // accepted; it reads the kit's current field. 1 accepts, 0 keeps the cursor.
    std::function<int()> check;

    // Text fields. Picture: 'X' any character, '!' upper-cased, 'A' a letter,
    // '9' a digit, anything else a literal the cursor skips. A picture without
    // literals scrolls when the value may be longer (maxLength).
    std::string picture;
    std::string *value = nullptr;        // written back when the field is left or the form accepted
    size_t maxLength = 0;                // longest value; 0: the picture's data width
    bool protect = false;                // no typing (choice fields)
    const MemoryFile *choices = nullptr; // F2 choice list: the section choiceKey of this file
    std::string choiceKey;
    int skipDown = 0; // on a field holding "N": moving down from it lands this many fields further on
    int backHook = 0; // moving up from it: the field this many above the target, when "N", is taken

    // Menu items: the text, its hot character's index, and a sub-menu or a
    // handler (handler results: -1, 0, n, -2, -999).
    std::string text;
    int hotIndex = 0;
    Form *submenu = nullptr;
    std::function<int()> handler;

    // The kit's edit state.
    std::string edit;  // the data characters as shown, capacity() long
    std::string entry; // the edit text when the field was entered (undo)
    int cursor = 0;    // data index of the cursor
    int scroll = 0;    // first data index shown
    bool initialised = false;

    // The field's text without trailing blanks.
    std::string trimmedText() const;
    int dataWidth() const; // data positions of the picture
    int capacity() const;  // characters the value may hold
    bool scrolls() const;  // picture without literals, value longer than it
    int pictureIndex(int dataIndex) const;
    char pictureChar(int dataIndex) const;
};

struct TextItem {
    int row = 0, col = 0;
    std::string text;
    int attr = -1; // -1: the window's
};

struct Form {
    Window window;
    std::vector<TextItem> texts;
    std::vector<std::unique_ptr<Field>> fields;
    int current = 0;
    std::uint16_t options = 0;
    bool acceptAtLastField = true; // Enter on the last field accepts
    bool unchanged = true;
    std::uint8_t fieldAttr = 0x1F, activeAttr = 0x70, hotAttr = 6;
    // F2 in this form's fields, in place of the choice list (0 fails the key).
    std::function<int()> f2Hook;
    // The menu item of the parent menu that opened this menu.
    Form *parent = nullptr;
    bool menuBar = false; // set by mn_proc on the bar it runs

    Field &addField(int row, int col, std::string picture, std::string *value, size_t maxLength = 0);
    Field &addItem(std::string text, std::string help, Form *submenu, int row = -1);
    Field &addItem(std::string text, std::string help, std::function<int()> handler, int row = -1);
    TextItem &addText(int row, int col, std::string text, int attr = -1);
    int count() const { return int(fields.size()); }
    Field &field(int i) { return *fields[size_t(i)]; }
    bool isMenu() const { return !fields.empty() && fields[0]->type == FieldType::MenuItem; }
};

} // namespace vosk::tui
