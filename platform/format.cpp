#include "platform/format.h"

#include <cstdio>

namespace vosk {

void appendFormatV(std::string &out, const char *format, std::va_list args) {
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
