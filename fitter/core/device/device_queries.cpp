// The device description's accessors: pin kinds, node numbering and fuse
// numbers. An argument outside its range raises the internal-error trap and
// the accessor gives 0.

#include "fitter/core/device/device.h"

#include "fitter/core/messages/msgsys.h"

#include <algorithm>

namespace vosk {

namespace {

// Answers pin, node and fuse questions from tables and counts the device object already holds,
// without changing them. Pin questions go through ioIndexOf: dividing the I/O index by the pins
// per block gives the block, and the remainder gives the position. Node numbers are built and
// taken apart the same way, counting up from firstNode_. Blocks, positions and indices count from
// 0, while pin numbers start at 1. kNoIoIndex marks a pin without an I/O index, so real indices
// must stay below 1000.
constexpr uint16_t kNoIoIndex = 1000;

// Position of the pin in the list, or the list's size when it is absent, so callers test the
// result against size().
uint16_t indexIn(const std::vector<uint16_t> &pins, uint16_t pin) {
    return static_cast<uint16_t>(std::find(pins.begin(), pins.end(), pin) - pins.begin());
}

} // namespace

// Raises the trap and yields false, so a range test can return it directly as its failed result.
bool device::blockOutside() {
    internalError();
    return false;
}

uint32_t device::fuseOutside() {
    return static_cast<uint32_t>(internalError());
}

// Raises no trap: a pin beyond the table gives kNoIoIndex, and each caller decides whether that is
// an error.
uint16_t device::ioIndexOf(uint16_t pin) const {
    return pin < pinIndex_.size() ? pinIndex_[pin] : kNoIoIndex;
}

// Whole macrocells per I/O pin, buried cells included: 64 nodes plus 64 buried cells over 64 pins
// give 2. A device without I/O pins gives 0 instead of dividing by zero.
uint16_t device::macrocellsPerIoPin() const {
    return ioPinCount() ? (macrocellNodes_ + buriedCells_) / ioPinCount() : 0;
}

uint32_t device::ioCellsPerPin() const {
    if (!ioPinCount())
        return 0;
    // Packs two results in one word: the quotient in the low 16 bits, the remainder in the high
    // 16. With 96 macrocells on 64 pins the low half is 1 and the high half 32.
    return (macrocellNodes_ / ioPinCount()) | (static_cast<uint32_t>(macrocellNodes_ % ioPinCount()) << 16);
}

uint16_t device::clockPinCounts() const {
    return extraClockPinCount() + dedicatedInputCount() - inputOnlyPinCount();
}

// Pins.

uint16_t device::entryOf(const std::vector<uint8_t> &entries, uint16_t pin) {
    // Entries are stored as index + 1, so 0 can mean "not in this group", and a pin beyond the
    // table reads the same way.
    return pin < entries.size() ? entries[pin] : 0;
}

uint16_t device::isClockPin(uint16_t pin) const {
    return entryOf(clockEntryOfPin_, pin) != 0;
}

uint16_t device::clockPinIndex(uint16_t pin) const {
    // Undoes the + 1 of the table: entry 3 is clock index 2. A pin that is no clock pin raises the
    // trap, so ask isClockPin first.
    if (const uint16_t entry = entryOf(clockEntryOfPin_, pin))
        return entry - 1;
    return static_cast<uint16_t>(internalError());
}

uint16_t device::isDedicatedInput(uint16_t pin) const {
    return entryOf(dedicatedEntryOfPin_, pin) != 0;
}

uint16_t device::dedicatedInputIndex(uint16_t pin) const {
    if (const uint16_t entry = entryOf(dedicatedEntryOfPin_, pin))
        return entry - 1;
    return static_cast<uint16_t>(internalError());
}

uint16_t device::isInputOnlyPin(uint16_t pin) const {
    // A dedicated input that also has a clock entry does not count as input-only.
    return isDedicatedInput(pin) && !isClockPin(pin);
}

uint16_t device::isIoPin(uint16_t pin) const {
    // Unlike ioIndexOf, this traps on pin 0 or a pin past the package, so it answers only for real
    // pin numbers.
    if (pin == 0 || pin > pinCount())
        return static_cast<uint16_t>(internalError());
    return ioIndexOf(pin) != kNoIoIndex;
}

uint16_t device::ioIndexPin(uint16_t index) const {
    if (index >= ioPins_.size())
        return static_cast<uint16_t>(internalError());
    return ioPins_[index];
}

uint16_t device::ioPinPosition(uint16_t pin) const {
    const uint16_t i = ioIndexOf(pin);
    // The second test keeps the remainder below from dividing by zero.
    if (i == kNoIoIndex || !ioPinsPerBlock())
        return static_cast<uint16_t>(internalError());
    // With 8 I/O pins per block, I/O index 19 has position 3, and blockOfIoPin puts it in block 2.
    return i % ioPinsPerBlock();
}

uint16_t device::blockOfIoPin(uint16_t pin) const {
    const uint16_t i = ioIndexOf(pin);
    if (i == kNoIoIndex || !ioPinsPerBlock())
        return static_cast<uint16_t>(internalError());
    return i / ioPinsPerBlock();
}

uint16_t device::isGroundPin(uint16_t pin) const {
    // Pin 0 is no pin, so it is refused before the search, whatever the list holds.
    return pin != 0 && indexIn(groundPins_, pin) < groundPins_.size();
}
uint16_t device::isSupplyPin(uint16_t pin) const {
    return pin != 0 && indexIn(supplyPins_, pin) < supplyPins_.size();
}
uint16_t device::isControlPin(uint16_t pin) const {
    return pin != 0 && indexIn(controlPins_, pin) < controlPins_.size();
}

// Takes a position in the ground list, not a pin number; supplyPin and controlPin work alike on
// their lists.
uint16_t device::groundPin(uint16_t i) const {
    return i < groundPins_.size() ? groundPins_[i] : static_cast<uint16_t>(internalError());
}
uint16_t device::supplyPin(uint16_t i) const {
    return i < supplyPins_.size() ? supplyPins_[i] : static_cast<uint16_t>(internalError());
}
uint16_t device::controlPin(uint16_t i) const {
    return i < controlPins_.size() ? controlPins_[i] : static_cast<uint16_t>(internalError());
}

// The first matching group decides, so the order of the tests is part of the result. A pin number
// outside the device gives 0 without a trap, the same as a pin in no group.
uint16_t device::pinKind(uint16_t pin) const {
    if (pin == 0 || pin > pinCount())
        return 0;
    // I/O comes first: a clock pin that also has an I/O index is reported as 3, not 6.
    if (ioIndexOf(pin) != kNoIoIndex)
        return 3;
    if (isGroundPin(pin))
        return 1;
    if (isSupplyPin(pin))
        return 2;
    // Tested before the dedicated inputs, so a dedicated input that is also a clock gives 6 and
    // only the input-only ones give 4.
    if (isClockPin(pin))
        return 6;
    if (isDedicatedInput(pin))
        return 4;
    if (isControlPin(pin))
        return 9;
    return 0;
}

// Nodes: the global node is first - 1, then the macrocells block by block,
// then the input registers block by block.

uint16_t device::isNodeNumber(uint16_t n) const {
    // Adding 1 to n lets the global node, first - 1, pass without subtracting from firstNode_.
    // With firstNode_ 45 and nodeCount() 100, the numbers 44 to 144 are accepted.
    return n + 1 >= firstNode_ && n + 1 <= firstNode_ + nodeCount();
}

uint16_t device::isMacrocellNode(uint16_t n) const {
    return n >= firstNode_ && n < firstNode_ + macrocellNodes_;
}

uint16_t device::isInputRegisterNode(uint16_t n) const {
    // Input registers begin directly after the last macrocell node.
    const uint32_t first = firstNode_ + macrocellNodes_;
    return inputRegisterNodes_ && n >= first && n < first + inputRegisterNodes_;
}

uint16_t device::blockBaseNode(uint16_t b) const {
    return blockOk(b) ? static_cast<uint16_t>(firstNode_ + b * macrocellsPerBlock()) : 0;
}

// Inverse of blockOfNode and cellInBlock. With first node 2 and 16 macrocells per block, block 2
// cell 3 is node 2 + 32 + 3 = 37.
uint16_t device::macrocellNode(uint16_t b, uint16_t c) const {
    if (!blockOk(b))
        return 0;
    if (c >= macrocellsPerBlock())
        return static_cast<uint16_t>(internalError());
    return static_cast<uint16_t>(firstNode_ + b * macrocellsPerBlock() + c);
}

uint16_t device::cellInBlock(uint16_t n) const {
    if (!isMacrocellNode(n) || !macrocellsPerBlock())
        return static_cast<uint16_t>(internalError());
    // Node 37 with first node 2 and 16 per block: 35 % 16 is cell 3, and blockOfNode gets 35 / 16
    // = block 2.
    return (n - firstNode_) % macrocellsPerBlock();
}

uint16_t device::blockOfNode(uint16_t n) const {
    if (!isMacrocellNode(n) || !macrocellsPerBlock())
        return static_cast<uint16_t>(internalError());
    return (n - firstNode_) / macrocellsPerBlock();
}

uint16_t device::inputRegisterNode(uint16_t b, uint16_t p) const {
    if (!hasInputRegisters() || b >= blockCount() || p >= ioPinsPerBlock())
        return static_cast<uint16_t>(internalError());
    // Each block has one input-register number per I/O pin, so the stride is ioPinsPerBlock, not
    // macrocellsPerBlock.
    return static_cast<uint16_t>(firstNode_ + macrocellNodes_ + b * ioPinsPerBlock() + p);
}

uint16_t device::blockOfInputRegister(uint16_t n) const {
    if (!isInputRegisterNode(n))
        return static_cast<uint16_t>(internalError());
    return (n - firstNode_ - macrocellNodes_) / ioPinsPerBlock();
}

uint16_t device::inputRegisterPosition(uint16_t n) const {
    if (!isInputRegisterNode(n))
        return static_cast<uint16_t>(internalError());
    return (n - firstNode_ - macrocellNodes_) % ioPinsPerBlock();
}

uint16_t device::pinOfInputRegister(uint16_t n) const {
    if (!isInputRegisterNode(n))
        return static_cast<uint16_t>(internalError());
    // Input registers are numbered in I/O index order, so the offset from the first one is the
    // pin's I/O index. ioPinInputRegister goes the other way.
    return ioIndexPin(static_cast<uint16_t>(n - firstNode_ - macrocellNodes_));
}

uint16_t device::ioPinInputRegister(uint16_t pin) const {
    if (!hasInputRegisters() || ioIndexOf(pin) == kNoIoIndex)
        return static_cast<uint16_t>(internalError());
    return static_cast<uint16_t>(firstNode_ + macrocellNodes_ + ioIndexOf(pin));
}

// Node slots: with three slots per I/O pin i, slot 3i is its input register
// and 3i + 1, 3i + 2 its two macrocells; with two slots both name the pin's
// one macrocell.
uint16_t device::slotMacrocellNode(uint16_t k) const {
    if (k >= nodeSlots_ || !slotsPerIoPin_)
        return static_cast<uint16_t>(internalError());
    const uint16_t i = k / slotsPerIoPin_, s = k % slotsPerIoPin_;
    if (slotsPerIoPin_ == 2)
        return static_cast<uint16_t>(firstNode_ + i);
    // Slot 0 of three is the input register, which slotInputRegisterNode answers for; asking for
    // its macrocell is an error.
    if (s == 0)
        return static_cast<uint16_t>(internalError());
    // Slot 7 of a three-slot device is pin index 2, slot 1, and gives firstNode_ + 4; slot 8 gives
    // firstNode_ + 5.
    return static_cast<uint16_t>(firstNode_ + 2 * i + s - 1);
}

uint16_t device::slotInputRegisterNode(uint16_t k) const {
    // Only the first slot of each group of three names an input register, so k must be a multiple
    // of 3.
    if (k >= nodeSlots_ || slotsPerIoPin_ != 3 || k % 3 != 0 || !hasInputRegisters())
        return static_cast<uint16_t>(internalError());
    return static_cast<uint16_t>(firstNode_ + macrocellNodes_ + k / 3);
}

uint16_t device::slotPin(uint16_t k) const {
    if (k >= nodeSlots_ || !slotsPerIoPin_)
        return static_cast<uint16_t>(internalError());
    return ioIndexPin(k / slotsPerIoPin_);
}

// Output routing and the other tables.

uint16_t device::macrocellReachesPin(uint16_t n, uint16_t pin) const {
    const uint16_t i = ioIndexOf(pin);
    if (i == kNoIoIndex || !ioPinsPerBlock())
        return static_cast<uint16_t>(internalError());
    // Route offsets count from the first macrocell of the pin's own block, so they are added to
    // that block's base node.
    const uint16_t base = blockBaseNode(i / ioPinsPerBlock());
    // A pin has one candidate macrocell per routing alternative; any match is enough.
    for (uint16_t alt = 0; alt < routingAlternatives_; ++alt)
        if (n == base + outputRouteOffset(alt, i % ioPinsPerBlock()))
            return 1;
    return 0;
}

uint16_t device::outputRouteOffset(uint16_t i, uint16_t j) const {
    if (i >= routingAlternatives_ || j >= routingColumns_)
        return static_cast<uint16_t>(internalError());
    // Stored row by row, one row per alternative: with 8 columns, alternative 2 at position 3 is
    // element 19.
    return outputRouting_[i * routingColumns_ + j];
}

uint16_t device::fuseTableEntry(uint16_t row, uint16_t column) const {
    if (row >= fuseRows_ || column >= fuseColumns_)
        return static_cast<uint16_t>(internalError());
    return fuseTable_[row * fuseColumns_ + column];
}

uint16_t device::phyPairWord(uint16_t i) const {
    return i < pairTable_.size() ? pairTable_[i] : static_cast<uint16_t>(internalError());
}

// Fuse numbers.

uint32_t device::arrayFuseAddressOutside(uint16_t b) const {
    // With a valid block some other argument was out of range, so the trap is raised here. A block
    // that fails blockOk gives 0.
    return blockOk(b) ? fuseOutside() : 0;
}

uint32_t device::ioCellFuseBase(uint16_t b, uint16_t p) const {
    if (p >= ioPinsPerBlock())
        return static_cast<uint32_t>(internalError());
    // The pin's first macrocell stands for its I/O cell: with 2 macrocells per pin, position 3
    // uses macrocell 6.
    return macrocellFuseBase(b, static_cast<uint16_t>(p * macrocellsPerIoPin()));
}

uint32_t device::inputRegisterFuseBaseAt(uint16_t b, uint16_t p) const {
    if (p >= ioPinsPerBlock())
        return static_cast<uint32_t>(internalError());
    const uint16_t m = macrocellsPerIoPin();
    // Uses the macrocell halfway through the pin's group: with 2 per pin, position 3 gives
    // macrocell 7; with 1 per pin, m / 2 is 0 and it is macrocell 3.
    return macrocellFuseBase(b, static_cast<uint16_t>(p * m + m / 2));
}

uint32_t device::inputRegisterFuseBase(uint16_t n) const {
    if (!isInputRegisterNode(n))
        return static_cast<uint32_t>(internalError());
    return inputRegisterFuseBaseAt(blockOfInputRegister(n), inputRegisterPosition(n));
}

} // namespace vosk
