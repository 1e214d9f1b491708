// Control-term literal access of the fuse map: the pin that carries a
// one-signal control term and the clock polarity it gives. The design checks
// and the clock-pin assignment call it before any fuse is set.
#pragma once

#include <cstdint>

namespace vosk {

class logicalDsgn;

// The pin number of the first pin object (ascending index) whose own symbol
// is the term's only signal, or 0. A term index out of range, a term without
// signal, or a product-term set or product-term index out of range gives
// message 5048 with the index and 0. A term of more than one signal, or one
// that no pin carries, gives 0 and leaves the flag alone. When a pin is found
// and the first literal of the term's first product term has its complement
// bit (bit 15) clear, the flag is inverted (0 becomes 1, anything else 0).
uint16_t controlTermPin(logicalDsgn &design, uint16_t &polarity, uint16_t term);

} // namespace vosk
