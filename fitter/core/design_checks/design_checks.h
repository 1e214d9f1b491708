// The small judgements on the parsed design that preparation asks for: the
// equality of product terms, sets and control references (pairing, merging
// and propagation use them), whether a pin and a node may share one
// macrocell, and the two checks that close design preparation. Every
// finding is a numbered message; none of these stops the run.
#pragma once

#include <cstdint>

#include "fitter/core/design/pla_design.h"

namespace vosk {

// The set holds a product term without literals. A set index at or past the
// set count gives false; a product-term index at or past the product-term
// count gives message 5048 with it, and false.
bool setHasAlwaysTrueTerm(const PLAdsgn &design, uint16_t set);

// Same complement bit and same 15-bit signal index.
bool literalsEqual(uint16_t a, uint16_t b);

// The same literals in the same order. An index at or past the product-term
// count gives message 5048 with the first index, and false.
bool termsEqual(const PLAdsgn &design, uint16_t a, uint16_t b);

// The same product terms in any order, each term of b matched at most once.
// An index at or past the set count gives message 5048 with the first
// index, and false.
bool setsEqual(const PLAdsgn &design, uint16_t a, uint16_t b);

// Two control references name the same value (GND, VCC or a set index);
// with checkPolarity their polarity bits must agree as well. Equal sets are
// merged before this is asked, so equal indexes mean equal equations. A set
// index at or past the set count gives message 5048 with a's value, and
// false.
bool referencesEqual(const PLAdsgn &design, const ControlRef &a, const ControlRef &b, bool checkPolarity);

// 1 when a and b may be one macrocell. Otherwise one of the messages 5031
// (register types), 5032 (primary or XOR equation), 5035 (clock), 5034
// (reset), 5033 (preset), with the names of a and b, and 0.
int pinNodesCompatible(const PLAdsgn &design, const PinNode &a, const PinNode &b);

// 1 when the PinNode has no primary reference; else message 5040 with its
// name and 0.
int nodeHasNoEquation(const PinNode &p);

// Of the PinNodes at indexes a and b, the pin is P and the other is N: true
// when N has no equation, or when N is a register whose equation is the one
// literal of P (directly, or through a node whose node pair link is P).
bool isInputRegisterOf(PLAdsgn &design, uint16_t a, uint16_t b);

// Messages 5517 (XOR), 5519 (preset), 5520 (reset), 5518 (output enable) for
// every control equation with more product terms than the design's
// control-term limits allow.
void checkControlTermSizes(PLAdsgn &design);

// The consistency of output-enable, reset and preset references: supplies a
// missing output enable (VCC) and, under "+E", a missing register reset or
// preset (GND); drops an output enable without an equation and the reset and
// preset of an input-register node. Runs after checkControlTermSizes.
void checkControls(PLAdsgn &design);

// The notes that checkControls issues at most once per run (5065, 5068,
// 5070). Process-wide; a test may reset it.
struct ControlNotesIssued {
    bool outputEnableMadeVcc = false;     // 5065
    bool setResetMadeGnd = false;         // 5068
    bool registerWithoutSetReset = false; // 5070
};
ControlNotesIssued &controlNotesIssued();

} // namespace vosk
