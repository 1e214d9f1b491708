// Equality of literals, product terms, product-term sets and control
// references on the parsed design.

#include "fitter/core/design_checks/design_checks.h"

#include <vector>

#include "fitter/core/messages/msgsys.h"

namespace vosk {
namespace {

// A set's product-term indexes; a set without storage reads as empty.
struct SetTerms {
    const uint16_t *terms = nullptr;
    uint16_t count = 0;
};

// Element 0 of a set's storage is its term count and the term indexes follow. An index past the
// set count also reads as empty, without a message, so callers that must report it check first.
// The pointer refers into the design's own storage.
SetTerms setTerms(const PLAdsgn &design, uint16_t set) {
    if (set >= design.setCount || !design.sets || !design.sets[set])
        return {};
    return {design.sets[set] + 1, design.sets[set][0]};
}

bool isConstant(uint16_t value) {
    return value == ControlRef::kGnd || value == ControlRef::kVcc;
}

} // namespace

// The scan stops at the first term without literals, so a bad term index behind it goes
// unreported.
bool setHasAlwaysTrueTerm(const PLAdsgn &design, uint16_t set) {
    const SetTerms s = setTerms(design, set);
    for (uint16_t i = 0; i < s.count; ++i) {
        const uint16_t term = s.terms[i];
        if (term >= design.productTermCount) {
            reportBadValue(term);
            return false;
        }
        if (design.productTerms[term].literalCount == 0)
            return true;
    }
    return false;
}

// The complement bit and signal index share one word, so a single comparison covers both.
bool literalsEqual(uint16_t a, uint16_t b) {
    return a == b;
}

bool termsEqual(const PLAdsgn &design, uint16_t a, uint16_t b) {
    if (a >= design.productTermCount || b >= design.productTermCount) {
        reportBadValue(a);
        return false;
    }
    // Tested only after the range check, so two identical bad indexes give false, not true.
    if (a == b)
        return true;
    const ProductTerm &ta = design.productTerms[a];
    const ProductTerm &tb = design.productTerms[b];
    if (ta.literalCount != tb.literalCount)
        return false;
    for (uint16_t i = 0; i < ta.literalCount; ++i)
        if (!literalsEqual(ta.literals[i], tb.literals[i]))
            return false;
    return true;
}

bool setsEqual(const PLAdsgn &design, uint16_t a, uint16_t b) {
    if (a >= design.setCount || b >= design.setCount) {
        reportBadValue(a);
        return false;
    }
    if (a == b)
        return true;
    const SetTerms sa = setTerms(design, a);
    const SetTerms sb = setTerms(design, b);
    if (sa.count != sb.count)
        return false;
    // Each term of b answers for one term of a only; the first free match is taken.
    std::vector<bool> matched(sb.count, false);
    // Taking the first free match is enough because equal terms are interchangeable, and with
    // equal counts no term of b can be left over. With distinct terms 1 and 2, {1,1,2} against
    // {1,2,2} fails at the second 1: its only partner is already taken.
    for (uint16_t i = 0; i < sa.count; ++i) {
        bool found = false;
        for (uint16_t j = 0; j < sb.count && !found; ++j)
            if (!matched[j] && termsEqual(design, sa.terms[i], sb.terms[j]))
                matched[j] = found = true;
        if (!found)
            return false;
    }
    return true;
}

bool referencesEqual(const PLAdsgn &design, const ControlRef &a, const ControlRef &b, bool checkPolarity) {
    if (checkPolarity && ((a.flags ^ b.flags) & ControlRef::kPolarity))
        return false;
    // Constants are settled before the range check, so GND or VCC is never measured against the
    // set count, and a constant against a set is simply false, without a message.
    if (isConstant(a.value) || isConstant(b.value))
        return a.value == b.value;
    if (a.value >= design.setCount || b.value >= design.setCount) {
        reportBadValue(a.value);
        return false;
    }
    return a.value == b.value;
}

} // namespace vosk
