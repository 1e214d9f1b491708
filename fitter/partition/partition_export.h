// Where the partition meets the place-and-route engine: the export of the
// partition as a chain of engine signal records with the group file, and the
// queries the fuse map and the report ask of the partition. This header is
// the only part of the partitioner that knows the engine's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vosk {

struct partition_struct;
struct EqNode;
class EngineReporter;

// One block's clock use as the fuse map reads it.
struct BlockClockUse {
    // By global-clock index: 0 unused, 2 polarity 1 only, 3 polarity 0 only, 1 both.
    int16_t clockCode[4] = {0, 0, 0, 0};
    // The block's first reset and set terms; 2 = no control term.
    int16_t controlChoice[2] = {2, 2};

    // The six words in order, as the fuse map and the report index them:
    // 0-3 the clock codes, 4 and 5 the control choices.
    int16_t &operator[](size_t i) { return i < 4 ? clockCode[i] : controlChoice[i - 4]; }
    int16_t operator[](size_t i) const { return i < 4 ? clockCode[i] : controlChoice[i - 4]; }
};

// Builds the chain into first (a caller's empty link) and further links, one
// record per pin, buried node and input register of every unit; count is the
// number of records. Sets the partition's placed count and clock-use tables
// and writes the group file when there is a record. The chain's links and
// records are the caller's to hand over or free.
void exportSignals(partition_struct &partition, EqNode &first, uint16_t &count, EngineReporter &reporter);

// The group file's name: the design file name's file-name part cut at its
// first '.', with ".grp"; empty when the design has no name.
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
