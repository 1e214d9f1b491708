// The complete arrangement search on the shape of the devices' blocks: 16
// macrocells of a 4-term cluster (2 terms under an asynchronous signal) and a
// 1-term XOR group, steered from one macrocell below to two above; with the
// VOSK755's I/O positions (one macrocell to a pin), every position driven.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fitter/placeroute/model/block_arrangement.h"

namespace vosk::test {
namespace {

std::vector<ArrangementCell> deviceBlock() {
    std::vector<ArrangementCell> cells(16);
    for (int m = 0; m < 16; ++m) {
        cells[size_t(m)].reach = m == 0 ? std::vector<int16_t>{0, 1, 2}
                                 : m == 14 ? std::vector<int16_t>{0, 1, -1}
                                 : m == 15 ? std::vector<int16_t>{0, -1}
                                           : std::vector<int16_t>{0, 1, -1, 2};
        cells[size_t(m)].syncPts = 4, cells[size_t(m)].asyncPts = 2, cells[size_t(m)].xorPts = 1;
    }
    return cells;
}

constexpr uint32_t kAnyCell = 0xffff;

// The macrocells that drive I/O position p through the output routing, from
// the base macrocell q: q, q+1, q-1, q+2, q-2, q+3, q-3, q+4 (modulo 16).
uint32_t drivers(int q) {
    uint32_t mask = 0;
    for (int d : {0, 1, -1, 2, -2, 3, -3, 4})
        mask |= 1u << ((q + d + 16) % 16);
    return mask;
}

// The block with 16 I/O positions, position p driven by the macrocells of
// drivers(p), as an output or as a spare macrocell.
std::vector<ArrangementCell> positionedBlock() {
    std::vector<ArrangementCell> cells = deviceBlock();
    for (int p = 0; p < 16; ++p)
        for (int m = 0; m < 16; ++m)
            if (drivers(p) & (1u << m)) {
                cells[size_t(m)].outputPositions |= 1u << p;
                cells[size_t(m)].sparePositions |= 1u << p;
            }
    return cells;
}

std::vector<ArrangementSignal> many(int count, int16_t pts, int16_t xorPts = 0, bool async = false,
                                    uint32_t cells = kAnyCell) {
    return std::vector<ArrangementSignal>(size_t(count), ArrangementSignal{pts, xorPts, async, cells});
}

// The arrangement checked on its own terms: every signal on a macrocell it
// admits, one signal a macrocell, every cluster and XOR group used as the
// device allows, every signal given its terms. Empty when it holds.
std::string faultOf(const std::vector<ArrangementCell> &cells, const std::vector<ArrangementSignal> &signals,
                    const Arrangement &a, const ArrangementPositions &positions = {}) {
    std::vector<int> on(cells.size(), -1), pts(cells.size(), 0), xors(cells.size(), 0);
    for (size_t s = 0; s < signals.size(); ++s) {
        const int m = a.cellOf[s];
        if (m < 0 || m >= int(cells.size()) || (signals[s].cells & (1u << m)) == 0 || on[size_t(m)] != -1)
            return "signal " + std::to_string(s) + " on macrocell " + std::to_string(m);
        on[size_t(m)] = int(s);
    }
    for (size_t h = 0; h < cells.size(); ++h) {
        const int o = a.clusterOwner[h];
        const int t = on[h];
        if (o != -1) {
            bool reaches = false;
            for (int16_t d : cells[size_t(o)].reach)
                reaches = reaches || o + d == int(h);
            if (on[size_t(o)] == -1 || !reaches)
                return "cluster " + std::to_string(h) + " to macrocell " + std::to_string(o);
            pts[size_t(o)] += t != -1 && signals[size_t(t)].async ? cells[h].asyncPts : cells[h].syncPts;
        }
        switch (a.xorUse[h]) {
        case XorUse::Gate:
            if (t == -1)
                return "XOR gate of the empty macrocell " + std::to_string(h);
            xors[h] += cells[h].xorPts;
            break;
        case XorUse::AddedLogic:
            if (o == -1)
                return "XOR group " + std::to_string(h) + " added to no cluster";
            pts[size_t(o)] += cells[h].xorPts;
            break;
        case XorUse::OnlyTerms:
            if (t == -1 || signals[size_t(t)].pts > cells[h].xorPts || signals[size_t(t)].xorPts > 0)
                return "XOR group " + std::to_string(h) + " as the only terms";
            pts[h] += cells[h].xorPts;
            break;
        case XorUse::None:
            break;
        }
    }
    uint32_t driven = 0;
    for (size_t m = 0; m < cells.size(); ++m) {
        const int t = on[m];
        if (t != -1 && (pts[m] < signals[size_t(t)].pts || xors[m] < signals[size_t(t)].xorPts))
            return "signal " + std::to_string(t) + " short of terms on macrocell " + std::to_string(m);
        if (positions.cover == 0)
            continue;
        const int p = a.positionOf[m];
        const bool output = t != -1 && signals[size_t(t)].output;
        if (p == -1 && !output)
            continue;
        const uint32_t bit = p >= 0 ? 1u << p : 0;
        const bool allowed = output ? (cells[m].outputPositions & positions.openToOutputs & bit) != 0 &&
                                          (signals[size_t(t)].position == -1 || signals[size_t(t)].position == p)
                                    : (cells[m].sparePositions & bit) != 0;
        if (!allowed || (driven & bit) != 0)
            return "macrocell " + std::to_string(m) + " drives position " + std::to_string(p);
        driven |= bit;
    }
    if ((positions.cover & ~driven) != 0)
        return "a position without a driver";
    return "";
}

struct Case {
    const char *name;
    std::vector<ArrangementSignal> signals;
    bool arranged;
};

std::vector<ArrangementSignal> joined(std::vector<ArrangementSignal> a, const std::vector<ArrangementSignal> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<ArrangementSignal> pinned(int16_t pts, std::initializer_list<int> bases) {
    std::vector<ArrangementSignal> out;
    for (int q : bases)
        out.push_back({pts, 0, false, drivers(q)});
    return out;
}

TEST(ArrangementSearch, FindsAnArrangementExactlyWhenOneExists) {
    const Case cases[] = {
        // Eight 6-term signals held to the pins of positions 0 to 7 of a
        // one-macrocell-per-pin block need every cluster of the block.
        {"eight 6-term signals on the first eight positions", pinned(6, {0, 1, 2, 3, 4, 5, 6, 7}), true},
        // Four 16-term signals on positions 0, 1, 3 and 5 of a two-macrocell
        // block can only take macrocells 13, 1, 5 and 9.
        {"four 16-term signals on fixed pins", pinned(16, {0, 2, 6, 10}), true},
        {"four 16-term signals whose pins share their drivers", pinned(16, {0, 0, 2, 2}), false},
        {"five 20-term signals", many(5, 20), false},
        {"seventeen 1-term signals", many(17, 1), false},
        {"sixteen 5-term signals fill every cluster and XOR group", many(16, 5), true},
        {"sixteen 4-term signals with XOR", many(16, 4, 1), true},
        {"sixteen 5-term signals, one with XOR", joined(many(15, 5), many(1, 5, 1)), false},
        {"sixteen 1-term signals take the XOR groups alone", many(16, 1), true},
        {"eight asynchronous 6-term signals", many(8, 6, 0, true), true},
        {"eight asynchronous 8-term signals beside empty macrocells", many(8, 8, 0, true), true},
        {"eight asynchronous 9-term signals", many(8, 9, 0, true), false},
        {"a 13-term signal and twelve 2-term ones", joined(many(1, 13), many(12, 2)), true},
        {"no signal", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArrangementSearch search(deviceBlock(), c.signals);
        Arrangement a;
        EXPECT_EQ(search.find(a, nullptr, 1000000), c.arranged);
        EXPECT_FALSE(search.exhausted());
        if (c.arranged) {
            EXPECT_EQ(faultOf(deviceBlock(), c.signals, a), "");
        }
    }
}

// Outputs, each on the position of its fixed pin when fixed is set.
std::vector<ArrangementSignal> asOutputs(std::vector<ArrangementSignal> signals, bool fixed) {
    for (size_t k = 0; k < signals.size(); ++k) {
        signals[k].output = true;
        if (fixed)
            signals[k].position = int16_t(k), signals[k].kind = int16_t(k + 1);
    }
    return signals;
}

// Every position driven: the outputs their own, the other macrocells the
// rest, the buried ones among them.
TEST(ArrangementSearch, EveryPositionGetsADriver) {
    struct PositionCase {
        const char *name;
        std::vector<ArrangementSignal> signals;
        ArrangementPositions positions;
        bool arranged;
    };
    const PositionCase cases[] = {
        {"eight outputs on their pins", asOutputs(pinned(6, {0, 1, 2, 3, 4, 5, 6, 7}), true), {0xffff, 0xffff}, true},
        {"an output whose pin another signal holds", asOutputs(pinned(6, {0, 1, 2, 3, 4, 5, 6, 7}), true),
         {0xffff, 0xfffe}, false},
        {"buried signals drive the free positions too", joined(many(2, 4), many(1, 4, 0, false, drivers(12))),
         {0xffff, 0}, true},
        {"a free output with no open position", asOutputs(many(1, 2), false), {0xffff, 0}, false},
        {"free outputs on the open positions", asOutputs(many(4, 3), false), {0xffff, 0x00f0}, true},
    };
    for (const PositionCase &c : cases) {
        SCOPED_TRACE(c.name);
        ArrangementSearch search(positionedBlock(), c.signals, c.positions);
        Arrangement a;
        EXPECT_EQ(search.find(a, nullptr, 1000000), c.arranged);
        if (c.arranged) {
            EXPECT_EQ(faultOf(positionedBlock(), c.signals, a, c.positions), "");
        }
    }
}

TEST(ArrangementSearch, FixedPinsLeaveOneSetOfMacrocells) {
    const std::vector<ArrangementSignal> signals = pinned(16, {0, 2, 6, 10});
    ArrangementSearch search(deviceBlock(), signals);
    Arrangement a;
    ASSERT_TRUE(search.find(a, nullptr, 1000000));
    std::vector<int16_t> cells = a.cellOf;
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<int16_t>{1, 5, 9, 13}));
}

// The leaf check may refuse arrangements; the search goes on to the next.
TEST(ArrangementSearch, GoesOnPastArrangementsTheCheckRefuses) {
    const std::vector<ArrangementSignal> signals = joined(many(1, 8), many(1, 7));
    ArrangementSearch search(deviceBlock(), signals);
    Arrangement a;
    int asked = 0;
    const auto reversed = [&](const Arrangement &x) {
        ++asked;
        return x.cellOf[0] > x.cellOf[1];
    };
    ASSERT_TRUE(search.find(a, reversed, 1000000));
    EXPECT_GT(a.cellOf[0], a.cellOf[1]);
    EXPECT_GT(asked, 1);
    EXPECT_EQ(faultOf(deviceBlock(), signals, a), "");
    const auto none = [](const Arrangement &) { return false; };
    EXPECT_FALSE(search.find(a, none, 1000000));
    EXPECT_FALSE(search.exhausted());
}

// Three 16-term signals held to the pins of positions 1 to 3 of a
// one-macrocell-per-pin block can only take macrocells 1 to 7, whose reach
// holds 10 clusters where they want 12: no search is needed to tell.
TEST(ArrangementSearch, SignalsHeldToOneRunOfMacrocellsAreCountedFirst) {
    ArrangementSearch search(deviceBlock(), joined(pinned(16, {1, 2, 3}), many(3, 5)));
    Arrangement a;
    EXPECT_FALSE(search.find(a, nullptr, 1000000));
    EXPECT_EQ(search.visited(), 0);
    EXPECT_FALSE(search.exhausted());
}

TEST(ArrangementSearch, TheBudgetEndsTheSearch) {
    ArrangementSearch search(deviceBlock(), many(8, 8));
    Arrangement a;
    EXPECT_FALSE(search.find(a, nullptr, 5));
    EXPECT_TRUE(search.exhausted());
}

} // namespace
} // namespace vosk::test
