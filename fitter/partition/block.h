// A logic block as the partitioner fills it: what it still has free
// (clusters, I/O pins, macrocells, signal slots, single product terms,
// fan-in inputs), the set, reset and clock terms it carries, its members,
// and the conflict flags of the last trial. A block object is a plain value:
// copying one (into a backup and back) copies its whole state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fitter/partition/slot_tables.h"

namespace vosk {

struct partition_struct;
class device_dbase;
struct eqnset_struct;

// Conflict flags of a trial; also the reasons of the failure report.
enum ConflictBit : uint16_t {
    kConflictSet = 0x001,
    kConflictReset = 0x002,
    kConflictOe = 0x004,
    kConflictOutputPin = 0x008,
    kConflictFanin = 0x010,
    kConflictClusters = 0x020,
    kConflictPtPatterns = 0x040,
    kConflictBuriedRegister = 0x080,
    kConflictClocks = 0x100,
    kConflictSingles = 0x200,
    kConflictInputRegisterClock = 0x1000, // always with kConflictClocks
};

// A block's fan-in: its members' distinct input signals with their uses,
// kept as a use count per pin/node index so that every test and change is
// one step (the trials and exchanges ask these millions of times).
class in_nam_list {
public:
    void clear() {
        std::fill(uses_.begin(), uses_.end(), uint16_t(0));
        count_ = 0;
    }
    uint16_t count() const { return count_; }
    // A new entry or one more use; false (after the overflow report) when the
    // list holds faninCapacity entries.
    bool addUse(partition_struct &partition, int16_t signal);
    void removeUse(int16_t signal);
    bool contains(int16_t signal) const {
        return signal >= 0 && size_t(signal) < uses_.size() && uses_[size_t(signal)] != 0;
    }
    uint16_t usesOf(int16_t signal) const { return contains(signal) ? uses_[size_t(signal)] : uint16_t(0); }
    uint16_t sharedCount(const nam_list &unitFanin) const;
    // Kept in signal order by every change.
    void sort() {}
    // The signals in ascending order.
    std::vector<int16_t> signals() const;

    bool operator==(const in_nam_list &other) const;

private:
    std::vector<uint16_t> uses_; // by pin/node index
    uint16_t count_ = 0;
};

// A block's members. Units are named by their identity (their place in the
// order of creation), which sorting the signal table does not change.
class memberList {
public:
    struct Entry {
        uint16_t unit = 0xFFFF;
        int16_t pin = -1;
        int16_t node = -1;
        int16_t inputRegister = -1;
        int16_t clusters = 0;
        uint16_t async = 0;
        uint16_t kept = 0;

        bool operator==(const Entry &) const = default;
    };

    void clear() { entries_.clear(); }
    uint16_t count() const { return static_cast<uint16_t>(entries_.size()); }
    const Entry &at(uint16_t position) const { return entries_[position]; }
    const std::vector<Entry> &entries() const { return entries_; }
    int16_t find(uint16_t unit) const;
    int16_t add(partition_struct &partition, int16_t pin, int16_t node, int16_t inputRegister, int16_t clusters,
                uint16_t unit);
    void markKept(partition_struct &partition, uint16_t unit);
    void markAsync(partition_struct &partition, uint16_t unit);
    bool isKept(uint16_t position) const { return position < entries_.size() && entries_[position].kept; }
    bool isAsync(uint16_t unit) const;
    bool asyncOfPinNode(int16_t index) const;
    int16_t findPinNode(int16_t index, int column) const;
    int16_t findAny(int16_t index, int &column) const;
    int16_t findPinOrNode(int16_t pin, int16_t node) const;
    // False (after message 8010) when the unit is not a member.
    bool remove(uint16_t unit);
    void sortByPinThenNode();

    bool operator==(const memberList &) const = default;

private:
    std::vector<Entry> entries_;
};

class block_struct {
public:
    virtual ~block_struct() = default;

    virtual void resetTrial() {
        sharedFanin = 0;
        conflicts = 0;
    }
    virtual void initLimits(partition_struct &partition, uint16_t blockIndex) = 0;
    virtual void tryAdd(partition_struct &partition, eqnset_struct &signal) = 0;
    virtual void addSignal(partition_struct &partition, eqnset_struct &signal, uint16_t index) = 0;
    virtual void removeSignal(partition_struct &partition, eqnset_struct &signal, uint16_t index) = 0;
    virtual void initTables(const device_dbase &dbase) = 0;
    // Whether the block can take v in place of u: 1 feasible, -1 not.
    virtual int canSwap(const partition_struct &partition, const eqnset_struct &u, const eqnset_struct &v) const = 0;
    virtual int16_t firstSetTerm() const = 0;
    virtual int16_t firstResetTerm() const = 0;
    virtual void clockEntry(uint16_t j, int16_t &pin, uint16_t &polarity) const = 0;

    // Takes part in no choice until the next trial.
    void exclude() { conflicts = 0xFFFF; }
    bool accepts() const { return conflicts == 0; }
    uint16_t faninCount() const { return faninList.count(); }
    uint16_t sharedFaninCount() const { return sharedFanin; }
    static uint16_t conflictCount(uint16_t flags);

    // Exchange capacity tests: -1 does not fit, else 1.
    int macrocellExchange(int a, int b, int c, int d) const;
    int ioPinExchange(int a, int b) const;
    int clusterExchange(int a, int b) const;

    uint16_t sharedFanin = 0;
    uint16_t conflicts = 0;
    // Limit word: the block's fan-in limit (10 bits) and its index (6 bits).
    uint16_t faninLimit = 0;
    uint16_t blockIndex = 0;
    in_nam_list faninList;
    memberList members;
    // What the block still has free.
    int16_t maxCluster = 0; // MAX_CLUSTER
    int16_t maxIoPin = 0;   // MAX_IO_PIN
    int16_t macrocellsFree = 0;
    int16_t maxSignal = 0; // MAX_SIGNAL
    // Limits saved by the limits step, which the engine's feedback lowers.
    uint16_t savedSignalLimit = 0; // 7 bits
    uint16_t savedFaninLimit = 0;  // 9 bits
    uint16_t savedIoPinLimit = 0;  // 8 bits
    uint16_t savedClusterLimit = 0; // lowered for a block that place and route found short of product terms
};

class block_8xx_struct : public block_struct {
public:
    int16_t firstSetTerm() const override { return setTable.idAt(0); }
    int16_t firstResetTerm() const override { return resetTable.idAt(0); }
    void clockEntry(uint16_t j, int16_t &pin, uint16_t &polarity) const override {
        clockTable.entryAt(j, pin, polarity);
    }
    int ptRecordExchange(const prdterm_struct &leaving, const prdterm_struct &entering) const;

    int16_t singlesFree = 0;
    slotTable resetTable;
    slotTable setTable;
    clockSlotTable clockTable;
};

class block_835_struct : public block_8xx_struct {
public:
    void resetTrial() override {
        block_struct::resetTrial();
        asyncAccepted = 0;
    }
    void initLimits(partition_struct &partition, uint16_t blockIndex) override;
    void tryAdd(partition_struct &partition, eqnset_struct &signal) override;
    void addSignal(partition_struct &partition, eqnset_struct &signal, uint16_t index) override;
    void removeSignal(partition_struct &partition, eqnset_struct &signal, uint16_t index) override;
    void initTables(const device_dbase &dbase) override;
    int canSwap(const partition_struct &partition, const eqnset_struct &u, const eqnset_struct &v) const override;

    // The same members, fan-in, free resources, limits and slot tables (the
    // last trial's results aside).
    bool samePlacement(const block_835_struct &other) const;

    uint16_t asyncAccepted = 0;
    std::vector<int16_t> clockPins;

private:
    void synchronousCore(partition_struct &partition, eqnset_struct &signal);
    void asynchronousCore(partition_struct &partition, eqnset_struct &signal);
    void clockTest(const eqn_literal_struct *equation, int16_t term, uint16_t bits);
    void resourceTests(partition_struct &partition, const eqnset_struct &signal, const prdterm_struct *pts);
    bool clockFaninPasses(partition_struct &partition, int16_t g, const eqnset_struct &signal, bool clk) const;
    void addWith(partition_struct &partition, eqnset_struct &signal, uint16_t index, bool async);
    void removeWith(partition_struct &partition, eqnset_struct &signal, bool async);
};

} // namespace vosk
