// The order of the normalization checks. Each later check relies on the
// repairs of the earlier ones: blocks follow the corrected numbers, the
// unreferenced check sees only valid placements, and the clock pins are
// given once the clock objects are final.
#include "fitter/core/norm_checks/norm_checks.h"

#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/normalized/logical_design.h"

namespace vosk {

NormChecksResult runNormalizationChecks(logicalDsgn &design) {
    if (!design.targetDevice || !design.design)
        return kNormChecksDone;
    checkPreplacedPinsAndNodes(design);
    checkPreplacedBlocks(design);
    checkUnreferencedPinsAndNodes(design);
    if (checkClockRules(design) == kNoReferencedSignals)
        return kNoReferencedSignals;
    buildInputReferences(design);
    assignClockPins(design);
    listGlobalClocks(design);
    listNonGlobalClocks(design);
    return kNormChecksDone;
}

} // namespace vosk
