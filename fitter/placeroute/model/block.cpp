// The block section reader and the block's small services: signal lists,
// figures by kind, the block reset and the release of one macrocell.

#include "fitter/placeroute/model/block.h"

#include <algorithm>

#include "fitter/placeroute/model/dev_scanner.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/format.h"

namespace vosk {

namespace {
constexpr bool kPositive = false;
constexpr bool kSigned = true;
// The two markers stand in the same number stream as ordinary values, so a place where one may
// appear has to be read as signed.
constexpr int16_t kRegPinMarker = -200;
constexpr int16_t kRegCellMarker = -201;
// Bounds the alternative search: runAlternative stops counting at this population size and no
// further attempt is made.
constexpr int kGaAttempts = 20;
} // namespace

// The fields are read in the order they have in the data file; moving one of these reads would
// shift every number after it.
void MacrocellSlot::read(DevScanner &scanner) {
    reachIndex = scanner.readInteger(kSigned);
    clusterPts = scanner.readInteger(kPositive);
    clusterPtsAlt = scanner.readInteger(kPositive);
    cluster2Pts = scanner.readInteger(kPositive);
    ioPosition = scanner.readInteger(kPositive);
    pairPlace = scanner.readInteger(kPositive);
    work3 = {0, 0, 0};
    outputClass = scanner.readInteger(kSigned);
    // This number is either the feedback group itself or a marker announcing one more field before
    // it. A 5 alone gives group 5; -201, 3, 5 gives regCell 3 and group 5; -200, 3, 5 gives regPin
    // 3 and group 5.
    const int16_t number = scanner.readInteger(kSigned);
    if (number == kRegCellMarker) {
        regCell = scanner.readInteger(kPositive);
        feedbackGroup = scanner.readInteger(kSigned);
    } else if (number == kRegPinMarker) {
        regPin = scanner.readInteger(kPositive);
        feedbackGroup = scanner.readInteger(kSigned);
    } else {
        feedbackGroup = number;
    }
}

// Clears only what fitting writes; the values read from the data file stay. In settled, the first
// two places follow the cluster owners (-1 for none) and the last two follow xorAsLogic and
// xorAdded, as releaseClusters shows.
void MacrocellSlot::reset() {
    signal = nullptr;
    pin = -1;
    clusterOwner1 = clusterOwner2 = -1;
    xorAsLogic = xorAdded = 0;
    settled = {-1, -1, 0, 0};
    saved = {-1, -1, 0, 0};
    work2 = {0, 0};
    work5 = {-1, -1, -1, -1, -1};
}

Input_Matrix::Input_Matrix(EngineReporter &reporter)
    : entryList(reporter), entryUse(reporter), inputs(reporter), inputUse(reporter), optionColumns(reporter),
      reporter_(&reporter) {}

// A group without entries consists of its count alone, so nothing more may be read for it. Its use
// tables are then not sized here, which is why resetImx passes over such groups.
void Input_Matrix::read(DevScanner &scanner) {
    entryCount = scanner.readInteger(kPositive);
    if (entryCount <= 0)
        return;
    auxNumber = scanner.readInteger(kPositive);
    choices.clear();
    // The reservation is held to the numbers still left in the file, so a damaged count cannot ask
    // for a huge block of memory.
    choices.reserve(std::min(static_cast<size_t>(entryCount), scanner.numbersLeft()));
    for (int i = 0; i < entryCount; ++i) {
        choices.emplace_back(*reporter_);
        choices.back().read(scanner);
    }
    entryList.read(scanner);
    // A length that differs from the entry count is reported and reading goes on; entryUse is
    // sized by the entry count, not by the list.
    if (entryList.count() != entryCount)
        reporter_->engineMessage(ENGINE_ERROR, "RD_IMX");
    entryUse.set(std::vector<int16_t>(static_cast<size_t>(entryCount), 0));
    inputs.read(scanner);
    inputUse.set(std::vector<int16_t>(static_cast<size_t>(inputs.count()), 0));
    optionColumns.set(std::vector<int16_t>(static_cast<size_t>(choices.front().count()), -1));
}

PLD_BLK::PLD_BLK(PlaceRouteEngine &engine) : engine_(&engine) {}

// Reads one block section in file order, sizes the working tables from the counts found and
// finally resets them.
void PLD_BLK::read(DevScanner &scanner, int16_t index) {
    EngineReporter &reporter = engine_->reporter;
    blockIndex = index;
    blockId = scanner.readInteger(kPositive);
    lineCount = scanner.readInteger(kSigned);
    // A negative first number announces a block with input registers: their count, the marker -200
    // and then the real line count follow. So 36 alone means 36 lines, while -1, 8, -200, 36 means
    // 8 input registers and 36 lines.
    if (lineCount < 0) {
        inputRegisters = scanner.readInteger(kPositive);
        if (scanner.readInteger(kSigned) != kRegPinMarker)
            reporter.engineMessage(ENGINE_ERROR, "Unsynchronized datafile");
        lineCount = scanner.readInteger(kPositive);
    }
    outputCount = scanner.readInteger(kPositive);
    outputSet = scanner.readInteger(kPositive);
    outputRouting = scanner.readInteger(kPositive);
    const int16_t lists = scanner.readInteger(kPositive);
    reachLists.clear();
    // Starts at 1, so the length is at least 1 even for a block with no lists or only empty ones.
    maxListLength = 1;
    for (int k = 0; k < lists; ++k) {
        reachLists.emplace_back(reporter);
        reachLists.back().read(scanner);
        maxListLength = std::max<int16_t>(maxListLength, static_cast<int16_t>(reachLists.back().count()));
    }
    oeIndex = scanner.readInteger(kSigned);

    const int16_t cells = scanner.readInteger(kPositive);
    macrocells.clear();
    // The signal table, the assignment and each attempt row all get one entry per macrocell, so
    // the alternative search can hold a full block in either direction.
    if (cells > 0) {
        macrocells.resize(static_cast<size_t>(cells));
        for (MacrocellSlot &slot : macrocells)
            slot.read(scanner);
        sizeGaPop(kGaAttempts, cells);
        const auto n = static_cast<size_t>(cells);
        assignment.assign(n, -1);
        cellMark.assign(n, -1);
        signalOrder.assign(n, nullptr);
        savedSignals.assign(n, nullptr);
        clusterRequests.assign(n, ClusterRequest{});
    }

    muxType = scanner.readInteger(kSigned);
    const int16_t groups = scanner.readInteger(kSigned);
    imx.clear();
    for (int g = 0; g < groups; ++g) {
        imx.emplace_back(reporter);
        imx.back().read(scanner);
        imx.back().block = index;
    }

    if (lineCount > 0) {
        lineSignals.assign(static_cast<size_t>(lineCount), nullptr);
        for (auto &table : lineTables)
            table.assign(static_cast<size_t>(lineCount), -1);
    }
    if (outputCount > 0)
        for (auto &table : outputTables)
            table.assign(static_cast<size_t>(outputCount), -1);
    // Comes last because the fills cover a table's present size; run before the sizing above, they
    // would miss the new entries.
    resetTables();
}

// Accepts 1 to 65535 attempts of at least one word. The current attempt becomes -1, so the first
// run of the search, which adds one, gets attempt 0; hasGaPop is set only once the rows exist.
void PLD_BLK::sizeGaPop(int32_t count, int32_t words) {
    if (count <= 0 || count >= 65536 || words <= 0) {
        engine_->reporter.engineMessagef(ENGINE_ERROR, "GAsize[%d:%d]", count, words);
        return;
    }
    gaPop.size = count;
    gaPop.attempts.assign(static_cast<size_t>(count), std::vector<int16_t>(static_cast<size_t>(words), -1));
    gaPop.current = -1;
    hasGaPop = true;
}

// Any other code gives null, and the caller decides whether that is an error: push and reverse
// report it, clearList ignores it.
std::vector<EqSignal *> *PLD_BLK::list(int code) {
    if (code == OWN_SIGNALS)
        return &ownSignals;
    if (code == INPUT_SIGNALS)
        return &inputSignals;
    return nullptr;
}

void PLD_BLK::push(int code, EqSignal *signal) {
    std::vector<EqSignal *> *l = list(code);
    if (l == nullptr) {
        engine_->reporter.engineMessage(ENGINE_ERROR, "APTR");
        return;
    }
    if (signal == nullptr) {
        engine_->reporter.engineMessage(ENGINE_ERROR, "PtrX");
        return;
    }
    // Signals go in at the front, so pushing A, B, C leaves C, B, A, and one call of reverse
    // afterwards restores the order in which they came.
    l->insert(l->begin(), signal);
}

// Returns the length of the list, so 0 means either an empty list or an unknown code; only the
// latter is reported. With switch 4 on, the reversed list is also written to the debug stream.
int16_t PLD_BLK::reverse(int code) {
    std::vector<EqSignal *> *l = list(code);
    if (l == nullptr) {
        engine_->reporter.engineMessage(ENGINE_ERROR, "RVR");
        return 0;
    }
    std::reverse(l->begin(), l->end());
    if (engine_->switches.on(4)) {
        std::string text;
        for (EqSignal *s : *l)
            s->dump(text);
        engine_->debugStream.write(text);
    }
    return static_cast<int16_t>(l->size());
}

void PLD_BLK::clearList(int code) {
    if (std::vector<EqSignal *> *l = list(code))
        l->clear();
}

void PLD_BLK::setBlockValue(int code, int16_t value) {
    if (code == 8)
        ownSignalCount = value;
    else
        engine_->reporter.engineMessage(ENGINE_ERROR, "sbi");
}

// Kinds 0 and 10 need a valid macrocell number; the others ignore it. The result -1 marks an
// error, but kind 0 also gives it for a macrocell without a pin.
int16_t PLD_BLK::info(int kind, int macrocell) {
    EngineReporter &reporter = engine_->reporter;
    switch (kind) {
    case 0: {
        if (macrocell < 0 || macrocell >= macrocellCount()) {
            // The range has already been tested, so this call is made for its message alone and
            // its result is not used.
            reporter.rangeCheck(true, macrocell, 0, macrocellCount(), ENGINE_NOTE,
                                formatText("nd[%d]>range", macrocell).c_str());
            return -1;
        }
        const MacrocellSlot &slot = macrocells[static_cast<size_t>(macrocell)];
        // For a registered input the pin is not in the slot: the register's position in the block
        // is translated into a device pin. devicePin starts at -1, so that is the answer if the
        // translation sets nothing.
        if (slot.signal != nullptr && slot.signal->type == R_INP_SIG && engine_->table) {
            int16_t position = slot.regPin, block = blockIndex, devicePin = -1;
            engine_->table->translatePin(1, position, block, devicePin);
            return devicePin;
        }
        return slot.pin;
    }
    case 1:
        return static_cast<int16_t>(imxCount());
    case 2:
        return static_cast<int16_t>(macrocellCount());
    case 3:
        return static_cast<int16_t>(inputSignals.size());
    case 4:
        return muxType;
    case 5:
        return outputCount;
    case 6:
        return outputRouting;
    case 7:
        return lineSignalCount;
    case 8:
        return ownSignalCount;
    case 9:
        return searchState;
    case 10:
        if (macrocell < 0 || macrocell >= macrocellCount()) {
            reporter.rangeCheck(true, macrocell, 0, macrocellCount(), ENGINE_NOTE,
                                formatText("nd2[%d]>range", macrocell).c_str());
            return -1;
        }
        // The position as read from the data file, without the translation into a device pin that
        // kind 0 makes.
        return macrocells[static_cast<size_t>(macrocell)].regPin;
    case 11:
        if (imx.empty()) {
            reporter.engineMessage(ENGINE_ERROR, "IMf");
            return -1;
        }
        // The entry count of the first group is given for the block; the other groups are not
        // looked at.
        return imx.front().entryCount;
    default:
        reporter.engineMessage(ENGINE_ERROR, "no case");
        return -1;
    }
}

void PLD_BLK::resetImx() {
    for (Input_Matrix &group : imx) {
        if (group.entryCount <= 0)
            continue;
        group.entryUse.fill(0);
        group.inputUse.fill(0);
        group.optionColumns.fill(-1);
    }
}

void PLD_BLK::resetRouting() {
    unroutedCount = bestUnrouted = -1;
    // A new series of routings matches afresh (the tables may have changed).
    matchKept = matchValid = false;
    // Of the line tables only 6 and 7 are cleared here, so the others survive from one series of
    // routings to the next; resetTables clears them all.
    fittedTable = nullptr;
    fill(lineTables[6], -1);
    fill(lineTables[7], -1);
}

void PLD_BLK::resetTables() {
    std::fill(signalOrder.begin(), signalOrder.end(), nullptr);
    std::fill(savedSignals.begin(), savedSignals.end(), nullptr);
    fill(cellMark, -1);
    fill(assignment, -1);
    routingCounter = 0;
    if (lineCount > 0) {
        resetRouting();
        std::fill(lineSignals.begin(), lineSignals.end(), nullptr);
        for (auto &table : lineTables)
            fill(table, -1);
    }
    if (outputCount > 0)
        for (auto &table : outputTables)
            fill(table, -1);
    // The lists hold plain pointers: clearing them forgets the signals but does not delete them.
    ownSignals.clear();
    inputSignals.clear();
    unarrangeable.clear();
    for (MacrocellSlot &slot : macrocells)
        slot.reset();
    fill(oeSlotTerm, -1);
    fill(oeSlotAux, 0);
    fill(oeSlotUse, 0);
}

// Empties the macrocell and gives back every cluster within its reach that it owns. A signal other
// than the expected one is reported, but the release goes on regardless.
void PLD_BLK::releaseClusters(int slotIndex, const EqSignal *expected) {
    EngineReporter &reporter = engine_->reporter;
    if (reporter.rangeCheck(true, slotIndex, 0, macrocellCount(), ENGINE_ERROR, "relMC"))
        return;
    MacrocellSlot &slot = macrocells[static_cast<size_t>(slotIndex)];
    if (slot.signal != expected)
        reporter.engineMessagef(ENGINE_ERROR, "nd!=cell[%s:%s:%d]", slot.signal ? slot.signal->nameText() : "NL",
                                expected ? expected->nameText() : "NL", slotIndex);
    slot.signal = nullptr;
    slot.pin = -1;
    if (slot.reachIndex < 0 || slot.reachIndex >= listCount())
        return;
    // The list holds offsets from the macrocell, not macrocell numbers: -1, 0 and 1 for macrocell
    // 5 visit 4, 5 and 6. Offsets leading past either end of the block are skipped, as -1 is for
    // macrocell 0.
    for (int16_t offset : reachLists[static_cast<size_t>(slot.reachIndex)].values()) {
        const int cell = slotIndex + offset;
        if (cell < 0 || cell >= macrocellCount())
            continue;
        MacrocellSlot &other = macrocells[static_cast<size_t>(cell)];
        if (other.clusterOwner1 == slotIndex) {
            other.clusterOwner1 = -1;
            other.settled[0] = -1;
        }
        // The two clusters of a macrocell can have different owners, so each is tested by itself.
        // The XOR marks go with the second cluster and are cleared only together with its owner,
        // in the settled copy as well.
        if (other.clusterOwner2 == slotIndex) {
            other.clusterOwner2 = -1;
            other.xorAsLogic = other.xorAdded = 0;
            other.settled[1] = -1;
            other.settled[2] = other.settled[3] = 0;
        }
    }
}

} // namespace vosk
