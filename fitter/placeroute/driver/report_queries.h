// The engine's answers to the reports: where a signal sits (pin and node)
// and how much of each block is used, and the report copies of the signals.
// They only read. Each checks its index arguments with the engine's range
// check; an engine without a device ("W=", or a set-up that failed) is the
// error "NMc" and the query gives its "none" result.
#pragma once

#include <cstdint>

#include "fitter/placeroute/model/engine.h"

namespace vosk {

// The 0-based device pin of a signal, -1 none.
int16_t pinOfSignal(PlaceRouteEngine &engine, const EqSignal *signal);
int16_t pinOfSignalAt(PlaceRouteEngine &engine, int index);
// The device node of a signal, -1 none (pin-only inputs have none).
int16_t nodeOfSignal(PlaceRouteEngine &engine, const EqSignal *signal);
int16_t nodeOfSignalAt(PlaceRouteEngine &engine, int index);
// The macrocell within its block of a signal's macrocell signal, -1 none.
int16_t macrocellOfSignal(PlaceRouteEngine &engine, const EqSignal *signal);
// Per block: I/O pins carrying a signal, macrocells holding one, input
// registers, array inputs in use, multiplexer entries selecting an input in use.
int16_t usedPinsInBlock(PlaceRouteEngine &engine, int block);
int16_t usedMacrocellsInBlock(PlaceRouteEngine &engine, int block);
int16_t inputRegistersInBlock(PlaceRouteEngine &engine, int block);
int16_t usedArrayInputsInBlock(PlaceRouteEngine &engine, int block);
int16_t usedInputMuxesInBlock(PlaceRouteEngine &engine, int block);
// 1 when the 0-based device pin carries a signal.
int16_t pinUsed(PlaceRouteEngine &engine, int pin);

// Replaces the report copies by value copies of the signals loaded now:
// each copy owns its per-block arrays, has no candidate list, and its
// partners point at the copies. Copies stay valid when the engine releases
// or reloads its signals only until the next copySignals or release.
void copySignals(PlaceRouteEngine &engine);

} // namespace vosk
