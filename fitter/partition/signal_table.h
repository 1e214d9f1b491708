// The partition signal table: the partitioning units. One unit keeps together
// what must go into one block: a pin, the buried node paired with it and its
// input-register node (or a buried node alone, or an input-only pin). Built
// once per run from the pin/node table and the device database's analysis,
// sorted by priority before every pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fitter/partition/name_list.h"
#include "fitter/partition/pin_table.h"

namespace vosk {

struct partition_struct;

// Product-term needs of a unit under one allocation.
struct prdterm_struct {
    int16_t clusters = 0; // -1 impossible
    int16_t singles = 0;  // -1 impossible
    uint16_t xorFlag = 0;
    uint16_t countMark = 0;
    uint16_t fifth = 0;
    bool lookupFailed = false; // a count lookup failed (too many product terms)

    // The block trials refuse such a record in every block.
    bool impossible() const { return lookupFailed || clusters < 0 || singles < 0; }
};

// A block slot-table entry: a term and the number of members using it.
struct block_eqn {
    uint16_t count = 0;
    int16_t id = -1;

    bool operator==(const block_eqn &) const = default;
};

// A clock equation: its term, polarity, input signal and bound clock pin.
struct block_eqn_rhs : block_eqn {
    uint16_t polarity = 2;
    int16_t signal = -1;
    int16_t pin = -1;
};

// The partner clock pin and the polarity forbidden on it.
struct pinlist_eqn {
    int16_t pin = -1;
    uint16_t polarity = 2;
};

struct eqn_literal_struct {
    block_eqn_rhs rhs;
    pinlist_eqn partner;
};

struct clock_eqn_struct {
    std::unique_ptr<eqn_literal_struct> macrocell;
    std::unique_ptr<eqn_literal_struct> inputRegister;
};

struct sort_struct {
    uint16_t sort1 = 0; // priority
    uint16_t sort2 = 0; // sum of the fan-out counts of the inputs
    uint16_t key = 0;   // pin index, else buried-node index
};

struct eqnset_struct {
    // Classification word.
    static constexpr uint16_t kRegistered = 0x0001;
    static constexpr uint16_t kLatch = 0x0002;
    static constexpr uint16_t kCombinatorial = 0x0004;
    static constexpr uint16_t kTypeD = 0x0008;
    static constexpr uint16_t kTypeT = 0x0010;
    static constexpr uint16_t kOeConstant = 0x0020;
    static constexpr uint16_t kOeEquation = 0x0040;
    static constexpr uint16_t kHasSet = 0x0080;
    static constexpr uint16_t kHasReset = 0x0100;
    static constexpr uint16_t kClocked = 0x0200;
    static constexpr uint16_t kInputRegisterClock = 0x1000;
    static constexpr uint16_t kInputOnly = 0x2000;

    eqnset_struct();

    uint16_t placed = 0;
    uint16_t threeFanout = 0;
    std::unique_ptr<nam_list> fanin;
    uint16_t flags = 0;
    int16_t pin = -1;
    int16_t buriedNode = -1;
    int16_t inputRegisterNode = -1;
    std::unique_ptr<pe_struct> control;
    sort_struct sort;
    int16_t fixedBlock = -1;
    uint16_t backtracked = 0;
    std::unique_ptr<pe_func_struct> inputRegisterControls;
    std::unique_ptr<prdterm_struct> syncPts;
    std::unique_ptr<clock_eqn_struct> clockEqns;
    std::unique_ptr<prdterm_struct> asyncPts;
    uint16_t mode = 0; // the synchronous-property mark
    uint16_t id = 0;   // place in the order of creation, stable across sorts

    bool inputOnly() const { return flags == kInputOnly; }
    bool hasFixedBlock() const { return fixedBlock != -1; }
    int16_t term(pe_struct::Ref r) const { return control ? control->ref(r).term : int16_t(-1); }
    // The pin, else the buried node.
    int16_t mainIndex() const { return pin != -1 ? pin : buriedNode; }
    // The prdterm record the block trials use: synchronous, else asynchronous.
    const prdterm_struct *ptsInUse() const { return syncPts ? syncPts.get() : asyncPts.get(); }
};

class eqntbl_struct {
public:
    // Builds the units; false when a consistency stop ended the build.
    void build(partition_struct &partition);
    eqnset_struct &addUnit();
    void sort();

    uint16_t count() const { return static_cast<uint16_t>(units_.size()); }
    eqnset_struct &unit(uint16_t i) { return units_[i]; }
    const eqnset_struct &unit(uint16_t i) const { return units_[i]; }
    std::vector<eqnset_struct> &units() { return units_; }

private:
    std::vector<eqnset_struct> units_;
};

// SORT1 descending, SORT2 ascending, key ascending; <0, 0, >0.
int compareSortKeys(const eqnset_struct &a, const eqnset_struct &b);

// The unit operations that the analysis and the block trials call.
void addEquationFanin(partition_struct &partition, eqnset_struct &unit, int16_t term);
uint16_t addClockFanin(partition_struct &partition, eqnset_struct &unit, int16_t term, bool alsoGlobal);
int16_t singleClockOf(partition_struct &partition, int16_t term);
// What the trials ask of a clock term: singleClockOf, and the most fan-in
// signals addClockFanin can add for it. False (and nothing worked out) when
// the term's group is damaged, which every walk of it reports.
struct ClockTermFacts {
    int16_t singleClock = -1;
    uint16_t faninBound = 0;
};
bool clockTermFacts(partition_struct &partition, int16_t term, ClockTermFacts &facts);
uint16_t equationPtCount(partition_struct &partition, const eqnset_struct &unit);
void recordControlLiteral(partition_struct &partition, block_eqn_rhs &rhs, int16_t term, uint16_t polarity,
                          const char *name);
int16_t setFixedBlock(partition_struct &partition, eqnset_struct &unit);
void makeInputRegisterControls(partition_struct &partition, eqnset_struct &unit, int16_t node);

} // namespace vosk
