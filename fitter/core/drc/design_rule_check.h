// The design-rule check: compares what the normalized design needs with what
// the device offers, first for the whole device, then block by block, then
// signal by signal, and last in an estimate of the switch-matrix load. It
// changes nothing in the design; every finding is a numbered message, and
// the caller decides whether the run goes on.
#pragma once

#include <cstdint>

namespace vosk {

class device;
class logicalDsgn;

// What the check takes from the device, in the units it compares.
struct DrcCapacities {
    uint32_t inputs = 0;          // dedicated inputs + I/O pins
    uint32_t macrocells = 0;      // macrocells per block x blocks
    uint32_t inputMultiplier = 1; // 2 when the clock pins also serve as inputs
    uint32_t productTerms = 0;    // cells per block x terms per cluster x blocks
    uint32_t clusters = 0;        // cells per block x blocks
    uint32_t clustersPerBlock = 0;
    uint32_t presetTerms = 0; // distinct preset terms of the device
    uint32_t resetTerms = 0;
    uint32_t ioPinsPerBlock = 0;
    uint32_t macrocellsPerBlock = 0;
    uint32_t blockInputs = 0;        // switch-matrix outputs per block
    uint32_t deviceBlockInputs = 0;  // the same x blocks
    uint32_t signalProductTerms = 0; // cluster reach x terms per cluster
    uint32_t clockTermProductTerms = 1;
    uint32_t pairsPerBlock = 1;    // preset/reset pairs per block
    uint32_t blockPresetTerms = 0; // per-block limits of the switch-matrix estimate
    uint32_t blockResetTerms = 0;
    uint32_t blockOeTerms = 0; // 0 = no limit
    uint32_t clockPins = 0;    // clock-capable pins (devices without the known flag)
};

// Takes the capacities of a device. deviceKnown is the device-name
// recognition's flag; without it the preset and reset capacities are the
// per-block limits times the blocks.
DrcCapacities takeCapacities(const device &dev, bool deviceKnown);

// Runs every pass of the check over the design and writes the closing line
// "\n*** End of DRC. \n\n" to the log. Returns the number of errors counted
// while it ran. A device without the known flag is reported through the
// internal-error trap and checked by the reduced rules for such devices.
int runDRC(logicalDsgn &dsgn, const device &dev, bool deviceKnown);

} // namespace vosk
