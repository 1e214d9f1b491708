// The device database classes: counts and limits taken from the device
// description, the block of a pin or node, and the device's clock pins.
#include "fitter/partition/device_dbase.h"

#include <algorithm>

#include "fitter/core/device/device.h"
#include "fitter/partition/partition.h"

namespace vosk {

// Discards earlier pins and equations. The capacity only reserves memory; it does not limit how
// many equations are added.
void clock_pin_table::init(uint16_t pinCount, uint16_t capacity) {
    pins.assign(pinCount, PinEntry{});
    eqnCapacity = capacity;
    eqns.clear();
    eqns.reserve(capacity);
}

// Fixed counts, which dbase_835 replaces with those of the actual device. As they stand,
// pinNodeCount() gives 84 + 129 + 64 = 277.
dbase_830::dbase_830(const device &dev, partition_struct &partition) : device_dbase(dev, partition) {
    pinCount_ = 84;
    nodeCount_ = 129;
    dedicatedPinCount_ = 6;
    blockCount_ = 8;
    faninLimit_ = 33;
    ioPinsPerBlock_ = 8;
    macrocellsPerBlock_ = 16;
    clustersPerBlock_ = 16;
    inputRegisterCount_ = 64;
    setTableSize_ = 1;
    resetTableSize_ = 1;
    clockPinCount_ = 4;
    xorMacrocellsPerBlock_ = 16;
    maxPts_ = 20;
    clockTable_.init(4, 16);
}

// Overwrites the base class's fixed counts, so it must run after that constructor.
void dbase_835::takeDeviceCounts() {
    pinCount_ = dev_.pinCount();
    nodeCount_ = uint16_t(dev_.macrocellCount() + 1);
    blockCount_ = dev_.blockCount();
    dedicatedPinCount_ = dev_.dedicatedInputCount();
    inputRegisterCount_ = dev_.inputRegisterCount();
    // Comes from the partition, not the device, so faninCapacity must be set before the database
    // is built.
    faninLimit_ = partition_.faninCapacity;
    ioPinsPerBlock_ = dev_.ioPinsPerBlock();
    macrocellsPerBlock_ = dev_.macrocellsPerBlock();
    clustersPerBlock_ = dev_.cellsPerBlock();
    setTableSize_ = 1;
    resetTableSize_ = 1;
    // Without XOR the budget of singles is 0, and a block then refuses a record that needs one.
    xorMacrocellsPerBlock_ = dev_.hasXor() ? dev_.macrocellsPerBlock() : 0;
    clockPinCount_ = dev_.blockClockCount();
    // With 5 terms per cluster and a reach of 4, the maximum is 20, or 18 for an asynchronous
    // signal.
    maxPts_ = uint16_t(dev_.ptsPerCluster() * dev_.clusterReach());
    maxAsyncPts_ = uint16_t(maxPts_ - 2);
}

dbase_835::dbase_835(const device &dev, partition_struct &partition) : dbase_830(dev, partition) {
    takeDeviceCounts();
    // The table keeps four pins and sixteen equations unless the device has
    // more clock pins than that.
    if (clockPinCount_ > clockTable_.pins.size())
        clockTable_.init(clockPinCount_, uint16_t(clockPinCount_ * 4));
}

dbase_865::dbase_865(const device &dev, partition_struct &partition) : dbase_835(dev, partition) {
    takeDeviceCounts();
    // Sized by the device even when it has fewer than four clock pins, unlike the table of
    // dbase_835.
    clockTable_.init(clockPinCount_, uint16_t(clockPinCount_ * 4));
}

// Positions match the clock indexes, so an index without a pin keeps its place as -1.
void dbase_835::clockPins(std::vector<int16_t> &out) const {
    out.resize(clockPinCount_);
    for (uint16_t i = 0; i < clockPinCount_; ++i)
        out[i] = clockPinAt(i);
}

// Indexes count from 0, with the pins first and the nodes after them. Dedicated pins, and nodes
// that are neither input register nor macrocell, have no block and give -1.
int16_t dbase_835::blockOfPinNode(int16_t index) const {
    // Nodes below the first node number widen the device part of the index
    // space, so the high nodes keep indexes of their own.
    const uint16_t first = std::max<uint16_t>(dev_.firstNodeNumber(), 2);
    // A first node number of 2 or less adds nothing to the range; 3 adds one index.
    if (index < 0 || index >= pinNodeCount() + (first - 2))
        return -1;
    if (index < pinCount_) {
        // Device pin numbers count from 1.
        const uint16_t p = uint16_t(index + 1);
        return dev_.isIoPin(p) ? int16_t(dev_.blockOfIoPin(p)) : int16_t(-1);
    }
    // Node numbers start at 1 right after the pins: with 84 pins, index 84 is node 1.
    const uint16_t k = uint16_t(index - pinCount_ + 1);
    if (dev_.isInputRegisterNode(k))
        return int16_t(dev_.blockOfInputRegister(k));
    if (dev_.isMacrocellNode(k))
        return int16_t(dev_.blockOfNode(k));
    return -1;
}

// Entries with pin 0 are skipped, since they would become index -1.
void dbase_835::fillDedicatedPins(std::vector<int16_t> &table) const {
    table.clear();
    for (const DedicatedInputEntry &e : dev_.dedicatedInputTable())
        if (e.pin)
            table.push_back(int16_t(e.pin - 1));
}

// Checks both the clock count and the length of the device's table, because the two may differ;
// outside either one the result is -1.
int16_t dbase_835::clockPinAt(uint16_t i) const {
    if (i >= clockPinCount_ || i >= dev_.clockPinTable().size())
        return -1;
    return int16_t(entryPinNumber(dev_.clockPinTable()[i]) - 1);
}

// Inverse of clockPinAt. The negative test is needed because clockPinAt returns -1 for an index
// without a pin, which would otherwise match.
int16_t dbase_835::clockIndexOfPin(int16_t pinIndex) const {
    if (pinIndex < 0)
        return -1;
    for (uint16_t i = 0; i < clockPinCount_; ++i)
        if (clockPinAt(i) == pinIndex)
            return int16_t(i);
    return -1;
}

// Returns the first table entry driven by the signal. Free entries have source -1, so without the
// first test -1 would find one of them.
int16_t dbase_835::clockOfSignal(int16_t index) const {
    if (index == -1)
        return -1;
    for (size_t i = 0; i < clockTable_.pins.size(); ++i)
        if (clockTable_.pins[i].source == index)
            return int16_t(i);
    return -1;
}

// Takes a pin number counted from 1, unlike clockIndexOfPin, which takes an index counted from 0;
// number 0 means no pin.
int16_t findClockPinIndex(const device &dev, uint16_t pinNumber) {
    if (pinNumber == 0 || !dev.isClockPin(pinNumber))
        return -1;
    return int16_t(dev.clockPinIndex(pinNumber));
}

} // namespace vosk
