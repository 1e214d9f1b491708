// A block's signal tables: the input lines' signal array, the sorted table of
// the block placement and the debug listing of the candidate lists.

#include <algorithm>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/signal_orders.h"
#include "platform/format.h"

namespace vosk {

// Copies inputSignals in list order into the fixed-size lineSignals. Clearing the array first
// leaves null behind the last entry, so a list that has become shorter leaves no stale pointers.
// With 3 array entries and 5 input signals, lineSignalCount ends at 3 and the error is reported
// twice.
void PLD_BLK::fillSignalArray() {
    EngineReporter &reporter = engine_->reporter;
    std::fill(lineSignals.begin(), lineSignals.end(), nullptr);
    int16_t stored = 0;
    for (EqSignal *s : inputSignals) {
        if (stored >= static_cast<int>(lineSignals.size())) {
            reporter.engineMessagef(ENGINE_ERROR, "XSPTR [%d]", lineCount);
            continue;
        }
        lineSignals[static_cast<size_t>(stored++)] = s;
    }
    lineSignalCount = stored;
}

// Rebuilds both order tables from ownSignals with one entry per macrocell and null in the unused
// ones. The index only names the block in the debug listing.
void PLD_BLK::sortSignals(int index) {
    EngineReporter &reporter = engine_->reporter;
    const size_t cells = macrocells.size();
    signalOrder.assign(cells, nullptr);
    unsortedOrder.assign(cells, nullptr);
    size_t taken = 0;
    int16_t walked = 0;
    for (EqSignal *s : ownSignals) {
        // Counted before the filters below, so signalTableCount includes null, skipped and
        // overflowing entries and can exceed the number of signals stored.
        ++walked;
        if (s == nullptr) {
            reporter.engineMessage(ENGINE_ERROR, "tCA");
            continue;
        }
        switch (s->type) {
        case OUT_SIG:
        case IO_SIG:
        case IO_NDfdbk:
        case IO_PNfdbk:
        case IN2_SIG:
            break;
        case INTR_SIG:
            // An INTR_SIG with a partner stays out of the tables; this continue acts on the signal
            // loop, not on the switch.
            if (s->partner != nullptr)
                continue;
            break;
        case R_INP_SIG:
            // A wrong partner type is only reported; the signal still enters the tables.
            if (reporter.engineCheckPtr(s->partner, "Xrp") != nullptr && s->partner->type != IN2_SIG)
                reporter.engineMessagef(ENGINE_ERROR, "Xpr[%s:%d]", s->nameText(), s->partner->type);
            break;
        default:
            reporter.engineMessagef(ENGINE_ERROR, "STP[%s:%d]", s->nameText(), s->type);
            break;
        }
        if (taken >= cells) {
            reporter.engineMessagef(ENGINE_ERROR, "BlkSig>MAX:%d", static_cast<int>(cells));
            continue;
        }
        signalOrder[taken] = unsortedOrder[taken] = s;
        ++taken;
    }
    signalTableCount = walked;
    // The null tail takes part in the sort, so compareForBlockSort has to order null pointers too.
    // Signals that compare equal keep their ownSignals order.
    std::stable_sort(signalOrder.begin(), signalOrder.end(),
                     [](const EqSignal *a, const EqSignal *b) { return compareForBlockSort(a, b) < 0; });
    // Marks the first sorted signal that needs no XOR terms and fits in one XOR group, or -1 if
    // there is none. With groups of 3 and term counts 7, 5, 3 without XOR, it becomes 2.
    orderSection = -1;
    const int extra = macrocells.empty() ? 0 : macrocells.front().cluster2Pts;
    for (size_t i = 0; i < cells; ++i) {
        const EqSignal *s = signalOrder[i];
        if (s != nullptr && s->xorFlag <= 0 && s->ptCount <= extra) {
            orderSection = static_cast<int16_t>(i);
            break;
        }
    }
    if (!engine_->switches.on(17))
        return;
    std::string text;
    for (size_t i = 0; i < cells; ++i) {
        appendFormat(text, "\nBlk [%c] GA_size_srt[%d]", static_cast<char>('A' + index), static_cast<int>(i));
        if (const EqSignal *s = signalOrder[i])
            appendFormat(text, " = [%14s] [%2d](+)[%2d] Pin [%3d] Nd [%3d]", s->nameText(), s->ptCount, s->xorFlag,
                         s->pin, s->node);
    }
    std::fputs(text.c_str(), stderr);
}

std::string PLD_BLK::dumpCandidates(int index) const {
    std::string text = formatText("\n++++++ BLOCK [%c]", static_cast<char>('A' + index));
    for (const EqSignal *s : ownSignals) {
        appendFormat(text, "\n[%3d] => X [%2d]+P[%2d] |", s->number, s->xorFlag, s->ptCount);
        int16_t cursor = 0;
        const Int_Array *list = s->candidateList(cursor);
        if (list == nullptr) {
            text += "has no candidates";
            continue;
        }
        std::vector<char> row(macrocells.size(), ' ');
        // The cursor is one-based: 2 puts the star on the entry with k = 1, and 0 stars none.
        for (int k = 0; k < list->count(); ++k) {
            const int16_t cell = list->values()[static_cast<size_t>(k)];
            if (cell >= 0 && static_cast<size_t>(cell) < row.size())
                row[static_cast<size_t>(cell)] = k + 1 == cursor ? '*' : 'x';
        }
        text.append(row.begin(), row.end());
    }
    return text;
}

} // namespace vosk
