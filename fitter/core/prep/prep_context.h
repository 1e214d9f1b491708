// The state of one design preparation ("Pla2db") run: the design it edits,
// the device it prepares for, and the few values that hold for the whole
// run (once-per-run warnings, the counters of generated node names). Every
// preparation step takes the context; the driver makes one per run.
#pragma once

#include <cstdint>

#include "fitter/core/design/pla_design.h"

namespace vosk {

class device;

struct PrepContext {
    // Reads the device-known flag of the device-name recognition.
    PrepContext(PLAdsgn &design, const device &dev);

    PLAdsgn &design;
    const device &dev;
    bool deviceKnown = false;      // a device name was recognised
    uint16_t globalNodeNumber = 0; // the device's first node number less one

    // Warnings given at most once per run.
    bool globalResetWarned = false;  // 5037
    bool globalPresetWarned = false; // 5036

    // Counters of the generated "RN_<n>_<n>" names; 16-bit like the rest.
    uint16_t buriedNameCounter = 0;
    uint16_t suffixNameCounter = 0;

    // The input file was made by another tool.
    bool foreignInput() const { return design.originValue() == 1; }
    bool isGlobalNode(const PinNode &p) const { return !(p.flags & PinNode::kPin) && p.number == globalNodeNumber; }
};

} // namespace vosk
