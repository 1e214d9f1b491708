// Where the partition meets the place-and-route engine: the export of the
// partition as a chain of engine signal records with the group file, and the
// queries the fuse map and the report ask of the partition. This header is
// the only part of the partitioner that knows the engine's records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fitter/partition/block_clock_use.h"

namespace vosk {

struct partition_struct;
struct EqNode;
class EngineReporter;

// Builds the chain into first (a caller's empty link) and further links, one
// record per pin, buried node and input register of every unit; count is the
// number of records. Sets the partition's placed count and clock-use tables
// and writes the group file when there is a record. The chain's links and
// records are the caller's to hand over or free.
void exportSignals(partition_struct &partition, EqNode &first, uint16_t &count, EngineReporter &reporter);

// The group file's name, beside the input file as every output of the run
// (PLAdsgn::outputFileName); empty when the design has no name.
std::string groupFileName(const partition_struct &partition);

// One record per partition block, in block order; the records come in as
// the fuse map creates them.
void blockClockUse(partition_struct &partition, std::vector<BlockClockUse> &uses);
// Merges the export's clock use of clock pair p (clocks 2p, 2p+1) of block i.
void mergeClockPair(partition_struct &partition, uint16_t block, uint16_t pair, std::vector<BlockClockUse> &uses);

// The unit that found no block (-1 none) and every block's conflict flags.
void failureInfo(const partition_struct &partition, int16_t &failingSignal, std::vector<uint16_t> &conflicts);

// Product-term clusters the named signal needs; 0 when no unit carries it.
uint16_t clustersRequired(partition_struct &partition, const char *name);

} // namespace vosk
