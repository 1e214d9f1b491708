// The partitioner's text outputs are the fitter's: lines end in CR LF.
#pragma once

#include <string>
#include <string_view>

namespace vosk {

// The text with every "\n" written as CR LF.
inline std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace vosk
