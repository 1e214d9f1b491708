// Test support: a fitted result made by hand, for the fitting report. The
// fields are the answers of the report's view of a fit; a test sets what it
// needs. handPlace() fills them from a normalized design by a plain rule
// (every signal in a block, on a pin or a macrocell of that block), so a
// report of a whole fit can be written before the engine exists.
// Header-only; a suite using handPlace() links the core modules.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/report/fit_view.h"

namespace vosk::test {

class HandFit : public FitView {
public:
    struct Slot {
        int signal = -1;
        int owner = -1; // cluster owner, -1 free
        int capacity = 5;
    };

    // Engine.
    std::optional<std::vector<ReportSignal>> signalRecords = std::vector<ReportSignal>{};
    std::optional<std::vector<int16_t>> pinRecords = std::vector<int16_t>{}; // by 0-based pin
    int blocks = 0;
    int routed = 100;
    std::vector<int> pinOf, nodeOf;                             // by signal
    std::vector<int> usedPins, inputRegisters, usedArrayInputs; // by block
    std::vector<std::vector<Slot>> slots;                       // by block
    PlacementCounts counts;
    std::string reason;
    bool timeLimit = false;
    std::vector<std::vector<int>> arrayInputs; // by block, signal per line

    // Partitioner.
    std::vector<BlockClockUse> clockUse; // by block; empty: nothing used
    PartitionFailure failure;
    std::map<std::string, int> clusters;
    int placed = 0;
    std::vector<int> availableClusterCounts; // by block
    int clustersInBlock = 16;
    std::vector<std::vector<int>> fanin; // by block, pin/node-table indexes
    std::vector<std::string> pinNodeNames;
    int clockPins = 0;
    std::vector<std::vector<std::pair<int, int>>> clockEntries; // by block: pin index, polarity
    std::map<int, int> clockIndexOfPins;                        // by 0-based pin index (device_dbase::clockIndexOfPin)
    std::map<int, int> clockIndexOfPinNumbers;                  // by pin number (findClockPinIndex)

    // Fuse form.
    std::vector<uint32_t> cellStates;

    // Sizes every per-block and per-signal table to the counts.
    void size(int blockCount, int pinCount, int cellsPerBlock) {
        blocks = blockCount;
        pinRecords->resize(size_t(pinCount), -1);
        usedPins.resize(size_t(blockCount));
        inputRegisters.resize(size_t(blockCount));
        usedArrayInputs.resize(size_t(blockCount));
        slots.resize(size_t(blockCount), std::vector<Slot>(size_t(cellsPerBlock)));
        arrayInputs.resize(size_t(blockCount));
        availableClusterCounts.resize(size_t(blockCount));
        fanin.resize(size_t(blockCount));
        clockEntries.resize(size_t(blockCount));
        counts.toPlace.resize(size_t(blockCount));
        counts.unplaced.resize(size_t(blockCount));
    }
    // Appends a signal record; its index.
    int add(ReportSignal s, int pin = -1, int node = -1) {
        if (s.fanout.empty())
            s.fanout.assign(size_t(blocks), 0);
        if (s.unrouted.empty())
            s.unrouted.assign(size_t(blocks), 0);
        signalRecords->push_back(std::move(s));
        pinOf.push_back(pin);
        nodeOf.push_back(node);
        const int k = int(signalRecords->size() - 1);
        if (pin >= 0 && size_t(pin) < pinRecords->size())
            (*pinRecords)[size_t(pin)] = int16_t(k);
        return k;
    }

    const std::vector<ReportSignal> *signals() const override { return signalRecords ? &*signalRecords : nullptr; }
    const std::vector<int16_t> *pinSignals() const override { return pinRecords ? &*pinRecords : nullptr; }
    int blockCount() const override { return blocks; }
    int routedPercent() const override { return routed; }
    int pinOfSignal(int signal) const override { return at(pinOf, signal, -1); }
    int nodeOfSignal(int signal) const override { return at(nodeOf, signal, -1); }
    bool pinUsed(int pin) const override { return at(*pinRecords, pin, int16_t(-1)) >= 0; }
    int usedPinsInBlock(int block) const override { return at(usedPins, block, 0); }
    int inputRegistersInBlock(int block) const override { return at(inputRegisters, block, 0); }
    int usedArrayInputsInBlock(int block) const override { return at(usedArrayInputs, block, 0); }
    int macrocellSlotCount(int block) const override { return int(row(slots, block).size()); }
    int slotSignal(int block, int slot) const override { return at(row(slots, block), slot, Slot{}).signal; }
    int clusterOwner(int block, int slot) const override { return at(row(slots, block), slot, Slot{}).owner; }
    int maxPtCapacity(int block, int slot) const override { return at(row(slots, block), slot, Slot{}).capacity; }
    PlacementCounts placementCounts() const override { return counts; }
    std::string reasonText() const override { return reason; }
    bool timeLimitExpired() const override { return timeLimit; }
    std::vector<int> arrayInputSignals(int block) const override { return row(arrayInputs, block); }

    void blockClockUse(std::vector<BlockClockUse> &records) const override {
        for (size_t b = 0; b < records.size() && b < clockUse.size(); ++b)
            records[b] = clockUse[b];
    }
    PartitionFailure failureInfo() const override { return failure; }
    int clustersRequired(const std::string &name) const override {
        auto it = clusters.find(name);
        return it == clusters.end() ? 0 : it->second;
    }
    int placedSignalCount() const override { return placed; }
    int availableClusters(int block) const override { return at(availableClusterCounts, block, 0); }
    int clustersPerBlock() const override { return clustersInBlock; }
    int faninCount(int block) const override { return int(row(fanin, block).size()); }
    int faninSignalAt(int block, int i) const override { return at(row(fanin, block), i, -1); }
    std::string pinNodeName(int index) const override { return at(pinNodeNames, index, std::string()); }
    int clockPinCount() const override { return clockPins; }
    bool clockEntry(int block, int j, int &pin, int &polarity) const override {
        const auto &entries = row(clockEntries, block);
        if (j < 0 || size_t(j) >= entries.size())
            return false;
        pin = entries[size_t(j)].first;
        polarity = entries[size_t(j)].second;
        return true;
    }
    int clockIndexOfPin(int pin) const override {
        auto it = clockIndexOfPins.find(pin);
        return it == clockIndexOfPins.end() ? -1 : it->second;
    }
    int findClockPinIndex(int pin) const override {
        auto it = clockIndexOfPinNumbers.find(pin);
        return it == clockIndexOfPinNumbers.end() ? -1 : it->second;
    }
    uint32_t cellState(int index) const override { return at(cellStates, index, 0u); }

private:
    template <class T> static T at(const std::vector<T> &v, int i, T none) {
        return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : none;
    }
    // Row i of a table by reference; an empty row past its end.
    template <class T> static const std::vector<T> &row(const std::vector<std::vector<T>> &v, int i) {
        static const std::vector<T> empty;
        return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : empty;
    }
};

// Places every placement object of a normalized design by a plain rule:
// blocks taken in turn by the objects that need a macrocell, an output on
// the next free I/O pin and macrocell of its block, a node on the next free
// macrocell, an input on its declared pin or else the next free dedicated or
// I/O pin, an input register on its pin's register. Fan-out follows the
// objects' fan-out lists. Every count the report reads is derived.
inline void handPlace(HandFit &fit, logicalDsgn &design, const device &dev) {
    const int blocks = dev.blockCount(), cells = dev.macrocellsPerBlock(), perBlock = dev.ioPinsPerBlock();
    fit.size(blocks, dev.pinCount(), cells);
    std::vector<bool> pinTaken(size_t(dev.pinCount()) + 1, false);
    std::vector<int> nextCell(size_t(blocks), 0);
    const size_t objects = design.placeObjList.isEmpty() ? 0 : size_t(design.placeObjList.lastIndex()) + 1;
    std::vector<int> objectSignal(objects, -1), inputRegisterSignal(objects, -1);
    forEachObject(design, [&](uint16_t, placeObj &o) {
        if (o.number() && o.number() <= dev.pinCount() && o.isPin())
            pinTaken[o.number()] = true;
    });
    auto freePin = [&](int block, bool dedicatedFirst) {
        if (dedicatedFirst)
            for (unsigned p = 1; p <= dev.pinCount(); ++p)
                if (!pinTaken[p] && (dev.isInputOnlyPin(uint16_t(p)) || dev.isClockPin(uint16_t(p))))
                    return int(p);
        for (unsigned p = 1; p <= dev.pinCount(); ++p)
            if (!pinTaken[p] && dev.isIoPin(uint16_t(p)) && (block < 0 || dev.blockOfIoPin(uint16_t(p)) == block))
                return int(p);
        return 0;
    };
    int turn = 0;
    forEachObject(design, [&](uint16_t index, placeObj &o) {
        ReportSignal s;
        s.name = design.symbolName(o.symbol());
        s.designIndex = o.pinNodeIndex();
        const controlTerm *primary = design.term(o.primaryTerm());
        s.ptCount = int16_t(primary && o.primaryTerm() > kTermNone ? primary->ptCount() : 0);
        const controlTerm *xorTerm = design.term(o.xorTerm());
        s.ptCount2 = int16_t(xorTerm && o.xorTerm() > kTermNone ? xorTerm->ptCount() : 0);
        const bool input = o.kind() == 1 || o.kind() == 2;
        const bool clockPin = input && o.number() && dev.isClockPin(o.number());
        int pin = 0, node = -1;
        if (input) {
            s.type = clockPin ? (dev.clockPinsAreInputs() ? CLK_INP_SIG : CLOCK_SIG) : INPUT_SIG;
            s.block = -1;
            pin = o.number() ? o.number() : freePin(-1, true);
        } else {
            s.type = o.isPin() ? OUT_SIG : INTR_SIG;
            s.block = int16_t(o.block() ? o.block() - 1 : turn++ % blocks);
            if (o.isPin()) {
                pin = o.number() && dev.isIoPin(o.number()) ? o.number() : freePin(s.block, false);
                if (pin && dev.isIoPin(uint16_t(pin)))
                    s.block = int16_t(dev.blockOfIoPin(uint16_t(pin)));
            }
            const int cell = pin && dev.isIoPin(uint16_t(pin)) ? dev.ioPinPosition(uint16_t(pin)) * cells / perBlock
                                                               : nextCell[size_t(s.block)];
            if (cell < cells && fit.slots[size_t(s.block)][size_t(cell)].signal < 0) {
                node = dev.macrocellNode(uint16_t(s.block), uint16_t(cell));
                nextCell[size_t(s.block)] = std::max(nextCell[size_t(s.block)], cell + 1);
            }
        }
        if (pin)
            pinTaken[size_t(pin)] = true;
        const int k = fit.add(s, pin ? pin - 1 : -1, node);
        objectSignal[index] = k;
        if (node >= 0) {
            const int cell = dev.cellInBlock(uint16_t(node));
            fit.slots[size_t(s.block)][size_t(cell)] = {k, k, std::max<int>(s.ptCount, 1) + 2};
        }
        if (o.inputReg() && dev.hasInputRegisters() && pin && dev.isIoPin(uint16_t(pin))) {
            ReportSignal r;
            r.name = design.symbolName(o.inputReg()->symbol());
            r.designIndex = o.inputReg()->pairLink();
            r.type = R_INP_SIG;
            r.block = int16_t(dev.blockOfIoPin(uint16_t(pin)));
            const int rk = fit.add(r, -1, dev.ioPinInputRegister(uint16_t(pin)));
            inputRegisterSignal[index] = rk;
            (*fit.signalRecords)[size_t(k)].inputPartner = int16_t(rk);
            (*fit.signalRecords)[size_t(k)].block = r.block;
            ++fit.inputRegisters[size_t(r.block)];
        }
    });
    // Fan-out: a signal is needed in each block of an object that reads it.
    auto &records = *fit.signalRecords;
    forEachObject(design, [&](uint16_t index, placeObj &o) {
        auto mark = [&](const indexArray *list, int k) {
            for (uint16_t i = 0; list && i < list->count; ++i) {
                const uint16_t reader = list->items[i];
                if (reader < objectSignal.size() && objectSignal[reader] >= 0) {
                    const int b = records[size_t(objectSignal[reader])].block;
                    if (b >= 0)
                        records[size_t(k)].fanout[size_t(b)] = 1;
                }
            }
        };
        mark(o.fanout(), objectSignal[index]);
        if (o.macrocell())
            mark(o.macrocell()->fanout(), objectSignal[index]);
        if (o.inputReg() && inputRegisterSignal[index] >= 0)
            mark(o.inputReg()->fanout(), inputRegisterSignal[index]);
    });
    for (size_t k = 0; k < records.size(); ++k) {
        const ReportSignal &s = records[k];
        if (fit.pinOf[k] >= 0 && dev.isIoPin(uint16_t(fit.pinOf[k] + 1)))
            ++fit.usedPins[dev.blockOfIoPin(uint16_t(fit.pinOf[k] + 1))];
        for (int b = 0; b < blocks; ++b)
            if (s.fanout[size_t(b)] && int(fit.arrayInputs[size_t(b)].size()) < dev.csmOutputsPerBlock())
                fit.arrayInputs[size_t(b)].push_back(int(k));
        if (s.block >= 0)
            ++fit.placed;
    }
    // Block clocks: a register clocked by a signal on a clock pin uses that
    // pin's clock index in its block, high or low by the clock's polarity.
    fit.clockUse.assign(size_t(blocks), BlockClockUse{});
    forEachObject(design, [&](uint16_t index, placeObj &o) {
        const registerRec *reg = o.macrocell();
        const controlTerm *clock = reg ? design.term(reg->clockTerm()) : nullptr;
        const int k = objectSignal[index];
        if (!clock || reg->clockTerm() <= kTermNone || clock->signals().count != 1 || k < 0 ||
            records[size_t(k)].block < 0)
            return;
        const uint16_t carrier = design.placeObjIndexOfSymbol(clock->signals().items[0]);
        if (carrier == kNoIndex || !design.placeObjList.isValid(carrier))
            return;
        const uint16_t pin = design.placeObjList[carrier].number();
        if (!pin || !dev.isClockPin(pin))
            return;
        const unsigned i = dev.clockPinIndex(pin);
        int16_t &code = fit.clockUse[size_t(records[size_t(k)].block)].clockCode[i & 3];
        const int16_t wanted = reg->clockPolarity() ? 2 : 3;
        code = code == 0 || code == wanted ? wanted : 1;
    });
    for (int b = 0; b < blocks; ++b) {
        fit.usedArrayInputs[size_t(b)] = int(fit.arrayInputs[size_t(b)].size());
        fit.arrayInputs[size_t(b)].resize(dev.csmOutputsPerBlock(), -1);
        fit.availableClusterCounts[size_t(b)] = cells - nextCell[size_t(b)];
    }
    fit.clustersInBlock = cells;
}

} // namespace vosk::test
