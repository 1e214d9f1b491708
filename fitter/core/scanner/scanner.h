// The input scanner: cuts the product-term input file into the tokens of the
// input grammar. Lines are read one at a time (at most 5000 characters, the
// newline included; a CR before the LF is dropped), the longest token at the
// current position is taken, and names, numbers and header texts are interned
// in a symbol table so that equal spellings share one text.
#pragma once

#include "fitter/core/scanner/scan_rules.h"
#include "fitter/core/scanner/symbol_table.h"
#include "fitter/core/scanner/token.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace vosk {

struct Token {
    int kind = tok::END_OF_INPUT; // a tok::Kind or a single character
    // IDENTIFIER, NUMBER, STRING and the header-text tokens: the interned text;
    // PROD_TERM: the row characters, valid until the next token is read; null
    // for every other token.
    const char *value = nullptr;
    uint16_t line = 0; // the scanner's line number when the token was returned
};

class Scanner : private scan::Lookahead {
public:
    // Issues a numbered message with the line number as its argument.
    using MessageSink = std::function<void(uint16_t number, uint16_t line)>;

    static constexpr size_t kLineLimit = 5000;       // characters of one line, its newline included
    static constexpr size_t kTokenBufferSize = 2500; // token text plus the characters read beyond it
    static constexpr int kCtrlZ = 0x1A;

    Scanner(SymTabMgr &symbols, MessageSink report);
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    // Binds the input (opened by the caller, not closed here) and pushes back
    // one newline, so the first line begins with a newline like every other.
    void start(std::FILE *file);
    void startText(std::string text);

    // Puts a character in front of the unread input. A pushed-back newline is
    // not a line of the file and does not advance the line number.
    void pushBackChar(int c);

    // The next token; kind 0 at end of input (and on every call after it).
    Token nextToken();

    uint16_t lineNumber() const { return lineNumber_; }
    // The shared value cell: the value of the last token that carried one.
    const char *value() const { return value_; }

private:
    int readMore(size_t i) override;
    void bufferChanged();
    void reset();
    bool readLine();
    int rawGet();
    int sourceGet();
    void beginMatch();
    void consume(size_t length);
    const char *takeInterned(size_t length, bool upperCase);
    bool applyEffect(scan::Effect effect, const scan::Match &match, Token &token);
    [[noreturn]] void bufferOverflow(const char *what);

    SymTabMgr &symbols_;
    MessageSink report_;

    std::FILE *file_ = nullptr; // input file, or null when reading text_
    std::string text_;
    size_t textPos_ = 0;
    size_t ctrlZRun_ = 0; // Ctrl-Z bytes read ahead that turned out to be data

    std::string line_;       // the line being handed out
    size_t linePos_ = 0;     // next character of line_
    uint16_t linesRead_ = 0; // lines taken from the input so far
    bool inputEnded_ = true; // end of file, or a line was too long

    std::string buffer_;           // the unread characters from the token start on, read ahead to the line end at most
    std::string rowText_;          // value of the last PROD_TERM
    size_t pendingNewlines_ = 0;   // newlines of the last matched text, counted at the next match
    size_t uncountedNewlines_ = 0; // pushed-back newlines still in the input
    uint16_t lineNumber_ = 1;
    scan::Condition condition_ = scan::Condition::Normal;
    int savedKeyword_ = 0; // header-text keyword waiting for its text
    const char *value_ = nullptr;
};

// The process-wide scanner of the run, reading into the process-wide symbol
// table and issuing its messages through the message system.
Scanner &inputScanner();
void startScanner(std::FILE *file);
void pushBackChar(int c);
int yylex(); // the next token's kind; its value is in scannerValue()
const char *scannerValue();
uint16_t scannerLineNumber(); // quoted by the grammar's messages

} // namespace vosk
