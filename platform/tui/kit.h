// The character-mode kit: one screen, one back end, the key read and the
// bell, the hint and status lines, and the leaving of the screen for a child
// program. Forms, menus and pick lists (form.h, menu.h, list_picker.h) run
// on a Kit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/backend.h"
#include "platform/tui/form.h"
#include "platform/tui/screen.h"

namespace vosk::tui {

// The record the key read fills (kitKeyRecord): its code is the key's kit code.
struct KeyRecord {
    int code = 0;
};

// What the program using the kit plugs into its key handling.
struct KitHooks {
    std::function<void()> help;                // F1 (default: "On-line help is not available" on the status line)
    std::function<void()> viewRunSetup;        // F5 in fields and lists
    std::function<void()> goSystem;            // F9 in menus and lists
    std::function<void(int key)> placementKey; // F3 and F9 in form fields while placementKeys is on
    std::function<void()> resumeMenuItem;      // before each key of the menu processor
    std::function<bool()> confirmAbort;        // formRead's abort question; true leaves the form
};

class Kit;
// A key table entry: a key code (key::kAnyOther for any other key) and its function.
struct KeyBinding {
    int code;
    int (Kit::*function)();
};

class Kit {
public:
    explicit Kit(std::unique_ptr<Backend> backend);
    ~Kit();
    Kit(const Kit &) = delete;
    Kit &operator=(const Kit &) = delete;

    // A kit on the terminal when standard input and output are one, else on a
    // memory back end whose key read answers Esc at once, so scripted runs
    // never wait. onTerminal() tells which.
    static std::unique_ptr<Kit> forTerminalOrHeadless();
    bool onTerminal() const { return onTerminal_; }

    Screen &screen() { return screen_; }
    Backend &backend() { return *backend_; }
    // The memory back end, for tests; null on a terminal.
    MemoryBackend *memory() { return dynamic_cast<MemoryBackend *>(backend_.get()); }

    // Copies the screen to the display when it changed.
    void refresh();
    // Repaints every cell (after a child program had the terminal).
    void repaint();

    // ki_cum: shows the screen, waits for a key, fills keyRecord.
    int readKey();
    KeyRecord keyRecord;

    // The bell rings only while bellOption is on ([BELL_OPT] in the shell).
    bool bellOption = true;
    void bell();

    bool hasColours() const { return backend_->hasColours(); }

    // The hint and status lines: one-row windows of 80 columns on row 23,
    // attributes 3 and 6 (the hint's attribute may be given). Each opens on
    // first use; a text is cut at its width (78 for the status line, 79 for
    // hints). A status text shows until the next key read of a field or menu.
    static constexpr int kLineRow = 23;
    void showStatus(std::string_view text);
    void showHint(std::string_view text, std::uint8_t attr = 3);
    void removeStatus();
    void removeHint();
    // The hint line as last shown (empty text when it is down).
    struct Hint {
        std::string text;
        std::uint8_t attr = 3;
    };
    const Hint &currentHint() const { return hint_; }
    bool statusUp() const { return statusUp_; }
    Window &statusWindow() { return statusWindow_; }
    Window &hintWindow() { return hintWindow_; }

    // Gives the terminal to a child program while run() runs, then takes it
    // back with a full repaint; returns what run() returned.
    int leaveScreenFor(const std::function<int()> &run);
    // Lends the terminal to a child program while run() runs without leaving
    // the full screen: what the kit shows stays, the child writes into it
    // (as a DOS program writes over its caller's screen); then the kit takes
    // the terminal back and repaints every cell.
    int lendScreenFor(const std::function<int()> &run);
    // Runs a program (platform starter, no shell) with the terminal its own;
    // the screen comes back repainted. The child's exit code, -1 when it did
    // not start.
    int runChild(const std::string &hostPath, const std::vector<std::string> &args);

    // The kit's last error number (62, 64, 71), 0 when none.
    int error = 0;

    // ---- forms and menus (form_edit.cpp, form_keys.cpp, menu.cpp) ----
    KitHooks hooks;
    bool placementKeys = false;   // F3 and F9 go to hooks.placementKey
    bool questionPending = false; // no field prompt on the hint line meanwhile

    // The kit state the key functions work on.
    Form *currentForm = nullptr; // kitCurrentForm
    int formAction = action::kNone;
    int targetField = 0;
    int lastAction = 0;
    bool fieldMoved = false;
    int typedKey = 0;
    int cursorColumn = 0, displayColumn = 0;
    bool insertMode = false;
    std::vector<Form *> menuStack; // the bar, then each open pull-down
    Field *currentField();

    // The standard windows and form of the start-up (formStartUp).
    void formStartUp();
    Form standardForm;
    Window listWindows[2], editWindow;

    // _line_ed: edits the current field of currentForm until an action stands.
    bool _line_ed();
    bool fieldExitCheck(Field &field);
    // The form read loop: 7 accepted, 6 aborted, 0 failed.
    int formRead(int startField, Form &form, bool wrap);
    // Redisplays a form's texts and fields (false: error 71 or 62).
    bool formUpdate(Form &form);
    // Shows a form's window and its contents; takes it down.
    bool fm_up(Form &form);
    void formDown(Form &form);
    // The menu processor: 1 when it ended with every menu closed, else 0.
    int mn_proc(int menuNumber, Form &bar);
    int helpKey(int key);
    // Validation of every field (index of the first that fails, or -1) and
    // the writing back of every field's value.
    int _fldsval(Form &form);
    void _fldscnv(Form &form);

    void drawField(Form &form, Field &field, bool active);
    void drawItem(Form &form, int item, bool highlighted);
    void setFieldText(Field &field, std::string_view text); // and redraws it

    // Form key functions (the kit's and the shell's own).
    int kdhelp(), kdlist(), kdundo(), kdclfld(), kdcleof(), kdbegfld(), kdendfld(), kdexit(), kdabort(), kdnfld(),
        kddn(), kdpfld(), kdup(), kdfirst(), kdlast(), kdleft(), kdright(), kdins(), kddel(), kdbacksp(), kdexup(),
        kdexdn(), kdpgup(), kdpgdn(), kdprtch();
    // Menu key functions.
    int kmesc(), kmsel(), kmfirst(), kmlast(), kmleft(), kmright(), kmup(), kmdn(), kmhot();
    static const KeyBinding formKeys[];
    static const KeyBinding menuKeys[];

private:
    int asideFor(const std::function<int()> &run, void (Backend::*give)(), void (Backend::*take)());
    void openMenu(Form &menu, Form &parent, int parentItem);
    void closeMenu();
    void markChanged(Field &field);
    void pickNeighbourMenu(int step);
    bool editable(Field &field);

    Screen screen_;
    std::unique_ptr<Backend> backend_;
    bool onTerminal_ = false;
    Window statusWindow_, hintWindow_;
    bool statusUp_ = false;
    Hint hint_;
};

// Puts the hint line back as it stood when the scope began (the hint of the
// level the user returns to), unless a status message is on the line then.
class HintScope {
public:
    explicit HintScope(Kit &kit) : kit_(kit), saved_(kit.currentHint()) {}
    ~HintScope();
    HintScope(const HintScope &) = delete;
    HintScope &operator=(const HintScope &) = delete;

private:
    Kit &kit_;
    Kit::Hint saved_;
};

} // namespace vosk::tui
