// The assembled fuse map of a run: the device's fuse bitmap with the work
// state that the fuse-map assembly, the JEDEC writer and the boundary-scan
// writer share. The operations set the fuses of one logical setting each
// (cell, I/O cell, input register, block input, block, product-term row);
// the assembly decides what to set. Block b, macrocell c and I/O position p
// are block-relative; an argument out of range raises the internal-error
// trap. One instance per run, made after the engine set-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fitter/output/assembly/block_routing.h"
#include "fitter/output/assembly/scan_model_text.h"
#include "fitter/output/assembly/term_literal_iter.h"
#include "fitter/output/fuse_form/fuse_form.h"

namespace vosk {

class logicalDsgn;
class placeObj;
class registerRec;
class PLAdsgn;

// Where a dedicated input's or clock pin's cell lies in the boundary-scan
// model's cell list.
struct ScanRecord {
    uint16_t blocksBefore = 0; // blocks (by position) whose I/O cells precede the cell
    uint16_t cellOrdinal = 0;  // dedicated-input and clock cells that precede it
    uint16_t listPosition = 0; // position of the pin in the model's DED_IN or CLK list
};

// The placement object whose pin, macrocell or input register carries a
// routed number for an array-input kind (0 pin, 1 node, 2 input register);
// 1000 and message 4544 when none does.
uint16_t placeObjOfInput(logicalDsgn &design, const device &dev, uint16_t number, uint16_t kind);

class asm_fuse_form : public fuse_form {
public:
    // Builds the fuse form with every macrocell's cellFuseC and every
    // switch-matrix choice set and the cells at their defaults. The parsed
    // design gives the JEDEC name and the signature text (none when null).
    // On a device with a user code the boundary-scan model VOSK<n>.BSM is
    // read from the program directory (ending in a separator).
    asm_fuse_form(const device &dev, const PLAdsgn *parsed, const std::string &programDirectory = "");

    // Cell and block fuse operations.
    void cellDefaults(uint16_t flag);
    uint16_t oeRow(uint16_t p) const;
    void setOutputRoute(uint16_t b, uint16_t c, uint16_t p);
    int setIoFeedback(uint16_t b, uint16_t p, uint16_t code, uint16_t flag);
    int setInputRegClock(uint16_t b, uint16_t p, uint16_t k, uint16_t flag);
    void setInputRegKind(uint16_t b, uint16_t p, uint16_t code);
    void setCellClock(uint16_t b, uint16_t c, uint16_t k, uint16_t flag);
    void setRegisterKind(uint16_t b, uint16_t c, uint16_t kind);
    void setSteering(uint16_t b, uint16_t c, int16_t d);
    void connectCsm(uint16_t b, uint16_t line, uint16_t choice);
    void setBlockClocks(uint16_t b, uint16_t pin1, uint16_t code1, uint16_t pin2, uint16_t code2);
    void setBlockClockPair(uint16_t b, uint16_t pair, uint16_t code1, uint16_t code2);
    void setCellFuseC(uint16_t b, uint16_t c) { setFuse(cellFuse(layout.cellFuseC, b, c)); }
    void clearCellFuseC(uint16_t b, uint16_t c) { clearFuse(cellFuse(layout.cellFuseC, b, c)); }
    int testCellFuseC(uint16_t b, uint16_t c) const { return testFuse(cellFuse(layout.cellFuseC, b, c)); }
    void presetCellFuseC();
    void setCellFuseD(uint16_t b, uint16_t c) { setFuse(cellFuse(layout.cellFuseD, b, c)); }
    void setCellFuseB(uint16_t b, uint16_t c) { setFuse(cellFuse(layout.cellFuseB, b, c)); }
    int testCellFuseB(uint16_t b, uint16_t c) const { return testFuse(cellFuse(layout.cellFuseB, b, c)); }
    void writeCellFuseA(uint16_t b, uint16_t c, uint16_t flag);
    uint16_t chooseLeastUsedClock();
    void finishBlock();

    // Product-term rows, clusters and the switch matrix of curBlock.
    void setSwitchMatrix();
    void setClusterSteering();
    void fillRow(uint16_t row, uint16_t clear);
    void programRow(uint16_t row);
    void programRowLiterals(uint16_t row);
    uint16_t nextFreeClusterRow(uint16_t start);
    void placeTermInCluster();
    void programFirstRow();
    void programClockRow();
    void programControlRow();
    int cellUsesCluster(uint16_t cell) const;
    void placeSingleTerm();
    void setXorTerm();
    void allocateClusterTerms();

    // Macrocell clocks, controls, polarity and I/O cells of curBlock and
    // curObject (curRegister its macrocell register).
    void setBlockClockFuses();
    void setSharedControls();
    uint16_t blockClockIndex(uint16_t pin, uint16_t polarity);
    void setPinFeedback();
    void setNodeFeedback();
    void setInputRegister();
    void setOutputEnable();
    void checkIndividualControl();
    void linkCellToPin();
    void chooseCellClock();
    void chooseSetResetPolarity();

    // Fills blockObjects with curBlock's placement objects; block 0's pass
    // also records the global clocks and the default-clock flag.
    void collectBlockObjects();

    // Construction steps and the checks the JEDEC writer runs first.
    void presetSwitchMatrix();
    void initCellDefaults();
    void checkSwitchMatrix();
    void checkOutputRouting();

    // Boundary scan: the model reader (reads scanModel; the pin of the
    // model's first cell, 0 when the model is missing or malformed), the
    // recorder of the cells curObject uses, and the scan index of a pin's
    // (first) cell.
    uint16_t bsdlReadModel();
    void bsdlRecordPin();
    uint16_t bsdlCellOfInput(uint16_t pin);
    uint16_t bsdlCellOfIoPin(uint16_t pin);
    bool scanCellUsed(uint16_t index) const { return (usedCells[index / 16] >> (15 - index % 16)) & 1; }
    // The model's host path, found whatever its letter case, and its name.
    std::string scanModelName() const;
    std::string scanModelPath() const;
    // A block's position in the model's cell order (on interleaved devices
    // its place within its pair counts).
    uint16_t scanBlockPosition(uint16_t b) const;

    // The object of the block list at curIndex (null when none), and the
    // list's bookkeeping.
    placeObj *blockObject(uint16_t index);
    void appendBlockObject(uint16_t objectIndex);
    void removeBlockObject(uint16_t index);

    // Work state of the assembly.
    uint16_t defaultClock = 0;
    logicalDsgn *design = nullptr;
    uint16_t curBlock = 0;
    uint16_t curCode = 0;
    uint16_t curIndex = 0;
    placeObj *curObject = nullptr;
    uint16_t listCount = 0;
    uint16_t curCell = 0;
    uint16_t userCodeCut = 0;
    std::string userCodeText; // the design's signature text
    bool hasUserCodeText = false;
    std::string jedecName;                   // the JEDEC file name; empty none
    std::vector<uint16_t> reportedClockPins; // per macrocell of a block
    std::string textBuffer;
    std::vector<uint16_t> ioFeedback; // per I/O position: the last I/O-feedback code
    uint16_t curRow = 0;
    registerRec *curRegister = nullptr;
    SegArray<uint16_t> blockObjects; // design indexes of the current block's placement objects
    std::vector<uint16_t> *curMcTable = nullptr;
    SegArray<array_input> *curInputs = nullptr;
    BlockClockUse *curClockUse = nullptr;
    uint16_t interleaved = 0;
    uint32_t userCode = 0;
    std::vector<ScanRecord> dedScan; // per dedicated input
    std::vector<ScanRecord> clkScan; // per clock pin beyond the dedicated inputs
    uint16_t scanCells = 0;          // 3 x I/O pins + dedicated inputs + clock pins beyond them
    std::vector<uint16_t> usedCells; // scan index i is bit 15 - i mod 16 of word i / 16
    uint16_t usedCellWords = 0;
    uint16_t firstScanPin = 0;
    uint16_t scanError = 0;    // a pin's scan index fell outside the cells
    uint16_t modelFaulty = 0;  // the model was malformed (9502 given): nothing is marked or written
    bool hasScanModel = false; // the model file opened
    ScanModel scanModel;       // read once, for the reader and the description writer
    std::string programDirectory;
    std::vector<uint16_t> freePositions, routedCells, routeResult; // per macrocell of a block
    termLiteralIter literalIter;

private:
    bool switchMatrixColumns(uint16_t b, std::vector<uint32_t> &first) const;
    void steerFreeCluster(uint16_t c);
    uint16_t clusterRowOwnerBase(uint16_t i) const;
    void reportRow(uint16_t number);
    void markScanCell(uint16_t index);
    bool isDevicePin(uint16_t n) const;
    void checkSharedSetReset(uint16_t &individual);
    void checkBlockClock(uint16_t &individual);
    void reportClockPin(uint16_t pin, bool clockPin);
    void programTermClock();
};

} // namespace vosk
