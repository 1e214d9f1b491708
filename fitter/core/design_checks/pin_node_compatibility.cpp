// Whether a pin and a node may share one macrocell, and the two questions
// pairing asks about a node: has it an equation, and is it the input
// register of a pin.

#include "fitter/core/design_checks/design_checks.h"

#include "fitter/core/messages/msgsys.h"

namespace vosk {
namespace {

const char *nameOf(const PinNode &p) {
    return p.name ? p.name : "";
}

bool bothPresent(const PinNode &a, const PinNode &b, int which) {
    return a.controls[which].value != ControlRef::kNone && b.controls[which].value != ControlRef::kNone;
}

// Both references given and not the same: the pair cannot share the macrocell.
bool differ(const PLAdsgn &design, const PinNode &a, const PinNode &b, int which, bool checkPolarity) {
    return bothPresent(a, b, which) && !referencesEqual(design, a.controls[which], b.controls[which], checkPolarity);
}

// The message number of the first test the pair fails, 0 when none fails.
uint16_t firstConflict(const PLAdsgn &design, const PinNode &a, const PinNode &b) {
    if (a.registerType() != 0 && b.registerType() != 0 && a.registerType() != b.registerType())
        return 5031;
    if (differ(design, a, b, PinNode::kPrimary, false) || differ(design, a, b, PinNode::kXor, false))
        return 5032;
    if (differ(design, a, b, PinNode::kClock, true))
        return 5035;
    if (differ(design, a, b, PinNode::kReset, true))
        return 5034;
    if (differ(design, a, b, PinNode::kPreset, true))
        return 5033;
    return 0;
}

} // namespace

int pinNodesCompatible(const PLAdsgn &design, const PinNode &a, const PinNode &b) {
    const uint16_t conflict = firstConflict(design, a, b);
    if (conflict == 0)
        return 1;
    msgSys().msg(conflict).putText(nameOf(a)).putText(nameOf(b)).apply(endMsg);
    return 0;
}

int nodeHasNoEquation(const PinNode &p) {
    if (p.controls[PinNode::kPrimary].value == ControlRef::kNone)
        return 1;
    msgSys().msg(5040).putText(nameOf(p)).apply(endMsg);
    return 0;
}

bool isInputRegisterOf(PLAdsgn &design, uint16_t a, uint16_t b) {
    if (!design.pins.isValid(a) || !design.pins.isValid(b))
        return false;
    const bool aIsPin = design.pins.at(a).flags & PinNode::kPin;
    const uint16_t pin = aIsPin ? a : b;
    const PinNode &node = design.pins.at(aIsPin ? b : a);
    const uint16_t primary = node.controls[PinNode::kPrimary].value;
    if (primary == ControlRef::kNone)
        return true;
    const unsigned type = node.registerType();
    if (type < 2 || type > 4 || primary >= design.setCount || !design.sets || !design.sets[primary])
        return false;
    // The node's equation must be one product term of one literal.
    const uint16_t *set = design.sets[primary];
    if (set[0] != 1 || set[1] >= design.productTermCount)
        return false;
    const ProductTerm &term = design.productTerms[set[1]];
    if (term.literalCount != 1)
        return false;
    const uint16_t signal = term.literals[0] & ~ProductTerm::kComplemented;
    if (!design.signals.isValid(signal))
        return false;
    const uint16_t source = design.signals.at(signal).pinNode;
    if (source == pin)
        return true;
    if (source == kNoIndex || !design.pins.isValid(source))
        return false;
    const PinNode &via = design.pins.at(source);
    return !(via.flags & PinNode::kPin) && via.nodePair == pin;
}

} // namespace vosk
