// The comparators of the engine's sorts. Every step compares one key of both
// records the same way, so each comparator is a strict weak order; the final
// figures are compared as the second record's minus the first's.

#include "fitter/placeroute/model/signal_orders.h"

#include <cstring>

namespace vosk {

namespace {

bool isInputType(const EqSignal *s) {
    return EqSignal::isPinOnlyType(s->type);
}
bool carriesPin(const EqSignal *s) {
    return s->type != INTR_SIG && s->type != NOT_LOGIC;
}
bool fixedNode(const EqSignal *s) {
    return s->node != -1;
}
bool fixedPin(const EqSignal *s) {
    return s->pin != -1;
}

// true first: -1 when only a holds, 1 when only b does, else 0.
int firstWhen(bool a, bool b) {
    return a == b ? 0 : (a ? -1 : 1);
}

int inputTypeRank(int type) {
    return type == CLK_INP_SIG ? 0 : type == CLOCK_SIG ? 1 : 2;
}

// Records of neither input type: one with a fixed node first; between two
// without, a pin-carrying record first.
int placementRank(const EqSignal *s) {
    return fixedNode(s) ? 0 : carriesPin(s) ? 1 : 2;
}

int compareSignals(const EqSignal *a, const EqSignal *b, bool paired) {
    const bool inA = isInputType(a), inB = isInputType(b);
    if (inA != inB)
        return inA ? 1 : -1;
    if (inA) {
        if (int c = firstWhen(a->block >= 0, b->block >= 0))
            return c;
        if (int c = firstWhen(fixedPin(a), fixedPin(b)))
            return c;
        if (int c = inputTypeRank(a->type) - inputTypeRank(b->type))
            return c;
        if (int c = b->fanoutCount - a->fanoutCount)
            return c;
        return b->number - a->number;
    }
    if (paired) {
        if (int c = firstWhen(fixedPin(a) || fixedNode(a), fixedPin(b) || fixedNode(b)))
            return c;
        if (int c = firstWhen(a->regPartner != nullptr, b->regPartner != nullptr))
            return c;
    }
    if (int c = placementRank(a) - placementRank(b))
        return c;
    if (int c = b->fanoutCount - a->fanoutCount)
        return c;
    if (int c = b->ptCount - a->ptCount)
        return c;
    return b->number - a->number;
}

int compareNames(const EqSignal *a, const EqSignal *b) {
    return std::strcmp(a->nameText(), b->nameText());
}

} // namespace

int compareSignalsPlain(const EqSignal *a, const EqSignal *b) {
    return compareSignals(a, b, false);
}
int compareSignalsPaired(const EqSignal *a, const EqSignal *b) {
    return compareSignals(a, b, true);
}
int compareByName(const EqSignal *a, const EqSignal *b) {
    return compareNames(a, b);
}

int compareForOutputEnables(const EqSignal *a, const EqSignal *b, int (*termUsers)(const EqSignal *, void *),
                            void *context) {
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? 1 : -1);
    if (int c = firstWhen(fixedNode(a), fixedNode(b)))
        return c;
    if (int c = firstWhen(fixedPin(a), fixedPin(b)))
        return c;
    if (termUsers != nullptr) {
        const int ua = termUsers(a, context), ub = termUsers(b, context);
        if (int c = firstWhen(ua > 0, ub > 0))
            return c;
        if (int c = ub - ua)
            return c;
    }
    if (int c = b->ptCount - a->ptCount)
        return c;
    if (int c = firstWhen(a->xorFlag > 0, b->xorFlag > 0))
        return c;
    if (int c = b->fanoutCount - a->fanoutCount)
        return c;
    return compareNames(a, b);
}

int compareForBlockSort(const EqSignal *a, const EqSignal *b) {
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? 1 : -1);
    if (int c = firstWhen(fixedNode(a), fixedNode(b)))
        return c;
    if (int c = b->ptCount - a->ptCount)
        return c;
    if (int c = firstWhen(a->xorFlag > 0, b->xorFlag > 0))
        return c;
    if (int c = b->fanoutCount - a->fanoutCount)
        return c;
    return compareNames(a, b);
}

} // namespace vosk
