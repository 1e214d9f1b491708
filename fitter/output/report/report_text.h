// Small text routines that every section of the fitting report and the
// timing analysis uses. The reports are built in memory (std::string) and
// written whole at the end, so "stream" here is the text being built.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/format.h"

namespace vosk {

// A boxed section title: a newline, a row of (length + 4) '*', a newline,
// "* ", the title, " *", a newline, a second row and a newline. Titles longer
// than the 79 characters of the original's buffer are written whole.
void writeBoxedTitle(std::string &out, std::string_view title);
void writeBoxedTitle(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Right- and left-justified fields; a text wider than its field is kept
// whole and widens the line.
// Inline: the report writes a thousand and more of them.
inline void appendRight(std::string &out, std::string_view text, size_t width) {
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out += text;
}
inline void appendLeft(std::string &out, std::string_view text, size_t width) {
    out += text;
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}
void appendRight(std::string &out, long value, size_t width);
// A number right-justified, or the text in its place when the number is not
// shown ("." or ".." in most columns).
void appendRightOr(std::string &out, bool shown, long value, std::string_view absent, size_t width);
// The text, or the stand-in for an empty one.
inline std::string_view textOr(const std::string &text, std::string_view absent) {
    return text.empty() ? absent : std::string_view(text);
}
// The decimal digits of a number, appended.
void appendNumber(std::string &out, long value);

// The wrapped "name : list of names" block. A head entry starts a new block;
// items follow it, five entries of 15 columns to a line.
class ListWriter {
public:
    // head: the name right-justified in 14 and ":"; item: right-justified in
    // 15, after wrapping to a new line (14 blanks and ":") when the line is
    // full. Entries longer than their field are written whole.
    void writeListItem(std::string &out, bool head, std::string_view text);

private:
    size_t column_ = 0;
    size_t itemWidth_ = 15;
};

// A run of n dots or blanks.
std::string dotString(size_t n);
std::string blankString(size_t n);

} // namespace vosk
