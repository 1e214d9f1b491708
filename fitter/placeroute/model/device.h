// The engine's device model: pins, blocks, output routing lists, the
// input-multiplexer descriptions, output-enable data and node numbering, read
// once per run from the device routing data; and, per partition, the design's
// signals that placement and routing work on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/routing_steps.h"
#include "fitter/placeroute/records/signal_records.h"

namespace vosk {

class DevScanner;
class PlaceRouteEngine;

// The pin record of a signal: a buried node's or input register's partner,
// else the signal itself.
EqSignal *pinRecordOf(EqSignal *signal, EngineReporter &reporter);
// 1 when a signal of that type may sit on a pin of that type.
int16_t validPinType(int signalType, const EqSignal *signal, int pinType, EngineReporter &reporter);
// 1 when the signal is held by a fixed pin or node (or there is none).
int16_t signalHeld(const EqSignal *signal, EngineReporter &reporter);

// One device pin.
struct Dev_Pin {
    int16_t type = 0;          // pin type code 0-9
    int16_t spare = -1;        // second number of an I/O pin, stored only
    int16_t outputSwitch = -1; // first number of an I/O pin: its output-switch list (the macrocells that drive it)
    int16_t nodeTie = -1;      // macrocell of the block tied to the pin, -1 free
    int16_t secondTie = -1;
    int16_t kindNumber = -1;    // pins of types 6-8: for 7 and 8 the multiplexer port a signal takes directly
    int16_t imxEntry = -1;      // the group of the pin's block that the pin feeds
    int16_t imxInUse = 0;       // 1 while a signal on the pin counts as a multiplexer input
    EqSignal *signal = nullptr; // the signal placed on the pin
    int16_t savedNodeTie = -1, savedSecondTie = -1, savedImxEntry = -1, savedImxInUse = 0;
    EqSignal *savedSignal = nullptr;
    int16_t regCell = -1; // the number after -200: the macrocell holding the pin's input register

    void read(DevScanner &scanner, EngineReporter &reporter);
    // Placement fields and their saved copies back to free.
    void resetPlacement();
    // The pin type's label in listings.
    static const char *typeName(int type);
};

// One output-enable data set: group 1 the block's output-enable terms, group
// 2 per macrocell the terms it may use, group 3 stored only, group 4 per I/O
// position the terms the pin may use.
struct Data_Collection {
    int16_t number = -1;
    std::array<std::vector<Int_Array>, 4> groups;
};

// A counted list of entries, each first-choice values then further values
// and a cursor: the IMX candidate tables and the copies of the output lists.
struct Sig_Mux_Type {
    struct Entry {
        int16_t u = 0; // first-choice values
        int16_t v = 0; // further values
        std::vector<int16_t> values;
        int16_t cursor = 0;
    };
    std::vector<Entry> entries;

    void read(DevScanner &scanner);
    void copyFrom(const std::vector<Int_Array> &lists);
};

// One augmenting path of a bipartite matching from the left vertex start.
// Left vertex i takes the values of entry routeIndex[i] of the table as
// candidates (right vertices below n); mode 0 takes the further values too
// when flags[i] is above 0, mode 1 passes over taken right vertices whose
// flags[r] is not -1. The entries' cursors are the search's, shared by left
// vertices of one routing index. 1 when start was matched, 0 when no path exists.
// limits, when given, holds each left vertex's candidate limit as the
// flags and its entry make it.
int16_t augmentingPath(EngineReporter &reporter, int n, const int16_t *routeIndex, const int16_t *flags,
                       int16_t *rightToLeft, int16_t *leftToRight, int16_t *saved, int16_t *parent, int start,
                       Sig_Mux_Type &table, int mode, const int16_t *limits = nullptr);

// One input-multiplexer description: per array input line its sources.
class MUX_type {
public:
    explicit MUX_type(EngineReporter &reporter) : reporter_(&reporter) {}

    std::vector<Int_Array> lists;
    int16_t mode = -1;
    int16_t modeValue = -1;
    std::unique_ptr<Int_Array> extra; // only with mode 1

    void read(DevScanner &scanner);
    // The first position of the value in list index, -1 when absent; the
    // list's length goes to length.
    int16_t findInList(int index, int16_t value, int16_t &length) const;

private:
    EngineReporter *reporter_;
};

class VOSK_Device {
public:
    explicit VOSK_Device(PlaceRouteEngine &engine);
    ~VOSK_Device();
    VOSK_Device(const VOSK_Device &) = delete;
    VOSK_Device &operator=(const VOSK_Device &) = delete;

    std::vector<Dev_Pin> pins; // index = pin number - 1
    int16_t feedbackType = 22;
    int16_t placementRouted = 0;
    std::vector<Data_Collection> oeData;
    int16_t ioPinsPerBlock = 0;
    std::vector<Int_Array> pinPositionLists;  // per I/O position: the macrocells that can drive it
    std::vector<Int_Array> outputSwitchLists; // indexed by a pin's or a slot's output-switch index
    std::vector<PLD_BLK> blocks;
    std::vector<Sig_Mux_Type> imxTables;
    std::vector<Sig_Mux_Type> switchCopies;
    std::vector<Sig_Mux_Type> outputTables;
    std::vector<MUX_type> muxTypes;
    std::vector<EqSignal *> signals;                     // the loaded design signals, owned
    std::vector<std::unique_ptr<EqSignal>> signalCopies; // made once for the reports
    int16_t firstInputSignal = 0;
    std::vector<Input_Matrix *> imxList; // the alternative-choice list
    int16_t imxListCount = 0;
    Int_Array macrocellNodes;     // node of each macrocell: block x cells per block + macrocell
    Int_Array inputRegisterNodes; // node of each input register: block x I/O pins per block + position
    double unroutedSignals = 0.0;
    double signalsToRoute = 0.0;
    int16_t routedPercent = 0;
    std::vector<int16_t> blockSearchState;
    std::vector<EqSignal *> blockFailedSignal;
    std::vector<int16_t> blockUnplaced; // counters kind 11
    std::vector<int16_t> blockToPlace;  // counters kind 10
    int16_t limitExceeded = 2;
    int16_t alternationCount = 0;
    int16_t alternationLimit = 25;
    int64_t placeAttempts = 0; // 64-bit: long searches pass 2^31
    int64_t routeAttempts = 0;
    // One-signal cluster allocations that reached their push bound, over all blocks.
    int64_t chainBoundHits() const;
    int16_t inputRegistersOnNodes = 0;
    bool pairedSignalOrder = false; // the signal array's order: pair-aware or plain
    int16_t deviceNumber = 0;       // the number read after the blocks

    PlaceRouteEngine &engine() const { return *engine_; }
    int pinCount() const { return static_cast<int>(pins.size()); }
    int blockCount() const { return static_cast<int>(blocks.size()); }
    int signalCount() const { return static_cast<int>(signals.size()); }

    // Reads the device part of the file (after the pin translation table).
    void readDevFile(DevScanner &scanner, int16_t firstNode);
    // Releases the signals and their report copies; with withBlocks the
    // blocks as well.
    void releaseSignals(bool withBlocks);
    // One figure of the device by kind: 0 pins, 1 I/O pins per block, 2
    // output-switch lists, 3 blocks, 4 IMX tables, 5 multiplexer types, 6
    // signals, 7 unrouted signals, 8 best routed percentage, 9 signals to
    // route, 10 the input-registers flag; another kind is "DInf1" and -1.
    int16_t info(int kind) const;
    // Kind 11: the pin's register IMX entry (0-based pin, "Mii"); another
    // kind is "DInf0" and -1.
    int16_t pinInfo(int kind, int pin) const;

    // Signal preparation: takes the chain's records into the signal array
    // (the links are freed, the records are the engine's from then on),
    // settles their types, turns nodes into macrocell positions, sorts them,
    // files them into the blocks' lists and joins the pairs. The pairing flag
    // is 1 for place and route, 0 for the report of a failed partitioning.
    // 1 loaded, 0 no signals.
    int16_t loadSignals(EqNode *&head, int16_t count, int pairingFlag);
    void distributeSignals(int pairingFlag);
    // Gives every input without a pin its candidate pins and takes the
    // first; 0 when one finds no free candidate.
    int16_t assignInputPins();
    // Signals of type 1 or 9 restricted to the block.
    int16_t countRestrictedInputs(int block) const;
    // 1 when there is no restriction (negative) or the pin is an I/O pin of the block.
    int16_t pinInBlock(int block, int devicePin);
    // Each block's signal table sorted for the block placement.
    void sortBlocks();
    // The inputs' pre-assigned pins: checked and taken.
    void checkPinPreassignments();
    // Saves (20) or restores (21) the placement state of pins, signals and slots.
    void snapshot(int kind);

    // Marks (set 1) or clears (set 0) the multiplexer inputs that the placed
    // signals use; mode 1 also takes fixed pins of unplaced inputs.
    void markImxInputs(int set, int mode);
    // Queries of the fuse map and the reports.
    int16_t lineSource(int block, int line, int16_t &mux, int16_t &selection, int16_t &source, int16_t &kind,
                       int16_t &nodeFeedback);
    int16_t blockInputCount(int block, int16_t &count);
    int16_t clusterOwnerOf(int block, int macrocell, int16_t &owner);
    int16_t devicePinOf(const EqSignal *signal, bool strict);
    int16_t ioNodeOfPin(int devicePin, const EqSignal *signal);
    int16_t locateSignal(const char *name, int16_t &pin, int16_t &node, int16_t &feedback);
    // Reports every block whose macrocells cannot gather their product terms.
    void checkBlockPts();

    // The resource check before the placement search: false (reason set) when
    // a block needs more I/O pins than it has.
    bool checkResources(std::string &reason);
    // Every block's I/O pins tied to its output macrocells; false with the failing block.
    bool tiePinsToNodes(int16_t &failingBlock);
    // An input without a block restriction placed on one of the block's pins.
    EqSignal *findLooseInput(int block);
    // Connects the block's free I/O positions (ended by a negative entry) to
    // unused macrocells (use mark negative); result per position.
    int16_t routeOutputs(int block, const std::vector<int16_t> &freePositions, const std::vector<int16_t> &useMarks,
                         std::vector<int16_t> &result);

    // The record's position in the signal array is the arriving signal;
    // record receives the block's signal to displace for it (none when
    // there is none). 1 when one was chosen; a block outside the device
    // gives 0.
    int16_t alternateBlockFits(int block, EqSignal *&record);
    // The search's entry to it: the signal is replaced by the block's signal
    // to move instead, or set to none (block range-checked "altblk").
    int16_t alternativeSignal(int block, EqSignal *&signal);
    // The device's signal order over two records.
    int signalOrderCompare(const EqSignal *a, const EqSignal *b) const;

    // The next complete placement of the partition's signals (candidate
    // lists are the search's memory between calls). True with a new
    // placement; false with the reason when no further placement exists.
    // lastCode: the result of the last routing pass (13: the hint block
    // failed its multiplexer test).
    bool searchPlacement(int16_t hintBlock, EqSignal *hintSignal, int mode, EqSignal *&failedSignal, int16_t &outcome,
                         std::string &reason, int16_t failingBlock, int16_t lastCode = 0);
    // The placements and candidate lists (debug switch 4).
    std::string dumpPlacements();
    // The search's progress line: on the error stream with switch 10, else
    // on row 24 with switch 11 (with the time left to the deadline).
    void showSearchProgress(int16_t target);
    // Once every block is complete: the signals after the moved one, of the
    // other blocks the search reaches, go back to their first candidates.
    void restartLaterSignals(int moved, int target, int routingBlock);

    // Input-multiplexer routing: the records that have a possible
    // configuration into imxList; the next combination of their
    // configurations for the failing block (1 moved, 0 every combination
    // used); every signal's port fields (mode 0 leaves the inputs out).
    void buildChoiceList();
    int16_t nextChoice(int failingBlock);
    void assignImxPorts(int mode);
    // One signal's port fields; reads, when given, gets the records they
    // were read from.
    void assignSignalPorts(EqSignal *signal, int mode, PortReads *reads);
    // The IMX port of a signal entering block b: mode 0 through device pin
    // devicePin at pin position a, mode 1 as the feedback of node a.
    int16_t portOfSignal(PLD_BLK &block, int a, int b, int mode, int devicePin, EqSignal *signal,
                         PortReads *reads = nullptr);
    // "A05": block letter and port within the block; "_05" beyond the
    // blocks, "-=-" for a negative port.
    std::string portName(int port) const;
    // The last output, buried-node or I/O signal of the block in the array.
    EqSignal *lastMacrocellSignal(int block);

    // Routes a complete placement: the blocks' multiplexer pre-check, then
    // routing attempts over the alternative multiplexer configurations of
    // the first failing block. 10 routed; 11 signals stay unrouted (hint: the
    // signal whose placement to change next, or none); 13 a block asks for
    // another placement of itself (hint: the signal to move out); 14 a
    // block's multiplexers are congested. failingBlock: the first block that
    // failed, -11 none. Mode 1 is the driver's pass (progress lines, best
    // percentage and its snapshot), mode 0 the search's quiet test.
    int16_t routePass(int16_t &failingBlock, EqSignal *&hint, int mode);
    // After an incomplete place and route with "+R": when it ran too long
    // (limitExceeded 1), lowers the saved fan-in limit of the block whose
    // routing failed most often to its entering signals minus 1; when its
    // search ended on a block that cannot hold its signals' product terms
    // (block search state 2), that block's saved cluster limit to one below
    // its clusters. True when the partition took a lower limit.
    bool feedBackToPartitioner();
    // Gives every signal without a block the block of the pin it sits on.
    void storeBlockLocations();

    // Set by loadSignals with debug switch 2: the run takes the debug exit.
    bool debugExitRequested = false;

private:
    // The ports of one signal on the debug stream (switch 8).
    void tracePorts(const EqSignal *signal);
    void readOeData(DevScanner &scanner, int16_t count);
    void readPins(DevScanner &scanner, int16_t count);
    void readLists(DevScanner &scanner, std::vector<Int_Array> &lists, int16_t count);
    void listPinBlocks();

    PlaceRouteEngine *engine_;
    RoutingSteps routingSteps_; // the running routing pass's memory of its steps
};

} // namespace vosk
