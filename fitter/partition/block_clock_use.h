// The record where the partition meets the fuse map: one block's use of the
// four global clocks and its two shared control terms. The fuse map owns one
// per partition block, the partition fills them, and the fuse form and the
// fitting report read them. It is six 16-bit words; a new record is 0, 0, 0,
// 0, 2, 2 (nothing used), so containers of it start right.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vosk {

struct BlockClockUse {
    // By global-clock index: 0 unused, 2 polarity 1 only, 3 polarity 0 only, 1 both.
    int16_t clockCode[4] = {0, 0, 0, 0};
    // The block's first reset and set terms as controlTerm indexes: 0 GND,
    // 1 VCC, 2 no control term.
    int16_t controlChoice[2] = {2, 2};

    // The six words in order, as the fuse map and the report index them:
    // 0-3 the clock codes, 4 and 5 the control choices.
    int16_t &operator[](size_t i) { return i < 4 ? clockCode[i] : controlChoice[i - 4]; }
    int16_t operator[](size_t i) const { return i < 4 ? clockCode[i] : controlChoice[i - 4]; }
};

} // namespace vosk
