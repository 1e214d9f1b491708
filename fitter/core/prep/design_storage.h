// Storage for what preparation appends to the design: the grown product-term
// and set tables, the set map, literal lists and generated names. The design
// points into it and never releases it, so it lives for the process, like
// the reader's own tables. Internal to the preparation module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fitter/core/design/pla_design.h"

namespace vosk::prep {

// Makes room for one more product term, set, or set-map word; the design's
// pointer may move, its contents are kept. Each returns the new entry.
ProductTerm &appendProductTerm(PLAdsgn &d);
uint16_t *&appendSet(PLAdsgn &d);
// The set map with one word per set (made on first use, words 0xFFFF).
uint16_t *setMap(PLAdsgn &d);
uint16_t *wordsFor(size_t count);

} // namespace vosk::prep
