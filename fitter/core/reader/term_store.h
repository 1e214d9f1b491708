// Storage of the product-term table, the literal lists and the set table.
// The design points into it and never releases it, so it lives for the
// process; blocks are taken in large pieces so 20,000 rows cost a few
// allocations. Internal to the reader module.
#pragma once

#include "fitter/core/design/pla_design.h"

#include <cstddef>
#include <cstdint>

namespace vosk::term_store {

ProductTerm *productTerms(size_t count); // zero-filled
uint16_t *words(size_t count);           // uninitialised
uint16_t **setTable(size_t count);       // null entries

} // namespace vosk::term_store
