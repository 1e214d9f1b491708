// Output-enable terms of a block: the distinct output-enable equations of the
// block's signals go into a table of c entries (c the block's terms); every
// signal fixed to a pin or macrocell takes one of the terms its pin or
// macrocell may use, shared by the signals of one equation. What does not fit
// is reported; the block's macrocell table is then sorted so that signals
// with scarce output enables come first.

#include <algorithm>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "fitter/placeroute/model/signal_orders.h"
#include "platform/format.h"

namespace vosk {

namespace {

// Shares out the output-enable product terms of one block. assignOutputEnables makes one pass over
// the block's signals: it gathers equal output-enable keys into entries of partitionData, then
// gives each signal that has a fixed pin or macrocell a term from the list the device allows
// there. The oeSlot arrays record which entry holds a term and how many signals use it. Sorting
// signalOrder comes last, because the comparison reads the user counts through termUsers.
char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

// Callback for the sort: gives the number of signals that share the output-enable entry of s, or 0
// when s has no valid entry. The context must point to a vector of PR_partition_data, since the
// cast cannot check it.
int termUsers(const EqSignal *s, void *context) {
    const auto *table = static_cast<const std::vector<PR_partition_data> *>(context);
    if (s->oeEntry < 0 || static_cast<size_t>(s->oeEntry) >= table->size())
        return 0;
    return (*table)[static_cast<size_t>(s->oeEntry)].word;
}

} // namespace

void PLD_BLK::assignOutputEnables(int index) {
    EngineReporter &reporter = engine_->reporter;
    VOSK_Device *dev = engine_->device.get();
    if (ownSignals.empty() || dev == nullptr)
        return;
    const int sets = static_cast<int>(dev->oeData.size());
    if (reporter.rangeCheck(true, oeIndex, 0, sets, ENGINE_ERROR,
                            [&] { return formatText("STPT[%d:%d]", oeIndex, sets); }))
        return;
    if (dev->oeData.empty()) {
        reporter.engineMessage(ENGINE_ERROR, "CNDT");
        return;
    }
    // Group 0 gives the number of terms by its size. Group 1 lists the usable terms by macrocell
    // and group 3 by pin position in the block.
    const Data_Collection &data = dev->oeData[static_cast<size_t>(oeIndex)];
    const int c = static_cast<int>(data.groups[0].size());
    if (c <= 0) {
        reporter.engineMessage(ENGINE_WARNING, "Constraint/no OEs");
        return;
    }
    // The entries and slot arrays are rebuilt on each run that gets this far, so nothing carries
    // over from an earlier assignment. In oeSlotTerm, -1 marks a free term.
    partitionData.clear();
    for (int i = 0; i < c; ++i) {
        partitionData.emplace_back(reporter);
        partitionData.back().candidates.set(std::vector<int16_t>(static_cast<size_t>(c), -1));
    }
    oeSlotTerm.assign(static_cast<size_t>(c), -1);
    oeSlotAux.assign(static_cast<size_t>(c), 0);
    oeSlotUse.assign(static_cast<size_t>(c), 0);
    int required = 0;

    for (EqSignal *s : ownSignals) {
        if (s == nullptr) {
            reporter.engineMessage(ENGINE_ERROR, "STItem");
            continue;
        }
        // Of the signals with a partner, internal ones and those of type R_INP_SIG take no output
        // enable here. An unexpected type is reported but still goes on to the search below.
        if (s->partner != nullptr) {
            if (s->type == INTR_SIG) {
                if (s->partner->node != s->node)
                    reporter.engineMessage(ENGINE_ERROR, "PTPrXSt");
                continue;
            }
            if (s->type == R_INP_SIG)
                continue;
            if (s->type != IO_SIG)
                reporter.engineMessage(ENGINE_ERROR, "SetupPT");
        }
        // Negative keys must stop here: -1 also marks a free entry, so the search would take it
        // for a match.
        if (s->oeKey < 0)
            continue;
        int entry = -1;
        // Entries fill from the front, so the first free one proves that the key is not in the
        // table yet. With keys 7, 7 and 9, entry 0 gets key 7 and a count of 2, entry 1 gets key
        // 9, and required becomes 2.
        for (int i = 0; i < c; ++i) {
            PR_partition_data &e = partitionData[static_cast<size_t>(i)];
            if (e.index[0] == s->oeKey) {
                ++e.word;
                entry = i;
                break;
            }
            if (e.index[0] == -1) {
                e.index[0] = s->oeKey;
                e.word = 1;
                ++required;
                entry = i;
                break;
            }
        }
        // The table is full and the key is not in it. Counting the signal pushes required above c,
        // which brings up the shortage message after the loop.
        if (entry < 0) {
            ++required;
            continue;
        }
        // The entry is kept even if no term is found below, so the signal still counts as a user
        // in the final sort.
        s->oeEntry = static_cast<int16_t>(entry);
        PR_partition_data &e = partitionData[static_cast<size_t>(entry)];

        const Int_Array *terms = nullptr;
        int pinNumber = -1, cell = -1;
        switch (s->type) {
        case OUT_SIG:
        case IO_SIG:
        case IO_NDfdbk:
        case IO_PNfdbk:
            // A fixed pin comes before a fixed macrocell. The pin has to be turned into a position
            // within its block first, because group 3 is indexed by position and not by device
            // pin.
            if (s->pin != -1) {
                int16_t position = -1, block = -1, devicePin = s->pin;
                engine_->translatePin(2, position, block, devicePin);
                if (block != blockIndex) {
                    reporter.engineMessagef(ENGINE_ERROR, "Invalid partition: (%s:%d) not in blk (%c)", s->nameText(),
                                            s->pin + 1, letter(index));
                    continue;
                }
                if (data.groups[3].empty()) {
                    reporter.engineMessagef(ENGINE_ERROR, "Pin (%d) has no OE (%d)", s->pin, oeInfo(12));
                    continue;
                }
                if (reporter.rangeCheck(true, position, 0, static_cast<int>(data.groups[3].size()), ENGINE_ERROR,
                                        "PTfpin"))
                    continue;
                terms = &data.groups[3][static_cast<size_t>(position)];
                pinNumber = s->pin;
            } else if (s->node != -1) {
                if (data.groups[1].empty()) {
                    reporter.engineMessagef(ENGINE_ERROR, "Mcell (%d) has no OE (%d)", s->node, oeInfo(11));
                    continue;
                }
                if (reporter.rangeCheck(true, s->node, 0, static_cast<int>(data.groups[1].size()), ENGINE_ERROR,
                                        "PTfnd"))
                    continue;
                terms = &data.groups[1][static_cast<size_t>(s->node)];
                cell = s->node;
            }
            break;
        case INTR_SIG:
            reporter.engineMessagef(ENGINE_ERROR, "Node (%s) does not need OE (%d)", s->nameText(), s->oeKey);
            continue;
        default:
            reporter.engineMessage(ENGINE_ERROR, "SPT0");
            continue;
        }
        // A signal with neither pin nor macrocell fixed keeps its entry and counts in required,
        // but takes no term in this pass.
        if (terms == nullptr)
            continue;
        bool taken = false;
        // The first term in list order that is free or already held by this entry wins. Say the
        // list is 2, 5 and entry 0 holds term 2: a signal of entry 1 claims 5, and the next one of
        // entry 1 with that list shares it, so oeSlotUse[5] becomes 2. A free term early in the
        // list is taken before a shared one further on, so an entry can hold several terms.
        for (int16_t t : terms->values()) {
            if (t < 0 || t >= c)
                continue;
            const size_t k = static_cast<size_t>(t);
            if (oeSlotTerm[k] == -1) {
                oeSlotTerm[k] = static_cast<int16_t>(entry);
                oeSlotAux[k] = 1;
                oeSlotUse[k] = 1;
                // Written on a new claim and not on sharing, so it names the term this entry
                // claimed last.
                e.index[1] = t;
                s->oeTerm = t;
                taken = true;
                break;
            }
            if (oeSlotTerm[k] == entry) {
                ++oeSlotUse[k];
                s->oeTerm = t;
                taken = true;
                break;
            }
        }
        if (!taken) {
            if (pinNumber >= 0)
                reporter.engineMessagef(ENGINE_ERROR, "All OEs for pin (%d) already used", pinNumber);
            else
                reporter.engineMessagef(ENGINE_ERROR, "All OEs for mcell (%c%02d) already used", letter(index), cell);
        }
    }
    oeRequired = static_cast<int16_t>(required);
    if (c < required)
        reporter.engineMessagef(ENGINE_ERROR, "(%d) OE PTs available in blk; (%d) required", c, required);
    if (engine_->switches.on(3)) {
        std::fprintf(stdout, "\nBlk [%c] unique OEs (%3d)\n", letter(index), required);
        for (int i = 0; i < c; ++i)
            std::fprintf(stdout, "%2d (%3d) Eqs using OE (%3d)\n", i, partitionData[static_cast<size_t>(i)].word,
                         partitionData[static_cast<size_t>(i)].index[0]);
    }
    // The stable sort leaves signals that compare equal in their earlier order.
    std::stable_sort(signalOrder.begin(), signalOrder.end(), [this](const EqSignal *a, const EqSignal *b) {
        return compareForOutputEnables(a, b, termUsers, &partitionData) < 0;
    });
}

} // namespace vosk
