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

namespace vosk {

class Input_Matrix;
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
    // Whether the ports block b's routing reads are what its last routing in
    // this pass saw; the routing of the block clears its change.
    bool inputsKept(int block) const { return blockChanged_[static_cast<size_t>(block)] == 0; }
    void routed(int block) { blockChanged_[static_cast<size_t>(block)] = 0; }

    // Input_Matrix::feedsBlock, asked once per record and failing block in a
    // pass (its answer stands with the placement).
    int16_t feedsBlock(VOSK_Device &device, Input_Matrix &record, int failingBlock);

private:
    struct RecordUse {
        int16_t option = 0;       // the configuration the ports were last read under
        std::vector<int> signals; // the signals whose ports read the record, in array order
    };

    // Records are numbered through the blocks in order; -1 for one not of the device.
    int recordNumber(const Input_Matrix &record) const;
    Input_Matrix &recordAt(int number) const;
    void recordReads(int signal, const PortReads &reads);
    void buildFedBlocks();

    VOSK_Device *device_ = nullptr;
    int mode_ = 0;
    bool firstStep_ = true;
    bool portsQuiet_ = false; // the last assignment said nothing
    bool readsKnown_ = false; // every read of the first step was recorded
    std::vector<int> recordBase_; // per block: the number of its first record
    std::vector<RecordUse> records_;
    std::vector<int> readRecords_; // records some signal's ports read
    std::vector<std::vector<int16_t>> fedBlocks_; // per signal: the blocks whose routing reads its ports
    bool fedBuilt_ = false;
    std::vector<char> blockChanged_;
    std::vector<std::array<int16_t, 2>> slots_; // scratch: the signals' ports before a step
    std::vector<int> redo_;                     // scratch: the signals a step assigns again
    std::vector<int8_t> feeds_;                 // per record and failing block: the answer, -1 not asked
};

} // namespace vosk
