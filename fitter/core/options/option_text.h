// Text helpers shared by the two option readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace vosk::option_text {

using vosk::equalsNoCase;
using vosk::startsWithNoCase;

// A decimal number as the option readers take it: leading blanks, an optional
// sign, digits; reading stops at the first other character and no digits give
// 0. The magnitude saturates far above every 32-bit value, so a range check on
// `value` never passes a number that wrapped; the low bits are exact for every
// number a 32-bit field can hold.
struct Decimal {
    int64_t value = 0;
    size_t end = 0; // index of the first character not read as part of the number
};

inline Decimal readDecimal(std::string_view text) {
    constexpr int64_t kSaturation = int64_t{1} << 40;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digitsStart = i;
    int64_t magnitude = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (magnitude < kSaturation)
            magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digitsStart) // no digits: nothing was read
        return {0, 0};
    return {negative ? -magnitude : magnitude, i};
}

} // namespace vosk::option_text
