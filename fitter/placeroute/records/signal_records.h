// The engine's signal records and the two small containers that the records
// and the block model use everywhere. The partition export creates one
// EqSignal per partitioned pin, buried node and input register and hands them
// over as a chain of EqNode links; the engine's loader then owns the records.
// Every check here reports through the engine's reporter and goes on with a
// defined value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fitter/placeroute/records/engine_reporter.h"

namespace vosk {

class DevScanner;

// A counted array of 16-bit values whose element access checks the index.
class Int_Array {
public:
    explicit Int_Array(EngineReporter &reporter) : reporter_(&reporter) {}

    // Takes the values over as the array's storage.
    void set(std::vector<int16_t> values) { elements_ = std::move(values); }

    // The element at index; outside the array the failure is reported
    // ("GET_ELEMENT") and the result is 0.
    int16_t GET_ELEMENT(int index) const {
        if (index >= 0 && index < count())
            return elements_[static_cast<size_t>(index)];
        return outOfRange(index, "GET_ELEMENT");
    }
    // Stores the value and returns it; outside the array the failure is
    // reported ("SET_ELEMENT") and nothing is stored.
    int16_t SET_ELEMENT(int index, int16_t value) {
        if (index >= 0 && index < count())
            return elements_[static_cast<size_t>(index)] = value;
        outOfRange(index, "SET_ELEMENT");
        return value;
    }

    int count() const { return static_cast<int>(elements_.size()); }
    const int16_t *data() const { return elements_.empty() ? nullptr : elements_.data(); }
    const std::vector<int16_t> &values() const { return elements_; }
    void fill(int16_t value) { elements_.assign(elements_.size(), value); }

    // Reads the array from the device routing data: a count n, then n
    // numbers; n <= 0 leaves the array empty and reads nothing further.
    void read(DevScanner &scanner);

private:
    int16_t outOfRange(int index, const char *tag) const;

    EngineReporter *reporter_;
    std::vector<int16_t> elements_;
};

// A candidate list with a read cursor.
class Cnd_List {
public:
    explicit Cnd_List(EngineReporter &reporter) : reporter_(&reporter) {}

    // A new list over the values (a list set before is dropped); cursor 0.
    void set(std::vector<int16_t> values);
    // False when no list is set or the cursor has reached the end; else the
    // value at the cursor. Mode 1 advances the cursor, modes 0 and 2 peek.
    bool next(int16_t &value, int mode);
    void rewind() { cursor_ = 0; }
    // The list (null when none) and the cursor.
    const Int_Array *contents(int16_t &cursor) const {
        cursor = cursor_;
        return list_.get();
    }
    // Destroys the list; cursor 0.
    void drop() {
        list_.reset();
        cursor_ = 0;
    }

private:
    EngineReporter *reporter_;
    std::unique_ptr<Int_Array> list_;
    int16_t cursor_ = 0;
};

class EqSignal;

// One link of the hand-over chain and of a block's signal lists; the link
// does not own its record.
struct EqNode {
    EqSignal *signal = nullptr;
    EqNode *next = nullptr;
};

// Frees every link of the chain, not the records, and clears the head.
void freeNodeLinks(EqNode *&head);
// Frees the records and the links of a chain nobody took over; clears the head.
void freeSignalChain(EqNode *&head);

// Signal type codes.
enum EqSignalType : int16_t {
    OUT_SIG = 0,     // output equation on a macrocell
    INPUT_SIG = 1,   // dedicated or I/O pin input
    CLOCK_SIG = 2,   // clock input
    INTR_SIG = 3,    // buried node
    NOT_LOGIC = 4,   // no logic
    IO_SIG = 5,      // output that also feeds blocks
    IO_NDfdbk = 6,   // I/O with node feedback
    IO_PNfdbk = 7,   // I/O with pin feedback
    R_INP_SIG = 8,   // input register
    CLK_INP_SIG = 9, // clock pin used as input
    IN2_SIG = 10,    // second input use
};

// The column separators of the engine's report tables (both '|' at set-up;
// the record writers are handed them).
struct ReportSeparators {
    char first = '|';
    char second = '|';
};

// The engine's record of one partitioned signal. The creator fills the fields
// that the constructor leaves; the record owns its candidate list and its two
// per-block arrays, not its name and not its partners.
class EqSignal {
public:
    explicit EqSignal(EngineReporter &reporter);
    EqSignal(const EqSignal &) = delete;
    EqSignal &operator=(const EqSignal &) = delete;

    int16_t curNode = -1;           // candidate taken last by the placement search
    Cnd_List candidates;            // placement candidates
    int16_t pinSlot = -1;           // switch-matrix line given by routing, -1 none
    int16_t imxSlot = -1;           // second routing index, -1 none
    int16_t designIndex = -1;       // PinNode index in the parsed design
    int16_t pairDesignIndex = -1;   // the partner's PinNode index
    const char *name = nullptr;     // into the partitioner's pin/node table
    int16_t type = OUT_SIG;         // EqSignalType
    int16_t blockStyle = 21;        // 21 synchronous, 20 asynchronous
    int16_t number = -1;            // index in the partitioner's pin/node table
    int16_t block = -1;             // 0-15, -1 not assigned
    int16_t pairNumber = -1;        // number of the paired signal
    EqSignal *partner = nullptr;    // a node's pin, a pin's node
    EqSignal *regPartner = nullptr; // the input-register partner
    int16_t pin = -1;
    int16_t node = -1;
    std::vector<int16_t> fanoutBlocks; // per block: 1 the signal is an input there; empty: none allocated
    std::vector<int16_t> fanoutMarks;  // per block: 1 marks the block with '~' in the fan-out table
    int16_t fanoutCount = 0;
    int16_t ptCount = -1;
    int16_t xorFlag = -1; // 1 the signal uses the macrocell XOR term
    int16_t oeKey = -1;   // the partitioner's output-enable control term, -1 none
    int16_t oeTerm = -1;  // the block output-enable term given by the engine, -1 none
    int16_t oeEntry = -1; // the record's entry in its block's table of distinct output-enable equations
    // Snapshot copies of curNode and the two routing fields.
    int16_t savedCurNode = -1, savedPinSlot = -1, savedImxSlot = -1;

    // Field codes: 0 type, 3 pin, 4 node, 8 curNode, 9 pinSlot, 10 imxSlot;
    // 15 allocates both per-block arrays with value words, zeroed.
    void setField(int code, int value);
    int16_t getField(int code);

    // Code 18 only: whether the signal is an input of the block; an I/O
    // signal also when one of its partners is.
    int16_t feedsBlock(int code, int block, int blockCount);
    // k 0 the partner, 1 the input-register partner.
    EqSignal *pair(int k);
    // 1 when the slot was empty and now holds the record, 0 when it was taken.
    int16_t setPair(int k, EqSignal *record);
    // The stored fan-out word: 0 or 1, -1 for a damaged value.
    int16_t fanoutItem(int block);

    // Modes 0 and 1 clear curNode, then deliver the next candidate into it
    // (mode 1 advances); mode 2 peeks and leaves curNode.
    bool nextCandidate(int16_t &value, int mode);
    // The candidates and the cursor; null and cursor -1 without a list.
    const Int_Array *candidateList(int16_t &cursor) const;
    void setCandidates(std::vector<int16_t> values);
    void rewindCandidates() { candidates.rewind(); }
    void dropCandidates() { candidates.drop(); }

    bool hasName(const char *text) const;

    // Type names: the short name of the tables ("???" beyond them), the
    // fitting report's name ("UNKNOWN" beyond them).
    static const char *typeName(int code);
    static const char *reportTypeName(int code);
    static bool isPinOnlyType(int code) { return code == 1 || code == 2 || code == 8 || code == 9; }
    static bool isRoutedType(int code) { return code == 0 || code == 1 || code == 2 || (code >= 5 && code <= 10); }

    // Appends the record's row of the signal fan-out table: index in the
    // engine's signal array, pin number from 1 (below 1: none).
    void writeFanoutRow(std::string &out, int blockCount, int pinNumber, int index, const ReportSeparators &sep);
    // Appends the record's one-line debug dump.
    void dump(std::string &out);
    // Appends the record's line of the dump-and-stop listing.
    void dumpLine(std::string &out, int blockCount, int dataCollectionCount) const;

    const char *nameText() const { return name != nullptr ? name : ""; }

private:
    EngineReporter &reporter() const { return *reporter_; }
    bool fanoutWord(const std::vector<int16_t> &words, int block, int16_t &value) const;

    EngineReporter *reporter_;
};

} // namespace vosk
