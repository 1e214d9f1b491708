// A logic block as the partitioner fills it: what it still has free
// (clusters, I/O pins, macrocells, signal slots, single product terms,
// fan-in inputs), the set, reset and clock terms it carries, its members,
// and the conflict flags of the last trial. A block object is a plain value:
// copying one (into a backup and back) copies its whole state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fitter/partition/name_list.h"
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
// one step (the trials and exchanges ask these millions of times). Every
// change gives it a new version (nextListVersion).
class in_nam_list {
public:
    void clear() {
        std::fill(uses_.begin(), uses_.end(), uint16_t(0));
        count_ = 0;
        version_ = nextListVersion();
    }
    uint16_t count() const { return count_; }
    uint64_t version() const { return version_; }
    // A new entry or one more use for each signal; a signal refused (after
    // the overflow report, when the list holds faninCapacity entries) is
    // left out.
    void addUses(partition_struct &partition, std::span<const int16_t> signals);
    // One use less for each signal; an entry whose uses reach 0 goes.
    void removeUses(std::span<const int16_t> signals);
    bool contains(int16_t signal) const {
        return signal >= 0 && size_t(signal) < uses_.size() && uses_[size_t(signal)] != 0;
    }
    uint16_t usesOf(int16_t signal) const { return contains(signal) ? uses_[size_t(signal)] : uint16_t(0); }
    uint16_t sharedCount(const nam_list &unitFanin) const;
    // Whether more than `room` of the unit's signals are missing from the
    // list. shared gets how many it holds; where the answer is yes, only
    // those counted before the answer was known (the trials use the count
    // of an accepting block alone, and most of theirs refuse).
    bool lacksMoreThan(const nam_list &unitFanin, int room, uint16_t &shared) const;
    // Kept in signal order by every change.
    void sort() {}
    // The signals in ascending order.
    std::vector<int16_t> signals() const;

    bool operator==(const in_nam_list &other) const;

private:
    bool addUse(partition_struct &partition, int16_t signal);

    std::vector<uint16_t> uses_; // by pin/node index
    uint16_t count_ = 0;
    uint64_t version_ = nextListVersion();
};

// The trial's fan-in test for a unit v entering a block that a member u
// leaves, asked before either happens: u's first `released` fan-in signals
// give up one use each, then v's trial counts its own signals, plus the
// block's after, less what they share. Above the block's limit, v cannot
// join. An exchange walk asks it of one leaving unit and many entering ones
// (FaninAfterLeaving) and of one entering unit and many leaving ones
// (FaninJoining); each keeps what it worked out while the lists keep their
// versions. Bounds come first: what v brings that the block does not hold
// now is a floor of what it brings then, and u's going adds as much room.

class FaninAfterLeaving {
public:
    // keys: the entering units are named below it.
    void keys(size_t n) {
        if (outside_.size() < n)
            outside_.resize(n);
    }
    bool exceeds(const in_nam_list &list, const nam_list &leaving, size_t released, uint16_t key,
                 const nam_list &entering, int limit) {
        const int out = outside(key, list, entering);
        if (out <= limit - list.count())
            return false;
        const int room = roomAfter(list, leaving, released, limit);
        if (out > room)
            return true;
        // What it brings then: the signals the block lacks and those that go.
        const uint8_t *gone = gone_.data();
        int fresh = 0;
        for (int16_t s : entering.items()) {
            const uint16_t uses = list.usesOf(s);
            fresh += uses == 0 || (uses == 1 && gone[uint16_t(s)]);
            if (fresh > room)
                return true;
        }
        return false;
    }

    // The entering unit's signals the block does not hold now: if they are
    // more than roomAfter, it cannot join.
    int outside(uint16_t key, const in_nam_list &list, const nam_list &entering) {
        Outside &o = outside_[key];
        if (o.listVersion != list.version() || o.enteringVersion != entering.version()) {
            o.listVersion = list.version();
            o.enteringVersion = entering.version();
            o.count = entering.count() - list.sharedCount(entering);
        }
        return o.count;
    }
    // How many new signals the block can take once the leaving unit is gone.
    int roomAfter(const in_nam_list &list, const nam_list &leaving, size_t released, int limit) {
        if (list_ != &list || listVersion_ != list.version() || leaving_ != &leaving ||
            leavingVersion_ != leaving.version() || released_ != released)
            workOut(list, leaving, released);
        return limit - after_;
    }

private:
    void workOut(const in_nam_list &list, const nam_list &leaving, size_t released);

    const in_nam_list *list_ = nullptr;
    const nam_list *leaving_ = nullptr;
    uint64_t listVersion_ = 0, leavingVersion_ = 0;
    size_t released_ = 0;
    int after_ = 0; // the block's count once the leaving unit is gone
    // By pin/node index as unsigned 16-bit (every value a list may hold, so
    // that the test reads it unchecked; sized at the first use, so that a
    // design without exchanges never touches it): 1 for the signals that go
    // with the leaving unit, their one use its own.
    std::vector<uint8_t> gone_;
    std::vector<int16_t> marked_; // the indexes set in gone_
    // By key: the entering unit's signals the list does not hold.
    struct Outside {
        uint64_t listVersion = 0, enteringVersion = 0;
        int count = 0;
    };
    std::vector<Outside> outside_;
};

class FaninJoining {
public:
    // block numbers the blocks below `blocks`; keys name the leaving units
    // below n.
    void keys(size_t n) {
        if (own_.size() < n)
            own_.resize(n);
    }
    bool exceeds(size_t blocks, size_t block, const in_nam_list &list, const nam_list &leaving, size_t released,
                 const nam_list &entering, int limit);
    // How many signals must vanish from the block for the entering unit to
    // join it, over what it shares with them: 0 or less, it joins as the
    // block is. A leaving unit whose ownSignals are fewer cannot make room
    // (exceeds, with all its signals released).
    int shortfall(size_t blocks, size_t block, const in_nam_list &list, const nam_list &entering, int limit) {
        return entering.count() - held(blocks, block, list, entering) + list.count() - limit;
    }
    // The leaving unit's signals that it alone uses in the block.
    int ownSignals(uint16_t key, const in_nam_list &list, const nam_list &leaving) {
        Own &o = own_[key];
        if (o.listVersion != list.version() || o.leavingVersion != leaving.version()) {
            o.listVersion = list.version();
            o.leavingVersion = leaving.version();
            o.count = 0;
            for (int16_t s : leaving.items())
                o.count += list.usesOf(s) == 1;
        }
        return o.count;
    }

private:
    // The entering unit's signals the block holds now.
    int held(size_t blocks, size_t block, const in_nam_list &list, const nam_list &entering);

    const nam_list *entering_ = nullptr;
    uint64_t enteringVersion_ = 0;
    bool marked_ = false;
    std::vector<uint8_t> joins_;  // 1 for the entering signals, as gone_
    std::vector<int16_t> joined_; // the indexes set in joins_
    // By block: the list version and how many of the unit's signals it holds.
    std::vector<uint64_t> heldVersion_;
    std::vector<int> held_;
    // By key: the leaving unit's own signals in the list.
    struct Own {
        uint64_t listVersion = 0, leavingVersion = 0;
        int count = 0;
    };
    std::vector<Own> own_;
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
