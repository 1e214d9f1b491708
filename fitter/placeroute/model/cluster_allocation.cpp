// The full re-allocation walks the macrocells with signals in order: each
// takes what its reach offers for free, then contests clusters of other
// signals that can do without them (or can trade with a third), then XOR
// groups whose owners find other terms; a request that stays short retries
// from the next start position of its reach. The cost is a few passes over
// the reach lists per signal; nothing is allocated.

#include "fitter/placeroute/model/cluster_allocation.h"

#include <algorithm>

#include "platform/format.h"

namespace vosk {

namespace {
// offsets returns a reference, so the empty result needs an object that outlives the call.
const std::vector<int16_t> kNoOffsets;
} // namespace

// Yields 20 or 21 for the signal placed in macrocell k. An empty macrocell counts as 21, and so
// does an unexpected style after it is reported, so callers need no third case.
int16_t ClusterAllocator::macrocellMode(int k) {
    const EqSignal *s = slot(k).signal;
    if (s == nullptr)
        return 21;
    if (s->blockStyle == 20 || s->blockStyle == 21)
        return s->blockStyle;
    reporter_.engineMessagef(ENGINE_ERROR, "ACACND[%s:%d]", s->nameText(), s->blockStyle);
    return 21;
}

// The size follows the signal sitting in macrocell k, not the request that owns the cluster.
// Placing or removing a signal can therefore change what a neighbour gets from the same cluster.
int ClusterAllocator::clusterSize(int k) {
    return macrocellMode(k) == 21 ? slot(k).clusterPts : slot(k).clusterPtsAlt;
}

// A cluster's size with the XOR group that travels with it.
int ClusterAllocator::transferSize(int k) {
    return clusterSize(k) + (slot(k).xorAdded == 1 ? slot(k).cluster2Pts : 0);
}

// A pattern outside the block's lists gives an empty list, so loops over the reach simply do
// nothing.
const std::vector<int16_t> &ClusterAllocator::offsets(const ClusterRequest &request) const {
    if (request.pattern < 0 || request.pattern >= block_.listCount())
        return kNoOffsets;
    return block_.reachLists[static_cast<size_t>(request.pattern)].values();
}

// Keeps the four ownership fields as the point restoreWorking returns to. The order of the values
// must match the indexes read there. Term counts of the requests are not part of it.
void ClusterAllocator::saveWorking(int k) {
    MacrocellSlot &s = slot(k);
    s.settled = {s.clusterOwner1, s.clusterOwner2, s.xorAsLogic, s.xorAdded};
}

// Only ownership comes back; the requests' missing counts still reflect the abandoned attempt
// until recountRequest is run on them.
void ClusterAllocator::restoreWorking(int k) {
    MacrocellSlot &s = slot(k);
    s.clusterOwner1 = s.settled[0], s.clusterOwner2 = s.settled[1];
    s.xorAsLogic = s.settled[2], s.xorAdded = s.settled[3];
}

// Starts a request with its whole demand missing. The missing counts drop as terms are gained and
// may go below zero, which is the surplus other requests can draw on: a need of 7 met by two
// clusters of 4 leaves -1.
void ClusterAllocator::initRequest(ClusterRequest &r, EqSignal *signal, int macrocell) {
    r = ClusterRequest{};
    r.signal = signal;
    r.macrocell = static_cast<int16_t>(macrocell);
    // The pattern must be set before offsets is called, because that is how the list is found.
    r.pattern = slot(macrocell).reachIndex;
    r.listLength = static_cast<int16_t>(offsets(r).size());
    if (signal != nullptr) {
        // A negative count in the signal is treated as no demand.
        r.ptsNeeded = std::max<int16_t>(signal->ptCount, 0);
        r.xorNeeded = std::max<int16_t>(signal->xorFlag, 0);
    }
    r.ptsMissing = r.ptsNeeded;
    r.xorMissing = r.xorNeeded;
}

// Derives both missing counts anew from the ownership fields, without changing any owner. With
// wholeList false, only the offsets before the cursor are counted, and a negative cursor counts
// none. Returns true when both demands are met.
bool ClusterAllocator::recountRequest(ClusterRequest &r, bool wholeList) {
    r.ptsMissing = r.ptsNeeded;
    r.xorMissing = r.xorNeeded;
    const std::vector<int16_t> &list = offsets(r);
    const size_t end =
        wholeList ? list.size() : std::min(list.size(), static_cast<size_t>(std::max<int16_t>(r.cursor, 0)));
    for (size_t j = 0; j < end; ++j) {
        const int h = r.macrocell + list[j];
        if (h < 0 || h >= cells())
            continue;
        MacrocellSlot &s = slot(h);
        if (s.clusterOwner1 == r.macrocell)
            r.ptsMissing = static_cast<int16_t>(r.ptsMissing - clusterSize(h));
        if (s.clusterOwner2 != r.macrocell)
            continue;
        // The request's own group reduces the XOR demand while it is not used as logic; a group
        // used as logic, here or at a neighbour, reduces the product term demand instead.
        if (h == r.macrocell && s.xorAsLogic == 0 && r.xorNeeded > 0)
            r.xorMissing = static_cast<int16_t>(r.xorMissing - s.cluster2Pts);
        else if (s.xorAsLogic == 1 && r.ptsNeeded > 0)
            r.ptsMissing = static_cast<int16_t>(r.ptsMissing - s.cluster2Pts);
        // A group added to a cluster has to share that cluster's owner, since its terms reach the
        // owner through the cluster.
        if (s.xorAsLogic == 1 && s.xorAdded == 1 && s.clusterOwner1 != r.macrocell)
            reporter_.engineMessagef(ENGINE_ERROR, "Main-XORPT[%d:%d=%d|%d]", h, s.clusterOwner1, s.clusterOwner2,
                                     r.macrocell);
    }
    return r.ptsMissing <= 0 && r.xorMissing <= 0;
}

// Books the cluster under the cursor as taken or given back, in the count only; the owner and the
// cursor stay as they are. A cursor or macrocell out of range changes nothing.
void ClusterAllocator::adjustRemaining(bool take, ClusterRequest &r) {
    const std::vector<int16_t> &list = offsets(r);
    if (r.cursor < 0 || static_cast<size_t>(r.cursor) >= list.size())
        return;
    const int h = r.macrocell + list[static_cast<size_t>(r.cursor)];
    if (h < 0 || h >= cells())
        return;
    const int size = clusterSize(h);
    r.ptsMissing = static_cast<int16_t>(take ? r.ptsMissing - size : r.ptsMissing + size);
}

// Trims a covered request to what it needs, in reach order. The first walk frees clusters and
// groups met after the demand is satisfied; the second part drops neighbour groups that the held
// clusters make superfluous.
void ClusterAllocator::settleRequest(ClusterRequest &r) {
    r.ptsMissing = r.ptsNeeded;
    r.xorMissing = r.xorNeeded;
    const int m = r.macrocell;
    for (int16_t d : offsets(r)) {
        const int h = m + d;
        if (h < 0 || h >= cells())
            continue;
        MacrocellSlot &s = slot(h);
        // If the macrocell's own group alone meets the demand, it works as logic by itself and the
        // cluster is released. With a need of 3 and a group of 3, nothing is missing afterwards,
        // so clusters later in the reach are freed as well.
        if (h == m && s.clusterOwner2 == m && r.xorNeeded == 0 && s.cluster2Pts >= r.ptsNeeded) {
            s.xorAsLogic = 1, s.xorAdded = 0, s.clusterOwner2 = static_cast<int16_t>(m);
            r.ptsMissing = static_cast<int16_t>(r.ptsMissing - s.cluster2Pts);
            if (s.clusterOwner1 == m)
                s.clusterOwner1 = -1;
            saveWorking(h);
            continue;
        }
        if (s.clusterOwner1 == m) {
            // For a need of 6 and three clusters of 4, the count runs 6, 2, -2, and the third
            // cluster is freed.
            if (r.ptsMissing <= 0)
                s.clusterOwner1 = -1;
            else
                r.ptsMissing = static_cast<int16_t>(r.ptsMissing - clusterSize(h));
        }
        if (s.clusterOwner2 == m) {
            bool counted = true;
            // The XOR demand can be met only by the request's own macrocell, so it is served
            // before the group is considered for product terms.
            if (r.xorMissing > 0 && h == m) {
                r.xorMissing = static_cast<int16_t>(r.xorMissing - s.cluster2Pts);
            } else if (r.ptsMissing <= 0) {
                // With the terms covered, a group stays only if it is the request's own and is not
                // used as logic; the others lose their owner below.
                if (!(r.xorMissing <= 0 && s.xorAsLogic == 0 && h == m))
                    counted = false;
            } else if (s.xorAsLogic == 0 && r.xorMissing <= 0 && h == m) {
                // feeds the gate: left as it is
            } else {
                if (s.xorAdded == 1 && s.clusterOwner1 != m)
                    reporter_.engineMessagef(ENGINE_ERROR, "XORPT[%d|%d:%d]", h, s.clusterOwner1, m);
                r.ptsMissing = static_cast<int16_t>(r.ptsMissing - s.cluster2Pts);
            }
            if (!counted)
                s.clusterOwner2 = -1, s.xorAsLogic = 0, s.xorAdded = 0;
        }
        saveWorking(h);
    }
    // A shortage is only reported here; the function returns nothing, and the clusters held so far
    // stay with the request.
    if (r.ptsMissing > 0 || r.xorMissing > 0)
        reporter_.engineMessagef(ENGINE_ERROR, "PSz[%s:%d:%d]", r.signal ? r.signal->nameText() : "", r.xorMissing,
                                 r.ptsMissing);
    // Recount from the clusters held, then keep only the groups still needed.
    r.ptsMissing = r.ptsNeeded;
    // The first walk may have kept a group before it reached a later cluster. For a need of 8, a
    // neighbour's cluster of 4 with its group of 3 and then another cluster of 4 are all kept; the
    // clusters alone give 0 missing, so the group can go.
    for (int16_t d : offsets(r)) {
        const int h = m + d;
        if (h >= 0 && h < cells() && slot(h).clusterOwner1 == m)
            r.ptsMissing = static_cast<int16_t>(r.ptsMissing - clusterSize(h));
    }
    for (int16_t d : offsets(r)) {
        const int h = m + d;
        if (h < 0 || h >= cells())
            continue;
        MacrocellSlot &s = slot(h);
        if (s.clusterOwner2 != m)
            continue;
        if (h != m) {
            if (r.ptsMissing <= 0)
                s.clusterOwner2 = -1, s.xorAsLogic = 0, s.xorAdded = 0;
            else
                r.ptsMissing = static_cast<int16_t>(r.ptsMissing - s.cluster2Pts);
        } else if (s.xorAsLogic == 1 && r.ptsMissing > 0) {
            // The own group is counted while terms are missing, but it is not released in this
            // loop even when the clusters suffice.
            r.ptsMissing = static_cast<int16_t>(r.ptsMissing - s.cluster2Pts);
        }
        saveWorking(h);
    }
}

// Hands the cluster over together with an added group of the same owner, which is the amount
// transferSize measures. The requests' counts are left alone, so the caller has to book the
// transfer on both sides.
void ClusterAllocator::moveCluster(int k, int to) {
    MacrocellSlot &s = slot(k);
    const int from = s.clusterOwner1;
    s.clusterOwner1 = static_cast<int16_t>(to);
    if (s.xorAdded == 1 && s.clusterOwner2 == from)
        s.clusterOwner2 = static_cast<int16_t>(to);
}

// Finds one replacement cluster for q so that i can take q's group. Candidates lie in q's reach
// and below both q's macrocell and i. A free cluster is taken at once; otherwise an owner with
// enough surplus gives one up. Returns false with nothing changed if none qualifies.
bool ClusterAllocator::findFreeOrSwap(ClusterRequest &q, int i) {
    for (int16_t d : offsets(q)) {
        const int f = q.macrocell + d;
        if (f < 0 || f >= cells() || f >= q.macrocell || f >= i)
            continue;
        MacrocellSlot &s = slot(f);
        if (s.clusterOwner1 == q.macrocell)
            continue;
        if (s.clusterOwner1 == -1) {
            s.clusterOwner1 = q.macrocell;
            q.ptsMissing = static_cast<int16_t>(q.ptsMissing - clusterSize(f));
            return true;
        }
        const int z = s.clusterOwner1;
        if (reporter_.rangeCheck(true, z, 0, cells(), ENGINE_ERROR, "GxSWP"))
            continue;
        ClusterRequest &zr = block_.clusterRequests[static_cast<size_t>(z)];
        if (zr.signal == nullptr) {
            reporter_.engineMessage(ENGINE_ERROR, "CLNx");
            continue;
        }
        const int t = transferSize(f);
        // The owner must stay covered after the loss: with -5 missing it can give up 4 and ends at
        // -1, but with -3 it cannot.
        if (zr.ptsMissing + t > 0)
            continue;
        zr.ptsMissing = static_cast<int16_t>(zr.ptsMissing + t);
        // An added group does not follow the cluster to q; it becomes free, while the owner has
        // been charged for both through transferSize.
        if (s.xorAsLogic == 1 && s.xorAdded == 1)
            s.clusterOwner2 = -1, s.xorAsLogic = 0, s.xorAdded = 0;
        s.clusterOwner1 = q.macrocell;
        q.ptsMissing = static_cast<int16_t>(q.ptsMissing - clusterSize(f));
        return true;
    }
    return false;
}

// Lets x give up cluster h by a trade with a third request y: x receives f from y and hands back
// g, which must lie in y's reach. Only the exchange of f and g is booked here; the caller moves h
// and books the contested terms. On false nothing has changed.
bool ClusterAllocator::swapForOwner(int x, int h, int contested) {
    ClusterRequest &xr = block_.clusterRequests[static_cast<size_t>(x)];
    for (int16_t dx : offsets(xr)) {
        const int f = x + dx;
        // Cluster h is about to leave x, so it can be neither side of the trade.
        if (f < 0 || f >= cells() || f == h)
            continue;
        const int y = slot(f).clusterOwner1;
        if (y == -1 || y == x)
            continue;
        if (reporter_.rangeCheck(true, y, 0, cells(), ENGINE_ERROR, "GSWP"))
            continue;
        ClusterRequest &yr = block_.clusterRequests[static_cast<size_t>(y)];
        if (yr.signal == nullptr) {
            reporter_.engineMessage(ENGINE_ERROR, "CLN");
            continue;
        }
        for (int16_t dy : offsets(yr)) {
            const int g = y + dy;
            if (g < 0 || g >= cells() || g == f || g == h || slot(g).clusterOwner1 != x)
                continue;
            const int tf = transferSize(f), tg = transferSize(g);
            // Both sides must end covered, x even after losing h. With x at -1, contested 4, f
            // worth 8 and g worth 5, x reaches -1 + 5 - 8 + 4 = 0; y at -3 reaches -3 + 8 - 5 = 0.
            if (xr.ptsMissing + tg - tf + contested > 0 || yr.ptsMissing + tf - tg > 0)
                continue;
            xr.ptsMissing = static_cast<int16_t>(xr.ptsMissing + tg - tf);
            yr.ptsMissing = static_cast<int16_t>(yr.ptsMissing + tf - tg);
            moveCluster(f, x);
            moveCluster(g, y);
            return true;
        }
    }
    return false;
}

// Raises the surplus of a request that is already covered by trading one of its smaller clusters
// for a larger one within its reach. It stops after the first trade. Later signals can then win
// terms from this request more easily.
void ClusterAllocator::improveBySwap(ClusterRequest &r) {
    for (int16_t dr : offsets(r)) {
        const int e = r.macrocell + dr;
        if (e < 0 || e >= cells())
            continue;
        const int y = slot(e).clusterOwner1;
        if (y == -1 || y == r.macrocell)
            continue;
        if (reporter_.rangeCheck(true, y, 0, cells(), ENGINE_ERROR, "mGSWP"))
            continue;
        ClusterRequest &yr = block_.clusterRequests[static_cast<size_t>(y)];
        if (yr.signal == nullptr) {
            reporter_.engineMessage(ENGINE_ERROR, "mCLN");
            continue;
        }
        for (int16_t dy : offsets(yr)) {
            const int g = y + dy;
            if (g < 0 || g >= cells() || g == e || slot(g).clusterOwner1 != r.macrocell)
                continue;
            const int te = transferSize(e), tg = transferSize(g);
            // With this request at 0, y at -1, g worth 4 and e worth 5, the trade leaves -1 and 0,
            // so both stay covered.
            if (tg < te && r.ptsMissing + tg - te <= 0 && yr.ptsMissing + te - tg <= 0) {
                r.ptsMissing = static_cast<int16_t>(r.ptsMissing + tg - te);
                yr.ptsMissing = static_cast<int16_t>(yr.ptsMissing + te - tg);
                moveCluster(e, r.macrocell);
                moveCluster(g, y);
                return;
            }
        }
    }
}

// The contest for clusters held by other requests, from one start position
// of the reach; true when i ends covered.
bool ClusterAllocator::secondPass(int i, size_t start) {
    ClusterRequest &ri = block_.clusterRequests[static_cast<size_t>(i)];
    const std::vector<int16_t> &list = offsets(ri);
    for (size_t j = start; j < list.size() && (ri.ptsMissing > 0); ++j) {
        const int h = i + list[j];
        if (h < 0 || h >= cells())
            continue;
        MacrocellSlot &s = slot(h);
        const int x = s.clusterOwner1;
        if (x == -1 || x == i)
            continue;
        if ((x < 0 || x >= cells()) &&
            reporter_.rangeCheck(true, x, 0, cells(), ENGINE_ERROR, [&] { return formatText("Cl[%d]!Used", h); }))
            continue;
        ClusterRequest &xr = block_.clusterRequests[static_cast<size_t>(x)];
        if (xr.signal == nullptr) {
            reporter_.engineMessagef(ENGINE_ERROR, "GA[%d]", x);
            continue;
        }
        // What x would lose: the cluster itself and, in the cases below, the XOR group that goes
        // with it.
        int contested = clusterSize(h);
        bool groupGoes = false;
        if (s.clusterOwner2 == x && s.xorAsLogic == 1 && s.xorAdded == 1) {
            contested += s.cluster2Pts;
            groupGoes = true;
        } else if (h == x && xr.xorNeeded == 0) {
            if (s.clusterOwner2 == -1)
                reporter_.engineMessagef(ENGINE_ERROR, "Unassigned X[%d]", h);
            else if (s.clusterOwner2 != x)
                reporter_.engineMessagef(ENGINE_ERROR, "[%s]!=XOwn[%d]", xr.signal->nameText(), h);
            else if (s.cluster2Pts < xr.ptsNeeded) {
                contested += s.cluster2Pts;
                groupGoes = true;
            }
        }
        // Surplus is tried first because swapForOwner changes owners and counts as soon as it
        // succeeds. Either way x can now bear the loss booked in the next line.
        if (xr.ptsMissing + contested <= 0 || swapForOwner(x, h, contested)) {
            xr.ptsMissing = static_cast<int16_t>(xr.ptsMissing + contested);
            ri.ptsMissing = static_cast<int16_t>(ri.ptsMissing - contested);
            s.clusterOwner1 = static_cast<int16_t>(i);
            if (groupGoes)
                s.clusterOwner2 = static_cast<int16_t>(i), s.xorAsLogic = 1, s.xorAdded = 1;
            continue;
        }
        // The cluster stays with x, which also holds its group as logic, so from now on the two
        // are treated as one transfer.
        if (s.clusterOwner2 == x && s.xorAsLogic == 1 && s.xorAdded == 0)
            s.xorAdded = 1;
        // When the cluster of i's own macrocell cannot be won, its group may still be enough. It
        // is taken alone if it covers the whole need of i and its owner has that much surplus;
        // xorAdded 0 detaches it from the cluster.
        if (h == i && ri.xorNeeded == 0 && s.xorAsLogic == 1 && s.xorAdded == 1 && s.cluster2Pts >= ri.ptsNeeded &&
            s.clusterOwner2 >= 0 && s.clusterOwner2 != i) {
            ClusterRequest &owner = block_.clusterRequests[static_cast<size_t>(s.clusterOwner2)];
            if (owner.ptsMissing + s.cluster2Pts <= 0) {
                owner.ptsMissing = static_cast<int16_t>(owner.ptsMissing + s.cluster2Pts);
                s.clusterOwner2 = static_cast<int16_t>(i), s.xorAsLogic = 1, s.xorAdded = 0;
                ri.ptsMissing = static_cast<int16_t>(ri.ptsMissing - s.cluster2Pts);
            }
        }
    }
    return ri.ptsMissing <= 0 && ri.xorMissing <= 0;
}

// Tries to place the signal in an empty macrocell and allocates the whole block anew. True means
// the signal and the new owners stand; on failure the slot is emptied and the previous ownership
// returns. An occupied or out-of-range macrocell is refused before anything changes.
bool ClusterAllocator::reallocateClusters(int macrocell, EqSignal *signal) {
    if (reporter_.rangeCheck(true, macrocell, 0, cells(), ENGINE_ERROR, "ND>M"))
        return false;
    MacrocellSlot &target = slot(macrocell);
    if (target.signal != nullptr) {
        reporter_.engineMessage(ENGINE_ERROR, "sND!=NL");
        return false;
    }
    // The signal goes in first, because the requests and the cluster sizes below are read from the
    // slots.
    target.signal = signal;
    block_.clusterRequests.resize(static_cast<size_t>(cells()));
    for (int i = 0; i < cells(); ++i) {
        MacrocellSlot &s = slot(i);
        // saved holds the state before this call for a full undo, while settled follows the
        // progress from signal to signal.
        s.saved = {s.clusterOwner1, s.clusterOwner2, s.xorAsLogic, s.xorAdded};
        initRequest(block_.clusterRequests[static_cast<size_t>(i)], s.signal, i);
    }
    for (int i = 0; i < cells(); ++i) {
        MacrocellSlot &s = slot(i);
        ClusterRequest &r = block_.clusterRequests[static_cast<size_t>(i)];
        s.clusterOwner2 = -1, s.xorAsLogic = 0, s.xorAdded = 0, s.clusterOwner1 = -1;
        // Groups that must feed an XOR are reserved for the whole block before the first signal
        // collects terms, so an earlier neighbour cannot use them up as logic.
        if (s.signal != nullptr && r.xorNeeded > 0) {
            r.xorMissing = static_cast<int16_t>(r.xorMissing - s.cluster2Pts);
            s.clusterOwner2 = static_cast<int16_t>(i);
        }
        saveWorking(i);
    }

    bool ok = true;
    for (int i = 0; i < cells() && ok; ++i) {
        MacrocellSlot &own = slot(i);
        if (own.signal == nullptr)
            continue;
        ClusterRequest &r = block_.clusterRequests[static_cast<size_t>(i)];
        // A signal that fits in its own free group takes no cluster, which leaves its macrocell's
        // cluster to others. With a group of 3, a need of 2 ends at -1.
        if (own.cluster2Pts >= r.ptsNeeded && own.clusterOwner2 == -1) {
            own.clusterOwner2 = static_cast<int16_t>(i), own.xorAsLogic = 1, own.xorAdded = 0;
            r.ptsMissing = static_cast<int16_t>(r.ptsMissing - own.cluster2Pts);
            saveWorking(i);
            continue;
        }
        const std::vector<int16_t> &list = offsets(r);
        for (int16_t d : list) {
            const int h = i + d;
            if (h < 0 || h >= cells())
                continue;
            MacrocellSlot &s = slot(h);
            // Free clusters are taken even beyond the need. The surplus is what later signals
            // contest, and settleRequest returns what is left over.
            if (s.clusterOwner1 == -1) {
                s.clusterOwner1 = static_cast<int16_t>(i);
                r.ptsMissing = static_cast<int16_t>(r.ptsMissing - clusterSize(h));
            }
            // A group is usable at the signal's own macrocell, or elsewhere only through a cluster
            // that i holds. xorAdded records whether it travels with that cluster.
            if (s.clusterOwner2 == -1 && (h == i || s.clusterOwner1 == i)) {
                s.clusterOwner2 = static_cast<int16_t>(i);
                s.xorAsLogic = 1;
                s.xorAdded = s.clusterOwner1 == i ? 1 : 0;
                r.ptsMissing = static_cast<int16_t>(r.ptsMissing - s.cluster2Pts);
            }
            saveWorking(h);
        }
        bool covered = r.ptsMissing <= 0 && r.xorMissing <= 0;
        for (size_t start = 0; !covered; ++start) {
            // A reach of three offsets is tried from positions 0, 1 and 2 before the placement
            // fails; an empty reach still gets one attempt.
            if (start >= std::max<size_t>(list.size(), 1)) {
                ok = false;
                break;
            }
            covered = secondPass(i, start);
            // Worth trying only if a single group could close the gap; the size of macrocell 0's
            // group stands for the others.
            if (!covered && r.ptsMissing > 0 && r.ptsMissing <= slot(0).cluster2Pts) {
                for (int16_t d : list) {
                    const int h = i + d;
                    if (h < 0 || h >= cells() || r.ptsMissing <= 0)
                        continue;
                    MacrocellSlot &s = slot(h);
                    const int o = s.clusterOwner2;
                    // The group is added to the terms of its own macrocell's
                    // cluster: only a cluster that i holds carries it to i.
                    if (o == -1 || s.xorAsLogic != 1 || s.xorAdded != 0 || s.clusterOwner1 != i)
                        continue;
                    if (o == i) {
                        reporter_.engineMessage(ENGINE_ERROR, "Cniu");
                        continue;
                    }
                    if ((o < 0 || o >= cells()) && reporter_.rangeCheck(true, o, 0, cells(), ENGINE_ERROR,
                                                                        [&] { return formatText("Cx[%d]!Used", h); }))
                        continue;
                    ClusterRequest &q = block_.clusterRequests[static_cast<size_t>(o)];
                    if (q.signal == nullptr) {
                        reporter_.engineMessagef(ENGINE_ERROR, "Gx[%d]", o);
                        continue;
                    }
                    // The present owner must first obtain another cluster; if it cannot, its group
                    // is left with it.
                    if (!findFreeOrSwap(q, i))
                        continue;
                    s.clusterOwner2 = static_cast<int16_t>(i), s.xorAsLogic = 1, s.xorAdded = 1;
                    r.ptsMissing = static_cast<int16_t>(r.ptsMissing - slot(0).cluster2Pts);
                }
                covered = r.ptsMissing <= 0 && r.xorMissing <= 0;
            }
            if (covered) {
                improveBySwap(r);
                // Trades may have touched macrocells outside the reach of i, so the checkpoint
                // covers the whole block.
                for (int k = 0; k < cells(); ++k)
                    saveWorking(k);
            } else {
                for (int k = 0; k < cells(); ++k)
                    restoreWorking(k);
                // Restoring brings back owners only, so the counts are derived again. Requests
                // after i have not collected product terms yet and need no recount.
                for (int k = 0; k <= i; ++k)
                    recountRequest(block_.clusterRequests[static_cast<size_t>(k)], true);
            }
        }
        if (!ok)
            break;
        // Returns groups that i can spare to later macrocells whose signal would fit in that group
        // alone. When their turn comes, they can take the short path above and leave the clusters
        // free. With i at -4, giving back 3 leaves -1.
        for (int16_t d : list) {
            const int e = i + d;
            if (d <= 0 || e >= cells())
                continue;
            MacrocellSlot &s = slot(e);
            if (s.signal == nullptr || s.cluster2Pts < s.signal->ptCount || s.clusterOwner2 != i || s.xorAsLogic != 1 ||
                s.xorAdded != 1)
                continue;
            if (r.ptsMissing + s.cluster2Pts <= 0) {
                r.ptsMissing = static_cast<int16_t>(r.ptsMissing + s.cluster2Pts);
                s.clusterOwner2 = -1, s.xorAsLogic = 0, s.xorAdded = 0;
                saveWorking(e);
            }
        }
    }

    if (ok) {
        // Settling waits until the last signal is covered, because surplus released earlier would
        // no longer be there to trade.
        for (int i = 0; i < cells(); ++i)
            if (slot(i).signal != nullptr)
                settleRequest(block_.clusterRequests[static_cast<size_t>(i)]);
        int16_t failing = -1;
        // Enough terms are not sufficient: the placement also has to pass the block's steering
        // check, or it is undone like any other failure.
        ok = block_.steeringSufficient(failing, -1) == 1;
    }
    if (!ok) {
        target.signal = nullptr;
        for (int i = 0; i < cells(); ++i) {
            MacrocellSlot &s = slot(i);
            s.clusterOwner1 = s.saved[0], s.clusterOwner2 = s.saved[1];
            s.xorAsLogic = s.saved[2], s.xorAdded = s.saved[3];
            // The checkpoint is rewritten too, so a later restoreWorking cannot bring back owners
            // from the failed attempt.
            saveWorking(i);
        }
    }
    return ok;
}

// Puts back the ownership that reallocateClusters stored on entry, for a caller that drops a
// successful placement. The signals in the slots are not touched, so the caller has to remove the
// placed one itself.
void ClusterAllocator::restoreSaved() {
    for (int i = 0; i < cells(); ++i) {
        MacrocellSlot &s = slot(i);
        s.clusterOwner1 = s.saved[0], s.clusterOwner2 = s.saved[1];
        s.xorAsLogic = s.saved[2], s.xorAdded = s.saved[3];
        saveWorking(i);
    }
}

// Sums the terms a signal in this macrocell could use under the present ownership, without
// changing it. Macrocells beyond the block's ends are skipped, and an invalid pattern gives 0.
int ClusterAllocator::countReachablePts(int pattern, int macrocell) {
    if (pattern < 0 || pattern >= block_.listCount())
        return 0;
    int total = 0;
    for (int16_t d : block_.reachLists[static_cast<size_t>(pattern)].values()) {
        const int h = macrocell + d;
        if (h < 0 || h >= cells())
            continue;
        const MacrocellSlot &s = slot(h);
        const bool usesGroup = s.clusterOwner2 == macrocell && s.xorAsLogic == 1;
        // A free cluster of 4 with a free group of 3 adds 7; if the group feeds an XOR, only the 4
        // count.
        if (s.clusterOwner1 == -1 || s.clusterOwner1 == macrocell) {
            total += clusterSize(h);
            if (s.clusterOwner2 == -1 || usesGroup)
                total += s.cluster2Pts;
        } else if (usesGroup || (s.clusterOwner2 == -1 && h == macrocell && slot(macrocell).signal == nullptr)) {
            total += s.cluster2Pts;
        }
    }
    return total;
}

// Estimates what the block as a whole can still offer, ignoring reach, so it can promise more than
// a given macrocell gets. Free groups fill the XOR demand first and count as product terms after
// that. The result is also stored in ptTerms.
int ClusterAllocator::estimatePtCapacity(int &ptTerms, int &xorTerms, const EqSignal *signal, int ptNeeded,
                                         int minXor) {
    const int wantXor = std::max(signal != nullptr ? static_cast<int>(signal->xorFlag) : 0, minXor);
    const bool async = signal != nullptr && signal->blockStyle == 20;
    int pts = 0, xors = 0;
    bool firstEmpty = true;
    for (int k = 0; k < cells(); ++k) {
        const MacrocellSlot &s = slot(k);
        const bool groupFree = s.clusterOwner2 == -1;
        if (s.signal == nullptr) {
            if (s.clusterOwner1 == -1) {
                // The signal will occupy just one macrocell, so the alternative size applies once:
                // with sizes 4 and 2, three empty macrocells offer 2 + 4 + 4.
                pts += async && firstEmpty ? s.clusterPtsAlt : s.clusterPts;
                firstEmpty = false;
                if (groupFree) {
                    if (xors < wantXor)
                        xors += s.cluster2Pts;
                    else
                        pts += s.cluster2Pts;
                }
            } else if (groupFree) {
                // The cluster is already in use elsewhere, so the group would have to carry the
                // signal alone and counts only if it covers the whole need.
                if (xors < wantXor)
                    xors += s.cluster2Pts;
                else if (s.cluster2Pts >= ptNeeded)
                    pts += s.cluster2Pts;
            }
            continue;
        }
        if (groupFree && xors < wantXor) {
            xors += s.cluster2Pts;
            continue;
        }
        if (s.clusterOwner1 == -1) {
            const int16_t mode = s.signal->blockStyle;
            if (mode != 20 && mode != 21)
                reporter_.engineMessage(ENGINE_ERROR, "FPT");
            const int size = mode == 20 ? s.clusterPtsAlt : s.clusterPts;
            pts += size;
            // The group is extra only when the free cluster already holds the terms of the signal
            // placed there.
            if (groupFree && size >= s.signal->ptCount)
                pts += s.cluster2Pts;
        }
    }
    // The direct count falls short, so terms that could be gained by rearranging the present
    // signals are added.
    if (pts < ptNeeded) {
        int empty = 0, fitting = 0;
        for (int k = 0; k < cells(); ++k) {
            const MacrocellSlot &s = slot(k);
            if (s.signal == nullptr)
                ++empty;
            else if (s.cluster2Pts >= s.signal->ptCount)
                ++fitting;
        }
        for (int k = 0; k < cells(); ++k) {
            const MacrocellSlot &s = slot(k);
            if (s.signal == nullptr || s.cluster2Pts >= s.signal->ptCount || s.clusterOwner2 != -1)
                continue;
            if (s.signal->ptCount > s.clusterPts || ptNeeded == 1)
                pts += s.cluster2Pts;
        }
        if (fitting > 0)
            for (int k = 0; k < cells(); ++k) {
                const MacrocellSlot &s = slot(k);
                if (s.signal == nullptr && s.clusterOwner2 == -1)
                    pts += async ? s.clusterPtsAlt : s.clusterPts;
            }
        // Each further group uses up one empty macrocell and one fitting signal, and the loop ends
        // as soon as the need is met or either runs out.
        for (int k = 0; k < cells() && pts < ptNeeded && empty > 0 && fitting > 0; ++k) {
            const MacrocellSlot &s = slot(k);
            if (s.clusterOwner2 == -1) {
                pts += s.cluster2Pts;
                --empty, --fitting;
            }
        }
    }
    ptTerms = pts;
    xorTerms = xors;
    return pts;
}

} // namespace vosk
