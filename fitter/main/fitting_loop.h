// The fitting loop of the driver: partition, export, place and route, and
// the retry of partitioning after the engine lowered a block's limit; and the
// report of a partitioning that did not place every signal.
#pragma once

#include <cstdint>

namespace vosk {

class PLAdsgn;
class logicalDsgn;
struct partition_struct;
struct EqNode;
class EngineReporter;
class TerminalKeys;

// What the loop asks of the engine. Each hook that takes the chain takes it
// whole (records and links) and clears the head; a hook not set is skipped,
// and the loop frees a chain no hook took.
struct EngineHooks {
    // Places and routes the chain; the new run status: 4 complete, else 2.
    uint16_t (*placeAndRoute)(EqNode *&head, uint16_t count) = nullptr;
    // Clears the engine's placement and routing state before a retry.
    void (*resetPlacement)() = nullptr;
    // Loads a partial partition for the report and makes its report copies.
    void (*loadForReport)(EqNode *&head, uint16_t count) = nullptr;
};

struct FittingRun {
    PLAdsgn &design;
    logicalDsgn &normalized;
    partition_struct &partition;
    EngineReporter &reporter;
    uint16_t &runStatus;
    EngineHooks hooks;
    // Esc and Ctrl+C from the terminal, armed only while partitioning runs
    // (the partition reads them through its key source); null: none.
    TerminalKeys *keys = nullptr;
};

// Runs the loop; the last partitioning result: 0 partitioned, 1 failed (the
// failure was reported), or kPartitionStopped after a consistency stop.
int16_t runFittingLoop(FittingRun &run);

// Exports the partial partition, issues 8007 and 8013 with the percentage
// partitioned (reportPartitionFailure) and hands the chain to the engine for
// the report.
void reportPartialPartition(FittingRun &run);

} // namespace vosk
