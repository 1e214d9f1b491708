// The device description: the architecture of the chosen VOSK device (pins and
// their kinds, blocks, macrocells, input registers, clock and dedicated input
// pins, node numbering, product-term clusters, output routing and the fuse
// layout). The counts come from built-in family values, the tables from the
// device's parameter file PHY_<n>.DAT. Every later phase reads it through its
// accessors; an index out of range raises the internal-error trap and gives 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vosk {

// A dedicated input table entry (4 bytes in the parameter file's model).
struct DedicatedInputEntry {
    uint8_t pin = 0;
    uint16_t value = 0; // the switch-matrix source the pin drives
    uint8_t flags = 0;  // 1: the pin is also clock-capable
};

// A clock pin table entry: bits 0-3 of word the clock choice, bits 4-11 the
// pin number, bits 12-15 the clock pair; then two bytes.
struct ClockPinEntry {
    uint16_t word = 0;
    uint8_t byte2 = 0; // dedicated input index of the pin, 255 when none
    uint8_t byte3 = 0;
};

uint16_t entryPinNumber(const DedicatedInputEntry &entry);
uint16_t entryPinNumber(const ClockPinEntry &entry);

class device {
public:
    // Builds the description for a device number, reading
    // "<dataDirectory>PHY_<number>.DAT" (the directory ends with a separator;
    // the file name is found whatever its letter case). An unknown number gives
    // message 4530, a missing or faulty file message 4502; either leaves the
    // number 0 and every table zero.
    device(uint16_t number, const std::string &dataDirectory);

    // Counts and flags.
    uint16_t number() const { return number_; }
    uint16_t pinCount() const { return pinWord_ & 0xFF; }
    uint16_t ioPinCount() const { return pinWord_ >> 8; }
    uint16_t blockCount() const { return blockByte_ & 0x1F; }
    uint16_t macrocellsPerBlock() const { return blockWord_ & 0x1F; }
    uint16_t cellsPerBlock() const { return macrocellsPerBlock(); }
    uint16_t macrocellCount() const { return macrocellWord_ & 0x3FF; }
    uint16_t ioPinsPerBlock() const { return (ioWord_ >> 2) & 0x3F; }
    uint16_t macrocellNodeCount() const { return macrocellNodes_; }
    uint16_t hasInputRegisters() const { return inputRegisterNodes_ != 0; }
    uint16_t firstNodeNumber() const { return firstNode_; }
    void setFirstNodeNumber(uint16_t first) { firstNode_ = first; } // FIRSTNONGLOBALNODE
    uint16_t nodeCount() const { return macrocellNodes_ + inputRegisterNodes_ + buriedCells_; }
    uint16_t macrocellsPerIoPin() const;
    uint32_t ioCellsPerPin() const; // quotient, remainder in the high word
    uint16_t clusterReach() const { return clusterReach_; }
    uint16_t steerBelow() const { return steerBelow_; }
    uint16_t steerAbove() const { return clusterReach_ - steerBelow_ - 1; }
    uint16_t ptsPerCluster() const { return (architecture_ >> 4) & 0xF; }
    uint16_t hasXor() const { return architecture_ & 1; }
    uint16_t clockPinsAreInputs() const { return (architecture_ >> 2) & 1; }
    uint16_t syncPtAllowance() const { return (architecture_ >> 8) & 0xF; }
    uint16_t presetTermsPerBlock() const { return (smallWord_ >> 3) & 7; }
    uint16_t resetTermsPerBlock() const { return smallWord_ & 7; }
    uint16_t inputRegisterCount() const { return inputRegisterNodes_; }
    uint16_t csmOutputsPerBlock() const { return fuseRows_; }
    uint16_t csmSelectFuses() const { return csmSelectFuses_; }
    uint16_t blockClockCount() const { return (blockWord_ >> 7) & 7; }
    uint16_t oeTermsPerBlock() const { return (blockWord_ >> 10) & 7; } // 0 = no limit
    uint16_t hasCellControlSwitches() const { return ioWord_ & 3; }
    uint16_t clockPinCounts() const;
    uint16_t extraClockPinCount() const { return (inputPinWord_ >> 5) & 0x1F; }
    uint16_t dedicatedInputCount() const { return (inputPinWord_ >> 10) & 0x1F; }
    uint16_t inputOnlyPinCount() const { return inputPinWord_ & 0x1F; }
    uint16_t defaultClockPin() const { return defaultClock_ & 0xFF; }
    uint16_t outputRouteCount() const { return routingAlternatives_; }
    uint16_t is615Class() const { return 1; }
    uint16_t userCodeBits() const { return value32_; }
    uint32_t eFieldFuse() const { return fuseTotalCopy_; }
    uint32_t totalFuses() const { return totalFuses_; }
    uint16_t powerDownBits() const { return 0; }

    // Tables.
    const std::vector<ClockPinEntry> &clockPinTable() const { return clockPins_; }
    const std::vector<DedicatedInputEntry> &dedicatedInputTable() const { return dedicatedInputs_; }

    // Pins.
    uint16_t isClockPin(uint16_t pin) const;
    uint16_t clockPinIndex(uint16_t pin) const;
    uint16_t isDedicatedInput(uint16_t pin) const;
    uint16_t dedicatedInputIndex(uint16_t pin) const;
    uint16_t isInputOnlyPin(uint16_t pin) const;
    uint16_t isIoPin(uint16_t pin) const;
    uint16_t ioIndexPin(uint16_t index) const;
    uint16_t ioPinPosition(uint16_t pin) const;
    uint16_t blockOfIoPin(uint16_t pin) const;
    uint16_t isGroundPin(uint16_t pin) const;
    uint16_t isSupplyPin(uint16_t pin) const;
    uint16_t isControlPin(uint16_t pin) const;
    uint16_t groundPin(uint16_t i) const;
    uint16_t supplyPin(uint16_t i) const;
    uint16_t controlPin(uint16_t i) const;
    uint16_t groundPinCount() const { return static_cast<uint16_t>(groundPins_.size()); }
    uint16_t supplyPinCount() const { return static_cast<uint16_t>(supplyPins_.size()); }
    uint16_t controlPinCount() const { return static_cast<uint16_t>(controlPins_.size()); }
    uint16_t pinKind(uint16_t pin) const; // 3 I/O, 1 GND, 2 VCC, 6 clock, 4 input, 9 control, 0 none

    // Nodes.
    uint16_t isNodeNumber(uint16_t n) const;
    uint16_t isMacrocellNode(uint16_t n) const;
    uint16_t isInputRegisterNode(uint16_t n) const;
    uint16_t blockBaseNode(uint16_t b) const;
    uint16_t macrocellNode(uint16_t b, uint16_t c) const;
    uint16_t cellInBlock(uint16_t n) const;
    uint16_t blockOfNode(uint16_t n) const;
    uint16_t inputRegisterNode(uint16_t b, uint16_t p) const;
    uint16_t blockOfInputRegister(uint16_t n) const;
    uint16_t inputRegisterPosition(uint16_t n) const;
    uint16_t pinOfInputRegister(uint16_t n) const;
    uint16_t ioPinInputRegister(uint16_t pin) const;
    uint16_t slotMacrocellNode(uint16_t k) const;
    uint16_t slotInputRegisterNode(uint16_t k) const;
    uint16_t slotPin(uint16_t k) const;
    uint16_t nodeSlotCount() const { return nodeSlots_; }

    // Output routing and the parameter file's other tables.
    uint16_t macrocellReachesPin(uint16_t n, uint16_t pin) const;
    uint16_t outputRouteOffset(uint16_t i, uint16_t j) const;
    uint16_t fuseTableEntry(uint16_t row, uint16_t column) const;
    uint16_t fuseTableColumns() const { return fuseColumns_; }
    uint16_t macrocellFuseStride() const { return macrocellStride_; }
    uint16_t pairedMacrocellFuseStride() const { return pairedStride_; }
    uint16_t phyLastValue() const { return lastParameter_; }
    uint16_t phyPairCount() const { return blockByte_ >> 6; }
    uint16_t phyPairWord(uint16_t i) const;
    uint16_t switchRecord() const { return switchRecord_; }

    // Fuse numbers (32-bit).
    // Inline, with the checks: the fuse-map assembly asks for every fuse.
    uint32_t blockFuseBase(uint16_t b) const { return blockOk(b) ? blockFuseBases_[b] : 0; }
    uint16_t blockFuseUnits(uint16_t b) const { return blockOk(b) ? blockFuseUnits_[b] : 0; }
    uint32_t blockFuseOffset(uint16_t b) const {
        return blockOk(b) ? static_cast<uint32_t>(blockFuseUnits_[b]) * blockFuseFactor_ : 0;
    }
    uint32_t macrocellFuseBase(uint16_t b, uint16_t c) const {
        if (!blockOk(b))
            return 0;
        if (c >= cellFuseOffsets_.size())
            return fuseOutside();
        return cellFuseOffsets_[c] + blockFuseBases_[b] + blockFuseOffset(b);
    }
    // Whether arrayFuseAddress takes these arguments without the trap.
    bool isArrayFuseAddress(uint16_t row, uint16_t column, uint16_t b) const {
        return b < blockCount() && row < fuseRows_ && column < columnFuseOffsets_.size();
    }
    uint32_t arrayFuseAddress(uint16_t row, uint16_t column, uint16_t b) const {
        if (!isArrayFuseAddress(row, column, b))
            return arrayFuseAddressOutside(b);
        return blockFuseBases_[b] + 2u * row + columnFuseOffsets_[column] + blockFuseUnits_[b];
    }
    uint32_t ioCellFuseBase(uint16_t b, uint16_t p) const;
    uint32_t inputRegisterFuseBaseAt(uint16_t b, uint16_t p) const;
    uint32_t inputRegisterFuseBase(uint16_t n) const;

private:
    bool setFamilyValues();
    void allocateTables();
    bool readParameterFile(const std::string &dataDirectory, std::string &path);
    bool tablesFitDevice() const;
    void buildPinIndexTable();
    void fail(); // number 0 and every table back to zero
    bool blockOk(uint16_t b) const { return b < blockCount() || blockOutside(); }
    static bool blockOutside();                         // the trap; false
    static uint32_t fuseOutside();                      // the trap; 0
    uint32_t arrayFuseAddressOutside(uint16_t b) const; // the trap; 0
    uint16_t ioIndexOf(uint16_t pin) const;             // 1000 when none, no trap
    static uint16_t entryOf(const std::vector<uint8_t> &entries, uint16_t pin); // entry + 1, 0 none

    uint16_t number_ = 0;
    uint16_t architecture_ = 0; // bit 0 XOR, bit 2 clock pins are inputs, bits 4-7 terms per cluster
    uint16_t clusterReach_ = 0;
    uint16_t steerBelow_ = 0;
    uint16_t pinWord_ = 0;           // low byte package pins, high byte I/O pins
    std::vector<uint16_t> ioPins_;   // pin number of each I/O index
    std::vector<uint16_t> pinIndex_; // I/O index of each pin 0..pins, 1000 = none
    // Of each pin 0..pins, the first clock pin table entry (among the
    // clockPinCounts() in use) and dedicated input table entry that names
    // it, plus 1; 0 none.
    std::vector<uint8_t> clockEntryOfPin_, dedicatedEntryOfPin_;
    std::vector<uint16_t> groundPins_, supplyPins_, controlPins_;
    uint16_t inputPinWord_ = 0; // bits 0-4 input-only, 5-9 extra clock pins, 10-14 dedicated inputs
    uint16_t defaultClock_ = 0;
    std::vector<DedicatedInputEntry> dedicatedInputs_;
    std::vector<ClockPinEntry> clockPins_;
    uint16_t firstNode_ = 2;
    uint16_t macrocellNodes_ = 0;
    uint16_t firstExtra_ = 0;
    uint16_t buriedCells_ = 0;
    uint16_t inputRegisterNodes_ = 0;
    uint16_t secondExtra_ = 0;
    uint16_t macrocellWord_ = 0; // bits 0-9 macrocells
    uint16_t macrocellStride_ = 0;
    uint16_t pairedStride_ = 0;
    uint16_t switchRecord_ = 0;
    uint8_t blockByte_ = 0; // bits 0-4 blocks, bits 6-7 pair table count
    std::vector<uint16_t> pairTable_;
    uint16_t ioWord_ = 0;    // bits 0-1 cell control switches, bits 2-7 I/O pins per block
    uint16_t blockWord_ = 0; // bits 0-4 macrocells per block, bits 7-9 clock choices
    uint8_t smallWord_ = 0;  // bits 0-2 reset terms, bits 3-5 preset terms
    uint16_t routingColumns_ = 0;
    uint16_t routingAlternatives_ = 0;
    std::vector<uint16_t> outputRouting_; // alternatives x columns
    uint16_t fuseRows_ = 0;
    uint16_t fuseColumns_ = 0;
    uint16_t csmSelectFuses_ = 0;
    std::vector<uint16_t> fuseTable_; // rows x columns
    uint16_t nodeSlots_ = 0;
    uint16_t slotsPerIoPin_ = 0;
    std::vector<uint32_t> blockFuseBases_;
    std::vector<uint16_t> cellFuseOffsets_;
    std::vector<uint16_t> blockFuseUnits_;
    std::vector<uint16_t> columnFuseOffsets_;
    uint16_t lastParameter_ = 0;
    uint16_t family6_ = 0;
    uint16_t blockFuseFactor_ = 0;
    uint32_t fuseTotalCopy_ = 0; // E-field fuse number
    uint16_t value32_ = 0;       // user-code bits
    uint32_t totalFuses_ = 0;
};

} // namespace vosk
