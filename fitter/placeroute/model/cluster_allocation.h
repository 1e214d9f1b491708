// Product-term cluster and XOR-group allocation inside one block. Every
// macrocell owns a cluster of product terms and a small XOR group; a cluster
// can be steered to any macrocell whose steering pattern reaches it, and the
// XOR group either feeds its own macrocell's XOR gate or serves as further
// logic terms. The full re-allocation puts one more signal on a macrocell and
// re-allocates every cluster of the block; a failed call leaves the block as
// it was. The one-signal allocation serves only the new signal, taking
// clusters from placed signals that can be covered again (served in turn on a
// chain of requests); the placement tries it first and falls back to the full
// re-allocation.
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
    // Finds clusters for one signal about to go on the macrocell; the slot's
    // signal pointer is left empty either way (the caller places the signal).
    // False: the signal's clusters are released; the other signals keep what
    // they were given when the block's steering still holds, else every slot
    // is restored.
    bool allocateSignalClusters(int macrocell, EqSignal *signal);
    // Requests pushed by the last one-signal allocation.
    int lastPushes() const { return pushes_; }
    // A one-signal allocation fails once it has pushed this many requests per
    // macrocell of the block: a displaced signal may come back on the chain
    // after leaving it, so nothing else bounds the call.
    static constexpr int kPushesPerMacrocell = 64;
    void setPushesPerMacrocell(int pushes) { pushesPerMacrocell_ = pushes; }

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
    // Range checks against the macrocell count; the numbered tag is
    // "prefix[arg]", formatted only on failure.
    bool outside(int value, const char *tag);
    bool outsideNumbered(int value, const char *prefix, int tagArg);
    void restoreFromSaved();

    // The one-signal allocation's chain (cluster_chain.cpp).
    ClusterRequest *chainRequestOf(int macrocell);
    bool pushRequest(int macrocell);
    bool serveHead();
    bool handlePosition(ClusterRequest &r, bool &pushed);
    bool finishHead(ClusterRequest &r);
    void giveBack(ClusterRequest &r);
    void addedLogicRule(int h);
    bool repairAfterFailure();
    void repairPosition(ClusterRequest &r);
    void takeAsAddedLogic(ClusterRequest &r, int h);
    bool coverWithout(ClusterRequest &r, ClusterRequest &q, int h, bool test, int extra);
    void takeCluster(int x, ClusterRequest &r, ClusterRequest &q, int h);
    void swapClusterForRequest(ClusterRequest &r);
    bool groupMovable(int k);
    void releaseGroup(int k);
    int positionCell(const ClusterRequest &r, int position);

    PLD_BLK &block_;
    EngineReporter &reporter_;
    int pushes_ = 0;
    int pushLimit_ = 0;
    int pushesPerMacrocell_ = kPushesPerMacrocell;
    bool boundHit_ = false;
    int newCell_ = -1; // the new signal's macrocell during a one-signal allocation
};

} // namespace vosk
