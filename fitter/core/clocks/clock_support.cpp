// Shared pieces of the clock selection and the clock-pin assignment.
#include "fitter/core/clocks/clock_support.h"

#include "fitter/core/messages/msgsys.h"

namespace vosk::clocks {
namespace {

// Answers which registers of the parsed design a named signal clocks, and records clock decisions
// on placement objects. The register questions walk the valid PinNodes, follow a clock control
// through set, product term, literal and signal to a name, and compare names without regard to
// letter case. The marking functions share useCount: a reason needs a nonzero count, and a
// decision overwrites the count with 1.
bool isSet(uint16_t value) {
    return value != ControlRef::kNone && value != ControlRef::kGnd && value != ControlRef::kVcc;
}

// The name of the PinNode that the register's clock names: the one literal
// of the first product term of its clock set. Null when the clock is not
// such a set.
const char *clockSignalName(const PLAdsgn &design, const PinNode &reg) {
    // None, GND and VCC share this field with set indexes, so they must be ruled out before the
    // value indexes sets.
    const uint16_t set = reg.controls[PinNode::kClock].value;
    if (!isSet(set) || set >= design.setCount || !design.sets || !design.sets[set] || design.sets[set][0] == 0)
        return nullptr;
    // Later terms of the set are not looked at. An index out of range is reported as a bad value,
    // while the other misses return null quietly.
    const uint16_t first = design.sets[set][1];
    if (first >= design.productTermCount || !design.productTerms) {
        reportBadValue(first);
        return nullptr;
    }
    const ProductTerm &term = design.productTerms[first];
    if (term.literalCount != 1 || !term.literals)
        return nullptr;
    auto &signals = const_cast<SignalList &>(design.signals);
    // The mask drops the top bit, so literals 0x0005 and 0x8005 both lead to signal 5.
    const uint16_t signal = term.literals[0] & 0x7FFF;
    if (!signals.isValid(signal))
        return nullptr;
    auto &pins = const_cast<PinNodeList &>(design.pins);
    const uint16_t pin = signals.at(signal).pinNode;
    if (pin == kNoIndex || !pins.isValid(pin))
        return nullptr;
    return pins.at(pin).name;
}

bool clockedBy(const PLAdsgn &design, const PinNode &reg, std::string_view name) {
    const char *clock = clockSignalName(design, reg);
    return clock && equalsNoCase(clock, name);
}

template <class F> void forEachPinNode(const PLAdsgn &design, F f) {
    auto &pins = const_cast<PinNodeList &>(design.pins);
    if (pins.isEmpty())
        return;
    // A 16-bit counter would wrap to 0 after 65535 and could never pass a last index of that
    // value.
    for (uint32_t i = 0; i <= pins.lastIndex(); ++i)
        if (pins.isValid(uint16_t(i)))
            f(pins.at(uint16_t(i)));
}

// Unlike isSet, this accepts VCC, so a preset tied to VCC counts towards the set-and-reset pair.
bool isUsedControl(uint16_t value) {
    return value != ControlRef::kNone && value != ControlRef::kGnd;
}

} // namespace

// The count is lost here, so ranking by use must copy it first, as weighCandidates does.
// Non-global reasons already recorded stay.
void markGlobal(placeObj &object) {
    object.setUseCount(1);
    object.setClockClass(1);
    object.setGlobalMark(true);
    object.setNonGlobalMark(false);
}

void markNonGlobal(placeObj &object, uint16_t reason) {
    object.setUseCount(1);
    object.setClockClass(2);
    object.setNonGlobalMark(true);
    object.setGlobalMark(false);
    object.setNonGlobalReasons(uint16_t(object.nonGlobalReasons() | reason));
}

void addGlobalReason(placeObj &object, uint16_t reason) {
    // Callers must raise useCount before they give a reason; otherwise the reason is dropped after
    // the error.
    if (object.useCount() == 0 || reason == 0) {
        internalError();
        return;
    }
    object.setGlobalReasons(uint16_t(object.globalReasons() | reason));
}

bool termHoldsSymbol(const logicalDsgn &design, uint16_t term, uint16_t symbol) {
    const controlTerm *record = design.term(term);
    return record && indexArrayHolds(&record->signals(), symbol);
}

uint16_t primaryTermCount(const logicalDsgn &design, const placeObj &object) {
    const controlTerm *record = design.term(object.primaryTerm());
    return record ? record->ptCount() : 0;
}

bool clocksSynchronousRegister(const PLAdsgn &design, std::string_view name) {
    bool found = false;
    forEachPinNode(design, [&](const PinNode &reg) {
        // The walk cannot stop early, so this test also keeps a later register from turning a true
        // answer back to false.
        if (found || !clockedBy(design, reg, name))
            return;
        const bool setAndReset =
            isUsedControl(reg.controls[PinNode::kPreset].value) && isUsedControl(reg.controls[PinNode::kReset].value);
        found = (reg.flags & PinNode::kSync) || setAndReset;
    });
    return found;
}

bool clocksInputRegister(const PLAdsgn &design, std::string_view name) {
    auto &pins = const_cast<PinNodeList &>(design.pins);
    bool found = false;
    forEachPinNode(design, [&](const PinNode &pin) {
        if (found || !(pin.flags & PinNode::kPin) || pin.pinPair == kNoIndex || !pins.isValid(pin.pinPair))
            return;
        // The pair index leads from the pin to its register node, whose clock is the one compared.
        found = clockedBy(design, pins.at(pin.pinPair), name);
    });
    return found;
}

placeObj *globalObjectNamed(logicalDsgn &design, std::string_view name) {
    placeObj *found = nullptr;
    forEachObject(design, [&](uint16_t, placeObj &object) {
        // Class 1 is what markGlobal sets, so a signal demoted by markNonGlobal is no longer
        // found.
        if (!found && object.clockClass() == 1 && equalsNoCase(design.symbolName(object.symbol()), name))
            found = &object;
    });
    return found;
}

} // namespace vosk::clocks
