// Block placement: every signal of the block's own list gets the list of
// macrocells on which its clusters can be allocated (its candidates, which
// the placement search steps through) and takes the first. When a signal
// finds none, the block's product-term figures tell whether the block could
// hold its signals at all (result 2) or whether the search should try other
// placements (result 0).

#include <algorithm>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/cluster_allocation.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/format.h"

namespace vosk {

namespace {

// Blocks 0 to 15 print as A to P, and any other index prints as a question mark, so an error
// message can be built even from a bad index.
char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

// The range test relies on the order of the enumerators: a type inserted between IO_SIG and
// IO_PNfdbk counts as an output from then on.
bool isOutputType(int type) {
    return type == OUT_SIG || (type >= IO_SIG && type <= IO_PNfdbk);
}

} // namespace

// The list of macrocells that can drive the signal's fixed pin. A null result means either that
// there is no fixed pin or that the lookup failed, so callers look at s->pin to tell the two
// apart. When only the output switch index is out of range, regCell is already set although the
// result is null.
const Int_Array *PLD_BLK::pinConstraint(const EqSignal *s, int index, int16_t &regCell) {
    regCell = -1;
    VOSK_Device *dev = engine_->device.get();
    if (s->pin == -1 || dev == nullptr)
        return nullptr;
    EngineReporter &reporter = engine_->reporter;
    int16_t position = -1, block = -1, pin = s->pin;
    // Translation runs from the pin to its block here. It works on a copy of the pin number, so
    // the signal's own assignment stays as it is.
    engine_->translatePin(2, position, block, pin);
    if (block != index) {
        reporter.engineMessagef(ENGINE_ERROR, "[%s] in blk [%c] preassigned to unreachable pin [%d]", s->nameText(),
                                letter(index), s->pin);
        return nullptr;
    }
    if (reporter.rangeCheck(true, s->pin, 0, dev->pinCount(), ENGINE_ERROR, "fIO>pin"))
        return nullptr;
    const Dev_Pin &record = dev->pins[static_cast<size_t>(s->pin)];
    regCell = record.regCell;
    if (reporter.rangeCheck(true, record.outputSwitch, 0, static_cast<int>(dev->outputSwitchLists.size()), ENGINE_ERROR,
                            "fOMX>nd"))
        return nullptr;
    return &dev->outputSwitchLists[static_cast<size_t>(record.outputSwitch)];
}

// A fixed node decides alone and the pin is then not looked at. With neither fixed, every
// macrocell will do; a fixed pin whose drivers cannot be found gives 0.
int16_t PLD_BLK::reachesPin(const EqSignal *s, int macrocell, int index) {
    if (s->node != -1)
        return s->node == macrocell ? 1 : 0;
    if (s->pin == -1)
        return 1;
    int16_t regCell = -1;
    const Int_Array *drivers = pinConstraint(s, index, regCell);
    if (drivers == nullptr)
        return 0;
    const std::vector<int16_t> &v = drivers->values();
    return std::find(v.begin(), v.end(), macrocell) != v.end() ? 1 : 0;
}

// Tests only whether the signal may sit on macrocell m, not whether clusters are left for it. The
// caller looks up pinClass and regCell once per signal and passes them in for each macrocell.
int16_t PLD_BLK::admissible(const EqSignal *s, int m, const Int_Array *pinClass, int16_t regCell) {
    const MacrocellSlot &slot = macrocells[static_cast<size_t>(m)];
    // The type tests stand before the fixed node, so even a signal fixed to this macrocell is
    // refused when the slot lacks the output or the register pin it needs.
    if (isOutputType(s->type) && slot.outputClass == -1)
        return 0;
    if (s->type == IN2_SIG && slot.regPin == -1)
        return 0;
    if (s->node != -1)
        return s->node == m ? 1 : 0;
    if (s->pin != -1) {
        const bool drives = pinClass != nullptr && std::find(pinClass->values().begin(), pinClass->values().end(),
                                                             static_cast<int16_t>(m)) != pinClass->values().end();
        // An IN2_SIG signal may also take the pin's register macrocell, which need not be among
        // the pin's drivers.
        if (!drives && !(s->type == IN2_SIG && m == regCell))
            return 0;
    }
    // Output enables: every arrangement's term count has reached the limit
    // while no limit is set, so the slot lists are not consulted here.
    return 1;
}

// Code 26 only asks whether a slot can be had, 27 takes one and 28 gives it back. Signals with the
// same oeEntry share a slot and oeSlotUse counts them: two such signals bring it to 2, the first
// release leaves 1, and the second frees the slot. A signal without an enable term gets 1 for all
// three codes and changes nothing.
int16_t PLD_BLK::oeSlot(const EqSignal *s, int m, int code) {
    if (code < 26 || code > 28) {
        engine_->reporter.engineMessage(ENGINE_ERROR, "OEop");
        return 0;
    }
    if (s->oeTerm == -1 || s->oeEntry < 0)
        return 1;
    // Without a limit the question is always answered yes, but codes 27 and 28 still go through
    // the slots. A macrocell that passed code 26 can therefore be refused by code 27.
    if (code == 26 && oeTermLimit <= 0)
        return 1;
    VOSK_Device *dev = engine_->device.get();
    if (dev == nullptr || oeIndex < 0 || static_cast<size_t>(oeIndex) >= dev->oeData.size())
        return 1;
    const auto &perCell = dev->oeData[static_cast<size_t>(oeIndex)].groups[1];
    if (engine_->reporter.rangeCheck(true, m, 0, static_cast<int>(perCell.size()), ENGINE_ERROR, "MoeC"))
        return 0;
    int freeSlot = -1;
    for (int16_t k : perCell[static_cast<size_t>(m)].values()) {
        if (k < 0 || static_cast<size_t>(k) >= oeSlotTerm.size())
            continue;
        const size_t slot = static_cast<size_t>(k);
        if (oeSlotTerm[slot] == s->oeEntry) {
            if (code == 27)
                ++oeSlotUse[slot];
            else if (code == 28) {
                if (--oeSlotUse[slot] < 0)
                    engine_->reporter.engineMessagef(ENGINE_ERROR, "xv(%d|%d)", k, oeSlotUse[slot]);
                if (oeSlotUse[slot] <= 0)
                    oeSlotTerm[slot] = -1, oeSlotUse[slot] = 0;
            }
            return 1;
        }
        // The first free slot is only remembered here. It is used after the whole list has shown
        // no slot with the same term, as otherwise one term could occupy two slots.
        if (oeSlotTerm[slot] < 0 && freeSlot < 0)
            freeSlot = k;
    }
    if (code == 26)
        return freeSlot >= 0 ? 1 : 0;
    if (code == 27 && freeSlot >= 0) {
        oeSlotTerm[static_cast<size_t>(freeSlot)] = s->oeEntry;
        ++oeSlotUse[static_cast<size_t>(freeSlot)];
        return 1;
    }
    return 0;
}

// Goes through the I/O positions the macrocell can drive and returns the register macrocell of the
// first device pin that is free or already held by s and has one; -1 when there is none.
int16_t PLD_BLK::inputRegisterMacrocell(const EqSignal *s, int m) {
    VOSK_Device *dev = engine_->device.get();
    EngineReporter &reporter = engine_->reporter;
    if (dev == nullptr || reporter.rangeCheck(true, m, 0, macrocellCount(), ENGINE_ERROR, ">maxnd"))
        return -1;
    const int16_t outputClass = macrocells[static_cast<size_t>(m)].outputClass;
    if (outputClass < 0 || static_cast<size_t>(outputClass) >= dev->outputSwitchLists.size()) {
        reporter.engineMessage(ENGINE_ERROR, "GirC");
        return -1;
    }
    for (int16_t local : dev->outputSwitchLists[static_cast<size_t>(outputClass)].values()) {
        int16_t position = local, block = blockIndex, devicePin = -1;
        // Here the translation runs the other way, from a position within this block to the device
        // pin.
        engine_->translatePin(1, position, block, devicePin);
        if (devicePin < 0 || devicePin >= dev->pinCount()) {
            reporter.engineMessage(ENGINE_ERROR, "Gdv");
            continue;
        }
        const Dev_Pin &pin = dev->pins[static_cast<size_t>(devicePin)];
        if ((pin.signal == nullptr || pin.signal == s) && pin.regCell != -1)
            return pin.regCell;
    }
    return -1;
}

// Mode 0 keeps the clusters and the signal on the macrocell, mode 1 gives the clusters back after
// the test, and mode 2 empties the slot's signal without releasing the clusters. A caller that
// uses mode 0 as a trial must call releaseClusters itself.
int16_t PLD_BLK::tryClusters(EqSignal *s, int m, int mode) {
    if (engine_->reporter.rangeCheck(true, m, 0, macrocellCount(), ENGINE_ERROR, "ND>M"))
        return 0;
    // The one-signal allocation first (it leaves the slot empty); the full
    // re-allocation when it fails (it fills the slot).
    ClusterAllocator alloc(*this, engine_->reporter);
    if (!alloc.allocateSignalClusters(m, s) && !alloc.reallocateClusters(m, s))
        return 0;
    macrocells[static_cast<size_t>(m)].signal = s;
    if (mode == 1)
        releaseClusters(m, s);
    else if (mode == 2)
        macrocells[static_cast<size_t>(m)].signal = nullptr;
    return 1;
}

// Takes both the clusters and an output enable slot, or neither: when the slot is refused,
// removeSignal gives the clusters back and resets curNode.
bool PLD_BLK::takeMacrocell(EqSignal *s, int m) {
    if (!tryClusters(s, m, 0))
        return false;
    s->curNode = static_cast<int16_t>(m);
    if (oeSlot(s, m, 27))
        return true;
    removeSignal(s, m, 1);
    return false;
}

// Mode 0 only detaches the signal from its device pin. Any other mode also clears curNode, empties
// the macrocell of its input register partner and releases the clusters and the output enable
// slot.
void PLD_BLK::removeSignal(EqSignal *s, int m, int mode) {
    EngineReporter &reporter = engine_->reporter;
    VOSK_Device *dev = engine_->device.get();
    if (reporter.rangeCheck(true, m, 0, macrocellCount(), ENGINE_ERROR, ">maxn"))
        return;
    MacrocellSlot &slot = macrocells[static_cast<size_t>(m)];
    if (slot.pin != -1 && dev != nullptr) {
        if (!reporter.rangeCheck(true, slot.pin, 0, dev->pinCount(), ENGINE_ERROR, ">maxd")) {
            Dev_Pin &pin = dev->pins[static_cast<size_t>(slot.pin)];
            if (pin.signal != s)
                reporter.engineMessage(ENGINE_ERROR, "SigP");
            pin.nodeTie = -1;
            pin.signal = nullptr;
        }
        // The tie is dropped even when the pin number was out of range, so a bad number is not met
        // again.
        slot.pin = -1;
    }
    if (mode == 0)
        return;
    s->curNode = -1;
    if (inputRegisters == 1 && isOutputType(s->type) && s->regPartner != nullptr && slot.regCell >= 0 &&
        slot.regCell < macrocellCount()) {
        MacrocellSlot &reg = macrocells[static_cast<size_t>(slot.regCell)];
        if (reg.signal != s->regPartner)
            reporter.engineMessage(ENGINE_ERROR, "mCs");
        reg.signal = nullptr;
    }
    releaseClusters(m, s);
    if (!oeSlot(s, m, 28))
        reporter.engineMessage(ENGINE_ERROR, "FNDoe");
}

// Sums the logic and XOR terms of the list, with negative counts taken as 0. Internal signals with
// a partner are left out, as placeSignals gives them no macrocell either.
void PLD_BLK::resourceFigures(const std::vector<EqSignal *> &list, int &pts, int &xors, int mode) {
    pts = xors = 0;
    for (const EqSignal *s : list) {
        if (s == nullptr) {
            engine_->reporter.engineMessage(ENGINE_ERROR, "NrP");
            continue;
        }
        if (s->type == INTR_SIG && s->partner != nullptr)
            continue;
        pts += std::max<int16_t>(s->ptCount, 0);
        xors += std::max<int16_t>(s->xorFlag, 0);
        // Mode 0 stops as soon as the running sum is exactly 1. Counts of 1, 5, 4 give 1 in mode 0
        // and 10 in mode 1, while 5, 1, 4 give 10 in both.
        if (mode == 0 && pts == 1)
            break;
    }
}

// Sets ptSlack, the terms of all macrocells less those wanted, which placeSignals reads when a
// signal gets stuck.
void PLD_BLK::productTermSlack() {
    int async = 0, count = 0, pts = 0, xors = 0;
    packFlag = 0;
    const int firstGroup = macrocells.empty() ? 0 : macrocells.front().cluster2Pts;
    for (const EqSignal *s : ownSignals) {
        if (s == nullptr) {
            engine_->reporter.engineMessage(ENGINE_ERROR, "XItem");
            continue;
        }
        if (s->partner != nullptr && s->type == INTR_SIG)
            continue;
        if (s->type == R_INP_SIG)
            continue;
        ++count;
        async += s->blockStyle == 20;
        pts += std::max<int16_t>(s->ptCount, 0);
        xors += std::max<int16_t>(s->xorFlag, 0);
        // One signal that fits the first macrocell's second group and needs no XOR terms is enough
        // to set the flag.
        if (packFlag == 0 && s->ptCount <= firstGroup && s->xorFlag <= 0)
            packFlag = 1;
    }
    if (count > macrocellCount())
        engine_->reporter.engineMessagef(ENGINE_ERROR, "A0[%d:d]", count);
    int total = 0;
    for (int k = 0; k < macrocellCount(); ++k) {
        const MacrocellSlot &slot = macrocells[static_cast<size_t>(k)];
        // Only the number of signals with style 20 counts, not where they sit: that many
        // macrocells are taken at the alternative size. With 16 macrocells of 4 terms, 2
        // alternative, a second group of 1 and 3 such signals, the total is 16 + 3 * 2 + 13 * 4 =
        // 74.
        total += slot.cluster2Pts + (k < async ? slot.clusterPtsAlt : slot.clusterPts);
    }
    ptSlack = static_cast<int16_t>(total - pts - xors);
}

// Returns 1 when the signals have their macrocells, 0 to try another placement and 2 when the
// block cannot hold them. On 0 and 2, failed names the signal that found no place, and signals
// placed before it keep their macrocells.
int16_t PLD_BLK::placeSignals(int index, int excluded, EqSignal *&failed) {
    EngineReporter &reporter = engine_->reporter;
    failed = nullptr;
    EqSignal *stuck = nullptr;
    const int cells = macrocellCount();
    // The excluded macrocell is honoured only with at least three macrocells to spare: of 16, it
    // stays excluded with 13 signals and is opened with 14.
    if (cells < ownSignalCount + 3)
        excluded = -1;
    for (EqSignal *s : ownSignals) {
        if (s == nullptr) {
            reporter.engineMessage(ENGINE_ERROR, "NoItem");
            continue;
        }
        if (s->partner != nullptr) {
            if (s->type == INTR_SIG) {
                if (s->partner->node != s->node)
                    reporter.engineMessage(ENGINE_ERROR, "PrSet");
                continue;
            }
            if (s->type == R_INP_SIG)
                continue;
            if (s->type != IO_SIG)
                reporter.engineMessage(ENGINE_ERROR, "GnCNL");
        }
        int16_t cursor = 0;
        // A signal that already has its candidates is left alone, so a repeated call goes on with
        // the signals that have none.
        if (s->candidateList(cursor) != nullptr)
            continue;
        if (s->node != -1 && (s->node < 0 || s->node >= cells)) {
            reporter.engineMessage(ENGINE_ERROR, "ND>M");
            continue;
        }
        if (EqSignal::isPinOnlyType(s->type))
            continue;
        if (reachLists.empty()) {
            reporter.engineMessage(ENGINE_ERROR, "no str_opt");
            stuck = s;
            break;
        }
        int16_t regCell = -1;
        const Int_Array *pinClass = pinConstraint(s, index, regCell);
        std::vector<int> order;
        if (engine_->switches.on(19) && searchState != 1) {
            // Neighbours in this order lie maxListLength apart, so that signals placed one after
            // another spread over the block. With 16 macrocells and a step of 5 it runs 0, 5, 10,
            // 15, 1, 6, 11, 2 and so on, each macrocell once.
            const int step = std::max<int>(maxListLength, 1);
            for (int r = 0; r < step; ++r)
                for (int m = r; m < cells; m += step)
                    order.push_back(m);
        } else {
            for (int m = 0; m < cells; ++m)
                order.push_back(m);
        }
        std::vector<int16_t> candidates;
        for (int m : order) {
            const MacrocellSlot &slot = macrocells[static_cast<size_t>(m)];
            if (slot.signal != nullptr || m == excluded || !admissible(s, m, pinClass, regCell))
                continue;
            if (slot.reachIndex < 0 || slot.reachIndex >= listCount()) {
                reporter.engineMessage(ENGINE_ERROR, "steerval");
                continue;
            }
            // The trial has to stay in place for now, because the rule below reads clusterOwner2
            // as this allocation set it.
            if (!tryClusters(s, m, 0))
                continue;
            // The candidate rule looks at the trial allocation, then it is undone.
            bool candidate = false;
            if (oeSlot(s, m, 26)) {
                if (slot.cluster2Pts < s->ptCount) {
                    candidate = true;
                    // An output with a registered input partner also needs a free macrocell for
                    // that register, or the partner would have nowhere to go.
                    if (inputRegisters == 1 && isOutputType(s->type) && s->regPartner != nullptr) {
                        const int16_t reg = inputRegisterMacrocell(s, m);
                        candidate = reg >= 0 && macrocells[static_cast<size_t>(reg)].signal == nullptr;
                    }
                } else {
                    // A signal small enough for the second group is held to a stricter rule while
                    // searchState is 1 and gaPop.current is 0: it must then own the second group
                    // of its own macrocell.
                    candidate = searchState != 1 || gaPop.current != 0 || slot.clusterOwner2 == m;
                }
            }
            // Released whether or not the macrocell qualified; otherwise the next trial would find
            // these clusters taken.
            releaseClusters(m, s);
            if (candidate)
                candidates.push_back(static_cast<int16_t>(m));
        }
        if (candidates.empty()) {
            stuck = s;
            break;
        }
        s->setCandidates(std::move(candidates));
        int16_t m = -1;
        bool placed = false;
        // The trials were all undone, so the clusters are allocated once more, this time to stay,
        // on the first candidate that still accepts the signal.
        while (s->nextCandidate(m, 1)) {
            if (tryClusters(s, m, 0)) {
                placed = true;
                break;
            }
        }
        // The block's term figures are not consulted on this way out; it always asks for another
        // placement.
        if (!placed) {
            reporter.engineMessage(ENGINE_WARNING, "No CNL");
            s->dropCandidates();
            failed = s;
            ++placementAttempts;
            return 0;
        }
        if (!oeSlot(s, m, 27))
            reporter.engineMessagef(ENGINE_ERROR, "OE data [%d:%d]", m, oeArrangementCount);
    }
    if (stuck == nullptr) {
        placementAttempts = 0;
        return 1;
    }
    failed = stuck;
    int rLog = 0, rXor = 0;
    resourceFigures(ownSignals, rLog, rXor, 0);
    int mPts = 0, xCnt = 0;
    ClusterAllocator alloc(*this, engine_->reporter);
    alloc.estimatePtCapacity(mPts, xCnt, stuck, std::max<int16_t>(stuck->ptCount, 0), 0);
    ++placementAttempts;
    const bool noAlternative = engine_->switches.on(16);
    // Enough terms and a positive slack mean that the order of placement is at fault rather than
    // the block's size, so unless XOR groups are short the result is 0.
    if (mPts >= rLog && ptSlack > 0) {
        if (!noAlternative) {
            if (engine_->switches.on(17))
                std::fprintf(stdout, "\nBlk [%c] RLog [%3d] mPTs [%3d] = rXOR [%3d] XCnt [%3d] Pack [%d] use_GA [%s]",
                             letter(index), rLog, mPts, rXor, xCnt, packFlag, searchState == 1 ? "Y" : "N");
            // Each failure of this kind uses up one count before the search changes its state:
            // with gaCountdown at 2, the third failure sets searchState to 1.
            if (gaCountdown > 0)
                --gaCountdown;
            else
                searchState = 1;
        }
        if (xCnt >= rXor)
            return 0;
        return cannotHold(excluded, failed);
    }
    // Reached when terms are short or the slack is not positive. With rLog 40 and enough XOR
    // groups, mPts 42 is a near miss that returns 0, while 39 or 44 counts as short.
    bool short_ = xCnt < rXor || mPts < rLog || mPts - rLog > 3;
    // A sum of 1 may come from the early stop of mode 0, so the whole list is added up before the
    // block is judged.
    if (rLog == 1) {
        resourceFigures(ownSignals, rLog, rXor, 1);
        short_ = xCnt < rXor || mPts < rLog || rLog - mPts > 3;
    }
    if (short_) {
        // The other search state gets one chance before the block is given up. As searchState is
        // then 1, the next failure of this kind goes on to cannotHold.
        if (!noAlternative && searchState != 1 && orderSection != -1) {
            searchState = 1;
            gaCountdown = 0;
            return 0;
        }
        return cannotHold(excluded, failed);
    }
    return 0;
}

// The last resort before result 2. When arrangeSignals succeeds, the outcome is reported like an
// ordinary success, with failed cleared and the attempts reset; otherwise failed keeps naming the
// stuck signal.
int16_t PLD_BLK::cannotHold(int excluded, EqSignal *&failed) {
    if (!arrangeSignals(excluded))
        return 2;
    failed = nullptr;
    placementAttempts = 0;
    return 1;
}

} // namespace vosk
