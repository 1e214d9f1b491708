// The pin translation table read at the head of the device routing data: per
// device pin (0-based) its block and position, per block the device pins of
// its I/O positions.
#pragma once

#include <cstdint>
#include <vector>

#include "fitter/placeroute/records/signal_records.h"

namespace vosk {

class DevScanner;

class Device_Data_TBL {
public:
    explicit Device_Data_TBL(EngineReporter &reporter) : reporter_(&reporter) {}

    // Two counts, then the pin lists and the block lists.
    void read(DevScanner &scanner);

    int pinCount() const { return static_cast<int>(pinList_.size()); }
    int blockCount() const { return static_cast<int>(blockList_.size()); }
    const Int_Array &pinEntry(int pin) const { return pinList_[static_cast<size_t>(pin)]; }
    const Int_Array &blockEntry(int block) const { return blockList_[static_cast<size_t>(block)]; }

    // Mode 0: device pin -> block and position (a pin of no block is the
    // error "Signal assigned to non-logic pin"); mode 1: block and position
    // -> device pin; mode 2: mode 0 without the error, a pin of no block
    // giving block -1 and position -1. The result is the last value stored;
    // after a failed check the outputs are left as they were and the result
    // is -1.
    int16_t translatePin(int mode, int16_t &position, int16_t &block, int16_t &devicePin) const;

private:
    EngineReporter *reporter_;
    std::vector<Int_Array> pinList_;
    std::vector<Int_Array> blockList_;
};

} // namespace vosk
