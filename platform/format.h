// printf-style formatting into strings, for diagnostics and listings whose
// layout the system fixes with field widths.
#pragma once

#include <cstdarg>
#include <string>

namespace vosk {

// printf into a std::string; the result is never cut.
std::string formatText(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char *format, std::va_list args);
void appendFormat(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void appendFormatV(std::string &out, const char *format, std::va_list args);

} // namespace vosk
