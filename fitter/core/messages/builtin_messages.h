// The message system's own messages, for failures of the message file and
// the log. They have the same shape as the file's records and show 'S'.
#pragma once

#include <cstdint>

namespace vosk {

struct BuiltinRecord {
    uint8_t severity;
    const char *text; // TAB marks the argument slot
};

inline constexpr uint16_t kBuiltinSlots = 15; // numbers 0 to 14

// The record shown for a built-in number below kBuiltinSlots; 13 shows 14's.
const BuiltinRecord &builtinRecord(uint16_t number);

} // namespace vosk
