// Preplacement from a placement file ("+P") and the unplace option ("U=").
// The file has the form a successful fit writes: "Pin"/"Node" lines with a
// number and a name, a list of unused pins, and GROUP lines that put signals
// into a block. Reading it lets a design be fitted again into the same
// pin-out; the unplace option then floats what the designer wants floated.
#pragma once

#include <cstdint>
#include <string>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/prep/prep_context.h"

namespace vosk {

// First step of design preparation: with "+P", reads the named placement
// file (or "fitr.plc" when none was named; a missing named file is warning
// 5047, a missing default one is silent), then places the gclock entries on
// their pins unless "U=" is 1 or 2.
void readPreplacementFile(PrepContext &ctx);
// The placement file that "+P" reads, as named ("fitr.plc" when no name was
// given); empty without "+P".
std::string preplacementFileName(const PLAdsgn &design);

// Second step: applies the "U=" value to every PinNode (and with 1 or 2
// floats every gclock entry); trailing blanks and tabs always leave the
// SIGNATURE text.
void applyUnplaceOption(PrepContext &ctx);
// The rule of one "U=" value (1, 2 or 3) for one PinNode.
void unplacePinNode(PinNode &p, unsigned unplaceValue, uint16_t globalNodeNumber);

// Checks the bracket syntax of a GROUP line and normalizes it in place, so
// that "D [ 3 .. 1 ]" becomes one token "D.[.3....1.]". False when a
// bracket is unmatched or holds anything but digits, dots and blanks.
bool isValidGroupLine(std::string &line);
// A bus range token (name, "[", a number, optionally ".." and a second
// number, "]"): every member from the lower number to the higher takes the
// block letter. A malformed or huge range is message 5114 and assigns none.
void assignGroupRange(PLAdsgn &design, const std::string &token, uint8_t block);

} // namespace vosk
