// Test support: a design text read through the whole reader as the driver
// reads it. Header-only; a suite using it links vosk_reader.
#pragma once

#include <string>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/reader/pla_reader.h"

namespace vosk::test {

// Reads the design file: the tool line, then the file; readPlaFile's result.
inline int readDesignFile(PLAdsgn &design, PLAinput &reader, const std::string &path) {
    design.setHeader(PLAdsgn::kInputFileName, path);
    readToolLine(design);
    return readPlaFile(reader, design);
}

} // namespace vosk::test
