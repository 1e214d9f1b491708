// A console for tests: keys and answer lines from a script, and everything
// the program shows kept for the test to read.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace vosk::test {

class ScriptedConsole : public Console {
public:
    std::deque<KeyPress> keys;         // taken one a poll
    std::deque<std::string> lines;     // standard input, then its end
    std::deque<std::string> typed;     // the answers typed on the screen
    bool screen = false;               // row 24 can be written
    std::string asked;                 // the questions on the error stream
    std::vector<std::string> progress; // the error stream's progress lines
    std::vector<std::string> rows;     // row 24, each time it was written
    int polls = 0;
    bool armed = false;
    bool readWhileArmed = false; // an answer was read with the key watch on

    void armKeys() override { armed = true; }
    void disarmKeys() override { armed = false; }
    bool keysArmed() const override { return armed; }
    std::optional<KeyPress> pollKey() override {
        ++polls;
        if (keys.empty())
            return std::nullopt;
        KeyPress key = keys.front();
        keys.pop_front();
        return key;
    }
    bool showsProgress() const override { return false; }
    void progressLine(std::string_view text) override { progress.emplace_back(text); }
    bool hasScreen() const override { return screen; }
    void screenRow(std::string_view text, int, int) override { rows.emplace_back(text); }
    void ask(std::string_view text) override { asked += text; }
    std::optional<std::string> readLine() override { return take(lines); }
    std::optional<std::string> askOnScreen(std::string_view text, int, int, size_t maxLength) override {
        if (!screen)
            return std::nullopt;
        rows.emplace_back(text);
        std::optional<std::string> line = take(typed);
        if (line && line->size() > maxLength)
            line->resize(maxLength);
        return line;
    }

private:
    std::optional<std::string> take(std::deque<std::string> &from) {
        readWhileArmed = readWhileArmed || armed;
        if (from.empty())
            return std::nullopt;
        std::string line = from.front();
        from.pop_front();
        return line;
    }
};

} // namespace vosk::test
