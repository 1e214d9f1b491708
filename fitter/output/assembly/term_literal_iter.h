// Control-term literal access of the fuse map: an iterator over the product
// terms and literals of a control term, the search for the block input line
// that carries a literal, a once-only list of reported pins, and the name of
// the signal on a pin.
#pragma once

#include <cstdint>
#include <string>

#include "fitter/output/assembly/block_routing.h"

namespace vosk {

class logicalDsgn;

// Walks the literals of a control term's product terms. A literal word has
// bit 15 set when the product term needs the signal itself (after design
// preparation), and the design's signal index in bits 0-14.
class termLiteralIter {
public:
    // 1 and positioned on the first literal, or 0 (5048) when the term is
    // out of range.
    int start(uint16_t term);
    // 1 when positioned on the next product term's first literal.
    int nextTerm();
    // 1 when positioned on the next literal of the current product term.
    int nextLiteral();
    // Index of the block input element that carries the current literal, or -1.
    int32_t findInput(SegArray<array_input> &inputs);

    logicalDsgn *design = nullptr; // the design whose terms are walked
    uint16_t group = 0xFFFF;       // product-term set being walked; 0xFFFF none
    uint32_t termPos = 0;          // current product term within the set
    uint32_t litPos = 0;           // current literal within the product term
    uint16_t isTrue = 1;           // the current literal is uncomplemented
    uint32_t termCount = 0;
    uint32_t litCount = 0;
    uint16_t signal = 0xFFFF; // symbol of the current literal's signal; 0xFFFF none
    // 1 while the iterator stands on no literal.
    uint16_t atEnd = 1;

private:
    bool loadLiteral(uint16_t productTerm, uint32_t position);
};

// Enters v into the first free (0) entry of list[0..n); 0 when entered,
// 1 when present already or the list is full.
int addOnce(uint16_t *list, uint16_t n, uint16_t v);

// The symbol name of the first pin object with that number, or "NO_NAME".
std::string pinSignalName(logicalDsgn &design, uint16_t pin);

} // namespace vosk
