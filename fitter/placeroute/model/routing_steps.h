// What one step of a routing pass changes. Within a pass the placement
// stands and the odometer step moves the configurations of a few
// multiplexer records only: the ports read from those records are the ones
// that can change, and the blocks those signals enter are the ones to route
// again. A step that said something (an engine message, a debug trace) is
// done in full at every later step of the pass, as it always was, so that
// it says it again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fitter/placeroute/model/block.h"

namespace vosk {

class VOSK_Device;

// The multiplexer records a signal's ports were read from.
struct PortReads {
    std::array<const Input_Matrix *, 2> records{};
    int count = 0;
    bool overflow = false;

    void add(const Input_Matrix &record) {
        if (count < static_cast<int>(records.size()))
            records[static_cast<size_t>(count++)] = &record;
        else
            overflow = true;
    }
};

class RoutingSteps {
public:
    // A pass over the device's current placement, in routePass's mode. Till
    // its end the blocks' matchings may be any maximum ones; the end gives
    // each block the matching its routing gives.
    void begin(VOSK_Device &device, int mode);
    void end();

    // Every signal's ports under the configurations in use: all of them at
    // the first step of the pass, then those read from a record whose
    // configuration moved since the last step.
    void assignPorts();
    // Routes block b for this step: in full at the first step, else from
    // what changed of the ports its routing reads.
    int16_t routeBlock(int block);

    // Input_Matrix::feedsBlock, asked once per record and failing block in a
    // pass (its answer stands with the placement).
    int16_t feedsBlock(VOSK_Device &device, Input_Matrix &record, int failingBlock);

private:
    struct RecordUse {
        const Input_Matrix *record = nullptr;
        int16_t option = 0;       // the configuration the ports were last read under
        std::vector<int> signals; // the signals whose ports read the record, in array order
    };

    // Records are numbered through the blocks in order; -1 for one not of the device.
    int recordNumber(const Input_Matrix &record) const;
    void recordReads(int signal, const PortReads &reads);
    void buildFeeds();
    void portsChanged(int signal);

    VOSK_Device *device_ = nullptr;
    int mode_ = 0;
    bool firstStep_ = true;
    bool portsQuiet_ = false;     // the last assignment said nothing
    bool readsKnown_ = false;     // every read of the first step was recorded
    std::vector<int> recordBase_; // per block: the number of its first record
    std::vector<RecordUse> records_;
    std::vector<int> readRecords_; // records some signal's ports read
    // A port field a block's routing reads into one of its slots (-1: the
    // block has no slot for it and routes in full).
    struct Feed {
        int16_t block, slot;
        const int16_t *field;
    };
    std::vector<std::vector<Feed>> feeds_; // per signal: what its port fields feed
    bool feedsBuilt_ = false;
    enum Change : char { KEPT, SLOTS, WHOLE };
    std::vector<Change> blockChange_;
    std::vector<std::vector<PLD_BLK::SlotChange>> slotChanges_; // per block with SLOTS
    std::vector<int> redo_;                                     // scratch: the signals a step assigns again
    std::vector<int8_t> feedAnswers_; // per record and failing block: the answer, -1 not asked
};

} // namespace vosk
