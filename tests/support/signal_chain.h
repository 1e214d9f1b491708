// Signal records appended one at a time to a chain, as the partition hands
// its signals to the engine.
#pragma once

#include <cstdint>

#include "fitter/placeroute/records/signal_records.h"

namespace vosk::test {

// A record of the given kind at the chain's end; tail moves past it. The
// fan-out figure (field 15) is 8.
inline EqSignal *appendSignal(EngineReporter &reporter, EqNode **&tail, const char *name, int16_t type, int16_t number,
                              int16_t block, int16_t pts, int16_t xorFlag = 0) {
    auto *s = new EqSignal(reporter);
    s->name = name;
    s->type = type;
    s->number = number;
    s->block = block;
    s->ptCount = pts;
    s->xorFlag = xorFlag;
    s->setField(15, 8);
    auto *link = new EqNode;
    link->signal = s;
    *tail = link;
    tail = &link->next;
    return s;
}

} // namespace vosk::test
