#include "platform/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace vosk {
namespace {

TEST(FormatTest, FieldWidthsAndTextsLongerThanTheScratchBuffer) {
    EXPECT_EQ(formatText("[%3d|%-4s|%14s]", 7, "ab", "name"), "[  7|ab  |          name]");
    const std::string longName(600, 'x');
    std::string out = "head:";
    appendFormat(out, "%s:%d", longName.c_str(), 42);
    EXPECT_EQ(out, "head:" + longName + ":42");
    // A conversion left to the library after the text has already passed
    // through the buffer: the string keeps its head and gets the text once.
    out = "head:";
    appendFormat(out, "%s|%.1f", longName.c_str(), 2.5);
    EXPECT_EQ(out, "head:" + longName + "|2.5");
}

// The conversions done without vsnprintf, and some it is left with, each
// against the C library's own text.
TEST(FormatTest, EveryConversionAsTheLibraryWritesIt) {
    struct Case {
        const char *format;
        std::function<std::string(const char *)> ours;
        std::function<int(char *, size_t, const char *)> library;
    };
#define VOSK_FORMAT_CASE(FORMAT, ...)                                                                                  \
    Case {                                                                                                             \
        FORMAT, [](const char *f) { return formatText(f, __VA_ARGS__); },                                              \
            [](char *b, size_t n, const char *f) { return std::snprintf(b, n, f, __VA_ARGS__); }                       \
    }
    const Case cases[] = {
        VOSK_FORMAT_CASE("%d|%3d|%-3d|%03d|%-03d|%0d", 7, 7, 7, 7, 7, 0),
        VOSK_FORMAT_CASE("%d|%5d|%-5d|%05d|%i", -42, -42, -42, -42, INT_MIN),
        VOSK_FORMAT_CASE("%2d|%1d|%02d", 12345, -9, -9),
        VOSK_FORMAT_CASE("%*d|%*d|%-*d|%0*X", 6, 5, -6, 5, 4, 5, 4, 0xBEEFu),
        VOSK_FORMAT_CASE("%u|%5u|%05u|%x|%04X|%8x", 4000000000u, 7u, 7u, 0xabcdefu, 0x1fu, 0u),
        VOSK_FORMAT_CASE("%ld|%02ld|%3ld|%lu|%lx", -123456789012L, 5L, -5L, 123456789012UL, 0xffffffffffUL),
        VOSK_FORMAT_CASE("%lld|%8lld|%llu|%llX", LLONG_MIN, 42LL, ULLONG_MAX, 0xABCDEFULL),
        VOSK_FORMAT_CASE("%zu|%8zu|%zd|%zx", size_t(12), size_t(3), ssize_t(-4), size_t(255)),
        VOSK_FORMAT_CASE("%hd|%hu|%hhd|%hhu|%hx", 70000, 70000, 200, 300, 70000),
        VOSK_FORMAT_CASE("%c|%3c|%-3c|%c", 'A', 'b', 'c', 0xC4),
        VOSK_FORMAT_CASE("%s|%14s|%-4s|%2s|%s", "ab", "name", "x", "long text", ""),
        VOSK_FORMAT_CASE("100%% %d%%|%s", 5, "%d"),
        // Fields and texts longer than the formatter's buffer, and a field
        // that starts near its end.
        VOSK_FORMAT_CASE("%300d|%-300d|%0300d|%300s|%-300c|", -5, 7, INT_MIN, "abc", 'x'),
        VOSK_FORMAT_CASE("%250s%20d%-20s%020d", "", -3, "tail", 42),
        VOSK_FORMAT_CASE("%s%s%c", std::string(255, 'a').c_str(), std::string(700, 'b').c_str(), 'c'),
        VOSK_FORMAT_CASE("%-*s|%*d|%.0s", 280, "left", -270, 9, "gone"),
        // Left to the library.
        VOSK_FORMAT_CASE("%5.2f|%e|%g", 3.14159, 2.5e-7, 0.5),
        VOSK_FORMAT_CASE("%+d|% d|%#x|%.3d|%.2s|%5.1s", 5, 5, 255u, 7, "abc", "xyz"),
        VOSK_FORMAT_CASE("%d %s %5.1f %c", 3, "mixed", 2.25, 'z'),
    };
#undef VOSK_FORMAT_CASE
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        std::string expected(size_t(c.library(nullptr, 0, c.format)), '\0');
        c.library(expected.data(), expected.size() + 1, c.format);
        EXPECT_EQ(c.ours(c.format), expected);
    }
}

} // namespace
} // namespace vosk
