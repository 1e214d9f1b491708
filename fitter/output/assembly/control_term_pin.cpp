// The clock-pin assignment and the fuse map both need to know which pin a
// one-signal clock comes from and with which effective polarity; a clock
// literal without the complement bit turns the register's clock polarity
// round, so the two sides agree on one code per pin.
#include "fitter/output/assembly/control_term_pin.h"

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"

namespace vosk {
namespace {

// The first pin object whose own symbol is the signal; null when none.
const placeObj *firstPinWithSymbol(logicalDsgn &design, uint16_t signal) {
    placeObjList &objects = design.placeObjList;
    if (objects.isEmpty())
        return nullptr;
    for (uint32_t i = 0; i <= objects.lastIndex(); ++i) {
        if (!objects.isValid(uint16_t(i)))
            continue;
        const placeObj &object = objects[uint16_t(i)];
        if (object.isPin() && object.symbol() == signal)
            return &object;
    }
    return nullptr;
}

} // namespace

uint16_t controlTermPin(logicalDsgn &design, uint16_t &polarity, uint16_t term) {
    const controlTerm *record = design.term(term);
    if (!record || record->signals().count == 0) {
        reportBadValue(term);
        return 0;
    }
    if (record->signals().count > 1 || !record->signals().items)
        return 0;
    const placeObj *pin = firstPinWithSymbol(design, record->signals().items[0]);
    if (!pin)
        return 0;

    const PLAdsgn *parsed = design.design;
    const uint16_t set = record->group();
    if (!parsed || set >= parsed->setCount || !parsed->sets || !parsed->sets[set] || parsed->sets[set][0] == 0) {
        reportBadValue(set);
        return 0;
    }
    const uint16_t first = parsed->sets[set][1];
    if (first >= parsed->productTermCount || !parsed->productTerms) {
        reportBadValue(first);
        return 0;
    }
    const ProductTerm &productTerm = parsed->productTerms[first];
    if (productTerm.literalCount != 0 && productTerm.literals &&
        !(productTerm.literals[0] & ProductTerm::kComplemented))
        polarity = polarity == 0 ? 1 : 0;
    return pin->number();
}

} // namespace vosk
