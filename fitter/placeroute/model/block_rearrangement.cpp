// The block placement's last word on a block it could not fill: before the
// block is declared unable to hold its signals, the complete arrangement
// search (block_arrangement.h) looks for macrocells and clusters for all of
// them at once, within what each signal admits (fixed node, the macrocells
// that drive its fixed pin, output routing) and with an assignment of the
// block's outputs and free I/O positions to pins. The plain placement takes
// each signal's first fitting macrocell in turn and cannot come back on an
// earlier choice when a later signal, held by its pin, finds no room; only
// this step looks at the block as a whole. A block it arranges is complete:
// every signal keeps the one macrocell it was given as its candidate list.

#include <algorithm>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/block_arrangement.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "fitter/placeroute/model/placement_memo.h"

namespace vosk {

namespace {

// Events the search may visit for one block: a block that cannot hold its
// signals is mostly proved so in a few thousand, a tight one that can is
// arranged in a few ten thousand.
constexpr int64_t kArrangementBudget = 400000;

bool isOutputType(int type) {
    return type == OUT_SIG || (type >= IO_SIG && type <= IO_PNfdbk);
}

bool followsCarrier(const EqSignal *s) {
    return s->partner != nullptr && (s->type == INTR_SIG || s->type == R_INP_SIG);
}

} // namespace

// The block's signals on the arrangement's macrocells with its clusters and
// XOR groups; the slots are empty before.
void PLD_BLK::putArrangement(const std::vector<EqSignal *> &list, const Arrangement &a) {
    for (size_t i = 0; i < list.size(); ++i) {
        macrocells[static_cast<size_t>(a.cellOf[i])].signal = list[i];
        list[i]->curNode = a.cellOf[i];
    }
    for (int h = 0; h < macrocellCount(); ++h) {
        MacrocellSlot &slot = macrocells[static_cast<size_t>(h)];
        slot.clusterOwner1 = a.clusterOwner[static_cast<size_t>(h)];
        slot.clusterOwner2 = -1;
        slot.xorAsLogic = slot.xorAdded = 0;
        switch (a.xorUse[static_cast<size_t>(h)]) {
        case XorUse::Gate:
            slot.clusterOwner2 = static_cast<int16_t>(h);
            break;
        case XorUse::AddedLogic:
            slot.clusterOwner2 = slot.clusterOwner1;
            slot.xorAsLogic = slot.xorAdded = 1;
            break;
        case XorUse::OnlyTerms:
            slot.clusterOwner2 = static_cast<int16_t>(h);
            slot.xorAsLogic = 1;
            break;
        case XorUse::None:
            break;
        }
        slot.settled = slot.saved = {slot.clusterOwner1, slot.clusterOwner2, slot.xorAsLogic, slot.xorAdded};
    }
}

void PLD_BLK::takeArrangement(const std::vector<EqSignal *> &list) {
    for (EqSignal *s : list)
        s->curNode = -1;
    for (MacrocellSlot &slot : macrocells) {
        slot.signal = nullptr;
        slot.pin = -1;
        slot.clusterOwner1 = slot.clusterOwner2 = -1;
        slot.xorAsLogic = slot.xorAdded = 0;
        slot.settled = slot.saved = {-1, -1, 0, 0};
    }
}

// Whether the block's outputs and free I/O positions find pins with the
// signals where they are now; the pins are left as they were.
bool PLD_BLK::pinsAssignable() {
    VOSK_Device *dev = engine_->device.get();
    std::vector<std::pair<int16_t, Dev_Pin>> kept;
    for (int p = 0; p < dev->ioPinsPerBlock; ++p) {
        int16_t position = static_cast<int16_t>(p), block = blockIndex, devicePin = -1;
        engine_->translatePin(1, position, block, devicePin);
        if (devicePin >= 0 && devicePin < dev->pinCount())
            kept.emplace_back(devicePin, dev->pins[static_cast<size_t>(devicePin)]);
    }
    const int16_t result = assignNodesToPins();
    for (const auto &[pin, record] : kept)
        dev->pins[static_cast<size_t>(pin)] = record;
    for (MacrocellSlot &slot : macrocells)
        slot.pin = -1;
    return result == 1 || result == 2;
}

bool PLD_BLK::arrangeSignals(int index, int excluded) {
    VOSK_Device *dev = engine_->device.get();
    const int cells = macrocellCount();
    // Input registers that take macrocells and output-enable slots are
    // outside the search's model.
    if (dev == nullptr || inputRegisters == 1 || (oeIndex >= 0 && !dev->oeData.empty()) || reachLists.empty() ||
        cells > 32)
        return false;
    std::vector<EqSignal *> list;
    for (EqSignal *s : ownSignals) {
        if (s == nullptr || (s->node != -1 && (s->node < 0 || s->node >= cells)))
            return false;
        if (!followsCarrier(s) && !EqSignal::isPinOnlyType(s->type))
            list.push_back(s);
    }
    if (list.empty() || static_cast<int>(list.size()) > cells)
        return false;
    for (const MacrocellSlot &slot : macrocells)
        if (slot.signal != nullptr && std::find(list.begin(), list.end(), slot.signal) == list.end())
            return false;

    std::vector<ArrangementCell> model;
    for (const MacrocellSlot &slot : macrocells) {
        if (slot.reachIndex < 0 || slot.reachIndex >= listCount())
            return false;
        model.push_back({reachLists[static_cast<size_t>(slot.reachIndex)].values(), slot.clusterPts,
                         slot.clusterPtsAlt, slot.cluster2Pts});
    }
    std::vector<ArrangementSignal> wanted;
    for (const EqSignal *s : list) {
        // A fixed pin outside the block has been reported by the placement.
        if (s->pin != -1) {
            int16_t position = -1, block = -1, pin = s->pin;
            engine_->translatePin(2, position, block, pin);
            if (block != index || s->pin < 0 || s->pin >= dev->pinCount())
                return false;
        }
        int16_t regCell = -1;
        const Int_Array *pinClass = pinConstraint(s, index, regCell);
        ArrangementSignal w;
        w.pts = std::max<int16_t>(s->ptCount, 0);
        w.xorPts = std::max<int16_t>(s->xorFlag, 0);
        w.async = s->blockStyle == 20;
        // The pin assignment tells outputs from buried signals, and each
        // fixed pin from every other.
        w.kind = static_cast<int16_t>(s->pin != -1 ? 2 + s->pin : isOutputType(s->type) ? 1 : 0);
        for (int m = 0; m < cells; ++m)
            if (m != excluded && admissible(s, m, pinClass, regCell))
                w.cells |= 1u << m;
        wanted.push_back(w);
    }

    PlacementMemo before;
    before.save(*this, dev);
    for (EqSignal *s : list)
        if (s->curNode >= 0 && s->curNode < cells && macrocells[static_cast<size_t>(s->curNode)].signal == s)
            removeSignal(s, s->curNode, 1);
    const bool empty = std::all_of(macrocells.begin(), macrocells.end(), [](const MacrocellSlot &slot) {
        return slot.signal == nullptr && slot.clusterOwner1 == -1 && slot.clusterOwner2 == -1;
    });
    ArrangementSearch search(std::move(model), std::move(wanted));
    Arrangement found;
    const std::function<bool(const Arrangement &)> accept = [&](const Arrangement &a) {
        putArrangement(list, a);
        const bool fits = pinsAssignable();
        takeArrangement(list);
        return fits;
    };
    if (!empty || !search.find(found, accept, kArrangementBudget)) {
        before.restore(*this, dev);
        return false;
    }
    putArrangement(list, found);
    int16_t failing = -1;
    bool taken = steeringSufficient(failing, -1) == 1;
    for (size_t i = 0; i < list.size() && taken; ++i)
        taken = oeSlot(list[i], found.cellOf[i], 27) == 1;
    if (!taken) {
        engine_->reporter.engineMessagef(ENGINE_ERROR, "Arng[%d]", failing);
        takeArrangement(list);
        before.restore(*this, dev);
        return false;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        int16_t m = -1;
        list[i]->setCandidates({found.cellOf[i]});
        list[i]->nextCandidate(m, 1);
    }
    return true;
}

} // namespace vosk
