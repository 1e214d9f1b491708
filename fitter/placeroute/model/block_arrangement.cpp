// The complete arrangement search of one block (block_arrangement.h). The
// events run over the macrocells in order: a macrocell takes its signal, and
// every cluster whose reaching macrocells all have their signals is given
// out. A cluster goes only to a signal that still lacks terms, and never
// stays free while one of its reaching signals lacks terms (a cluster serves
// nothing else), so each event has a handful of choices. The cost is bounded
// by the states that failed, which are remembered, and by the budget.

#include "fitter/placeroute/model/block_arrangement.h"

#include <algorithm>
#include <bit>

namespace vosk {

namespace {

bool identical(const ArrangementSignal &a, const ArrangementSignal &b) {
    return a.pts == b.pts && a.xorPts == b.xorPts && a.async == b.async && a.cells == b.cells && a.kind == b.kind;
}

} // namespace

ArrangementSearch::ArrangementSearch(std::vector<ArrangementCell> cells, std::vector<ArrangementSignal> signals)
    : cells_(std::move(cells)), signals_(std::move(signals)) {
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
    buildEvents();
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
    nextCell_.assign(events_.size() + 1, int16_t(n));
    for (int e = int(events_.size()) - 1; e >= 0; --e)
        nextCell_[size_t(e)] = events_[size_t(e)].assign ? events_[size_t(e)].cell : nextCell_[size_t(e) + 1];
}

int16_t ArrangementSearch::clusterPts(int h) const {
    const int16_t t = signalOn_[size_t(h)];
    return t != -1 && signals_[size_t(t)].async ? cells_[size_t(h)].asyncPts : cells_[size_t(h)].syncPts;
}

// A state that cannot lead to an arrangement, by counts alone: more signals
// left than macrocells, a signal with no macrocell left, or terms wanted
// beyond what the clusters still to be given out hold.
bool ArrangementSearch::hopeless(int event) const {
    const int first = nextCell_[size_t(event)];
    const int n = cellCount();
    int left = 0, demand = 0, supply = 0;
    for (int s = 0; s < signalCount(); ++s) {
        if (placed_ & (1u << s))
            continue;
        ++left;
        if (first >= 32 || (signals_[size_t(s)].cells >> first) == 0)
            return true;
        demand += signals_[size_t(s)].pts;
    }
    if (left > n - first)
        return true;
    auto open = [&](int h) { return decideEvent_[size_t(h)] >= event; };
    for (int h = 0; h < n; ++h)
        if (open(h))
            supply += std::max(cells_[size_t(h)].syncPts, cells_[size_t(h)].asyncPts) + cells_[size_t(h)].xorPts;
    for (int o = 0; o < n; ++o) {
        if (signalOn_[size_t(o)] == -1 || ptsLeft_[size_t(o)] <= 0)
            continue;
        demand += ptsLeft_[size_t(o)];
        int reachable = 0;
        for (int16_t d : cells_[size_t(o)].reach)
            if (o + d >= 0 && o + d < n && open(o + d))
                reachable += std::max(cells_[size_t(o + d)].syncPts, cells_[size_t(o + d)].asyncPts) +
                             cells_[size_t(o + d)].xorPts;
        if (reachable < ptsLeft_[size_t(o)])
            return true;
    }
    return demand > supply;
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
        put(int((placed_ >> shift) & 0xff));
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
        if (checksHold(event) && visit(event + 1))
            return true;
        placed_ &= ~(1u << s);
        current_.cellOf[size_t(s)] = -1;
        if (exhausted_)
            break;
    }
    signalOn_[size_t(m)] = -1;
    ptsLeft_[size_t(m)] = xorLeft_[size_t(m)] = 0;
    return !exhausted_ && checksHold(event) && visit(event + 1);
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
    if (placed_ != (signalCount() >= 32 ? ~0u : (1u << signalCount()) - 1))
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
    placed_ = 0;
    accept_ = &accept;
    if (n > 32 || signalCount() > n)
        return false;
    signalOn_.assign(size_t(n), -1);
    ptsLeft_.assign(size_t(n), 0);
    xorLeft_.assign(size_t(n), 0);
    current_.cellOf.assign(signals_.size(), -1);
    current_.clusterOwner.assign(size_t(n), -1);
    current_.xorUse.assign(size_t(n), XorUse::None);
    const bool found = visit(0);
    accept_ = nullptr;
    if (found)
        out = current_;
    return found;
}

} // namespace vosk
