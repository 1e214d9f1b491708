// The normalized design: the fitter's working model of the design once the
// input has been read and prepared. One placement object per pin and per
// unpaired node, each with up to two register records (a pin's input
// register and the macrocell); a symbol table of names; one control term per
// distinct product-term set that drives an equation, an XOR term, an output
// enable, a clock, a reset or a preset; and the input references. Built once
// by runNormalization, then read by every later phase. All indexes are 16-bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fitter/core/containers/seg_array.h"
#include "fitter/core/design/pla_design.h" // indexArray, PLAdsgn

namespace vosk {

class device;
struct partition_struct;
class logicalDsgn;

// Control-term indexes with a fixed meaning; 3 and up are product-term sets.
inline constexpr uint16_t kTermGnd = 0;
inline constexpr uint16_t kTermVcc = 1;
inline constexpr uint16_t kTermNone = 2;
// Symbol indexes with a fixed meaning.
inline constexpr uint16_t kSymbolGnd = 0;
inline constexpr uint16_t kSymbolVcc = 1;
inline constexpr uint16_t kSymbolNoName = 2; // "NO_NODE_NAME"

// Counted index arrays of this model live on the checking heap. A failed
// allocation ends the run through the driver's out-of-memory handler.
indexArray *newIndexArray();
// Replaces the items with a copy of count words (none when count is 0).
void setIndexItems(indexArray &array, const uint16_t *items, uint16_t count);
void freeIndexItems(indexArray &array);
void deleteIndexArray(indexArray *array);
bool indexArrayHolds(const indexArray *array, uint16_t value);

// Placement record heading every placeObj and registerRec: two words.
class prep_dat {
public:
    static constexpr uint16_t kNoResult = 1000;
    // Property bits of word 1.
    static constexpr uint16_t kLowPower = 1u << 0;
    static constexpr uint16_t kAsync = 1u << 1;
    static constexpr uint16_t kSync = 1u << 2;
    static constexpr uint16_t kPropertyMask = 7;

    // Pin or node number, 10 bits; 0 = not placed.
    uint16_t number() const { return word0_ & 0x3FF; }
    void setNumber(uint16_t n) { word0_ = uint16_t((word0_ & ~0x3FFu) | (n & 0x3FFu)); }
    // Logic block, 6 bits; 0 = none, 1 = A.
    uint16_t block() const { return word0_ >> 10; }
    void setBlock(uint16_t b) { word0_ = uint16_t((word0_ & 0x3FFu) | ((b & 0x3Fu) << 10)); }
    // Place-and-route result, 13 bits; kNoResult = none.
    uint16_t resultIndex() const { return word1_ >> 3; }
    void setResultIndex(uint16_t r) { word1_ = uint16_t((word1_ & kPropertyMask) | ((r & 0x1FFFu) << 3)); }
    uint16_t propertyBits() const { return word1_ & kPropertyMask; }
    void setPropertyBits(uint16_t bits) { word1_ = uint16_t((word1_ & ~kPropertyMask) | (bits & kPropertyMask)); }
    bool isLowPower() const { return word1_ & kLowPower; }
    bool isAsync() const { return word1_ & kAsync; }
    bool isSync() const { return word1_ & kSync; }

private:
    uint16_t word0_ = 0;
    uint16_t word1_ = uint16_t(kNoResult << 3);
};

// An input register of a pin, or a macrocell.
class registerRec : public prep_dat {
public:
    registerRec() = default;
    ~registerRec();
    registerRec(const registerRec &) = delete;
    registerRec &operator=(const registerRec &) = delete;

    // 1 combinatorial, 2 and 3 the register types, 4 latch (0 none).
    uint16_t kind() const { return kind_; }
    void setKind(uint16_t k) { kind_ = k; }
    // Nonzero when preset and reset are not the block's shared terms.
    uint16_t individualControl() const { return individualControl_; }
    void setIndividualControl(uint16_t v) { individualControl_ = v; }
    // The register's own name; kSymbolNoName for a pin's own macrocell.
    uint16_t symbol() const { return symbol_; }
    void setSymbol(uint16_t s) { symbol_ = s; }
    // PinNode holding the register; 0xFFFF for a pin's own macrocell.
    uint16_t pairLink() const { return pairLink_; }
    void setPairLink(uint16_t p) { pairLink_ = p; }
    // Index of the owning placeObj.
    uint16_t owner() const { return owner_; }
    void setOwner(uint16_t o) { owner_ = o; }
    // Control terms: preset, reset, clock.
    uint16_t setTerm() const { return setTerm_; }
    uint16_t resetTerm() const { return resetTerm_; }
    uint16_t clockTerm() const { return clockTerm_; }
    void setSetTerm(uint16_t t) { setTerm_ = t; }
    void setResetTerm(uint16_t t) { resetTerm_ = t; }
    void setClockTerm(uint16_t t) { clockTerm_ = t; }
    // Polarity bits, true = active high.
    bool setPolarity() const { return polarity_ & 1u; }
    bool resetPolarity() const { return polarity_ & 2u; }
    bool clockPolarity() const { return polarity_ & 4u; }
    void setSetPolarity(bool on) { setPolarityBit(1u, on); }
    void setResetPolarity(bool on) { setPolarityBit(2u, on); }
    void setClockPolarity(bool on) { setPolarityBit(4u, on); }
    // Objects that use the register's symbol as an input; owned, null = none.
    indexArray *fanout() const { return fanout_; }
    void setFanout(indexArray *f);
    // Macrocells only: 1 when the symbol clocks some register of the design.
    uint16_t clocksRegister() const { return clocksRegister_; }
    void setClocksRegister(uint16_t v) { clocksRegister_ = v; }

private:
    void setPolarityBit(uint8_t bit, bool on) { polarity_ = uint8_t(on ? polarity_ | bit : polarity_ & ~bit); }

    uint16_t kind_ = 0;
    uint16_t individualControl_ = 0;
    uint16_t symbol_ = 0;
    uint16_t pairLink_ = 0;
    uint16_t owner_ = 0;
    uint16_t setTerm_ = 0;
    uint16_t resetTerm_ = 0;
    uint16_t clockTerm_ = 0;
    uint8_t polarity_ = 0;
    indexArray *fanout_ = nullptr;
    uint16_t clocksRegister_ = 0;
};

// Creates a zero-filled register record on the checking heap.
registerRec *newRegisterRec();
void deleteRegisterRec(registerRec *reg);

// A placement object: a pin or an unpaired node. It owns its register
// records and its two lists; the set* calls for them free what they replace.
class placeObj : public prep_dat {
public:
    // Clock-flag word.
    static constexpr uint16_t kGlobalMark = 1u << 0;
    static constexpr uint16_t kNonGlobalMark = 1u << 1;
    static constexpr uint16_t kMultiLiteralClock = 1u << 3; // clock term shares this signal with others
    static constexpr int kGlobalReasonShift = 4;            // 11 bits
    static constexpr uint16_t kGlobalReasonMask = 0x7FF;

    placeObj() = default;
    ~placeObj();
    placeObj(const placeObj &) = delete;
    placeObj &operator=(const placeObj &) = delete;

    // 0 unused, 1 input pin, 2 input pin with input register, 3 combinatorial
    // output, 4 registered output, 5 / 7 pin with a real output enable
    // without / with input register, 9 node.
    uint16_t kind() const { return kind_; }
    void setKind(uint16_t k) { kind_ = k; }
    bool isPin() const { return flags_ & 1u; }
    void setIsPin(bool pin) { flags_ = uint8_t(pin ? flags_ | 1u : flags_ & ~1u); }
    // 0 no clock, 1 global clock, 2 non-global clock.
    uint16_t clockClass() const { return clockClass_; }
    void setClockClass(uint16_t c) { clockClass_ = c; }
    // Clock uses counted by the clock selection; 0 when no clock.
    uint16_t useCount() const { return useCount_; }
    void setUseCount(uint16_t n) { useCount_ = n; }

    uint16_t clockFlags() const { return clockFlags_; }
    bool globalMark() const { return clockFlags_ & kGlobalMark; }
    bool nonGlobalMark() const { return clockFlags_ & kNonGlobalMark; }
    bool multiLiteralClock() const { return clockFlags_ & kMultiLiteralClock; }
    void setGlobalMark(bool on) { setClockFlag(kGlobalMark, on); }
    void setNonGlobalMark(bool on) { setClockFlag(kNonGlobalMark, on); }
    void setMultiLiteralClock(bool on) { setClockFlag(kMultiLiteralClock, on); }
    // Why the signal is (or may be) a global clock; a nonzero value also sets
    // the global mark.
    uint16_t globalReasons() const { return (clockFlags_ >> kGlobalReasonShift) & kGlobalReasonMask; }
    void setGlobalReasons(uint16_t reasons);
    bool hasStrongGlobalReason() const { return globalReasons() > 8; }
    // Why it is not a global clock.
    uint16_t nonGlobalReasons() const { return nonGlobalReasons_; }
    void setNonGlobalReasons(uint16_t reasons) { nonGlobalReasons_ = reasons; }

    uint16_t symbol() const { return symbol_; }
    void setSymbol(uint16_t s) { symbol_ = s; }
    // Index of the PinNode in the parsed design; 0xFFFF = none.
    uint16_t pinNodeIndex() const { return pinNodeIndex_; }
    void setPinNodeIndex(uint16_t i) { pinNodeIndex_ = i; }

    uint16_t primaryTerm() const { return primaryTerm_; }
    uint16_t xorTerm() const { return xorTerm_; }
    uint16_t oeTerm() const { return oeTerm_; }
    void setPrimaryTerm(uint16_t t) { primaryTerm_ = t; }
    void setXorTerm(uint16_t t) { xorTerm_ = t; }
    void setOeTerm(uint16_t t) { oeTerm_ = t; }
    bool hasXorTerm() const { return xorTerm_ > kTermNone; }
    bool xorIsVcc() const { return xorTerm_ == kTermVcc; }
    // Polarity bits, true = active high.
    bool primaryPolarity() const { return polarity_ & 1u; }
    bool xorPolarity() const { return polarity_ & 2u; }
    bool oePolarity() const { return polarity_ & 4u; }
    void setPrimaryPolarity(bool on) { setPolarityBit(1u, on); }
    void setXorPolarity(bool on) { setPolarityBit(2u, on); }
    void setOePolarity(bool on) { setPolarityBit(4u, on); }

    // Owned records and lists, null = none. The setters free the record or
    // list they replace; release* frees and clears.
    registerRec *inputReg() const { return inputReg_; }
    registerRec *macrocell() const { return macrocell_; }
    indexArray *inputs() const { return inputs_; } // symbol indexes, ascending
    indexArray *fanout() const { return fanout_; } // placeObj indexes, ascending
    void setInputReg(registerRec *r);
    void setMacrocell(registerRec *r);
    void setInputs(indexArray *list);
    void setFanout(indexArray *list);
    void releaseInputReg() { setInputReg(nullptr); }
    void releaseMacrocell() { setMacrocell(nullptr); }

private:
    void setClockFlag(uint16_t bit, bool on) { clockFlags_ = uint16_t(on ? clockFlags_ | bit : clockFlags_ & ~bit); }
    void setPolarityBit(uint8_t bit, bool on) { polarity_ = uint8_t(on ? polarity_ | bit : polarity_ & ~bit); }

    uint16_t kind_ = 0;
    uint8_t flags_ = 1; // bit 0 pin
    uint16_t clockClass_ = 0;
    uint16_t useCount_ = 0;
    uint16_t clockFlags_ = 0;
    uint16_t nonGlobalReasons_ = 0;
    uint16_t symbol_ = kSymbolNoName;
    uint16_t pinNodeIndex_ = kNoIndex;
    uint16_t primaryTerm_ = kTermNone;
    uint16_t xorTerm_ = kTermNone;
    uint16_t oeTerm_ = kTermNone;
    uint8_t polarity_ = 0;
    registerRec *inputReg_ = nullptr;
    registerRec *macrocell_ = nullptr;
    indexArray *inputs_ = nullptr;
    indexArray *fanout_ = nullptr;
};

// One name of the symbol table, with its own copy of the text.
struct symbolObj {
    std::string name;
    uint16_t count = 1;
};

// One distinct product-term set in use, or one of the three fixed records.
struct controlTerm {
    indexArray signalList;         // symbol indexes of the distinct signals, in signal-list order
    uint16_t productTermCount = 0; // product terms of the set
    uint16_t setIndex = 0;         // the product-term set in the parsed design

    uint16_t ptCount() const { return productTermCount; }
    uint16_t group() const { return setIndex; }
    const indexArray &signals() const { return signalList; }
};

// An input of the design, made by the normalization checks.
struct inpRef {
    uint16_t pinNodeIndex = kNoIndex;
    uint16_t objectIndex = kNoIndex;
    uint8_t clockClassBits = 0; // low four bits: the object's clockClass

    uint16_t clockClass() const { return clockClassBits & 0x0F; }
};

// Sixteen one-bit design-rule switches.
struct ruleFlags {
    uint16_t word = 0;

    bool test(unsigned bit) const { return (word >> bit) & 1u; }
    void set(unsigned bit) { word = uint16_t(word | (1u << bit)); }
};

// The three lists; each deletes the records it owns.
class placeObjList : public SegRefArray<placeObj> {
public:
    ~placeObjList() override { deleteAll(); }
};
class symbolList : public SegRefArray<symbolObj> {
public:
    ~symbolList() override { deleteAll(); }
};
class inpRefList : public SegRefArray<inpRef> {
public:
    ~inpRefList() override { deleteAll(); }
};

// Count fields that later phases keep with the design; cleared at
// construction, not touched by the normalization.
struct gen_info {};

class logicalDsgn : public gen_info {
public:
    logicalDsgn() = default;
    ~logicalDsgn();
    logicalDsgn(const logicalDsgn &) = delete;
    logicalDsgn &operator=(const logicalDsgn &) = delete;

    uint16_t termCount() const { return controlTermCount; }
    // Pin number of the device's default clock, 10 bits.
    uint16_t defaultClockPin() const { return clockWord_ & 0x3FF; }
    void setDefaultClockPin(uint16_t pin) { clockWord_ = uint16_t((clockWord_ & ~0x3FFu) | (pin & 0x3FFu)); }
    // Placement objects chosen as global clocks, 4 bits.
    uint16_t globalClockCount() const { return (clockWord_ >> 10) & 0xF; }
    void setGlobalClockCount(uint16_t n) { clockWord_ = uint16_t((clockWord_ & ~0x3C00u) | ((n & 0xFu) << 10)); }

    // Record of a control-term index; null when the index is out of range.
    controlTerm *term(uint16_t index) const { return index < controlTermCount ? &controlTerms[index] : nullptr; }
    // Name of a symbol; "" for an index that has none.
    const std::string &symbolName(uint16_t symbol);
    // The symbol of the exact (case-sensitive) text, entered at the next
    // index when absent.
    uint16_t findOrAddSymbol(std::string_view name);
    // Enters the text at the next index without looking for an equal one;
    // for a caller that keeps its own index of the names.
    uint16_t addSymbol(std::string_view name);

    // First object (ascending) whose own, input-register or macrocell
    // symbol is the symbol; 0xFFFF when none.
    uint16_t placeObjIndexOfSymbol(uint16_t symbol);
    // How the first object that carries a signal carries it.
    enum class Carrier : uint8_t { kNone, kOwnSymbol, kInputRegister, kMacrocell };
    // The first object (ascending; per object its own symbol, then its input
    // register's, then its macrocell's) that carries the symbol; 0xFFFF when none.
    uint16_t carrierOfSymbol(uint16_t symbol, Carrier *how);
    // How one object carries the symbol, in that order of preference.
    static Carrier carrierKind(const placeObj &object, uint16_t symbol);
    // 0 no register clock; 1 no clock term; 2 GND, VCC or a term that needs
    // a product term; else the clock class of the object driving the clock.
    uint16_t clockKind(const registerRec &reg);
    uint16_t macrocellClockKind(const placeObj &object);

    // Fields in the order of the model; member order also sets destruction
    // order: inpRefList, then symbolList, then placeObjList.
    uint16_t controlTermCount = 0;
    vosk::placeObjList placeObjList;
    vosk::symbolList symbolList;
    controlTerm *controlTerms = nullptr; // controlTermCount records, owned
    ruleFlags clockRules;
    PLAdsgn *design = nullptr;
    partition_struct *partition = nullptr; // set by the driver before the fitting loop
    vosk::inpRefList inpRefList;

    // The run's setting as the normalization phase found it, for the steps
    // that follow it (clock selection, checks).
    const device *targetDevice = nullptr;
    bool deviceKnown = false;
    uint16_t globalNodeNumber = 1; // the device's first node number less one

    // The phase's three maps: PinNode index to symbol, Signal index to the
    // symbol of its full name, product-term set to control term (0xFFFF
    // until set). Empty until the symbols step builds them.
    indexArray pinNodeSymbolMap;
    indexArray signalSymbolMap;
    indexArray setTermMap;

private:
    uint16_t clockWord_ = 0; // bits 0-9 default clock pin, bits 10-13 global clock count
};

// What the normalization phase needs from the run besides the design, and
// the two steps that follow the build: the global-clock selection (the last
// building step) and the normalization checks. A null step is skipped.
struct NormalizationSetup {
    PLAdsgn *design = nullptr;
    const device *targetDevice = nullptr;
    bool deviceKnown = false;      // the device name was recognised
    uint16_t globalNodeNumber = 1; // the device's first node number less one
    void (*selectGlobalClocks)(logicalDsgn &) = nullptr;
    void (*runNormalizationChecks)(logicalDsgn &) = nullptr;
};

// Calls f(index, object) for every existing placement object, lowest index
// first. The callee may delete the current object.
template <class F> void forEachObject(logicalDsgn &design, F f) {
    forEachValid(design.placeObjList, f);
}

// The normalization phase: rule flags, symbols, control terms, placement
// objects with their registers and kinds, input lists, fan-out lists, then
// the two steps of the setup, and the closing log line.
void runNormalization(logicalDsgn &dsgn, const NormalizationSetup &setup);

} // namespace vosk
