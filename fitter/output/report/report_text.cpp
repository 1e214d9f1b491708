/*
 * Builds report text by appending to the caller's string. Numbers are turned into digits in a
 * local buffer and then padded like any other text. Only ListWriter keeps state between calls, the
 * column reached, so a list must start with a head entry.
 */
#include "fitter/output/report/report_text.h"

#include <charconv>

namespace vosk {

void writeBoxedTitle(std::string &out, std::string_view title) {
    const std::string rule(title.size() + 4, '*');
    out += '\n';
    out += rule;
    out += "\n* ";
    out += title;
    out += " *\n";
    out += rule;
    out += '\n';
}

// A plain literal title also lands here rather than in the string_view overload, so a percent sign
// in it is read as a format.
void writeBoxedTitle(std::string &out, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string title = formatTextV(format, args);
    va_end(args);
    writeBoxedTitle(out, std::string_view(title));
}

namespace {

// Room for the digits and sign of any long.
using Digits = char[24];

// The view points into the caller's buffer and is valid only as long as that is.
std::string_view digitsOf(Digits &buffer, long value) {
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return {buffer, size_t(end - buffer)};
}

} // namespace

void appendRight(std::string &out, long value, size_t width) {
    Digits buffer;
    appendRight(out, digitsOf(buffer, value), width);
}

void appendRightOr(std::string &out, bool shown, long value, std::string_view absent, size_t width) {
    if (shown)
        appendRight(out, value, width);
    else
        appendRight(out, absent, width);
}

void appendNumber(std::string &out, long value) {
    Digits buffer;
    out += digitsOf(buffer, value);
}

void ListWriter::writeListItem(std::string &out, bool head, std::string_view text) {
    constexpr size_t kLineWidth = 80;
    if (head) {
        column_ = 0;
        itemWidth_ = 15;
        appendRight(out, text, 14);
        out += ':';
    } else {
        // The head takes 15 columns and four items bring the count to 75; a fifth would make 90,
        // so it wraps. Longer texts still count as 15.
        if (column_ + itemWidth_ >= kLineWidth) {
            out += '\n';
            appendLeft(out, " ", 14);
            out += ':';
            column_ = 15;
        }
        appendRight(out, text, 15);
    }
    column_ += itemWidth_;
}

std::string dotString(size_t n) {
    return std::string(n, '.');
}
std::string blankString(size_t n) {
    return std::string(n, ' ');
}

} // namespace vosk
