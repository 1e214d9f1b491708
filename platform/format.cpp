// printf-style formatting into strings. The listings and reports format
// thousands of fields a run, nearly all of them %d, %u, %x, %c, %s and %% with
// a width and the '-' or '0' flag: those are done here, into a small buffer
// that reaches the string in one append for a short text; any other
// conversion sends the whole text to vsnprintf.
#include "platform/format.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include <sys/types.h>

namespace vosk {

namespace {

// A conversion's flags and width.
struct Field {
    bool left = false, zero = false;
    size_t width = 0;
};

// The text gathered in a buffer on the stack, which is emptied into the
// string when it is full and at the end: a short text reaches the string in
// one append.
class Sink {
public:
    // start_ keeps the string's length on entry, which is what discard() cuts back to.
    explicit Sink(std::string &out) : out_(out), start_(out.size()) {}

    void put(char c) {
        // A full buffer is emptied only when another character comes, so a text of exactly 256
        // characters still makes one append.
        if (at_ == std::end(buffer_))
            flush();
        *at_++ = c;
    }
    void put(std::string_view text) {
        if (text.size() > room()) {
            putLong(text);
            return;
        }
        at_ = std::copy(text.begin(), text.end(), at_);
    }
    void fill(char c, size_t count) {
        if (count > room()) {
            fillLong(c, count);
            return;
        }
        at_ = std::fill_n(at_, count, c);
    }
    // The text, or the character, padded with spaces or zeros to the
    // field's width.
    void put(const Field &field, std::string_view text) { padded(field, text, text.size()); }
    void put(const Field &field, char c) { padded(field, c, 1); }

    // The text on the string; or the string as it was before.
    void finish() { flush(); }
    // Part of the text may already be on the string: after 300 characters, 256 have been flushed
    // and 44 wait in the buffer. Both parts go, so the caller can format again from the start.
    void discard() {
        out_.resize(start_);
        at_ = buffer_;
    }

private:
    // Text is a string_view or a char, and put(text) picks the matching overload. Width 5 with a
    // text of 3 gives 2 fill characters; a text longer than the width is written whole, never cut.
    // The local fill hides the method, hence this->fill.
    template <class Text> void padded(const Field &field, Text text, size_t length) {
        const size_t fill = field.width > length ? field.width - length : 0;
        if (!field.left)
            this->fill(field.zero ? '0' : ' ', fill);
        put(text);
        if (field.left)
            this->fill(' ', fill);
    }
    size_t room() const { return size_t(std::end(buffer_) - at_); }
    void flush() {
        out_.append(buffer_, size_t(at_ - buffer_));
        at_ = buffer_;
    }
    // More than the buffer has room for: what fits, then the buffer emptied.
    void putLong(std::string_view text);
    void fillLong(char c, size_t count);

    std::string &out_;
    const size_t start_;
    char buffer_[256];
    // The next free place, from buffer_ up to its end. It points into this very object, so a Sink
    // is handed on by reference; a copy would write into the original's buffer.
    char *at_ = buffer_;
};

void Sink::putLong(std::string_view text) {
    // With an empty buffer, 600 characters go out as 256 and 256, and the last 88 stay buffered.
    // The loop ends once the rest fits, so the closing put() cannot come back here.
    while (text.size() > room()) {
        const size_t n = room();
        at_ = std::copy_n(text.data(), n, at_);
        text.remove_prefix(n);
        flush();
    }
    put(text);
}

void Sink::fillLong(char c, size_t count) {
    while (count > room()) {
        // The count is lowered before at_ moves, because room() is worked out from at_.
        count -= room();
        std::fill(at_, std::end(buffer_), c);
        at_ = std::end(buffer_);
        flush();
    }
    fill(c, count);
}

// Writes the digits from the second place of the array, so that a minus sign can go in front
// without moving them. A 64-bit value needs at most 20 decimal digits, which leaves the array room
// to spare.
template <class T> void putInteger(Sink &sink, Field field, T value, int base, bool upper) {
    char digits[24];
    using U = std::make_unsigned_t<T>;
    const bool negative = value < 0;
    // Negating in the unsigned type also works for the smallest value, whose positive counterpart
    // the signed type cannot hold: a short of -32768 gives 32768.
    const U magnitude = negative ? U(U(0) - U(value)) : U(value);
    char *begin = digits + 1;
    char *end = std::to_chars(begin, digits + sizeof digits, magnitude, base).ptr;
    if (upper)
        for (char *c = begin; c < end; ++c)
            if (*c >= 'a' && *c <= 'f')
                *c = char(*c - 'a' + 'A');
    if (negative && field.zero) {
        // The sign goes before the zeros.
        sink.put('-');
        // The sign has used one place of the width: -5 in "%04d" puts '-', then "5" padded to 3,
        // giving "-005". With "%4d" the sign joins the digits and the spaces go before it.
        field.width = field.width > 0 ? field.width - 1 : 0;
    } else if (negative) {
        *--begin = '-';
    }
    sink.put(field, std::string_view(begin, size_t(end - begin)));
}

// The integer argument that a length modifier names.
enum class Length { Int, Char, Short, Long, LongLong, Size };

// The text with the conversions above; false at the first other one.
bool formatSimple(Sink &sink, const char *format, std::va_list args) {
    // Text already sent to the sink stays there when this returns false, so the caller has to
    // discard it. The arguments are consumed on the way, which is why the caller passes a copy.
    for (const char *p = format;;) {
        for (; *p != '%'; ++p) {
            if (*p == '\0')
                return true;
            sink.put(*p);
        }
        ++p;
        if (*p == '%') {
            sink.put('%');
            ++p;
            continue;
        }
        Field field;
        // Flags may repeat and come in any order. Another flag, such as '+' or '#', ends the loop
        // and reaches the switch as an unknown conversion, which gives up.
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
            // A negative width from the argument means left alignment: -8 gives left and width 8.
            // The negation is done in long long, as the smallest int has no positive int
            // counterpart.
            field.left = field.left || w < 0;
            field.width = w < 0 ? size_t(-(long long)w) : size_t(w);
            ++p;
        } else {
            for (; *p >= '0' && *p <= '9'; ++p)
                field.width = field.width * 10 + size_t(*p - '0');
        }
        // As in printf, '-' overrides '0'. It also keeps putInteger from writing the sign apart
        // from its digits in a left-aligned field.
        if (field.left)
            field.zero = false;
        Length length = Length::Int;
        if (*p == 'l') {
            length = p[1] == 'l' ? Length::LongLong : Length::Long;
            p += length == Length::LongLong ? 2 : 1;
        } else if (*p == 'h') {
            length = p[1] == 'h' ? Length::Char : Length::Short;
            p += length == Length::Char ? 2 : 1;
        } else if (*p == 'z') {
            length = Length::Size;
            ++p;
        }
        // A precision arrives here as '.', and a format ending in a lone '%' as the null
        // character. Both fall to the default, so p is not read again after stepping past the end.
        const char conversion = *p++;
        switch (conversion) {
        case 'd':
        case 'i':
            switch (length) {
            case Length::Int:
                putInteger(sink, field, va_arg(args, int), 10, false);
                break;
            case Length::Char:
                // Variadic arguments narrower than int arrive promoted to int, so they are fetched
                // as int and narrowed here: 300 under "%hhd" prints 44.
                putInteger(sink, field, static_cast<signed char>(va_arg(args, int)), 10, false);
                break;
            case Length::Short:
                putInteger(sink, field, static_cast<short>(va_arg(args, int)), 10, false);
                break;
            case Length::Long:
                putInteger(sink, field, va_arg(args, long), 10, false);
                break;
            case Length::LongLong:
                putInteger(sink, field, va_arg(args, long long), 10, false);
                break;
            case Length::Size:
                putInteger(sink, field, va_arg(args, ssize_t), 10, false);
                break;
            }
            break;
        case 'u':
        case 'x':
        case 'X': {
            const int base = conversion == 'u' ? 10 : 16;
            const bool upper = conversion == 'X';
            switch (length) {
            case Length::Int:
                putInteger(sink, field, va_arg(args, unsigned), base, upper);
                break;
            case Length::Char:
                putInteger(sink, field, static_cast<unsigned char>(va_arg(args, unsigned)), base, upper);
                break;
            case Length::Short:
                putInteger(sink, field, static_cast<unsigned short>(va_arg(args, unsigned)), base, upper);
                break;
            case Length::Long:
                putInteger(sink, field, va_arg(args, unsigned long), base, upper);
                break;
            case Length::LongLong:
                putInteger(sink, field, va_arg(args, unsigned long long), base, upper);
                break;
            case Length::Size:
                putInteger(sink, field, va_arg(args, size_t), base, upper);
                break;
            }
            break;
        }
        case 'c': {
            // "%lc" and the '0' flag are left to vsnprintf; the same test guards the string case.
            if (length != Length::Int || field.zero)
                return false;
            const char c = static_cast<char>(va_arg(args, int));
            // A null character is output like any other, since the text is appended by length.
            sink.put(field, c);
            break;
        }
        case 's': {
            if (length != Length::Int || field.zero)
                return false;
            const char *text = va_arg(args, const char *);
            // A string_view cannot be built from a null pointer, so this argument is left to
            // vsnprintf too.
            if (!text)
                return false;
            sink.put(field, text);
            break;
        }
        default:
            return false;
        }
    }
}

} // namespace

// Up to three passes read the arguments, and each one uses up its list: the first two work on
// copies and the last takes args itself, so the caller must not read from args afterwards. A
// string argument must not point into out, whose storage can move when it grows.
void appendFormatV(std::string &out, const char *format, std::va_list args) {
    {
        Sink sink(out);
        std::va_list copy;
        va_copy(copy, args);
        const bool done = formatSimple(sink, format, copy);
        va_end(copy);
        if (done) {
            sink.finish();
            return;
        }
        sink.discard();
    }
    char small[256];
    std::va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // An encoding or formatting error appends nothing.
    if (n < 0)
        return;
    // n leaves out the final null, so 255 characters fit in the 256 bytes and 256 do not.
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t start = out.size();
    // The extra byte takes the null that vsnprintf writes; the last resize cuts it off again.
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
