// The trial addition of a unit to a block: the synchronous and asynchronous
// trial cores with their resource, set/reset and clock tests, the retry under
// the asynchronous allocation, and the clock fan-in test. The answer is the
// block's conflict-flag word; 0 means the unit fits.
#include "fitter/core/design/pla_design.h"
#include "fitter/partition/block.h"
#include "fitter/partition/partition.h"

namespace vosk {

// Looks at the ten bits from 0x001 to 0x200; higher flags are not counted. 0x1101 therefore gives
// 2.
uint16_t block_struct::conflictCount(uint16_t flags) {
    uint16_t n = 0;
    for (uint16_t bit = 0x001; bit <= 0x200; bit = uint16_t(bit << 1))
        if (flags & bit)
            ++n;
    return n;
}

// Returns -1 when an exchange lacks macrocells, else 1. a and c give back, b and d take, and each
// counts as at most one. With none free, b = 3 alone is refused, but a = 2 and b = 3 pass.
int block_struct::macrocellExchange(int a, int b, int c, int d) const {
    return !!c + !!a + macrocellsFree < !!b + !!d ? -1 : 1;
}

// Fails only when b needs a pin and neither the block nor a supplies one.
int block_struct::ioPinExchange(int a, int b) const {
    return b && !!a + maxIoPin <= 0 ? -1 : 1;
}

// Unlike the two tests above, this one uses the full amounts, not just whether they are zero.
int block_struct::clusterExchange(int a, int b) const {
    return a + maxCluster < b ? -1 : 1;
}

// An XOR flag costs one single, but only in a record that has clusters. With none free, a leaving
// record with 1 single, clusters and the flag gives room 2; an entering one with 2 singles,
// clusters and the flag needs 3, so the answer is -1.
int block_8xx_struct::ptRecordExchange(const prdterm_struct &leaving, const prdterm_struct &entering) const {
    int room = singlesFree + leaving.singles + (leaving.clusters > 0 ? !!leaving.xorFlag : 0) - entering.singles;
    if (entering.clusters > 0 && entering.xorFlag)
        --room;
    return room < 0 ? -1 : 1;
}

void block_835_struct::initTables(const device_dbase &dbase) {
    resetTable.create(dbase.resetTermTableSize());
    setTable.create(dbase.setTermTableSize());
    clockTable.create(dbase.clockPinCount());
    clockPins.assign(dbase.clockPinCount(), -1);
}

// Empties the lists and tables and restores the full budgets from the device. The masks keep ten
// bits of the fan-in limit and six of the block index, so an index of 64 would become 0.
void block_835_struct::initLimits(partition_struct &partition, uint16_t index) {
    const device_dbase &db = *partition.dbase;
    resetTable.reset(db.resetTermTableSize());
    setTable.reset(db.setTermTableSize());
    clockTable.reset(db.clockPinCount());
    faninList.clear();
    members.clear();
    faninLimit = uint16_t(db.faninLimit() & 0x3FF);
    blockIndex = uint16_t(index & 0x3F);
    maxCluster = int16_t(db.clustersPerBlock());
    maxIoPin = int16_t(db.ioPinsPerBlock());
    macrocellsFree = int16_t(db.macrocellsPerBlock());
    // Starts equal to macrocellsFree but is a budget of its own; resourceTests checks both.
    maxSignal = int16_t(db.macrocellsPerBlock());
    singlesFree = int16_t(db.xorMacrocellsPerBlock());
    db.clockPins(clockPins);
}

// Compares limits, lists and tables. The trial results, such as conflicts, sharedFanin and
// asyncAccepted, take no part.
bool block_835_struct::samePlacement(const block_835_struct &o) const {
    return faninLimit == o.faninLimit && blockIndex == o.blockIndex && faninList == o.faninList &&
           members == o.members && maxCluster == o.maxCluster && maxIoPin == o.maxIoPin &&
           macrocellsFree == o.macrocellsFree && maxSignal == o.maxSignal && savedSignalLimit == o.savedSignalLimit &&
           savedFaninLimit == o.savedFaninLimit && savedIoPinLimit == o.savedIoPinLimit &&
           savedClusterLimit == o.savedClusterLimit &&
           singlesFree == o.singlesFree && resetTable == o.resetTable && setTable == o.setTable &&
           clockTable == o.clockTable && clockPins == o.clockPins;
}

namespace {

// A missing record counts as one without terms.
bool hasProductTerms(const eqnset_struct &u) {
    auto some = [](const prdterm_struct *r) { return r && (r->clusters != 0 || r->singles != 0); };
    return some(u.syncPts.get()) || some(u.asyncPts.get());
}

} // namespace

// A unit with a pin and an empty record needs no slot, unless it also has an input-register node
// and its pin has fan-out.
bool needsSignalSlot(const partition_struct &partition, const eqnset_struct &u, const prdterm_struct *pts) {
    return (pts && (pts->clusters != 0 || pts->singles != 0)) || u.pin == -1 ||
           (u.inputRegisterNode != -1 && partition.pinTable->fanoutCount(u.pin) > 0);
}

// Gives 0, 1 or 2: one for product terms in either record, and one more when pin, buried node and
// input-register node are all present and all have fan-out.
uint16_t macrocellsNeeded(const partition_struct &partition, const eqnset_struct &u) {
    const pinlist_struct &t = *partition.pinTable;
    const bool three = u.pin != -1 && u.buriedNode != -1 && u.inputRegisterNode != -1 && t.fanoutCount(u.pin) &&
                       t.fanoutCount(u.buriedNode) && t.fanoutCount(u.inputRegisterNode);
    return uint16_t((three ? 1 : 0) + (hasProductTerms(u) ? 1 : 0));
}

// Adds flags to conflicts and never clears any, so it must follow the set/reset step, which
// assigns the word. It also leaves the shared count in sharedFanin, which may be partial when the
// fan-in test fails.
void block_835_struct::resourceTests(partition_struct &partition, const eqnset_struct &u, const prdterm_struct *pts) {
    // Above the limit: the unit's signals plus the block's, less those shared.
    if (faninList.lacksMoreThan(*u.fanin, int(faninLimit) - int(faninList.count()), sharedFanin))
        conflicts |= kConflictFanin;
    if (u.pin != -1 && maxIoPin <= 0)
        conflicts |= kConflictOutputPin;
    if (macrocellsFree < int(macrocellsNeeded(partition, u)))
        conflicts |= kConflictBuriedRegister;
    if (needsSignalSlot(partition, u, pts) && maxSignal < 1)
        conflicts |= kConflictBuriedRegister;
    // Without a record the fan-in, pin and macrocell tests above still count.
    if (!pts)
        return;
    // An impossible record fits no block, and a failed lookup's 0 is no
    // "needs nothing".
    if (pts->impossible() || maxCluster < pts->clusters)
        conflicts |= kConflictClusters;
    if (singlesFree - pts->singles < 0)
        conflicts |= kConflictSingles;
}

// Refuses a clock in two cases: the table has no room for the term, or it already holds the
// partner pin with the partner polarity that bindClockPin worked out. Without an equation only the
// first applies.
void block_835_struct::clockTest(const eqn_literal_struct *equation, int16_t term, uint16_t bits) {
    if (!clockTable.hasRoom(term))
        conflicts |= bits;
    else if (equation && clockTable.holdsPinPolarity(equation->partner.pin, equation->partner.polarity))
        conflicts |= bits;
}

// Tests the set and reset terms first, then clocks, then resources. In both d and s, bit 1 stands
// for set and bit 2 for reset. d records a term that its own table has no room for; s comes from
// the containment tests, which are made only while partition.state is above 1.
void block_835_struct::synchronousCore(partition_struct &partition, eqnset_struct &u) {
    const int16_t set = u.term(pe_struct::kSet), reset = u.term(pe_struct::kReset);
    const bool hasSet = set != -1, hasReset = reset != -1;
    const bool searching = partition.state > 1;
    uint16_t d = 0, s = 0;
    if (hasSet && !setTable.hasRoom(set)) {
        d |= 1;
        if (searching && resetTable.empty() && setTable.holdsContaining(partition, set))
            s |= 1;
    }
    if (hasReset && !resetTable.hasRoom(reset)) {
        d |= 2;
        if (searching && setTable.empty() && resetTable.holdsContaining(partition, reset))
            s |= 2;
    }
    // Looks at the set term from the other side: the reset table holds something containing it,
    // and that table either has no room for it or must also serve the unit's own reset.
    if ((setTable.empty() || !hasReset) && searching && hasSet && resetTable.holdsContaining(partition, set) &&
        (!resetTable.hasRoom(set) || hasReset))
        s |= 1;
    if ((resetTable.empty() || !hasSet) && searching && hasReset && setTable.holdsContaining(partition, reset) &&
        (!setTable.hasRoom(reset) || hasSet))
        s |= 2;
    // A unit with neither term can still conflict, through what the block's two tables already
    // hold.
    if (!hasSet && !hasReset && searching && resetTable.idAt(0) != -1 &&
        setTable.holdsContaining(partition, resetTable.idAt(0)))
        s |= 2;
    // With iOption() false, d alone decides and s is dropped. Otherwise s takes precedence, and d
    // counts only if the opposite table has no room either: a set term refused by the set table
    // but accepted by the reset table leaves no flag.
    if (!partition.parsed->options.iOption()) {
        conflicts = d;
    } else if (s != 0) {
        conflicts = s;
    } else if (d != 0) {
        // A set or reset term may live in the other table.
        if ((hasSet && !resetTable.hasRoom(set)) || (hasReset && !setTable.hasRoom(reset)))
            conflicts = d;
    }
    // From here on flags are added, so the set/reset result above is kept.
    if (u.flags & eqnset_struct::kClocked)
        clockTest(u.clockEqns ? u.clockEqns->macrocell.get() : nullptr, u.term(pe_struct::kClock), kConflictClocks);
    // The extra flag tells a refused input-register clock from a refused register clock.
    if ((u.flags & eqnset_struct::kInputRegisterClock) && u.inputRegisterControls)
        clockTest(u.clockEqns ? u.clockEqns->inputRegister.get() : nullptr, u.inputRegisterControls->clock.term,
                  kConflictClocks | kConflictInputRegisterClock);
    resourceTests(partition, u, u.syncPts.get());
}

// Set and reset together are refused unless one of them is term 0. The register clock is not
// tested here; tryAdd deals with it.
void block_835_struct::asynchronousCore(partition_struct &partition, eqnset_struct &u) {
    const int16_t set = u.term(pe_struct::kSet), reset = u.term(pe_struct::kReset);
    if (set != -1 && reset != -1 && set != 0 && reset != 0)
        conflicts |= kConflictSet | kConflictReset;
    if ((u.flags & eqnset_struct::kInputRegisterClock) && u.inputRegisterControls)
        clockTest(u.clockEqns ? u.clockEqns->inputRegister.get() : nullptr, u.inputRegisterControls->clock.term,
                  kConflictClocks | kConflictInputRegisterClock);
    resourceTests(partition, u, u.asyncPts.get());
}

// Tells whether the source signal of clock g can still come in through the block's fan-in. No
// clock passes, and so do clocks 0 and 1 unless clk reports a clock conflict. The cast requires
// the database to be a dbase_830 or derived from it.
bool block_835_struct::clockFaninPasses(partition_struct &partition, int16_t g, const eqnset_struct &u,
                                        bool clk) const {
    if (g == -1 || ((g == 0 || g == 1) && !clk))
        return true;
    const auto &table = static_cast<const dbase_830 &>(*partition.dbase).clockTable();
    const int16_t p = table.sourceOf(uint16_t(g));
    const uint16_t shared = faninList.sharedCount(*u.fanin);
    // A block of 25 and a unit of 10 sharing 2 make 33. At a capacity of 33 no line is left, so
    // the unit or the block must already carry the source.
    const bool atCapacity = u.fanin->count() + faninList.count() - shared == partition.faninCapacity;
    return !(atCapacity && !faninList.contains(p) && !u.fanin->contains(p));
}

// A unit with a synchronous record is tried that way first, then perhaps asynchronously; one with
// just an asynchronous record goes to the second half. With neither record the conflict word is
// left as it was.
void block_835_struct::tryAdd(partition_struct &partition, eqnset_struct &u) {
    const int16_t clockTerm = u.term(pe_struct::kClock);
    const ClockTermFacts *facts = partition.clockTerm(clockTerm);
    // g is the index of the single clock behind the term, or -1; it is computed only when the
    // partition has no facts stored for the term.
    int16_t g = clockTerm == -1 ? int16_t(-1) : facts ? facts->singleClock : singleClockOf(partition, clockTerm);
    const bool plusG = partition.parsed->options.clockPinsUnroutable();
    if (u.syncPts) {
        synchronousCore(partition, u);
        // alt says whether an asynchronous retry could help. Clock, set and reset conflicts can
        // raise it; a fan-in or cluster conflict alone does not.
        bool alt = false, clk = false;
        if (conflicts & kConflictClocks) {
            clk = true;
            alt = !(conflicts & (kConflictSet | kConflictReset));
            if ((conflicts & 0x1100) == 0x1100)
                alt = false;
        }
        const bool setBit = conflicts & kConflictSet, resetBit = conflicts & kConflictReset;
        const int16_t set = u.term(pe_struct::kSet), reset = u.term(pe_struct::kReset);
        if (setBit && resetBit)
            alt = set == 0 || reset == 0;
        else if (setBit || resetBit)
            alt = true;
        // asynchronousCore refuses such a pair anyway, so the retry is ruled out here.
        if (set != -1 && reset != -1 && set != 0 && reset != 0)
            alt = false;
        if (plusG) {
            // With clock pins unroutable, a clock that would have to arrive through the fan-in
            // rules the retry out.
            if (alt && g != -1 && (((g == 0 || g == 1) && clk) || g == 2 || g == 3))
                alt = false;
        } else if (alt) {
            alt = clockFaninPasses(partition, g, u, clk);
        }
        if (conflicts != 0 && alt && u.asyncPts && u.mode == 0) {
            // asynchronousCore only adds flags, so the synchronous ones must be cleared first. If
            // the retry fails, its flags are the answer.
            resetTrial();
            asynchronousCore(partition, u);
            if (conflicts == 0)
                asyncAccepted = 1;
        }
        return;
    }
    if (!u.asyncPts)
        return;
    // c2 means that the clock must come in through the fan-in: for clocks 2 and 3, or when a
    // global clock finds no room and its partner is already in use.
    bool c2 = false;
    if (g == 2 || g == 3) {
        c2 = true;
    } else if (g != -1 && (u.flags & eqnset_struct::kClocked) && u.control->nonGlobalClock == 0 &&
               !clockTable.hasRoom(clockTerm) && u.clockEqns && u.clockEqns->macrocell) {
        const eqn_literal_struct &e = *u.clockEqns->macrocell;
        // A device with fewer clock pins reads -1 here.
        const int16_t pin1 = clockPins.size() > 1 ? clockPins[1] : -1;
        const int16_t pin2 = clockPins.size() > 2 ? clockPins[2] : -1;
        if (e.rhs.pin != pin1 && e.rhs.pin != pin2 && clockTable.holdsPinPolarity(e.partner.pin, e.partner.polarity))
            c2 = true;
    }
    // These flags survive asynchronousCore, so acceptance below also depends on the clock.
    if (plusG && c2)
        conflicts |= kConflictClocks;
    else if (c2 && !clockFaninPasses(partition, g, u, false))
        conflicts |= kConflictFanin;
    asynchronousCore(partition, u);
    if (conflicts == 0) {
        asyncAccepted = 1;
        // Done only after acceptance, so a refused trial adds no clock signal to the fan-in.
        if (clockTerm != -1)
            addClockFanin(partition, u, clockTerm, c2);
    }
}

} // namespace vosk
