/*
 * Stores each record in a vector for order and in both sets for duplicate tests, so the three
 * change together.
 */
#include "fitter/core/drc/lister.h"

namespace vosk {

void lister::append(uint16_t value, uint16_t first, uint16_t second) {
    nodes_.push_back({value, first, second});
    values_.insert(value);
    pairs_.insert(pairKey(first, second));
}

int lister::addValue(uint16_t v) {
    if (values_.count(v))
        return 0;
    append(v, 0, 1);
    return 1;
}

int lister::addPair(uint16_t a, uint16_t b) {
    if (pairs_.count(pairKey(a, b)))
        return 0;
    // Value 0 is registered too, so a later addValue(0) adds nothing.
    append(0, a, b);
    return 1;
}

void lister::clear() {
    nodes_.clear();
    values_.clear();
    pairs_.clear();
}

} // namespace vosk
