// Pieces of the detail report's text that the block model's own tables use
// as well: the boxed title, rules, the sync/async mark and the first columns
// of a macrocell row.
#pragma once

#include <string>

namespace vosk {

class EqSignal;
class PLD_BLK;
class PlaceRouteEngine;

// "\n", width rule characters, "\n\t", the title, "\n", width rule characters.
void reportTitle(const PlaceRouteEngine &engine, std::string &out, const std::string &title, int width = 75);
void repeatChar(std::string &out, char c, int count);
// "A" asynchronous, "S" synchronous or no record, nothing for another mode.
void blockStyleMark(std::string &out, const EqSignal *signal);
// The block's macrocells have XOR groups (macrocell 0 has one).
bool hasXorGroups(const PLD_BLK &block);
// A macrocell row's first columns, as the cluster and capacity tables share
// them: macrocell, name, type, node fixed, mode letter and the product terms
// with the XOR terms (null signal: an empty macrocell).
void writeMacrocellColumns(const PlaceRouteEngine &engine, std::string &out, int macrocell, const EqSignal *signal);

} // namespace vosk
