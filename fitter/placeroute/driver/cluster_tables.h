// The detail report's per-block macrocell tables. Nothing for a block
// without signals.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fitter/placeroute/model/engine.h"

namespace vosk {

class PLD_BLK;

// The block's macrocells with their clusters, XOR groups and (when the block
// has them) output-enable terms, then its unplaced signals.
void writeClusterTable(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex);
// The "Maximum PT Capacity" table: per macrocell the capacity that the
// function gives for it.
void writeMaxPtRows(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex,
                    const std::function<int16_t(int)> &capacity);

} // namespace vosk
