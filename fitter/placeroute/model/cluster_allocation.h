// Product-term cluster and XOR-group allocation inside one block. Every
// macrocell owns a cluster of product terms and a small XOR group; a cluster
// can be steered to any macrocell whose steering pattern reaches it, and the
// XOR group either feeds its own macrocell's XOR gate or serves as further
// logic terms. The full re-allocation puts one more signal on a macrocell and
// re-allocates every cluster of the block; a failed call leaves the block as
// it was.
#pragma once

#include <cstdint>
#include <vector>

#include "fitter/placeroute/model/block.h"

namespace vosk {

class ClusterAllocator {
public:
    explicit ClusterAllocator(PLD_BLK &block, EngineReporter &reporter) : block_(block), reporter_(reporter) {}

    // Puts the signal on the macrocell and re-allocates the block; false
    // (the slot empty again, every slot restored) when it does not fit.
    bool reallocateClusters(int macrocell, EqSignal *signal);
    // Every slot back to the copies saved when the last allocation began.
    void restoreSaved();
    // The logic product terms the block can still give the signal (and the
    // XOR terms, into xorTerms), after the current placement.
    int estimatePtCapacity(int &ptTerms, int &xorTerms, const EqSignal *signal, int ptNeeded, int minXor);
    // The product terms the macrocell could gather from its reach now.
    int countReachablePts(int pattern, int macrocell);

    // Request services shared with the one-signal allocation.
    int16_t macrocellMode(int macrocell);
    int clusterSize(int macrocell);
    void initRequest(ClusterRequest &request, EqSignal *signal, int macrocell);
    bool recountRequest(ClusterRequest &request, bool wholeList);
    void settleRequest(ClusterRequest &request);
    void adjustRemaining(bool take, ClusterRequest &request);

private:
    MacrocellSlot &slot(int k) { return block_.macrocells[static_cast<size_t>(k)]; }
    int cells() const { return block_.macrocellCount(); }
    const std::vector<int16_t> &offsets(const ClusterRequest &request) const;
    int transferSize(int k);
    void saveWorking(int k);
    void restoreWorking(int k);
    bool secondPass(int i, size_t start);
    bool findFreeOrSwap(ClusterRequest &q, int i);
    bool swapForOwner(int x, int h, int contested);
    void improveBySwap(ClusterRequest &r);
    void moveCluster(int k, int to);

    PLD_BLK &block_;
    EngineReporter &reporter_;
};

} // namespace vosk
