// The partitioning search: a greedy pass over the units in priority order,
// each offered to every block and put where it fits best; a unit that fits
// nowhere is helped by moves and swaps, else raised ahead of an earlier unit
// for the next pass (backtracking). A phase that fails for good escalates to
// the next, whose priorities weigh the units differently, and as a last step
// registers get GND set and reset terms. The best failed pass is kept for
// the failure report.
#include <algorithm>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/partition/partition.h"

namespace vosk {

namespace {

// Drives the partitioning as a loop over result codes: 0 is a complete partition, -1 asks for
// another pass, and 1 means the current phase is exhausted. A phase empties the blocks, places the
// fixed units and snapshots the blocks; its passes then start from that snapshot. Units meet
// blocks in two steps that share state: a trial leaves conflict flags and the shared fan-in in
// each block, and chooseBlock reads them, so a placement must follow the trial of the same unit.
// Between passes only the sort keys and backtrack marks carry what was learned.
void logText(const char *text) {
    msgSys().logText(text);
}

} // namespace

int16_t partition_struct::partitionDesign(logicalDsgn &normalized) {
    try {
        // Tables are built unless the last run succeeded, so a repeated call on a finished
        // partition reuses them. A PartitionStop thrown at any depth below ends here as a return
        // code.
        if (state != kPartitioned)
            buildTables(normalized);
        return startPartitioning();
    } catch (const PartitionStop &) {
        return kPartitionStopped;
    }
}

int16_t partition_struct::startPartitioning() {
    if (state == kPartitioned) {
        // A successful run leaves marks and raised priorities behind; both are reset so that the
        // new run does not start from the old backtracking.
        clearMarks();
        recomputePriorities();
    } else {
        checkFixedBlocks();
    }
    return runPartitioning();
}

int16_t partition_struct::runPartitioning() {
    const bool gndAllowed = !parsed->options.implicitSetResetGnd();
    logText("*** Start Partitioning\n");
    // The backups are made once, before the first pass can fail, so that there is always something
    // to restore. afterFixedBackup is refreshed in later phases, but bestBackup is replaced only
    // by a pass that got further.
    auto createBackups = [&] {
        if (backupsCreated)
            return;
        afterFixedBackup = blocks;
        bestBackup = blocks;
        backupsCreated = true;
    };
    auto endLine = [&](const char *text) {
        logText(text);
        dotCount = 0;
    };
    for (;;) {
        // Phase start.
        int16_t result;
        // The order matters: setBlockLimits empties the blocks, so the placed marks must be
        // cleared for the fixed units to go in again, and the limits must stand before the first
        // of them is tried.
        clearMarks();
        sortSignals();
        setBlockLimits();
        state = kPlacingFixed;
        // Here 1 means failure. The state then stays kPlacingFixed, so the loop below runs no pass
        // and goes straight to the next phase or the final failure.
        if (placeFixedSignals() == 1) {
            createBackups();
            bestReached = 0;
            progressDot();
            result = 1;
        } else {
            state = kSearching;
            createBackups();
            maxReached = 0;
            afterFixedBackup = blocks;
            result = -1;
        }
        bool nextPhase = false;
        while (!nextPhase) {
            // Sorting again is what makes the previous pass's raiseAhead take effect.
            if (state == kSearching) {
                // A pass.
                sortSignals();
                if (!eqnPlaWritten) {
                    writeEqnPla();
                    eqnPlaWritten = true;
                }
                // Placements of the failed pass are dropped here; only the fixed units remain in
                // the blocks.
                blocks = afterFixedBackup;
                result = greedyPass();
            }
            if (result == 1) {
                maxReached = std::max(maxReached, currentReached);
                const char *shift = phase == kPhase0        ? "\nShift to FANIN_PHASE\n"
                                    : phase == kFaninPhase  ? "\nShift to FANIN_PHASE2\n"
                                    : phase == kFaninPhase2 ? "\nShift to BUR_NODE_PHASE\n"
                                                            : nullptr;
                // The phases run kPhase0, kFaninPhase, kFaninPhase2, kBurNodePhase; the last has
                // no shift text and falls through to the GND step. The phase changes before the
                // priorities are recomputed because they depend on it, and clearing the marks lets
                // each unit be backtracked over again.
                if (shift) {
                    failingSignal = -1;
                    phase = phase == kPhase0 ? kFaninPhase : phase == kFaninPhase ? kFaninPhase2 : kBurNodePhase;
                    clearMarks();
                    recomputePriorities();
                    endLine(shift);
                    nextPhase = true;
                    continue;
                }
                // addGndSetReset changes the units, so it must be tested last, after the option
                // and the once-only flag. If it changed no register, a restart would repeat the
                // same search, so the failure stands.
                if (gndAllowed && !gndModeUsed && addGndSetReset() != 0) {
                    failingSignal = -1;
                    // The terms have changed, so the equations are written out again in the next
                    // pass.
                    eqnPlaWritten = false;
                    gndModeUsed = true;
                    gndSetResetMode = true;
                    phase = kPhase0;
                    clearMarks();
                    recomputePriorities();
                    endLine("\nGND -> SET/RESET\n");
                    nextPhase = true;
                    continue;
                }
            }
            // Esc or Ctrl+C ends a search that would backtrack.
            if (keys) {
                const int key = keys->poll();
                // Setting the result after the escalation step above makes a key press end the
                // whole search instead of moving it to the next phase. A completed partition is
                // not affected.
                if ((key == 27 || key == 3) && result == -1)
                    result = 1;
            }
            if (result == 0) {
                endLine(" \n");
                state = kPartitioned;
                phase = kPhase0;
                return 0;
            }
            if (result == 1) {
                endLine(" \n");
                // The best pass replaces the last one only if it got further: with a best of 40
                // and a last failure at 31, the blocks from 40 return together with their failing
                // signal. A backup without conflict flags is not used, since it could explain no
                // failure.
                const bool bestHasConflicts = std::any_of(bestBackup.begin(), bestBackup.end(),
                                                          [](const block_835_struct &b) { return b.conflicts != 0; });
                if (bestHasConflicts && currentReached < bestReached) {
                    blocks = bestBackup;
                    if (savedFailingSignal != -1)
                        failingSignal = savedFailingSignal;
                }
                return 1;
            }
            // Backtracking: one more pass.
            progressDot();
            // Progress is the sorted position of the unit that failed. The comparison is strict,
            // so of two equally good passes the earlier is kept.
            if (currentReached > bestReached) {
                bestBackup = blocks;
                savedFailingSignal = failingSignal;
                bestReached = currentReached;
            }
            maxReached = std::max(maxReached, currentReached);
            failingSignal = -1;
        }
    }
}

void partition_struct::progressDot() {
    if (dotCount == 20) {
        logText(" \n");
        dotCount = 0;
    }
    logText(". ");
    ++dotCount;
}

// Returns 0 when the fixed units are in and 1 at the first that cannot be placed, with
// failingSignal set.
int16_t partition_struct::placeFixedSignals() {
    for (eqnset_struct &u : signals->units()) {
        if (!u.hasFixedBlock() || u.placed || u.fixedBlock >= int16_t(blockCount))
            continue;
        currentBlock = u.fixedBlock;
        // The input register clocks of the fixed units enter the clock tables before any unit is
        // tried, so the trials in the second loop already see them.
        if (u.inputRegisterControls && (u.flags & eqnset_struct::kInputRegisterClock) && u.clockEqns &&
            u.clockEqns->inputRegister)
            blocks[u.fixedBlock].clockTable.add(u.clockEqns->inputRegister->rhs);
    }
    for (uint16_t i = 0; i < signals->count(); ++i) {
        eqnset_struct &u = signals->unit(i);
        if (!u.hasFixedBlock() || u.placed)
            continue;
        if (u.fixedBlock >= int16_t(blockCount)) {
            failingSignal = pinTable->designIndex(u.mainIndex());
            return 1;
        }
        currentBlock = u.fixedBlock;
        block_835_struct &b = blocks[u.fixedBlock];
        // Input-only units go in without a trial and cannot fail here.
        if (u.inputOnly()) {
            b.resetTrial();
            b.addSignal(*this, u, i);
        } else if (tryAddToBlock(uint16_t(u.fixedBlock), u, i) == -1) {
            failingSignal = pinTable->designIndex(u.mainIndex());
            return 1;
        }
        // The kept mark stops moveSignals and reduceFanins from taking the unit out of its block;
        // the placed mark makes greedyPass skip it.
        b.members.markKept(*this, u.id);
        u.placed = 1;
    }
    return 0;
}

void partition_struct::setBlockLimits() {
    // 1. Every block starts empty with the device's limits.
    for (uint16_t i = 0; i < blockCount; ++i)
        blocks[i].initLimits(*this, i);
    // 2. The block-limits file lowers them; else the engine's feedback
    // applies; else the limits are saved for that feedback.
    if (readLimitsFile()) {
        limitsFileApplied = true;
    } else if (feedbackPresent) {
        for (block_835_struct &b : blocks) {
            b.faninLimit = b.savedFaninLimit;
            b.maxIoPin = int16_t(b.savedIoPinLimit);
            b.maxCluster = int16_t(b.savedClusterLimit);
        }
    } else {
        // Limits are saved before the input pins are deducted in step 3. That step runs again on
        // every call, so saving afterwards would deduct the same pins twice.
        for (block_835_struct &b : blocks) {
            b.savedSignalLimit = uint16_t(b.maxSignal & 0x7F);
            b.savedFaninLimit = uint16_t(b.faninLimit & 0x1FF);
            b.savedIoPinLimit = uint16_t(b.maxIoPin & 0xFF);
            b.savedClusterLimit = uint16_t(b.maxCluster);
        }
    }
    // 3. Every input takes an I/O pin of its block.
    forEachValid(design->inpRefList, [&](uint16_t, inpRef &ref) {
        if (ref.pinNodeIndex == kNoIndex)
            return;
        const int16_t e = pinTable->indexOfPinNode(ref.pinNodeIndex);
        if (e == -1 || !pinTable->name(e) || !pinTable->usedAsInput(e))
            return;
        int16_t b = pinTable->fixedBlock(e);
        // Without a fixed block, an entry that is an I/O pin counts against the block owning that
        // pin. Entries are zero-based and device pins start at one, hence e + 1.
        if (b == -1 && e < int16_t(dbase->pinCount()) && dev->isIoPin(uint16_t(e + 1)))
            b = int16_t(dev->blockOfIoPin(uint16_t(e + 1)));
        // The test for 0 keeps the count from going negative when a block has more inputs than I/O
        // pins left.
        if (b >= 0 && b < int16_t(blockCount) && blocks[b].maxIoPin != 0)
            --blocks[b].maxIoPin;
    });
}

int16_t partition_struct::greedyPass() {
    for (uint16_t i = 0; i < signals->count(); ++i) {
        eqnset_struct &u = signals->unit(i);
        if (u.placed || u.inputOnly())
            continue;
        trialAllBlocks(u);
        // Moves and swaps are tried only when no block accepts the unit, and they start from the
        // conflict flags this trial left.
        if (placeInBestBlock(u, i) == 1 || moveOrSwap(i) == 1)
            continue;
        currentReached = i;
        // maxReached still holds the value of earlier passes, so the list is logged only when this
        // pass got further than they did.
        if (maxReached < i)
            listUnpartitioned(i);
        failingSignal = pinTable->designIndex(u.mainIndex());
        // A unit that can be raised asks for another pass; otherwise the phase is exhausted.
        return raiseAhead(i) ? -1 : 1;
    }
    // Fan-in reduction and rebalancing run only once every unit has a block.
    reduceFanins();
    rebalanceSwaps();
    writePartPla();
    return 0;
}

void partition_struct::trialAllBlocks(eqnset_struct &unit) {
    for (block_835_struct &b : blocks) {
        b.resetTrial();
        b.tryAdd(*this, unit);
    }
}

int16_t partition_struct::chooseBlock() const {
    int16_t choice = -1;
    for (int16_t b = 0; b < int16_t(blocks.size()); ++b) {
        if (!blocks[b].accepts())
            continue;
        // The block sharing the most fan-in wins, since it needs the fewest new inputs. With
        // shared counts 3, 5 and 5, block 1 replaces block 0 and breakTie decides between 1 and 2.
        // If no block accepts, the result is -1.
        if (choice == -1 || blocks[b].sharedFanin > blocks[choice].sharedFanin)
            choice = b;
        else if (blocks[b].sharedFanin == blocks[choice].sharedFanin)
            choice = breakTie(choice, b);
    }
    return choice;
}

int16_t partition_struct::breakTie(int16_t choice, int16_t candidate) const {
    const block_835_struct &c = blocks[choice];
    // The limit is a signed 10-bit field.
    const int limit = (c.faninLimit & 0x200) ? int(c.faninLimit) - 0x400 : int(c.faninLimit);
    // A current choice already at its fan-in limit gives way to the candidate. Otherwise the
    // smaller fan-in wins, and with equal fan-in the earlier block stays.
    if (int(c.faninCount()) >= limit)
        return candidate;
    return blocks[candidate].faninCount() < c.faninCount() ? candidate : choice;
}

int16_t partition_struct::placeInBestBlock(eqnset_struct &unit, uint16_t index) {
    const int16_t b = chooseBlock();
    if (b == -1)
        return -1;
    currentBlock = b;
    // The state is kept before addSignal changes the block; afterwards it could no longer serve as
    // the cycle's starting point.
    keepChange(uint16_t(b), blocks[b]);
    blocks[b].addSignal(*this, unit, index);
    return 1;
}

int16_t partition_struct::tryAddToBlock(uint16_t block, eqnset_struct &unit, uint16_t index) {
    block_835_struct &b = blocks[block];
    b.resetTrial();
    b.tryAdd(*this, unit);
    if (b.conflicts != 0)
        return -1;
    b.addSignal(*this, unit, index);
    return 1;
}

void partition_struct::keepChange(uint16_t block, const block_835_struct &before) {
    // Outside a cycle of moveOrSwap nothing is recorded. Within one, only the first state of each
    // block is stored, while the counter goes up with each change.
    if (!cycleOpen_)
        return;
    ++cycleChanges_;
    if (!cycleSaved_[block]) {
        cycleStart_[block] = before;
        cycleSaved_[block] = 1;
    }
}

int16_t partition_struct::moveOrSwap(uint16_t index) {
    // These flags come from the trial of the failing unit. Moves and swaps try other units and
    // overwrite them, so they are put back before each of the two attempts.
    std::vector<uint16_t> saved(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b)
        saved[b] = blocks[b].conflicts;
    auto restore = [&] {
        for (size_t b = 0; b < blocks.size(); ++b)
            blocks[b].conflicts = saved[b];
    };
    if (movesEnabled || swapsEnabled) {
        // A cycle depends only on the blocks and the units' fan-in: once one
        // changed neither, every further cycle would repeat it. The blocks a
        // cycle changed are compared with their state before it, as changes
        // may cancel out.
        auto faninTotal = [&] {
            uint32_t n = 0;
            for (const eqnset_struct &u : signals->units())
                n += u.fanin->count();
            return n;
        };
        // The destructor closes the recording on every way out, including the early returns on
        // success.
        struct Cycle {
            bool &open;
            ~Cycle() { open = false; }
        } cycle{cycleOpen_};
        cycleStart_.resize(blocks.size());
        for (uint16_t n = 0; n < blockCount; ++n) {
            cycleOpen_ = true;
            cycleChanges_ = 0;
            cycleSaved_.assign(blocks.size(), 0);
            const uint32_t fanin = faninTotal();
            restore();
            if (movesEnabled && moveSignals(index) == 1)
                return 1;
            restore();
            if (swapsEnabled && swapSignals(index) == 1)
                return 1;
            // The fan-in total is compared first; the blocks are looked at only if it is equal and
            // something was changed. With no recorded change and an equal total, the cycle counts
            // as the same and the loop ends before its limit of blockCount rounds.
            bool same = faninTotal() == fanin;
            for (size_t b = 0; same && cycleChanges_ != 0 && b < blocks.size(); ++b)
                same = !cycleSaved_[b] || blocks[b].samePlacement(cycleStart_[b]);
            if (same)
                break;
        }
    }
    // A block without flags here would look as if it accepted the failing unit, so the flags of
    // that unit's own trial return for the failure report.
    if (std::any_of(blocks.begin(), blocks.end(), [](const block_835_struct &b) { return b.conflicts == 0; }))
        restore();
    writePartPla();
    return -1;
}

void partition_struct::clearMarks() {
    for (eqnset_struct &u : signals->units()) {
        u.placed = 0;
        u.backtracked = 0;
    }
}

void partition_struct::recomputePriorities() {
    for (eqnset_struct &u : signals->units()) {
        // Input-only units keep a priority of 0, as they are not given one below.
        u.sort.sort1 = 0;
        if (!u.inputOnly())
            dbase->signalPriority(u);
    }
}

uint16_t partition_struct::addGndSetReset() {
    uint16_t count = 0;
    for (eqnset_struct &u : signals->units()) {
        const bool set = u.flags & eqnset_struct::kHasSet, reset = u.flags & eqnset_struct::kHasReset;
        // A register qualifies if it is clocked and misses set, reset or both.
        if ((set && reset) || !(u.flags & eqnset_struct::kClocked) || (u.flags & (0x4 | eqnset_struct::kInputOnly)))
            continue;
        const int16_t e = u.mainIndex();
        if (e == -1 || pinTable->useCount(e) == 0)
            continue;
        ++count;
        pe_struct *entryControl = pinTable->control(e);
        // The constant term goes into the pin table's control and into the unit's, so the two
        // views agree. Each added term raises the use count: a register missing both gains two
        // uses, yet counts once in the result.
        auto tie = [&](pe_struct::Ref ref, uint16_t bit) {
            pinTable->setUseCount(e, int16_t(pinTable->useCount(e) + 1));
            if (entryControl)
                entryControl->ref(ref) = {0, 1};
            u.control->ref(ref) = {0, 1};
            u.flags |= bit;
        };
        if (!set)
            tie(pe_struct::kSet, eqnset_struct::kHasSet);
        if (!reset)
            tie(pe_struct::kReset, eqnset_struct::kHasReset);
    }
    return count;
}

void partition_struct::listUnpartitioned(uint16_t index) {
    if (parsed->options.debugLevel == 0)
        return;
    std::string out = "\n";
    int names = 0;
    auto name = [&](int16_t e) {
        const char *n = pinTable->name(e);
        out += n ? n : "";
        out += ' ';
        ++names;
    };
    // The list starts at the failing unit, as the units before it in sorted order found a block in
    // this pass.
    for (uint16_t i = index; i < signals->count(); ++i) {
        const eqnset_struct &u = signals->unit(i);
        if (u.placed)
            continue;
        if (!u.inputOnly()) {
            if (u.buriedNode != -1)
                name(u.buriedNode);
            if (u.pin != -1) {
                if (u.buriedNode != -1)
                    out += "- pair ";
                name(u.pin);
                if (u.buriedNode != -1) {
                    out += '\n';
                    names = 0;
                }
            }
        }
        if (u.inputRegisterNode != -1)
            name(u.inputRegisterNode);
        if (names == 5) {
            out += '\n';
            names = 0;
        }
    }
    out += "\n-- Unpartitioned signals (excluding input only pins)\n";
    logText(out.c_str());
}

bool partition_struct::raiseAhead(uint16_t index) {
    eqnset_struct &failing = signals->unit(index);
    // The search goes backwards to the nearest unit not yet passed over, so the failing unit rises
    // as little as possible. If that unit has sort1 7 and sort2 3 and the failing one also has
    // sort1 7, its sort2 becomes 2; if sort2 is 0, its sort1 becomes 8.
    for (int j = int(index) - 1; j >= 0; --j) {
        eqnset_struct &ahead = signals->unit(uint16_t(j));
        if (ahead.backtracked)
            continue;
        // Equal priorities sort by SORT2; past a SORT2 of 0 the priority
        // itself goes one higher, so the unit still lands ahead.
        if (ahead.sort.sort1 == failing.sort.sort1 && ahead.sort.sort2 != 0)
            failing.sort.sort2 = uint16_t(ahead.sort.sort2 - 1);
        else
            failing.sort.sort1 = uint16_t(ahead.sort.sort1 + 1);
        // Each raise uses up one unit's mark until clearMarks, which bounds the number of passes
        // in a phase.
        ahead.backtracked = 1;
        return true;
    }
    return false;
}

} // namespace vosk
