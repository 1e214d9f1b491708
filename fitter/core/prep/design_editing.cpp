// Editing operations on the parsed design: retargeting literals to another
// signal and appending product terms and sets. The appended tables live in
// the preparation's own storage; the set map grows with the sets.
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/design_storage.h"
#include "fitter/core/prep/prep_util.h"
#include "fitter/core/reader/suffix_names.h"

namespace vosk {
namespace {

using namespace prep;

// The value of the input-column list's last entry, or none for an empty list.
uint16_t lastInputColumn(PLAdsgn &d) {
    return d.inputColumns.isEmpty() ? kNoIndex : d.inputColumns[d.inputColumns.lastIndex()];
}

// Appending only a greater number keeps an ascending list ascending, with its highest signal last.
// With 2, 5, 9 in the list, 7 changes nothing and 12 is appended.
void appendInputColumn(PLAdsgn &d, uint16_t signal) {
    const uint16_t last = lastInputColumn(d);
    if (last == kNoIndex || signal > last)
        d.inputColumns[d.inputColumns.isEmpty() ? 0 : uint16_t(d.inputColumns.lastIndex() + 1)] = signal;
}

} // namespace

void redirectLiterals(PLAdsgn &design, uint16_t oldSignal, uint16_t newSignal, int mode) {
    if (design.inputColumns.isEmpty())
        return;
    // The column list must reach up to the new signal, or isInputLiteral would turn it down at its
    // first test although terms now read it.
    if (newSignal > lastInputColumn(design))
        appendInputColumn(design, newSignal);
    for (uint32_t t = 0; t < design.productTermCount && design.productTerms; ++t) {
        ProductTerm &term = design.productTerms[t];
        for (uint16_t l = 0; l < term.literalCount && term.literals; ++l) {
            uint16_t &literal = term.literals[l];
            if (literalSignal(literal) != oldSignal)
                continue;
            // The complement bit stays with the literal while the signal number changes: a
            // complemented 3 sent to 12 becomes a complemented 12, or an uncomplemented 12 in mode
            // 0.
            literal = uint16_t((literal & ProductTerm::kComplemented) | (newSignal & 0x7FFF));
            if (mode == 0)
                literal ^= ProductTerm::kComplemented;
            break; // later literals of the same term stay as they are
        }
    }
}

bool isInputLiteral(PLAdsgn &design, uint16_t signal) {
    const uint16_t last = lastInputColumn(design);
    // A signal above the last column is refused without a scan; one at or below it still needs a
    // term that reads it.
    if (last == kNoIndex || last < signal)
        return false;
    for (uint32_t t = 0; t < design.productTermCount && design.productTerms; ++t) {
        const ProductTerm &term = design.productTerms[t];
        for (uint16_t l = 0; l < term.literalCount && term.literals; ++l)
            if (literalSignal(term.literals[l]) == signal)
                return true;
    }
    return false;
}

// One fitting member is enough: an output without a suffix, or with "FB" anywhere in its suffix
// name. A PinNode with no valid member gives false.
bool isCombinatorialOutput(PLAdsgn &design, const PinNode &p) {
    for (uint16_t m = 0; m < p.memberCount && m < PinNode::kMaxMembers; ++m) {
        const uint16_t index = p.members[m];
        if (design.signals.isEmpty() || index > design.signals.lastIndex() || !design.signals.isValid(index))
            continue;
        const Signal &s = design.signals.at(index);
        if (s.outputKind() == 2)
            continue;
        if (s.suffix == 0 || std::string_view(suffixName(s.suffix)).find("FB") != std::string_view::npos)
            return true;
    }
    return false;
}

uint16_t addProductTerm(PLAdsgn &design, const char *const *names, const uint8_t *complements, const uint16_t *numbers,
                        const uint8_t *pinFlags, uint16_t n) {
    if (n == 0) {
        reportBadValue(0);
        return kNoIndex; // an empty term would read as always true
    }
    // With this limit the highest index handed out is 0xFFFD.
    if (design.productTermCount >= 0xFFFE) {
        internalError();
        return kNoIndex;
    }
    uint16_t *literals = wordsFor(n);
    for (uint16_t i = 0; i < n; ++i) {
        // The end of the pin list is noted before findOrAdd so that a new PinNode can be told from
        // a known one: with lastPin 40, node 41 takes the given number and pin flag, while node 12
        // keeps what it has.
        const bool hadPins = !design.pins.isEmpty();
        const uint16_t lastPin = design.pins.lastIndex();
        const uint16_t signal = design.signals.findOrAdd(design.pins, names[i], 0);
        const uint16_t pinNode = design.signals.at(signal).pinNode;
        if (!hadPins || (pinNode != kNoIndex && pinNode > lastPin)) {
            PinNode &p = design.pins.at(pinNode);
            p.number = numbers[i];
            p.flags = uint16_t(pinFlags[i] ? p.flags | PinNode::kPin : p.flags & ~PinNode::kPin);
            setPolarityCode(p, 1);
        }
        appendInputColumn(design, signal);
        literals[i] = uint16_t((signal & 0x7FFF) | (complements[i] ? ProductTerm::kComplemented : 0));
    }
    ProductTerm &term = appendProductTerm(design);
    term.literalCount = n;
    term.literals = literals;
    return uint16_t(design.productTermCount - 1);
}

// The device's clock pin number takes effect only if the name has no PinNode yet, since
// addProductTerm leaves known ones as they are.
uint16_t addDefaultClockTerm(PrepContext &ctx, const char *name) {
    const uint8_t complement = 1, pinFlag = 1;
    const uint16_t number = ctx.dev.defaultClockPin();
    return addProductTerm(ctx.design, &name, &complement, &number, &pinFlag, 1);
}

uint16_t addProductTermSet(PrepContext &ctx, const char *name, int32_t term) {
    PLAdsgn &d = ctx.design;
    if (term < 0)
        term = addDefaultClockTerm(ctx, name);
    // Set indexes from 0xFFF0 on are the GND, VCC and none codes.
    if (term == kNoIndex || d.setCount >= ControlRef::kGnd) {
        internalError();
        return ControlRef::kNone;
    }
    setMap(d);
    uint16_t *&set = appendSet(d);
    set = wordsFor(2);
    // The first word of a set is its term count and the term indexes follow: term 7 alone is
    // stored as 1, 7.
    set[0] = 1;
    set[1] = uint16_t(term);
    const uint16_t index = uint16_t(d.setCount - 1);
    // The new set's map entry is its own index, so it starts out standing for itself.
    d.setWords[index] = index;
    return index;
}

// Looks for the first term whose one literal reads pinNode with the complement bit set, then for a
// set that holds just that term. A term without such a set goes into a new set; with no term, or
// with pinNode -1, found stays -1 and addProductTermSet makes a default clock term.
uint16_t findOrAddClockSet(PrepContext &ctx, const char *name, int32_t pinNode) {
    PLAdsgn &d = ctx.design;
    int32_t found = -1;
    for (uint32_t t = 0; pinNode >= 0 && found < 0 && t < d.productTermCount && d.productTerms; ++t) {
        const ProductTerm &term = d.productTerms[t];
        if (term.literalCount != 1 || !term.literals || !literalComplement(term.literals[0]))
            continue;
        const uint16_t signal = literalSignal(term.literals[0]);
        if (d.signals.isValid(signal) && d.signals.at(signal).pinNode == uint16_t(pinNode))
            found = int32_t(t);
    }
    if (found >= 0) {
        for (uint32_t s = 0; s < d.setCount; ++s) {
            SetView v = setView(d, uint16_t(s));
            if (v.count == 1 && v.terms[0] == uint16_t(found))
                return uint16_t(s);
        }
    }
    return addProductTermSet(ctx, name, found);
}

} // namespace vosk
