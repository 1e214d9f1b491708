// The scanner's rules: one pattern and one effect per rule, listed per start
// condition in priority order. The scanner takes the longest prefix that any
// active rule accepts and, among the rules accepting that length, the first.
// Internal to the scanner module.
#pragma once

#include <cstddef>
#include <span>

namespace vosk::scan {

// The characters at and after the token start; at(i) reads more input on
// demand and is -1 at end of input. Characters are 0 to 255.
class Lookahead {
public:
    virtual int at(size_t i) = 0;

protected:
    ~Lookahead() = default;
};

// The longest accepted prefix of one pattern (0: none), with the token the
// pattern selected where a rule covers several spellings.
struct Match {
    size_t length = 0;
    int token = 0;
};

enum class Condition { Normal, HeaderText, CommentRest, ErrorRest, Count, Rows };

enum class Effect {
    HeaderTextLine,    // remember the keyword token, enter the header-text condition
    HeaderStatement,   // return the statement token
    CommentLine,       // enter the comment-rest condition
    EmptyComment,      // skip, the final newline is pushed back
    QuotedString,      // STRING, interned text with quotes
    UnterminatedString, // newline pushed back, message 5006, INVALID
    Directive,         // the directive token; ".p" enters the count condition
    Keyword,           // the matched token
    Number,            // NUMBER, interned upper-cased
    Identifier,        // IDENTIFIER, interned
    Skip,              // drop the text
    StrayCharacter,    // message 5006, enter the error-rest condition
    Row,               // PROD_TERM with the text itself
    HeaderTextRest,    // the remembered keyword with the interned text
    HeaderTextEmpty,   // drop the keyword; the newline stays unread
    RestOfLine,        // skip up to the newline, which stays unread
    CountNumber,       // NUMBER, enter the rows condition
    CountInvalid,      // INVALID, condition unchanged
};

using Pattern = Match (*)(Lookahead &in);

struct Rule {
    Pattern pattern;
    Effect effect;
};

// The active rules of a start condition, highest priority first.
std::span<const Rule> rulesFor(Condition condition);

} // namespace vosk::scan
