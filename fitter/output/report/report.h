// The report object behind writeFittingReport: the figures every section
// shares, gathered once per report, and one method per section. The
// sections live in files named after them: report_frame.cpp (driver,
// header, options, key, files), report_summaries.cpp, report_rows.cpp (pin
// and macrocell rows, signal summary), report_tables.cpp (tabular
// information, per-block tables) and report_failures.cpp.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fitter/output/report/fit_view.h"
#include "fitter/output/report/fitting_report.h"
#include "fitter/output/report/report_text.h"

namespace vosk {

class placeObj;
class registerRec;
struct indexArray;

// A pin row: one per I/O pin of a block, then the block's pin signals that
// are on no pin.
struct PinRow {
    int16_t block = -1;
    int16_t pin = -1;   // pin number; 0 when the row's signal is on no pin
    int16_t onode = -1; // node of the signal
    int16_t inode = -1; // node of its input-register partner
    int16_t ptCount = -1;
    std::string name; // empty: no signal
    int16_t oeTerm = 2;
    int16_t type = -1;
    std::string fanout; // one character per block; empty: no signal (dots)
};

// A macrocell row: one per macrocell and input register of a block, then
// the block's cell signals that sit on no cell.
struct CellRow {
    int16_t block = -1;
    int16_t position = -1; // macrocells, then input registers from cellsPerBlock on
    int16_t placed = 0;    // the signal sits on the cell of this position
    int16_t signal = -1;
    int16_t node = -1;
    std::string name;
    int16_t clockMode = -1;    // 21 synchronous, 20 asynchronous
    int16_t registerKind = -1; // 0 none, 1 combinatorial, 2 D, 3 T, 4 latch
    int16_t ptCount = -1;
    int16_t aval = -1;
    int16_t xorSel = -1;   // 0 product term, 1 ground
    int16_t polarity = -1; // 1 high, 0 low
    int16_t clockSel = -1; // 0 product-term clock, 1..4 Ck0..Ck3
    int16_t setSel = -1;   // 0 ground, 1 product term, 2 B0, 3 B1
    int16_t resetSel = -1;
    int16_t pin = -1; // pin number + 1, 0 none
    std::string fanout; // as in PinRow
};

// The per-block macrocell counts of the engine block's slots.
struct MacrocellCounts {
    int used = 0, used1 = 0, usedMulti = 0, free1 = 0, freeMulti = 0, unusable = 0, freeClusters = 0;
};

const char *pinTypeText(int type, int oeTerm, int inode);
const char *registerKindLetter(int kind);

class REPBASE {
public:
    explicit REPBASE(const ReportInputs &inputs) : in(inputs) {}

    const ReportInputs &in;
    int16_t type = 0; // 1 partitioning, 2 placement, 3 routing failed, 4 routed, 5 fuse map written
    int blockCount = 0;
    int cellsPerBlock = 0;
    int ioPinsPerBlock = 0;
    std::string rptStream, talStream; // the files' texts, written whole at the end
    bool filesOpen = false;           // false after 9000: nothing reaches either file
    std::vector<BlockClockUse> clockUseRecords;
    const std::vector<ReportSignal> *signals = nullptr;
    const std::vector<int16_t> *pins = nullptr;
    std::string designName, rptPath, talPath;
    uint16_t partitionPct = 0, placementPct = 0, routingPct = 0;
};

class REPORT : public REPBASE {
public:
    using REPBASE::REPBASE;

    void write(uint16_t runStatus);

private:
    // Frame.
    bool prepare(uint16_t runStatus);
    void writeHeader();
    void writeOptions();
    // Both end with the files; true when the report file was written.
    bool writeKey();
    bool writeFiles();

    // Summaries.
    void buildLookups();
    bool needsIoPin(const ReportSignal &s) const;
    bool needsMacrocell(const ReportSignal &s) const;
    bool isInputRegisterSignal(const ReportSignal &s) const;
    bool occupiesCell(const ReportSignal &s) const { return needsMacrocell(s) || isInputRegisterSignal(s); }
    const MacrocellCounts &blockMacrocellCounts(int block);
    int blockPtsUsed(int block) const;
    int blockIoPinsUsed(int block) const;
    int blockInputRegistersUsed(int block) const;
    int blockCellsNeeded(int block) const;
    void writeResourceRow(const char *label, int32_t total, int32_t used);
    void writeResourceSummary();
    void writePartitionSummary();

    // Signal rows.
    struct DesignRef {
        const placeObj *object = nullptr;
        int16_t registerKind = 0;
    };
    DesignRef designIndexOf(uint16_t designIndex) const;
    std::string fanoutLetters(const ReportSignal &s) const;
    // A row's fan-out column text: its letters, or dots for a row without a signal.
    std::string_view fanoutText(const std::string &fanout) const { return textOr(fanout, noFanout_); }
    // "A3", "Air-2" (input registers follow the macrocells), or "A?" for a
    // cell signal on no cell.
    std::string cellLocation(int block, int position, bool placed) const;
    std::vector<PinRow> collectPinRows(int block);
    // Each block's rows are collected once; the summary and the tables share them.
    const std::vector<PinRow> &pinRowsOf(int block);
    const std::vector<CellRow> &cellRowsOf(int block);
    // The engine's capacity of a macrocell slot, asked once per report.
    int slotCapacity(int block, int slot);
    void fillPinRow(PinRow &row, int signal);
    std::vector<CellRow> collectCellRows(int block);
    void fillCellRow(CellRow &row, int signal);
    void writeSummaryPinRow(const PinRow &row);
    void writeSummaryNodeRow(const CellRow &row);
    void writeSignalSummary();

    // Tabular information.
    int blockOfDesignIndex(uint16_t designIndex) const;
    const char *clockPinSignalName(int pin) const;
    const char *globalClockNameOfIndex(int clockIndex) const;
    int signalOfName(const std::string &name) const;
    void buildTableLookups();
    void writeDedicatedPins();
    // One fan-out list of the design with what the listings need of it.
    struct FanoutList {
        uint16_t head = 0;             // the symbol that heads it
        std::vector<uint16_t> entries; // its valid entries (placement objects)
        std::vector<int16_t> blocks;   // the block of each, -1 none
    };
    void writeFanoutBlocks(const FanoutList &list);
    void writeEquationsWhereUsed();
    void writeSingularList(int block);
    void writeGlobalClocks();
    struct ClockMuxRecord {
        int index = -1;
        const char *name = nullptr;
        int pin = -1;
        int polarity = -1;
    };
    std::vector<ClockMuxRecord> collectClockMux(int block) const;
    void writeClockMux(int block);
    void writeLogicMacrocells(int block);
    void writeIoPins(int block);
    struct FaninRecord {
        int line = 0;
        std::string name, source;
    };
    std::string faninSource(int signal) const;
    std::vector<FaninRecord> collectArrayFanin(int block);
    void writeArrayFanin(int block);

    // Failure sections.
    void setPercentages();
    uint16_t writePartitionFailure();
    uint16_t writePlacementFailure();
    uint16_t writeRoutingFailure();

    char blockLetter(int block) const { return block >= 0 ? char('A' + block) : '?'; }

    ListWriter list_;
    std::vector<const placeObj *> objectOfPinNode_; // by design pin/node index
    std::vector<int16_t> kindOfPinNode_;            // register kind found with it
    std::vector<std::vector<int>> signalsOfBlock_;  // signal indexes by block
    std::vector<std::vector<uint16_t>> pinsOfBlock_; // I/O pin numbers by block, ascending
    std::string noFanout_;                           // one dot per block
    std::vector<MacrocellCounts> macrocellCounts_;
    std::vector<std::optional<std::vector<PinRow>>> pinRows_;   // by block
    std::vector<std::optional<std::vector<CellRow>>> cellRows_; // by block
    std::vector<std::vector<int>> capacities_;                  // by block and slot; kUnknown until asked
    std::vector<int16_t> blockOfPinNode_;                       // by design pin/node index, -1 none
    std::vector<const char *> nameOfClockPin_;                  // by pin number
    std::vector<std::pair<std::string, int>> signalByName_;     // sorted; first record of each name
    std::vector<FanoutList> fanoutLists_;                       // every object's lists, in listing order
    std::vector<bool> macrocellCountsDone_;
};

} // namespace vosk
