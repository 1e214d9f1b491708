// A complete search for an arrangement of one block's signals: the
// macrocell each signal takes, the clusters and XOR groups that serve it,
// over the block's own steering patterns and cluster sizes, and the I/O
// position each macrocell drives, so that every position of a block with
// outputs has a driver. The block placement asks it only where its own
// placement gives up on the block; a block for which this search finds
// nothing cannot hold its signals.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vosk {

// One macrocell of the block as the search sees it.
struct ArrangementCell {
    std::vector<int16_t> reach; // offsets of the clusters the macrocell's signal can take
    int16_t syncPts = 0;        // its cluster's terms when its own signal is synchronous (or it is empty)
    int16_t asyncPts = 0;       // its cluster's terms when its own signal is asynchronous
    int16_t xorPts = 0;         // terms of its XOR group
    uint32_t outputPositions = 0; // the I/O positions it can drive for an output on it, one bit each
    uint32_t sparePositions = 0;  // the I/O positions it can be routed to while no output is on it
};

// One signal to arrange.
struct ArrangementSignal {
    int16_t pts = 0;    // logic product terms it needs
    int16_t xorPts = 0; // XOR terms it needs (its own macrocell's XOR group)
    bool async = false; // its own cluster counts with the asynchronous size
    uint32_t cells = 0; // the macrocells it may take, one bit each
    int16_t kind = 0;   // what else the leaf check tells apart: only signals of one kind are interchangeable
    bool output = false;   // it drives an I/O position
    int16_t position = -1; // the position of its fixed pin, -1 any
};

// The block's I/O positions that must each have a driver (none in a block
// without outputs), and those open to outputs (no other signal on the pin).
struct ArrangementPositions {
    uint32_t cover = 0;
    uint32_t openToOutputs = 0;
};

// What a macrocell's XOR group does in an arrangement.
enum class XorUse : int8_t {
    None,
    Gate,       // the XOR gate of the signal on its own macrocell
    AddedLogic, // further logic terms of the signal that takes its cluster
    OnlyTerms,  // the only terms of a small signal on its own macrocell
};

struct Arrangement {
    std::vector<int16_t> cellOf;       // per signal: its macrocell
    std::vector<int16_t> clusterOwner; // per macrocell: the macrocell whose signal takes its cluster, -1 none
    std::vector<XorUse> xorUse;        // per macrocell
    std::vector<int16_t> positionOf;   // per macrocell: the I/O position it drives, -1 none
};

// Depth first over the macrocells in order: each takes a signal or none and
// an I/O position to drive or none, and each cluster, once every macrocell
// that can reach it has its signal, goes to one of them that still lacks
// terms (with its XOR group where that serves). A signal is checked as soon
// as every cluster of its reach is decided. Identical signals are taken in one order only, and the states
// that failed are remembered, so a block that cannot hold its signals is
// proved so quickly; the budget bounds the events visited all the same.
class ArrangementSearch {
public:
    ArrangementSearch(std::vector<ArrangementCell> cells, std::vector<ArrangementSignal> signals,
                      ArrangementPositions positions = {});

    // The first arrangement that accept takes (every arrangement without
    // accept); false when there is none or the budget ran out (exhausted()).
    bool find(Arrangement &out, const std::function<bool(const Arrangement &)> &accept, int64_t budget);
    bool exhausted() const { return exhausted_; }
    int64_t visited() const { return visited_; }

private:
    struct Event {
        bool assign;  // true: the macrocell takes its signal; false: its cluster is given out
        int16_t cell; // the macrocell
    };

    int cellCount() const { return static_cast<int>(cells_.size()); }
    int signalCount() const { return static_cast<int>(signals_.size()); }
    void buildEvents();
    int16_t clusterPts(int h) const;
    int reachHolds(int cell) const;
    bool windowsTooFew() const;
    bool unitsSuffice(const std::vector<int> &wants, int big, int small) const;
    bool hopeless(int event) const;
    std::string stateKey(int event) const;
    bool checksHold(int event) const;
    bool visit(int event);
    bool assignCell(int event, int cell);
    bool drivePosition(int event, int cell, int signal);
    bool decideCluster(int event, int h);
    bool decideXor(int event, int h, int owner);
    bool leaf();

    std::vector<ArrangementCell> cells_;
    std::vector<ArrangementSignal> signals_;
    std::vector<int16_t> previousSame_;          // per signal: the last signal before it identical to it, -1 none
    std::vector<int16_t> order_;                 // the signals in the order a macrocell tries them
    std::vector<std::vector<int16_t>> owners_;   // per cluster: the macrocells that reach it, most urgent first
    std::vector<Event> events_;
    std::vector<int16_t> assignEvent_, decideEvent_, doneEvent_; // per macrocell
    std::vector<std::vector<int16_t>> checksAt_; // per event: the macrocells whose signals are then complete
    std::vector<int16_t> nextCell_;              // per event: the next macrocell to take its signal
    ArrangementPositions positions_;
    std::vector<int16_t> lastDriver_; // per position: the last macrocell that can drive it
    std::vector<std::vector<int16_t>> driversAfter_; // [macrocell][position]: the macrocells after it that can drive it
    std::vector<std::vector<int>> asyncShare_; // [first macrocell][k]: terms k asynchronous signals take at least
    int bigUnit_ = 1;   // the most terms one cluster brings, with its XOR group
    int smallUnit_ = 1; // the same under an asynchronous signal (bigUnit_ where the macrocells differ)
    int largestXor_ = 0;
    mutable std::vector<int> wantScratch_, unitScratch_;

    // The search's state.
    std::vector<int16_t> signalOn_; // per macrocell: its signal, -1 none
    std::vector<int16_t> ptsLeft_, xorLeft_;
    Arrangement current_;
    uint32_t placed_ = 0;
    uint32_t covered_ = 0; // the positions that have their drivers
    int64_t visited_ = 0, budget_ = 0;
    int64_t rejected_ = 0; // leaves accept refused: a failure below one is not a property of its state
    bool exhausted_ = false;
    std::unordered_set<std::string> failed_;
    const std::function<bool(const Arrangement &)> *accept_ = nullptr;
};

} // namespace vosk
