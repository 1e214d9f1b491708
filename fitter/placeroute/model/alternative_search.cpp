// The bounded alternative search of a block. When the block placement keeps
// failing on a block whose product-term figures say it should fit, every
// signal of the block's signal table is assigned at once, in table order,
// with a fill pass that packs small signals onto macrocells whose own
// cluster serves a neighbour and a swap pass for what is left. Each new
// attempt starts from an order rotated by one signal; nothing is random.
// Every attempt is recorded: per macrocell the table index given to it.

#include <algorithm>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/cluster_allocation.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/placement_memo.h"
#include "platform/format.h"

namespace vosk {

namespace {

// The range test relies on the order of the enumeration: a type inserted between IO_SIG and
// IO_PNfdbk counts as an output here, and one moved out of that range no longer does.
bool isOutputType(int type) {
    return type == OUT_SIG || (type >= IO_SIG && type <= IO_PNfdbk);
}

// The types that sit on macrocells and take part in the array's order.
bool isMacrocellType(int type) {
    // Internal signals count here but not in isOutputType: adoptAssignment reorders both sorts in
    // the device list, but looks for a partner only on output types.
    return isOutputType(type) || type == INTR_SIG;
}

// The signal on the macrocell as the search leaves it: clusters, slot,
// placement index and output-enable slot.
void leaveCell(PLD_BLK &block, EqSignal *s, int m) {
    // The node is written before the removal so that signal and macrocell agree, even where
    // rotateAndAttempt has just reported that they differ.
    s->curNode = static_cast<int16_t>(m);
    block.removeSignal(s, m, 1);
}

} // namespace

// Code 25, the number of the current attempt, is the one field served. A refusal returns -1, which
// is also the value sizeGaPop gives before the first attempt, so a caller cannot tell the two
// apart by the result.
int16_t PLD_BLK::gaField(int code, int16_t value, bool set) {
    if (code != 25 || !hasGaPop) {
        engine_->reporter.engineMessagef(ENGINE_ERROR, "GSF[%d:%d:%d]", code, value, set ? 1 : 0);
        return -1;
    }
    if (set)
        gaPop.current = value;
    return gaPop.current;
}

// Sets a whole row of the attempt record to one value. Nothing is written when the population was
// never sized, the attempt number is out of range or the row is empty; each case is reported under
// its own tag.
void PLD_BLK::attemptFill(int attempt, int16_t value) {
    EngineReporter &reporter = engine_->reporter;
    if (!hasGaPop) {
        reporter.engineMessagef(ENGINE_ERROR, "Icpop[%d]", attempt);
        return;
    }
    if (reporter.rangeCheck(true, attempt, 0, gaPop.size, ENGINE_ERROR, "Iin"))
        return;
    std::vector<int16_t> &record = gaPop.attempts[static_cast<size_t>(attempt)];
    if (record.empty()) {
        reporter.engineMessagef(ENGINE_ERROR, "Iblk0[%d]", attempt);
        return;
    }
    fill(record, value);
}

// Mode 0 stores the value and any other mode only reads, ignoring it; both return what the row
// then holds. The result -1 means either a refused call or a macrocell with no signal recorded.
int16_t PLD_BLK::attemptEntry(int attempt, int macrocell, int16_t value, int mode) {
    EngineReporter &reporter = engine_->reporter;
    if (!hasGaPop) {
        reporter.engineMessagef(ENGINE_ERROR, "SGcpop[%d:%d]", attempt, macrocell);
        return -1;
    }
    if (reporter.rangeCheck(true, attempt, 0, gaPop.size, ENGINE_ERROR, "GsgI"))
        return -1;
    std::vector<int16_t> &record = gaPop.attempts[static_cast<size_t>(attempt)];
    if (record.empty()) {
        reporter.engineMessagef(ENGINE_ERROR, "SGAblk0[%d]", attempt);
        return -1;
    }
    if (reporter.rangeCheck(true, macrocell, 0, static_cast<int>(record.size()), ENGINE_ERROR, "GsgG"))
        return -1;
    if (mode == 0)
        record[static_cast<size_t>(macrocell)] = value;
    return record[static_cast<size_t>(macrocell)];
}

// Returns 1 whenever an attempt ran, whether it placed every signal (1 from runAlternative) or not
// (2), and 0 when none was due. State 2, set when a fixed signal could not take its macrocell,
// shuts the search off at the top.
int16_t PLD_BLK::alternativeSearch(int index) {
    if (searchState == 2)
        return 0;
    if (runAlternative(index) == 0)
        return 0;
    // Also an attempt that left signals over gives the block a new order to
    // place from: its candidate lists are gone, so the block placement
    // builds them afresh.
    adoptAssignment(index, 0);
    return 1;
}

// An attempt is due only when the order has a section boundary, the search state is 1 and the
// countdown has run out. This method refills the countdown but does not lower it.
int16_t PLD_BLK::runAlternative(int index) {
    if (orderSection == -1 || searchState != 1 || gaCountdown > 0)
        return 0;
    // Refilled before the attempt number is looked at, so a run that is then refused also waits
    // out a full countdown.
    gaCountdown = gaCountdownStart;
    // The attempt number stops at the population size: grown by one per run,
    // its 16-bit wrap would start the bounded search over.
    const int next = std::min<int>(gaField(25, 0, false) + 1, gaPop.size);
    // With a population of 20 the stored number starts at -1, so the runs get 0, 1 and so on up to
    // 19. The next gets 20 and stays there, and rotateAndAttempt answers 20 with 0.
    const auto attempt = static_cast<int16_t>(next);
    gaField(25, attempt, true);
    // Attempt 0 uses the signal table in the order it already has; later attempts rotate it first.
    if (attempt <= 0)
        return attemptAssignment(index, attempt);
    return rotateAndAttempt(index, attempt);
}

// Empties the macrocells, rotates the signal table by one movable signal and runs the assignment
// on the new order. The rotation is made in signalOrder itself, so each attempt starts from the
// order the previous one left.
int16_t PLD_BLK::rotateAndAttempt(int index, int attempt) {
    EngineReporter &reporter = engine_->reporter;
    if (attempt >= gaPop.size)
        return 0;
    if (attempt < 0) {
        reporter.engineMessage(ENGINE_NOTE, "GA_E");
        return 0;
    }
    for (int m = 0; m < macrocellCount(); ++m) {
        EqSignal *t = macrocells[static_cast<size_t>(m)].signal;
        if (t == nullptr)
            continue;
        if (t->curNode != m)
            reporter.engineMessage(ENGINE_ERROR, "E!i");
        leaveCell(*this, t, m);
    }
    int filled = 0;
    // The count of signals serves below as the end index of the second section, which relies on
    // signalOrder holding its signals from entry 0 on without gaps. The node is cleared for
    // signals on no macrocell too.
    for (EqSignal *s : signalOrder) {
        if (s == nullptr)
            continue;
        s->curNode = -1;
        s->dropCandidates();
        ++filled;
    }
    // The first movable entry of a section goes to the section's end.
    const auto rotate = [this](int from, int to) {
        // Fixed signals (node other than -1) are passed over when choosing the entry to move. With
        // A fixed, the section A B C D becomes A C D B. Fixed entries behind the moved one shift
        // down by one, which does no harm because attemptAssignment records them afresh by node.
        for (int i = from; i < to; ++i) {
            const EqSignal *s = signalOrder[static_cast<size_t>(i)];
            if (s != nullptr && s->node == -1) {
                std::rotate(signalOrder.begin() + i, signalOrder.begin() + i + 1, signalOrder.begin() + to);
                return true;
            }
        }
        return false;
    };
    const int section = std::clamp<int>(orderSection, 0, filled);
    // The second section is rotated only when the first has no movable signal. When neither has
    // one, a new order would change nothing; the result 1 still lets alternativeSearch rebuild the
    // block's list, now from signalOrder alone because the macrocells are empty.
    if (!rotate(0, section) && !rotate(section, filled)) {
        reporter.engineMessage(ENGINE_NOTE, "Exn");
        return 1;
    }
    return attemptAssignment(index, attempt);
}

// Places fixed signals first, then the rest in table order, then swaps for those left over. Two
// tables mirror each other throughout: assignment goes from table index to macrocell, the
// attempt's row from macrocell to table index. Signal 3 on macrocell 7 gives assignment[3] = 7 and
// row entry 7 = 3. Returns 1 when every signal has a macrocell, otherwise 2.
int16_t PLD_BLK::attemptAssignment(int index, int attempt) {
    EngineReporter &reporter = engine_->reporter;
    const int cells = macrocellCount();
    const int entries = static_cast<int>(signalOrder.size());
    fill(assignment, -1);
    // Attempt 0 comes here without the clearing done in rotateAndAttempt, so signals may still sit
    // on macrocells. One is removed only if the macrocell names it too; a stale node number is
    // simply dropped.
    for (EqSignal *s : signalOrder) {
        if (s == nullptr)
            continue;
        if (s->curNode >= 0) {
            if (s->curNode < cells && macrocells[static_cast<size_t>(s->curNode)].signal == s)
                removeSignal(s, s->curNode, 1);
            s->curNode = -1;
        }
        s->dropCandidates();
    }
    attemptFill(attempt, -1);

    bool fixed = false;
    // Fixed signals go into the row first, so that the next loop takes them in macrocell order and
    // not in table order. If two name the same macrocell, the later entry overwrites the earlier
    // in the row, and the earlier stays unassigned for the general loop.
    for (int i = 0; i < entries; ++i) {
        const EqSignal *s = signalOrder[static_cast<size_t>(i)];
        if (s != nullptr && s->node != -1) {
            attemptEntry(attempt, s->node, static_cast<int16_t>(i), 0);
            fixed = true;
        }
    }
    if (fixed) {
        for (int m = 0; m < cells; ++m) {
            const int16_t k = attemptEntry(attempt, m, 0, 1);
            // The test for -1 comes first because an empty macrocell is normal here and must not
            // be reported as a range error.
            if (k == -1 || reporter.rangeCheck(true, k, 0, entries, ENGINE_ERROR, "Ggn"))
                continue;
            EqSignal *s = signalOrder[static_cast<size_t>(k)];
            if (s == nullptr) {
                reporter.engineMessagef(ENGINE_ERROR, "GGn[%d]", k);
                continue;
            }
            // Another order cannot move a fixed signal, so a failure ends the attempt at once and
            // state 2 stops later ones.
            if (!takeMacrocell(s, m)) {
                searchState = 2;
                return 2;
            }
            assignment[static_cast<size_t>(k)] = static_cast<int16_t>(m);
        }
    }

    // The fill pass works on macrocells whose first cluster already has an owner, so it is wanted
    // only after something has been placed: at the start if there were fixed signals, later after
    // each placement made by this loop.
    bool fillFirst = fixed;
    for (int i = 0; i < entries; ++i) {
        if (engine_->switches.on(17)) {
            std::string table = "\n";
            for (int k = 0; k < entries; ++k) {
                // Entry k of the signal table and the cluster owners of macrocell k share a
                // printed row only because both tables have the same length; the signal named need
                // not sit on that macrocell.
                const EqSignal *s = signalOrder[static_cast<size_t>(k)];
                const MacrocellSlot *slot = k < cells ? &macrocells[static_cast<size_t>(k)] : nullptr;
                appendFormat(table, "[%2d|%2d] GA_processed [%d] GA_size_srt (%14s) BlkNd [%2d|%2d]\n", attempt, k,
                             assignment[static_cast<size_t>(k)], s != nullptr ? s->nameText() : "NULL",
                             slot ? slot->clusterOwner1 : -1, slot ? slot->clusterOwner2 : -1);
            }
            std::fputs(table.c_str(), stdout);
        }
        EqSignal *s = signalOrder[static_cast<size_t>(i)];
        if (s == nullptr || assignment[static_cast<size_t>(i)] != -1)
            continue;
        // The pass runs when the next unassigned signal is reached, and may place that very
        // signal, hence the second look at its assignment. Clearing the flag keeps it from running
        // again until another placement has moved clusters.
        if (fillFirst) {
            fillPass(index, attempt);
            fillFirst = false;
            if (assignment[static_cast<size_t>(i)] != -1)
                continue;
        }
        // The cases reported from here on leave the signal unassigned, so the attempt as a whole
        // ends with 2.
        if (EqSignal::isPinOnlyType(s->type)) {
            reporter.engineMessage(ENGINE_ERROR, "FVPinp");
            continue;
        }
        if (s->type == INTR_SIG && s->partner != nullptr) {
            reporter.engineMessage(ENGINE_ERROR, "FVPp");
            continue;
        }
        if (s->node != -1 && (s->node < 0 || s->node >= cells)) {
            reporter.engineMessage(ENGINE_ERROR, "fND>M");
            continue;
        }
        if (reachLists.empty()) {
            reporter.engineMessage(ENGINE_ERROR, "str_opt0");
            continue;
        }
        // pinConstraint yields two limits, the pin class as its result and regCell by reference.
        // They hold for the signal, so they are worked out once and tested against each macrocell
        // by admissible.
        int16_t regCell = -1;
        const Int_Array *pinClass = pinConstraint(s, index, regCell);
        for (int m = 0; m < cells; ++m) {
            const MacrocellSlot &slot = macrocells[static_cast<size_t>(m)];
            if (slot.signal != nullptr || !admissible(s, m, pinClass, regCell))
                continue;
            if (slot.reachIndex < 0 || slot.reachIndex >= listCount()) {
                reporter.engineMessage(ENGINE_ERROR, "strval0");
                continue;
            }
            // The first free macrocell that works is kept, in ascending order. takeMacrocell comes
            // last because it changes the block, while the tests before it only read.
            if (takeMacrocell(s, m)) {
                attemptEntry(attempt, m, static_cast<int16_t>(i), 0);
                assignment[static_cast<size_t>(i)] = static_cast<int16_t>(m);
                fillFirst = true;
                break;
            }
        }
    }
    swapPass(index, attempt);
    // Success is judged from assignment after the swaps, since these can still place signals the
    // loop above gave up on. Empty table entries do not count as left over.
    for (int i = 0; i < entries; ++i)
        if (signalOrder[static_cast<size_t>(i)] != nullptr && assignment[static_cast<size_t>(i)] == -1)
            return 2;
    return 1;
}

// Goes through the free macrocells and looks for a signal for each, the reverse of the loop in
// attemptAssignment, which looks for a macrocell for each signal.
void PLD_BLK::fillPass(int index, int attempt) {
    const int cells = macrocellCount();
    const int entries = static_cast<int>(signalOrder.size());
    const int section = std::clamp<int>(orderSection, 0, entries);
    const auto give = [&](int i, int j) {
        attemptEntry(attempt, j, static_cast<int16_t>(i), 0);
        assignment[static_cast<size_t>(i)] = static_cast<int16_t>(j);
    };
    for (int j = 0; j < cells; ++j) {
        MacrocellSlot &slot = macrocells[static_cast<size_t>(j)];
        if (slot.signal != nullptr)
            continue;
        // A free macrocell whose first cluster has no owner ends the whole pass, not just this
        // step; the macrocells above it are left to the caller's loop.
        if (slot.clusterOwner1 == -1)
            return;
        // The table writer is called for the capacity it hands back by reference; its text is
        // thrown away.
        int16_t capacity = 0;
        std::string none;
        writeMaxPtTable(none, index, 0, j, capacity);
        if (capacity <= 0)
            continue;
        // Small signals first: they take the macrocell's own XOR group.
        for (int i = section; i < entries && slot.signal == nullptr; ++i) {
            EqSignal *s = signalOrder[static_cast<size_t>(i)];
            // With a capacity of 4, a signal of 4 product terms is tried and one of 5 is passed
            // over.
            if (s == nullptr || assignment[static_cast<size_t>(i)] != -1 || s->ptCount > capacity)
                continue;
            int16_t regCell = -1;
            const Int_Array *pinClass = pinConstraint(s, index, regCell);
            // tryClusters stands last because it changes the allocation; a signal refused by an
            // earlier test leaves nothing to undo.
            if (!reachesPin(s, j, index) || !admissible(s, j, pinClass, regCell) || !tryClusters(s, j, 2))
                continue;
            // The allocation is kept only if the macrocell ended up owning its own second cluster;
            // otherwise restoreSaved takes it back. The signal is entered in the slot before the
            // output-enable slot is asked for, so that removeSignal can undo a complete placement
            // if none is found.
            if (slot.clusterOwner2 == j) {
                slot.signal = s;
                s->curNode = static_cast<int16_t>(j);
                if (oeSlot(s, j, 27)) {
                    give(i, j);
                    continue;
                }
                removeSignal(s, j, 1);
            } else {
                ClusterAllocator(*this, engine_->reporter).restoreSaved();
            }
        }
        // Entries below the section boundary get their turn only if no small signal took the
        // macrocell. They go through takeMacrocell, without the demand on the second cluster.
        for (int i = 0; i < section && slot.signal == nullptr; ++i) {
            EqSignal *s = signalOrder[static_cast<size_t>(i)];
            if (s == nullptr || assignment[static_cast<size_t>(i)] != -1 || s->ptCount > capacity)
                continue;
            int16_t regCell = -1;
            const Int_Array *pinClass = pinConstraint(s, index, regCell);
            if (admissible(s, j, pinClass, regCell) && takeMacrocell(s, j))
                give(i, j);
        }
    }
}

// For each signal left over, moves a placed signal t off a macrocell j, puts the signal there and
// looks for a free macrocell for t. Only when both fit is the change kept, so a swap never leaves
// a placed signal without a macrocell.
void PLD_BLK::swapPass(int index, int attempt) {
    const int cells = macrocellCount();
    const int entries = static_cast<int>(signalOrder.size());
    fill(cellMark, -1);
    // The free macrocells with at least one unowned cluster are gathered once at the front of
    // cellMark. The list is not renewed after a swap, which is why the search below tests again
    // that a marked macrocell is still free.
    int marks = 0;
    for (int m = 0; m < cells && marks < static_cast<int>(cellMark.size()); ++m) {
        const MacrocellSlot &slot = macrocells[static_cast<size_t>(m)];
        if (slot.signal == nullptr && (slot.clusterOwner1 == -1 || slot.clusterOwner2 == -1))
            cellMark[static_cast<size_t>(marks++)] = static_cast<int16_t>(m);
    }
    if (marks == 0)
        return;
    // A swap that does not work out puts the block back as it was: the
    // displaced signal need not fit again on its macrocell once the
    // allocation has moved the clusters around it.
    VOSK_Device *device = engine_->device.get();
    PlacementMemo before;
    for (int i = 0; i < entries; ++i) {
        EqSignal *s = signalOrder[static_cast<size_t>(i)];
        if (s == nullptr || assignment[static_cast<size_t>(i)] != -1)
            continue;
        int16_t regCell = -1;
        const Int_Array *pinClass = pinConstraint(s, index, regCell);
        for (int j = 0; j < cells; ++j) {
            EqSignal *t = macrocells[static_cast<size_t>(j)].signal;
            if (t == nullptr || !admissible(s, j, pinClass, regCell))
                continue;
            // Saved anew for each macrocell tried, because an earlier swap may have changed the
            // block. Both failures, the signal not fitting on j and t finding no place, go back to
            // this state.
            before.save(*this, device);
            leaveCell(*this, t, j);
            if (!takeMacrocell(s, j)) {
                before.restore(*this, device);
                continue;
            }
            int16_t tRegCell = -1;
            const Int_Array *tPinClass = pinConstraint(t, index, tRegCell);
            int k = -1;
            for (int c = 0; c < marks && k < 0; ++c) {
                const int cell = cellMark[static_cast<size_t>(c)];
                if (cell != j && macrocells[static_cast<size_t>(cell)].signal == nullptr &&
                    admissible(t, cell, tPinClass, tRegCell) && takeMacrocell(t, cell))
                    k = cell;
            }
            if (k >= 0) {
                // If signal 5 takes macrocell 2 from signal 1, which moves to 6, the row gets 5 at
                // 2 and 1 at 6, and assignment gets 2 at 5 and 6 at 1. Both sides must be written,
                // as the old entries still name signal 1 on macrocell 2.
                attemptEntry(attempt, j, static_cast<int16_t>(i), 0);
                assignment[static_cast<size_t>(i)] = static_cast<int16_t>(j);
                const auto found = std::find(signalOrder.begin(), signalOrder.end(), t);
                if (found != signalOrder.end()) {
                    const auto ti = static_cast<int16_t>(found - signalOrder.begin());
                    attemptEntry(attempt, k, ti, 0);
                    assignment[static_cast<size_t>(ti)] = static_cast<int16_t>(k);
                }
                break;
            }
            before.restore(*this, device);
        }
    }
}

// Rebuilds the block's own signal list in the order the search found, then carries that order into
// the device's signal list. Mode 0 takes the order from the macrocells and empties them on the
// way; mode 1 takes it from savedSignals. A failed check on the device list leaves that list
// alone, but the block's list is already the new one by then.
void PLD_BLK::adoptAssignment(int index, int mode) {
    EngineReporter &reporter = engine_->reporter;
    for (const EqSignal *s : ownSignals)
        if (s == nullptr)
            reporter.engineMessage(ENGINE_ERROR, "GANil");
    const size_t links = ownSignals.size();
    std::vector<EqSignal *> list;
    list.reserve(links);
    const auto put = [&](EqSignal *s, const char *tag) {
        if (list.size() >= links) {
            reporter.engineMessage(ENGINE_ERROR, tag);
            return false;
        }
        list.push_back(s);
        return true;
    };
    const auto listed = [&](const EqSignal *s) { return std::find(list.begin(), list.end(), s) != list.end(); };
    if (mode == 1) {
        for (EqSignal *s : savedSignals)
            if (s != nullptr && !put(s, "PPREqn"))
                break;
    } else if (mode == 0) {
        const auto fromCells = [&](bool fixedNode, const char *tag) {
            for (int m = 0; m < macrocellCount(); ++m) {
                EqSignal *s = macrocells[static_cast<size_t>(m)].signal;
                if (s == nullptr || (s->node != -1) != fixedNode)
                    continue;
                // The macrocell is emptied even if put then refuses the signal.
                leaveCell(*this, s, m);
                put(s, tag);
            }
        };
        const auto fromOrder = [&](bool fixedNode, const char *tag) {
            for (EqSignal *s : signalOrder)
                if (s != nullptr && (s->node != -1) == fixedNode && !listed(s))
                    put(s, tag);
        };
        // Fixed signals come first, then movable ones by macrocell, then those left over in table
        // order. With the table A B C D, B fixed on macrocell 0, D on 1, A on 4 and C unplaced,
        // the list becomes B D A C.
        fromCells(true, "GAfEqn");
        fromOrder(true, "GAEqN");
        fromCells(false, "GAEqn");
        fromOrder(false, "GAEqn");
    } else {
        reporter.engineMessage(ENGINE_ERROR, "NSO");
        return;
    }
    // The length is taken before partners are appended, so the loop visits the carriers and not
    // the partners it adds behind them.
    const size_t carriers = list.size();
    for (size_t k = 0; k < carriers; ++k) {
        const EqSignal *s = list[k];
        if (s == nullptr) {
            reporter.engineMessage(ENGINE_ERROR, "XItN");
            continue;
        }
        if (!isOutputType(s->type) || s->partner == nullptr || listed(s->partner))
            continue;
        if (s->partner->type != INTR_SIG) {
            reporter.engineMessage(ENGINE_ERROR, "XPn");
            continue;
        }
        if (!put(s->partner, "EqPN"))
            break;
    }
    // A list that is not the same signals in a new order is left as it was,
    // so no signal is lost from the block.
    std::vector<EqSignal *> before = ownSignals, after = list;
    // Sorted copies compare the lists as collections of pointers: A B B against A B C is caught
    // although the lengths agree.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after) {
        reporter.engineMessage(ENGINE_ERROR, "GAEpN");
        return;
    }
    ownSignals = std::move(list);

    VOSK_Device *dev = engine_->device.get();
    if (dev == nullptr)
        return;
    std::vector<EqSignal *> moving;
    // No entry can be null here: put is given none, so an own list with a null in it has already
    // failed the comparison above.
    for (EqSignal *s : ownSignals)
        if (isMacrocellType(s->type))
            moving.push_back(s);
    std::vector<size_t> places;
    for (size_t i = 0; i < dev->signals.size(); ++i) {
        const EqSignal *s = dev->signals[i];
        if (s == nullptr)
            reporter.engineMessage(ENGINE_ERROR, "NoMNsig");
        else if (s->block == index && isMacrocellType(s->type))
            places.push_back(i);
    }
    if (places.size() != moving.size()) {
        reporter.engineMessage(ENGINE_ERROR, places.size() > moving.size() ? "GAmN" : "GAMsN");
        return;
    }
    std::vector<EqSignal *> held;
    for (size_t i : places)
        held.push_back(dev->signals[i]);
    std::vector<EqSignal *> sortedMoving = moving;
    std::sort(held.begin(), held.end());
    std::sort(sortedMoving.begin(), sortedMoving.end());
    if (held != sortedMoving) {
        reporter.engineMessage(ENGINE_ERROR, "GAmN");
        return;
    }
    // Only the positions this block's signals already hold are rewritten. With positions 2, 5 and
    // 9 and the new order C A B, C goes to 2, A to 5 and B to 9; signals of other blocks and those
    // not sitting on macrocells stay where they are.
    for (size_t k = 0; k < places.size(); ++k)
        dev->signals[places[k]] = moving[k];
}

} // namespace vosk
