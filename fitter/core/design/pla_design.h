// The parsed design: the fitter's in-memory form of one product-term input
// file. The grammar's actions and the product-term reader fill it, design
// preparation completes its PinNode records in place, and every later phase
// reads it. Indexes are 16-bit; 0xFFFF means "none" throughout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fitter/core/containers/seg_array.h"
#include "fitter/core/options/options.h"

namespace vosk {

inline constexpr uint16_t kNoIndex = 0xFFFF;

// A counted array of 16-bit indexes; its owner allocates the items.
struct indexArray {
    uint16_t count = 0;
    uint16_t *items = nullptr;
};

// Element i of a counted array. An index at or past the count gives message
// 5048 with the index and a scratch cell (reading 0xFFFF) that belongs to no
// array, so a stray write lands nowhere.
uint16_t *countedWordAt(indexArray &array, uint16_t index);

// One of a PinNode's six control references.
struct ControlRef {
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kGnd = 0xFFF0;
    static constexpr uint16_t kVcc = 0xFFF1;
    // Flag bits.
    static constexpr uint8_t kPolarity = 1u << 0;
    static constexpr uint8_t kVccMark = 1u << 1;
    static constexpr uint8_t kGndMark = 1u << 2;
    static constexpr uint8_t kSupplied = 1u << 3; // design preparation supplied it

    uint16_t value = kNone; // a product-term set index, or one of the three above
    uint8_t flags = kPolarity;
};

// A declared pin or node, or one that a signal name created.
struct PinNode {
    // Flag word.
    static constexpr uint16_t kPin = 1u << 0; // else a node
    static constexpr int kPolarityShift = 1;  // 2 bits: 0 "+", 1 "-", 2 no mark
    static constexpr uint16_t kDeclared = 1u << 3;
    static constexpr uint16_t kDiscarded = 1u << 4;
    static constexpr uint16_t kIdle = 1u << 5;
    static constexpr uint16_t kKeepPolarity = 1u << 6;
    static constexpr uint16_t kLowPower = 1u << 7;
    static constexpr uint16_t kPairingDropped = 1u << 8;
    static constexpr uint16_t kAsync = 1u << 9;
    static constexpr uint16_t kSync = 1u << 10;
    // Type byte.
    static constexpr uint8_t kRegisterTypeMask = 0x07; // 0 none, 1 comb., 2 D, 3 T, 4 latch
    static constexpr uint8_t kLogicInput = 1u << 3;
    static constexpr int kOutputPolarityShift = 4; // 2 bits
    static constexpr uint8_t kForeignPolarity = 1u << 6;

    enum Control { kPrimary, kXor, kReset, kPreset, kClock, kOutputEnable, kControlCount };
    static constexpr uint16_t kMaxMembers = 8;

    const char *name = nullptr;   // not owned: a symbol-table text
    uint16_t number = 0;          // declared pin or node number, 0 = none
    uint16_t nodePair = kNoIndex; // partner named after "/" in a NODE line
    uint16_t pinPair = kNoIndex;  // the same for a PIN line
    uint16_t flags = kKeepPolarity;
    uint8_t block = 0; // 0 none, 1 block A, 2 B, ...
    uint16_t members[kMaxMembers] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex,
                                     kNoIndex, kNoIndex, kNoIndex, kNoIndex}; // Signal indexes
    uint16_t memberCount = 0;
    indexArray indexLists[2];
    uint8_t type = 0;
    ControlRef controls[kControlCount];

    // 0, or 1 (nothing stored) when eight members are held already.
    int addMember(uint16_t signal);

    uint16_t polarityCode() const { return OptionBlock::field(flags, kPolarityShift, 2); }
    unsigned registerType() const { return type & kRegisterTypeMask; }
    unsigned outputPolarity() const { return (type >> kOutputPolarityShift) & 3u; }
};

// One column name of the product-term file: a name plus a suffix.
struct Signal {
    // Flag byte: input-column and output-column kinds (0 not in the list,
    // 1 no mark, 2 "-", 3 "+"), then two bits.
    static constexpr int kInputKindShift = 0;
    static constexpr int kOutputKindShift = 2;
    static constexpr uint8_t kPhase = 1u << 4;
    static constexpr uint8_t kListed = 1u << 5; // named in ".ilb" or ".ob"

    uint16_t pinNode = kNoIndex;
    uint16_t suffix = 0; // suffix code, 0 none
    uint8_t flags = kPhase;
    uint16_t onSet = kNoIndex;  // set of the rows whose output character is "1"
    uint16_t offSet = kNoIndex; // set of the rows with any other character but "~"
    const char *xref1 = nullptr;
    const char *xref2 = nullptr;
    uint16_t xrefNumber = 0;

    unsigned inputKind() const { return (flags >> kInputKindShift) & 3u; }
    unsigned outputKind() const { return (flags >> kOutputKindShift) & 3u; }
};

// An entry of a GCLOCK statement.
struct gclock {
    static constexpr uint16_t kPinMask = 0x3FFF;
    static constexpr int kStateShift = 14;

    std::string name;       // the entry's own copy
    uint16_t word = 0x8000; // bits 0-13 pin number, bits 14-15 state (2)

    uint16_t pinNumber() const { return word & kPinMask; }
    void setPinNumber(unsigned pin) { word = uint16_t((word & ~kPinMask) | (pin & kPinMask)); }
    unsigned state() const { return word >> kStateShift; }
    void setState(unsigned s) { word = uint16_t((word & kPinMask) | ((s & 3u) << kStateShift)); }
};

// One row of the product-term section.
struct ProductTerm {
    static constexpr uint16_t kComplemented = 0x8000; // literal bit 15; bits 0-14 the Signal index

    uint16_t literalCount = 0;
    uint8_t *outputUse = nullptr; // 2 bits per output column, only while the section is read
    uint16_t *literals = nullptr;
};

class PinNodeList : public SegRefArray<PinNode> {
public:
    // The record at the index, made with the defaults when there is none.
    PinNode &at(uint16_t index) { return (*this)[index]; }
    // Names match without regard to case; every "VCC" and "GND" gets a
    // record of its own. created tells whether a record was appended.
    uint16_t findOrAdd(const char *name, PinNode **record = nullptr, bool *created = nullptr);
    uint16_t find(const char *name, PinNode **record = nullptr);

private:
    // Name (upper-cased) to the first record of that name. Records are only
    // appended and named when they are made, so the index takes in the
    // records past `indexed_` before each search; a hit that no longer
    // matches (the list was emptied) rebuilds it.
    void catchUp();
    std::unordered_map<std::string, uint16_t> byName_;
    uint32_t indexed_ = 0;
};

class SignalList : public SegRefArray<Signal> {
public:
    Signal &at(uint16_t index) { return (*this)[index]; }
    // Matches the interned name text itself and the suffix code; a new
    // signal of an undeclared name may give message 6000.
    uint16_t findOrAdd(PinNodeList &pins, const char *name, uint16_t suffix, Signal **record = nullptr);

private:
    // Name text to its signals in index order; a signal's PinNode, and so
    // its name, never changes, while preparation rewrites suffixes, so the
    // suffix is compared on the record itself.
    void catchUp(PinNodeList &pins);
    std::unordered_map<const char *, std::vector<uint16_t>> byName_;
    uint32_t indexed_ = 0;
};

class gclockList : public SegRefArray<gclock> {
public:
    gclock &at(uint16_t index) { return (*this)[index]; }
    // Names compared with case.
    uint16_t findOrAdd(const char *name, gclock **record = nullptr);
};

// Signal indexes; an element never written reads 0xFFFF.
class INDEXlist : public SegArray<uint16_t> {
public:
    // The index of the first element equal to the value, else the value is
    // appended after the last valid element.
    uint16_t addUnique(uint16_t value);

protected:
    void *newBlock(uint16_t count) override;

private:
    // Value to its first index; elements are only appended, so the index
    // takes in those past `indexed_` before each search.
    std::unordered_map<uint16_t, uint16_t> firstOf_;
    uint32_t indexed_ = 0;
};

class PLAdsgn {
public:
    enum Header {
        kTitle,
        kPattern,
        kRevision,
        kAuthor,
        kCompany,
        kDate,
        kChip,
        kDeviceName,
        kJedecFileName,
        kInputFileName,
        kDesignFileName,
        kXrefFileName,
        kPlacementFileName, // kept in the option block, which "+P" and COMMAND fill
        kSignature,
        kHeaderCount
    };

    PLAdsgn() = default;
    PLAdsgn(const PLAdsgn &) = delete;
    PLAdsgn &operator=(const PLAdsgn &) = delete;

    // Writes the version banner into the log as it is; the driver calls it
    // once, right after constructing the design.
    void logBanner(const std::string &banner);

    // Header texts; null when not given.
    const char *header(Header which) const;
    void setHeader(Header which, std::string_view text);

    // The name of an output file of the run: beside the input file, named
    // after the design file name (the input file's when there is none) up to
    // its first '.', with the extension. Empty without an input file.
    std::string outputFileName(std::string_view extension) const;

    // Origin byte: bit 0 ".type fr"; bits 1-7 the origin value (1: made by
    // another tool).
    bool typeFr() const { return origin & 1u; }
    void setTypeFr(bool on) { origin = uint8_t(on ? origin | 1u : origin & ~1u); }
    unsigned originValue() const { return origin >> 1; }
    void setOriginValue(unsigned value) { origin = uint8_t((origin & 1u) | (value << 1)); }

    // Member order is destruction order in reverse: the column lists go
    // first, then the clocks, signals and pins with their records.
    PinNodeList pins;
    SignalList signals;
    gclockList clocks;
    uint16_t productTermCount = 0;       // the ".p" value
    ProductTerm *productTerms = nullptr; // one per row
    uint16_t setCount = 0;
    uint16_t **sets = nullptr;    // each: count n, then n product-term indexes ascending
    uint16_t *setWords = nullptr; // kept by design preparation for the sets it appends
    INDEXlist inputColumns;       // Signal indexes in ".ilb" order
    INDEXlist outputColumns;      // Signal indexes in ".ob" order
    uint8_t origin = 0;
    OptionBlock options;          // option words, status word, key code, debug level, "B=" values
    uint16_t firstNodeNumber = 2; // FIRSTNONGLOBALNODE replaces it
    // Most product terms a control equation may have, four bits each: bits
    // 0-3 XOR term, 4-7 output enable, 8-11 preset, 12-15 reset.
    uint16_t controlTermLimits = 0x1111;

private:
    std::optional<std::string> headers_[kHeaderCount];
};

// Sets the origin value to 1 when the first non-blank line of the design's
// input file holds "TOOL" not followed by "ZAQ" (after upper-casing).
// 0, or 1 when the file cannot be opened.
int readToolLine(PLAdsgn &design);

} // namespace vosk
