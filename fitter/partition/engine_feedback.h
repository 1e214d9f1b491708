// The engine's feedback into the partition after a place-and-route pass that
// did not complete: a block's saved fan-in limit, or its saved cluster limit,
// goes down for the next pass.
#pragma once

#include <cstdint>

namespace vosk {

struct partition_struct;

// With "+R", writes limit - 1 into the block's saved fan-in limit (9 bits)
// and sets the feedback flag; the saved signal and I/O-pin limits stay.
// Without "+R", or for a block the partition has not, nothing happens.
// True when the saved fan-in limit went down.
bool lowerBlockFaninLimit(partition_struct &partition, int16_t block, uint16_t limit);

// With "+R", for a block that place and route found unable to hold its
// signals' product terms: its saved cluster limit becomes one below the
// clusters it holds, and the feedback flag is set. Not below what the
// signals fixed to the block take, not when no other block has room for the
// smallest signal that could leave it, and not where a block-limits file
// sets the limits. True when the limit went down.
bool lowerBlockClusterLimit(partition_struct &partition, int16_t block);

} // namespace vosk
