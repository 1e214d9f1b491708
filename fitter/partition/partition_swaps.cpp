// Swaps of two placed units between two blocks: to make room for a unit that
// fits nowhere, and after a complete pass to lower the larger fan-in count
// of pairs of blocks. An exchange that does not stay is undone from a
// snapshot of both blocks taken before it, so no unit is ever left out.
#include <algorithm>

#include "fitter/partition/partition.h"

namespace vosk {

namespace {

bool usesProductTerms(const eqnset_struct &u) {
    auto some = [](const prdterm_struct *r) { return r && (r->clusters != 0 || r->singles != 0); };
    return some(u.syncPts.get()) || some(u.asyncPts.get());
}

const block_eqn_rhs &equationOf(const std::unique_ptr<eqn_literal_struct> &e) {
    static const block_eqn_rhs none;
    return e ? e->rhs : none;
}

const pinlist_eqn &partnerOf(const std::unique_ptr<eqn_literal_struct> &e) {
    static const pinlist_eqn none;
    return e ? e->partner : none;
}

} // namespace

int block_835_struct::canSwap(const partition_struct &, const eqnset_struct &u, const eqnset_struct &v) const {
    constexpr int kFails = -1, kFits = 1;
    const bool uRegistered = u.flags & eqnset_struct::kClocked, vRegistered = v.flags & eqnset_struct::kClocked;
    // 1, 2. Macrocells and I/O pins.
    if (macrocellExchange(u.inputRegisterNode != -1, v.inputRegisterNode != -1, usesProductTerms(u),
                          usesProductTerms(v)) == -1)
        return kFails;
    if (ioPinExchange(u.pin != -1, v.pin != -1) == -1)
        return kFails;
    // 3. Register clocks.
    const int16_t uClock = u.term(pe_struct::kClock), vClock = v.term(pe_struct::kClock);
    auto clockBlocked = [&] {
        const pinlist_eqn &forbidden = partnerOf(v.clockEqns->macrocell);
        return !clockTable.roomAfterExchange(uClock, vClock) &&
               clockTable.holdsAfterExchange(equationOf(u.clockEqns->macrocell), forbidden.pin, forbidden.polarity);
    };
    if (v.clockEqns && vRegistered && v.control->nonGlobalClock == 0 && u.clockEqns && uRegistered && clockBlocked())
        return kFails;
    // 4. Input-register clocks.
    if (v.flags & eqnset_struct::kInputRegisterClock) {
        if (!u.inputRegisterControls || !v.inputRegisterControls)
            return kFails;
        const pinlist_eqn &forbidden = v.clockEqns ? partnerOf(v.clockEqns->inputRegister) : pinlist_eqn{};
        const block_eqn_rhs &leaving = u.clockEqns ? equationOf(u.clockEqns->inputRegister) : block_eqn_rhs{};
        if (!clockTable.roomAfterExchange(u.inputRegisterControls->clock.term, v.inputRegisterControls->clock.term) &&
            clockTable.holdsAfterExchange(leaving, forbidden.pin, forbidden.polarity))
            return kFails;
    }
    // 5. How u sits in the block.
    const int16_t at = members.findPinOrNode(u.pin, u.buriedNode);
    const bool async = at != -1 && members.at(uint16_t(at)).async;
    const int16_t vSet = v.term(pe_struct::kSet), vReset = v.term(pe_struct::kReset);
    const bool neitherGnd = vSet != 0 && vReset != 0;
    // The end of the set/reset rules: room for v's clock, v's clock on the
    // block's second or third clock pin, or no forbidden partner left.
    auto clockRule = [&] {
        if (!u.clockEqns || !v.clockEqns)
            return kFails;
        if (!vRegistered)
            return kFits;
        const int16_t pin = equationOf(v.clockEqns->macrocell).pin;
        const bool secondOrThird =
            (clockPins.size() > 1 && pin == clockPins[1]) || (clockPins.size() > 2 && pin == clockPins[2]);
        const pinlist_eqn &forbidden = partnerOf(v.clockEqns->macrocell);
        if (clockTable.roomAfterExchange(uClock, vClock) || secondOrThird ||
            !clockTable.holdsAfterExchange(equationOf(u.clockEqns->macrocell), forbidden.pin, forbidden.polarity))
            return kFits;
        return kFails;
    };
    const prdterm_struct *uRec = nullptr, *vRec = nullptr;
    if (v.control->nonGlobalClock == 1) {
        // 6. v's clock needs a product term: v goes in asynchronously.
        uRec = async ? u.asyncPts.get() : u.syncPts.get();
        if (!uRec || !v.asyncPts || clusterExchange(uRec->clusters, v.asyncPts->clusters) == -1)
            return kFails;
        vRec = v.asyncPts.get();
    } else {
        // 7. v's clock is global, or v is no register.
        if (async) {
            const bool noRoom =
                (vSet != -1 && !resetTable.roomAfterExchange(-1, vSet) && !setTable.roomAfterExchange(-1, vSet)) ||
                (vReset != -1 && !setTable.roomAfterExchange(-1, vReset) && !resetTable.roomAfterExchange(-1, vReset));
            if (noRoom) {
                if (neitherGnd)
                    return kFits;
                if (!u.asyncPts || !v.asyncPts || clusterExchange(u.asyncPts->clusters, v.asyncPts->clusters) == -1 ||
                    ptRecordExchange(*u.asyncPts, *v.asyncPts) == -1)
                    return kFails;
                return clockRule();
            }
            uRec = u.asyncPts.get();
            if (!uRec)
                return kFails;
        } else {
            const int16_t uSet = u.term(pe_struct::kSet), uReset = u.term(pe_struct::kReset);
            const bool holds =
                (vSet != -1 && !resetTable.roomAfterExchange(uSet, vSet) && !setTable.roomAfterExchange(uSet, vSet)) ||
                (vReset != -1 && !setTable.roomAfterExchange(uReset, vReset) &&
                 !resetTable.roomAfterExchange(uReset, vReset));
            if (holds) {
                if (neitherGnd)
                    return kFits;
                if (!u.syncPts || !v.asyncPts || clusterExchange(u.syncPts->clusters, v.asyncPts->clusters) == -1 ||
                    ptRecordExchange(*u.syncPts, *v.asyncPts) == -1)
                    return kFails;
                if (vRegistered && !uRegistered)
                    return kFails;
                return clockRule();
            }
            uRec = u.syncPts.get();
            if (!uRec)
                return kFails;
        }
        if (!v.syncPts || clusterExchange(uRec->clusters, v.syncPts->clusters) == -1)
            return kFails;
        vRec = v.syncPts.get();
    }
    // 8. Single product terms.
    return ptRecordExchange(*uRec, *vRec) == -1 ? kFails : kFits;
}

int16_t partition_struct::exchange(uint16_t pId, uint16_t P, uint16_t qId, uint16_t Q, int16_t failing, bool larger) {
    eqnset_struct &p = unitById(pId), &q = unitById(qId);
    if (blocks[P].canSwap(*this, p, q) == -1 || blocks[Q].canSwap(*this, q, p) == -1)
        return -1;
    auto measure = [&] {
        const uint16_t a = blocks[P].faninCount(), b = blocks[Q].faninCount();
        return larger ? uint16_t(std::max(a, b)) : uint16_t(a + b);
    };
    const uint16_t before = measure();
    const uint16_t fp = p.fanin->count(), fq = q.fanin->count();
    scratch_[0] = blocks[P];
    scratch_[1] = blocks[Q];
    auto undo = [&] {
        blocks[P] = scratch_[0];
        blocks[Q] = scratch_[1];
        p.fanin->truncate(fp);
        q.fanin->truncate(fq);
        return int16_t(-1);
    };
    const uint16_t pAt = positionOf(pId), qAt = positionOf(qId);
    blocks[P].removeSignal(*this, p, pAt);
    if (tryAddToBlock(P, q, qAt) != 1)
        return undo();
    faninGrew = q.fanin->count() > fq;
    blocks[Q].removeSignal(*this, q, qAt);
    faninGrew = false;
    if (tryAddToBlock(Q, p, pAt) != 1)
        return undo();
    if (failing >= 0) {
        eqnset_struct &a = signals->unit(uint16_t(failing));
        if (tryAddToBlock(P, a, uint16_t(failing)) == 1 || tryAddToBlock(Q, a, uint16_t(failing)) == 1)
            return 1;
    }
    if (measure() <= before)
        return -1; // the exchange stays
    return undo();
}

int16_t partition_struct::swapPair(uint16_t failing, uint16_t p, uint16_t P, uint16_t q, uint16_t Q) {
    return exchange(p, P, q, Q, int16_t(failing), false);
}

void partition_struct::rebalancePair(uint16_t p, uint16_t P, uint16_t q, uint16_t Q) {
    exchange(p, P, q, Q, -1, true);
}

// Calls f(p, P, q, Q) for the member pairs of two blocks in the order of the
// walks: blocks by order, members from the last to the first, each walk
// stopping at its block's first kept member. f returns true to stop.
template <class F> bool partition_struct::forEachExchange(const std::vector<uint16_t> &order, F f) {
    for (size_t i = 0; i < order.size(); ++i) {
        const uint16_t P = order[i];
        for (int n = int(blocks[P].members.count()) - 1; n >= 0; --n) {
            if (n >= int(blocks[P].members.count()))
                continue;
            if (blocks[P].members.isKept(uint16_t(n)))
                break;
            for (size_t j = i + 1; j < order.size(); ++j) {
                const uint16_t Q = order[j];
                for (int m = int(blocks[Q].members.count()) - 1; m >= 0; --m) {
                    if (m >= int(blocks[Q].members.count()) || n >= int(blocks[P].members.count()))
                        continue;
                    if (blocks[Q].members.isKept(uint16_t(m)))
                        break;
                    if (f(blocks[P].members.at(uint16_t(n)).unit, P, blocks[Q].members.at(uint16_t(m)).unit, Q))
                        return true;
                }
            }
        }
    }
    return false;
}

int16_t partition_struct::swapSignals(uint16_t failing) {
    fillBlockOrder();
    std::vector<uint16_t> order;
    for (const BlockOrderEntry &e : blockOrder)
        order.push_back(e.block);
    const bool placed = forEachExchange(
        order, [&](uint16_t p, uint16_t P, uint16_t q, uint16_t Q) { return swapPair(failing, p, P, q, Q) == 1; });
    return placed ? 1 : -1;
}

void partition_struct::rebalanceSwaps() {
    std::vector<uint16_t> order(blockCount);
    for (uint16_t b = 0; b < blockCount; ++b)
        order[b] = b;
    forEachExchange(order, [&](uint16_t p, uint16_t P, uint16_t q, uint16_t Q) {
        rebalancePair(p, P, q, Q);
        return false;
    });
}

} // namespace vosk
