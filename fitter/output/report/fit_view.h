// The fitting report's read-only view of a fit: the few answers it needs from
// the place-and-route engine, the partitioner and the fuse form. The report
// reads nothing else of theirs, so each can implement this over its own
// objects (and tests over a hand-made fit). Designs and the device are read
// directly. Pins here are 0-based as the engine counts them unless a name
// says otherwise; signals are indexes into signals().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fitter/partition/block_clock_use.h"         // BlockClockUse: a block's clock-use record
#include "fitter/placeroute/records/signal_records.h" // EqSignalType: the report's type codes

namespace vosk {

// A copy of one engine signal record, as the report reads it.
struct ReportSignal {
    std::string name;
    int16_t type = OUT_SIG;
    int16_t block = -1;             // -1 not partitioned
    uint16_t designIndex = 0;       // the PinNode index in the parsed design
    int16_t partner = -1;           // pair 0: the paired record (signal index), -1 none
    int16_t inputPartner = -1;      // pair 1: the input-register record, -1 none
    int16_t ptCount = 0;            // product terms
    int16_t ptCount2 = 0;           // the second product-term count
    int16_t mode = 21;              // 21 synchronous, 20 asynchronous
    int16_t pairIndex = -1;         // index into the partitioner's pin/node table, -1 none
    std::vector<uint16_t> fanout;   // per block: nonzero when needed there
    std::vector<uint16_t> unrouted; // per block: 1 when not routed there
};

// What the engine's counts-only detail report refreshes for a placement
// failure.
struct PlacementCounts {
    int32_t inputSignals = 0;       // input and clock signals
    int32_t inputSignalsOnPins = 0; // of them, placed on their own pins
    std::vector<int16_t> toPlace;   // per block, signals to place
    std::vector<int16_t> unplaced;  // per block, signals left unplaced
};

class FitView {
public:
    virtual ~FitView() = default;

    // Engine: the signal copies of the signals loaded last, and the pin
    // records (per device pin the signal on it, -1 none). Null when missing.
    virtual const std::vector<ReportSignal> *signals() const = 0;
    virtual const std::vector<int16_t> *pinSignals() const = 0;
    virtual int blockCount() const = 0;
    virtual int routedPercent() const = 0;          // best routed percentage
    virtual int pinOfSignal(int signal) const = 0;  // 0-based device pin, -1 none
    virtual int nodeOfSignal(int signal) const = 0; // node, -1 for pin-only types
    virtual bool pinUsed(int pin) const = 0;        // 0-based pin carries a signal
    virtual int usedPinsInBlock(int block) const = 0;
    virtual int inputRegistersInBlock(int block) const = 0;
    virtual int usedArrayInputsInBlock(int block) const = 0;
    // The block's macrocell slots: the signal on each (-1 empty), its
    // cluster's owner (-1 free) and the product terms still steerable to it.
    virtual int macrocellSlotCount(int block) const = 0;
    virtual int slotSignal(int block, int slot) const = 0;
    virtual int clusterOwner(int block, int slot) const = 0;
    virtual int maxPtCapacity(int block, int slot) const = 0;
    // Type 2: the counts-only detail report and the reason text; type 3: the
    // time-limit flag.
    virtual PlacementCounts placementCounts() const = 0;
    virtual std::string reasonText() const = 0;
    virtual bool timeLimitExpired() const = 0;
    // Types 4 and 5: the signal on each array input line of a block (-1 none).
    virtual std::vector<int> arrayInputSignals(int block) const = 0;

    // Partitioner.
    virtual void blockClockUse(std::vector<BlockClockUse> &records) const = 0;
    struct PartitionFailure {
        int designIndex = -1;            // the signal that failed, -1 none named
        std::vector<uint16_t> conflicts; // per block
    };
    virtual PartitionFailure failureInfo() const = 0;
    virtual int clustersRequired(const std::string &name) const = 0;
    virtual int placedSignalCount() const = 0;
    virtual int availableClusters(int block) const = 0; // the block's MAX_CLUSTER
    virtual int clustersPerBlock() const = 0;
    virtual int faninCount(int block) const = 0;
    virtual int faninSignalAt(int block, int i) const = 0;                        // pin/node-table index
    virtual std::string pinNodeName(int index) const = 0;                         // "" beyond the table
    virtual int clockPinCount() const = 0;                                        // device_dbase::clockPinCount
    virtual bool clockEntry(int block, int j, int &pin, int &polarity) const = 0; // block_struct::clockEntry
    virtual int clockIndexOfPin(int pin) const = 0;                               // -1 none
    virtual int findClockPinIndex(int pin) const = 0;                             // -1 none

    // Fuse form (report type 5): the state record of a macrocell or input
    // register, by index (position in block + cells per block x block).
    virtual uint32_t cellState(int index) const = 0;
};

} // namespace vosk
