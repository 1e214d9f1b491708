// Construction of the device description: family values by device number,
// then the parameter file's tables in their fixed reading order. Every table
// is sized and zeroed before the file is read, so a file that ends early or
// holds a non-number leaves zeros, never stale or missing tables; the number
// then becomes 0 and message 4502 tells the user.

#include "fitter/core/device/device.h"

#include "fitter/core/messages/msgsys.h"
#include "platform/dos_path.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace vosk {

namespace {

constexpr uint16_t kNoIoIndex = 1000;

// Whitespace-separated unsigned decimal numbers; the first fault (end of file,
// a token that is not a number, a value too wide) sticks.
class ParameterStream {
public:
    explicit ParameterStream(std::istream &in) : in_(in) {}
    uint32_t next(uint32_t limit) {
        if (failed_)
            return 0;
        std::string token;
        if (!(in_ >> token)) {
            failed_ = true;
            return 0;
        }
        uint64_t value = 0;
        for (char c : token) {
            if (!std::isdigit(static_cast<unsigned char>(c)) || value > limit) {
                failed_ = true;
                return 0;
            }
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        if (value > limit) {
            failed_ = true;
            return 0;
        }
        return static_cast<uint32_t>(value);
    }
    uint16_t next16() { return static_cast<uint16_t>(next(0xFFFF)); }
    bool failed() const { return failed_; }

private:
    std::istream &in_;
    bool failed_ = false;
};

} // namespace

uint16_t entryPinNumber(const DedicatedInputEntry &entry) {
    return entry.pin;
}
uint16_t entryPinNumber(const ClockPinEntry &entry) {
    return (entry.word >> 4) & 0xFF;
}

device::device(uint16_t number, const std::string &dataDirectory) : number_(number) {
    family6_ = number >= 600 && number <= 699;
    if (!setFamilyValues()) {
        msgSys().msg(4530).putUnsigned(number).apply(endMsg);
        number_ = 0;
        return;
    }
    allocateTables();
    std::string path;
    if (!readParameterFile(dataDirectory, path) || !tablesFitDevice()) {
        msgSys().msg(4502).putString(path).apply(endMsg);
        fail();
        return;
    }
    buildPinIndexTable();
}

// The family-7/8 values (the VOSK835 column), then each device's own.
bool device::setFamilyValues() {
    if (number_ != 755 && number_ != 835 && number_ != 845 && number_ != 865)
        return false;
    architecture_ = 0x0001 | 0x0002 | 0x0004 | (5 << 4) | (2 << 8);
    clusterReach_ = 4;
    steerBelow_ = 2;
    pinWord_ = 84 | (64 << 8);
    groundPins_.resize(8);
    supplyPins_.resize(6);
    controlPins_.clear();
    inputPinWord_ = 2 | (0 << 5) | (6 << 10);
    defaultClock_ = 20;
    macrocellNodes_ = 128;
    buriedCells_ = 0;
    inputRegisterNodes_ = 64;
    macrocellStride_ = 14;
    pairedStride_ = 0;
    blockByte_ = 8 | 0x20;
    ioWord_ = 1 | (24 << 8);
    blockWord_ = 16 | (1 << 5) | (4 << 7) | (1 << 13);
    smallWord_ = 2 | (2 << 3);
    routingAlternatives_ = 8;
    fuseRows_ = 33;
    fuseColumns_ = 18;
    csmSelectFuses_ = 0;
    slotsPerIoPin_ = 3;
    blockFuseFactor_ = 0;
    fuseTotalCopy_ = 0;
    value32_ = 32;
    totalFuses_ = 0;
    switch (number_) {
    case 755:
        pinWord_ = 144 | (96 << 8);
        blockByte_ = 6 | 0x20;
        groundPins_.resize(20);
        supplyPins_.resize(16);
        controlPins_.resize(6);
        macrocellNodes_ = 96;
        inputRegisterNodes_ = 0;
        slotsPerIoPin_ = 2;
        ioWord_ = 1 | (16 << 8);
        defaultClock_ = 8;
        totalFuses_ = 43740;
        break;
    case 835:
        value32_ = 0;
        break;
    case 845:
        pinWord_ = 100 | (64 << 8);
        groundPins_.resize(16);
        supplyPins_.resize(8);
        controlPins_.resize(6);
        defaultClock_ = 13;
        fuseTotalCopy_ = 54096;
        totalFuses_ = 54096;
        break;
    case 865:
        architecture_ &= ~0x0004;
        pinWord_ = 208 | (128 << 8);
        blockByte_ = 16 | 0x20;
        groundPins_.resize(32);
        supplyPins_.resize(24);
        controlPins_.resize(6);
        inputPinWord_ = 14 | (4 << 5) | (14 << 10);
        defaultClock_ = 187;
        macrocellNodes_ = 256;
        inputRegisterNodes_ = 128;
        fuseRows_ = 34;
        fuseColumns_ = 36;
        blockFuseFactor_ = 6348;
        fuseTotalCopy_ = 121152;
        totalFuses_ = 121152;
        break;
    }
    return true;
}

// Derived counts, then every table at its size, all zero.
void device::allocateTables() {
    nodeSlots_ = ioPinCount() * slotsPerIoPin_;
    macrocellWord_ = static_cast<uint16_t>((macrocellsPerBlock() * blockCount()) | (1 << 10));
    const uint16_t perBlock = blockCount() ? ioPinCount() / blockCount() : 0;
    ioWord_ = static_cast<uint16_t>((ioWord_ & ~0x00FC) | ((perBlock & 0x3F) << 2));
    routingColumns_ = csmSelectFuses_ ? 0 : perBlock;
    pairTable_.assign(2 * phyPairCount(), 0);
    ioPins_.assign(ioPinCount(), 0);
    fuseTable_.assign(fuseRows_ * fuseColumns_, 0);
    blockFuseBases_.assign(blockCount(), 0);
    blockFuseUnits_.assign(blockCount(), 0);
    cellFuseOffsets_.assign(macrocellsPerBlock(), 0);
    columnFuseOffsets_.assign(csmSelectFuses_ ? csmSelectFuses_ : fuseColumns_, 0);
    outputRouting_.assign(routingAlternatives_ * routingColumns_, 0);
    std::fill(groundPins_.begin(), groundPins_.end(), 0);
    std::fill(supplyPins_.begin(), supplyPins_.end(), 0);
    std::fill(controlPins_.begin(), controlPins_.end(), 0);
    dedicatedInputs_.assign(dedicatedInputCount(), {});
    clockPins_.assign(blockClockCount(), {});
    pinIndex_.assign(pinCount() + 1, kNoIoIndex);
    clockEntryOfPin_.assign(pinCount() + 1, 0);
    dedicatedEntryOfPin_.assign(pinCount() + 1, 0);
}

bool device::readParameterFile(const std::string &dataDirectory, std::string &path) {
    const std::string name = dataDirectory + "PHY_" + std::to_string(number_) + ".DAT";
    const std::optional<std::string> host = dosToHostPath(name);
    path = host ? *host : findCaseInsensitive(name);
    std::ifstream file(path);
    if (!file)
        return false;
    ParameterStream in(file);
    for (auto &v : pairTable_)
        v = in.next16();
    for (auto &v : ioPins_)
        v = in.next16();
    for (auto &v : fuseTable_)
        v = in.next16();
    for (auto &v : blockFuseBases_)
        v = in.next(0xFFFFFFFFu);
    for (auto &v : blockFuseUnits_)
        v = in.next16();
    cellFuseOffsets_[0] = in.next16();
    for (uint16_t i = 1; i < cellFuseOffsets_.size(); ++i)
        cellFuseOffsets_[i] = static_cast<uint16_t>(
            pairedStride_ ? cellFuseOffsets_[0] + (i / 2 + i % 2) * macrocellStride_ + (i / 2) * pairedStride_
                          : cellFuseOffsets_[0] + i * macrocellStride_);
    for (auto &v : columnFuseOffsets_)
        v = in.next16();
    for (auto &v : outputRouting_)
        v = in.next16();
    for (auto *pins : {&groundPins_, &supplyPins_, &controlPins_})
        for (auto &v : *pins)
            v = in.next16();
    firstExtra_ = in.next16();
    secondExtra_ = in.next16();
    for (auto &e : dedicatedInputs_) {
        e.pin = static_cast<uint8_t>(in.next16());
        e.value = in.next16();
        e.flags = static_cast<uint8_t>(in.next16());
    }
    for (auto &e : clockPins_) {
        const uint16_t low = in.next16() & 0xF, pin = in.next16() & 0xFF, high = in.next16() & 0xF;
        e.word = static_cast<uint16_t>(low | (pin << 4) | (high << 12));
        e.byte2 = static_cast<uint8_t>(in.next16());
        e.byte3 = static_cast<uint8_t>(in.next16());
    }
    switchRecord_ = in.next16() & 3;
    for (int bit = 2; bit <= 5; ++bit) {
        const uint16_t v = in.next16();
        switchRecord_ |= static_cast<uint16_t>((v & 1) << bit);
        if (bit == 5)
            lastParameter_ = v;
    }
    return !in.failed();
}

// A file that reads but does not describe this device (all zeros, values
// out of order, pins past the package) would run on and blame the design.
// What the device's own figures can check cheaply is checked here: every
// pin of every kind lies on the package and has one kind only, every table
// entry names an existing pin, and each clock pin's dedicated-input index
// points into its table.
bool device::tablesFitDevice() const {
    std::vector<uint8_t> kinds(pinCount() + 1u, 0);
    auto claim = [&](uint16_t pin, uint8_t kind) {
        if (pin == 0 || pin > pinCount() || (kinds[pin] != 0 && kinds[pin] != kind))
            return false;
        kinds[pin] = kind;
        return true;
    };
    auto claimAll = [&](const std::vector<uint16_t> &pins, uint8_t kind) {
        std::vector<uint8_t> seen(pinCount() + 1u, 0);
        for (uint16_t pin : pins) {
            if (!claim(pin, kind) || seen[pin])
                return false;
            seen[pin] = 1;
        }
        return true;
    };
    if (!claimAll(ioPins_, 3) || !claimAll(groundPins_, 1) || !claimAll(supplyPins_, 2) || !claimAll(controlPins_, 9))
        return false;
    // Clock pins may also be dedicated inputs; neither may be another kind.
    std::vector<uint16_t> inputs, clocks;
    for (const DedicatedInputEntry &e : dedicatedInputs_)
        inputs.push_back(entryPinNumber(e));
    for (const ClockPinEntry &e : clockPins_) {
        clocks.push_back(entryPinNumber(e));
        if (e.byte2 != 255 && e.byte2 >= dedicatedInputs_.size())
            return false;
    }
    if (!claimAll(inputs, 4))
        return false;
    for (uint16_t pin : clocks)
        if (pin != 0 && pin <= pinCount() && kinds[pin] == 4)
            kinds[pin] = 0;
    return claimAll(clocks, 6);
}

void device::buildPinIndexTable() {
    for (uint16_t i = 0; i < ioPins_.size(); ++i)
        if (ioPins_[i] < pinIndex_.size() && pinIndex_[ioPins_[i]] == kNoIoIndex)
            pinIndex_[ioPins_[i]] = i;
    auto note = [](std::vector<uint8_t> &entries, uint16_t pin, size_t i) {
        if (pin != 0 && pin < entries.size() && entries[pin] == 0)
            entries[pin] = static_cast<uint8_t>(i + 1);
    };
    const size_t clocks = std::min<size_t>(clockPinCounts(), clockPins_.size());
    for (size_t i = 0; i < clocks; ++i)
        note(clockEntryOfPin_, entryPinNumber(clockPins_[i]), i);
    for (size_t i = 0; i < dedicatedInputs_.size(); ++i)
        note(dedicatedEntryOfPin_, entryPinNumber(dedicatedInputs_[i]), i);
}

// After a faulty parameter file: the number becomes 0 and no table keeps a
// value read from the file.
void device::fail() {
    number_ = 0;
    for (auto *table : {&pairTable_, &ioPins_, &fuseTable_, &blockFuseUnits_, &cellFuseOffsets_, &columnFuseOffsets_,
                        &outputRouting_, &groundPins_, &supplyPins_, &controlPins_})
        std::fill(table->begin(), table->end(), 0);
    std::fill(blockFuseBases_.begin(), blockFuseBases_.end(), 0);
    std::fill(dedicatedInputs_.begin(), dedicatedInputs_.end(), DedicatedInputEntry{});
    std::fill(clockPins_.begin(), clockPins_.end(), ClockPinEntry{});
    std::fill(pinIndex_.begin(), pinIndex_.end(), kNoIoIndex);
    std::fill(clockEntryOfPin_.begin(), clockEntryOfPin_.end(), 0);
    std::fill(dedicatedEntryOfPin_.begin(), dedicatedEntryOfPin_.end(), 0);
    firstExtra_ = secondExtra_ = switchRecord_ = lastParameter_ = 0;
}

} // namespace vosk
