// The console as a long run of the fitter uses it: the keys that stop the
// run, polled while it works; a progress line on the error stream or on row
// 24 of the screen; and the lines typed in answer to a question. The process
// console talks to the real terminal and writes nothing a terminal would not
// show: no carriage-return lines into a file, no escape sequence into a file
// or a pipe. Tests put a scripted console in its place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vosk {

// A key as the keyboard gave it: its character code, and whether Ctrl was
// held.
struct KeyPress {
    int code = 0;
    bool ctrl = false;
};

class Console {
public:
    virtual ~Console() = default;

    // The key watch: keys are read only while armed; unarmed, the terminal
    // is as the user left it (Ctrl+C is an interrupt).
    virtual void armKeys() = 0;
    virtual void disarmKeys() = 0;
    virtual bool keysArmed() const = 0;
    // The next waiting key, without waiting for one.
    virtual std::optional<KeyPress> pollKey() = 0;

    // Whether the error stream is a terminal, where progress lines show.
    virtual bool showsProgress() const = 0;
    // A progress line for the error stream (it ends in "\r" to be rewritten
    // in place); dropped when the error stream is no terminal.
    virtual void progressLine(std::string_view text) = 0;
    // Whether row 24 of the screen can be written: standard output is a
    // terminal with a TERM that addresses the cursor.
    virtual bool hasScreen() const = 0;
    // Row 24, column 1: the row cleared, then the text in the colours (PC
    // colour numbers, 0 to 15); the cursor goes back where it was.
    virtual void screenRow(std::string_view text, int foreground, int background) = 0;

    // A question on the error stream, and the answer line from standard
    // input (without its line end); none at the end of the input.
    virtual void ask(std::string_view text) = 0;
    virtual std::optional<std::string> readLine() = 0;
    // A question on row 24 as screenRow shows it, and the line typed after
    // it (at most maxLength characters kept); none when there is no screen
    // and terminal to type on, or at the end of the input.
    virtual std::optional<std::string> askOnScreen(std::string_view text, int foreground, int background,
                                                   size_t maxLength) = 0;
};

// The process's own console (standard input, output and error).
Console &processConsole();

// The ANSI select-graphic-rendition sequence of a PC colour pair, e.g.
// blue (1) on light grey (7) gives "\x1b[34;47m".
std::string ansiColours(int foreground, int background);

} // namespace vosk
