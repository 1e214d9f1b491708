// The engine's model of one logic block: its macrocell slots with their
// cluster data, its input-multiplexer groups, the lines from the switch
// matrix, the output routing tables, the block's two signal lists and the
// records of its alternative search. The block section of the device routing
// data fills it; placement and routing then work in it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fitter/placeroute/records/signal_records.h"

namespace vosk {

class DevScanner;
class PlaceRouteEngine;
class PLD_BLK;
class VOSK_Device;
struct Sig_Mux_Type;

// One macrocell of a block. The numbers from the file stay through every
// reset; the allocation and placement fields are reset.
struct MacrocellSlot {
    EqSignal *signal = nullptr; // the signal placed on the macrocell
    int16_t reachIndex = 0;     // steering pattern (reach list) of the macrocell
    int16_t clusterPts = 0;     // terms of the cluster for a synchronous signal (or an empty slot)
    int16_t clusterPtsAlt = 0;  // terms of the cluster for an asynchronous signal
    int16_t cluster2Pts = 0;    // terms of the macrocell's XOR group
    int16_t clusterOwner1 = -1; // macrocell whose signal uses this cluster, -1 free
    int16_t clusterOwner2 = -1; // macrocell whose signal uses the XOR group, -1 free
    int16_t xorAsLogic = 0;     // 1: the XOR group serves as logic terms
    int16_t xorAdded = 0;       // with xorAsLogic: 1 added to the owner's cluster, 0 a small signal's only terms
    std::array<int16_t, 4> settled{-1, -1, 0, 0}; // the four fields above as last settled
    std::array<int16_t, 4> saved{-1, -1, 0, 0};   // the four fields above when an allocation started
    int16_t ioPosition = 0;                       // the file's fifth number: the I/O position the macrocell belongs to
    int16_t pairPlace = 0;                        // the file's sixth number: its place in that position's pair
    std::array<int16_t, 3> work3{0, 0, 0};
    int16_t outputClass = -1;   // output-switch list of the pins it can drive; -1 buried
    int16_t pin = -1;           // device pin record driven by the macrocell, -1 none
    int16_t regPin = -1;        // local I/O pin whose input register this macrocell is (after -200)
    int16_t regCell = -1;       // macrocell holding the input register of this macrocell's pin (after -201)
    int16_t feedbackGroup = -1; // input-multiplexer group the feedback enters
    std::array<int16_t, 2> work2{0, 0};
    std::array<int16_t, 5> work5{-1, -1, -1, -1, -1};
    // Snapshot copies: signal, cluster owner, XOR owner, XOR-as-logic, added, output pin.
    EqSignal *snapSignal = nullptr;
    std::array<int16_t, 5> snap{-1, -1, 0, 0, -1};

    void read(DevScanner &scanner);
    void reset();
};

// One cluster allocation request: what a signal on a macrocell still needs.
struct ClusterRequest {
    EqSignal *signal = nullptr;
    int16_t current = 0;    // cluster under consideration (macrocell index)
    int16_t pattern = 0;    // steering pattern index
    int16_t cursor = 0;     // position in the pattern's offset list
    int16_t macrocell = 0;  // the request's macrocell
    int16_t listLength = 0; // length of the offset list
    int16_t ptsNeeded = 0;
    int16_t ptsMissing = 0; // below 0: surplus
    int16_t xorNeeded = 0;
    int16_t xorMissing = 0;
    ClusterRequest *next = nullptr;
};

// One input-multiplexer group: entries (ports) that each select one of the
// group's inputs under the configuration in use.
class Input_Matrix {
public:
    explicit Input_Matrix(EngineReporter &reporter);

    int16_t block = -1;
    int16_t state = 2;              // 2 not configured, 1 usable configurations found
    int16_t entryCount = 0;         // ports of the group
    int16_t option = 0;             // index into optionColumns of the configuration in use
    std::vector<Int_Array> choices; // per entry: its input under each configuration column
    Int_Array entryList;            // one number per entry, from the file
    Int_Array entryUse;             // per entry: 0 free
    Int_Array inputs;               // the inputs the group can select (below 8000 feedback, 8000+ pins)
    Int_Array inputUse;             // per input: 1 in use
    Int_Array optionColumns;        // usable configuration columns, -1 each at first
    int16_t auxNumber = 0;          // the file's second number of the group

    void read(DevScanner &scanner);
    void reset() {
        state = 2;
        option = 0;
    }

    // The configurations under which every input in use whose signal has
    // fan-out lies on a port, written into optionColumns in increasing order
    // (state 1 when there is one); -1 when no input is in use.
    int16_t possibleConfigurations(VOSK_Device &device, const PLD_BLK &owner);
    // The largest number of ports carrying one kind of input (10 macrocell
    // feedbacks, 11 pins, 12 input registers) under one configuration.
    int16_t maxInputsOfKind(int kind, int ioPinsPerBlock);
    // The signal an input number carries (none: null).
    EqSignal *signalOnInput(int input, VOSK_Device &device, const PLD_BLK &owner);
    // Whether an odd number of the record's inputs carry signals that feed the block.
    int16_t feedsBlock(VOSK_Device &device, int block);
    // Global port of the input under the configuration at the cursor: (block
    // number x records per block + record) x ports + port; -1 none.
    static int16_t portIndex(PLD_BLK &owner, int record, int input, int blockNumber);
    // The record's rows of the detail report's input-multiplexer table.
    void writeListing(std::string &out, int index, VOSK_Device &device, const PLD_BLK &owner);
    // The record in the debug dump form.
    void dumpListing(std::string &out, VOSK_Device &device, const PLD_BLK &owner);

private:
    EngineReporter *reporter_;
};

// The record of one block's alternative assignments: per attempt the signal
// index given to each macrocell.
struct GA_pop {
    int32_t size = 0;
    std::vector<std::vector<int16_t>> attempts;
    int16_t current = -1;
};

// Per-term record of the output-enable assignment.
struct PR_partition_data {
    explicit PR_partition_data(EngineReporter &reporter) : candidates(reporter) {}
    std::array<int16_t, 3> index{-1, -1, -1}; // the third: the term's slot list index
    int16_t word = 0;
    Cnd_List candidates;
};

// An output-enable arrangement of a block (built by the output-enable module).
struct OeArrangement {
    int16_t termsInUse = 0;
    int16_t slotCount = 0;
    std::vector<Int_Array> slotCells; // per slot: the macrocells it can serve
    std::vector<Int_Array> cellSlots; // per macrocell: the slots it can use
};

// The block's routing arrays among its line tables, one entry per signal
// slot (or per line for the line-indexed ones), -1 none.
enum RoutingArray : int {
    ROUTE_INDEX = 0,      // per slot: its entry of the IMX candidate table
    ALT_USE = 1,          // per slot: above 0 the slot may take its further candidates too
    LINE_SIGNAL = 2,      // per line: the slot routed on it
    SIGNAL_LINE = 3,      // per slot: its line
    SAVED_LINE = 4,       // per slot: its line when the augmenting search began
    LINE_PARENT = 5,      // per line: the slot that reached it in the augmenting search
    BEST_SIGNAL_LINE = 6, // SIGNAL_LINE of the best routing
    BEST_LINE_SIGNAL = 7, // LINE_SIGNAL of the best routing
};

// Signal lists of a block.
enum BlockList : int {
    OWN_SIGNALS = 30,   // signals placed in the block
    INPUT_SIGNALS = 31, // signals that are inputs of the block
};

class PLD_BLK {
public:
    explicit PLD_BLK(PlaceRouteEngine &engine);
    PLD_BLK(PLD_BLK &&) = default;
    PLD_BLK &operator=(PLD_BLK &&) = delete;

    int32_t blockId = 0;
    std::vector<Int_Array> reachLists; // steering patterns: offsets of the clusters a macrocell reaches
    std::vector<MacrocellSlot> macrocells;
    int16_t muxType = -1; // input-multiplexer type and IMX candidate table of the block
    std::vector<Input_Matrix> imx;
    std::vector<EqSignal *> ownSignals;   // list 30, in list order
    std::vector<EqSignal *> inputSignals; // list 31, in list order
    std::vector<EqSignal *> lineSignals;  // per array input line: its signal, null free
    int16_t lineSignalCount = 0;
    int16_t ownSignalCount = 0;
    int16_t lineCount = 0;                          // array input lines (signals the input multiplexers take)
    std::array<std::vector<int16_t>, 8> lineTables; // per line, -1 free; the first six are index lists 100-105
    int16_t unroutedCount = -1;                     // signals the last routing left unrouted, -1 none yet
    int16_t bestUnrouted = -1;                      // the lowest such number since resetRouting, -1 none
    int64_t routingCounter = 0;                     // routings that left a signal unrouted (64-bit: long searches)
    std::vector<uint32_t> indexStamps; // routeBlock's scratch: per table entry the routing that took it last
    uint32_t stamp = 0;
    // The matching is a function of the routing indices alone: while
    // matchKept, LINE_SIGNAL and SIGNAL_LINE are what matchSignals gave for
    // the indices in ROUTE_INDEX, matchedCount left unrouted, and it said
    // nothing; a routing on the same indices keeps them.
    bool matchKept = false;
    int16_t matchedCount = 0;
    // Within a routing pass (matchingDeferred) a changed block's count may
    // come from its last matching, which then is a maximum matching for the
    // indices (matchValid) but not matchSignals' own; the pass settles it.
    bool matchingDeferred = false;
    bool matchValid = false;
    bool routingQuiet = false;       // the last routeBlock left a matching for its indices and said nothing
    // rematchSignals' witnesses: per slot the slots and lines its failed search reached.
    struct Witness {
        uint64_t slots = 0, lines = 0;
    };
    std::vector<Witness> blockedBy;
    const Sig_Mux_Type *fittedTable = nullptr; // the table tableFits was found for
    bool tableFits = false;
    std::vector<int16_t> previousIndex; // routeBlock's scratch: ROUTE_INDEX before it
    std::vector<int16_t> slotLimits;    // matchSignals' scratch: per slot the candidates it may try
    std::vector<uint64_t> slotLines;    // the lines of those candidates, as bits (lines past 64 left out)
    int16_t outputSet = 0;
    int16_t outputCount = 0;
    std::array<std::vector<int16_t>, 6> outputTables; // the pin assignment's working tables, -1 free
    int16_t outputRouting = 0;                        // output-table selector
    int16_t ptSlack = 0;
    std::vector<ClusterRequest> clusterRequests; // per macrocell
    // The chain of the one-signal allocation, as a stack (head last); it never
    // holds a macrocell twice, so its capacity stays at the macrocell count.
    std::vector<ClusterRequest> clusterChain;
    int64_t chainBoundHits = 0; // one-signal allocations ended by the push bound
    // The last problems the complete arrangement search found no arrangement
    // for (its answer is the same every time it is asked one again).
    std::vector<std::string> unarrangeable;
    int16_t searchState = 2; // 2 alternative search off, 1 on
    int16_t packFlag = 0;
    int16_t gaCountdownStart = 10, gaCountdown = 10;
    std::vector<EqSignal *> signalOrder; // per macrocell: the alternative search's order
    std::vector<int16_t> cellMark;       // per macrocell
    std::vector<int16_t> assignment;     // per signalOrder entry: its macrocell, -1 none
    int16_t orderSection = -1;
    GA_pop gaPop;
    bool hasGaPop = false;
    int16_t oeIndex = -1; // output-enable data set of the block, -1 none
    std::vector<PR_partition_data> partitionData;
    int16_t oeTermLimit = -1;
    int16_t oeArrangementCount = -1;
    std::vector<OeArrangement> oeArrangements;
    std::vector<EqSignal *> savedSignals; // per macrocell
    std::vector<int16_t> oeSlotTerm;      // per output-enable slot: its term, -1 free
    std::vector<int16_t> oeSlotAux;
    std::vector<int16_t> oeSlotUse;
    int16_t maxListLength = 1;
    int64_t placementAttempts = 0; // 64-bit, as the device counters
    int16_t inputRegisters = 0;    // 1: the block's input registers enter through macrocell nodes
    int16_t blockIndex = -1;

    PlaceRouteEngine &engine() const { return *engine_; }
    int macrocellCount() const { return static_cast<int>(macrocells.size()); }
    // The signals that feed the block's logic array and their number.
    const std::vector<EqSignal *> &signals(int16_t &count) const {
        count = lineSignalCount;
        return lineSignals;
    }
    int imxCount() const { return static_cast<int>(imx.size()); }
    int listCount() const { return static_cast<int>(reachLists.size()); }

    // Reads the block's section of the device routing data, then resets it.
    void read(DevScanner &scanner, int16_t index);
    // Sizes the alternative-search record: count attempts of words entries.
    void sizeGaPop(int32_t count, int32_t words);

    // Puts the signal at the front of list 30 or 31.
    void push(int code, EqSignal *signal);
    // Reverses list 30 or 31 and gives its length.
    int16_t reverse(int code);
    void clearList(int code);
    std::vector<EqSignal *> *list(int code);

    void setBlockValue(int code, int16_t value);
    int16_t info(int kind, int macrocell);

    // The block reset: placement tables, candidate marks, per-line arrays,
    // both signal lists and every slot.
    void resetTables();
    // Every group's entry and input use cleared and its option columns -1.
    void resetImx();
    // The unrouted and best counts and both best assignments to -1.
    void resetRouting();
    // Takes the signal off the macrocell and gives back the clusters that
    // the macrocells of its reach had steered to it.
    void releaseClusters(int slot, const EqSignal *expected);

    static void fill(std::vector<int16_t> &words, int16_t value) { words.assign(words.size(), value); }

    // The block's input list (31) into the line signal array, in list order,
    // up to the input-line capacity.
    void fillSignalArray();
    // The block's signal table for the block placement: signalOrder sorted,
    // unsortedOrder in list order, orderSection the first single-cluster entry.
    void sortSignals(int index);
    // Debug listing of the own signals' candidate lists.
    std::string dumpCandidates(int index) const;
    // After a routing that left signals of the block unrouted: the signal
    // whose placement the search should change next, one that holds a
    // first-choice line of the first unrouted signal and can still move;
    // else none (mode 1) or the unrouted signal itself (mode 0).
    void chooseHintSignal(EqSignal *&hint, Sig_Mux_Type &table, int mode);

    // Output-enable queries and assignment.
    int16_t oeInfo(int kind);
    int16_t assignOeSlots(int mode);
    void assignOutputEnables(int index);
    int16_t oeRequired = 0; // distinct output-enable equations the block needs

    int16_t imxEntryTotal() const;
    // The line table of code 100 to 105 and its length; null for another code.
    const std::vector<int16_t> *indexList(int code, int16_t &length);
    // Sets or clears the use flag of one multiplexer input: kind 20 a pin or
    // input-register input (index: position, or position + I/O pins per
    // block) of the group given, 21 a macrocell's feedback (index: the
    // macrocell) of the slot's feedback group.
    void useImxInput(int kind, int set, int index, int group, int ioPinsPerBlock);
    // 1 when another group than the excluded one has the input free.
    int16_t otherImxInputFree(int excluded, int input);
    // 1 when every macrocell with a signal but the skipped one gathers its
    // product terms; 0 with the first failing macrocell.
    int16_t steeringSufficient(int16_t &failing, int skip);

    // Block placement: every own signal gets its candidate macrocells and
    // takes the first on which its clusters can be allocated. 1 the block is
    // complete, 0 a signal failed (failed names it), 2 the block cannot hold
    // its signals. excluded: a macrocell the search keeps free, -1 none.
    int16_t placeSignals(int index, int excluded, EqSignal *&failed);
    // The verdict that the block cannot hold its signals (2), unless the
    // complete arrangement search places them all (1).
    int16_t cannotHold(int excluded, EqSignal *&failed);
    // Where the block placement gives up: every signal of the block on a
    // macrocell found by the complete arrangement search, with its clusters
    // and an assignment of pins behind it, each signal's candidate list that
    // one macrocell; false, with the block as it was, when there is none.
    bool arrangeSignals(int excluded);
    // Trial allocation: mode 0 keeps the signal on the slot, 1 undoes it at
    // once, 2 keeps the allocation without filling the slot.
    int16_t tryClusters(EqSignal *signal, int macrocell, int mode);
    // The signal on the macrocell with its clusters and output-enable slot;
    // false, with the block as before, when either does not fit.
    bool takeMacrocell(EqSignal *signal, int macrocell);
    // Takes the signal off the macrocell's pin (mode 0), and off the
    // macrocell with its clusters and output-enable slot (mode 1).
    void removeSignal(EqSignal *signal, int macrocell, int mode);
    int16_t admissible(const EqSignal *signal, int macrocell, const Int_Array *pinClass, int16_t regCell);
    // The driving macrocells of the signal's fixed pin (null without one) and the pin's register cell.
    const Int_Array *pinConstraint(const EqSignal *signal, int index, int16_t &regCell);
    int16_t reachesPin(const EqSignal *signal, int macrocell, int index);
    // Codes 26 test, 27 take, 28 give back the signal's output-enable slot on the macrocell.
    int16_t oeSlot(const EqSignal *signal, int macrocell, int code);
    int16_t inputRegisterMacrocell(const EqSignal *signal, int macrocell);
    void resourceFigures(const std::vector<EqSignal *> &list, int &pts, int &xors, int mode);
    // The spare product terms of the block (ptSlack, packFlag).
    void productTermSlack();

    // Pin assignment: the block's output macrocells to its I/O pins; 1 every
    // output has a pin and every free position a macrocell to route to it, 0
    // not so, 2 the block has no signals.
    int16_t assignNodesToPins();
    // After the pin assignment's first entries: every I/O position that no
    // output drives gets a macrocell that drives no pin (outputs without a
    // fixed pin move where that is needed); false when none can.
    bool completeFreePositions(int entries);
    // The macrocell drives the device pin record.
    void assignPin(int macrocell, int pinRecord);
    std::string writeAssignment(int index) const;
    // Pins the block needs (in: its restricted inputs); true when they fit.
    bool checkPinCapacity(int16_t &count);

    // The bounded alternative search: when the block placement keeps
    // failing on a block that should fit, every signal is assigned at once
    // in signalOrder, rotated before each new attempt. 1 when it rewrote the
    // block's own-signal list (the block is then placed again), else 0.
    int16_t alternativeSearch(int index);
    // One run: 0 not run or no attempt left, 1 every signal has a
    // macrocell, 2 signals were left without one.
    int16_t runAlternative(int index);
    int16_t rotateAndAttempt(int index, int attempt);
    int16_t attemptAssignment(int index, int attempt);
    // The attempt's passes: free macrocells whose own cluster serves a
    // neighbour take signals that their capacity covers; unassigned signals
    // take a placed signal's macrocell when that one can move to a free one.
    void fillPass(int index, int attempt);
    void swapPass(int index, int attempt);
    // Rewrites the own-signal list and the device's signal array in the
    // order of the current placement, every signal of the block left
    // unplaced (mode 0), or in the order of savedSignals (mode 1).
    void adoptAssignment(int index, int mode);
    // Code 25: the attempt record's current attempt, read (set false) or set.
    int16_t gaField(int code, int16_t value, bool set);
    void attemptFill(int attempt, int16_t value);
    // Mode 0 stores value as the signalOrder index given to the macrocell,
    // mode 1 reads it.
    int16_t attemptEntry(int attempt, int macrocell, int16_t value, int mode);

    // The largest product-term count the macrocell can be given: the terms
    // it reaches now, or with switch 15 by trial allocation; -1 when the
    // macrocell's own signal cannot be put back after the trial.
    int16_t maxPtCapacity(int macrocell, int index, bool progress);
    // With table 0, the capacity of one macrocell into capacity; with 1 the
    // table of every macrocell's capacity. The block is left as it was;
    // nothing for a block without signals.
    void writeMaxPtTable(std::string &out, int index, int table, int macrocell, int16_t &capacity);
    // The table that writeMaxPtTable writes with table 1.
    void writeCapacityRows(std::string &out, int index);

    // A signal of the block to displace so that the arriving signal (at
    // position arriving of the device's signal array) may come in; 1 when
    // one was stored in moveOut.
    int16_t displacementChoice(EqSignal *&moveOut, int index, int arriving);

    std::vector<EqSignal *> unsortedOrder; // per macrocell: the block's signals in list order
    int16_t signalTableCount = 0;

    // Input-multiplexer routing. routeBlock gives every slot of the fan-in
    // list its routing index (mode 0 leaves the pin inputs out) and matches
    // slots to lines; the result is the number left unrouted (0 without a
    // fan-in list). The best routing since resetRouting is kept.
    int16_t routeBlock(std::vector<Sig_Mux_Type> &tables, int blockNumber, int mode);
    // routeBlock once more when the ports it reads stand as they were: the
    // last routing's result again, or, when that routing said something,
    // the routing in full.
    int16_t routeAgain(std::vector<Sig_Mux_Type> &tables, int blockNumber, int mode);
    // routeBlock once more when only the listed slots' indices changed.
    struct SlotChange {
        int16_t slot, value;
    };
    int16_t routeChanges(std::vector<Sig_Mux_Type> &tables, int blockNumber, int mode,
                         const std::vector<SlotChange> &changes);
    // Whether the routing gives the signal a slot (mode 0 leaves the pin inputs
    // out), and the port field its slot's index is: the pair's feedback port
    // for a buried node with a pair, else its own port.
    static bool takesSlot(const EqSignal &signal, int mode);
    static const int16_t &slotSource(const EqSignal &signal);
    // Greedy first fit, then an augmenting path for every slot left over.
    int16_t matchSignals(Sig_Mux_Type &table, int blockNumber);
    // An augmenting path from the slot over the block's own arrays.
    int16_t augmentSignal(Sig_Mux_Type &table, int slot);
    std::string writeRoutingList(int blockNumber) const;
    // A routing's count into the unrouted and best counts and the routing counter.
    int16_t settleRouting(int16_t count);
    // The matching of the indices in ROUTE_INDEX (issued: the reporter's
    // count when the routing began) and its settled count.
    int16_t matchIndices(Sig_Mux_Type &table, int blockNumber, uint64_t issued);
    // matchSignals on the block's arrays, its count into matchedCount.
    void exactMatching(Sig_Mux_Type &table, int blockNumber);
    // At the end of a routing pass: the matching matchSignals gives.
    void settleMatching(std::vector<Sig_Mux_Type> &tables, int blockNumber);
    // From the matching for previousIndex to a maximum one for ROUTE_INDEX,
    // on up to 64 lines; the count of unrouted slots.
    int16_t rematchSignals(const Sig_Mux_Type &table);
    // slotLimits and slotLines of a slot on the table's entry index.
    void setSlotCandidates(const Sig_Mux_Type &table, int index, int slot);
    // rematchSignals' augmenting search from a free slot, with the lines as
    // bits (no shared cursors, nothing to check: the indices and the table
    // were found sound): it takes one of freeLines, or reached gets the
    // slots and lines it came to.
    bool augmentLines(int start, uint64_t &freeLines, Witness &reached);
    // Every line the table names is one of the block's (so no search on it
    // has anything to report).
    bool tableFitsLines(const Sig_Mux_Type &table);
    // Kind 0 the routing arrays, 1 the output-routing arrays.
    std::string writeIndexTable(int kind) const;
    std::string dumpImxContents();

    // The block IMX test after a placement: 1 every group can select its
    // inputs; 0 a group is congested and a signal to move out was stored in
    // moveOut; 2 congested and nothing can be moved (preassigned signals are
    // warned about). skipFeedbackTest above 0 leaves out the capacity estimate.
    int16_t checkInputMux(int ioPinsPerBlock, int index, EqSignal *&moveOut, int16_t skipFeedbackTest);
    // Mode 0 looks for a movable signal of the congested group (2 stored, 1
    // none); mode 1 warns about the preassigned ones.
    int16_t congestionAnalysis(int group, int ioPinsPerBlock, int index, EqSignal *&moveOut, int mode, bool pinsFull);
    // Chooses moveOut over all groups, from the last to the first.
    void chooseMoveOut(int ioPinsPerBlock, EqSignal *&moveOut);

private:
    PlaceRouteEngine *engine_;
};

} // namespace vosk
