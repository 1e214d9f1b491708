// Global-clock selection. First every clock gathers its reasons (its clock
// uses, which registers it drives, where it is preplaced); then the forced
// global clocks are taken whatever the capacity, the signals that cannot be
// global are ruled out with a reason, and the open candidates fill the
// remaining clock pins by use count. A non-empty GCLOCK list (honoured on
// VOSK835 and VOSK845 only) replaces the weighing: exactly its members are
// global. Each pass is linear in the objects; the reason pass looks at every
// pair of objects once.
#include <algorithm>
#include <vector>

#include "fitter/core/clocks/clock_support.h"
#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/device/device.h"

namespace vosk {
namespace {

using namespace clocks;

constexpr uint16_t kForcedReasons = kDefaultClock | kFloatingInputRegister | kPreplacedInputRegister | kSetAndReset |
                                    kSynchronousByTerms | kUnreferencedAtClockPin | kAtClockPin;

class GlobalClockSelection {
public:
    // An open candidate and its weight, its use count.
    struct Candidate {
        uint16_t object = kNoIndex;
        uint16_t weight = 0;
    };

    explicit GlobalClockSelection(logicalDsgn &design)
        : design_(design), dev_(*design.targetDevice), parsed_(*design.design) {
        syncThreshold_ = uint16_t(dev_.ptsPerCluster() * (dev_.clusterReach() - 1) + dev_.syncPtAllowance() + 1);
        const int capacity = int(dev_.clockPinCounts()) - int(parsed_.options.globalClockReduction());
        capacity_ = uint16_t(std::max(capacity, 0));
        honoursGclockList_ = dev_.number() == 835 || dev_.number() == 845;
    }

    void run() {
        forEachObject(design_, [&](uint16_t, placeObj &p) { gatherReasons(p); });
        if (!design_.deviceKnown)
            return;
        if (!honoursGclockList_)
            parsed_.clocks.deleteAll();
        decideForcedAndExcluded();
        if (!parsed_.clocks.isEmpty() || openCandidates_ == 0)
            return;
        weighCandidates();
    }

private:
    bool inGclockList(const placeObj &p) {
        gclockList &list = parsed_.clocks;
        if (list.isEmpty())
            return false;
        const std::string &name = design_.symbolName(p.symbol());
        for (uint32_t i = 0; i <= list.lastIndex(); ++i)
            if (list.isValid(uint16_t(i)) && equalsNoCase(list.at(uint16_t(i)).name, name))
                return true;
        return false;
    }

    bool isClockPin(const placeObj &p) const { return p.isPin() && p.number() != 0 && dev_.isClockPin(p.number()); }

    // Counts the clock uses of a referenced signal over every register.
    void countClockUses(placeObj &p) {
        const uint16_t s = p.symbol();
        forEachObject(design_, [&](uint16_t, placeObj &q) {
            const uint16_t terms = uint16_t(primaryTermCount(design_, q) + (q.hasXorTerm() ? 1 : 0));
            if (const registerRec *r = q.inputReg(); r && termHoldsSymbol(design_, r->clockTerm(), s)) {
                p.setUseCount(uint16_t(p.useCount() + 1));
                addGlobalReason(p, p.number() != 0 ? kPreplacedInputRegister : kFloatingInputRegister);
                if (design_.term(r->clockTerm())->signals().count > 1)
                    p.setMultiLiteralClock(true);
            }
            if (const registerRec *m = q.macrocell(); m && termHoldsSymbol(design_, m->clockTerm(), s)) {
                p.setUseCount(uint16_t(p.useCount() + 1));
                if (design_.term(m->clockTerm())->signals().count > 1)
                    p.setMultiLiteralClock(true);
                if (terms > syncThreshold_)
                    addGlobalReason(p, kSynchronousByTerms);
            }
        });
    }

    void gatherReasons(placeObj &p) {
        p.setMultiLiteralClock(false);
        const std::string &name = design_.symbolName(p.symbol());
        if (p.kind() != 0) {
            if (inGclockList(p)) {
                p.setUseCount(1);
                addGlobalReason(p, kInGclockList);
            }
            countClockUses(p);
            if (p.useCount() != 0) {
                if (clocksSynchronousRegister(parsed_, name))
                    addGlobalReason(p, kSetAndReset);
                if (isClockPin(p))
                    addGlobalReason(p, kAtClockPin);
            }
        } else {
            if (inGclockList(p)) {
                p.setUseCount(1);
                addGlobalReason(p, kInGclockList);
                if (honoursGclockList_)
                    p.setKind(1);
            }
            if (isClockPin(p)) {
                p.setUseCount(1);
                addGlobalReason(p, kUnreferencedAtClockPin);
                if (honoursGclockList_)
                    p.setKind(1);
                if (p.number() == design_.defaultClockPin()) {
                    addGlobalReason(p, name == "DEF_GCLOCK" ? kDefaultClock : kAtClockPin);
                    p.setKind(1);
                }
            }
        }
        if (registerRec *m = p.macrocell())
            m->setClocksRegister(symbolClocksRegister(m->symbol()) ? 1 : 0);
    }

    bool symbolClocksRegister(uint16_t symbol) {
        bool found = false;
        forEachObject(design_, [&](uint16_t, placeObj &q) {
            for (const registerRec *r : {q.inputReg(), q.macrocell()})
                if (r && termHoldsSymbol(design_, r->clockTerm(), symbol))
                    found = true;
        });
        return found;
    }

    // Forced globals, signals that cannot be global, and the count of open
    // candidates; with a GCLOCK list its members alone are global.
    void decideForcedAndExcluded() {
        const bool byList = !parsed_.clocks.isEmpty();
        forEachObject(design_, [&](uint16_t, placeObj &p) {
            if (p.useCount() == 0)
                return;
            const uint16_t reasons = p.globalReasons();
            if (byList) {
                if (reasons & kInGclockList) {
                    markGlobal(p);
                    ++globalsTaken_;
                } else {
                    markNonGlobal(p, kNotInGclockList);
                }
            } else if (!p.isPin()) {
                markNonGlobal(p, kIsNode);
            } else if (p.primaryTerm() != kTermNone) {
                markNonGlobal(p, kHasEquation);
            } else if (!(reasons & (kUnreferencedAtClockPin | kAtClockPin)) && p.number() != 0) {
                markNonGlobal(p, kPreplacedOffClockPin);
            } else if (p.block() != 0) {
                markNonGlobal(p, kBlockRestricted);
            } else if (reasons & kForcedReasons) {
                markGlobal(p);
                ++globalsTaken_;
            } else {
                ++openCandidates_;
            }
        });
    }

    // The open candidates by use count, largest first; equal counts keep
    // their object order, so the lower index wins the last free pin.
    void weighCandidates() {
        std::vector<Candidate> candidates(openCandidates_);
        size_t added = 0;
        forEachObject(design_, [&](uint16_t index, placeObj &p) {
            if (p.clockClass() != 0 || p.useCount() == 0)
                return;
            if (globalsTaken_ >= capacity_)
                markNonGlobal(p, kCapacityExceeded);
            else if (!p.isPin())
                return;
            else if (p.multiLiteralClock())
                markNonGlobal(p, kMultipleLiteral);
            else if (!dev_.clockPinsAreInputs() && p.fanout() && p.fanout()->count != 0)
                markNonGlobal(p, kAlsoInput);
            else if (p.number() != 0 && !dev_.isClockPin(p.number()))
                return;
            else if (added < candidates.size())
                candidates[added++] = {index, p.useCount()};
        });
        if (added == 0)
            return;
        // Stable by construction: a pass swaps only a strictly smaller left weight.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate &a, const Candidate &b) { return a.weight > b.weight; });
        for (const Candidate &c : candidates) {
            if (c.object == kNoIndex)
                break;
            placeObj &p = design_.placeObjList[c.object];
            if (globalsTaken_ < capacity_) {
                addGlobalReason(p, kChosenByWeight);
                markGlobal(p);
                ++globalsTaken_;
            } else {
                markNonGlobal(p, kCapacityExceeded);
            }
        }
    }

    logicalDsgn &design_;
    const device &dev_;
    PLAdsgn &parsed_;
    uint16_t syncThreshold_ = 0; // product terms above which a register needs a global clock
    uint16_t capacity_ = 0;      // clock pins less the "J=" reduction
    bool honoursGclockList_ = false;
    uint16_t globalsTaken_ = 0;
    uint16_t openCandidates_ = 0;
};

} // namespace

void selectGlobalClocks(logicalDsgn &design) {
    if (!design.targetDevice || !design.design)
        return;
    GlobalClockSelection(design).run();
}

} // namespace vosk
