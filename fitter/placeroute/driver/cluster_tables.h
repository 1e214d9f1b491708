// The detail report's per-block cluster table. Nothing for a block without
// signals.
#pragma once

#include <cstdint>
#include <string>

#include "fitter/placeroute/model/engine.h"

namespace vosk {

class PLD_BLK;

// The block's macrocells with their clusters, XOR groups and (when the block
// has them) output-enable terms, then its unplaced signals.
void writeClusterTable(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex);

} // namespace vosk
