// Cell and block fuse operations: one logical setting of a macrocell, an
// I/O cell, an input register, a block input or a block becomes set and
// cleared fuses, with the per-macrocell state and the clock-use counters
// kept up to date. finishBlock completes a block once its objects are done.

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/output/assembly/asm_fuse_form.h"

namespace vosk {

namespace {

// Codes 1 and 2 are the ones that set a clock's fuse in setBlockClockPair; 0 and 3 leave it
// untouched.
bool oneOrTwo(uint16_t code) {
    return code == 1 || code == 2;
}
bool oneOrThree(uint16_t code) {
    return code == 1 || code == 3;
}

} // namespace

// Works on curCell of curBlock. Flag 1 clears the register fuses and fuses B and D but leaves the
// steering alone; any other value sets these and both steering fuses, the state that setSteering
// starts from.
void asm_fuse_form::cellDefaults(uint16_t flag) {
    const uint16_t b = curBlock, c = curCell;
    if (flag == 1) {
        for (uint16_t offset : {layout.regFuse0, layout.regFuse1, layout.cellFuseB, layout.cellFuseD})
            clearFuse(cellFuse(offset, b, c));
        return;
    }
    for (uint16_t offset :
         {layout.regFuse0, layout.regFuse1, layout.cellFuseB, layout.cellFuseD, layout.steerFuse0, layout.steerFuse1})
        setFuse(cellFuse(offset, b, c));
    // Here the macrocell number doubles as an I/O position, so it must be below the number of I/O
    // pins. Both feedback fuses are set so that setIoFeedback only has to clear.
    if (dev().hasInputRegisters() && dev().macrocellsPerIoPin() == 2 && c < dev().ioPinsPerBlock()) {
        const uint32_t f = dev().inputRegisterFuseBaseAt(b, c) + layout.ioFeedbackFuse;
        setFuse(f);
        setFuse(f + 1);
    }
}

uint16_t asm_fuse_form::oeRow(uint16_t p) const {
    if (p >= dev().ioPinsPerBlock())
        return uint16_t(internalError());
    // With one macrocell per I/O pin the rows lie half as far apart: for a pinGroupRows of 10,
    // position 3 gives row 15, otherwise row 30.
    return dev().macrocellsPerIoPin() == 1 ? uint16_t(p * (layout.pinGroupRows / 2))
                                           : uint16_t(p * layout.pinGroupRows);
}

void asm_fuse_form::setOutputRoute(uint16_t b, uint16_t c, uint16_t p) {
    if (b >= dev().blockCount()) {
        internalError();
        return;
    }
    // The choice is written as three bits, lowest first: 5 sets the first and third fuse. Nothing
    // is cleared, so the fuses must still be clear when the route is set.
    const uint16_t k = outputRouteChoice(c, p);
    for (uint16_t i = 0; i < 3; ++i)
        if (k & (1u << i))
            setFuse(dev().ioCellFuseBase(b, p) + layout.outRouteFuse + i);
}

int asm_fuse_form::setIoFeedback(uint16_t b, uint16_t p, uint16_t code, uint16_t flag) {
    if (b >= dev().blockCount() || p >= dev().ioPinsPerBlock())
        return internalError();
    const uint32_t f = dev().inputRegisterFuseBaseAt(b, p) + layout.ioFeedbackFuse;
    if (dev().macrocellsPerIoPin() == 2 && dev().hasInputRegisters()) {
        // From both fuses set, code 0 clears both, 1 only the second and 2 only the first; other
        // codes leave them as they are. The flag plays no part on these devices.
        if (code == 0 || code == 1)
            clearFuse(f + 1);
        if (code == 0 || code == 2)
            clearFuse(f);
        return 1;
    }
    if (code == 3)
        return 0;
    // Code 1 writes the flag itself and code 2 its inverse, so code 1 with flag 1 gives the same
    // fuse as code 2 with flag 0.
    if (code == 1)
        flag ? setFuse(f) : clearFuse(f);
    else if (code == 2)
        flag ? clearFuse(f) : setFuse(f);
    else
        return 0;
    // The same code given twice for a position brings message 4563; the fuse has been written by
    // then. The memory is kept by position alone, without the block.
    if (ioFeedback[p] == code)
        msgSys().msg(4563).apply(endMsg);
    else
        ioFeedback[p] = code;
    return 0;
}

// A choice beyond the block's clocks is reported and still written, but it
// counts nowhere: its counter would lie in the next block's words.
int asm_fuse_form::setInputRegClock(uint16_t b, uint16_t p, uint16_t k, uint16_t flag) {
    if (!dev().hasInputRegisters())
        return 0;
    if (b >= dev().blockCount() || p >= dev().ioPinsPerBlock())
        return internalError();
    if (dev().macrocellsPerIoPin() != 2)
        return 0;
    const bool inRange = k < dev().blockClockCount();
    if (!inRange)
        internalError();
    // The choice is split over two fuses, its low bit here and its upper bit in the I/O cell: 1
    // sets the first, 2 the second, 3 both.
    if (k & 1)
        setFuse(inputRegFuse(b, p));
    if (k >= 2)
        setFuse(ioCellFuse(b, p));
    if (flag && inRange) {
        cell(b, p).inputRegClockChoice = uint8_t(k + 1);
        // Each block has one word for the total and then one per clock. With 4 clocks, choice 1 of
        // block 2 is counted in word 5 * 2 + 1 + 1 = 12.
        ++clockUse[size_t(dev().blockClockCount() + 1) * b + 1 + k];
    }
    return 0;
}

void asm_fuse_form::setInputRegKind(uint16_t b, uint16_t p, uint16_t code) {
    if (dev().macrocellsPerIoPin() != 2 || !dev().hasInputRegisters())
        return;
    if (b >= dev().blockCount() || p >= dev().ioPinsPerBlock()) {
        internalError();
        return;
    }
    const uint32_t f = dev().inputRegisterFuseBaseAt(b, p) + layout.inRegKindFuse;
    // The fuse is set first, which is already the result for code 4; code 2 clears it again, and
    // other codes raise the trap with the fuse left set.
    setFuse(f);
    if (code == 2)
        clearFuse(f);
    else if (code != 4)
        internalError();
}

// A nonzero flag records the choice and counts its use. finishBlock passes 0 for clocks from
// chooseLeastUsedClock, which has counted them already.
void asm_fuse_form::setCellClock(uint16_t b, uint16_t c, uint16_t k, uint16_t flag) {
    if (b >= dev().blockCount() || c >= dev().macrocellsPerBlock()) {
        internalError();
        return;
    }
    const bool inRange = k < dev().blockClockCount();
    if (!inRange)
        internalError();
    if (k & 1)
        setFuse(cellFuse(layout.clockFuse0, b, c));
    if (k >= 2)
        setFuse(cellFuse(layout.clockFuse1, b, c));
    if (flag && inRange) {
        cell(b, c).clockChoice = uint8_t(k + 1);
        ++clockUse[size_t(dev().blockClockCount() + 1) * b + 1 + k];
    }
}

// Kind 1 sets both fuses, 3 the first, 4 the second, and other kinds neither. It never clears, so
// it relies on both being clear, as cellDefaults leaves them with flag 1.
void asm_fuse_form::setRegisterKind(uint16_t b, uint16_t c, uint16_t kind) {
    if (kind == 1 || kind == 3)
        setFuse(cellFuse(layout.regFuse0, b, c));
    if (kind == 1 || kind == 4)
        setFuse(cellFuse(layout.regFuse1, b, c));
}

// The distance d runs from the cluster to the macrocell it serves, and both fuses must be set
// beforehand. With reach 2 below and 1 above, -2 clears both, -1 none, 0 the second and 1 the
// first.
void asm_fuse_form::setSteering(uint16_t b, uint16_t c, int16_t d) {
    const int below = dev().steerBelow(), above = dev().steerAbove();
    if (d < -below || d > above) {
        internalError();
        return;
    }
    if (d == -below || d == 0)
        clearFuse(cellFuse(layout.steerFuse1, b, c));
    if (d == -below || d == above)
        clearFuse(cellFuse(layout.steerFuse0, b, c));
}

void asm_fuse_form::connectCsm(uint16_t b, uint16_t line, uint16_t choice) {
    clearFuse(dev().arrayFuseAddress(line, choice, b));
}

void asm_fuse_form::setBlockClocks(uint16_t b, uint16_t pin1, uint16_t code1, uint16_t pin2, uint16_t code2) {
    const uint16_t pins = dev().clockPinCounts();
    if (pin1 >= pins || pin2 >= pins) {
        internalError();
        return;
    }
    // Pins 0 and 1 form pair 0, pins 2 and 3 pair 1. Pins of different pairs are reported with the
    // block's letter, and the fuses of pin1's pair are still written.
    if (pin1 / 2 != pin2 / 2)
        msgSys().msg(4500).putChar(char('A' + b)).apply(endMsg);
    setBlockClockPair(b, uint16_t(pin1 / 2), code1, code2);
}

void asm_fuse_form::setBlockClockPair(uint16_t b, uint16_t pair, uint16_t code1, uint16_t code2) {
    if (pair >= 2 || code1 > 3 || code2 > 3 || b >= dev().blockCount()) {
        internalError();
        return;
    }
    // Each pair has two neighbouring fuses in the block row, so pair 1 uses the third and fourth.
    const uint32_t f = blockRowFuse(b) + 2u * pair;
    if (oneOrTwo(code2))
        setFuse(f + 1);
    if (oneOrTwo(code1))
        setFuse(f);
    // Two codes go together when either is 0 or when both are 2 or both 3; every other mix, such
    // as 1 with 1 or 2 with 3, is reported after the fuses are set.
    if ((oneOrTwo(code1) && oneOrThree(code2)) || (oneOrTwo(code2) && oneOrThree(code1)))
        msgSys().msg(4500).putChar(char('A' + b)).apply(endMsg);
}

void asm_fuse_form::presetCellFuseC() {
    for (uint16_t b = 0; b < dev().blockCount(); ++b)
        for (uint16_t c = 0; c < dev().macrocellsPerBlock(); ++c)
            setCellFuseC(b, c);
}

void asm_fuse_form::writeCellFuseA(uint16_t b, uint16_t c, uint16_t flag) {
    flag ? setFuse(cellFuse(layout.cellFuseA, b, c)) : clearFuse(cellFuse(layout.cellFuseA, b, c));
}

// Ties go to the lowest clock, and the pick is counted at once so that repeated calls spread the
// load: counts 2, 1, 1, 3 give clock 1, then clock 2.
uint16_t asm_fuse_form::chooseLeastUsedClock() {
    const uint16_t clocks = dev().blockClockCount();
    if (curBlock >= dev().blockCount() || clocks == 0)
        return uint16_t(internalError());
    uint16_t *counts = &clockUse[size_t(clocks + 1) * curBlock + 1];
    uint16_t best = 0;
    for (uint16_t k = 1; k < clocks; ++k)
        if (counts[k] < counts[best])
            best = k;
    ++counts[best];
    return best;
}

// A cluster no macrocell uses is steered to a free neighbour below, else the
// one above, else kept, so its rows can be filled as unused.
void asm_fuse_form::steerFreeCluster(uint16_t c) {
    // An entry below kNone names the macrocell that already uses the cluster, so its steering
    // stays as it is.
    if (!curMcTable || (*curMcTable)[c] < kNone)
        return;
    const uint16_t cells = dev().macrocellsPerBlock();
    // The parameter is signed so that the neighbour below cluster 0 becomes -1 and is turned down.
    auto isFree = [&](int m) { return m >= 0 && m < cells && cell(curBlock, uint16_t(m)).cellUse == 0; };
    int d = 0;
    // Nearer clusters are tried first, as far down as the device can steer.
    for (int step = -1; step >= -int(dev().steerBelow()); --step)
        if (isFree(c + step)) {
            d = step;
            break;
        }
    if (d == 0 && isFree(c + 1))
        d = 1;
    (*curMcTable)[c] = uint16_t(c + d);
    // The table entry and the fuses must agree, because finishBlock takes the cluster's owner from
    // the table.
    setSteering(curBlock, c, int16_t(d));
}

// Runs after the block's terms and clocks are placed, since it relies on the row, cell and clock
// counts they leave. The steps depend on order: clusters get owners before their rows are counted,
// and clocks are totalled before the open choices are filled in.
void asm_fuse_form::finishBlock() {
    const uint16_t b = curBlock, cells = dev().macrocellsPerBlock();
    if (b >= dev().blockCount()) {
        internalError();
        return;
    }
    for (curCell = 0; curCell < cells; ++curCell) {
        const uint16_t c = curCell;
        curRow = clusterRow(c, 0);
        steerFreeCluster(c);
        const uint16_t owner = curMcTable ? (*curMcTable)[c] : c;
        if (owner >= cells) {
            internalError();
            continue;
        }
        CellState &m = cell(b, owner);
        // Counts the rows of the cluster still free for its owner. With 5 rows, row 3 and row 1
        // used, fuse C set and fuse A clear, it is 5 - 1 - 1 - 1 = 2.
        int n = layout.ptsPerCell;
        auto used = [&](uint16_t k) { return rowTermB[curRow + k] != kNone; };
        if (m.cellUse != 0) {
            n -= used(3) + used(4);
            // With fuse C clear, rows 1 and 2 are not the cluster's to use, so both are taken off
            // whether or not they hold a term; fuse A decides the same for row 0.
            n -= testCellFuseC(b, c) ? used(1) + used(2) : 2;
            n -= testCellFuseA(b, c) ? used(0) : 1;
        } else {
            // An owner not in use has no terms here, so the cluster's own rows are filled as
            // unused. Rows given up through a clear fuse C or A are left alone.
            fillRow(clusterRow(c, 3), 0);
            fillRow(clusterRow(c, 4), 0);
            if (!testCellFuseC(b, c))
                n -= 2;
            else
                fillRow(clusterRow(c, 1), 0), fillRow(clusterRow(c, 2), 0);
            if (!testCellFuseA(b, c))
                n -= 1;
            else
                fillRow(clusterRow(c, 0), 0);
        }
        // Several clusters can be steered to one owner, so their free rows add up. The count is
        // kept to five bits.
        m.termCount = uint8_t((m.termCount + n) & 31);
    }

    const uint16_t clocks = dev().blockClockCount();
    uint16_t *words = &clockUse[size_t(clocks + 1) * b];
    for (uint16_t k = 0; k < clocks; ++k) {
        // A clock nobody counted has its block-row fuse cleared. This precedes the loop below,
        // whose picks raise the counters but enter neither this test nor the total in the block's
        // first word.
        if (words[1 + k] == 0)
            clearFuse(blockRowFuse(b) + k);
        words[0] = uint16_t(words[0] + words[1 + k]);
    }

    for (uint16_t c = 0; c < cells; ++c) {
        // The value 15 marks a choice left open until the real uses are known. Flag 0 keeps the
        // mark and avoids counting the clock twice.
        if (cell(b, c).clockChoice == 15)
            setCellClock(b, c, chooseLeastUsedClock(), 0);
        if (dev().hasInputRegisters() && c < dev().ioPinsPerBlock() && cell(b, c).inputRegClockChoice == 15)
            setInputRegClock(b, c, chooseLeastUsedClock(), 0);
    }

    // One position with pin use 2 is enough to keep the block's output routes as they were set.
    for (uint16_t p = 0; p < dev().ioPinsPerBlock(); ++p)
        if (cell(b, p).pinUse == 2)
            return;
    // Otherwise all three route fuses are set at every position, the pattern of choice 7.
    for (uint16_t p = 0; p < dev().ioPinsPerBlock(); ++p)
        for (uint16_t i = 0; i < 3; ++i)
            setFuse(dev().ioCellFuseBase(b, p) + layout.outRouteFuse + i);
}

} // namespace vosk
