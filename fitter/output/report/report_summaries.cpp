// The device resource summary and the block partitioning summary, with the
// signal predicates and per-block figures that later sections share. The
// figures come from the engine after placement (type 2 and above) and from
// the partition and the engine's signal records after a partitioning failure.
#include <algorithm>

#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/report/report.h"

namespace vosk {

// Builds the indexes that the sections share and empties every per-block cache. prepare must have
// set blockCount and signals beforehand.
void REPORT::buildLookups() {
    signalsOfBlock_.assign(size_t(blockCount), {});
    // Each list keeps the engine's signal order. Signals with a block outside the device's range,
    // such as -1 for none, are left out.
    for (size_t k = 0; k < signals->size(); ++k) {
        const int b = (*signals)[k].block;
        if (b >= 0 && b < blockCount)
            signalsOfBlock_[size_t(b)].push_back(int(k));
    }
    pinsOfBlock_.assign(size_t(blockCount), {});
    const device &dev = *in.dev;
    // Walking the pins upwards leaves each block's list in ascending order, with pin numbers
    // counted from 1.
    for (unsigned pin = 1; pin <= dev.pinCount(); ++pin)
        if (dev.isIoPin(uint16_t(pin)))
            if (const unsigned b = dev.blockOfIoPin(uint16_t(pin)); b < pinsOfBlock_.size())
                pinsOfBlock_[b].push_back(uint16_t(pin));
    noFanout_ = dotString(size_t(blockCount));
    macrocellCounts_.assign(size_t(blockCount), {});
    // An empty optional means not built yet; a block that was built but has no rows is a different
    // state.
    pinRows_.assign(size_t(blockCount), std::nullopt);
    cellRows_.assign(size_t(blockCount), std::nullopt);
    capacities_.assign(size_t(blockCount), {});
    macrocellCountsDone_.assign(size_t(blockCount), false);

    // Design pin/node index -> the first placement object that carries it,
    // as its own index or as a register's pair link.
    objectOfPinNode_.clear();
    kindOfPinNode_.clear();
    // Both tables grow together and so always have the same size. Index 40 on empty tables grows
    // them to 41 entries, and the gaps stay null, which designIndexOf reports as no object.
    // kNoIndex is turned away first, as it would otherwise claim an entry.
    auto note = [&](uint16_t index, const placeObj *object, int16_t kind) {
        if (index == kNoIndex)
            return;
        if (index >= objectOfPinNode_.size()) {
            objectOfPinNode_.resize(size_t(index) + 1, nullptr);
            kindOfPinNode_.resize(size_t(index) + 1, 0);
        }
        // The first object to claim an index keeps it, so the order of the walk below decides
        // between two claimants.
        if (!objectOfPinNode_[index]) {
            objectOfPinNode_[index] = object;
            kindOfPinNode_[index] = kind;
        }
    };
    // The table keeps the addresses of the objects, so the normalized design must outlive this
    // report.
    forEachObject(*in.normalized, [&](uint16_t, placeObj &o) {
        note(o.pinNodeIndex(), &o, o.macrocell() ? int16_t(o.macrocell()->kind()) : 0);
        if (o.macrocell())
            note(o.macrocell()->pairLink(), &o, int16_t(o.macrocell()->kind()));
        if (o.inputReg())
            note(o.inputReg()->pairLink(), &o, int16_t(o.inputReg()->kind()));
    });
}

// Asks the engine once per slot and remembers the answer. INT_MIN marks a slot not asked about
// yet, so 0 and negative capacities can be remembered too.
int REPORT::slotCapacity(int block, int slot) {
    std::vector<int> &row = capacities_[size_t(block)];
    if (row.empty())
        row.assign(size_t(std::max(in.fit->macrocellSlotCount(block), 0)), INT_MIN);
    // A slot outside the counted range goes to the engine each time, because there is no entry to
    // keep its answer in.
    if (slot < 0 || size_t(slot) >= row.size())
        return in.fit->maxPtCapacity(block, slot);
    if (row[size_t(slot)] == INT_MIN)
        row[size_t(slot)] = in.fit->maxPtCapacity(block, slot);
    return row[size_t(slot)];
}

// Builds the block's rows on the first request and then returns the same vector. Callers may
// therefore keep pointers into it, and message 9001 for an overfull block is not repeated with
// each section that asks.
const std::vector<PinRow> &REPORT::pinRowsOf(int block) {
    auto &rows = pinRows_[size_t(block)];
    if (!rows)
        rows = collectPinRows(block);
    return *rows;
}

// Works like pinRowsOf; the reference stays good until buildLookups resets the cache.
const std::vector<CellRow> &REPORT::cellRowsOf(int block) {
    auto &rows = cellRows_[size_t(block)];
    if (!rows)
        rows = collectCellRows(block);
    return *rows;
}

// CLOCK_SIG, CLK_INP_SIG, R_INP_SIG and INTR_SIG are not counted against the I/O pins.
bool REPORT::needsIoPin(const ReportSignal &s) const {
    return s.type == OUT_SIG || s.type == INPUT_SIG || s.type == IO_SIG || s.type == IO_NDfdbk || s.type == IO_PNfdbk;
}

// An INTR_SIG needs a macrocell with or without a partner, while a pin signal needs one only
// without. An OUT_SIG paired with an INTR_SIG thus counts as one macrocell, not two. INPUT_SIG
// needs none.
bool REPORT::needsMacrocell(const ReportSignal &s) const {
    if (s.type == INTR_SIG)
        return true;
    return (s.type == OUT_SIG || s.type == IO_SIG || s.type == IO_NDfdbk || s.type == IO_PNfdbk) && s.partner < 0;
}

bool REPORT::isInputRegisterSignal(const ReportSignal &s) const {
    return in.dev->hasInputRegisters() && s.type == R_INP_SIG;
}

// Worked out once per block, as both summaries use the figures and a second pass would add to the
// same counters.
const MacrocellCounts &REPORT::blockMacrocellCounts(int block) {
    MacrocellCounts &c = macrocellCounts_[size_t(block)];
    if (macrocellCountsDone_[size_t(block)])
        return c;
    macrocellCountsDone_[size_t(block)] = true;
    const FitView &fit = *in.fit;
    const int slots = fit.macrocellSlotCount(block);
    for (int i = 0; i < slots; ++i) {
        // A slot is used when it holds a valid signal index. A signal with no product terms adds
        // to used but to neither used1 nor usedMulti, so those two need not sum to used.
        const int signal = fit.slotSignal(block, i);
        if (signal >= 0 && size_t(signal) < signals->size()) {
            ++c.used;
            const int pts = (*signals)[size_t(signal)].ptCount;
            if (pts == 1)
                ++c.used1;
            else if (pts >= 2)
                ++c.usedMulti;
        } else {
            // A free slot is sorted by what it could still take: capacity 5 goes to freeMulti, 1
            // to free1, and 0 or less to unusable.
            const int capacity = slotCapacity(block, i);
            if (capacity == 1)
                ++c.free1;
            else if (capacity > 1)
                ++c.freeMulti;
            else
                ++c.unusable;
        }
        // Counted for used and free slots alike, since a cluster's owner is independent of whether
        // its slot holds a signal.
        if (fit.clusterOwner(block, i) == -1)
            ++c.freeClusters;
    }
    return c;
}

// Adds both product term counts of every signal that needs a macrocell. Negative counts add
// nothing, so 5 and -1 give 5.
int REPORT::blockPtsUsed(int block) const {
    int sum = 0;
    for (const int k : signalsOfBlock_[size_t(block)]) {
        const ReportSignal &s = (*signals)[size_t(k)];
        if (!needsMacrocell(s))
            continue;
        sum += s.ptCount > 0 ? s.ptCount : 0;
        sum += s.ptCount2 > 0 ? s.ptCount2 : 0;
    }
    return sum;
}

int REPORT::blockIoPinsUsed(int block) const {
    int n = 0;
    for (const int k : signalsOfBlock_[size_t(block)])
        n += needsIoPin((*signals)[size_t(k)]);
    return n;
}

// Returns -1 for a device without input registers, which is not the same as 0, registers present
// but unused.
int REPORT::blockInputRegistersUsed(int block) const {
    if (!in.dev->hasInputRegisters())
        return -1;
    int n = 0;
    for (const int k : signalsOfBlock_[size_t(block)])
        n += isInputRegisterSignal((*signals)[size_t(k)]);
    return n;
}

int REPORT::blockCellsNeeded(int block) const {
    int n = 0;
    for (const int k : signalsOfBlock_[size_t(block)])
        n += needsMacrocell((*signals)[size_t(k)]);
    return n;
}

// A negative total marks a resource without figures and prints dots. Otherwise the percentage is
// rounded down: 43 used of 64 leaves 21 and gives 67%. Use beyond the total shows as a negative
// remainder and more than 100%.
void REPORT::writeResourceRow(const char *label, int32_t total, int32_t used) {
    std::string &out = rptStream;
    appendLeft(out, label, 30);
    if (total < 0) {
        appendRight(out, "..", 5);
        appendRight(out, "..", 9);
        appendRight(out, "..", 7);
        appendRight(out, "-->", 7);
        appendRight(out, "..", 6);
        out += '\n';
        return;
    }
    appendRight(out, long(total), 5);
    appendRight(out, long(used), 9);
    appendRight(out, long(total - used), 7);
    appendRight(out, "-->", 7);
    // A resource the device does not have (total 0) shows 0%.
    appendRight(out, total > 0 ? long(int64_t(used) * 100 / total) : 0L, 6);
    out += "%\n";
}

// Takes its counts from the placement for type 2 and above, and otherwise from the partition and
// the signal records. Each figure needs a source for both cases.
void REPORT::writeResourceSummary() {
    const device &dev = *in.dev;
    const FitView &fit = *in.fit;
    const bool placed = type >= 2;
    int32_t inputOnlyUsed = 0, clockUsed = 0;
    // Device pins count from 1, while pinUsed expects them from 0.
    for (unsigned pin = 1; pin <= dev.pinCount(); ++pin) {
        if (dev.isInputOnlyPin(uint16_t(pin)) && fit.pinUsed(int(pin) - 1))
            ++inputOnlyUsed;
        if (placed && dev.isClockPin(uint16_t(pin)) && fit.pinUsed(int(pin) - 1))
            ++clockUsed;
    }
    int32_t ioUsed = 0, inputRegistersUsed = 0, csmUsed = 0, ptsUsed = 0;
    for (int b = 0; b < blockCount; ++b) {
        ioUsed += placed ? fit.usedPinsInBlock(b) : blockIoPinsUsed(b);
        if (placed)
            inputRegistersUsed += fit.inputRegistersInBlock(b);
        csmUsed += placed ? fit.usedArrayInputsInBlock(b) : fit.faninCount(b);
        ptsUsed += blockPtsUsed(b);
    }
    // Without a placement, clocks and input registers are counted from the signals: a clock input
    // must already have a pin, an input register must at least have a block.
    if (!placed)
        for (size_t k = 0; k < signals->size(); ++k) {
            const ReportSignal &s = (*signals)[k];
            if (s.type == CLK_INP_SIG && fit.pinOfSignal(int(k)) != -1)
                ++clockUsed;
            if (s.type == R_INP_SIG && s.block >= 0)
                ++inputRegistersUsed;
        }

    writeBoxedTitle(rptStream, "DEVICE RESOURCE SUMMARY");
    rptStream += "                                 Total\n";
    rptStream += "                               Available  Used  Available  Utilization\n";
    rptStream += "Dedicated Pins\n";
    writeResourceRow("  Input-Only Pins", dev.inputOnlyPinCount(), inputOnlyUsed);
    writeResourceRow(dev.clockPinsAreInputs() ? "  Clock/Input Pins" : "  Clock Pins", dev.clockPinCounts(), clockUsed);
    writeResourceRow("I/O Pins", dev.ioPinCount(), ioUsed);
    // The total is the I/O pin count, because the device is taken to have one input register per
    // I/O pin.
    if (dev.hasInputRegisters())
        writeResourceRow("Input Registers", dev.ioPinCount(), inputRegistersUsed);
    writeResourceRow("Central Switch Matrix Outputs", int32_t(dev.csmOutputsPerBlock()) * blockCount, csmUsed);
    writeResourceRow("Logical Product Terms", int32_t(dev.cellsPerBlock()) * dev.ptsPerCluster() * blockCount, ptsUsed);

    const int32_t cells = int32_t(cellsPerBlock) * blockCount;
    MacrocellCounts sum;
    int32_t clustersUsed = 0;
    for (int b = 0; b < blockCount; ++b) {
        if (placed) {
            const MacrocellCounts &c = blockMacrocellCounts(b);
            sum.used += c.used;
            sum.used1 += c.used1;
            sum.usedMulti += c.usedMulti;
            sum.free1 += c.free1;
            sum.freeMulti += c.freeMulti;
            sum.unusable += c.unusable;
        } else {
            clustersUsed += fit.clustersPerBlock() - fit.availableClusters(b);
        }
    }
    // Unusable cells count as used, since nothing more can go there. With 64 cells, 40 used, 4
    // unusable and 20 free, the row shows 44 used, 20 available and 68%. Without a placement, the
    // clusters taken stand in for used macrocells.
    const int32_t used = placed ? sum.used + sum.unusable : clustersUsed;
    const int32_t available = placed ? sum.free1 + sum.freeMulti : cells - used;
    std::string &out = rptStream;
    appendLeft(out, "Logic Macrocells", 30);
    appendRight(out, long(cells), 5);
    appendRight(out, long(used), 9);
    appendRight(out, long(available), 7);
    appendRight(out, "-->", 7);
    appendRight(out, cells > 0 ? long(int64_t(used) * 100 / cells) : 0L, 6);
    out += "%\n";
    // Breaks the macrocell row down. Without a placement both columns show dots, because sum was
    // never filled.
    auto detail = [&](const char *label, int usedCount, int freeCount, bool freeShown) {
        appendLeft(out, label, 30);
        appendRight(out, "..", 5);
        appendRightOr(out, placed, usedCount, "..", 9);
        appendRightOr(out, placed && freeShown, freeCount, "..", 7);
        out += '\n';
    };
    detail("  > 1 PT Macrocells", sum.usedMulti, sum.freeMulti, true);
    detail("  1 PT Macrocells", sum.used1, sum.free1, true);
    detail("  Unusable Macrocells", sum.unusable, 0, false);
}

// One line per block under a line of device maxima. The columns are 7 wide for the most part, so
// the headings and both kinds of line have to be changed together.
void REPORT::writePartitionSummary() {
    const device &dev = *in.dev;
    const FitView &fit = *in.fit;
    const bool placed = type >= 2;
    const bool inputRegisters = dev.hasInputRegisters();
    std::string &out = rptStream;
    writeBoxedTitle(out, "BLOCK PARTITIONING SUMMARY");
    out += "                                                      Macrocells  # of PT  \n";
    // Blanks take the place of the input register and unusable headings when these do not apply,
    // so the columns after them do not shift.
    out += std::string("                  Logic   I/O    ") + (inputRegisters ? "Inp" : "   ") +
           "    Macrocells    available   clusters \n";
    out += std::string("          Fanin    PTs    Pins   ") + (inputRegisters ? "Reg" : "   ") + "   Used " +
           (placed ? "Unusable  " : "          ") + "1PT   >1PT" + "  available\n";
    const char *dashes = "|---------------------------------------------------------------------------|\n";
    out += dashes;
    out += "Maximum";
    appendRight(out, long(dev.csmOutputsPerBlock()), 7);
    appendRight(out, long(dev.cellsPerBlock() * dev.ptsPerCluster()), 7);
    appendRight(out, long(dev.ioPinsPerBlock()), 7);
    appendRightOr(out, inputRegisters, dev.ioPinsPerBlock(), " ", 7);
    appendRight(out, "..", 7);
    appendRight(out, "..", 7);
    appendRight(out, long(cellsPerBlock), 11);
    appendRight(out, " ", 3);
    appendRight(out, long(cellsPerBlock), 7);
    out += '\n';
    out += dashes;

    // A value of -1 means no figure and prints dots, whereas 0 prints as a number.
    auto column = [&](int value) { appendRightOr(out, value != -1, value, "..", 7); };
    for (int b = 0; b < blockCount; ++b) {
        const int fanin = placed ? fit.usedArrayInputsInBlock(b) : fit.faninCount(b);
        const int inputRegs = blockInputRegistersUsed(b);
        int used = -1, unusable = -1, free1 = -1, freeMulti = -1, freeClusters = -1;
        if (placed) {
            const MacrocellCounts &c = blockMacrocellCounts(b);
            used = c.used;
            unusable = c.unusable;
            free1 = c.free1;
            freeMulti = c.freeMulti;
            freeClusters = c.freeClusters;
        } else {
            // Without a placement, the used column shows the macrocells that the block's signals
            // need, and the remaining slot figures stay -1.
            used = blockCellsNeeded(b);
            freeClusters = fit.availableClusters(b);
        }
        out += "Block ";
        out += blockLetter(b);
        column(fanin);
        column(blockPtsUsed(b));
        column(blockIoPinsUsed(b));
        // A device without input registers gets a blank here, to match the blank heading, and not
        // the dots that column would print.
        if (inputRegs == -1)
            appendRight(out, inputRegisters ? ".." : " ", 7);
        else
            column(inputRegs);
        column(used);
        column(placed && used != -1 ? unusable : -1);
        column(free1);
        column(freeMulti);
        column(freeClusters);
        out += '\n';
    }
    // Left out without a placement, because most of those columns then hold only dots.
    if (placed)
        out += "> Four rightmost columns above reflect last status of the placement process.\n";
}

} // namespace vosk
