// The engine's answers to the fuse map after a complete place and route.
// Each checks its arguments with the engine's range check; an engine error
// keeps the JEDEC file from being written, and the function goes on.
#pragma once

#include <cstdint>

#include "fitter/placeroute/model/engine.h"

namespace vosk {

// 1 when a loaded signal has that name (exact). routed: the device pin
// (1-based) of a pin signal, the device node of a buried node or input
// register; drivingNode: the node of the macrocell that produces an output;
// feedback: the signal's feedback code, left as preset where none applies.
int16_t signalLocation(PlaceRouteEngine &engine, const char *name, int16_t &routed, int16_t &drivingNode,
                       int16_t &feedback);
// The owner of the macrocell's product-term cluster (-1 free).
int16_t macrocellSignal(PlaceRouteEngine &engine, int block, int macrocell, int16_t &owner);
// The number of signals that enter the block (its array inputs in use).
int16_t blockArrayInputCount(PlaceRouteEngine &engine, int block, int16_t &count);
// The switch-matrix line and multiplexer choice of one array input, the
// routed pin or node of its signal, its kind (0 pin, 1 node, 2 input
// register) and the node-feedback flag.
int16_t blockArrayInput(PlaceRouteEngine &engine, int block, int line, int16_t &csmLine, int16_t &choice,
                        int16_t &routed, int16_t &kind, int16_t &flag);

} // namespace vosk
