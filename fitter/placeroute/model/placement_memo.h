// A block's placement kept aside while a change is tried, so that a change
// that does not hold can be taken back whole. Re-placing the signals is no
// undo: the cluster allocation depends on the order the signals come in, so
// a signal that left may not fit again where it was.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/device.h"

namespace vosk {

class PlacementMemo {
public:
    // The block's macrocells and output-enable slots, the macrocells of its
    // signals and the device pins its macrocells drive. The buffers are
    // kept from one save to the next.
    void save(const PLD_BLK &block, const VOSK_Device *device);
    // The block as it was saved; the signals' candidate cursors are left as
    // they are.
    void restore(PLD_BLK &block, VOSK_Device *device) const;

private:
    std::vector<MacrocellSlot> cells_;
    std::vector<int16_t> oeTerm_, oeUse_;
    std::vector<std::pair<EqSignal *, int16_t>> nodes_;
    std::vector<std::pair<int16_t, Dev_Pin>> pins_;
};

} // namespace vosk
