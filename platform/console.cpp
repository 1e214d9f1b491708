// The process console: the key watch is the keyboard poll on standard input;
// the screen row is written with ANSI cursor and colour sequences.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/key_poll.h"

namespace vosk {

namespace {

constexpr int kEsc = 27;
constexpr int kCtrlC = 3;
// The poll is asked between every two steps of a search; the terminal is
// looked at no more often than this, which no typist notices.
constexpr double kKeyInterval = 0.02;

bool screenTerminal() {
    if (!isatty(STDOUT_FILENO))
        return false;
    const char *term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// One line of a stream without its line end; none at the end of the input.
std::optional<std::string> lineOf(std::FILE *in) {
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        line += static_cast<char>(c);
    if (c == EOF && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

class ProcessConsole final : public Console {
public:
    void armKeys() override {
        if (!keys_)
            keys_ = std::make_unique<KeyPoll>(STDIN_FILENO);
        else
            keys_->arm();
        lastLook_ = -1.0;
    }
    void disarmKeys() override {
        if (keys_)
            keys_->disarm();
    }
    bool keysArmed() const override { return keys_ && keys_->armed(); }

    std::optional<KeyPress> pollKey() override {
        if (!keysArmed())
            return std::nullopt;
        const double now = monotonicSeconds();
        if (lastLook_ >= 0.0 && now - lastLook_ < kKeyInterval)
            return std::nullopt;
        lastLook_ = now;
        const std::optional<Key> key = keys_->poll();
        if (!key)
            return std::nullopt;
        // On a terminal byte 3 is Ctrl+C; Esc comes without Ctrl.
        return *key == Key::CtrlC ? KeyPress{kCtrlC, true} : KeyPress{kEsc, false};
    }

    // What the standard streams are does not change during a run: each is
    // looked at once.
    bool showsProgress() const override {
        if (errorTerminal_ < 0)
            errorTerminal_ = isatty(STDERR_FILENO) ? 1 : 0;
        return errorTerminal_ == 1;
    }

    void progressLine(std::string_view text) override {
        if (!showsProgress())
            return;
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }

    bool hasScreen() const override {
        if (screen_ < 0)
            screen_ = screenTerminal() ? 1 : 0;
        return screen_ == 1;
    }

    void screenRow(std::string_view text, int foreground, int background) override {
        if (!hasScreen())
            return;
        std::fputs("\x1b"
                   "7",
                   stdout);
        writeRow(text, foreground, background);
        std::fputs("\x1b"
                   "8",
                   stdout);
        std::fflush(stdout);
    }

    void ask(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }

    std::optional<std::string> readLine() override { return lineOf(stdin); }

    std::optional<std::string> askOnScreen(std::string_view text, int foreground, int background,
                                           size_t maxLength) override {
        if (!hasScreen() || !isatty(STDIN_FILENO))
            return std::nullopt;
        std::fputs("\x1b"
                   "7",
                   stdout);
        writeRow(text, foreground, background, false);
        std::fflush(stdout);
        // The terminal echoes the answer after the question, in its colours.
        std::optional<std::string> line = lineOf(stdin);
        std::fputs("\x1b[0m\x1b"
                   "8",
                   stdout);
        std::fflush(stdout);
        if (line && line->size() > maxLength)
            line->resize(maxLength);
        return line;
    }

private:
    static void writeRow(std::string_view text, int foreground, int background, bool endColours = true) {
        std::fputs("\x1b[24;1H\x1b[2K", stdout);
        std::fputs(ansiColours(foreground, background).c_str(), stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (endColours)
            std::fputs("\x1b[0m", stdout);
    }

    std::unique_ptr<KeyPoll> keys_;
    double lastLook_ = -1.0;
    mutable int errorTerminal_ = -1; // not yet looked at
    mutable int screen_ = -1;
};

} // namespace

Console &processConsole() {
    static ProcessConsole console;
    return console;
}

std::string ansiColours(int foreground, int background) {
    // PC colour order (blue before red) to ANSI order (red before blue).
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int fg = foreground & 15, bg = background & 15;
    const int fgCode = (fg < 8 ? 30 : 90) + kAnsi[fg & 7];
    const int bgCode = (bg < 8 ? 40 : 100) + kAnsi[bg & 7];
    return "\x1b[" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

} // namespace vosk
