// The literal iterator reads the parsed design's product-term sets through
// the control terms of the normalized design. Positions and counts are kept
// at full width, so a product term of any length is walked to its end.

#include "fitter/output/assembly/term_literal_iter.h"

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"

namespace vosk {

// Checks all indexes before it changes any member, so after a failure the previous literal is
// still in place.
bool termLiteralIter::loadLiteral(uint16_t productTerm, uint32_t position) {
    const PLAdsgn *parsed = design->design;
    if (!parsed || productTerm >= parsed->productTermCount || !parsed->productTerms) {
        reportBadValue(productTerm);
        return false;
    }
    const ProductTerm &pt = parsed->productTerms[productTerm];
    if (position >= pt.literalCount || !pt.literals) {
        reportBadValue(uint16_t(position));
        return false;
    }
    const uint16_t word = pt.literals[position];
    // The low 15 bits index the symbol map and the top bit is the phase: 0x8005 is map entry 5
    // with isTrue 1, 0x0005 the same entry with isTrue 0.
    const uint16_t index = word & 0x7FFF;
    if (index >= design->signalSymbolMap.count || !design->signalSymbolMap.items) {
        reportBadValue(index);
        return false;
    }
    litCount = pt.literalCount;
    isTrue = (word >> 15) & 1;
    signal = design->signalSymbolMap.items[index];
    atEnd = 0;
    return true;
}

int termLiteralIter::start(uint16_t term) {
    // The iterator counts as ended until a literal has been loaded, so nextLiteral() returns 0
    // after a failed start.
    atEnd = 1;
    termCount = termPos = litPos = litCount = 0;
    if (!design || term >= design->termCount()) {
        reportBadValue(term);
        return 0;
    }
    group = design->term(term)->group();
    const PLAdsgn *parsed = design->design;
    // Entry 0 of a set is its number of product terms, and their indexes follow from entry 1. An
    // empty set is reported as a bad value.
    if (!parsed || group >= parsed->setCount || !parsed->sets || !parsed->sets[group] || parsed->sets[group][0] == 0) {
        reportBadValue(group);
        return 0;
    }
    termCount = parsed->sets[group][0];
    termPos = litPos = 0;
    return loadLiteral(parsed->sets[group][1], 0) ? 1 : 0;
}

int termLiteralIter::nextTerm() {
    // With three product terms, termPos goes through 0, 1 and 2 before the end. After a start that
    // failed on the term or its set, termCount is 0, so the unchecked set access below is not
    // reached.
    if (termPos + 1 >= termCount) {
        atEnd = 1;
        return 0;
    }
    ++termPos;
    litPos = 0;
    const uint16_t productTerm = design->design->sets[group][1 + termPos];
    if (!loadLiteral(productTerm, 0)) {
        atEnd = 1;
        return 0;
    }
    return 1;
}

int termLiteralIter::nextLiteral() {
    // The end of a product term does not set atEnd; the caller goes on with nextTerm().
    if (atEnd || litPos + 1 >= litCount)
        return 0;
    ++litPos;
    const uint16_t productTerm = design->design->sets[group][1 + termPos];
    return loadLiteral(productTerm, litPos) ? 1 : 0;
}

// Returns the index of the input that carries the current signal, or -1. Exact matches of signal
// and input kind come first; only then are flagged inputs tried without regard to kind.
int32_t termLiteralIter::findInput(SegArray<array_input> &inputs) {
    if (!design || inputs.isEmpty())
        return -1;
    placeObjList &objects = design->placeObjList;
    auto objectOf = [&](const array_input &e) -> placeObj * {
        return e.source != 0xFFFF && objects.isValid(e.source) ? &objects[e.source] : nullptr;
    };
    int32_t found = -1;
    // Once found, the other inputs are not looked up.
    forEachValid(inputs, [&](uint16_t k, array_input &e) {
        if (found >= 0)
            return;
        const placeObj *p = objectOf(e);
        if (!p)
            return;
        bool match;
        // An object's own symbol is expected on kind 0 for a pin and on kind 1 otherwise. A
        // different symbol can still match through the macrocell (kind 1) or the input register
        // (kind 2).
        if (p->symbol() == signal)
            match = p->isPin() ? e.kind == 0 : e.kind == 1;
        else
            match = (e.kind == 1 && p->macrocell() && p->macrocell()->symbol() == signal) ||
                    (e.kind == 2 && p->inputReg() && p->inputReg()->symbol() == signal);
        if (match)
            found = k;
    });
    if (found >= 0)
        return found;
    forEachValid(inputs, [&](uint16_t k, array_input &e) {
        if (found >= 0 || !e.flag)
            return;
        const placeObj *p = objectOf(e);
        if (!p)
            return;
        // This fallback accepts only objects whose output enable is constant true or absent;
        // others are reported and passed over.
        if (p->oeTerm() != kTermVcc && p->oeTerm() != kTermNone) {
            msgSys().msg(5087).putString(design->symbolName(p->symbol())).apply(endMsg);
            return;
        }
        if (p->symbol() == signal || (p->macrocell() && p->macrocell()->symbol() == signal))
            found = k;
    });
    return found;
}

// Returns 0 only when v was newly stored. Zero marks a free slot, so entries fill from the front
// and the list must start out zeroed; a full list gives 1, like a value already present.
int addOnce(uint16_t *list, uint16_t n, uint16_t v) {
    for (uint16_t i = 0; i < n; ++i) {
        if (list[i] == v)
            return 1;
        if (list[i] == 0) {
            list[i] = v;
            return 0;
        }
    }
    return 1;
}

std::string pinSignalName(logicalDsgn &design, uint16_t pin) {
    std::string name = "NO_NAME";
    bool found = false;
    forEachObject(design, [&](uint16_t, placeObj &p) {
        // The walk visits the remaining objects too, so the flag keeps the first pin's name from
        // being replaced by a later one.
        if (!found && p.isPin() && p.number() == pin) {
            name = design.symbolName(p.symbol());
            found = true;
        }
    });
    return name;
}

} // namespace vosk
