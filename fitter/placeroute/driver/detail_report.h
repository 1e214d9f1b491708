// The place-and-route detail report's counting part: the per-block figures
// (signals to place, signals left unplaced) and the input-signal tally that
// the fitting report reads after a placement that did not complete.
#pragma once

#include <cstdint>
#include <string>

#include "fitter/placeroute/model/engine.h"

namespace vosk {

class PLD_BLK;

// The block's own signals that are their own placement owner and have no
// placement; with listing, each one's line is appended to out.
int16_t writeUnplaced(PlaceRouteEngine &engine, const PLD_BLK &block, bool listing, std::string &out);
// Input, clock, input-register and clock-as-input signals, and those of them
// whose pin record holds them.
void countInputPins(PlaceRouteEngine &engine, int32_t &inputs, int32_t &placed);
// The counts-only layout: makes the report copies, ties pre-assigned pins to
// their signals, fills the device's unplaced and to-place arrays and counts
// the inputs. Nothing without a device.
void refreshBlockCounters(PlaceRouteEngine &engine, int32_t &inputs, int32_t &placed);

} // namespace vosk
