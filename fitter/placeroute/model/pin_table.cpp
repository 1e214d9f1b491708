/*
 * Loads the translation table from the device scanner and answers lookups in both directions, from
 * device pin to block and position and back. Lookups index the lists that the read filled and send
 * failures to the shared reporter.
 */
#include "fitter/placeroute/model/pin_table.h"

#include "fitter/placeroute/model/dev_scanner.h"

namespace vosk {

void Device_Data_TBL::read(DevScanner &scanner) {
    // Both counts come before the entries, so they are read first; a count of zero or less leaves
    // its list empty.
    const int16_t pins = scanner.readInteger(false);
    const int16_t blocks = scanner.readInteger(false);
    pinList_.clear();
    blockList_.clear();
    for (int16_t i = 0; i < pins; ++i) {
        pinList_.emplace_back(*reporter_);
        pinList_.back().read(scanner);
    }
    for (int16_t i = 0; i < blocks; ++i) {
        blockList_.emplace_back(*reporter_);
        blockList_.back().read(scanner);
    }
}

int16_t Device_Data_TBL::translatePin(int mode, int16_t &position, int16_t &block, int16_t &devicePin) const {
    switch (mode) {
    case 0:
    case 2: {
        if (reporter_->rangeCheck(true, devicePin, 0, pinCount(), ENGINE_ERROR, "ABS>max"))
            return -1;
        const Int_Array &entry = pinEntry(devicePin);
        // A pin entry holds block, then position: {2, 5} gives block 2, position 5. Fewer than two
        // elements means the pin belongs to no block.
        if (entry.count() < 2) {
            if (mode == 0)
                reporter_->engineMessagef(ENGINE_ERROR, "Signal assigned to non-logic pin [%d]", devicePin);
            block = -1;
            position = -1;
            return position;
        }
        block = entry.GET_ELEMENT(0);
        position = entry.GET_ELEMENT(1);
        return position;
    }
    case 1: {
        if (reporter_->rangeCheck(true, block, 0, blockCount(), ENGINE_ERROR, "BLK>max"))
            return -1;
        const Int_Array &entry = blockEntry(block);
        if (reporter_->rangeCheck(true, position, 0, entry.count(), ENGINE_ERROR, "Pin/Blk>max"))
            return -1;
        devicePin = entry.GET_ELEMENT(position);
        return devicePin;
    }
    default:
        reporter_->engineMessage(ENGINE_ERROR, "Xmode");
        return -1;
    }
}

} // namespace vosk
