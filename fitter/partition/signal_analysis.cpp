// The per-signal analysis before partitioning: the classification of a
// unit's control equations, its fan-in, the product-term clusters and single
// product terms it needs under the synchronous and the asynchronous
// allocation, its clock equations and its priority.
#include <string>

#include "fitter/core/messages/msgsys.h"
#include "fitter/partition/device_dbase.h"
#include "fitter/partition/partition.h"

namespace vosk {

namespace {

// Turns one unit's control block into flags, fan-in, a fixed block and the cluster and single
// product-term counts it needs. analyseSignal drives the other functions in a fixed order:
// classifyControls fills the flags and fan-in first, the allocation choice reads those flags, and
// signalPriority comes last because it weighs the fan-in and the counts in use. The lookups report
// a count that does not fit through the shared lookupFailedMark_, which is cleared before each
// pair of lookups and copied into the result afterwards. A failed lookup does not stop the
// analysis.
constexpr int kRows = 20;
using Row = int8_t[kRows];
// Indexed by product-term count 1 .. 20.
constexpr Row kSyncClusters = {0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4};
// An XOR equation takes one more place, so n + 1 stays within 4 * clusters + singles. For n = 9
// that is 2 clusters and 2 singles, 8 + 2 = 10; n = 20 has no row that fits.
constexpr Row kSyncClustersXor = {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, -1};
// Must stay in step with kSyncClusters: in each row n is at most 4 * clusters + singles. For n =
// 10 the rows give 2 and 2, for n = 11 they give 3 and 0.
constexpr Row kSyncSingles = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 1, 2, 3, 0, 1, 2, 3, 4};
constexpr Row kSyncSinglesXor = {1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3, 1, 1, 2, 3, 4, -1};
// The same counts hold two product terms fewer than in the synchronous tables: 4 clusters and 4
// singles end at n = 18 instead of 20, and at 17 with an XOR equation.
constexpr Row kAsyncClusters = {1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, -1, -1};
constexpr Row kAsyncClustersXor = {1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, -1, -1, -1};
constexpr Row kAsyncSingles = {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3, 1, 1, 2, 3, 4, -1, -1};
constexpr Row kAsyncSinglesXor = {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3, 1, 1, 2, 3, 4, -1, -1, -1};

// A count for n product terms; failed is set when the count is beyond the
// maximum, beyond the tables or impossible.
int16_t lookup(const Row &plain, const Row &withXor, uint16_t n, uint16_t xorFlag, uint16_t maximum, bool &failed) {
    // The flag is set here but not cleared, so a caller must start it at false.
    if (n > maximum || n > kRows) {
        failed = true;
        return 0;
    }
    if (n == 0)
        return 0;
    const int16_t v = (xorFlag ? withXor : plain)[n - 1];
    // An impossible row returns -1 along with the flag, whereas an oversized n returns 0.
    if (v < 0)
        failed = true;
    return v;
}

} // namespace

int16_t dbase_835::clustersForPts(uint16_t n, uint16_t xorFlag) {
    bool failed = false;
    const int16_t v = lookup(kSyncClusters, kSyncClustersXor, n, xorFlag, maxPts_, failed);
    // No unit is passed in, so the message carries just the limit. In analyseSignal the
    // syncSingles call that follows fails for the same n and names the signal.
    if (failed) {
        lookupFailedMark_ = true;
        msgSys().msg(8004).putUnsigned(maxPts_).apply(endMsg);
    }
    return v;
}

void dbase_835::lookupFailed(eqnset_struct &signal, const char *format, uint16_t maximum) {
    const pinlist_struct &table = *partition_.pinTable;
    const int16_t e = signal.mainIndex();
    lookupFailedMark_ = true;
    partition_.failingSignal = table.designIndex(e);
    const char *name = table.name(e);
    std::string text = format;
    // The format must contain %s, since replace throws when find returns npos.
    text.replace(text.find("%s"), 2, name ? name : "");
    msgSys().logText(text);
    partition_.flagAllBlocks(0x020);
    msgSys().msg(8004).putUnsigned(maximum).apply(endMsg);
}

int16_t dbase_835::syncSingles(uint16_t n, uint16_t xorFlag, eqnset_struct &signal) {
    bool failed = false;
    const int16_t v = lookup(kSyncSingles, kSyncSinglesXor, n, xorFlag, maxPts_, failed);
    if (failed)
        lookupFailed(signal, "\nSignal %s has too many pterms\n", maxPts_);
    return v;
}

int16_t dbase_835::asyncClusters(uint16_t n, uint16_t xorFlag, eqnset_struct &signal) {
    bool failed = false;
    const int16_t v = lookup(kAsyncClusters, kAsyncClustersXor, n, xorFlag, maxAsyncPts_, failed);
    if (failed)
        lookupFailed(signal, "\nAsynchronous Signal %s has too many pterms\n", maxAsyncPts_);
    return v;
}

int16_t dbase_835::asyncSingles(uint16_t n, uint16_t xorFlag, eqnset_struct &signal) {
    bool failed = false;
    const int16_t v = lookup(kAsyncSingles, kAsyncSinglesXor, n, xorFlag, maxAsyncPts_, failed);
    // The text is the system's own, spelling included.
    if (failed)
        lookupFailed(signal, "\nAsynchrnous Signal %s has too many pterms\n", maxAsyncPts_);
    return v;
}

void dbase_835::classifyControls(eqnset_struct &signal) {
    if (!signal.control)
        return;
    const pe_struct &c = *signal.control;
    // The register kind counts only when there is a main equation; without one, no type flag is
    // set.
    if (c.ref(pe_struct::kEquation).present()) {
        switch (c.kind) {
        case 1:
            signal.flags |= eqnset_struct::kCombinatorial;
            break;
        case 2:
            signal.flags |= eqnset_struct::kTypeD | eqnset_struct::kRegistered;
            break;
        case 3:
            signal.flags |= eqnset_struct::kTypeT | eqnset_struct::kRegistered;
            break;
        case 4:
            signal.flags |= eqnset_struct::kLatch;
            break;
        default:
            break;
        }
        addEquationFanin(partition_, signal, c.ref(pe_struct::kEquation).term);
    }
    if (c.ref(pe_struct::kXor).present())
        addEquationFanin(partition_, signal, c.ref(pe_struct::kXor).term);
    if (const ControlRefP &oe = c.ref(pe_struct::kOutputEnable); oe.present()) {
        // GND and VCC both count as constant. addEquationFanin returns at once for them, so only
        // an output-enable equation brings in fan-in.
        signal.flags |= oe.constant() ? eqnset_struct::kOeConstant : eqnset_struct::kOeEquation;
        addEquationFanin(partition_, signal, oe.term);
    }
    if (c.ref(pe_struct::kReset).present()) {
        signal.flags |= eqnset_struct::kHasReset;
        addEquationFanin(partition_, signal, c.ref(pe_struct::kReset).term);
    }
    if (c.ref(pe_struct::kSet).present()) {
        signal.flags |= eqnset_struct::kHasSet;
        addEquationFanin(partition_, signal, c.ref(pe_struct::kSet).term);
    }
    if (c.ref(pe_struct::kClock).present()) {
        signal.flags |= eqnset_struct::kClocked;
        // A clock that can stay global adds no fan-in here; only one that is constant or needs a
        // product term is walked.
        if (c.nonGlobalClock)
            addEquationFanin(partition_, signal, c.ref(pe_struct::kClock).term);
    }
    if (signal.inputRegisterControls && signal.inputRegisterControls->clock.present())
        signal.flags |= eqnset_struct::kInputRegisterClock;
}

void dbase_835::analyseSignal(eqnset_struct &signal) {
    const uint16_t n = equationPtCount(partition_, signal);
    const ControlRefP &x = signal.control->ref(pe_struct::kXor);
    // A constant XOR input needs no product term, so it selects the plain tables.
    const uint16_t xorFlag = x.present() && !x.constant() ? 1 : 0;
    classifyControls(signal);
    setFixedBlock(partition_, signal);
    bool async = false;
    if (const pininfo_struct *e = partition_.pinTable->info(signal.mainIndex())) {
        // The asynchronous list wins when an entry carries both flags.
        if (e->flags & pininfo_struct::kAsyncList)
            async = true;
        else if (e->flags & pininfo_struct::kSyncList)
            signal.mode = 1;
    }
    const pinlist_struct &table = *partition_.pinTable;
    if (signal.pin != -1 && signal.buriedNode != -1 && signal.inputRegisterNode != -1 &&
        table.fanoutCount(signal.pin) && table.fanoutCount(signal.buriedNode) &&
        table.fanoutCount(signal.inputRegisterNode))
        signal.threeFanout = 1;

    auto makeAsync = [&] {
        auto r = std::make_unique<prdterm_struct>();
        lookupFailedMark_ = false;
        r->clusters = asyncClusters(n, xorFlag, signal);
        r->singles = asyncSingles(n, xorFlag, signal);
        r->lookupFailed = lookupFailedMark_;
        r->xorFlag = xorFlag == 1 || (r->singles == 1 && r->clusters == 0) ? 1 : 0;
        r->countMark = n == 1 ? 1 : 0;
        signal.asyncPts = std::move(r);
    };
    auto makeSync = [&] {
        auto r = std::make_unique<prdterm_struct>();
        lookupFailedMark_ = false;
        r->clusters = clustersForPts(n, xorFlag);
        r->singles = syncSingles(n, xorFlag, signal);
        r->lookupFailed = lookupFailedMark_;
        // A lone product term uses the XOR mark too: n = 1 without an XOR equation gives 0
        // clusters and 1 single, so the mark becomes 1. The countMark test below reads this
        // widened mark, not the argument.
        r->xorFlag = xorFlag || (r->singles == 1 && r->clusters == 0) ? 1 : 0;
        r->countMark = (n == 7 && r->xorFlag == 1) || (n == 6 && r->xorFlag == 0) ? 1 : 0;
        signal.syncPts = std::move(r);
    };
    // The asynchronous allocation is forced here, so the synchronous one made by the constructor
    // is dropped and an oversized n is reported.
    if (signal.control->nonGlobalClock || async) {
        signal.syncPts.reset();
        makeAsync();
    } else {
        // For registers and latches the asynchronous form is an extra choice. The size test keeps
        // a unit with too many terms for it from being reported, as it can still use the
        // synchronous form.
        if ((signal.flags & (eqnset_struct::kRegistered | eqnset_struct::kLatch)) && n <= maxAsyncPts_)
            makeAsync();
        makeSync();
    }
    buildClockEquations(signal);
    signalPriority(signal);
}

} // namespace vosk
