// printf-style formatting into strings. The listings and reports format
// thousands of fields a run, nearly all of them %d, %u, %x, %c, %s and %% with
// a width and the '-' or '0' flag: those are done here, directly into the
// string; any other conversion sends the whole text to vsnprintf.
#include "platform/format.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <sys/types.h>

namespace vosk {

namespace {

// A conversion's flags and width.
struct Field {
    bool left = false, zero = false;
    size_t width = 0;
};

void pad(std::string &out, const Field &field, std::string_view text, std::string_view sign = {}) {
    const size_t length = sign.size() + text.size();
    const size_t fill = field.width > length ? field.width - length : 0;
    if (field.left) {
        out.append(sign).append(text).append(fill, ' ');
    } else if (field.zero) {
        out.append(sign).append(fill, '0').append(text);
    } else {
        out.append(fill, ' ').append(sign).append(text);
    }
}

template <class T> void appendInteger(std::string &out, const Field &field, T value, int base, bool upper) {
    char digits[24];
    using U = std::make_unsigned_t<T>;
    const bool negative = value < 0;
    const U magnitude = negative ? U(U(0) - U(value)) : U(value);
    char *end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
    if (upper)
        for (char *c = digits; c < end; ++c)
            if (*c >= 'a' && *c <= 'f')
                *c = char(*c - 'a' + 'A');
    pad(out, field, std::string_view(digits, size_t(end - digits)), negative ? "-" : "");
}

// The text with the conversions above appended to out; false (out as it
// was) at the first other one.
bool appendSimple(std::string &out, const char *format, std::va_list args) {
    const size_t start = out.size();
    auto fail = [&] {
        out.resize(start);
        return false;
    };
    for (const char *p = format; *p;) {
        if (*p != '%') {
            const char *next = std::strchr(p, '%');
            const size_t n = next ? size_t(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        Field field;
        for (;; ++p) {
            if (*p == '-')
                field.left = true;
            else if (*p == '0')
                field.zero = true;
            else
                break;
        }
        if (*p == '*') {
            const int w = va_arg(args, int);
            field.left = field.left || w < 0;
            field.width = w < 0 ? size_t(-(long long)w) : size_t(w);
            ++p;
        } else {
            for (; *p >= '0' && *p <= '9'; ++p)
                field.width = field.width * 10 + size_t(*p - '0');
        }
        if (field.left)
            field.zero = false;
        int longs = 0, shorts = 0;
        bool size = false;
        for (;; ++p) {
            if (*p == 'l')
                ++longs;
            else if (*p == 'h')
                ++shorts;
            else if (*p == 'z')
                size = true;
            else
                break;
        }
        if (longs > 2 || shorts > 2 || (longs && shorts) || (size && (longs || shorts)))
            return fail();
        const char conversion = *p++;
        switch (conversion) {
        case 'd':
        case 'i':
            if (size)
                appendInteger(out, field, va_arg(args, ssize_t), 10, false);
            else if (longs == 2)
                appendInteger(out, field, va_arg(args, long long), 10, false);
            else if (longs == 1)
                appendInteger(out, field, va_arg(args, long), 10, false);
            else if (shorts == 2)
                appendInteger(out, field, static_cast<signed char>(va_arg(args, int)), 10, false);
            else if (shorts == 1)
                appendInteger(out, field, static_cast<short>(va_arg(args, int)), 10, false);
            else
                appendInteger(out, field, va_arg(args, int), 10, false);
            break;
        case 'u':
        case 'x':
        case 'X': {
            const int base = conversion == 'u' ? 10 : 16;
            const bool upper = conversion == 'X';
            if (size)
                appendInteger(out, field, va_arg(args, size_t), base, upper);
            else if (longs == 2)
                appendInteger(out, field, va_arg(args, unsigned long long), base, upper);
            else if (longs == 1)
                appendInteger(out, field, va_arg(args, unsigned long), base, upper);
            else if (shorts == 2)
                appendInteger(out, field, static_cast<unsigned char>(va_arg(args, unsigned)), base, upper);
            else if (shorts == 1)
                appendInteger(out, field, static_cast<unsigned short>(va_arg(args, unsigned)), base, upper);
            else
                appendInteger(out, field, va_arg(args, unsigned), base, upper);
            break;
        }
        case 'c': {
            if (longs || shorts || size || field.zero)
                return fail();
            const char c = static_cast<char>(va_arg(args, int));
            pad(out, field, std::string_view(&c, 1));
            break;
        }
        case 's': {
            if (longs || shorts || size || field.zero)
                return fail();
            const char *text = va_arg(args, const char *);
            if (!text)
                return fail();
            pad(out, field, text);
            break;
        }
        default:
            return fail();
        }
    }
    return true;
}

} // namespace

void appendFormatV(std::string &out, const char *format, std::va_list args) {
    {
        std::va_list copy;
        va_copy(copy, args);
        const bool done = appendSimple(out, format, copy);
        va_end(copy);
        if (done)
            return;
    }
    char small[256];
    std::va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, format, args);
    out.resize(start + static_cast<size_t>(n));
}

void appendFormat(std::string &out, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    appendFormatV(out, format, args);
    va_end(args);
}

std::string formatTextV(const char *format, std::va_list args) {
    std::string out;
    appendFormatV(out, format, args);
    return out;
}

std::string formatText(const char *format, ...) {
    std::string out;
    std::va_list args;
    va_start(args, format);
    appendFormatV(out, format, args);
    va_end(args);
    return out;
}

} // namespace vosk
