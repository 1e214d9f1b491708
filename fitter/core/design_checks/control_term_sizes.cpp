// The size check on control equations: each XOR, preset, reset and
// output-enable equation may hold no more product terms than the design's
// control-term limits allow.

#include "fitter/core/design_checks/design_checks.h"

#include <string>

#include "fitter/core/messages/msgsys.h"

namespace vosk {
namespace {

struct SizeRule {
    int control;    // PinNode::Control
    int limitShift; // position of its 4-bit limit
    uint16_t message;
};

// In the order the references are checked.
constexpr SizeRule kRules[] = {
    {PinNode::kXor, 0, 5517},
    {PinNode::kPreset, 8, 5519},
    {PinNode::kReset, 12, 5520},
    {PinNode::kOutputEnable, 4, 5518},
};

void checkReference(const PLAdsgn &design, const PinNode &p, const SizeRule &rule) {
    const ControlRef &ref = p.controls[rule.control];
    if (ref.value == ControlRef::kNone || ref.value == ControlRef::kGnd || ref.value == ControlRef::kVcc ||
        (ref.flags & (ControlRef::kVccMark | ControlRef::kGndMark)))
        return;
    if (ref.value >= design.setCount) {
        reportBadValue(ref.value);
        return;
    }
    const uint16_t *set = design.sets ? design.sets[ref.value] : nullptr;
    const uint16_t n = set ? set[0] : 0;
    const uint16_t limit = OptionBlock::field(design.controlTermLimits, rule.limitShift, 4);
    if (n <= limit)
        return;
    const std::string name = p.name ? p.name : "";
    MsgSys &m = msgSys().msg(rule.message).putUnsigned(n);
    if (rule.control == PinNode::kXor)
        m.putString("XOR of signal " + name);
    else
        m.putString(name);
    m.putUnsigned(limit).apply(endMsg);
}

} // namespace

void checkControlTermSizes(PLAdsgn &design) {
    forEachValid(design.pins, [&](uint16_t, const PinNode &p) {
        for (const SizeRule &rule : kRules)
            checkReference(design, p, rule);
    });
}

} // namespace vosk
