// The fuse map of one device: a bitmap with one bit per fuse of the JEDEC
// fuse list (plus the E-field fuse behind it), the device's fuse layout, and
// the operations that turn a logical position (block, product-term row,
// input line, macrocell, configuration fuse) into a fuse number. The row walk
// lists the fuse body's rows in file order, so the JEDEC writer only prints
// it and the tests can check it against the address operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fitter/core/device/device.h"

namespace vosk {

// Per-device constants of the fuse layout. Cell-fuse entries are offsets in
// a macrocell's configuration row, or in its I/O cell's or input register's
// group where marked.
struct FuseLayout {
    uint32_t fuseCount = 0;     // fuses in the JEDEC list (QF)
    uint16_t csmFuses = 0;      // switch-matrix area of a block (a block pair when interleaved)
    uint16_t ptRows = 0;        // product-term rows per block
    uint16_t pinGroupRows = 0;  // rows per group of two macrocells
    uint16_t ptsPerCell = 0;    // product terms per macrocell
    uint16_t cellFuses = 0;     // configuration fuses that cellFuse accepts
    uint16_t blockRowWidth = 0; // fuses of the per-block row
    uint16_t sharedRowA = 0, sharedRowB = 0;
    uint16_t blockRowOffset = 0; // per-block row from the block's base
    uint16_t steerFuse0 = 0, steerFuse1 = 0;
    uint16_t regFuse0 = 0, regFuse1 = 0;
    uint16_t clockFuse0 = 0, clockFuse1 = 0;
    uint16_t outRouteFuse = 0;    // first of three (I/O cell group)
    uint16_t ioFeedbackFuse = 0;  // input-register group
    uint16_t inRegKindFuse = 0;   // input-register group
    uint16_t inRegClockFuse0 = 0; // I/O cell group
    uint16_t inRegClockFuse1 = 0; // input-register group
    uint16_t cellFuseA = 0, cellFuseB = 0, cellFuseC = 0, cellFuseD = 0;
};

// The state kept per macrocell (index block x macrocells per block + cell).
struct CellState {
    uint8_t fuseD = 0;                // copy of cellFuseD, taken by the JEDEC writer
    uint8_t fuseC = 1;                // copy of cellFuseC
    uint8_t clockChoice = 15;         // macrocell clock choice + 1; 15 none chosen
    uint8_t inputRegClockChoice = 15; // input register clock choice + 1; 15 none
    uint8_t fuseA = 1;                // copy of cellFuseA
    uint8_t fuseB = 0;                // copy of cellFuseB
    uint8_t cellUse = 0;              // 0 free, 1 used, 2 drives an I/O pin
    uint8_t pinUse = 0;               // I/O position of the same index: 0 free, 1 input, 2 driven
    uint8_t sharedTermAUsed = 0;
    uint8_t sharedTermBUsed = 0;
    uint8_t termCount = 0; // product terms the macrocell keeps, modulo 32
};

// What a row of the fuse body holds.
enum class RowRole : uint8_t {
    kSwitchMatrix, // choice fuses of a block's (or block pair's) input lines
    kOutputEnable, // output-enable row of an I/O position
    kCluster,      // product-term rows of the macrocells
    kShared,       // the block's two shared control-term rows
    kBlockRow,     // clock fuses of the block
    kMacrocell,    // configuration row of a macrocell
};

// One step of the fuse body: a heading (rows 0), or a run of rows of one
// width written in line form (one "L" line a row) or block form (an "L"
// line, then the rows).
struct FuseRowGroup {
    enum Heading : uint8_t { kNoHeading, kBlockHeading, kPairHeading, kNonCsmHeading };
    Heading heading = kNoHeading;
    uint16_t headingBlocks[2] = {0, 0}; // block(s) the heading names
    uint32_t first = 0;                 // first fuse
    uint16_t rows = 0;
    uint16_t width = 0;
    uint8_t form = 0; // 0 line form, 1 block form
    RowRole role = RowRole::kSwitchMatrix;
    uint16_t block = 0;    // the rows' block (the pair's first block for a shared switch matrix)
    uint16_t firstRow = 0; // array row, or macrocell, of the first row
};

class fuse_form {
public:
    static constexpr uint16_t kNone = 1000;

    // Selects the layout by the device number; an unsupported number gives
    // message 4530 and leaves the object without tables (valid() false).
    explicit fuse_form(const device &dev);

    bool valid() const { return !fuseBits.empty(); }
    const device &dev() const { return *device_; }

    // Bits; f must lie below totalFuses, else the internal-error trap and 0.
    // Inline: the assembly sets most fuses one by one.
    int setFuse(uint32_t f) {
        if (f >= totalFuses)
            return outsideFuse();
        fuseBits[f / 16] = uint16_t(fuseBits[f / 16] | (0x8000u >> (f % 16)));
        ++writeCount;
        return 0;
    }
    int clearFuse(uint32_t f) {
        if (f >= totalFuses)
            return outsideFuse();
        fuseBits[f / 16] = uint16_t(fuseBits[f / 16] & ~(0x8000u >> (f % 16)));
        ++writeCount;
        return 0;
    }
    // The same for the fuses first to first + n - 1 (n calls).
    void setFuses(uint32_t first, uint32_t n) { writeFuses(first, n, true); }
    void clearFuses(uint32_t first, uint32_t n) { writeFuses(first, n, false); }
    // Inline: the JEDEC writer reads every fuse this way.
    int testFuse(uint32_t f) const {
        if (f >= totalFuses)
            return outsideFuse();
        return (fuseBits[f / 16] >> (15 - f % 16)) & 1;
    }

    // Fuse numbers; an argument out of range raises the internal-error trap
    // and gives 0. The array's rows and the cell fuses inline: the assembly
    // takes them for every product-term row, the writer several of each
    // macrocell.
    uint16_t arrayOffset(uint16_t b) const {
        if (b >= dev().blockCount())
            return uint16_t(outsideFuse());
        return uint16_t(dev().blockFuseOffset(b) + layout.csmFuses);
    }
    uint32_t arrayFuse(uint16_t b, uint16_t row, uint16_t line, uint16_t column) const {
        const uint16_t lines = dev().csmOutputsPerBlock();
        if (b >= dev().blockCount() || row >= layout.ptRows || line >= lines || column > 1)
            return uint32_t(outsideFuse());
        return dev().blockFuseBase(b) + arrayOffset(b) + uint32_t(row) * 2 * lines + 2u * line + column;
    }
    uint32_t blockRowFuse(uint16_t b) const;
    uint16_t clusterRow(uint16_t c, uint16_t j) const {
        const uint16_t perPin = dev().macrocellsPerIoPin();
        if (c >= cellsPerBlock_ || j >= layout.ptsPerCell || perPin == 0)
            return uint16_t(outsideFuse());
        return uint16_t(c * layout.ptsPerCell + j + c / perPin + 1);
    }
    uint32_t cellFuse(uint16_t offset, uint16_t b, uint16_t c) const {
        if (offset >= layout.cellFuses || b >= dev().blockCount() || c >= cellsPerBlock_)
            return uint32_t(outsideFuse());
        return dev().macrocellFuseBase(b, c) + offset;
    }
    uint32_t ioCellFuse(uint16_t b, uint16_t p) const;
    uint32_t inputRegFuse(uint16_t b, uint16_t p) const;
    int testCellFuseD(uint16_t b, uint16_t c) const;
    int testCellFuseA(uint16_t b, uint16_t c) const;
    uint16_t outputRouteChoice(uint16_t c, uint16_t p) const;
    bool isSpecialRow(uint16_t row) const;

    // The fuse body's rows in file order, covering 0 to fuseCount - 1.
    std::vector<FuseRowGroup> rowWalk() const;

    // The state record of macrocell c of block b (unchecked index).
    CellState &cell(uint16_t b, uint16_t c) { return cellState[size_t(b) * cellsPerBlock_ + c]; }
    const CellState &cell(uint16_t b, uint16_t c) const { return cellState[size_t(b) * cellsPerBlock_ + c]; }

    uint32_t rowCursor = 0;         // the JEDEC writer's current fuse number
    std::vector<uint16_t> fuseBits; // fuse f is bit 15 - f mod 16 of word f / 16
    std::vector<uint16_t> rowTermA; // per row of the current block: the cell it serves, kNone
    std::vector<uint16_t> rowTermB; // per row: the term code programmed, kNone = free
    uint16_t workWord = 0;          // scratch value passed between block settings
    uint32_t writeCount = 0;        // accepted setFuse and clearFuse calls
    uint32_t totalFuses = 0;        // fuseCount + extraFuses
    uint16_t extraFuses = 0;        // 1 with an E-field fuse
    uint16_t userCodeBits = 0;      // user electronic signature width, 0 none
    FuseLayout layout;
    int16_t globalClockObject[4] = {-1, -1, -1, -1}; // per clock-pin index, object index or -1
    uint16_t sharedTermA = 0, sharedTermB = 0;       // the current block's shared control terms
    std::vector<CellState> cellState;                // per macrocell of the device
    std::vector<uint16_t> clockUse;                  // per block: the total, then one counter per clock choice

private:
    void writeFuses(uint32_t first, uint32_t n, bool set);
    void appendBlockRows(std::vector<FuseRowGroup> &walk, uint16_t b) const;
    // A fuse number past the map, or an argument out of range: the
    // internal-error trap, 0.
    static int outsideFuse();

    const device *device_;
    uint16_t cellsPerBlock_ = 0;
};

} // namespace vosk
