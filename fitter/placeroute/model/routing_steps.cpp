/*
 * Limits the work of a routing pass's later steps to what the last odometer step moved. The first
 * assignPorts notes which multiplexer records each signal's ports were read from; later calls
 * compare those records' options, assign the affected signals again and mark the blocks whose port
 * fields really changed. routeBlock then uses up each block's mark to choose between full, partial
 * and repeated routing. begin must come first and end last, and within a step assignPorts must
 * precede routeBlock. When a read could not be recorded or a step issued messages, all signals are
 * assigned again.
 */
#include "fitter/placeroute/model/routing_steps.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"

namespace vosk {

void RoutingSteps::begin(VOSK_Device &device, int mode) {
    device_ = &device;
    mode_ = mode;
    firstStep_ = true;
    portsQuiet_ = false;
    feedsBuilt_ = false;
    const int blocks = device.blockCount();
    // A running sum numbers the records across blocks: blocks with 3, 2 and 4 records get bases 0,
    // 3 and 5, and total ends at 9.
    recordBase_.assign(static_cast<size_t>(blocks), 0);
    int total = 0;
    for (int b = 0; b < blocks; ++b) {
        recordBase_[static_cast<size_t>(b)] = total;
        total += device.blocks[static_cast<size_t>(b)].imxCount();
    }
    // Resizing keeps the entries of an earlier pass, so their signal lists are emptied here; an
    // empty list is also how recordReads knows a record's first reader.
    records_.resize(static_cast<size_t>(total));
    for (RecordUse &use : records_)
        use.signals.clear();
    readRecords_.clear();
    // A flat table with one row per record and one column per block; -1 marks a question not asked
    // yet in this pass.
    feedAnswers_.assign(static_cast<size_t>(total) * static_cast<size_t>(blocks), -1);
    // WHOLE makes each block's first routeBlock call a full routing, which the partial forms then
    // build on.
    blockChange_.assign(static_cast<size_t>(blocks), WHOLE);
    slotChanges_.resize(static_cast<size_t>(blocks));
    for (PLD_BLK &block : device.blocks)
        block.matchingDeferred = true;
}

// A second call does nothing, because device_ is null by then. routePass relies on this: it ends
// the pass early to read a settled matching, and its scope guard calls end again on return.
void RoutingSteps::end() {
    if (device_ == nullptr)
        return;
    for (int b = 0; b < device_->blockCount(); ++b)
        device_->blocks[static_cast<size_t>(b)].settleMatching(device_->imxTables, b);
    device_ = nullptr;
}

int RoutingSteps::recordNumber(const Input_Matrix &record) const {
    if (record.block < 0 || record.block >= device_->blockCount())
        return -1;
    const std::vector<Input_Matrix> &imx = device_->blocks[static_cast<size_t>(record.block)].imx;
    // Its place in its block's array (std::less orders any two pointers).
    const std::less<const Input_Matrix *> before;
    if (imx.empty() || before(&record, imx.data()) || !before(&record, imx.data() + imx.size()))
        return -1;
    // With base 3, the second record of a block (index 1) gets number 4.
    return recordBase_[static_cast<size_t>(record.block)] + static_cast<int>(&record - imx.data());
}

void RoutingSteps::recordReads(int signal, const PortReads &reads) {
    for (int k = 0; k < reads.count; ++k) {
        const int number = recordNumber(*reads.records[static_cast<size_t>(k)]);
        if (number < 0) {
            // One unnumbered read is enough to make portsQuiet_ false for the whole pass, so later
            // steps assign every signal rather than miss a dependency.
            readsKnown_ = false;
            continue;
        }
        RecordUse &use = records_[static_cast<size_t>(number)];
        if (use.signals.empty()) {
            readRecords_.push_back(number);
            use.record = reads.records[static_cast<size_t>(k)];
            // The option is taken at the first reader only; assignPorts compares against it to see
            // whether the record has moved.
            use.option = use.record->option;
        }
        // Checking the last entry is enough to avoid duplicates, as signals arrive in rising order
        // and both reads of one signal come together.
        if (use.signals.empty() || use.signals.back() != signal)
            use.signals.push_back(signal);
    }
    readsKnown_ = readsKnown_ && !reads.overflow;
}

void RoutingSteps::buildFeeds() {
    feedsBuilt_ = true;
    const std::vector<EqSignal *> &signals = device_->signals;
    std::unordered_map<const EqSignal *, int> number;
    number.reserve(signals.size());
    for (size_t i = 0; i < signals.size(); ++i)
        number.emplace(signals[i], static_cast<int>(i));
    feeds_.resize(signals.size());
    for (std::vector<Feed> &f : feeds_)
        f.clear();
    // The slots as routeBlock gives them.
    for (int b = 0; b < device_->blockCount(); ++b) {
        const PLD_BLK &block = device_->blocks[static_cast<size_t>(b)];
        // Counts slots just as the routing hands them out, including for sources missing from the
        // index. With lineCount 4, the fifth taker has slot 4 and is stored as -1, which later
        // forces a full routing.
        int slot = 0;
        for (const EqSignal *s : block.inputSignals) {
            if (!PLD_BLK::takesSlot(*s, mode_))
                continue;
            const int16_t &field = PLD_BLK::slotSource(*s);
            // slotSource returns a reference, so comparing addresses tells whether the field
            // belongs to the signal itself or to its partner. The change must be filed under the
            // record that owns the field.
            const EqSignal *source = &field == &s->pinSlot ? s : s->partner;
            const auto found = number.find(source);
            // Not in the array: its ports are never assigned.
            if (found != number.end())
                feeds_[static_cast<size_t>(found->second)].push_back(
                    {static_cast<int16_t>(b), static_cast<int16_t>(slot < block.lineCount ? slot : -1), &field});
            ++slot;
        }
    }
}

// WHOLE outranks SLOTS: once one feed has no slot, further slot changes for that block are not
// collected.
void RoutingSteps::portsChanged(int signal) {
    for (const Feed &f : feeds_[static_cast<size_t>(signal)]) {
        Change &change = blockChange_[static_cast<size_t>(f.block)];
        if (f.slot < 0) {
            change = WHOLE;
        } else if (change != WHOLE) {
            change = SLOTS;
            slotChanges_[static_cast<size_t>(f.block)].push_back({f.slot, *f.field});
        }
    }
}

int16_t RoutingSteps::routeBlock(int b) {
    VOSK_Device &device = *device_;
    PLD_BLK &block = device.blocks[static_cast<size_t>(b)];
    Change &change = blockChange_[static_cast<size_t>(b)];
    std::vector<PLD_BLK::SlotChange> &changes = slotChanges_[static_cast<size_t>(b)];
    const int16_t unrouted = change == KEPT    ? block.routeAgain(device.imxTables, b, mode_)
                             : change == SLOTS ? block.routeChanges(device.imxTables, b, mode_, changes)
                                               : block.routeBlock(device.imxTables, b, mode_);
    // The mark is used up here, so a block that no later port change touches takes the routeAgain
    // path at the next step.
    change = KEPT;
    changes.clear();
    return unrouted;
}

void RoutingSteps::assignPorts() {
    VOSK_Device &device = *device_;
    EngineReporter &reporter = device.engine().reporter;
    const uint64_t issued = reporter.issuedCount();
    const std::vector<EqSignal *> &signals = device.signals;
    const int count = device.signalCount();
    if (firstStep_) {
        // Every block is still to be routed; the reads are what later steps go by.
        firstStep_ = false;
        readsKnown_ = true;
        for (int i = 0; i < count; ++i) {
            PortReads reads;
            device.assignSignalPorts(signals[static_cast<size_t>(i)], mode_, &reads);
            recordReads(i, reads);
        }
        // A message or a trace under switch 8 makes the step not quiet, and the next step then
        // repeats all signals.
        portsQuiet_ = readsKnown_ && reporter.issuedCount() == issued && !device.engine().switches.on(8);
        return;
    }
    // Built at the second step, so a pass that succeeds at once never pays for it.
    if (!feedsBuilt_)
        buildFeeds();
    redo_.clear();
    for (const int number : readRecords_) {
        RecordUse &use = records_[static_cast<size_t>(number)];
        const int16_t option = use.record->option;
        if (option == use.option)
            continue;
        // Updated even when all signals are redone, so that the next step compares with this one
        // and not with an older option.
        use.option = option;
        if (portsQuiet_)
            redo_.insert(redo_.end(), use.signals.begin(), use.signals.end());
    }
    if (portsQuiet_) {
        // In array order, as the whole assignment goes.
        std::sort(redo_.begin(), redo_.end());
        // A signal that reads two moved records is listed twice, and must be assigned once.
        redo_.erase(std::unique(redo_.begin(), redo_.end()), redo_.end());
    } else {
        redo_.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            redo_[static_cast<size_t>(i)] = i;
    }
    for (const int i : redo_) {
        EqSignal *s = signals[static_cast<size_t>(i)];
        const std::array<int16_t, 2> before{s->pinSlot, s->imxSlot};
        device.assignSignalPorts(s, mode_, nullptr);
        // A moved record need not move the port; only a different value sends blocks back to
        // routing.
        if (s->pinSlot != before[0] || s->imxSlot != before[1])
            portsChanged(i);
    }
    portsQuiet_ = readsKnown_ && reporter.issuedCount() == issued && !device.engine().switches.on(8);
}

int16_t RoutingSteps::feedsBlock(VOSK_Device &device, Input_Matrix &record, int failingBlock) {
    if (device_ != &device || failingBlock < 0 || failingBlock >= device.blockCount())
        return record.feedsBlock(device, failingBlock);
    const int number = recordNumber(record);
    if (number < 0)
        return record.feedsBlock(device, failingBlock);
    int8_t &known = feedAnswers_[static_cast<size_t>(number) * static_cast<size_t>(device.blockCount()) +
                                 static_cast<size_t>(failingBlock)];
    if (known >= 0)
        return known;
    EngineReporter &reporter = device.engine().reporter;
    const uint64_t issued = reporter.issuedCount();
    const int16_t answer = record.feedsBlock(device, failingBlock);
    // An answer that came with a message is not kept, so asking again issues the message again.
    if (reporter.issuedCount() == issued)
        known = static_cast<int8_t>(answer);
    return answer;
}

} // namespace vosk
