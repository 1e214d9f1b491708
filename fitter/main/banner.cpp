#include "fitter/main/banner.h"

#include <cstdio>

namespace vosk {

const char *programName() {
    return "VOSKFITR";
}

std::string bannerText(const char *title) {
    char first[200];
    std::snprintf(first, sizeof first, "VOSKAN %s %s %s\n", kVersion, title, kVersionDate);
    return std::string(first) + "Copyright (C) 1992-1994 VOSK Logic Systems. All rights reserved.\n";
}

std::string writeBanner() {
    return bannerText(programName());
}

} // namespace vosk
