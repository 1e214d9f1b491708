// The engine's signal orders. Each comparator is a strict weak order over
// records (null entries where a table may hold them), negative when the first
// record goes first; the sorts that use them are stable.
#pragma once

#include "fitter/placeroute/records/signal_records.h"

namespace vosk {

// The signal array's orders: inputs last; the paired order first puts
// records with a fixed pin or node, then records with an input register,
// first (the device routing data chooses the order).
int compareSignalsPlain(const EqSignal *a, const EqSignal *b);
int compareSignalsPaired(const EqSignal *a, const EqSignal *b);
// Names as byte strings.
int compareByName(const EqSignal *a, const EqSignal *b);
// A block's macrocell table: filled entries first, fixed node, fixed pin,
// output-enable term shared by more signals, more product terms, XOR terms,
// larger fan-out, then the names. termUsers gives the number of signals
// sharing a record's output-enable term (null: no terms).
int compareForOutputEnables(const EqSignal *a, const EqSignal *b, int (*termUsers)(const EqSignal *, void *),
                            void *context);
// As compareForOutputEnables without the fixed-pin and output-enable steps.
int compareForBlockSort(const EqSignal *a, const EqSignal *b);

} // namespace vosk
