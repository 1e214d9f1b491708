// Pin/node pairing and preplacement validation: checks every pairing and
// every preplaced pin or node number against the device, pairs preplaced
// input-register nodes with the pin they sample, merges the controls of
// paired nodes, forecasts which clocks will become global so that input
// registers (which need a global clock) can be judged, and drops each
// pairing that cannot be built with a numbered message. Also the clock
// queries that the forecast and normalization share.
#pragma once

#include <cstdint>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/prep/prep_context.h"

namespace vosk {

// The pairing step of design preparation; nothing stops the run here.
void validatePairing(PrepContext &ctx);

// Message 5029. The error form has the two names and the message file's
// severity; the warning form (error false) is forced to WARNING and adds the
// text "- discard pairing".
void reportPairingProblem(const char *nameA, const char *nameB, bool error);
// Message 5044 with the two names: their block letters conflict.
void reportGroupConflict(const char *nameA, const char *nameB);

// The name of the single signal that clocks the PinNode (a clock set of one
// product term of one literal whose signal has a PinNode), or null.
const char *clockPinName(PLAdsgn &design, const PinNode &p);
// The first product term of p's clock set has one literal, of a PinNode
// named `name` (letter case ignored).
bool clockedBy(PLAdsgn &design, const char *name, const PinNode &p);
// Some pin (of the block, when block is nonzero: 1 = A) has a pin-pair
// partner clockedBy the name.
bool pairedRegisterClockedBy(PLAdsgn &design, const char *name, uint8_t block);
// Some PinNode clockedBy the name is a SYNC_LIST member, or (in the block,
// when nonzero) has a preset and a reset that are neither none nor GND.
bool needsSynchronousClock(PLAdsgn &design, const char *name, uint8_t block);
// The first PinNode whose name equals the text, letter case ignored; -1.
int32_t findPinNodeByName(PLAdsgn &design, const char *name);
// A clock candidate of the last forecast holds the name.
bool isClockCandidate(const char *name);

} // namespace vosk
