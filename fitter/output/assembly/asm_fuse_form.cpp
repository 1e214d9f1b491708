// Construction of the assembled fuse map: every switch-matrix choice fuse
// and every macrocell's cellFuseC start set, the cells take their defaults,
// and the per-block work tables are sized. The two checks read the finished
// bitmap back before the JEDEC file is written.

#include "fitter/output/assembly/asm_fuse_form.h"

#include <algorithm>
#include <bit>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"

namespace vosk {

namespace {

// The words that hold the fuses first, first + 2, ..., first + 2(n - 1),
// each with the mask of those fuses in it: fuse f is bit 15 - f % 16, so a
// series from an even fuse takes the odd bits. n is at least 1.
template <class Visit> void forEachAlternateFuseWord(uint32_t first, uint32_t n, Visit visit) {
    const uint32_t last = first + 2 * (n - 1);
    const uint16_t alternate = first % 2 == 0 ? 0xAAAA : 0x5555;
    for (uint32_t w = first / 16; w <= last / 16; ++w) {
        uint16_t mask = alternate;
        if (w == first / 16)
            mask = uint16_t(mask & (0xFFFFu >> (first % 16)));
        if (w == last / 16)
            mask = uint16_t(mask & (0xFFFFu << (15 - last % 16)));
        visit(w, mask);
    }
}

} // namespace

asm_fuse_form::asm_fuse_form(const device &dev, const PLAdsgn *parsed, const std::string &programDirectory)
    : fuse_form(dev), programDirectory(programDirectory) {
    if (parsed) {
        if (const char *name = parsed->header(PLAdsgn::kJedecFileName))
            jedecName = name;
        if (const char *text = parsed->header(PLAdsgn::kSignature)) {
            userCodeText = text;
            hasUserCodeText = true;
        }
    }
    if (!valid())
        return;
    presetCellFuseC();
    presetSwitchMatrix();
    initCellDefaults();
    const uint16_t cells = dev.macrocellsPerBlock();
    reportedClockPins.assign(cells, 0);
    ioFeedback.assign(cells, 0);
    freePositions.assign(cells, 0xFFFF);
    routedCells.assign(cells, 0xFFFF);
    routeResult.assign(cells, 0xFFFF);
    textBuffer.reserve(100);
    for (uint16_t b = 0; b < dev.blockCount(); ++b)
        if (dev.blockFuseUnits(b) == 1)
            interleaved = 1;
    dedScan.assign(dev.dedicatedInputCount(), ScanRecord{});
    clkScan.assign(dev.extraClockPinCount(), ScanRecord{});
    scanCells = uint16_t(3 * dev.ioPinCount() + dev.dedicatedInputCount() + dev.extraClockPinCount());
    usedCellWords = uint16_t(scanCells / 16 + 1);
    usedCells.assign(usedCellWords, 0);
    if (userCodeBits)
        firstScanPin = bsdlReadModel();
}

// The first choice fuse of each column of block b's switch matrix: a
// column's fuses follow two apart, one per output line (the fuse of line j
// is the first + 2j). None, and false, when any choice fuse of the block
// would take the trap; the callers then go fuse by fuse, traps and all.
bool asm_fuse_form::switchMatrixColumns(uint16_t b, std::vector<uint32_t> &first) const {
    const uint16_t lines = dev().csmOutputsPerBlock();
    first.clear();
    if (lines == 0)
        return false;
    for (uint16_t l = 0; l < dev().fuseTableColumns(); ++l) {
        if (!dev().isArrayFuseAddress(uint16_t(lines - 1), l, b) ||
            dev().arrayFuseAddress(uint16_t(lines - 1), l, b) >= totalFuses) {
            first.clear();
            return false;
        }
        first.push_back(dev().arrayFuseAddress(0, l, b));
    }
    return true;
}

void asm_fuse_form::presetSwitchMatrix() {
    const uint16_t lines = dev().csmOutputsPerBlock();
    std::vector<uint32_t> columns;
    for (uint16_t b = 0; b < dev().blockCount(); ++b) {
        if (!switchMatrixColumns(b, columns)) {
            for (uint16_t j = 0; j < lines; ++j)
                for (uint16_t l = 0; l < dev().fuseTableColumns(); ++l)
                    setFuse(dev().arrayFuseAddress(j, l, b));
            continue;
        }
        for (const uint32_t first : columns)
            forEachAlternateFuseWord(first, lines, [&](uint32_t w, uint16_t mask) { fuseBits[w] |= mask; });
        writeCount += uint32_t(columns.size()) * lines;
    }
}

void asm_fuse_form::initCellDefaults() {
    for (curBlock = 0; curBlock < dev().blockCount(); ++curBlock)
        for (curCell = 0; curCell < dev().macrocellsPerBlock(); ++curCell) {
            setFuse(cellFuse(layout.cellFuseA, curBlock, curCell));
            if (dev().hasInputRegisters() && curCell < dev().ioPinsPerBlock())
                setFuse(dev().inputRegisterFuseBaseAt(curBlock, curCell) + layout.inRegKindFuse);
            cellDefaults(0);
        }
    curBlock = curCell = 0;
}

// An output line may select one choice at most (a cleared fuse). The
// cleared fuses are few: they are found word by word and counted per line.
void asm_fuse_form::checkSwitchMatrix() {
    const uint16_t lines = dev().csmOutputsPerBlock();
    std::vector<uint32_t> columns;
    std::vector<uint16_t> selected(lines);
    for (uint16_t b = 0; b < dev().blockCount(); ++b) {
        const bool inside = switchMatrixColumns(b, columns);
        std::fill(selected.begin(), selected.end(), 0);
        for (const uint32_t first : columns)
            forEachAlternateFuseWord(first, lines, [&](uint32_t w, uint16_t mask) {
                for (uint16_t cleared = uint16_t(~fuseBits[w] & mask); cleared != 0;
                     cleared = uint16_t(cleared & (cleared - 1)))
                    ++selected[(16 * w + 15 - std::countr_zero(cleared) - first) / 2];
            });
        for (uint16_t j = 0; j < lines; ++j) {
            if (!inside)
                for (uint16_t l = 0; l < dev().fuseTableColumns(); ++l)
                    selected[j] = uint16_t(selected[j] + !testFuse(dev().arrayFuseAddress(j, l, b)));
            if (selected[j] > 1)
                msgSys().msg(4509).apply(endMsg);
        }
    }
}

void asm_fuse_form::checkOutputRouting() {
    const uint16_t cells = dev().macrocellsPerBlock();
    for (uint16_t b = 0; b < dev().blockCount(); ++b) {
        std::vector<uint16_t> count(cells, 0);
        for (uint16_t p = 0; p < dev().ioPinsPerBlock(); ++p) {
            uint16_t code = 0;
            for (uint16_t k = 0; k < 3; ++k)
                code = uint16_t(code | (testFuse(dev().ioCellFuseBase(b, p) + layout.outRouteFuse + k) << k));
            const uint16_t m = dev().outputRouteOffset(code, p);
            if (m < cells)
                ++count[m];
        }
        for (uint16_t m = 0; m < cells; ++m)
            if (count[m] > 1)
                msgSys().msg(4510).putUnsigned(m).putUnsigned(b).apply(endMsg);
    }
}

placeObj *asm_fuse_form::blockObject(uint16_t index) {
    if (!design || !blockObjects.isValid(index))
        return nullptr;
    const uint16_t object = blockObjects[index];
    return design->placeObjList.isValid(object) ? &design->placeObjList[object] : nullptr;
}

void asm_fuse_form::appendBlockObject(uint16_t objectIndex) {
    const uint16_t next = blockObjects.isEmpty() ? 0 : uint16_t(blockObjects.lastIndex() + 1);
    blockObjects[next] = objectIndex;
    ++listCount;
}

void asm_fuse_form::removeBlockObject(uint16_t index) {
    if (blockObjects.isValid(index))
        blockObjects.elementOp(index, 1);
}

} // namespace vosk
