// The report reads a macrocell's fuse-form state as the 24-bit record the
// fuse form keeps: bits 0 and 1 the D and C fuses, 2-5 the clock choice + 1,
// 6-9 the input register's clock choice + 1, 10 and 11 the A and B fuses,
// 12-13 the cell use, 14-15 the pin use, 16 and 17 the shared terms used,
// 18-22 the product terms kept.
#pragma once

#include <cstdint>

#include "fitter/output/fuse_form/fuse_form.h"

namespace vosk {

inline uint32_t cellStateWord(const CellState &c) {
    return uint32_t(c.fuseD & 1) | uint32_t(c.fuseC & 1) << 1 | uint32_t(c.clockChoice & 0xF) << 2 |
           uint32_t(c.inputRegClockChoice & 0xF) << 6 | uint32_t(c.fuseA & 1) << 10 | uint32_t(c.fuseB & 1) << 11 |
           uint32_t(c.cellUse & 3) << 12 | uint32_t(c.pinUse & 3) << 14 | uint32_t(c.sharedTermAUsed & 1) << 16 |
           uint32_t(c.sharedTermBUsed & 1) << 17 | uint32_t(c.termCount & 0x1F) << 18;
}

} // namespace vosk
