// What the fuse map asks of the fitting result: the engine's four queries of
// a routed design, its output routing of a block's free I/O positions, and
// the partition's clock use per block. The driver binds it to the engine and
// the partition (EngineQueries); the unit tests bind it to tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fitter/partition/block_clock_use.h"

namespace vosk {

struct partition_struct;
class PlaceRouteEngine;

class FitQueries {
public:
    virtual ~FitQueries() = default;
    // False when no routed signal has that name. routed: its pin or node;
    // driving: the node of the macrocell that produces an output; feedback
    // left as preset where none applies.
    virtual bool signalLocation(const std::string &name, int16_t &routed, int16_t &driving, int16_t &feedback) = 0;
    // The macrocell using the cluster (-1 free); false when the query failed.
    virtual bool macrocellSignal(uint16_t block, uint16_t cluster, int16_t &owner) = 0;
    // The number of the block's array inputs in use; false when the query failed.
    virtual bool blockArrayInputCount(uint16_t block, int16_t &count) = 0;
    // One array input: switch-matrix line and choice, the routed pin or node
    // of its signal, its kind (0 pin, 1 node, 2 input register) and flag.
    virtual bool blockArrayInput(uint16_t block, int16_t input, int16_t &line, int16_t &choice, int16_t &routed,
                                 int16_t &kind, int16_t &flag) = 0;
    // Connects the free I/O positions (ended by a negative entry) to unused
    // macrocells (use mark negative); result per position; 0 when incomplete.
    virtual int16_t routeOutputs(uint16_t block, const std::vector<int16_t> &freePositions,
                                 const std::vector<int16_t> &useMarks, std::vector<int16_t> &result) = 0;
    // Fills one record per block (as many as the vector holds).
    virtual void blockClockUse(std::vector<BlockClockUse> &uses) = 0;
};

// The binding to the place-and-route engine and the design's partition
// (null: no clock use is filled in).
class EngineQueries final : public FitQueries {
public:
    EngineQueries(PlaceRouteEngine &engine, partition_struct *partition) : engine_(engine), partition_(partition) {}
    bool signalLocation(const std::string &name, int16_t &routed, int16_t &driving, int16_t &feedback) override;
    bool macrocellSignal(uint16_t block, uint16_t cluster, int16_t &owner) override;
    bool blockArrayInputCount(uint16_t block, int16_t &count) override;
    bool blockArrayInput(uint16_t block, int16_t input, int16_t &line, int16_t &choice, int16_t &routed, int16_t &kind,
                         int16_t &flag) override;
    int16_t routeOutputs(uint16_t block, const std::vector<int16_t> &freePositions,
                         const std::vector<int16_t> &useMarks, std::vector<int16_t> &result) override;
    void blockClockUse(std::vector<BlockClockUse> &uses) override;

private:
    PlaceRouteEngine &engine_;
    partition_struct *partition_;
};

} // namespace vosk
