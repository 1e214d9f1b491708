// The normalization checks: after the normalized design is built they
// compare it with the device and the design rules and clean it up (bad
// preplaced numbers and blocks dropped or corrected, unused pins and nodes
// discarded, clock rules checked), build the input references, give the
// global clocks their pins and write the two clock lists. Every finding is a
// numbered message; the checks go on and report everything.
#pragma once

#include <cstdint>

namespace vosk {

class logicalDsgn;

enum NormChecksResult : int {
    kNormChecksDone = 0,
    // Nothing of the design is referenced; the log has the ERROR line and the
    // driver ends the run with the summary and exit code 255.
    kNoReferencedSignals = 1,
};

NormChecksResult runNormalizationChecks(logicalDsgn &design);

// The steps one by one, in the order runNormalizationChecks takes them.
void checkPreplacedPinsAndNodes(logicalDsgn &design);
void checkPreplacedBlocks(logicalDsgn &design);
void checkUnreferencedPinsAndNodes(logicalDsgn &design);
NormChecksResult checkClockRules(logicalDsgn &design);
void buildInputReferences(logicalDsgn &design);

} // namespace vosk
