// The one-signal allocation: the new signal's request walks its reach and
// takes free clusters and XOR groups; where it takes or disturbs what a placed
// signal holds, that signal gets a request of its own, pushed on a chain and
// served (depth first) before the request below goes on. A request that stays
// short tries one exchange with a neighbour, then gives back what it took;
// the request below repairs the position it had disturbed.
//
// A macrocell is never on the chain twice, so the chain lives in the block's
// clusterChain (capacity: the macrocell count) and a call allocates nothing.
// A signal may come back on the chain after leaving it; the push bound keeps
// such a call finite and sends it to the full re-allocation.

#include "fitter/placeroute/model/cluster_allocation.h"

#include <algorithm>
#include <cstdio>

namespace vosk {

namespace {
// The subtraction runs in int and is narrowed back to the 16-bit counters. It does not stop at
// zero: 3 terms missing and a cluster of 5 give -2, so callers test for covered with <= 0 and not
// with == 0.
int16_t minus(int16_t value, int amount) {
    return static_cast<int16_t>(value - amount);
}
} // namespace

// Gives -1 both for a position outside the offset list (a cursor still at -1, or past the end) and
// for an offset that leaves the block: macrocell 1 with offset -2 would be cell -1. Callers need
// only the one test.
int ClusterAllocator::positionCell(const ClusterRequest &r, int position) {
    const std::vector<int16_t> &list = offsets(r);
    if (position < 0 || static_cast<size_t>(position) >= list.size())
        return -1;
    const int h = r.macrocell + list[static_cast<size_t>(position)];
    return h < 0 || h >= cells() ? -1 : h;
}

// A value in range returns before the reporter is involved; otherwise the result is whatever
// rangeCheck returns, and callers skip the slot access when that is true.
bool ClusterAllocator::outside(int value, const char *tag) {
    if (value >= 0 && value < cells())
        return false;
    return reporter_.rangeCheck(true, value, 0, cells(), ENGINE_ERROR, tag);
}

bool ClusterAllocator::outsideNumbered(int value, const char *prefix, int tagArg) {
    if (value >= 0 && value < cells())
        return false;
    // snprintf cuts a tag that would not fit in the 48 bytes, so a long prefix shortens the
    // message and cannot overrun the buffer.
    char tag[48];
    std::snprintf(tag, sizeof tag, "%s[%d]", prefix, tagArg);
    return reporter_.rangeCheck(true, value, 0, cells(), ENGINE_ERROR, tag);
}

// Linear search by macrocell; a macrocell has at most one request on the chain, so the first match
// is the only one. The pointer goes into the chain itself and must not be kept once that entry is
// popped.
ClusterRequest *ClusterAllocator::chainRequestOf(int macrocell) {
    for (ClusterRequest &q : block_.clusterChain)
        if (q.macrocell == macrocell)
            return &q;
    return nullptr;
}

// False has two meanings: the macrocell already has a request, or the push limit is reached. Only
// the second sets boundHit_, which is how serveHead and the main loop tell that the whole call
// must stop.
bool ClusterAllocator::pushRequest(int macrocell) {
    if (chainRequestOf(macrocell) != nullptr)
        return false;
    if (pushes_ >= pushLimit_) {
        boundHit_ = true;
        return false;
    }
    ++pushes_;
    ClusterRequest q;
    initRequest(q, slot(macrocell).signal, macrocell);
    // serveHead advances the cursor before using it, so -1 makes the walk begin at position 0.
    q.cursor = -1;
    block_.clusterChain.push_back(q);
    return true;
}

// A group can go along with its cluster when it is free or merely adds to somebody's logic. One
// that feeds the XOR gate (xorAsLogic 0) or forms a signal's only terms (xorAdded 0) has to stay.
bool ClusterAllocator::groupMovable(int k) {
    const MacrocellSlot &s = slot(k);
    return s.clusterOwner2 == -1 || (s.xorAsLogic == 1 && s.xorAdded == 1);
}

void ClusterAllocator::releaseGroup(int k) {
    MacrocellSlot &s = slot(k);
    s.clusterOwner2 = -1, s.xorAsLogic = 0, s.xorAdded = 0;
}

// Overwrites the group's owner without checking it, so the caller decides first that the group is
// free or may be taken. The settled copy is left alone, which lets giveBack undo this later.
void ClusterAllocator::takeAsAddedLogic(ClusterRequest &r, int h) {
    MacrocellSlot &s = slot(h);
    s.clusterOwner2 = r.macrocell, s.xorAsLogic = 1, s.xorAdded = 1;
    r.ptsMissing = minus(r.ptsMissing, s.cluster2Pts);
}

void ClusterAllocator::restoreFromSaved() {
    for (int k = 0; k < cells(); ++k) {
        MacrocellSlot &s = slot(k);
        s.clusterOwner1 = s.saved[0], s.clusterOwner2 = s.saved[1];
        s.xorAsLogic = s.saved[2], s.xorAdded = s.saved[3];
        // The settled copy is reset too; otherwise a later giveBack or repairPosition would bring
        // back an owner from the abandoned attempt.
        s.settled = s.saved;
    }
}

// An XOR group added to the logic terms of another macrocell than the
// cluster's owner: the two go together again.
void ClusterAllocator::addedLogicRule(int h) {
    MacrocellSlot &s = slot(h);
    if (s.clusterOwner2 == -1 || s.xorAsLogic != 1 || s.xorAdded != 1 || s.clusterOwner2 == s.clusterOwner1)
        return;
    const int16_t group = s.clusterOwner2;
    // If the cluster's owner is still being served, it keeps the cluster and the group is freed,
    // but settled[0] now names the group's owner, so the cluster falls to that owner should the
    // served request give it back. If the owner is not on the chain, the cluster moves to the
    // group's owner at once.
    if (s.clusterOwner1 != -1 && chainRequestOf(s.clusterOwner1) != nullptr) {
        s.settled[0] = group;
        releaseGroup(h);
    } else {
        s.clusterOwner1 = group;
        s.settled[0] = group;
    }
}

// Works out whether q can be covered from clusters and groups it owns or finds free, leaving out
// cell h. With test set it only counts; otherwise a successful count is followed by a second walk
// that takes the free ones. Needing 8 with one own cluster of 5 and one free cluster of 5 leaves 8
// - 5 - 5 = -2, which is covered.
bool ClusterAllocator::coverWithout(ClusterRequest &r, ClusterRequest &q, int h, bool test, int extra) {
    const int qm = q.macrocell;
    const std::vector<int16_t> &list = offsets(q);
    int e = q.ptsNeeded - extra;
    for (size_t j = 0; j < list.size() && e > 0; ++j) {
        const int k = qm + list[j];
        if (k < 0 || k >= cells() || k == h)
            continue;
        const MacrocellSlot &s = slot(k);
        if (s.clusterOwner1 == qm && e > 0)
            e -= clusterSize(k);
        if (s.clusterOwner2 == qm && s.xorAsLogic == 1 && e > 0)
            e -= s.cluster2Pts;
        if (s.clusterOwner1 == -1 && e > 0)
            e -= clusterSize(k);
        // A free group counts only where the cluster beside it is free or q's own. Taking it next
        // to another signal's cluster would split the pair that addedLogicRule puts back together.
        if (s.clusterOwner2 == -1 && (s.clusterOwner1 == -1 || s.clusterOwner1 == qm) && e > 0)
            e -= s.cluster2Pts;
    }
    if (test)
        return e <= 0;
    // No slot has been changed yet, so refusing here has no side effects. The cluster at h must
    // also cover all that r misses: a size of 5 against 6 missing is refused even if q could do
    // without it.
    if (e > 0 || clusterSize(h) < r.ptsMissing)
        return false;
    // Repeats the walk in the same order, now marking what it uses, and stops as soon as the need
    // is met so that no further free clusters are tied up.
    int f = q.ptsNeeded;
    for (size_t j = 0; j < list.size() && f > 0; ++j) {
        const int k = qm + list[j];
        if (k < 0 || k >= cells() || k == h)
            continue;
        MacrocellSlot &s = slot(k);
        if (s.clusterOwner1 == qm && f > 0)
            f -= clusterSize(k);
        if (s.clusterOwner2 == qm && s.xorAsLogic == 1 && f > 0)
            f -= s.cluster2Pts;
        if (s.clusterOwner1 == -1 && f > 0) {
            s.clusterOwner1 = static_cast<int16_t>(qm);
            f -= clusterSize(k);
        }
        if (s.clusterOwner2 == -1 && (s.clusterOwner1 == -1 || s.clusterOwner1 == qm) && f > 0) {
            s.clusterOwner2 = static_cast<int16_t>(qm), s.xorAsLogic = 1;
            // A group of 2 terms for a need of 5 is an addition to other terms (1); for a need of
            // 2 it is enough alone (0), and groupMovable then treats it as fixed.
            s.xorAdded = s.cluster2Pts < q.ptsNeeded ? 1 : 0;
            f -= s.cluster2Pts;
        }
    }
    if (f <= 0)
        q.ptsMissing = 0;
    return true;
}

// Moves the cluster at h from x, whose request q waits on the chain, to r. Between equal block
// styles it does so only if q can be covered elsewhere. A style 20 request takes from a style 21
// one only if it cannot cover itself without h. In the remaining case q goes short and has to make
// up the loss when its turn comes.
void ClusterAllocator::takeCluster(int x, ClusterRequest &r, ClusterRequest &q, int h) {
    if (outsideNumbered(h, "CCnd", h))
        return;
    MacrocellSlot &s = slot(h);
    if (s.signal == nullptr) {
        reporter_.engineMessagef(ENGINE_ERROR, "CRS[%d]", h);
        return;
    }
    if (s.signal->blockStyle != 20 && s.signal->blockStyle != 21) {
        reporter_.engineMessagef(ENGINE_ERROR, "PSS[%s:%d]", s.signal->nameText(), s.signal->blockStyle);
        return;
    }
    // A request without a signal is treated as style 21 in this comparison.
    const int16_t qMode = q.signal != nullptr ? q.signal->blockStyle : 21;
    const int16_t rMode = r.signal != nullptr ? r.signal->blockStyle : 21;
    bool qCovered = false;
    if (qMode == rMode) {
        if (!coverWithout(r, q, h, false, 0))
            return;
        qCovered = true;
    } else if (qMode == 21 && rMode == 20 && coverWithout(r, r, h, true, 0)) {
        return;
    }
    if (s.clusterOwner1 != x) {
        reporter_.engineMessagef(ENGINE_ERROR, "C!N[%d:%d]", h, x);
        return;
    }
    const int size = clusterSize(h);
    // A surplus is dropped before the loss is added: q at -2 losing a cluster of 5 becomes 5
    // short, not 3. The min further down then caps the figure at what q needs in total.
    if (!qCovered)
        q.ptsMissing = static_cast<int16_t>(std::max<int16_t>(q.ptsMissing, 0) + size);
    r.ptsMissing = minus(r.ptsMissing, size);
    s.clusterOwner1 = r.macrocell;
    // A group that was adding to x's logic loses its place along with the cluster. It is freed
    // here, before the last test of this method, so that r can pick it up if still short.
    if (s.xorAsLogic == 1 && s.xorAdded == 1) {
        if (s.clusterOwner2 == x) {
            releaseGroup(h);
            if (!qCovered)
                q.ptsMissing = static_cast<int16_t>(q.ptsMissing + s.cluster2Pts);
        } else if (s.clusterOwner2 != -1) {
            reporter_.engineMessagef(ENGINE_ERROR, "NDCL[%s:%d:%d]", r.signal ? r.signal->nameText() : "", h,
                                     s.clusterOwner2);
        }
    }
    q.ptsMissing = std::min(q.ptsMissing, q.ptsNeeded);
    if (r.ptsMissing > 0 && s.clusterOwner2 == -1)
        takeAsAddedLogic(r, h);
}

// Looks for a cell c1 in r's reach held by a neighbour y, and a cell c2 in y's reach held by r,
// and exchanges their clusters if both signals end up covered. The first pair that works is taken
// and the search ends; if none works, no slot is changed.
void ClusterAllocator::swapClusterForRequest(ClusterRequest &r) {
    if (recountRequest(r, true))
        return;
    if (r.ptsMissing <= 0)
        reporter_.engineMessagef(ENGINE_ERROR, "FP()[%s:%d]", r.signal ? r.signal->nameText() : "", r.xorMissing);
    const int rm = r.macrocell;
    for (int16_t d : offsets(r)) {
        const int c1 = rm + d;
        if (c1 < 0 || c1 >= cells())
            continue;
        const int y = slot(c1).clusterOwner1;
        if (y == -1 || y == rm || outsideNumbered(y, "CS", c1))
            continue;
        if (slot(y).signal == nullptr) {
            reporter_.engineMessagef(ENGINE_ERROR, "CSNS[%d]", y);
            continue;
        }
        ClusterRequest neighbour;
        initRequest(neighbour, slot(y).signal, y);
        // A neighbour that is short already has nothing to spare and is passed over.
        if (!recountRequest(neighbour, true))
            continue;
        for (int16_t dy : offsets(neighbour)) {
            const int c2 = y + dy;
            if (c2 < 0 || c2 >= cells() || slot(c2).clusterOwner1 != rm)
                continue;
            int a = clusterSize(c1), b = clusterSize(c2);
            const bool move1 = groupMovable(c1), move2 = groupMovable(c2);
            // A lone movable group counts against the party that would lose
            // it, for this pair only.
            int rMissing = r.ptsMissing, yMissing = neighbour.ptsMissing;
            // When both groups can move they travel with their clusters, so each side's size
            // includes its group.
            if (move1 && move2) {
                a += slot(c1).cluster2Pts;
                b += slot(c2).cluster2Pts;
            } else {
                if (move2)
                    rMissing += slot(c2).cluster2Pts;
                if (move1)
                    yMissing += slot(c1).cluster2Pts;
            }
            // Each side loses its own cluster and gains the other. With r missing 1, a = 6 and b =
            // 4, r ends at 1 + 4 - 6 = -1; a neighbour at -2 ends at -2 + 6 - 4 = 0, and the pair
            // is accepted. A neighbour at -1 would end at 1, and the pair is skipped.
            if (rMissing + b - a > 0 || yMissing + a - b > 0)
                continue;
            MacrocellSlot &s1 = slot(c1), &s2 = slot(c2);
            if (s1.clusterOwner1 != y || s2.clusterOwner1 != rm)
                reporter_.engineMessagef(ENGINE_ERROR, "CSOwn[%s:%d|:%s:%d]", r.signal ? r.signal->nameText() : "",
                                         s2.clusterOwner1, neighbour.signal->nameText(), s1.clusterOwner1);
            s1.clusterOwner1 = static_cast<int16_t>(rm);
            s2.clusterOwner1 = static_cast<int16_t>(y);
            // Both groups are freed before either signal is counted again, and each signal then
            // takes the group beside its new cluster only if it is still short. A group that is
            // not needed stays free.
            if (move1 && move2) {
                releaseGroup(c1);
                releaseGroup(c2);
                if (!recountRequest(r, true) && r.ptsMissing > 0)
                    takeAsAddedLogic(r, c1);
                if (!recountRequest(neighbour, true) && neighbour.ptsMissing > 0)
                    takeAsAddedLogic(neighbour, c2);
            } else {
                // Here the groups do not travel: one that added to the old owner's logic is freed,
                // not handed on. Its terms were already charged to the losing side in rMissing or
                // yMissing.
                if (s1.xorAdded == 1) {
                    if (s1.clusterOwner2 == y)
                        releaseGroup(c1);
                    else
                        reporter_.engineMessagef(ENGINE_ERROR, "SwErU[%d:%d]", c1, s1.clusterOwner2);
                }
                if (s2.xorAdded == 1) {
                    if (s2.clusterOwner2 == rm)
                        releaseGroup(c2);
                    else
                        reporter_.engineMessagef(ENGINE_ERROR, "SwErT[%d:%d]", c2, s2.clusterOwner2);
                }
            }
            // The exchange answers for product terms only: XOR terms that R
            // missed before are still missing.
            recountRequest(r, true);
            recountRequest(neighbour, true);
            if (r.ptsMissing > 0 || neighbour.ptsMissing > 0)
                reporter_.engineMessagef(ENGINE_ERROR, "PTSWP![%s:%d:%d:%d|%s:%d:%d:%d]",
                                         r.signal ? r.signal->nameText() : "", rm, r.ptsMissing, r.xorMissing,
                                         neighbour.signal->nameText(), y, neighbour.ptsMissing, neighbour.xorMissing);
            return;
        }
    }
}

// One position of the head's reach; false when the request turned out
// covered (serving stops). pushed: a displaced signal's request is the new
// head.
bool ClusterAllocator::handlePosition(ClusterRequest &r, bool &pushed) {
    if (recountRequest(r, true))
        return false;
    // The steps below subtract what position h supplies, including a cluster r already owns there,
    // so they need these counters and not the whole-list ones.
    recountRequest(r, false);
    const int m = r.macrocell;
    const int h = positionCell(r, r.cursor);
    if (h < 0)
        return true;
    MacrocellSlot &s = slot(h);
    if (h == m) {
        // The own XOR group for the gate.
        if (r.xorNeeded > 0 && r.xorMissing > 0) {
            // A gate group that r already holds passes the same test, so its terms are counted
            // again after the recount above.
            if (s.clusterOwner2 == -1 || (s.clusterOwner2 == m && s.xorAsLogic == 0)) {
                s.clusterOwner2 = static_cast<int16_t>(m), s.xorAsLogic = 0, s.xorAdded = 0;
                r.xorMissing = minus(r.xorMissing, s.cluster2Pts);
            } else if (!outside(s.clusterOwner2, "nRngX")) {
                const int x = s.clusterOwner2;
                if (ClusterRequest *q = chainRequestOf(x)) {
                    q->ptsMissing =
                        std::min<int16_t>(static_cast<int16_t>(q->ptsMissing + slot(x).cluster2Pts), q->ptsNeeded);
                } else {
                    // The group's user is not on the chain, so it can be displaced: r takes the
                    // group first, then x gets its own request to replace the lost terms. The
                    // method returns at once because r is no longer the head.
                    s.clusterOwner2 = static_cast<int16_t>(m), s.xorAsLogic = 0, s.xorAdded = 0;
                    r.xorMissing = minus(r.xorMissing, s.cluster2Pts);
                    pushed = pushRequest(x);
                    return true;
                }
            }
        }
        // The own XOR group as the signal's only terms.
        if (s.cluster2Pts >= r.ptsNeeded) {
            if (s.clusterOwner2 == -1 && r.ptsMissing > 0) {
                s.clusterOwner2 = static_cast<int16_t>(m), s.xorAsLogic = 1, s.xorAdded = 0;
                r.ptsMissing = minus(r.ptsMissing, s.cluster2Pts);
                // An asynchronous signal shrinks its own cluster for the owner.
                const int y = s.clusterOwner1;
                if (macrocellMode(m) == 20 && y != -1 && !outside(y, "nRng") && chainRequestOf(y) == nullptr)
                    pushed = pushRequest(y);
                return true;
            }
            if (s.clusterOwner2 == m && s.xorAsLogic == 1 && s.xorAdded == 0 && r.ptsMissing > 0)
                r.ptsMissing = minus(r.ptsMissing, s.cluster2Pts);
        }
    }
    const int x = s.clusterOwner1;
    // A free cluster disturbs nobody, so no request is pushed. The group beside it is added only
    // if terms are still missing: with 2 left after the cluster, a group of 2 brings the count to
    // 0.
    if (x == -1 && r.ptsMissing > 0) {
        s.clusterOwner1 = static_cast<int16_t>(m);
        adjustRemaining(true, r);
        if (r.ptsMissing > 0 && s.clusterOwner2 == -1)
            takeAsAddedLogic(r, h);
        return true;
    }
    // From here on the cluster belongs to some signal, and it is left alone once r's product terms
    // are covered, even if XOR terms are still missing.
    if (r.ptsMissing <= 0 || x == -1)
        return true;
    if (x == m) {
        adjustRemaining(true, r);
        if (r.ptsMissing > 0) {
            if (s.clusterOwner2 == m && s.xorAsLogic == 1 && s.xorAdded == 1)
                r.ptsMissing = minus(r.ptsMissing, s.cluster2Pts);
            else if (s.clusterOwner2 == -1)
                takeAsAddedLogic(r, h);
        }
        return true;
    }
    if (outside(x, "NRNG"))
        return true;
    // The owner already has a request waiting and cannot be pushed a second time, so takeCluster
    // settles the matter between the two requests directly. The style of the signal placed on h
    // decides whether that is tried.
    if (ClusterRequest *q = chainRequestOf(x)) {
        const EqSignal *on = s.signal;
        if (on == nullptr)
            return true;
        if (on->blockStyle == 20 || (on->blockStyle == 21 && on->xorFlag > 0))
            takeCluster(x, r, *q, h);
        else if (on->blockStyle != 21)
            reporter_.engineMessagef(ENGINE_ERROR, "STKP[%s:%d]", r.signal ? r.signal->nameText() : "", on->blockStyle);
        return true;
    }
    if (h == m && s.cluster2Pts >= r.ptsNeeded && r.xorNeeded == 0) {
        s.clusterOwner2 = static_cast<int16_t>(m), s.xorAsLogic = 1, s.xorAdded = 0;
        r.ptsMissing = minus(r.ptsMissing, s.cluster2Pts);
    } else {
        // The displaced owner's added group is freed before the cluster changes hands, so the test
        // below finds it free and can give it to r.
        if (s.clusterOwner2 == x && s.xorAsLogic == 1 && s.xorAdded == 1)
            releaseGroup(h);
        s.clusterOwner1 = static_cast<int16_t>(m);
        adjustRemaining(true, r);
    }
    if (s.cluster2Pts > 0) {
        if (s.clusterOwner2 == -1) {
            // A group adding to someone else's logic is either taken by r or freed; it is not left
            // adding to that signal once r holds the cluster beside it.
            if (r.ptsMissing > 0)
                takeAsAddedLogic(r, h);
        } else if (s.clusterOwner2 != m && s.xorAdded == 1) {
            if (s.xorAsLogic != 1)
                reporter_.engineMessage(ENGINE_ERROR, "XOR_AND");
            else if (r.ptsMissing > 0)
                takeAsAddedLogic(r, h);
            else
                releaseGroup(h);
        }
    }
    // Pushed last, after the slot already shows what x has lost, so its request starts from the
    // changed block. The settled copy still allows repairPosition to undo the step if x fails.
    pushed = pushRequest(x);
    return true;
}

// Serves the head until it is covered or its reach is walked; true when it
// pushed a new head instead.
bool ClusterAllocator::serveHead() {
    ClusterRequest &r = block_.clusterChain.back();
    for (;;) {
        // The cursor belongs to the request, so when a pushed request has been served this one
        // goes on with the next position and does not start over.
        ++r.cursor;
        if (r.cursor >= r.listLength || (r.ptsMissing <= 0 && r.xorMissing <= 0))
            return false;
        bool pushed = false;
        const bool goOn = handlePosition(r, pushed);
        // True also covers a reached push limit, where no new head exists; the caller has to look
        // at boundHit_ before serving on.
        if (pushed || boundHit_)
            return true;
        if (!goOn)
            return false;
    }
}

// The served head: covered (settled), or short after one exchange attempt,
// giving back what it took.
bool ClusterAllocator::finishHead(ClusterRequest &r) {
    // An exchange can only win product terms, so a request that lacks nothing but XOR terms goes
    // straight on to giving back.
    if (r.ptsMissing > 0)
        swapClusterForRequest(r);
    if (r.ptsMissing <= 0 && r.xorMissing <= 0) {
        settleRequest(r);
        return true;
    }
    giveBack(r);
    return false;
}

// Puts each slot r still holds back to its settled copy; slots others have taken since keep their
// new owner. The cluster and the group are tested separately because r may hold just one of them,
// and addedLogicRule then brings any pair that was split by this back together.
void ClusterAllocator::giveBack(ClusterRequest &r) {
    const int m = r.macrocell;
    for (int16_t d : offsets(r)) {
        const int h = m + d;
        if (h < 0 || h >= cells())
            continue;
        MacrocellSlot &s = slot(h);
        // The owner and the two flags are restored as a unit, since the flags say how that
        // particular owner uses the group.
        if (s.clusterOwner2 == m)
            s.clusterOwner2 = s.settled[1], s.xorAsLogic = s.settled[2], s.xorAdded = s.settled[3];
        if (s.clusterOwner1 == m)
            s.clusterOwner1 = s.settled[0];
        addedLogicRule(h);
    }
}

void ClusterAllocator::repairPosition(ClusterRequest &r) {
    r.ptsMissing = std::min(r.ptsMissing, r.ptsNeeded);
    const int h = positionCell(r, r.cursor);
    if (h >= 0) {
        MacrocellSlot &s = slot(h);
        s.clusterOwner1 = s.settled[0];
        // A group feeding an XOR gate is kept as it is; only a free group or one used as logic
        // goes back to the settled copy.
        if (!(s.clusterOwner2 != -1 && s.xorAsLogic == 0))
            s.clusterOwner2 = s.settled[1], s.xorAsLogic = s.settled[2], s.xorAdded = s.settled[3];
        addedLogicRule(h);
    }
    // The slot at the cursor has just changed, so the old counters no longer match what r holds.
    recountRequest(r, false);
}

// After a failed request: the new head repairs the position it had
// disturbed; an asynchronous new signal checks that the owner of that cluster
// still has its terms. False when no request is left (the call fails).
bool ClusterAllocator::repairAfterFailure() {
    std::vector<ClusterRequest> &chain = block_.clusterChain;
    while (!chain.empty()) {
        ClusterRequest &hq = chain.back();
        repairPosition(hq);
        const int p = positionCell(hq, hq.cursor);
        // For all requests but the asynchronous new signal's own, the repair is enough and serving
        // can go on. The same holds if the repaired cell does not exist or its cluster is free.
        if (hq.macrocell != newCell_ || macrocellMode(newCell_) != 20 || p < 0 || slot(p).clusterOwner1 == -1)
            return true;
        const int y = slot(p).clusterOwner1;
        if (outside(y, "xRng"))
            return true;
        ClusterRequest owner;
        initRequest(owner, slot(y).signal, y);
        int16_t failing = -1;
        if (recountRequest(owner, true) && block_.steeringSufficient(failing, hq.macrocell) == 1)
            return true;
        // The repaired owner is short or the steering fails, so the block goes back to its state
        // at the start of the call. That drops whatever the new signal had gathered, hence the
        // recount of its request before serving continues.
        restoreFromSaved();
        if (block_.steeringSufficient(failing, hq.macrocell) == 1) {
            recountRequest(hq, true);
            return true;
        }
        // The new signal's request is the bottom of the chain, so removing it leaves the chain
        // empty and the call fails.
        chain.pop_back();
        if (!chain.empty())
            recountRequest(chain.back(), false);
    }
    return false;
}

bool ClusterAllocator::allocateSignalClusters(int macrocell, EqSignal *signal) {
    pushes_ = 0;
    boundHit_ = false;
    if (reporter_.rangeCheck(true, macrocell, 0, cells(), ENGINE_ERROR, "ND>M"))
        return false;
    MacrocellSlot &target = slot(macrocell);
    if (target.signal != nullptr) {
        reporter_.engineMessagef(ENGINE_ERROR, "ND(%d:%s) != NULL (%s)", macrocell, target.signal->nameText(),
                                 signal != nullptr ? signal->nameText() : "");
        return false;
    }
    // The signal sits in the slot while the chain is served, because takeCluster and
    // handlePosition read the signal of the cell they work on and turn away an empty one.
    target.signal = signal;
    newCell_ = macrocell;
    // With 16 macrocells and the default of 64 the limit is 1024 pushes, and the next one is
    // refused. The new signal's own request goes on the chain directly and is not counted.
    pushLimit_ = pushesPerMacrocell_ * cells();
    std::vector<ClusterRequest> &chain = block_.clusterChain;
    chain.clear();
    chain.reserve(static_cast<size_t>(cells()));
    for (int k = 0; k < cells(); ++k) {
        MacrocellSlot &s = slot(k);
        // Two copies with different lives: saved keeps the starting state for a full restore,
        // while settled can change during the call (addedLogicRule writes to it) and is what a
        // single failed request falls back to.
        s.saved = {s.clusterOwner1, s.clusterOwner2, s.xorAsLogic, s.xorAdded};
        s.settled = s.saved;
    }
    ClusterRequest own;
    initRequest(own, signal, macrocell);
    own.cursor = -1;
    chain.push_back(own);

    bool ok = false;
    // Each round serves the top request. A true result means a displaced signal is now on top and
    // goes first; false means the top request is finished, and finishHead has to run before the
    // pop because it works on that entry.
    while (!chain.empty()) {
        if (serveHead()) {
            if (boundHit_)
                break;
            continue;
        }
        const bool served = finishHead(chain.back());
        chain.pop_back();
        if (chain.empty()) {
            // The last request to leave is the new signal's, so its outcome is that of the whole
            // call.
            ok = served;
            break;
        }
        if (!served && !repairAfterFailure()) {
            // Every request gave up: the block as it was.
            block_.releaseClusters(macrocell, signal);
            restoreFromSaved();
            return false;
        }
    }
    if (boundHit_) {
        // The chain stopped midway, with displaced signals possibly still short of terms, so
        // nothing taken so far can be kept and every slot goes back.
        chain.clear();
        ++block_.chainBoundHits;
        target.signal = nullptr;
        restoreFromSaved();
        return false;
    }

    int16_t failing = -1;
    // Covering every request is not sufficient; the steering check of the whole block can still
    // turn the result into a failure.
    if (ok && block_.steeringSufficient(failing, -1) != 1)
        ok = false;
    bool steady = ok;
    if (!ok) {
        block_.releaseClusters(macrocell, signal);
        // With the new signal's clusters released, the rearranged block may still suit the other
        // signals. If so their new clusters stay, even though the call returns false.
        steady = block_.steeringSufficient(failing, -1) == 1;
    }
    // The accepted state becomes the new saved copy. A later restoreSaved therefore returns to the
    // state after this call, not to the one before it.
    if (steady) {
        for (int k = 0; k < cells(); ++k) {
            MacrocellSlot &s = slot(k);
            s.saved = {s.clusterOwner1, s.clusterOwner2, s.xorAsLogic, s.xorAdded};
            s.settled = s.saved;
        }
    } else {
        restoreFromSaved();
    }
    target.signal = nullptr;
    return ok;
}

} // namespace vosk
