/*
 * Answers the fitting report's questions about a fit from three sources: records that refresh()
 * copies out, live queries on the engine and the partition, and the cell states of the fuse form.
 * A signal is named throughout by its position in the device's signal list, with -1 for none, so
 * the numbers from one query can be passed to another. The signal, pin, fan-in and count records
 * stand still between refreshes, while the other queries read the current state. A bad index or an
 * absent source gives a neutral answer (0, -1, null, false or empty text).
 */
#include "fitter/main/engine_fit_view.h"

#include "fitter/output/report/cell_state_word.h"
#include "fitter/partition/device_dbase.h"
#include "fitter/partition/partition.h"
#include "fitter/partition/partition_export.h"
#include "fitter/partition/pin_table.h"
#include "fitter/placeroute/driver/detail_report.h"
#include "fitter/placeroute/driver/report_queries.h"
#include "fitter/placeroute/model/device.h"

namespace vosk {

void EngineFitView::refresh() {
    // Fan-ins come from the partition alone, so they are taken before the device test and stay
    // available when nothing is loaded.
    fanins_.clear();
    for (const block_835_struct &b : partition_.blocks)
        fanins_.push_back(b.faninList.signals());
    // Cleared ahead of the early return, so that a refresh without a loaded device leaves no
    // records of an earlier fit.
    signals_.clear();
    pinSignals_.clear();
    indexOfLive_.clear();
    VOSK_Device *dev = engine_.device.get();
    counts_ = PlacementCounts{};
    loaded_ = dev != nullptr && !dev->signals.empty();
    if (!loaded_)
        return;
    // The counts-only detail report: the copies, the pre-assigned pins tied,
    // the per-block counters and the input tally.
    refreshBlockCounters(engine_, counts_.inputSignals, counts_.inputSignalsOnPins);
    counts_.toPlace = dev->blockToPlace;
    counts_.unplaced = dev->blockUnplaced;
    std::unordered_map<const EqSignal *, int> indexOfCopy;
    // Signal i and its copy share the number i, which relies on signalCopies running parallel to
    // signals. Two maps are needed because the copies link to each other, while pins and
    // macrocells point at the live signals.
    for (size_t i = 0; i < dev->signals.size(); ++i) {
        indexOfLive_[dev->signals[i]] = static_cast<int>(i);
        indexOfCopy[dev->signalCopies[i].get()] = static_cast<int>(i);
    }
    // Turns a partner pointer into a signal number; a null partner, or one that is not among the
    // copies, becomes -1.
    auto copyIndex = [&](const EqSignal *p) {
        auto it = indexOfCopy.find(p);
        return it == indexOfCopy.end() ? -1 : it->second;
    };
    for (const std::unique_ptr<EqSignal> &c : dev->signalCopies) {
        ReportSignal r;
        r.name = c->nameText();
        r.type = c->type;
        r.block = c->block;
        r.designIndex = static_cast<uint16_t>(c->designIndex);
        r.partner = static_cast<int16_t>(copyIndex(c->partner));
        r.inputPartner = static_cast<int16_t>(copyIndex(c->regPartner));
        r.ptCount = c->ptCount;
        r.ptCount2 = c->xorFlag;
        r.mode = c->blockStyle;
        r.pairIndex = c->pairNumber;
        r.fanout.assign(c->fanoutBlocks.begin(), c->fanoutBlocks.end());
        r.unrouted.assign(c->fanoutMarks.begin(), c->fanoutMarks.end());
        signals_.push_back(std::move(r));
    }
    // One entry per pin, -1 included, so that the position in the list remains the pin's index.
    for (const Dev_Pin &pin : dev->pins)
        pinSignals_.push_back(static_cast<int16_t>(indexOf(pin.signal)));
}

// Looks up by address, so the answer holds only for the signal list of the last refresh; before
// the first one the map is empty and every signal gives -1.
int EngineFitView::indexOf(const EqSignal *signal) const {
    auto it = indexOfLive_.find(signal);
    return it == indexOfLive_.end() ? -1 : it->second;
}

const std::vector<ReportSignal> *EngineFitView::signals() const {
    // Null tells the report that no fit is loaded. The vector belongs to the view and is refilled
    // by the next refresh.
    return loaded_ ? &signals_ : nullptr;
}

const std::vector<int16_t> *EngineFitView::pinSignals() const {
    return loaded_ ? &pinSignals_ : nullptr;
}

int EngineFitView::blockCount() const {
    const VOSK_Device *dev = engine_.device.get();
    return dev ? dev->blockCount() : 0;
}

int EngineFitView::routedPercent() const {
    const VOSK_Device *dev = engine_.device.get();
    return dev ? dev->info(8) : 0;
}

int EngineFitView::pinOfSignal(int signal) const {
    return loaded_ ? vosk::pinOfSignalAt(engine_, signal) : -1;
}

int EngineFitView::nodeOfSignal(int signal) const {
    return loaded_ ? vosk::nodeOfSignalAt(engine_, signal) : -1;
}

bool EngineFitView::pinUsed(int pin) const {
    // Only a result of exactly 1 counts as used; any other value reads as unused.
    return vosk::pinUsed(engine_, pin) == 1;
}

int EngineFitView::usedPinsInBlock(int block) const {
    return vosk::usedPinsInBlock(engine_, block);
}

int EngineFitView::inputRegistersInBlock(int block) const {
    return vosk::inputRegistersInBlock(engine_, block);
}

int EngineFitView::usedArrayInputsInBlock(int block) const {
    return vosk::usedArrayInputsInBlock(engine_, block);
}

// Also the guard for the slot queries below: with no device or a bad block it returns 0, so their
// test rejects even slot 0 before the device is dereferenced.
int EngineFitView::macrocellSlotCount(int block) const {
    const VOSK_Device *dev = engine_.device.get();
    if (dev == nullptr || block < 0 || block >= dev->blockCount())
        return 0;
    return dev->blocks[static_cast<size_t>(block)].macrocellCount();
}

int EngineFitView::slotSignal(int block, int slot) const {
    if (slot < 0 || slot >= macrocellSlotCount(block))
        return -1;
    return indexOf(engine_.device->blocks[static_cast<size_t>(block)].macrocells[static_cast<size_t>(slot)].signal);
}

int EngineFitView::clusterOwner(int block, int slot) const {
    if (slot < 0 || slot >= macrocellSlotCount(block))
        return -1;
    return engine_.device->blocks[static_cast<size_t>(block)].macrocells[static_cast<size_t>(slot)].clusterOwner1;
}

int EngineFitView::maxPtCapacity(int block, int slot) const {
    if (slot < 0 || slot >= macrocellSlotCount(block))
        return 0;
    // The block's own capacity query, also for a block without signals (the
    // table form lists nothing there, but its macrocells are free, not
    // unusable). A trial allocation (switch 15) works in the slots, so they
    // are put back.
    PLD_BLK &b = engine_.device->blocks[static_cast<size_t>(block)];
    if (!engine_.switches.on(15))
        return b.maxPtCapacity(slot, block, false);
    // The method is const, but engine_ is a reference, so the trial would change the real fit. The
    // capacity is held in a local because the slots must be restored before returning.
    std::vector<MacrocellSlot> saved = b.macrocells;
    const int16_t capacity = b.maxPtCapacity(slot, block, false);
    b.macrocells = std::move(saved);
    return capacity;
}

PlacementCounts EngineFitView::placementCounts() const {
    return counts_;
}

std::string EngineFitView::reasonText() const {
    return engine_.reasonText;
}

bool EngineFitView::timeLimitExpired() const {
    return engine_.limitPromptState == 1;
}

std::vector<int> EngineFitView::arrayInputSignals(int block) const {
    std::vector<int> lines;
    const VOSK_Device *dev = engine_.device.get();
    if (dev == nullptr || block < 0 || block >= dev->blockCount())
        return lines;
    // Keeps one entry per array input line, in line order; a line without a listed signal yields
    // -1 rather than being dropped.
    for (const EqSignal *s : dev->blocks[static_cast<size_t>(block)].lineSignals)
        lines.push_back(indexOf(s));
    return lines;
}

void EngineFitView::blockClockUse(std::vector<BlockClockUse> &records) const {
    vosk::blockClockUse(partition_, records);
}

FitView::PartitionFailure EngineFitView::failureInfo() const {
    PartitionFailure failure;
    // Starts at -1, which is what the report sees if the query names no signal.
    int16_t failing = -1;
    vosk::failureInfo(partition_, failing, failure.conflicts);
    failure.designIndex = failing;
    return failure;
}

int EngineFitView::clustersRequired(const std::string &name) const {
    return vosk::clustersRequired(partition_, name.c_str());
}

int EngineFitView::placedSignalCount() const {
    return partition_.placedCount;
}

int EngineFitView::availableClusters(int block) const {
    // Bounded by the partition's own block list, not by blockCount(), which asks the engine's
    // device.
    if (block < 0 || static_cast<size_t>(block) >= partition_.blocks.size())
        return 0;
    return partition_.blocks[static_cast<size_t>(block)].maxCluster;
}

int EngineFitView::clustersPerBlock() const {
    return partition_.dbase ? partition_.dbase->clustersPerBlock() : 0;
}

int EngineFitView::faninCount(int block) const {
    // Counts the fan-ins saved by the last refresh, so later changes to the partition do not show
    // here.
    if (block < 0 || static_cast<size_t>(block) >= fanins_.size())
        return 0;
    return static_cast<int>(fanins_[static_cast<size_t>(block)].size());
}

int EngineFitView::faninSignalAt(int block, int i) const {
    // A bad block has a fan-in count of 0, so this one test covers both indices.
    if (i < 0 || i >= faninCount(block))
        return -1;
    return fanins_[static_cast<size_t>(block)][static_cast<size_t>(i)];
}

std::string EngineFitView::pinNodeName(int index) const {
    const char *name = partition_.pinTable ? partition_.pinTable->name(static_cast<int16_t>(index)) : nullptr;
    // A std::string must not be built from a null pointer, so a missing name becomes empty text.
    return name ? name : "";
}

int EngineFitView::clockPinCount() const {
    return partition_.dbase ? partition_.dbase->clockPinCount() : 0;
}

bool EngineFitView::clockEntry(int block, int j, int &pin, int &polarity) const {
    // The block is tested first because the last condition indexes with it. On false, pin and
    // polarity keep the caller's values.
    if (block < 0 || static_cast<size_t>(block) >= partition_.blocks.size() || j < 0 ||
        j >= partition_.blocks[static_cast<size_t>(block)].clockTable.capacity())
        return false;
    int16_t p = -1;
    uint16_t pol = 0;
    partition_.blocks[static_cast<size_t>(block)].clockEntry(static_cast<uint16_t>(j), p, pol);
    pin = p;
    polarity = pol;
    return true;
}

int EngineFitView::clockIndexOfPin(int pin) const {
    return partition_.dbase ? partition_.dbase->clockIndexOfPin(static_cast<int16_t>(pin)) : -1;
}

int EngineFitView::findClockPinIndex(int pin) const {
    return partition_.dev ? vosk::findClockPinIndex(*partition_.dev, static_cast<uint16_t>(pin)) : -1;
}

uint32_t EngineFitView::cellState(int index) const {
    // Reads 0 until setFuseForm has supplied a form, and for an index outside its cell states.
    if (fuseForm_ == nullptr || index < 0 || static_cast<size_t>(index) >= fuseForm_->cellState.size())
        return 0;
    return cellStateWord(fuseForm_->cellState[static_cast<size_t>(index)]);
}

} // namespace vosk
