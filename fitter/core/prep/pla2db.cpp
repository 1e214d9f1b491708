// The preparation driver: the steps in their fixed order. No step's result
// decides whether the next one runs; problems are numbered messages and
// the errors among them stop the run after the design checks.
#include "fitter/core/design_checks/design_checks.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/pairing.h"
#include "fitter/core/prep/placement_file.h"

namespace vosk {

void logEndOfPla2db(const PLAdsgn &design) {
    if (design.options.debugLevel == 0)
        msgSys().logText("\n*** End of Pla2db. \n");
}

void runPla2db(PrepContext &ctx) {
    PLAdsgn &d = ctx.design;
    readPreplacementFile(ctx);
    applyUnplaceOption(ctx);
    normalizePolarity(d);
    mergeEqualSets(d);
    addBufferNodes(ctx);
    typeSignals(ctx);
    if (d.options.debugLevel != 0)
        writeDesignSource(d);
    validatePairing(ctx);
    addBuriedRegisterNodes(ctx);
    resolveXorAndPolarity(ctx);
    propagateGlobalControls(ctx);
    addDefaultGlobalClock(ctx);
    correctLiteralPolarity(d);
    checkControlTermSizes(d);
    checkControls(d);
    logEndOfPla2db(d);
}

void runPla2db(PLAdsgn &design, const device &dev) {
    PrepContext ctx(design, dev);
    runPla2db(ctx);
}

} // namespace vosk
