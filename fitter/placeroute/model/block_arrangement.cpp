// The complete arrangement search of one block (block_arrangement.h). The
// events run over the macrocells in order: a macrocell takes its signal and
// the I/O position it drives, and every cluster whose reaching macrocells
// all have their signals is given out. A cluster goes only to a signal that
// still lacks terms, and never stays free while one of its reaching signals
// lacks terms (a cluster serves nothing else), so each event has a handful of
// choices. The cost is bounded by the states that failed, which are
// remembered, and by the budget.

#include "fitter/placeroute/model/block_arrangement.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vosk {

namespace {

bool identical(const ArrangementSignal &a, const ArrangementSignal &b) {
    return a.pts == b.pts && a.xorPts == b.xorPts && a.async == b.async && a.cells == b.cells && a.kind == b.kind;
}

} // namespace

ArrangementSearch::ArrangementSearch(std::vector<ArrangementCell> cells, std::vector<ArrangementSignal> signals,
                                     ArrangementPositions positions)
    : cells_(std::move(cells)), signals_(std::move(signals)), positions_(positions) {
    buildEvents();
    // No signal takes a macrocell whose whole reach holds fewer terms than it needs.
    for (ArrangementSignal &sig : signals_)
        for (int m = 0; m < cellCount(); ++m)
            if (reachHolds(m) < sig.pts + sig.xorPts)
                sig.cells &= ~(1u << m);
    previousSame_.assign(signals_.size(), -1);
    for (int s = 0; s < signalCount(); ++s)
        for (int j = s - 1; j >= 0; --j)
            if (identical(signals_[size_t(s)], signals_[size_t(j)])) {
                previousSame_[size_t(s)] = int16_t(j);
                break;
            }
    for (int s = 0; s < signalCount(); ++s)
        order_.push_back(int16_t(s));
    // The signals with the fewest macrocells first, then the larger ones.
    std::stable_sort(order_.begin(), order_.end(), [this](int16_t a, int16_t b) {
        const ArrangementSignal &x = signals_[size_t(a)], &y = signals_[size_t(b)];
        const int cx = std::popcount(x.cells), cy = std::popcount(y.cells);
        return cx != cy ? cx < cy : x.pts > y.pts;
    });
}

int ArrangementSearch::reachHolds(int m) const {
    int terms = 0;
    for (int16_t d : cells_[size_t(m)].reach)
        if (m + d >= 0 && m + d < cellCount())
            terms += std::max(cells_[size_t(m + d)].syncPts, cells_[size_t(m + d)].asyncPts) +
                     cells_[size_t(m + d)].xorPts;
    return terms;
}

// Before the search: the signals that can only take macrocells of one run
// want more clusters than the run's macrocells reach.
bool ArrangementSearch::windowsTooFew() const {
    const int n = cellCount();
    for (int lo = 0; lo < n; ++lo) {
        int first = n, last = -1;
        for (int hi = lo; hi < n; ++hi) {
            for (int16_t d : cells_[size_t(hi)].reach) {
                first = std::min(first, std::max(hi + d, 0));
                last = std::max(last, std::min(hi + d, n - 1));
            }
            const uint32_t run = (hi - lo == 31 ? ~0u : ((1u << (hi - lo + 1)) - 1)) << lo;
            int wanted = 0;
            for (const ArrangementSignal &sig : signals_)
                if ((sig.cells & ~run) == 0 && !(sig.xorPts == 0 && sig.pts <= largestXor_))
                    wanted += (sig.pts + bigUnit_ - 1) / bigUnit_;
            if (wanted > last - first + 1)
                return true;
        }
    }
    return false;
}

void ArrangementSearch::buildEvents() {
    const int n = cellCount();
    owners_.assign(size_t(n), {});
    std::vector<int> readyAt(static_cast<size_t>(n), 0);
    for (int o = 0; o < n; ++o)
        for (int16_t d : cells_[size_t(o)].reach)
            if (o + d >= 0 && o + d < n) {
                std::vector<int16_t> &list = owners_[size_t(o + d)];
                if (std::find(list.begin(), list.end(), o) == list.end())
                    list.push_back(int16_t(o));
            }
    for (int h = 0; h < n; ++h) {
        readyAt[size_t(h)] = h;
        for (int16_t o : owners_[size_t(h)])
            readyAt[size_t(h)] = std::max<int>(readyAt[size_t(h)], o);
    }
    assignEvent_.assign(size_t(n), 0);
    decideEvent_.assign(size_t(n), 0);
    for (int m = 0; m < n; ++m) {
        assignEvent_[size_t(m)] = int16_t(events_.size());
        events_.push_back({true, int16_t(m)});
        for (int h = 0; h < n; ++h)
            if (readyAt[size_t(h)] == m) {
                decideEvent_[size_t(h)] = int16_t(events_.size());
                events_.push_back({false, int16_t(h)});
            }
    }
    doneEvent_.assign(size_t(n), 0);
    checksAt_.assign(events_.size(), {});
    for (int o = 0; o < n; ++o) {
        int16_t done = assignEvent_[size_t(o)];
        for (int16_t d : cells_[size_t(o)].reach)
            if (o + d >= 0 && o + d < n)
                done = std::max(done, decideEvent_[size_t(o + d)]);
        doneEvent_[size_t(o)] = done;
        checksAt_[size_t(done)].push_back(int16_t(o));
    }
    // The signal that must be complete first takes a cluster first.
    for (std::vector<int16_t> &list : owners_)
        std::stable_sort(list.begin(), list.end(),
                         [this](int16_t a, int16_t b) { return doneEvent_[size_t(a)] < doneEvent_[size_t(b)]; });
    // What k asynchronous signals take at least from the synchronous sizes
    // of the macrocells from first on: the k smallest differences.
    asyncShare_.assign(size_t(n) + 1, std::vector<int>(size_t(n) + 1, 0));
    for (int first = 0; first <= n; ++first) {
        std::vector<int> differences;
        for (int h = first; h < n; ++h)
            differences.push_back(cells_[size_t(h)].syncPts - cells_[size_t(h)].asyncPts);
        std::sort(differences.begin(), differences.end());
        for (size_t k = 0; k < differences.size(); ++k)
            asyncShare_[size_t(first)][k + 1] = asyncShare_[size_t(first)][k] + differences[k];
    }
    // The two cluster sizes with their XOR groups; where the macrocells
    // differ, every cluster counts as the largest.
    bool uniform = true;
    for (const ArrangementCell &c : cells_) {
        largestXor_ = std::max<int>(largestXor_, c.xorPts);
        bigUnit_ = std::max<int>(bigUnit_, std::max(c.syncPts, c.asyncPts) + c.xorPts);
        uniform = uniform && c.syncPts == cells_[0].syncPts && c.asyncPts == cells_[0].asyncPts &&
                  c.xorPts == cells_[0].xorPts && c.syncPts >= c.asyncPts;
    }
    bigUnit_ = std::max(bigUnit_, 1);
    smallUnit_ = uniform && n > 0 ? std::max(cells_[0].asyncPts + cells_[0].xorPts, 1) : bigUnit_;
    lastDriver_.assign(32, -1);
    driversAfter_.assign(size_t(n), std::vector<int16_t>(32, 0));
    for (int c = 0; c < n; ++c)
        for (int p = 0; p < 32; ++p)
            if (((cells_[size_t(c)].outputPositions | cells_[size_t(c)].sparePositions) >> p) & 1u) {
                lastDriver_[size_t(p)] = int16_t(c);
                for (int m = 0; m < c; ++m)
                    ++driversAfter_[size_t(m)][size_t(p)];
            }
    nextCell_.assign(events_.size() + 1, int16_t(n));
    for (int e = int(events_.size()) - 1; e >= 0; --e)
        nextCell_[size_t(e)] = events_[size_t(e)].assign ? events_[size_t(e)].cell : nextCell_[size_t(e) + 1];
}

int16_t ArrangementSearch::clusterPts(int h) const {
    const int16_t t = signalOn_[size_t(h)];
    return t != -1 && signals_[size_t(t)].async ? cells_[size_t(h)].asyncPts : cells_[size_t(h)].syncPts;
}

// Whether clusters of the two sizes (with their XOR groups), big ones and
// small ones, can be shared out so that every want gets its terms, wherever
// the clusters lie: the fewest small clusters for each number of big ones.
bool ArrangementSearch::unitsSuffice(const std::vector<int> &wants, int big, int small) const {
    constexpr int kNone = 1 << 20;
    std::vector<int> &fewest = unitScratch_;
    fewest.assign(size_t(big) + 1, kNone);
    fewest[0] = 0;
    for (int want : wants) {
        for (int b = big; b >= 0; --b) {
            int best = kNone;
            for (int j = 0; j <= b; ++j) {
                if (fewest[size_t(b - j)] == kNone)
                    continue;
                const int rest = std::max(0, want - j * bigUnit_);
                best = std::min(best, fewest[size_t(b - j)] + (rest + smallUnit_ - 1) / smallUnit_);
                if (rest == 0)
                    break;
            }
            fewest[size_t(b)] = best;
        }
    }
    return std::any_of(fewest.begin(), fewest.end(), [small](int f) { return f <= small; });
}

// A state that cannot lead to an arrangement, by counts alone: more signals
// left than macrocells, a signal or a position with no macrocell left, terms
// wanted beyond what the clusters and XOR groups still to be given out hold
// (a macrocell still to take a signal counts its cluster at the synchronous
// size, less what the asynchronous signals still to come take from the
// macrocells they come to), a signal beyond what its own reach still holds,
// or clusters too few to share out among the signals that lack terms.
bool ArrangementSearch::hopeless(int event) const {
    const int first = nextCell_[size_t(event)];
    const int n = cellCount();
    int left = 0, async = 0, demand = 0, supply = 0;
    std::vector<int> &wants = wantScratch_;
    wants.clear();
    // A signal that its own XOR group alone can serve needs no cluster.
    auto wantsClusters = [&](const ArrangementSignal &sig) { return sig.xorPts > 0 || sig.pts > largestXor_; };
    const uint32_t uncovered = positions_.cover & ~covered_;
    for (int s = 0; s < signalCount(); ++s) {
        if (placed_ & (1u << s))
            continue;
        const ArrangementSignal &sig = signals_[size_t(s)];
        ++left;
        async += sig.async ? 1 : 0;
        if (first >= 32 || (sig.cells >> first) == 0)
            return true;
        // An output still to come needs an open position left to drive.
        if (positions_.cover != 0 && sig.output) {
            uint32_t reachable = 0;
            for (int c = first; c < n; ++c)
                if ((sig.cells >> c) & 1u)
                    reachable |= cells_[size_t(c)].outputPositions;
            if (sig.position >= 0)
                reachable &= 1u << sig.position;
            if ((reachable & uncovered & positions_.openToOutputs) == 0)
                return true;
        }
        demand += sig.pts + sig.xorPts;
        if (sig.pts > 0 && wantsClusters(sig))
            wants.push_back(sig.pts);
    }
    if (left > n - first)
        return true;
    if (std::popcount(uncovered) > n - first)
        return true;
    for (int p = 0; p < 32; ++p)
        if (((uncovered >> p) & 1u) && lastDriver_[size_t(p)] < first)
            return true;
    auto open = [&](int h) { return decideEvent_[size_t(h)] >= event; };
    auto most = [&](int h) {
        return (h < first ? clusterPts(h) : std::max(cells_[size_t(h)].syncPts, cells_[size_t(h)].asyncPts)) +
               cells_[size_t(h)].xorPts;
    };
    int big = 0, small = 0, unassigned = 0;
    for (int h = 0; h < n; ++h) {
        if (!open(h))
            continue;
        if (h >= first) {
            ++unassigned;
            supply += cells_[size_t(h)].syncPts + cells_[size_t(h)].xorPts;
            continue;
        }
        supply += most(h);
        const int16_t t = signalOn_[size_t(h)];
        (t != -1 && signals_[size_t(t)].async ? small : big) += 1;
    }
    supply -= asyncShare_[size_t(first)][size_t(std::min(async, n - first))];
    big += std::max(0, unassigned - async);
    small += std::min(async, unassigned);
    for (int o = 0; o < n; ++o) {
        if (signalOn_[size_t(o)] == -1)
            continue;
        const int lacking = std::max<int>(ptsLeft_[size_t(o)], 0) + std::max<int>(xorLeft_[size_t(o)], 0);
        if (lacking == 0)
            continue;
        demand += lacking;
        int reachable = 0;
        for (int16_t d : cells_[size_t(o)].reach)
            if (o + d >= 0 && o + d < n && open(o + d))
                reachable += most(o + d);
        if (reachable < lacking)
            return true;
        const ArrangementSignal &sig = signals_[size_t(signalOn_[size_t(o)])];
        if (ptsLeft_[size_t(o)] > 0 && (!open(o) || wantsClusters(sig)))
            wants.push_back(ptsLeft_[size_t(o)]);
    }
    return demand > supply || !unitsSuffice(wants, big, small);
}

// What the rest of the search depends on: the signals left and, for every
// macrocell that has its signal but still has a cluster or a signal
// undecided, that signal and what it still lacks.
std::string ArrangementSearch::stateKey(int event) const {
    std::string key;
    key.reserve(8 + 4 * cells_.size());
    auto put = [&key](int value) { key.push_back(static_cast<char>(value)); };
    put(event & 0xff), put(event >> 8);
    for (int shift = 0; shift < 32; shift += 8)
        put(int((placed_ >> shift) & 0xff)), put(int((covered_ >> shift) & 0xff));
    for (int o = 0; o < cellCount(); ++o) {
        if (assignEvent_[size_t(o)] >= event)
            continue;
        if (doneEvent_[size_t(o)] < event && decideEvent_[size_t(o)] < event)
            continue;
        put(o), put(signalOn_[size_t(o)]);
        put(std::clamp<int>(ptsLeft_[size_t(o)], 0, 127)), put(std::clamp<int>(xorLeft_[size_t(o)], 0, 127));
    }
    return key;
}

bool ArrangementSearch::checksHold(int event) const {
    for (int16_t o : checksAt_[size_t(event)])
        if (signalOn_[size_t(o)] != -1 && (ptsLeft_[size_t(o)] > 0 || xorLeft_[size_t(o)] > 0))
            return false;
    return true;
}

bool ArrangementSearch::visit(int event) {
    if (++visited_ > budget_) {
        exhausted_ = true;
        return false;
    }
    if (event == static_cast<int>(events_.size()))
        return leaf();
    if (hopeless(event))
        return false;
    std::string key = stateKey(event);
    if (failed_.count(key) != 0)
        return false;
    const int64_t rejectedBefore = rejected_;
    const Event &e = events_[size_t(event)];
    const bool found = e.assign ? assignCell(event, e.cell) : decideCluster(event, e.cell);
    if (!found && !exhausted_ && rejected_ == rejectedBefore)
        failed_.insert(std::move(key));
    return found;
}

bool ArrangementSearch::assignCell(int event, int m) {
    const uint32_t bit = 1u << m;
    for (int16_t s : order_) {
        const ArrangementSignal &sig = signals_[size_t(s)];
        if ((placed_ & (1u << s)) != 0 || (sig.cells & bit) == 0 || sig.xorPts > cells_[size_t(m)].xorPts)
            continue;
        // Of identical signals the earlier one is placed first.
        const int16_t before = previousSame_[size_t(s)];
        if (before != -1 && (placed_ & (1u << before)) == 0)
            continue;
        signalOn_[size_t(m)] = s;
        ptsLeft_[size_t(m)] = sig.pts;
        xorLeft_[size_t(m)] = sig.xorPts;
        placed_ |= 1u << s;
        current_.cellOf[size_t(s)] = int16_t(m);
        if (drivePosition(event, m, s))
            return true;
        placed_ &= ~(1u << s);
        current_.cellOf[size_t(s)] = -1;
        if (exhausted_)
            break;
    }
    signalOn_[size_t(m)] = -1;
    ptsLeft_[size_t(m)] = xorLeft_[size_t(m)] = 0;
    return !exhausted_ && drivePosition(event, m, -1);
}

// The I/O position the macrocell drives: an output its own (its fixed pin's,
// else one open to outputs), any other macrocell one it can be routed to, or
// none. A position a signal still to come is fixed to stays for it; the
// position the fewest macrocells still to come can drive is tried first.
bool ArrangementSearch::drivePosition(int event, int m, int s) {
    const bool output = s != -1 && signals_[size_t(s)].output;
    if (positions_.cover == 0)
        return checksHold(event) && visit(event + 1);
    uint32_t reserved = 0;
    for (int t = 0; t < signalCount(); ++t)
        if ((placed_ & (1u << t)) == 0 && signals_[size_t(t)].position >= 0)
            reserved |= 1u << signals_[size_t(t)].position;
    const uint32_t uncovered = positions_.cover & ~covered_;
    uint32_t options = 0;
    if (output && signals_[size_t(s)].position >= 0)
        options = uncovered & positions_.openToOutputs & (1u << signals_[size_t(s)].position);
    else if (output)
        options = uncovered & ~reserved & positions_.openToOutputs & cells_[size_t(m)].outputPositions;
    else
        options = uncovered & ~reserved & cells_[size_t(m)].sparePositions;
    std::pair<int, int> order[32]; // (macrocells still to come that can drive it, position)
    int count = 0;
    for (int p = 0; p < 32; ++p)
        if ((options >> p) & 1u)
            order[count++] = {driversAfter_[size_t(m)][size_t(p)], p};
    std::sort(order, order + count);
    for (int k = 0; k < count; ++k) {
        const int p = order[k].second;
        covered_ |= 1u << p;
        current_.positionOf[size_t(m)] = int16_t(p);
        if (checksHold(event) && visit(event + 1))
            return true;
        covered_ &= ~(1u << p);
        current_.positionOf[size_t(m)] = -1;
        if (exhausted_)
            return false;
    }
    return !output && checksHold(event) && visit(event + 1);
}

bool ArrangementSearch::decideCluster(int event, int h) {
    const int16_t size = clusterPts(h);
    bool needed = false;
    for (int16_t o : owners_[size_t(h)]) {
        if (signalOn_[size_t(o)] == -1 || ptsLeft_[size_t(o)] <= 0)
            continue;
        needed = true;
        current_.clusterOwner[size_t(h)] = o;
        ptsLeft_[size_t(o)] = int16_t(ptsLeft_[size_t(o)] - size);
        if (decideXor(event, h, o))
            return true;
        ptsLeft_[size_t(o)] = int16_t(ptsLeft_[size_t(o)] + size);
        current_.clusterOwner[size_t(h)] = -1;
        if (exhausted_)
            return false;
    }
    return !needed && decideXor(event, h, -1);
}

bool ArrangementSearch::decideXor(int event, int h, int owner) {
    const int16_t t = signalOn_[size_t(h)];
    const int16_t x = cells_[size_t(h)].xorPts;
    struct Option {
        XorUse use;
        int cell; // whose terms it lowers
        bool xorTerms;
    };
    Option options[2];
    int count = 0;
    if (t != -1 && xorLeft_[size_t(h)] > 0) {
        options[count++] = {XorUse::Gate, h, true};
    } else if (x > 0) {
        if (owner != -1 && ptsLeft_[size_t(owner)] > 0)
            options[count++] = {XorUse::AddedLogic, owner, false};
        if (t != -1 && owner != h && signals_[size_t(t)].xorPts == 0 && signals_[size_t(t)].pts <= x &&
            ptsLeft_[size_t(h)] > 0)
            options[count++] = {XorUse::OnlyTerms, h, false};
    }
    if (count == 0) {
        current_.xorUse[size_t(h)] = XorUse::None;
        return checksHold(event) && visit(event + 1);
    }
    for (int k = 0; k < count; ++k) {
        const Option &o = options[k];
        int16_t &left = o.xorTerms ? xorLeft_[size_t(o.cell)] : ptsLeft_[size_t(o.cell)];
        current_.xorUse[size_t(h)] = o.use;
        left = int16_t(left - x);
        if (checksHold(event) && visit(event + 1))
            return true;
        left = int16_t(left + x);
        current_.xorUse[size_t(h)] = XorUse::None;
        if (exhausted_)
            return false;
    }
    return false;
}

bool ArrangementSearch::leaf() {
    if (placed_ != (signalCount() >= 32 ? ~0u : (1u << signalCount()) - 1) || (positions_.cover & ~covered_) != 0)
        return false;
    if (accept_ != nullptr && *accept_ && !(*accept_)(current_)) {
        ++rejected_;
        return false;
    }
    return true;
}

bool ArrangementSearch::find(Arrangement &out, const std::function<bool(const Arrangement &)> &accept,
                             int64_t budget) {
    const int n = cellCount();
    exhausted_ = false;
    visited_ = rejected_ = 0;
    budget_ = budget;
    failed_.clear();
    placed_ = covered_ = 0;
    accept_ = &accept;
    if (n > 32 || signalCount() > n || windowsTooFew())
        return false;
    signalOn_.assign(size_t(n), -1);
    ptsLeft_.assign(size_t(n), 0);
    xorLeft_.assign(size_t(n), 0);
    current_.cellOf.assign(signals_.size(), -1);
    current_.clusterOwner.assign(size_t(n), -1);
    current_.xorUse.assign(size_t(n), XorUse::None);
    current_.positionOf.assign(size_t(n), -1);
    const bool found = visit(0);
    accept_ = nullptr;
    if (found)
        out = current_;
    return found;
}

} // namespace vosk
