// The device part of the routing data, in file order: counts, output-enable
// data sets, pin records, the position and output-switch lists, the built
// copies of those lists, the IMX candidate tables, the multiplexer types,
// the blocks, and the node numbering. Every fault is an engine error and
// reading goes on, so the set-up can tell afterwards that the file is damaged.

#include "fitter/placeroute/model/device.h"

#include <algorithm>

#include "fitter/placeroute/model/dev_scanner.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/format.h"

namespace vosk {

namespace {
// Fills the device model from the scanner's numbers and answers simple queries about it.
// readDevFile drives the work: it takes the counts first, then hands the scanner to the readers of
// pins, lists, tables and blocks, each consuming exactly its own numbers. The file carries almost
// no separators, so the order of reads is the format, and one read too many or too few shifts
// everything after it. Copied lists, search arrays and node numbers are derived from what was
// read. The device also owns the loaded signals and deletes them.
constexpr bool kPositive = false;
constexpr bool kSigned = true;
// Precedes a pin's optional register number and closes the output-enable sets; an IMX entry
// therefore cannot have this value itself.
constexpr int16_t kMarker = -200;
} // namespace

// The type decides how many numbers follow, so a wrong type throws off the pins after it. Types
// without a case here have no further numbers.
void Dev_Pin::read(DevScanner &scanner, EngineReporter &reporter) {
    type = scanner.readInteger(kPositive);
    switch (type) {
    case 3:
        outputSwitch = scanner.readInteger(kSigned);
        spare = scanner.readInteger(kSigned);
        imxEntry = scanner.readInteger(kSigned);
        // The register number is optional: "3 5 -1 -200 4 7" gives output switch 5, spare -1,
        // register cell 4 and IMX entry 7, while "3 5 -1 7" leaves regCell at -1.
        if (imxEntry == kMarker) {
            regCell = scanner.readInteger(kPositive);
            imxEntry = scanner.readInteger(kSigned);
        }
        // The saved copy starts equal to the file's entry, because resetPlacement sets neither of
        // the two.
        savedImxEntry = imxEntry;
        break;
    case 6:
        kindNumber = scanner.readInteger(kSigned);
        break;
    case 7:
    case 8:
        kindNumber = scanner.readInteger(kPositive);
        break;
    default:
        if (type > 9)
            reporter.engineMessage(ENGINE_ERROR, "Rdpin");
        break;
    }
}

// Fields that came from the file, such as imxEntry and regCell, stay. The signal pointers are only
// dropped, since the device's signal array owns the records.
void Dev_Pin::resetPlacement() {
    nodeTie = secondTie = -1;
    imxInUse = 0;
    signal = nullptr;
    savedNodeTie = savedSecondTie = -1;
    savedImxInUse = 0;
    savedSignal = nullptr;
}

// Labels are all four characters wide, the one for an unknown type included, so listing columns
// stay aligned.
const char *Dev_Pin::typeName(int type) {
    static const char *const kNames[] = {" +?+", " GND", " Vcc", " I_O", "  In",
                                         " INP", " CLK", " Inp", "CkIn", "Ctrl"};
    return type >= 0 && type <= 9 ? kNames[type] : " -?-";
}

// Each entry is two counts followed by that many values: "2 1 7 8 9" gives first choices 7 and 8
// and the further value 9.
void Sig_Mux_Type::read(DevScanner &scanner) {
    const int16_t count = scanner.readInteger(kPositive);
    entries.clear();
    entries.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int k = 0; k < count && !scanner.pastEnd(); ++k) {
        Entry e;
        e.u = scanner.readInteger(kPositive);
        e.v = scanner.readInteger(kPositive);
        // A negative count adds nothing, so one bad count cannot cancel the other.
        const int total = (e.u > 0 ? e.u : 0) + (e.v > 0 ? e.v : 0);
        // Reserved by the counts only as far as the rest of the file can hold
        // that many numbers: a damaged file's counts could ask for far more.
        e.values.reserve(std::min(static_cast<size_t>(total), scanner.numbersLeft()));
        for (int i = 0; i < total && !scanner.pastEnd(); ++i)
            e.values.push_back(scanner.readInteger(kPositive));
        entries.push_back(std::move(e));
    }
}

// Every value becomes a first choice: v stays 0 and the cursor starts at 0. The values are copied,
// so the source lists are not tied to the entries.
void Sig_Mux_Type::copyFrom(const std::vector<Int_Array> &lists) {
    entries.clear();
    for (const Int_Array &list : lists) {
        Entry e;
        e.u = static_cast<int16_t>(list.count());
        e.values = list.values();
        entries.push_back(std::move(e));
    }
}

// What follows depends on the mode: a value before the lists only with mode 0, an extra list after
// them only with mode 1. With a count of 0 or less not even the mode is in the file.
void MUX_type::read(DevScanner &scanner) {
    const int16_t n = scanner.readInteger(kPositive);
    lists.clear();
    extra.reset();
    mode = -1;
    modeValue = -1;
    if (n <= 0)
        return;
    mode = scanner.readInteger(kPositive);
    if (mode == 0)
        modeValue = scanner.readInteger(kPositive);
    for (int k = 0; k < n; ++k) {
        lists.emplace_back(*reporter_);
        lists.back().read(scanner);
    }
    if (mode == 1) {
        extra = std::make_unique<Int_Array>(*reporter_);
        extra->read(scanner);
    }
}

int16_t MUX_type::findInList(int index, int16_t value, int16_t &length) const {
    if (reporter_->rangeCheck(true, index, 0, static_cast<int>(lists.size()), ENGINE_ERROR, "FINDMX")) {
        length = 0;
        return -1;
    }
    const std::vector<int16_t> &values = lists[static_cast<size_t>(index)].values();
    // Set before the search, so the caller gets the length even when the value is absent.
    length = static_cast<int16_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == value)
            return static_cast<int16_t>(i);
    return -1;
}

VOSK_Device::VOSK_Device(PlaceRouteEngine &engine)
    : macrocellNodes(engine.reporter), inputRegisterNodes(engine.reporter), engine_(&engine) {}

VOSK_Device::~VOSK_Device() {
    releaseSignals(true);
}

void VOSK_Device::releaseSignals(bool withBlocks) {
    // Blocks go before the signals are deleted. Pins and the choice list are not touched here, so
    // their pointers to these signals must not be followed afterwards.
    if (withBlocks)
        blocks.clear();
    for (EqSignal *s : signals)
        delete s;
    signals.clear();
    signalCopies.clear();
}

void VOSK_Device::readLists(DevScanner &scanner, std::vector<Int_Array> &lists, int16_t count) {
    lists.clear();
    // There is no stop at the end of the file: the remaining lists are added empty, so the vector
    // has as many lists as the count says.
    for (int i = 0; i < count; ++i) {
        lists.emplace_back(engine_->reporter);
        lists.back().read(scanner);
    }
}

void VOSK_Device::readOeData(DevScanner &scanner, int16_t count) {
    oeData.clear();
    // Without sets there is no closing marker either, so nothing may be read here.
    if (count <= 0)
        return;
    for (int i = 0; i < count && !scanner.pastEnd(); ++i) {
        Data_Collection set;
        set.number = scanner.readInteger(kSigned);
        // The group's own count is read before readLists starts on its lists, four times per set.
        for (auto &group : set.groups)
            readLists(scanner, group, scanner.readInteger(kSigned));
        oeData.push_back(std::move(set));
    }
    // The marker shows that the counts matched the data. In a file that ends early the read gives
    // 0, so this message appears as well.
    if (scanner.readInteger(kSigned) != kMarker)
        engine_->reporter.engineMessage(ENGINE_ERROR, "Unsynchronized data file");
}

void VOSK_Device::readPins(DevScanner &scanner, int16_t count) {
    // All pins exist even when the file ends early; the missing ones then have type 0.
    pins.assign(count > 0 ? static_cast<size_t>(count) : 0, Dev_Pin{});
    for (Dev_Pin &pin : pins)
        pin.read(scanner, engine_->reporter);
}

namespace {
// Far above what the four devices' files copy (a few thousand values).
constexpr size_t kMaxCopiedValues = size_t{1} << 22;
} // namespace

void VOSK_Device::readDevFile(DevScanner &scanner, int16_t firstNode) {
    EngineReporter &reporter = engine_->reporter;
    // These counts must be read one by one in this order, before any of the data they describe.
    const int16_t pinTotal = scanner.readInteger(kPositive);
    feedbackType = scanner.readInteger(kPositive);
    // At the end of the file the type reads as 0 and the scanner has already reported the end, so
    // a second message is held back.
    if (feedbackType != 23 && feedbackType != 24 && !scanner.pastEnd())
        reporter.engineMessagef(ENGINE_ERROR, "Invalid DevFDBK type[%d]", feedbackType);
    ioPinsPerBlock = scanner.readInteger(kPositive);
    const int16_t outputSwitchCount = scanner.readInteger(kPositive);
    const int16_t switchCopyCount = scanner.readInteger(kPositive);
    const int16_t outputTableCount = scanner.readInteger(kPositive);
    const int16_t blockTotal = scanner.readInteger(kPositive);
    const int16_t imxTableCount = scanner.readInteger(kPositive);
    const int16_t muxTypeCount = scanner.readInteger(kPositive);
    readOeData(scanner, scanner.readInteger(kSigned));

    imxListCount = 0;
    readPins(scanner, pinTotal);
    readLists(scanner, pinPositionLists, ioPinsPerBlock);
    readLists(scanner, outputSwitchLists, outputSwitchCount);
    // Every switch copy and output table copies its lists whole; a damaged file
    // could ask for more copies than any device has memory for.
    auto copies = [&](int16_t count, const std::vector<Int_Array> &lists) -> size_t {
        if (count <= 0)
            return 0;
        // The extra 1 per list and per copy makes empty lists count too. Two lists of 3 values
        // give 1 + 4 + 4 = 9, so 100 copies weigh 900 against the limit.
        size_t values = 1;
        for (const Int_Array &list : lists)
            values += list.values().size() + 1;
        if (values * static_cast<size_t>(count) > kMaxCopiedValues) {
            reporter.engineMessage(ENGINE_ERROR, "Device data too large: list copies exceed the memory limit");
            return 0;
        }
        return static_cast<size_t>(count);
    };
    // Copies take no numbers from the file; they need only the lists read just above.
    switchCopies.assign(copies(switchCopyCount, outputSwitchLists), Sig_Mux_Type{});
    for (Sig_Mux_Type &copy : switchCopies)
        copy.copyFrom(outputSwitchLists);
    outputTables.assign(copies(outputTableCount, pinPositionLists), Sig_Mux_Type{});
    for (Sig_Mux_Type &table : outputTables)
        table.copyFrom(pinPositionLists);
    imxTables.assign(imxTableCount > 0 ? static_cast<size_t>(imxTableCount) : 0, Sig_Mux_Type{});
    for (Sig_Mux_Type &table : imxTables)
        table.read(scanner);
    muxTypes.clear();
    for (int i = 0; i < muxTypeCount; ++i) {
        muxTypes.emplace_back(reporter);
        muxTypes.back().read(scanner);
    }

    blocks.clear();
    inputRegistersOnNodes = 0;
    for (int b = 0; b < blockTotal; ++b) {
        blocks.emplace_back(*engine_);
        // Fetched anew for each block, because emplace_back may move the blocks already stored.
        PLD_BLK &block = blocks.back();
        block.read(scanner, static_cast<int16_t>(b));
        // One such block is enough to set the flag for the whole device, which also selects the
        // pair-aware signal order below.
        if (block.inputRegisters == 1)
            inputRegistersOnNodes = 1;
        imxListCount = static_cast<int16_t>(imxListCount + block.imxCount());
    }
    // The choice list gets one slot per multiplexer input summed over the blocks, and the search
    // arrays one element per block.
    if (blockTotal > 0) {
        imxList.assign(imxListCount > 0 ? static_cast<size_t>(imxListCount) : 0, nullptr);
        const auto n = static_cast<size_t>(blockTotal);
        blockSearchState.assign(n, 0);
        blockFailedSignal.assign(n, nullptr);
        blockUnplaced.assign(n, 0);
        blockToPlace.assign(n, 0);
    }
    pairedSignalOrder = inputRegistersOnNodes == 1;

    deviceNumber = scanner.readInteger(kSigned);
    const int16_t n1 = scanner.readInteger(kPositive);
    std::vector<int16_t> nodes;
    for (int i = 0; i < n1; ++i)
        nodes.push_back(static_cast<int16_t>(firstNode + i));
    macrocellNodes.set(std::move(nodes));
    const int16_t n2 = scanner.readInteger(kPositive);
    // The vector was moved from, so it is cleared before it is filled again.
    nodes.clear();
    for (int i = 0; i < n2; ++i)
        nodes.push_back(static_cast<int16_t>(macrocellNodes.count() + i + firstNode));
    inputRegisterNodes.set(std::move(nodes));

    if (engine_->switches.on(5))
        listPinBlocks();
}

void VOSK_Device::listPinBlocks() {
    std::string text;
    for (int i = 0; i < pinCount(); ++i) {
        const Dev_Pin &pin = pins[static_cast<size_t>(i)];
        // The letter stays 'U' for a pin that is not I/O, when there is no translation table, or
        // when no block is found.
        char letter = 'U';
        if (pin.type == 3 && engine_->table) {
            int16_t position = -1, block = -1, devicePin = static_cast<int16_t>(i);
            engine_->table->translatePin(2, position, block, devicePin);
            if (block >= 0)
                letter = static_cast<char>('A' + block);
        }
        appendFormat(text, "\nPin [%3d] uses IMX [%3d] in Blk [%c]", i, pin.imxEntry, letter);
    }
    engine_->debugStream.write(text);
}

// List and table figures are the sizes actually held, which can differ from the file's counts, for
// example when a negative count left a vector empty.
int16_t VOSK_Device::info(int kind) const {
    switch (kind) {
    case 0:
        return static_cast<int16_t>(pinCount());
    case 1:
        return ioPinsPerBlock;
    case 2:
        return static_cast<int16_t>(outputSwitchLists.size());
    case 3:
        return static_cast<int16_t>(blockCount());
    case 4:
        return static_cast<int16_t>(imxTables.size());
    case 5:
        return static_cast<int16_t>(muxTypes.size());
    case 6:
        return static_cast<int16_t>(signalCount());
    case 7:
        // The total is kept as a double; the cast drops any fraction, so 2.75 would be given as 2.
        return static_cast<int16_t>(unroutedSignals);
    case 8:
        return routedPercent;
    case 9:
        return static_cast<int16_t>(signalsToRoute);
    case 10:
        return inputRegistersOnNodes;
    default:
        engine_->reporter.engineMessage(ENGINE_ERROR, "DInf1");
        return -1;
    }
}

int16_t VOSK_Device::pinInfo(int kind, int pin) const {
    if (kind != 11) {
        engine_->reporter.engineMessage(ENGINE_ERROR, "DInf0");
        return -1;
    }
    if (engine_->reporter.rangeCheck(true, pin, 0, pinCount(), ENGINE_ERROR, "Mii"))
        return -1;
    // This is -1 as well for a pin without a register number, so only the reported error tells
    // that apart from a bad pin index.
    return pins[static_cast<size_t>(pin)].regCell;
}

} // namespace vosk
