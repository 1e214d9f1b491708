// The block partitioner's state and result for one run: the device database,
// the blocks and their backups, the pin/node table and the signal table, with
// the search's counters and flags. The driver owns one record per run; the
// engine's feedback, the export and the report read it. Everything the
// partitioner keeps across calls lives here, so one process can partition
// several designs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fitter/partition/block.h"
#include "fitter/partition/device_dbase.h"
#include "fitter/partition/pin_table.h"
#include "fitter/partition/signal_table.h"

namespace vosk {

class logicalDsgn;
class PLAdsgn;
class device;
class nam_list;

// The keys the search reads between passes: -1 none, 27 Esc, 3 Ctrl+C,
// anything else another key.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual int poll() = 0;
};

// Raised by a consistency stop (messages 8001 and 8005): the run ends at once.
struct PartitionStop {};

// Results of the entry operation beside 0 (every unit has a block) and 1
// (partitioning failed).
inline constexpr int16_t kPartitionStopped = -1; // a consistency stop: the run ends with 255

struct partition_struct {
    enum Phase : uint16_t { kPhase0 = 0, kFaninPhase = 4, kFaninPhase2 = 5, kBurNodePhase = 6 };
    enum State : uint16_t { kNew = 0, kPlacingFixed = 1, kSearching = 2, kPartitioned = 3 };

    partition_struct() = default;
    ~partition_struct();
    partition_struct(const partition_struct &) = delete;
    partition_struct &operator=(const partition_struct &) = delete;

    // The device-dependent set-up; no tables built yet.
    void setUp(logicalDsgn &normalized);
    void countPlacementObjects();
    // Setup and both table builds, as the first call of a run does them;
    // throws PartitionStop after message 8005.
    void buildTables(logicalDsgn &normalized);
    // Setup, both builds and the fixed-block check; kPartitionStopped after
    // a consistency stop, else 0.
    int16_t prepare(logicalDsgn &normalized);
    // Throws PartitionStop (after message 8001) when the fixed blocks disagree.
    void checkFixedBlocks();

    // The entry of every partitioning attempt: 0 every unit has a block, 1
    // partitioning failed, kPartitionStopped after a consistency stop.
    int16_t partitionDesign(logicalDsgn &normalized);
    int16_t startPartitioning();
    int16_t runPartitioning();
    int16_t greedyPass();
    int16_t placeFixedSignals();
    void setBlockLimits();
    void trialAllBlocks(eqnset_struct &unit);
    int16_t chooseBlock() const;
    // The facts of a clock term (clockTermFacts), worked out at its first
    // question; null for a damaged term, whose walks report each time.
    const ClockTermFacts *clockTerm(int16_t term) {
        if (term >= 0 && size_t(term) < clockTermState_.size() && clockTermState_[size_t(term)] == 1)
            return &clockTerms_[size_t(term)];
        return lookUpClockTerm(term);
    }
    int16_t breakTie(int16_t choice, int16_t candidate) const;
    int16_t placeInBestBlock(eqnset_struct &unit, uint16_t index);
    int16_t tryAddToBlock(uint16_t block, eqnset_struct &unit, uint16_t index);
    int16_t moveOrSwap(uint16_t index);
    void clearMarks();
    // One progress dot; twenty a line.
    void progressDot();
    void recomputePriorities();
    uint16_t addGndSetReset();
    void listUnpartitioned(uint16_t index);
    // Raises the failing unit at index ahead of the nearest earlier unit not
    // yet passed; false when there is none.
    bool raiseAhead(uint16_t index);
    // The block-limits file: 1 when it was found and read (step 2 of the
    // limits step), 0 when the design has none.
    int readLimitsFile();

    // The debug dumps; nothing at debug level 0.
    void writeEqnPla() const;
    void writePartPla() const;

    // Sorts the signal table and keeps the place of every unit by identity.
    void sortSignals();
    uint16_t positionOf(uint16_t unitId) const { return positionOfId_[unitId]; }
    eqnset_struct &unitById(uint16_t unitId) { return signals->unit(positionOfId_[unitId]); }

    // Moves and swaps for a unit that fits nowhere; the fan-in reduction and
    // the rebalancing swaps after a complete pass.
    void fillBlockOrder();
    int16_t moveSignals(uint16_t failing);
    // A placed unit's trial in every block, for a move.
    void trialForMove(eqnset_struct &unit);
    void reduceFanins();
    int16_t relocateForFanin(uint16_t unitId, uint16_t block);
    int16_t swapSignals(uint16_t failing);
    int16_t swapPair(uint16_t failing, uint16_t p, uint16_t P, uint16_t q, uint16_t Q);
    void rebalanceSwaps();
    void rebalancePair(uint16_t p, uint16_t P, uint16_t q, uint16_t Q);
    // A test seam: the search without moves or without swaps.
    bool movesEnabled = true;
    bool swapsEnabled = true;

    // The fan-in overflow report for signal s on a full list of capacity k;
    // contents, when given, are listed (the member list passes none).
    void reportListOverflow(int16_t s, uint16_t capacity, const std::vector<int16_t> *contents);
    // Appends with the overflow report; the position or -1.
    int16_t appendReported(nam_list &list, int16_t value);
    // The letter of a block index for the log, '?' when it is no block.
    char blockLetter(int16_t block) const;
    // Sets the abort bit of the design's status word (internal faults).
    void setAbort();
    // Conflict bits of every block (the analysis marks impossible units).
    void flagAllBlocks(uint16_t bits);
    void flagBlock(int16_t block, uint16_t bits);

    // Flag word.
    uint16_t blockCount = 0;
    bool feedbackPresent = false;
    bool limitsFileApplied = false;
    bool limitsFileAnnounced = false; // 8012 (or 8008) is issued once per run
    bool gndSetResetMode = false;
    uint16_t phase = kPhase0;
    uint16_t nodeObjectCount = 0;
    uint16_t pinObjectCount = 0;
    uint16_t bestReached = 0;
    uint16_t currentReached = 0;
    uint16_t maxReached = 0;
    bool faninGrew = false;
    int16_t failingSignal = -1;
    int16_t currentBlock = -1;
    uint16_t state = kNew;
    uint16_t placedCount = 0;
    uint16_t typeWeightLow = 5000;
    uint16_t typeWeightHigh = 10000;
    uint16_t pinWeight = 2500;
    uint16_t faninWeight = 10;

    logicalDsgn *design = nullptr; // not owned
    PLAdsgn *parsed = nullptr;     // the normalized design's parsed design
    const device *dev = nullptr;
    std::unique_ptr<pinlist_struct> pinTable;
    std::unique_ptr<device_dbase> dbase;
    std::unique_ptr<eqntbl_struct> signals;
    std::vector<block_835_struct> blocks; // block order = index order
    std::vector<block_835_struct> afterFixedBackup;
    std::vector<block_835_struct> bestBackup;
    struct BlockOrderEntry {
        int16_t key = 0;
        uint16_t block = 0;
    };
    std::vector<BlockOrderEntry> blockOrder;

    // The capacity of every list of nominal capacity 34: 34, or 33 for the
    // VOSK755, VOSK835 and VOSK845.
    uint16_t faninCapacity = 34;
    // The export's clock use: by block and global-clock index the clock's
    // source and its polarity code (-1 not seen). Every export starts afresh.
    int16_t exportClockSources[16][4];
    int16_t exportClockPolarity[16][4];

    // Once-per-run state of the search.
    bool backupsCreated = false;
    bool eqnPlaWritten = false;
    bool gndModeUsed = false;
    int16_t savedFailingSignal = -1;
    uint16_t dotCount = 0; // progress dots on the current log line
    // Where the search reads keys (Esc, Ctrl+C) between passes; null: none.
    KeySource *keys = nullptr;

private:
    // Exchanges p of P and q of Q; with a failing unit (index >= 0) tries it
    // in both blocks. Keeps the exchange when it placed the unit (1) or did
    // not raise the measure (the sum of the two fan-in counts, or the larger
    // with larger set); else undoes it from a snapshot.
    int16_t exchange(uint16_t p, uint16_t P, uint16_t q, uint16_t Q, int16_t failing, bool larger);
    // Whether v's trial in the block ends with its fan-in test once u, a
    // member, has left it by one of its records: then that test alone, asked
    // beforehand, can refuse an exchange.
    bool faninDecides(uint16_t block, const eqnset_struct &u, const eqnset_struct &v) const;
    template <class F> bool forEachExchange(const std::vector<uint16_t> &order, F f);
    // During a cycle of moveOrSwap: a kept change of a block, whose state
    // before it is given; the first one of each block is saved for the
    // cycle's end. Nothing outside a cycle.
    void keepChange(uint16_t block, const block_835_struct &before);

    std::vector<uint16_t> positionOfId_;
    block_835_struct scratch_[2]; // snapshots of exchanges and relocations, reused
    // The units as the exchange walk reads them, by identity.
    struct WalkUnit {
        const nam_list *fanin = nullptr;
        bool sync = false, async = false; // has the record
        bool growsByOne = false;          // its first add brings at most one clock signal
        // As faninDecides: the fan-in test decides a trial the unit's going
        // from a block (as the member e) makes, and one it makes itself.
        bool leavesDecided(const memberList::Entry &e) const { return sync || (async && e.async); }
        bool joinsDecided() const { return sync || async; }
    };
    std::vector<WalkUnit> walkUnits_;
    // Whether the walk asks the fan-in tests ahead of its exchanges.
    struct FaninTests {
        static constexpr uint32_t kTrial = 64;
        bool on = true;
        uint32_t asked = 0, refused = 0;
        void note(bool refusedNow) {
            refused += refusedNow;
            if (++asked == kTrial)
                on = refused * 4 >= asked;
        }
    };
    FaninTests faninTests_;
    // An exchange's first block without its unit; the unit joining the second.
    FaninAfterLeaving leavingP_;
    FaninJoining joiningQ_;
    const ClockTermFacts *lookUpClockTerm(int16_t term);
    std::vector<ClockTermFacts> clockTerms_;
    std::vector<uint8_t> clockTermState_; // by term: 0 not asked yet, 1 known, 2 damaged
    // The cycle's kept changes and the blocks as it found them.
    bool cycleOpen_ = false;
    uint32_t cycleChanges_ = 0;
    std::vector<block_835_struct> cycleStart_;
    std::vector<uint8_t> cycleSaved_;
};

// The name of "eqn.pla" in the work directory.
inline constexpr const char *kEqnPlaName = "eqn.pla";
inline constexpr const char *kPartPlaName = "part.pla";

} // namespace vosk
