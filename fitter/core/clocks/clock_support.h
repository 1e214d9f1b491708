// Helpers the clock selection and the clock-pin assignment share: walking
// the placement objects, marking a clock's decision, and the questions they
// ask about which registers of the parsed design a clock drives.
#pragma once

#include <cstdint>
#include <string_view>

#include "fitter/core/normalized/logical_design.h"
#include "platform/text.h"

namespace vosk::clocks {

// Decisions: both set useCount 1 and the clock class; the non-global one ORs
// the reason into nonGlobalReasons (0 adds none).
void markGlobal(placeObj &object);
void markNonGlobal(placeObj &object, uint16_t reason);
// ORs a global reason in; a non-clock or a zero reason is an internal error.
void addGlobalReason(placeObj &object, uint16_t reason);

// The term's signal list holds the symbol.
bool termHoldsSymbol(const logicalDsgn &design, uint16_t term, uint16_t symbol);
// Product terms of the primary term, 0 when none.
uint16_t primaryTermCount(const logicalDsgn &design, const placeObj &object);

// Some register of the parsed design clocked by the named signal is a
// SYNC_LIST member or has both a preset and a reset that are neither none
// nor GND.
bool clocksSynchronousRegister(const PLAdsgn &design, std::string_view name);
// Some pin's input-register node is clocked by the named signal.
bool clocksInputRegister(const PLAdsgn &design, std::string_view name);

// The first global object whose name is the text (letter case aside); null.
placeObj *globalObjectNamed(logicalDsgn &design, std::string_view name);

} // namespace vosk::clocks
