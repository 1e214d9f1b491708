// The block placement's last word on a block it could not fill: before the
// block is declared unable to hold its signals, the complete arrangement
// search (block_arrangement.h) looks for macrocells and clusters for all of
// them at once, within what each signal admits (fixed node, the macrocells
// that drive its fixed pin, output routing), with every I/O position of the
// block driven, and the block's pin assignment run on each arrangement it
// offers. The plain placement takes each signal's first fitting macrocell in
// turn and cannot come back on an earlier choice when a later signal, held
// by its pin, finds no room; only this step looks at the block as a whole. A
// block it arranges is complete: every signal keeps the one macrocell it was
// given as its candidate list. A problem it found no arrangement for is
// remembered, so a search that comes back to it costs nothing.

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
// signals is mostly proved so in a few hundred, a tight one that can is
// arranged in a few thousand.
constexpr int64_t kArrangementBudget = 400000;
constexpr size_t kRememberedProblems = 8;

bool isOutputType(int type) {
    return type == OUT_SIG || (type >= IO_SIG && type <= IO_PNfdbk);
}

bool followsCarrier(const EqSignal *s) {
    return s->partner != nullptr && (s->type == INTR_SIG || s->type == R_INP_SIG);
}

// The local I/O position of a device pin in the block, -1 elsewhere.
int16_t positionOf(PLD_BLK &block, int16_t devicePin) {
    int16_t position = -1, b = -1, pin = devicePin;
    block.engine().translatePin(2, position, b, pin);
    return b == block.blockIndex ? position : int16_t(-1);
}

struct ArrangementProblem {
    std::vector<EqSignal *> list; // the signals the block placement places
    std::vector<ArrangementCell> cells;
    std::vector<ArrangementSignal> signals;
    ArrangementPositions positions;

    // Everything the search's answer depends on.
    std::string key() const {
        std::string k;
        auto put = [&k](uint32_t value) { k.append(reinterpret_cast<const char *>(&value), sizeof value); };
        put(positions.cover), put(positions.openToOutputs);
        for (const ArrangementSignal &w : signals) {
            put(w.cells), put(uint32_t(uint16_t(w.pts)) | uint32_t(uint16_t(w.xorPts)) << 16);
            put(uint32_t(uint16_t(w.kind)) | uint32_t(uint16_t(w.position)) << 16 | (w.async ? 1u : 0u) << 30 |
                (w.output ? 1u : 0u) << 31);
        }
        return k;
    }
};

// The I/O positions as the pin assignment sees them: every position of the
// output table has a driver, an output's own or a macrocell without an output
// routed to it; an output takes one of the positions its macrocell drives
// whose pin carries no other signal.
bool addPositions(PLD_BLK &block, ArrangementProblem &problem) {
    VOSK_Device &dev = *block.engine().device;
    if (block.outputRouting < 0 || block.outputRouting >= static_cast<int>(dev.outputTables.size()))
        return false;
    const Sig_Mux_Type &table = dev.outputTables[static_cast<size_t>(block.outputRouting)];
    const int count =
        std::min<int>({dev.ioPinsPerBlock, block.outputCount, static_cast<int>(table.entries.size()), 32});
    for (int p = 0; p < count; ++p) {
        problem.positions.cover |= 1u << p;
        const Sig_Mux_Type::Entry &e = table.entries[static_cast<size_t>(p)];
        const size_t first = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(e.u, 0)), e.values.size());
        for (size_t k = 0; k < first; ++k)
            if (e.values[k] >= 0 && e.values[k] < block.macrocellCount())
                problem.cells[static_cast<size_t>(e.values[k])].sparePositions |= 1u << p;
        int16_t position = static_cast<int16_t>(p), b = block.blockIndex, devicePin = -1;
        block.engine().translatePin(1, position, b, devicePin);
        if (devicePin < 0 || devicePin >= dev.pinCount())
            continue;
        const EqSignal *on = dev.pins[static_cast<size_t>(devicePin)].signal;
        if (on == nullptr || std::find(problem.list.begin(), problem.list.end(), on) != problem.list.end())
            problem.positions.openToOutputs |= 1u << p;
    }
    for (int m = 0; m < block.macrocellCount(); ++m) {
        const int16_t cls = block.macrocells[static_cast<size_t>(m)].outputClass;
        if (cls < 0 || static_cast<size_t>(cls) >= dev.outputSwitchLists.size())
            continue;
        for (int16_t p : dev.outputSwitchLists[static_cast<size_t>(cls)].values())
            if (p >= 0 && p < count)
                problem.cells[static_cast<size_t>(m)].outputPositions |= 1u << p;
    }
    return true;
}

// The block's signals, macrocells and positions in the search's terms;
// false where they lie outside its model (input registers on macrocells,
// output-enable slots, a signal beyond the block's records).
bool buildProblem(PLD_BLK &block, int excluded, ArrangementProblem &problem) {
    VOSK_Device *dev = block.engine().device.get();
    const int cells = block.macrocellCount();
    if (dev == nullptr || block.inputRegisters == 1 || (block.oeIndex >= 0 && !dev->oeData.empty()) ||
        block.reachLists.empty() || cells > 32)
        return false;
    for (EqSignal *s : block.ownSignals) {
        if (s == nullptr || (s->node != -1 && (s->node < 0 || s->node >= cells)))
            return false;
        // A fixed pin outside the block has been reported by the placement.
        if (s->pin != -1 && (s->pin < 0 || s->pin >= dev->pinCount() || positionOf(block, s->pin) < 0))
            return false;
        if (!followsCarrier(s) && !EqSignal::isPinOnlyType(s->type))
            problem.list.push_back(s);
    }
    if (problem.list.empty() || static_cast<int>(problem.list.size()) > cells)
        return false;
    for (const MacrocellSlot &slot : block.macrocells) {
        if (slot.reachIndex < 0 || slot.reachIndex >= block.listCount())
            return false;
        problem.cells.push_back({block.reachLists[static_cast<size_t>(slot.reachIndex)].values(), slot.clusterPts,
                                 slot.clusterPtsAlt, slot.cluster2Pts});
    }
    const auto output = [](const EqSignal *s) { return isOutputType(s->type); };
    if (std::any_of(problem.list.begin(), problem.list.end(), output) && !addPositions(block, problem))
        return false;
    for (const EqSignal *s : problem.list) {
        int16_t regCell = -1;
        const Int_Array *pinClass = block.pinConstraint(s, block.blockIndex, regCell);
        ArrangementSignal w;
        w.pts = std::max<int16_t>(s->ptCount, 0);
        w.xorPts = std::max<int16_t>(s->xorFlag, 0);
        w.async = s->blockStyle == 20;
        // The pin assignment tells outputs from buried signals, and each
        // fixed pin from every other.
        w.kind = static_cast<int16_t>(s->pin != -1 ? 2 + s->pin : output(s) ? 1 : 0);
        w.output = output(s);
        if (w.output && s->pin != -1)
            w.position = positionOf(block, s->pin);
        for (int m = 0; m < cells; ++m)
            if (m != excluded && block.admissible(s, m, pinClass, regCell))
                w.cells |= 1u << m;
        problem.signals.push_back(w);
    }
    return true;
}

// The signals on the arrangement's macrocells with its clusters and XOR
// groups; the slots are empty before.
void putArrangement(PLD_BLK &block, const std::vector<EqSignal *> &list, const Arrangement &a) {
    for (size_t i = 0; i < list.size(); ++i) {
        block.macrocells[static_cast<size_t>(a.cellOf[i])].signal = list[i];
        list[i]->curNode = a.cellOf[i];
    }
    for (int h = 0; h < block.macrocellCount(); ++h) {
        MacrocellSlot &slot = block.macrocells[static_cast<size_t>(h)];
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

void takeArrangement(PLD_BLK &block, const std::vector<EqSignal *> &list) {
    for (EqSignal *s : list)
        s->curNode = -1;
    for (MacrocellSlot &slot : block.macrocells) {
        slot.signal = nullptr;
        slot.pin = -1;
        slot.clusterOwner1 = slot.clusterOwner2 = -1;
        slot.xorAsLogic = slot.xorAdded = 0;
        slot.settled = slot.saved = {-1, -1, 0, 0};
    }
}

// Whether the block's pin assignment finds pins for its outputs and drivers
// for its free positions with the signals where they are now; the pins are
// left as they were.
bool pinsAssignable(PLD_BLK &block) {
    VOSK_Device &dev = *block.engine().device;
    std::vector<std::pair<int16_t, Dev_Pin>> kept;
    for (int p = 0; p < dev.ioPinsPerBlock; ++p) {
        int16_t position = static_cast<int16_t>(p), b = block.blockIndex, devicePin = -1;
        block.engine().translatePin(1, position, b, devicePin);
        if (devicePin >= 0 && devicePin < dev.pinCount())
            kept.emplace_back(devicePin, dev.pins[static_cast<size_t>(devicePin)]);
    }
    const int16_t result = block.assignNodesToPins();
    for (const auto &[pin, record] : kept)
        dev.pins[static_cast<size_t>(pin)] = record;
    for (MacrocellSlot &slot : block.macrocells)
        slot.pin = -1;
    return result == 1 || result == 2;
}

} // namespace

bool PLD_BLK::arrangeSignals(int excluded) {
    ArrangementProblem problem;
    if (!buildProblem(*this, excluded, problem))
        return false;
    std::string key = problem.key();
    if (std::find(unarrangeable.begin(), unarrangeable.end(), key) != unarrangeable.end())
        return false;
    VOSK_Device *dev = engine_->device.get();
    PlacementMemo before;
    before.save(*this, dev);
    for (EqSignal *s : problem.list)
        if (s->curNode >= 0 && s->curNode < macrocellCount() &&
            macrocells[static_cast<size_t>(s->curNode)].signal == s)
            removeSignal(s, s->curNode, 1);
    if (!std::all_of(macrocells.begin(), macrocells.end(), [](const MacrocellSlot &slot) {
            return slot.signal == nullptr && slot.clusterOwner1 == -1 && slot.clusterOwner2 == -1;
        })) {
        before.restore(*this, dev);
        return false;
    }
    ArrangementSearch search(std::move(problem.cells), std::move(problem.signals), problem.positions);
    const std::function<bool(const Arrangement &)> accept = [&](const Arrangement &a) {
        putArrangement(*this, problem.list, a);
        const bool fits = pinsAssignable(*this);
        takeArrangement(*this, problem.list);
        return fits;
    };
    Arrangement found;
    if (!search.find(found, accept, kArrangementBudget)) {
        before.restore(*this, dev);
        if (unarrangeable.size() >= kRememberedProblems)
            unarrangeable.erase(unarrangeable.begin());
        unarrangeable.push_back(std::move(key));
        return false;
    }
    putArrangement(*this, problem.list, found);
    int16_t failing = -1;
    bool taken = steeringSufficient(failing, -1) == 1;
    for (size_t i = 0; i < problem.list.size() && taken; ++i)
        taken = oeSlot(problem.list[i], found.cellOf[i], 27) == 1;
    if (!taken) {
        engine_->reporter.engineMessagef(ENGINE_ERROR, "Arng[%d]", failing);
        takeArrangement(*this, problem.list);
        before.restore(*this, dev);
        return false;
    }
    for (size_t i = 0; i < problem.list.size(); ++i) {
        int16_t m = -1;
        problem.list[i]->setCandidates({found.cellOf[i]});
        problem.list[i]->nextCandidate(m, 1);
    }
    return true;
}

} // namespace vosk
