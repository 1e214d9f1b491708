// The terminal back end over ncursesw: copies the screen model to the
// terminal and reads keys as the kit's codes. SIGTERM and SIGHUP give the
// terminal back before the program ends.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/tui/backend.h"

struct screen; // ncurses' SCREEN

namespace vosk::tui {

class CursesBackend : public Backend {
public:
    // Opens the terminal on the given streams with the given terminal type
    // (nullptr: $TERM). Check ok(): it fails when the type is unknown.
    CursesBackend(std::FILE *in, std::FILE *out, const char *termType = nullptr);
    ~CursesBackend() override;
    CursesBackend(const CursesBackend &) = delete;
    CursesBackend &operator=(const CursesBackend &) = delete;

    // The terminal of standard input and output, or none when either is not
    // a terminal or the terminal type is unknown.
    static std::unique_ptr<CursesBackend> openTerminal();

    bool ok() const { return screen_ != nullptr; }
    bool utf8() const { return utf8_; }

    // The terminal's size; while it is smaller than kSmallestDisplay a note
    // saying so stands in place of the kit's screens, and key reads drop
    // what is typed until the terminal has grown again.
    DisplaySize size() const override;
    void present(const Screen &screen) override;
    int readKey() override;
    void bell() override;
    bool hasColours() const override { return colours_; }
    void suspend() override;
    void resume() override;
    void lend() override;
    void reclaim() override;
    void invalidate() override;

    // The kit code of a curses key code (exposed for the key-table tests).
    int translate(int cursesKey) const;

private:
    void registerKeys();
    int escapeOrAlt();
    void showTooSmall();
    int pairFor(int fg, int bg);
    void drawCell(int row, int col, const Cell &cell);

    ::screen *screen_ = nullptr;
    int inFd_ = -1, outFd_ = -1;
    bool utf8_ = false;
    bool colours_ = false;
    bool brightColours_ = false;
    bool suspended_ = false;
    bool lent_ = false;
    bool tooSmallShown_ = false;
    std::map<int, int> pairs_;   // fg * 16 + bg -> pair number
    std::map<int, int> extKeys_; // curses code -> kit code
    Screen::Cells shown_{};
    bool shownValid_ = false;
    int cursorOn_ = -1; // -1: not known yet
};

} // namespace vosk::tui
