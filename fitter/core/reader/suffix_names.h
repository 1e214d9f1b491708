// The signal suffix texts by suffix code (0 to 33); code 0, a signal without
// a suffix, is the empty text.
#pragma once

#include <cstdint>

namespace vosk {

inline constexpr uint16_t kSuffixCodeCount = 34;
extern const char *const suffixNames[kSuffixCodeCount];

// The text of a code, "" for a code outside the table.
inline const char *suffixName(uint16_t code) {
    return code < kSuffixCodeCount ? suffixNames[code] : "";
}

} // namespace vosk
