// The place-and-route detail report <design>.prd: times, options, placement
// and routing completion, the outcome texts, attempts, the signal fan-out
// table, the device pin table and the per-block tables. Its counting part
// (the per-block figures and the input-signal tally) serves the fitting
// report as well.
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

// The detail report of the call that ended with code (10 every signal
// placed and routed), appended to out; lastText and reason are the outcome
// texts of an incomplete call. The layout flag 0 is refreshBlockCounters.
void writeDetailReport(PlaceRouteEngine &engine, std::string &out, int16_t code, const std::string &lastText,
                       const std::string &reason, int32_t &inputs, int32_t &placed, int layout);
// The full report into <design>.prd (the design name's file-name part cut at
// its first '.'), written whole and renamed over an old one, CR LF line
// ends; false when it could not be written.
bool writeDetailReportFile(PlaceRouteEngine &engine, int16_t code, const std::string &lastText,
                           const std::string &reason);

} // namespace vosk
