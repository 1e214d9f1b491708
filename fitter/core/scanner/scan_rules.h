// The scanner's rules: one pattern and one effect per rule, listed per start
// condition in priority order. The scanner takes the longest prefix that any
// active rule accepts and, among the rules accepting that length, the first.
// Internal to the scanner module.
#pragma once

#include <cstddef>
#include <span>

namespace vosk::scan {

// The characters at and after the token start; at(i) reads more input on
// demand and is -1 at end of input. Characters are 0 to 255. The characters
// read so far are reached inline: the patterns ask for every character many
// times, and only a character not read yet goes to readMore. The owner may
// make more characters available than were asked for; demanded() tells how
// far the patterns have actually looked, which is what the input limits count.
class Lookahead {
public:
    int at(size_t i) {
        if (i >= available_)
            return readMore(i);
        if (i >= demanded_)
            demanded_ = i + 1;
        return chars_[i];
    }

protected:
    ~Lookahead() = default;
    // The characters read so far; the owner calls this whenever they move.
    void setAvailable(const char *chars, size_t count) {
        chars_ = reinterpret_cast<const unsigned char *>(chars);
        available_ = count;
    }
    // Characters from the start that the patterns asked for; the owner keeps
    // it in step when it consumes, pushes back or reads on.
    size_t demanded() const { return demanded_; }
    void setDemanded(size_t count) { demanded_ = count; }
    // Reads on up to character i (beyond those available); its value or -1.
    virtual int readMore(size_t i) = 0;

private:
    const unsigned char *chars_ = nullptr;
    size_t available_ = 0;
    size_t demanded_ = 0;
};

// The longest accepted prefix of one pattern (0: none), with the token the
// pattern selected where a rule covers several spellings.
struct Match {
    size_t length = 0;
    int token = 0;
};

enum class Condition { Normal, HeaderText, CommentRest, ErrorRest, Count, Rows };

enum class Effect {
    HeaderTextLine,     // remember the keyword token, enter the header-text condition
    HeaderStatement,    // return the statement token
    CommentLine,        // enter the comment-rest condition
    EmptyComment,       // skip, the final newline is pushed back
    QuotedString,       // STRING, interned text with quotes
    UnterminatedString, // newline pushed back, message 5006, INVALID
    Directive,          // the directive token; ".p" enters the count condition
    Keyword,            // the matched token
    Number,             // NUMBER, interned upper-cased
    Identifier,         // IDENTIFIER, interned
    Skip,               // drop the text
    StrayCharacter,     // message 5006, enter the error-rest condition
    Row,                // PROD_TERM with the text itself
    HeaderTextRest,     // the remembered keyword with the interned text
    HeaderTextEmpty,    // drop the keyword; the newline stays unread
    RestOfLine,         // skip up to the newline, which stays unread
    CountNumber,        // NUMBER, enter the rows condition
    CountInvalid,       // INVALID, condition unchanged
};

using Pattern = Match (*)(Lookahead &in);

struct Rule {
    Pattern pattern;
    Effect effect;
};

// The active rules of a start condition that can accept a text beginning
// with `first` (0 to 255), highest priority first; every active rule for -1.
// A rule left out would have looked at `first` alone and accepted nothing.
std::span<const Rule> rulesFor(Condition condition, int first);

} // namespace vosk::scan
