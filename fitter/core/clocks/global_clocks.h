// Global clocks: which signals that clock registers reach every block
// directly through a clock pin, why or why not, and which clock pin each one
// gets. The selection is the last step of building the normalized design;
// the pin assignment and the two log lists run at the end of its checks.
#pragma once

#include <cstdint>

namespace vosk {

class logicalDsgn;

// Why a signal is, or may be, a global clock (placeObj::globalReasons).
enum GlobalReason : uint16_t {
    kChosenByWeight = 1,          // taken among the open candidates
    kUnreferencedAtClockPin = 2,  // unused signal preplaced at a clock-capable pin
    kInGclockList = 4,            // named in the input's GCLOCK list
    kFloatingInputRegister = 8,   // clocks an input register, clock not preplaced
    kAtClockPin = 16,             // pin preplaced at a clock-capable pin
    kPreplacedInputRegister = 32, // clocks an input register, clock preplaced
    kSetAndReset = 128,           // clocks a SYNC_LIST register or one with both preset and reset
    kSynchronousByTerms = 256,    // clocks a register with too many product terms for a term clock
    kDefaultClock = 512,          // "DEF_GCLOCK" at the default clock pin
};

// Why a signal is not a global clock (placeObj::nonGlobalReasons).
enum NonGlobalReason : uint16_t {
    kIsNode = 1,
    kPreplacedOffClockPin = 2,
    kHasEquation = 4,
    kAlsoInput = 8,
    kMultipleLiteral = 16,
    kBlockRestricted = 32,
    kCapacityExceeded = 64,
    kNotInGclockList = 128,
};

// The device's clock-pin slots as the assignment leaves them: one used flag
// per usable slot (0 free, 1 taken), in clock-pin table order. Slots 0 and 1
// form pair 0, slots 2 and 3 pair 1. The partitioner reads them when it binds
// clock equations to pins.
struct ClockSlotFlags {
    static constexpr int kMaxSlots = 16;
    uint16_t used[kMaxSlots] = {};
};
ClockSlotFlags &clockSlotFlags();

// Decides every clock of the design: clockClass, useCount and the two reason
// words of each placement object.
void selectGlobalClocks(logicalDsgn &design);

// Fills the design's gclock list from the global clocks, gathers their clock
// polarity codes, demotes a global clock where a block would need too many,
// and gives clock pins to the entries that have none.
void assignClockPins(logicalDsgn &design);

// The two log lists with their reason lines (message 5107).
void listGlobalClocks(logicalDsgn &design);
void listNonGlobalClocks(logicalDsgn &design);

} // namespace vosk
