// The default global clock: registers that the design leaves unclocked are
// clocked by the device's default clock pin, through one signal
// "DEF_GCLOCK" made there, unless a pin of the design is preplaced on that
// pin; then each such register is reported and stays unclocked.
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/prep_util.h"

namespace vosk {
namespace {

using namespace prep;

constexpr const char *kDefaultClock = "DEF_GCLOCK";

bool needsClock(const PinNode &p) {
    return hasRef(p, PinNode::kPrimary) && isRegister(p) && !hasRef(p, PinNode::kClock);
}

} // namespace

int32_t findUnclockedRegister(PLAdsgn &d) {
    int32_t found = -1;
    forEachValid(d.pins, [&](uint16_t i, PinNode &p) {
        if (found >= 0 || !needsClock(p) || p.registerType() == 0)
            return;
        const bool partnerClocked =
            p.nodePair != kNoIndex && d.pins.isValid(p.nodePair) && hasRef(d.pins.at(p.nodePair), PinNode::kClock);
        if (!partnerClocked)
            found = i;
    });
    return found;
}

const char *defaultClockName(PrepContext &ctx, int32_t &pinNode) {
    PLAdsgn &d = ctx.design;
    pinNode = -1;
    const uint16_t clockPin = ctx.dev.defaultClockPin();
    const unsigned unplace = d.options.unplaceOption();
    // Number 0 is "not preplaced", never the default clock pin.
    if (unplace != 1 && unplace != 2 && clockPin != 0) {
        forEachValid(d.pins, [&](uint16_t i, PinNode &p) {
            if (pinNode < 0 && isPin(p) && p.number == clockPin)
                pinNode = i;
        });
        if (pinNode >= 0)
            return d.pins.at(uint16_t(pinNode)).name;
    }
    if (d.clocks.isEmpty())
        return keepName(kDefaultClock);
    const char *result = nullptr;
    forEachValid(d.clocks, [&](uint16_t, gclock &g) {
        if (!result && g.name == kDefaultClock) {
            g.setPinNumber(clockPin);
            result = keepName(kDefaultClock);
        }
    });
    if (result)
        return result;
    gclock &g = d.clocks.at(uint16_t(d.clocks.lastIndex() + 1));
    g.name = kDefaultClock;
    g.setPinNumber(clockPin);
    g.setState(1);
    // The clock pin's PinNode keeps the returned text as its name, and the
    // entry's own copy moves or goes when later steps rewrite the list.
    return keepName(kDefaultClock);
}

int addDefaultGlobalClock(PrepContext &ctx) {
    if (findUnclockedRegister(ctx.design) < 0)
        return 0;
    int32_t preplaced = -1;
    const char *name = defaultClockName(ctx, preplaced);
    uint16_t clockSet = ControlRef::kNone;
    if (preplaced < 0)
        clockSet = findOrAddClockSet(ctx, name, -1);
    forEachValid(ctx.design.pins, [&](uint16_t, PinNode &p) {
        if (!needsClock(p))
            return;
        if (preplaced >= 0) {
            msgSys().msg(5061).putText(name).putText(p.name).putText(p.name).apply(endMsg);
            return;
        }
        ControlRef &clock = p.controls[PinNode::kClock];
        clock.value = clockSet;
        clock.flags = ControlRef::kPolarity | ControlRef::kSupplied;
    });
    return 1;
}

} // namespace vosk
