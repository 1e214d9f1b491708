// Swaps of two placed units between two blocks: to make room for a unit that
// fits nowhere, and after a complete pass to lower the larger fan-in count
// of pairs of blocks. An exchange that does not stay is undone from a
// snapshot of the blocks it changed, taken before it, so no unit is ever
// left out. Most exchanges of a full design fail at their first add, on the
// fan-in alone; that is found out beforehand, without changing a block.
#include <algorithm>
#include <limits>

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

inline bool partition_struct::faninDecides(uint16_t block, const eqnset_struct &u, const eqnset_struct &v) const {
    return !faninGrew && (u.syncPts || (u.asyncPts && blocks[block].members.isAsync(u.id))) &&
           (v.syncPts || v.asyncPts);
}

int16_t partition_struct::exchange(uint16_t pId, uint16_t P, uint16_t qId, uint16_t Q, int16_t failing, bool larger) {
    eqnset_struct &p = unitById(pId), &q = unitById(qId);
    // q cannot join P even without p: the exchange would be undone at its
    // first add. The feasibility tests below change nothing either.
    if (faninTests_.on && faninDecides(P, p, q)) {
        leavingP_.keys(signals->count());
        if (leavingP_.exceeds(blocks[P].faninList, *p.fanin, p.fanin->count(), qId, *q.fanin, blocks[P].faninLimit))
            return -1;
    }
    // Nor p join Q without q (undone at the second add), with q's signals
    // of now: they are those it leaves with when its first add brings at
    // most one clock signal to its fan-in.
    auto pCannotJoinQ = [&](size_t released) {
        return faninTests_.on && faninDecides(Q, q, p) &&
               joiningQ_.exceeds(blocks.size(), Q, blocks[Q].faninList, *q.fanin, released, *p.fanin,
                                 blocks[Q].faninLimit);
    };
    const ClockTermFacts *qClock = clockTerm(q.term(pe_struct::kClock));
    const bool qGrowsByOne = q.term(pe_struct::kClock) == -1 || (qClock && qClock->faninBound <= 1);
    if (qGrowsByOne && pCannotJoinQ(q.fanin->count()))
        return -1;
    if (blocks[P].canSwap(*this, p, q) == -1 || blocks[Q].canSwap(*this, q, p) == -1)
        return -1;
    auto measure = [&] {
        const uint16_t a = blocks[P].faninCount(), b = blocks[Q].faninCount();
        return larger ? uint16_t(std::max(a, b)) : uint16_t(a + b);
    };
    const uint16_t before = measure();
    // Only appended to in the exchange: an undone one leaves them as they were.
    const uint16_t fp = p.fanin->count(), fq = q.fanin->count();
    const uint64_t vp = p.fanin->version(), vq = q.fanin->version();
    block_835_struct &savedP = scratch_[0], &savedQ = scratch_[1];
    savedP = blocks[P];
    bool qSaved = false;
    auto undo = [&] {
        blocks[P] = savedP;
        if (qSaved)
            blocks[Q] = savedQ;
        p.fanin->takeBack(fp, vp);
        q.fanin->takeBack(fq, vq);
        return int16_t(-1);
    };
    const uint16_t pAt = positionOf(pId), qAt = positionOf(qId);
    blocks[P].removeSignal(*this, p, pAt);
    if (tryAddToBlock(P, q, qAt) != 1)
        return undo();
    // Q has not changed yet; p cannot join it once q has left: undone the same.
    const bool grew = q.fanin->count() > fq;
    if (!qGrowsByOne && pCannotJoinQ(grew ? q.fanin->count() - 1u : q.fanin->count()))
        return undo();
    savedQ = blocks[Q];
    qSaved = true;
    faninGrew = grew;
    blocks[Q].removeSignal(*this, q, qAt);
    faninGrew = false;
    if (tryAddToBlock(Q, p, pAt) != 1)
        return undo();
    if (failing >= 0) {
        eqnset_struct &a = signals->unit(uint16_t(failing));
        if (tryAddToBlock(P, a, uint16_t(failing)) == 1 || tryAddToBlock(Q, a, uint16_t(failing)) == 1)
            return 1;
    }
    if (measure() > before)
        return undo();
    // The exchange stays.
    keepChange(P, savedP);
    keepChange(Q, savedQ);
    return -1;
}

int16_t partition_struct::swapPair(uint16_t failing, uint16_t p, uint16_t P, uint16_t q, uint16_t Q) {
    return exchange(p, P, q, Q, int16_t(failing), false);
}

void partition_struct::rebalancePair(uint16_t p, uint16_t P, uint16_t q, uint16_t Q) {
    exchange(p, P, q, Q, -1, true);
}

// Calls f(p, P, q, Q) for the member pairs of two blocks in the order of the
// walks: blocks by order, members from the last to the first, each walk
// stopping at its block's first kept member. f returns true to stop. A pair
// whose exchange would be refused by a fan-in test at its start changes
// nothing: q cannot join P without p, or p cannot join Q without q, since
// q alone uses too few of Q's signals. The walk passes such a pair over
// here, from compact unit data, and passes over a whole block Q when every
// member would be refused: while no pair is tried, P and Q keep their
// states, and each member of Q what it would bring to P.
// The tests pay where the blocks are full and cost where they seldom refuse
// (most exchanges then stay, and what they keep changes with every one):
// after its first FaninTests::kTrial tests a walk goes on with them only
// when at least a quarter refused. They never change what an exchange does.
template <class F> bool partition_struct::forEachExchange(const std::vector<uint16_t> &order, F f) {
    struct Tests {
        FaninTests &tests;
        ~Tests() { tests = FaninTests{}; }
    } reset{faninTests_};
    faninTests_ = FaninTests{};
    walkUnits_.resize(signals->count());
    for (const eqnset_struct &u : signals->units()) {
        const int16_t clock = u.term(pe_struct::kClock);
        const ClockTermFacts *facts = clockTerm(clock);
        walkUnits_[u.id] = {u.fanin.get(), u.syncPts != nullptr, u.asyncPts != nullptr,
                            clock == -1 || (facts && facts->faninBound <= 1)};
    }
    leavingP_.keys(walkUnits_.size());
    joiningQ_.keys(walkUnits_.size());
    constexpr int kUnknown = -2, kNoneRefusable = -1;
    std::vector<int> fewestOutside(blocks.size()); // by block Q: the least a member brings to P
    // By block Q, for its members the walk reaches (after its last kept
    // one): whether the fan-in test decides each one's going, and the most
    // signals one of them alone uses there. A list version stands for the
    // block's members too.
    struct QTail {
        uint64_t version = 0;
        bool allDecided = false;
        int mostOwn = 0;
    };
    std::vector<QTail> tails(blocks.size());
    auto tailOf = [&](uint16_t Q) -> const QTail & {
        const block_835_struct &c = blocks[Q];
        QTail &t = tails[Q];
        if (t.version != c.faninList.version()) {
            t = {c.faninList.version(), true, 0};
            const std::vector<memberList::Entry> &qs = c.members.entries();
            for (auto it = qs.rbegin(); it != qs.rend() && !it->kept; ++it) {
                const WalkUnit &wq = walkUnits_[it->unit];
                t.allDecided = t.allDecided && wq.growsByOne && wq.leavesDecided(*it);
                t.mostOwn = std::max(t.mostOwn, joiningQ_.ownSignals(it->unit, c.faninList, *wq.fanin));
            }
        }
        return t;
    };
    for (size_t i = 0; i < order.size(); ++i) {
        const uint16_t P = order[i];
        const block_835_struct &b = blocks[P];
        std::fill(fewestOutside.begin(), fewestOutside.end(), kUnknown);
        // The member lists change only where f is called.
        const std::vector<memberList::Entry> &ps = b.members.entries();
        for (int n = int(ps.size()) - 1; n >= 0; --n) {
            if (n >= int(ps.size()))
                continue;
            if (ps[size_t(n)].kept)
                break;
            for (size_t j = i + 1; j < order.size(); ++j) {
                const uint16_t Q = order[j];
                const std::vector<memberList::Entry> &qs = blocks[Q].members.entries();
                if (n >= int(ps.size()))
                    continue;
                // As faninDecides on p's side.
                const memberList::Entry &pe = ps[size_t(n)];
                const WalkUnit &wp = walkUnits_[pe.unit];
                const bool pLeaves = !faninGrew && wp.leavesDecided(pe);
                if (pLeaves && faninTests_.on) {
                    int &fewest = fewestOutside[Q];
                    if (fewest == kUnknown) {
                        fewest = std::numeric_limits<int>::max();
                        for (const memberList::Entry &qe : qs) {
                            const WalkUnit &wq = walkUnits_[qe.unit];
                            fewest =
                                std::min(fewest, wq.joinsDecided() ? leavingP_.outside(qe.unit, b.faninList, *wq.fanin)
                                                                   : kNoneRefusable);
                        }
                    }
                    if (fewest > leavingP_.roomAfter(b.faninList, *wp.fanin, wp.fanin->count(), b.faninLimit))
                        continue;
                }
                // What p lacks of Q's room, while neither changes.
                constexpr int kNotYet = std::numeric_limits<int>::min();
                int shortfall = kNotYet;
                if (!faninGrew && wp.joinsDecided()) {
                    const block_835_struct &c = blocks[Q];
                    const QTail &tail = tailOf(Q);
                    if (tail.allDecided) {
                        shortfall = joiningQ_.shortfall(blocks.size(), Q, c.faninList, *wp.fanin, c.faninLimit);
                        if (shortfall > tail.mostOwn)
                            continue;
                    }
                }
                for (int m = int(qs.size()) - 1; m >= 0; --m) {
                    if (m >= int(qs.size()) || n >= int(ps.size()))
                        continue;
                    const memberList::Entry &qm = qs[size_t(m)];
                    if (qm.kept)
                        break;
                    const memberList::Entry &pm = ps[size_t(n)];
                    const uint16_t qId = qm.unit;
                    const WalkUnit &wu = walkUnits_[pm.unit], &wq = walkUnits_[qId];
                    // As faninDecides and the first test of exchange.
                    if (faninTests_.on && !faninGrew && wu.leavesDecided(pm) && wq.joinsDecided()) {
                        const bool refused =
                            leavingP_.exceeds(b.faninList, *wu.fanin, wu.fanin->count(), qId, *wq.fanin, b.faninLimit);
                        faninTests_.note(refused);
                        if (refused)
                            continue;
                    }
                    // As faninDecides the other way and exchange's second test:
                    // q's going cannot free enough of Q for p.
                    if (!faninGrew && wq.growsByOne && wq.leavesDecided(qm) && wu.joinsDecided()) {
                        const block_835_struct &c = blocks[Q];
                        if (shortfall == kNotYet)
                            shortfall = joiningQ_.shortfall(blocks.size(), Q, c.faninList, *wu.fanin, c.faninLimit);
                        if (shortfall > 0 && joiningQ_.ownSignals(qId, c.faninList, *wq.fanin) < shortfall)
                            continue;
                    }
                    std::fill(fewestOutside.begin(), fewestOutside.end(), kUnknown);
                    shortfall = kNotYet;
                    if (f(pm.unit, P, qId, Q))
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
