// The engine's block placement against a brute-force arrangement search of
// our own, on small random sets of signals in one block of each device's
// shipped routing data (read with the tests' own reader: steering patterns,
// cluster and XOR-group sizes, output routing). The brute force tries every
// macrocell for every signal and every owner for every cluster; where it
// finds an arrangement the engine must place and route the block, and where
// the engine does, the brute force must know the arrangement possible.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>

#include "fitter/placeroute/driver/place_route.h"
#include "model_fixture.h"
#include "tests/unit/device/routing_data.h"

namespace vosk::test {
namespace {

struct BruteSignal {
    int pts = 0, xorPts = 0;
    bool async = false, output = false;
    int cell = -1;     // fixed macrocell, -1 any
    int position = -1; // fixed pin's I/O position, -1 any (outputs)
};

// One block as the routing data describes it.
struct BruteBlock {
    std::vector<List> reach; // per macrocell: the offsets of its steering pattern
    std::vector<int> syncPts, asyncPts, xorPts;
    std::vector<List> drives;  // per macrocell: the positions it drives for an output, empty when buried
    std::vector<List> drivers; // per position: the macrocells that can be routed to it
    int cells() const { return static_cast<int>(reach.size()); }
};

BruteBlock bruteBlock(const RoutingData &d) {
    const DevBlock &b = d.blocks[0];
    BruteBlock out;
    for (const DevSlot &s : b.slots) {
        out.reach.push_back(b.patterns[size_t(s.pattern)]);
        out.syncPts.push_back(s.syncPts), out.asyncPts.push_back(s.asyncPts), out.xorPts.push_back(s.xorPts);
        out.drives.push_back(s.outputClass >= 0 ? d.outputSwitchLists[size_t(s.outputClass)] : List{});
    }
    for (int p = 0; p < d.ioPinsPerBlock; ++p)
        out.drivers.push_back(d.positionLists[size_t(p)]);
    return out;
}

class BruteForce {
public:
    BruteForce(const BruteBlock &block, const std::vector<BruteSignal> &signals) : b_(block), s_(signals) {}

    // Whether some arrangement exists: every signal on a macrocell it
    // admits, its terms from clusters of its reach, every I/O position of a
    // block with outputs driven.
    bool arrangement() {
        on_.assign(size_t(b_.cells()), -1);
        cellOf_.assign(s_.size(), -1);
        int wanted = 0, held = 0;
        for (const BruteSignal &s : s_)
            wanted += s.pts + s.xorPts;
        for (int m = 0; m < b_.cells(); ++m)
            held += b_.syncPts[size_t(m)] + b_.xorPts[size_t(m)];
        // The larger signals first: a set that cannot be served shows it early.
        for (size_t i = 0; i < s_.size(); ++i)
            order_.push_back(i);
        std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return s_[a].pts > s_[b].pts; });
        return wanted <= held && placeSignal(0);
    }

private:
    // Signal i and the ones after it on every macrocell they admit; the
    // signals placed so far must be servable on their own (a signal more
    // only asks for more).
    bool placeSignal(size_t k) {
        if (k == s_.size())
            return positionsCovered();
        const size_t i = order_[k];
        const BruteSignal &s = s_[i];
        // Of two equal signals the first takes the lower macrocell.
        int from = 0;
        for (size_t j = 0; j < k; ++j)
            if (same(s_[order_[j]], s))
                from = std::max(from, cellOf_[order_[j]] + 1);
        for (int m = from; m < b_.cells(); ++m) {
            if (on_[size_t(m)] != -1 || (s.cell != -1 && s.cell != m) || (s.output && b_.drives[size_t(m)].empty()))
                continue;
            if (s.position != -1 && !contains(b_.drivers[size_t(s.position)], m))
                continue;
            on_[size_t(m)] = int(i), cellOf_[i] = m;
            const bool found = clustersServe() && placeSignal(k + 1);
            on_[size_t(m)] = -1, cellOf_[i] = -1;
            if (found)
                return true;
        }
        return false;
    }
    static bool same(const BruteSignal &a, const BruteSignal &b) {
        return a.pts == b.pts && a.xorPts == b.xorPts && a.async == b.async && a.output == b.output && a.cell == b.cell &&
               a.position == b.position;
    }

    static bool contains(const List &list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

    // Every position a driver: each output one position of its own (its fixed
    // pin's, else one it drives), then the other macrocells the rest.
    bool positionsCovered() {
        if (std::none_of(s_.begin(), s_.end(), [](const BruteSignal &s) { return s.output; }))
            return true;
        taken_.assign(b_.drivers.size(), -1);
        return outputPosition(0);
    }
    bool outputPosition(int m) {
        if (m == b_.cells())
            return sparesCover();
        const int t = on_[size_t(m)];
        if (t == -1 || !s_[size_t(t)].output)
            return outputPosition(m + 1);
        for (int p : b_.drives[size_t(m)]) {
            if (p < 0 || p >= int(taken_.size()) || taken_[size_t(p)] != -1 ||
                (s_[size_t(t)].position != -1 && s_[size_t(t)].position != p))
                continue;
            taken_[size_t(p)] = m;
            const bool covered = outputPosition(m + 1);
            taken_[size_t(p)] = -1;
            if (covered)
                return true;
        }
        return false;
    }
    bool sparesCover() {
        std::vector<int> cellOf(taken_), positionOf(size_t(b_.cells()), -1);
        std::function<bool(int, std::vector<bool> &)> augment = [&](int p, std::vector<bool> &seen) {
            for (int m : b_.drivers[size_t(p)]) {
                const int t = on_[size_t(m)];
                if (seen[size_t(m)] || (t != -1 && s_[size_t(t)].output))
                    continue;
                seen[size_t(m)] = true;
                if (positionOf[size_t(m)] == -1 || augment(positionOf[size_t(m)], seen)) {
                    positionOf[size_t(m)] = p, cellOf[size_t(p)] = m;
                    return true;
                }
            }
            return false;
        };
        for (int p = 0; p < int(cellOf.size()); ++p) {
            std::vector<bool> seen(size_t(b_.cells()), false);
            if (cellOf[size_t(p)] == -1 && !augment(p, seen))
                return false;
        }
        return true;
    }

    // Every cluster to one signal that reaches it, or to none; its XOR group
    // to the signal that takes the cluster, to the signal on its own
    // macrocell (as the XOR gate, or as the only terms of a one-term signal),
    // or to none.
    bool clustersServe() {
        need_.assign(s_.size(), 0), xorNeed_.assign(s_.size(), 0);
        for (int t : on_)
            if (t != -1)
                need_[size_t(t)] = s_[size_t(t)].pts, xorNeed_[size_t(t)] = s_[size_t(t)].xorPts;
        return cluster(0);
    }
    int size(int h) const {
        const int t = on_[size_t(h)];
        return t != -1 && s_[size_t(t)].async ? b_.asyncPts[size_t(h)] : b_.syncPts[size_t(h)];
    }
    bool reaches(int o, int h) const {
        for (int d : b_.reach[size_t(o)])
            if (o + d == h)
                return true;
        return false;
    }
    bool cluster(int h) {
        if (h == b_.cells())
            return std::all_of(need_.begin(), need_.end(), [](int n) { return n <= 0; }) &&
                   std::all_of(xorNeed_.begin(), xorNeed_.end(), [](int n) { return n <= 0; });
        // Nobody can be served any more: a signal that lacks more than the
        // clusters left in its reach hold.
        for (int o = 0; o < b_.cells(); ++o) {
            const int t = on_[size_t(o)];
            if (t == -1)
                continue;
            int left = 0;
            for (int e = h; e < b_.cells(); ++e)
                if (reaches(o, e))
                    left += b_.syncPts[size_t(e)] + b_.xorPts[size_t(e)];
            if (need_[size_t(t)] > left || (xorNeed_[size_t(t)] > 0 && o < h))
                return false;
        }
        for (int o = -1; o < b_.cells(); ++o) {
            if (o != -1 && (on_[size_t(o)] == -1 || !reaches(o, h)))
                continue;
            const int owner = o == -1 ? -1 : on_[size_t(o)];
            if (owner != -1)
                need_[size_t(owner)] -= size(h);
            const int t = on_[size_t(h)];
            const int x = b_.xorPts[size_t(h)];
            // The XOR group's uses: none, the owner's added terms, the gate or
            // the only terms of the signal on h.
            for (int use = 0; use < 4; ++use) {
                int *left = nullptr;
                if (use == 1 && owner != -1)
                    left = &need_[size_t(owner)];
                else if (use == 2 && t != -1 && s_[size_t(t)].xorPts > 0)
                    left = &xorNeed_[size_t(t)];
                else if (use == 3 && t != -1 && s_[size_t(t)].xorPts == 0 && s_[size_t(t)].pts <= x && o != h)
                    left = &need_[size_t(t)];
                if (use != 0 && left == nullptr)
                    continue;
                if (left)
                    *left -= x;
                const bool found = cluster(h + 1);
                if (left)
                    *left += x;
                if (found) {
                    if (owner != -1)
                        need_[size_t(owner)] += size(h);
                    return true;
                }
            }
            if (owner != -1)
                need_[size_t(owner)] += size(h);
        }
        return false;
    }

    const BruteBlock &b_;
    const std::vector<BruteSignal> &s_;
    std::vector<int> on_, cellOf_, taken_, need_, xorNeed_;
    std::vector<size_t> order_;
};

// A handful of signals, mostly large, some asynchronous or with XOR terms;
// in one block in two every signal is an output held to a pin (as a refit
// with "+P" holds them), in the others some are held to a macrocell or, as
// outputs, to a pin.
std::vector<BruteSignal> randomSignals(std::mt19937 &rnd, const BruteBlock &block) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
    std::vector<BruteSignal> signals(size_t(pick(1, 5)));
    const bool async = pick(0, 3) == 0;
    std::vector<int> cells(size_t(block.cells())), positions(block.drivers.size());
    std::iota(cells.begin(), cells.end(), 0), std::iota(positions.begin(), positions.end(), 0);
    std::shuffle(cells.begin(), cells.end(), rnd), std::shuffle(positions.begin(), positions.end(), rnd);
    const bool pinned = pick(0, 1) == 0;
    for (size_t k = 0; k < signals.size(); ++k) {
        BruteSignal &s = signals[k];
        s.pts = pick(0, 2) == 0 ? pick(1, 5) : pick(6, 20);
        s.xorPts = pick(0, 4) == 0 && s.pts < 20 ? 1 : 0;
        s.async = async && pick(0, 1) == 0;
        s.output = pinned || pick(0, 1) == 0;
        if (!pinned && pick(0, 5) == 0)
            s.cell = cells[k];
        else if (s.output && (pinned || pick(0, 2) == 0))
            s.position = positions[k];
    }
    return signals;
}

// Per device, random blocks one after another, each in an engine of its own;
// the engine's place and route writes its report in a scratch directory.
class BruteForceTest : public EngineRecordsTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        EngineRecordsTest::SetUp();
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(work_.path());
    }
    void TearDown() override {
        std::filesystem::current_path(home_);
        EngineRecordsTest::TearDown();
    }
    // Whether the engine places and routes the signals in block A.
    bool engineFits(const std::vector<BruteSignal> &signals) {
        PlaceRouteEngine engine;
        engine.reporter.reset(&status);
        EXPECT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, GetParam(), "t.pla", &status, 2), EngineSetup::Ready);
        VOSK_Device &dev = *engine.device;
        EqNode *head = nullptr, **tail = &head;
        int16_t number = 1;
        for (const BruteSignal &s : signals) {
            EqSignal *r = appendSignal(engine.reporter, tail, kNames[number - 1], s.output ? OUT_SIG : INTR_SIG, number,
                                       0, int16_t(s.pts), int16_t(s.xorPts));
            ++number;
            r->blockStyle = s.async ? 20 : 21;
            if (s.cell != -1)
                r->node = static_cast<int16_t>(dev.macrocellNodes.GET_ELEMENT(s.cell) + dev.pinCount() - 1);
            if (s.position != -1) {
                int16_t position = int16_t(s.position), b = 0;
                engine.translatePin(1, position, b, r->pin);
            }
        }
        const bool fits = placeAndRoute(engine, head, int16_t(signals.size())).runStatus == 4;
        freeSignalChain(head);
        return fits;
    }
    static constexpr const char *kNames[] = {"S1", "S2", "S3", "S4", "S5", "S6"};

private:
    ScratchDir work_;
    std::filesystem::path home_;
};

std::string shown(const std::vector<BruteSignal> &signals) {
    std::string text;
    for (const BruteSignal &s : signals)
        text += " " + std::to_string(s.pts) + (s.xorPts ? "x" : "") + (s.async ? "a" : "") + (s.output ? "o" : "") +
                (s.cell != -1 ? "@" + std::to_string(s.cell) : "") +
                (s.position != -1 ? "p" + std::to_string(s.position) : "");
    return text;
}

TEST_P(BruteForceTest, TheEnginePlacesWhatTheBruteForceArranges) {
    const RoutingData data = readRoutingData(std::string(VOSK_RUN_DIR) + "/" + GetParam() + ".dev");
    const BruteBlock block = bruteBlock(data);
    for (unsigned seed = 0; seed < 150; ++seed) {
        std::mt19937 rnd(seed);
        const std::vector<BruteSignal> signals = randomSignals(rnd, block);
        EXPECT_EQ(engineFits(signals), BruteForce(block, signals).arrangement())
            << "seed " << seed << ", signals" << shown(signals);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, BruteForceTest, ::testing::Values("VOSK755", "VOSK835", "VOSK845", "VOSK865"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
} // namespace vosk::test
