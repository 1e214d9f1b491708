// Adding a unit to a block and taking it out again: the fan-in uses, the set,
// reset and clock terms, the resources and the member entry, under the
// allocation the last trial accepted.
#include "fitter/core/messages/msgsys.h"
#include "fitter/partition/block.h"
#include "fitter/partition/partition.h"

namespace vosk {

bool needsSignalSlot(const partition_struct &partition, const eqnset_struct &u, const prdterm_struct *pts);

namespace {

// Places a term: first into one table and, when that fails, into the other.
void addTerm(slotTable &first, slotTable &second, int16_t term) {
    // The second table is tried only when the first refuses, so a term the first one takes leaves
    // the second untouched.
    if (!first.add(term))
        second.add(term);
}

void removeTerm(slotTable &first, slotTable &second, int16_t term) {
    if (!first.remove(term))
        second.remove(term);
}

} // namespace

// The allocation comes from asyncAccepted, which resetTrial clears, so the block's last trial must
// have been for this same unit. With neither an accepted asynchronous allocation nor syncPts, the
// partition is aborted and the block stays unchanged.
void block_835_struct::addSignal(partition_struct &partition, eqnset_struct &u, uint16_t index) {
    if (asyncAccepted) {
        addWith(partition, u, index, true);
    } else if (u.syncPts) {
        addWith(partition, u, index, false);
    } else {
        partition.setAbort();
        msgSys().msg(8009).putUnsigned(index).apply(endMsg);
    }
}

void block_835_struct::addWith(partition_struct &partition, eqnset_struct &u, uint16_t, bool async) {
    const prdterm_struct &pts = async ? *u.asyncPts : *u.syncPts;
    const int16_t clockTerm = u.term(pe_struct::kClock);
    const eqn_literal_struct *clock = u.clockEqns ? u.clockEqns->macrocell.get() : nullptr;
    // Evaluated at each call, so the answer follows what clockTable holds at that moment.
    auto forbidden = [&] { return clock && clockTable.holdsPinPolarity(clock->partner.pin, clock->partner.polarity); };
    // This has to precede the clockTable.add calls below, because both tests must see the table
    // without this unit's own clock.
    if (async && u.syncPts && clockTerm != -1)
        addClockFanin(partition, u, clockTerm, !clockTable.hasRoom(clockTerm) || forbidden());
    faninList.addUses(partition, u.fanin->items());
    if (!async && u.control) {
        const int16_t set = u.term(pe_struct::kSet), reset = u.term(pe_struct::kReset);
        // A lone reset goes to the reset table if both tables are empty. If only the set table is
        // occupied, that table is tried first, which keeps the empty reset table free when it
        // accepts. In every other case the reset table comes first.
        if (reset != -1) {
            if (resetTable.empty() && set == -1) {
                if (setTable.empty())
                    resetTable.add(reset);
                else
                    addTerm(setTable, resetTable, reset);
            } else {
                addTerm(resetTable, setTable, reset);
            }
        }
        // The mirror image for set. A unit with both terms skips the lone-term branch and tries
        // the set table first.
        if (set != -1) {
            if (setTable.empty() && reset == -1) {
                if (resetTable.empty())
                    setTable.add(set);
                else
                    addTerm(resetTable, setTable, set);
            } else {
                addTerm(setTable, resetTable, set);
            }
        }
    }
    // A synchronous unit always enters its clock here; an asynchronous one does so only with
    // nonGlobalClock at 0 and no partner conflict.
    if ((u.flags & eqnset_struct::kClocked) && clock) {
        if (!async)
            clockTable.add(clock->rhs);
        else if (u.control->nonGlobalClock == 0 && !forbidden())
            clockTable.add(clock->rhs);
    }
    if (u.inputRegisterControls && (u.flags & eqnset_struct::kInputRegisterClock) && u.clockEqns &&
        u.clockEqns->inputRegister)
        clockTable.add(u.clockEqns->inputRegister->rhs);
    if (u.pin != -1 && !(u.inputOnly() && u.hasFixedBlock()))
        --maxIoPin;
    maxCluster = int16_t(maxCluster - pts.clusters);
    // Product terms of either kind cost one macrocell and threeFanout costs another, so a unit
    // with both takes two.
    if (pts.clusters > 0 || pts.singles > 0)
        --macrocellsFree;
    if (u.threeFanout)
        --macrocellsFree;
    if (needsSignalSlot(partition, u, &pts))
        --maxSignal;
    singlesFree = int16_t(singlesFree - pts.singles);
    members.add(partition, u.pin, u.buriedNode, u.inputRegisterNode, pts.clusters, u.id);
    // removeSignal reads this mark to pick the allocation to give back.
    if (async)
        members.markAsync(partition, u.id);
    faninList.sort();
}

// Relies on the member's own mark, since asyncAccepted may by now describe a later trial of
// another unit.
void block_835_struct::removeSignal(partition_struct &partition, eqnset_struct &u, uint16_t index) {
    if (members.isAsync(u.id) && u.asyncPts) {
        removeWith(partition, u, true);
    } else if (u.syncPts) {
        removeWith(partition, u, false);
    } else {
        partition.setAbort();
        msgSys().msg(8009).putUnsigned(index).apply(endMsg);
    }
}

// The counter conditions must match those in addWith, and the unit's allocation must not have
// changed in between: 3 clusters taken from 10 leave 7, and only the same 3 restore 10.
void block_835_struct::removeWith(partition_struct &partition, eqnset_struct &u, bool async) {
    const prdterm_struct &pts = async ? *u.asyncPts : *u.syncPts;
    if (u.pin != -1 && !(u.inputOnly() && u.hasFixedBlock()))
        ++maxIoPin;
    maxCluster = int16_t(maxCluster + pts.clusters);
    if (pts.clusters > 0 || pts.singles > 0)
        ++macrocellsFree;
    if (u.threeFanout)
        ++macrocellsFree;
    if (needsSignalSlot(partition, u, &pts))
        ++maxSignal;
    singlesFree = int16_t(singlesFree + pts.singles);
    members.remove(u.id);
    // A unit whose fan-in grew while it moved keeps its last fan-in signal
    // here: that one came with the move.
    const auto &fanin = u.fanin->items();
    // With five fan-in signals and faninGrew set, the first four are released. The empty test
    // keeps size() - 1 from wrapping around.
    const size_t release = partition.faninGrew && !fanin.empty() ? fanin.size() - 1 : fanin.size();
    faninList.removeUses(std::span(fanin.data(), release));
    if (!async) {
        // addTerm may have put the term in the opposite table, so removal falls back to that one
        // too.
        if (const int16_t reset = u.term(pe_struct::kReset); reset != -1)
            removeTerm(resetTable, setTable, reset);
        if (const int16_t set = u.term(pe_struct::kSet); set != -1)
            removeTerm(setTable, resetTable, set);
    }
    if ((u.flags & eqnset_struct::kClocked) && u.clockEqns && u.clockEqns->macrocell)
        clockTable.remove(u.clockEqns->macrocell->rhs);
    if ((u.flags & eqnset_struct::kInputRegisterClock) && u.clockEqns && u.clockEqns->inputRegister)
        clockTable.remove(u.clockEqns->inputRegister->rhs);
}

} // namespace vosk
