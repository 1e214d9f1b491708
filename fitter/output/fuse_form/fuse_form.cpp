// The fuse bitmap and the fuse layout of the four devices. The layout is one
// table (the VOSK835/845 column) that the VOSK755 and VOSK865 override; the
// address operations check every argument, since a wrong fuse number would
// silently program another resource.

#include "fitter/output/fuse_form/fuse_form.h"

#include <algorithm>

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"

namespace vosk {

namespace {

// Holds the fuse bitmap of one device and turns logical positions into fuse numbers. The
// constructor picks a layout by device number and sizes the bitmap and the row, cell and clock
// tables from it. The address methods add layout offsets to the device's base addresses, and their
// results go to the bit operations. rowWalk reaches the same positions another way, by adding up
// row counts and widths, so a changed layout constant must agree with both.
FuseLayout baseLayout(const device &dev) {
    FuseLayout l;
    l.fuseCount = 54096;
    l.csmFuses = uint16_t(dev.csmOutputsPerBlock() * dev.fuseTableColumns());
    l.ptRows = 90;
    l.pinGroupRows = 11;
    l.ptsPerCell = 5;
    l.cellFuses = 10;
    l.blockRowWidth = 4;
    l.sharedRowA = 88;
    l.sharedRowB = 89;
    // The offset must equal the switch-matrix area plus all product-term rows, because rowWalk
    // puts the per-block row right behind them. The 755 has 8 more rows, and 7062 - 6534 = 528 is
    // 8 rows of 66 fuses.
    l.blockRowOffset = 6534;
    l.steerFuse0 = 2, l.steerFuse1 = 3;
    l.regFuse0 = 7, l.regFuse1 = 8;
    l.clockFuse0 = 4, l.clockFuse1 = 5;
    l.outRouteFuse = 10;
    l.ioFeedbackFuse = 10;
    l.inRegKindFuse = 12;
    l.inRegClockFuse0 = 13;
    l.inRegClockFuse1 = 13;
    l.cellFuseA = 0, l.cellFuseB = 1, l.cellFuseC = 9, l.cellFuseD = 6;
    return l;
}

} // namespace

fuse_form::fuse_form(const device &dev) : device_(&dev) {
    switch (dev.number()) {
    case 835:
    case 845:
        layout = baseLayout(dev);
        break;
    case 755:
        layout = baseLayout(dev);
        layout.pinGroupRows = 12;
        layout.sharedRowA = 96;
        layout.sharedRowB = 97;
        layout.ptRows = 98;
        layout.ioFeedbackFuse = 13;
        layout.blockRowOffset = 7062;
        layout.fuseCount = 43740;
        break;
    case 865:
        layout = baseLayout(dev);
        layout.fuseCount = 121152;
        // The switch matrix is shared by two blocks here, so the product from baseLayout does not
        // apply. 8568 - 2448 = 6120 leaves room for 90 rows of 68 fuses.
        layout.csmFuses = 2448;
        layout.blockRowOffset = 8568;
        break;
    default:
        msgSys().msg(4530).putUnsigned(dev.number()).apply(endMsg);
        // totalFuses stays 0 and the vectors stay empty, so every bit operation traps and rowWalk
        // returns an empty walk.
        return;
    }
    extraFuses = dev.eFieldFuse() != 0 ? 1 : dev.powerDownBits();
    userCodeBits = dev.userCodeBits();
    totalFuses = layout.fuseCount + extraFuses;
    cellsPerBlock_ = dev.macrocellsPerBlock();

    // The added word holds the remainder. 54096 fuses and one extra give 54097 / 16 + 1 = 3382
    // words, and fuse 54096 is bit 15 of the last one.
    fuseBits.assign(totalFuses / 16 + 1, 0);
    rowTermA.assign(layout.ptRows, kNone);
    rowTermB.assign(layout.ptRows, kNone);
    cellState.assign(size_t(dev.blockCount()) * cellsPerBlock_, CellState{});
    clockUse.assign(size_t(dev.blockCount()) * (dev.blockClockCount() + 1), 0);
}

// Bits.

void fuse_form::writeFuses(uint32_t first, uint32_t n, bool set) {
    // The sum is taken in 64 bits so that it cannot wrap. A run that leaves the map goes fuse by
    // fuse, so the part inside is still written and counted and each fuse outside raises the trap.
    if (uint64_t(first) + n > totalFuses) {
        for (uint32_t i = 0; i < n; ++i)
            set ? setFuse(first + i) : clearFuse(first + i);
        return;
    }
    // An empty run must leave before last is computed, since first + n - 1 would wrap for first 0.
    if (n == 0)
        return;
    // The first and the last word take the run's bits from bit 15 - first % 16
    // down and to bit 15 - last % 16; the words between are whole.
    const uint32_t last = first + n - 1, firstWord = first / 16, lastWord = last / 16;
    // Fuses 5 to 10 give head 0x07FF and tail 0xFFE0. Both lie in one word, so the masks are
    // combined to 0x07E0, which is bits 10 down to 5.
    const uint16_t head = uint16_t(0xFFFFu >> (first % 16)), tail = uint16_t(0xFFFFu << (15 - last % 16));
    auto write = [&](uint32_t w, uint16_t mask) {
        fuseBits[w] = set ? uint16_t(fuseBits[w] | mask) : uint16_t(fuseBits[w] & ~mask);
    };
    if (firstWord == lastWord) {
        write(firstWord, uint16_t(head & tail));
    } else {
        write(firstWord, head);
        std::fill(fuseBits.begin() + firstWord + 1, fuseBits.begin() + lastWord, set ? 0xFFFF : 0);
        write(lastWord, tail);
    }
    // Adds what n single calls would have added.
    writeCount += n;
}

int fuse_form::outsideFuse() {
    return internalError();
}

// Fuse numbers.

uint32_t fuse_form::blockRowFuse(uint16_t b) const {
    if (b >= dev().blockCount())
        return uint32_t(outsideFuse());
    return dev().blockFuseBase(b) + uint16_t(dev().blockFuseOffset(b)) + layout.blockRowOffset;
}

// The result is one particular fuse, not the base of the group: the clock offset is already added.
// inputRegFuse does the same in the input register's group.
uint32_t fuse_form::ioCellFuse(uint16_t b, uint16_t p) const {
    if (b >= dev().blockCount() || p >= dev().ioPinsPerBlock())
        return uint32_t(outsideFuse());
    return dev().ioCellFuseBase(b, p) + layout.inRegClockFuse0;
}

uint32_t fuse_form::inputRegFuse(uint16_t b, uint16_t p) const {
    if (b >= dev().blockCount() || p >= dev().ioPinsPerBlock())
        return uint32_t(outsideFuse());
    return dev().inputRegisterFuseBaseAt(b, p) + layout.inRegClockFuse1;
}

int fuse_form::testCellFuseD(uint16_t b, uint16_t c) const {
    return testFuse(cellFuse(layout.cellFuseD, b, c));
}

int fuse_form::testCellFuseA(uint16_t b, uint16_t c) const {
    return testFuse(cellFuse(layout.cellFuseA, b, c));
}

// A position of the next block is refused: its routing column does not exist.
uint16_t fuse_form::outputRouteChoice(uint16_t c, uint16_t p) const {
    if (c >= cellsPerBlock_ || p >= dev().ioPinsPerBlock())
        return uint16_t(outsideFuse());
    // The index of the matching offset is the routing choice itself; the first match wins.
    for (uint16_t i = 0; i < dev().outputRouteCount(); ++i)
        if (dev().outputRouteOffset(i, p) == c)
            return i;
    return uint16_t(outsideFuse());
}

bool fuse_form::isSpecialRow(uint16_t row) const {
    if (!dev().is615Class())
        return outsideFuse() != 0;
    // With two macrocells per pin, rows 0, 11, 22 and so on are special, the rows that clusterRow
    // skips. The bound by sharedRowA is needed because 88 is a multiple of 11 too, yet is a shared
    // row.
    const uint16_t group = dev().macrocellsPerIoPin() == 1 ? uint16_t(layout.ptsPerCell + 1) : layout.pinGroupRows;
    return row < layout.sharedRowA && group != 0 && row % group == 0;
}

// The row walk. The rows follow one another from the block's (or pair's)
// base; the counts alone place them, so the tests can hold the walk against
// the address operations.

void fuse_form::appendBlockRows(std::vector<FuseRowGroup> &walk, uint16_t b) const {
    const uint16_t w = uint16_t(2 * dev().csmOutputsPerBlock());
    // Integer division gives 5 rows for one macrocell per pin and 10 for two.
    const uint16_t clusterRows = uint16_t((dev().macrocellsPerIoPin() / 2 + 1) * layout.ptsPerCell);
    // The walk must not be empty here. Rows continue behind the last group, and a heading has no
    // rows and so passes its own position on.
    uint32_t cursor = walk.back().first + uint32_t(walk.back().rows) * walk.back().width;
    uint16_t row = 0;
    auto add = [&](uint16_t rows, uint16_t width, uint8_t form, RowRole role, uint16_t firstRow) {
        FuseRowGroup g;
        g.first = cursor, g.rows = rows, g.width = width, g.form = form, g.role = role, g.block = b;
        g.firstRow = firstRow;
        walk.push_back(g);
        cursor += uint32_t(rows) * width;
    };
    for (uint16_t p = 0; p < dev().ioPinsPerBlock(); ++p) {
        add(1, w, 1, RowRole::kOutputEnable, row);
        add(clusterRows, w, 0, RowRole::kCluster, uint16_t(row + 1));
        row = uint16_t(row + 1 + clusterRows);
    }
    // After eight positions of 1 + 10 rows, row is 88, the layout's sharedRowA.
    add(2, w, 1, RowRole::kShared, row);
    add(1, layout.blockRowWidth, 0, RowRole::kBlockRow, 0);
    add(cellsPerBlock_, dev().macrocellFuseStride(), 0, RowRole::kMacrocell, 0);
}

std::vector<FuseRowGroup> fuse_form::rowWalk() const {
    std::vector<FuseRowGroup> walk;
    if (!valid())
        return walk;
    const uint16_t blocks = dev().blockCount();
    const uint16_t w = uint16_t(2 * dev().csmOutputsPerBlock());
    bool interleaved = false;
    // One block with unit 1 is enough to make the whole device use the paired form.
    for (uint16_t b = 0; b < blocks; ++b)
        interleaved = interleaved || dev().blockFuseUnits(b) == 1;
    auto heading = [&](FuseRowGroup::Heading h, uint16_t first, uint16_t second) {
        FuseRowGroup g;
        g.heading = h, g.headingBlocks[0] = first, g.headingBlocks[1] = second, g.block = first;
        g.first = walk.empty() ? 0 : walk.back().first + uint32_t(walk.back().rows) * walk.back().width;
        walk.push_back(g);
    };
    auto switchMatrix = [&](uint16_t b, uint16_t rows) {
        FuseRowGroup g;
        // Taking the start of the last group, not its end, is right only because a heading with no
        // rows has just been added.
        g.first = walk.back().first, g.rows = rows, g.width = w, g.form = 1;
        g.role = RowRole::kSwitchMatrix, g.block = b;
        walk.push_back(g);
    };
    if (!interleaved) {
        for (uint16_t b = 0; b < blocks; ++b) {
            heading(FuseRowGroup::kBlockHeading, b, b);
            switchMatrix(b, uint16_t(dev().fuseTableColumns() / 2));
            appendBlockRows(walk, b);
        }
        return walk;
    }
    for (uint16_t i = 0; 2 * i + 1 < blocks; ++i) {
        const uint16_t s = dev().blockFuseUnits(uint16_t(2 * i));
        // s is 0 or 1 and tells which block of the pair comes first in the file. For i = 1 and s =
        // 1, first is 3 and second is 2.
        const uint16_t first = uint16_t(2 * i + s), second = uint16_t(2 * i + 1 - s);
        heading(FuseRowGroup::kPairHeading, first, second);
        switchMatrix(uint16_t(2 * i), dev().fuseTableColumns());
        for (uint16_t b : {first, second}) {
            heading(FuseRowGroup::kNonCsmHeading, b, b);
            appendBlockRows(walk, b);
        }
    }
    return walk;
}

} // namespace vosk
