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

#include "platform/tui/backend.h"
#include "platform/tui/screen.h"

namespace vosk::tui {

// The record the key read fills (kitKeyRecord): its code is the key's kit code.
struct KeyRecord {
    int code = 0;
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
    bool statusUp() const { return statusUp_; }
    Window &statusWindow() { return statusWindow_; }
    Window &hintWindow() { return hintWindow_; }

    // Gives the terminal to a child program while run() runs, then takes it
    // back with a full repaint; returns what run() returned.
    int leaveScreenFor(const std::function<int()> &run);

    // The kit's last error number (62, 64, 71), 0 when none.
    int error = 0;

private:
    Screen screen_;
    std::unique_ptr<Backend> backend_;
    bool onTerminal_ = false;
    Window statusWindow_, hintWindow_;
    bool statusUp_ = false;
};

} // namespace vosk::tui
