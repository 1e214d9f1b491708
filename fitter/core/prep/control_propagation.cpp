// The global node's reset and preset reach every register that has none of
// its own; mergeControls makes the two PinNodes of one macrocell agree on
// their references.
#include "fitter/core/design_checks/design_checks.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/prep_util.h"

namespace vosk {
namespace {

using namespace prep;

// Gives the register the global reference when it has none; a different
// one of its own draws the warning, once per run.
void propagateOne(PrepContext &ctx, PinNode &reg, const ControlRef &global, int which, uint16_t warning, bool &warned,
                  const char *globalName) {
    if (global.value == ControlRef::kNone)
        return;
    ControlRef &own = reg.controls[which];
    if (own.value == ControlRef::kNone) {
        own = global;
    } else if (!referencesEqual(ctx.design, own, global, true) && !warned) {
        warned = true;
        msgSys().overrideSeverity(SEV_WARNING).msg(warning).putText(globalName).apply(endMsg);
    }
}

} // namespace

int propagateGlobalControls(PrepContext &ctx) {
    PLAdsgn &d = ctx.design;
    int32_t globalIndex = -1;
    forEachValid(d.pins, [&](uint16_t i, PinNode &p) {
        if (globalIndex < 0 && ctx.isGlobalNode(p))
            globalIndex = i;
    });
    if (globalIndex < 0)
        return 0;
    const PinNode &global = d.pins.at(uint16_t(globalIndex));
    if (!nodeHasNoEquation(global))
        return 0;
    if (!hasRef(global, PinNode::kPreset) && !hasRef(global, PinNode::kReset) && !hasRef(global, PinNode::kClock) &&
        !hasRef(global, PinNode::kOutputEnable))
        return 0;
    if (hasRef(global, PinNode::kClock))
        msgSys().msg(5038).putText(global.name).apply(endMsg);
    if (hasRef(global, PinNode::kOutputEnable))
        msgSys().msg(5039).putText(global.name).apply(endMsg);
    const ControlRef reset = global.controls[PinNode::kReset];
    const ControlRef preset = global.controls[PinNode::kPreset];
    forEachValid(d.pins, [&](uint16_t i, PinNode &p) {
        if (i == uint16_t(globalIndex) || !isRegister(p))
            return;
        if (ctx.deviceKnown && !isPin(p) && p.pinPair != kNoIndex)
            return; // input registers have no set or reset of their own
        propagateOne(ctx, p, reset, PinNode::kReset, 5037, ctx.globalResetWarned, global.name);
        propagateOne(ctx, p, preset, PinNode::kPreset, 5036, ctx.globalPresetWarned, global.name);
    });
    return 1;
}

int mergeControls(PinNode &a, PinNode &b) {
    for (int which : {PinNode::kPrimary, PinNode::kXor, PinNode::kClock, PinNode::kPreset, PinNode::kReset}) {
        const bool hasA = hasRef(a, which), hasB = hasRef(b, which);
        if (hasA == hasB)
            continue;
        PinNode &from = hasA ? a : b;
        PinNode &to = hasA ? b : a;
        to.controls[which] = from.controls[which];
        if (which == PinNode::kPrimary)
            setRegisterType(to, from.registerType());
    }
    for (uint16_t flag : {PinNode::kLowPower, PinNode::kSync, PinNode::kAsync}) {
        if ((a.flags & flag) || (b.flags & flag)) {
            a.flags |= flag;
            b.flags |= flag;
        }
    }
    return 1;
}

} // namespace vosk
