// Where the screen model goes and where keys come from: the terminal (over
// ncursesw) or memory (a scripted key queue, for tests and for runs without
// a terminal).
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "platform/tui/screen.h"

namespace vosk::tui {

// The size of a display, in character cells.
struct DisplaySize {
    int cols = 0, rows = 0;
};

// The smallest display the kit's screens fit: 80 columns, and the rows 0 to
// 23 that hold every window and the status and hint line.
inline constexpr DisplaySize kSmallestDisplay{80, 24};

class Backend {
public:
    virtual ~Backend() = default;
    // The display's size (the screen model's 80x25 for a memory back end).
    virtual DisplaySize size() const { return {Screen::kCols, Screen::kRows}; }
    bool fits() const {
        DisplaySize s = size();
        return s.cols >= kSmallestDisplay.cols && s.rows >= kSmallestDisplay.rows;
    }
    // Copies the screen's cells and cursor to the display.
    virtual void present(const Screen &screen) = 0;
    // Waits for one key and returns its kit code (keys.h).
    virtual int readKey() = 0;
    virtual void bell() = 0;
    // Whether the display shows colours; without them highlights are reverse.
    virtual bool hasColours() const = 0;
    // Gives the display to a child program, and takes it back; the next
    // present() then repaints every cell.
    virtual void suspend() {}
    virtual void resume() {}
    // Lends the terminal to a child program that writes into the screen as
    // it stands (the full screen is not left), and takes it back; the next
    // present() then repaints every cell.
    virtual void lend() {}
    virtual void reclaim() {}
    // Forgets what the display shows, so the next present() repaints all.
    virtual void invalidate() {}
};

// Thrown by a memory back end asked for a key when its queue is empty and it
// was not told to answer Esc.
struct KeyQueueEmpty : std::runtime_error {
    KeyQueueEmpty() : std::runtime_error("key queue empty") {}
};

class MemoryBackend : public Backend {
public:
    enum class WhenEmpty { Throw, Escape };

    explicit MemoryBackend(WhenEmpty whenEmpty = WhenEmpty::Throw, bool colours = true)
        : whenEmpty_(whenEmpty), colours_(colours) {}

    DisplaySize size() const override { return size_; }
    void setSize(DisplaySize size) { size_ = size; }

    void push(int code) { keys_.push_back(code); }
    void push(std::initializer_list<int> codes) { keys_.insert(keys_.end(), codes); }
    // Queues each character of a text as its key.
    void type(std::string_view text) {
        for (char c : text)
            keys_.push_back(static_cast<unsigned char>(c));
    }
    size_t pending() const { return keys_.size(); }

    int bells() const { return bells_; }
    int presents() const { return presents_; }
    int suspends() const { return suspends_; }
    int resumes() const { return resumes_; }
    int lends() const { return lends_; }

    // Called with the screen as each present() sees it (before each key read).
    std::function<void(const Screen &)> onPresent;

    void present(const Screen &screen) override {
        ++presents_;
        if (onPresent)
            onPresent(screen);
    }
    int readKey() override;
    void bell() override { ++bells_; }
    bool hasColours() const override { return colours_; }
    void suspend() override { ++suspends_; }
    void resume() override { ++resumes_; }
    void lend() override { ++lends_; }

private:
    std::deque<int> keys_;
    DisplaySize size_{Screen::kCols, Screen::kRows};
    WhenEmpty whenEmpty_;
    bool colours_;
    int bells_ = 0, presents_ = 0, suspends_ = 0, resumes_ = 0, lends_ = 0;
};

} // namespace vosk::tui
