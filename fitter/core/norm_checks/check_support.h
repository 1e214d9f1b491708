// Small helpers of the normalization checks.
#pragma once

#include <cstdint>
#include <string>

#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"

namespace vosk::normchecks {

// Flushes every output stream and writes a check's heading into the log.
void heading(const char *text);

inline bool hasFanout(const indexArray *list) {
    return list && list->count != 0;
}

// The PinNode of the parsed design with that index; null when there is none.
PinNode *pinNodeAt(logicalDsgn &design, uint16_t index);

// "A" for block 1 up to "P" for block 16; '?' for a block that has no letter.
char blockLetter(uint16_t block);

// The device block (1 = A) of a node number: its macrocell's block, or on a
// device with input registers its input register's; 0 when neither.
uint16_t nodeBlock(const device &dev, uint16_t node);

} // namespace vosk::normchecks
