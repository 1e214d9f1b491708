// Small shared helpers of the preparation steps: walking the lists in index
// order, reading product terms and sets safely, and the reference tests the
// steps repeat. Internal to the preparation module.
#pragma once

#include <cstdint>
#include <string_view>

#include "fitter/core/design/pla_design.h"
#include "platform/text.h"

namespace vosk::prep {

// Calls f(index, record) for every existing record, lowest index first.
inline bool isPin(const PinNode &p) {
    return p.flags & PinNode::kPin;
}
inline bool isSetValue(uint16_t v) {
    return v != ControlRef::kNone && v != ControlRef::kGnd && v != ControlRef::kVcc;
}
inline bool hasRef(const PinNode &p, int which) {
    return p.controls[which].value != ControlRef::kNone;
}
inline bool isRegister(const PinNode &p) {
    return p.registerType() >= 2 && p.registerType() <= 4;
}

inline void setRegisterType(PinNode &p, unsigned type) {
    p.type = uint8_t((p.type & ~PinNode::kRegisterTypeMask) | (type & PinNode::kRegisterTypeMask));
}
inline void setOutputPolarity(PinNode &p, unsigned field) {
    p.type =
        uint8_t((p.type & ~(3u << PinNode::kOutputPolarityShift)) | ((field & 3u) << PinNode::kOutputPolarityShift));
}
inline void setPolarityCode(PinNode &p, unsigned code) {
    p.flags = uint16_t((p.flags & ~(3u << PinNode::kPolarityShift)) | ((code & 3u) << PinNode::kPolarityShift));
}
inline void setFlag(uint8_t &flags, uint8_t bit, bool on) {
    flags = uint8_t(on ? flags | bit : flags & ~bit);
}
inline bool polarityBit(const ControlRef &r) {
    return r.flags & ControlRef::kPolarity;
}

// The set's product-term indexes; an index past the set count, or a set
// without storage, reads as an empty set.
struct SetView {
    const uint16_t *terms = nullptr;
    uint16_t count = 0;
};
SetView setView(const PLAdsgn &d, uint16_t set);

// The product term, or null for an index at or past the count.
const ProductTerm *productTerm(const PLAdsgn &d, uint16_t term);

// The first literal of the first product term of a set; false when the set
// has no term or that term no literal (there is then no first literal).
bool firstLiteralOfSet(const PLAdsgn &d, uint16_t set, uint16_t &literal);

inline uint16_t literalSignal(uint16_t literal) {
    return literal & 0x7FFF;
}
inline bool literalComplement(uint16_t literal) {
    return literal & ProductTerm::kComplemented;
}

// The PinNode of a Signal, or null when the signal or its PinNode is missing.
PinNode *pinNodeOfSignal(PLAdsgn &d, uint16_t signal);

} // namespace vosk::prep
