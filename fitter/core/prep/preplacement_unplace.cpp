// The unplace option "U=": floats preplaced pins and nodes so that the
// fitter chooses their places itself. 1 floats every number but keeps the
// groups, 2 also forgets the groups, 3 floats only the nodes that are not
// input registers (nor the global node) and keeps every pin.
#include <string>

#include "fitter/core/prep/placement_file.h"
#include "fitter/core/prep/prep_util.h"

namespace vosk {
namespace {

bool isSupplyName(const PinNode &p) {
    return p.name && (vosk::equalsNoCase(p.name, "VCC") || vosk::equalsNoCase(p.name, "GND"));
}

void cutTrailingBlanks(PLAdsgn &design) {
    const char *signature = design.header(PLAdsgn::kSignature);
    if (!signature)
        return;
    std::string text(signature);
    const size_t end = text.find_last_not_of(" \t");
    text.erase(end == std::string::npos ? 0 : end + 1);
    design.setHeader(PLAdsgn::kSignature, text);
}

} // namespace

// Node 1 is the global node under the default numbering; the design's own
// global node keeps its number as well when FIRSTNONGLOBALNODE moved it.
void unplacePinNode(PinNode &p, unsigned unplaceValue, uint16_t globalNodeNumber) {
    const bool pin = prep::isPin(p);
    switch (unplaceValue) {
    case 1:
    case 2:
        if (pin ? !isSupplyName(p) : (p.number != 1 && p.number != globalNodeNumber))
            p.number = 0;
        if (unplaceValue == 2 && !(pin && isSupplyName(p)))
            p.block = 0;
        break;
    case 3:
        if (!pin && p.number != globalNodeNumber && p.pinPair == kNoIndex) {
            p.number = 0;
            p.block = 0;
        }
        break;
    default:
        break;
    }
}

void applyUnplaceOption(PrepContext &ctx) {
    PLAdsgn &design = ctx.design;
    const unsigned value = design.options.unplaceOption();
    if (value != 0)
        forEachValid(design.pins, [&](uint16_t, PinNode &p) { unplacePinNode(p, value, ctx.globalNodeNumber); });
    if (value == 1 || value == 2)
        forEachValid(design.clocks, [](uint16_t, gclock &c) { c.setPinNumber(0); });
    cutTrailingBlanks(design);
}

} // namespace vosk
