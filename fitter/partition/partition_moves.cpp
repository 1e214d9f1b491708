// Moves of placed units between blocks: making room for a unit that fits
// nowhere, and the fan-in reduction after a complete pass.
#include <algorithm>

#include "fitter/partition/partition.h"

namespace vosk {

void partition_struct::fillBlockOrder() {
    blockOrder.resize(blockCount);
    for (uint16_t b = 0; b < blockCount; ++b)
        blockOrder[b] = {int16_t(block_struct::conflictCount(blocks[b].conflicts)), b};
    std::stable_sort(blockOrder.begin(), blockOrder.end(),
                     [](const BlockOrderEntry &x, const BlockOrderEntry &y) { return x.key < y.key; });
}

// Only which blocks take the member, and what those share with it, counts
// here: the conflict words the trials leave are put back before the swaps
// read them. Nearly every block refuses a member of a full design on its
// fan-in, which the whole trial tests last; that test comes first where the
// rest of the trial could report nothing (no set or reset term to compare,
// a sound clock term).
void partition_struct::trialForMove(eqnset_struct &u) {
    const int16_t clock = u.term(pe_struct::kClock);
    const bool quiet = swapsEnabled && (u.syncPts || u.asyncPts) && u.term(pe_struct::kSet) == -1 &&
                       u.term(pe_struct::kReset) == -1 && (clock == -1 || clockTerm(clock));
    if (!quiet) {
        trialAllBlocks(u);
        return;
    }
    for (block_835_struct &b : blocks) {
        b.resetTrial();
        uint16_t shared = 0;
        const bool comparesTerms = b.resetTable.idAt(0) != -1 && b.setTable.idAt(0) != -1;
        if (!comparesTerms &&
            b.faninList.lacksMoreThan(*u.fanin, int(b.faninLimit) - int(b.faninList.count()), shared))
            b.conflicts = kConflictFanin;
        else
            b.tryAdd(*this, u);
    }
}

int16_t partition_struct::moveSignals(uint16_t failing) {
    fillBlockOrder();
    const std::vector<BlockOrderEntry> order = blockOrder;
    for (const BlockOrderEntry &entry : order) {
        const uint16_t b = entry.block;
        for (int n = int(blocks[b].members.count()) - 1; n >= 0; --n) {
            if (n >= int(blocks[b].members.count()) || blocks[b].members.isKept(uint16_t(n)))
                continue;
            const uint16_t id = blocks[b].members.at(uint16_t(n)).unit;
            eqnset_struct &u = unitById(id);
            const uint16_t f = u.fanin->count();
            trialForMove(u);
            blocks[b].exclude();
            if (placeInBestBlock(u, positionOf(id)) != 1)
                continue;
            faninGrew = u.fanin->count() > f;
            keepChange(b, blocks[b]);
            blocks[b].removeSignal(*this, u, positionOf(id));
            faninGrew = false;
            eqnset_struct &a = signals->unit(failing);
            trialAllBlocks(a);
            if (placeInBestBlock(a, failing) == 1)
                return 1;
        }
    }
    return -1;
}

void partition_struct::reduceFanins() {
    for (uint16_t i = 0; i < blockCount; ++i)
        for (int n = int(blocks[i].members.count()) - 1; n >= 0; --n) {
            if (n >= int(blocks[i].members.count()) || blocks[i].members.isKept(uint16_t(n)))
                continue;
            relocateForFanin(blocks[i].members.at(uint16_t(n)).unit, i);
        }
}

int16_t partition_struct::relocateForFanin(uint16_t unitId, uint16_t i) {
    eqnset_struct &u = unitById(unitId);
    const uint16_t index = positionOf(unitId);
    const uint16_t f = u.fanin->count();
    trialAllBlocks(u);
    blocks[i].exclude();
    const int16_t j = chooseBlock();
    if (j == -1)
        return -1;
    const uint16_t g = std::max(blocks[i].faninCount(), blocks[j].faninCount());
    scratch_[0] = blocks[j];
    blocks[j].addSignal(*this, u, index);
    if (std::max(blocks[i].faninCount(), blocks[j].faninCount()) < g) {
        faninGrew = u.fanin->count() > f;
        blocks[i].removeSignal(*this, u, index);
        faninGrew = false;
    } else {
        // Taken back exactly as it was.
        blocks[j] = scratch_[0];
        u.fanin->truncate(f);
    }
    return 1;
}

} // namespace vosk
