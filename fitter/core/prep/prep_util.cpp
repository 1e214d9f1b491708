/*
 * Turns stored indexes into records without trusting them: setView hands term indexes to
 * firstLiteralOfSet, which resolves the first one through productTerm, while pinNodeOfSignal goes
 * from a signal to its pin or node, and an index out of range ends as an empty view, null or
 * false.
 */
#include "fitter/core/prep/prep_util.h"

#include "fitter/core/device/device.h"
#include "fitter/core/device/device_name.h"
#include "fitter/core/prep/prep_context.h"

namespace vosk {

PrepContext::PrepContext(PLAdsgn &d, const device &device)
    : design(d), dev(device), deviceKnown(deviceRecognition().deviceKnown != 0),
      globalNodeNumber(uint16_t(device.firstNodeNumber() - 1)) {}

namespace prep {

SetView setView(const PLAdsgn &d, uint16_t set) {
    if (set >= d.setCount || !d.sets || !d.sets[set])
        return {};
    // Element 0 of the stored array is the term count and the indexes follow it, so {2, 7, 9}
    // reads as count 2 with terms 7 and 9.
    return {d.sets[set] + 1, d.sets[set][0]};
}

const ProductTerm *productTerm(const PLAdsgn &d, uint16_t term) {
    return term < d.productTermCount && d.productTerms ? &d.productTerms[term] : nullptr;
}

bool firstLiteralOfSet(const PLAdsgn &d, uint16_t set, uint16_t &literal) {
    SetView v = setView(d, set);
    if (v.count == 0)
        return false;
    const ProductTerm *t = productTerm(d, v.terms[0]);
    if (!t || t->literalCount == 0 || !t->literals)
        return false;
    literal = t->literals[0];
    return true;
}

PinNode *pinNodeOfSignal(PLAdsgn &d, uint16_t signal) {
    if (d.signals.isEmpty() || signal > d.signals.lastIndex() || !d.signals.isValid(signal))
        return nullptr;
    uint16_t p = d.signals.at(signal).pinNode;
    if (p == kNoIndex || d.pins.isEmpty() || p > d.pins.lastIndex() || !d.pins.isValid(p))
        return nullptr;
    return &d.pins.at(p);
}

} // namespace prep
} // namespace vosk
