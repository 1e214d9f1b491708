// The per-block routing table of a placed and routed design: for each block
// the macrocell that uses each product-term cluster, the block's input lines
// with the switch-matrix choice and the placement object each carries, and
// the block's clock use and shared control terms. The fuse-map assembly
// builds it and the fitting report reads it; it lives to the end of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fitter/core/containers/seg_array.h"
#include "fitter/partition/block_clock_use.h"

namespace vosk {

// A block input line of the routed design.
struct array_input {
    uint8_t line = 0;         // the block's switch-matrix output (6 bits)
    uint8_t choice = 0;       // the switch-matrix input chosen for it (6 bits)
    uint16_t source = 0xFFFF; // placement object whose signal the line carries; 0xFFFF none
    uint8_t kind = 0;         // the engine's kind of source: 0, 1 or 2
    uint8_t flag = 0;         // the engine's flag for the line
};

// A block's use of the four global clocks and its two shared control terms
// (BlockClockUse, which the partitioner fills), indexed 0 to 5: the four
// clock codes, then the two shared terms.
inline constexpr int kSharedTermSlot = 4; // the first shared term's index
// A record as the partitioner starts it: no clock, no shared term.
inline BlockClockUse newBlockClockUse() {
    return BlockClockUse{};
}

struct BlockRouting {
    std::vector<uint16_t> mcTable;                 // per cluster the macrocell using it; 1000 none
    std::unique_ptr<SegArray<array_input>> inputs; // indexed by the engine's array-input number
    BlockClockUse *clockRecord = nullptr;
};

// The whole table: one BlockRouting per block, and the clock records they
// point at.
struct RoutingTable {
    std::vector<BlockRouting> blocks;
    std::vector<BlockClockUse> clockUse;
};

} // namespace vosk
