// The version banner that heads the log and every file the fitter writes.
#pragma once

#include <string>

namespace vosk {

inline constexpr const char *kVersion = "1.3";
inline constexpr const char *kVersionDate = "(05-15-94)";

const char *programName(); // "VOSKFITR"

// First line "VOSKAN <version> <title> <date>\n" followed by the copyright line.
std::string bannerText(const char *title);
std::string writeBanner(); // the banner with the title programName()

} // namespace vosk
