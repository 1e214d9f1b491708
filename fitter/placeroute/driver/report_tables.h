// The tables of the place-and-route detail report: the title and rule
// pieces, the options line, the device pin table and, per block, the
// logic-array fan-in, input-multiplexer, IO-to-node, pairing and node-pin
// tables; the marks of the signal fan-out table and the per-block counters
// the fitting report reads. Every table is text 75 characters wide between
// its rules, appended to the caller's string ("\n" line ends); a table whose
// block has nothing for it writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/report_text.h"

namespace vosk {

class PLD_BLK;

// The routing data file's path as opened, cut at the first '.' of its
// file-name part (a dot in a directory name stays): the report's device title.
std::string devFileBase(const std::string &path);
// The rule character '=' and both column separators '|'.
void setReportSeparators(PlaceRouteEngine &engine);

// Kind 0: a macrocell holds a signal; 1: an I/O pin of the block carries
// one; 2: an array input line carries one. Another kind is "RES_U" and 0.
int blockHasContent(PlaceRouteEngine &engine, const PLD_BLK &block, int kind, int blockIndex);
// The key code and whether spread placement (switch 19) is on.
void writeOptionsLine(const PlaceRouteEngine &engine, std::string &out);

void writeDevicePinTable(PlaceRouteEngine &engine, std::string &out);
// Marks, in each unrouted line's signal, the block in the fan-out table;
// the number of lines marked.
int16_t markRoutedFanout(PlaceRouteEngine &engine, PLD_BLK &block, int blockIndex);
void markAllRoutedFanout(PlaceRouteEngine &engine);
void writeFaninTable(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex);
void writeImxTable(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex);
void writeIoNodeTables(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex);
void writeNodePinTable(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex);

// Kind 9 the blocks' search states, 10 signals to place, 11 unplaced
// signals, with the block count; another kind is "SRY[%d]", count 0 and null.
const std::vector<int16_t> *blockCounters(PlaceRouteEngine &engine, int kind, int16_t &count);

} // namespace vosk
