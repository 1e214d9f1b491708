// One place-and-route call: the partition's signals are loaded into the
// engine, each block's signal table is sorted and the inputs' pre-assigned
// pins are checked; after the resource check the placement search and the
// routing pass alternate. A full routing ends with the run status 4; else
// the best routing seen is restored and the status is 2.

#include <algorithm>
#include <cstdio>
#include <string>

#include "fitter/placeroute/driver/detail_report.h"
#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/driver/report_tables.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/format.h"

namespace vosk {

namespace {

// The bytes held by the device model's main tables: the figure the debug
// exit's memory check compares.
size_t heldBytes(const PlaceRouteEngine &engine) {
    const VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return 0;
    // Sums element counts times element sizes, so spare vector capacity and the blocks' line
    // tables are not included. The figure is meant for comparing two moments of a run, not as an
    // exact heap size.
    size_t bytes = sizeof(VOSK_Device) + dev->pins.size() * sizeof(Dev_Pin) +
                   dev->signals.size() * (sizeof(EqSignal) + sizeof(EqSignal *));
    for (const PLD_BLK &block : dev->blocks)
        bytes +=
            sizeof(PLD_BLK) + block.macrocells.size() * sizeof(MacrocellSlot) + block.imx.size() * sizeof(Input_Matrix);
    return bytes;
}

// The block's input lines that the final routing gave a signal.
int linesInUse(const PLD_BLK &block) {
    // A negative entry marks a line without a signal, while signal index 0 is valid: 3, -1, 0
    // counts as 2 lines.
    const std::vector<int16_t> &lineToSignal = block.lineTables[LINE_SIGNAL];
    return static_cast<int>(std::count_if(lineToSignal.begin(), lineToSignal.end(), [](int16_t s) { return s >= 0; }));
}

char blockLetter(int block) {
    // Block 0 gives 'A' and 15 gives 'P'. Values outside that range, such as the -1 for no known
    // block, give '?', so a message can be formatted without a check first.
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

// The placement search and the routing pass alternate until a placement
// routes, a block's multiplexers are congested, the search runs out of
// placements or the user stops; then the result goes back to the partition
// and is reported. The code left: 10 routed, else 12.
int16_t searchAndRoute(PlaceRouteEngine &engine, VOSK_Device &dev, std::string &reason) {
    EngineReporter &reporter = engine.reporter;
    int16_t code = 11;
    int mode = 1;
    // -11 means that no block has failed yet. failingBlock, hintBlock and hint carry the outcome
    // of one routing pass into the next placement search, so they must live outside the loop.
    int16_t failingBlock = -11;
    int16_t hintBlock = -1;
    EqSignal *hint = nullptr;
    EqSignal *failed = nullptr;
    int16_t outcome = 0;
    while (dev.searchPlacement(hintBlock, hint, mode, failed, outcome, reason, failingBlock, code)) {
        if (engine.switches.on(4))
            engine.debugStream.write(dev.dumpPlacements());
        // Mode is 1 for the first search only; every later one continues after a routing pass and
        // gets 2.
        mode = 2;
        hintBlock = -1;
        code = dev.routePass(failingBlock, hint, 1);
        if (dev.routedPercent == 0)
            dev.snapshot(20);
        reason = "Signals placed, but an IMX is blocked.";
        switch (code) {
        case 11:
            // The next search is pointed at the block of the unrouted signal. A pin-only signal,
            // or no signal at all, leaves the hint at -1.
            hintBlock = hint != nullptr && !EqSignal::isPinOnlyType(hint->type) ? hint->block : int16_t(-1);
            reason = formatText("Design placed, but there are [%d] unrouted signals.", dev.info(7));
            break;
        case 13:
            // The failing block moves into the hint, and failingBlock returns to its start value,
            // so the next search sees the block as a hint only.
            hintBlock = failingBlock;
            failingBlock = -11;
            break;
        case 14:
            hintBlock = failingBlock;
            if (hintBlock >= 0)
                reason = formatText("Signals in block [%c] placed, but IMX is congested.", blockLetter(hintBlock));
            break;
        default:
            break;
        }
        // Codes 11 and 13 go round again with another placement; 10, 14 and a stop leave at once.
        // Leaving before the clean-up below keeps the input multiplexer assignments of the last
        // pass for the steps after the loop.
        if (code == 10 || code == 14 || engine.abortPoll() == 1)
            break;
        dev.markImxInputs(0, 1);
        std::fill(dev.imxList.begin(), dev.imxList.end(), nullptr);
    }

    // Reads limitExceeded and the block search states as the search left them, so it has to run
    // before resetPlacement sets limitExceeded back to 2.
    dev.feedBackToPartitioner();
    if (failed != nullptr) {
        if (failed->xorFlag > 0)
            reporter.engineMessagef(ENGINE_WARNING, "Could not place Sig [%10s] with [%2d] PTs/[%2d] XOR in blk [%c].",
                                    failed->nameText(), failed->ptCount, failed->xorFlag, blockLetter(failed->block));
        else
            reporter.engineMessagef(ENGINE_WARNING, "Could not place Sig [%10s] with [%2d] PTs in blk [%c].",
                                    failed->nameText(), failed->ptCount, blockLetter(failed->block));
    }
    switch (code) {
    case 10:
        if (engine.switches.on(7))
            for (int b = 0; b < dev.blockCount(); ++b)
                engine.debugStream.printf("\n===> IMXs used in blk [%c] = [%d]", blockLetter(b),
                                          linesInUse(dev.blocks[static_cast<size_t>(b)]));
        // Reached only with code 10, so a partial routing is not stored here.
        dev.storeBlockLocations();
        break;
    case 11:
        reporter.engineMessage(ENGINE_WARNING, reason);
        reporter.engineMessage(ENGINE_WARNING, "Design unroutable");
        code = 12;
        break;
    case 13:
    case 14:
        // With hintBlock 2 both texts name block [C]. With a negative hintBlock this text shows
        // [?] and reason keeps what it held before.
        engine.lastText = formatText("Block [%c] has Input Multiplexer congestion.", blockLetter(hintBlock));
        if (hintBlock >= 0)
            reason = formatText("Signals in block [%c] placed, but IMX is congested.", blockLetter(hintBlock));
        reporter.engineMessage(ENGINE_WARNING, "Unroutable Design");
        reporter.engineMessage(ENGINE_WARNING, engine.lastText);
        code = 12;
        break;
    default:
        break;
    }
    // A complete routing is kept even when the time ran out meanwhile.
    if (code != 10 && engine.abortPoll() == 1) {
        // Replaces a congestion text set above, while reason still tells how far the search came.
        code = 12;
        engine.lastText = "Time limit expired";
        reporter.engineMessage(ENGINE_WARNING, engine.lastText);
    }
    return code;
}

} // namespace

// The result starts with run status 2, and only code 10 raises it to 4, so each early return
// counts as incomplete. The chain is freed here only when there is no device or nothing was
// loaded; after a successful load the records belong to the engine.
PlaceRouteResult placeAndRoute(PlaceRouteEngine &engine, EqNode *&head, int16_t count) {
    PlaceRouteResult result;
    engine.startText = engine.stampTime("Start", 2);
    engine.startTime = engine.lastTime;
    // Taken before the signals are loaded, as the base that freeEngine compares the later size
    // with.
    engine.memoryAtStart = heldBytes(engine);
    VOSK_Device *dev = engine.reporter.engineCheckPtr(engine.device.get(), "NoDevice");
    if (dev == nullptr) {
        freeSignalChain(head);
        return result;
    }
    dev->routedPercent = 0;
    if (dev->loadSignals(head, count, 1) == 0) {
        freeSignalChain(head);
        engine.reporter.engineMessage(ENGINE_ERROR, "No equations in design");
        writeDetailReportFile(engine, 0, engine.reporter.lastText(), engine.reasonText);
        engine.endText = engine.stampTime("End", 2);
        return result;
    }
    if (dev->debugExitRequested) {
        // freeEngine destroys the device, so dev must not be used after it; the end time is
        // stamped before and the function returns directly.
        engine.endText = engine.stampTime("End", 2);
        freeEngine(engine, "Main");
        result.debugExit = true;
        return result;
    }
    dev->sortBlocks();
    dev->checkPinPreassignments();

    std::string reason;
    int16_t code = 11;
    // A design that needs more than the device has skips the search and takes code 12, the same
    // path as an unroutable one, so it still gets its report.
    if (!dev->checkResources(reason)) {
        engine.reporter.engineMessage(ENGINE_WARNING, reason);
        engine.reporter.engineMessage(ENGINE_NOTE, "Design resource errors");
        code = 12;
    } else {
        code = searchAndRoute(engine, *dev, reason);
    }
    engine.reasonText = reason;
    if (code == 10) {
        dev->checkBlockPts();
    } else {
        // Must come before the report is written, so that the report describes the restored
        // routing and not the last pass tried.
        dev->snapshot(21);
        markAllRoutedFanout(engine);
    }
    writeDetailReportFile(engine, code, engine.reporter.lastText(), engine.reasonText);
    if (code == 10)
        dev->checkBlockPts();
    engine.endText = engine.stampTime("End", 2);
    if (code == 10) {
        result.runStatus = 4;
        return result;
    }
    // 75 is printed as "Design  75% routed"; the run status stays 2.
    engine.reporter.engineMessagef(ENGINE_NOTE, "Design %3d%% routed", dev->routedPercent);
    return result;
}

bool loadForReport(PlaceRouteEngine &engine, EqNode *&head, int16_t count) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr) { // "W=": the engine was never set up
        freeSignalChain(head);
        return false;
    }
    // An empty design is only a warning here, where placeAndRoute makes it an error. On both
    // failure paths the chain is freed, so the caller must not use its records afterwards.
    if (dev->loadSignals(head, count, 0) == 0) {
        freeSignalChain(head);
        engine.reporter.engineMessage(ENGINE_WARNING, "No equations in design.");
        return false;
    }
    return true;
}

void resetPlacement(PlaceRouteEngine &engine) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return;
    // Cleared before the signals are released, so that no entry can be left pointing at a released
    // one. Blocks and pins stay in place and only lose their placement state, so a retry needs no
    // new read of the device file.
    std::fill(dev->imxList.begin(), dev->imxList.end(), nullptr);
    dev->releaseSignals(false);
    for (PLD_BLK &block : dev->blocks) {
        block.resetImx();
        block.resetTables();
    }
    for (Dev_Pin &pin : dev->pins)
        pin.resetPlacement();
    dev->placeAttempts = dev->routeAttempts = 0;
    dev->unroutedSignals = dev->signalsToRoute = 0.0;
    dev->routedPercent = 0;
    // The search of the retry must not find the last pass's exhausted
    // counter and end at once.
    dev->limitExceeded = 2;
}

void freeEngine(PlaceRouteEngine &engine, const char *caller) {
    const bool report = engine.switches.on(10);
    const size_t now = heldBytes(engine);
    // The sizes are unsigned, so the smaller is taken from the larger: 500 at the start and 300
    // now prints 200 instead of a wrapped number.
    if (report)
        std::fprintf(stderr, "\n====> Memory allocated [%8zu]->[%8zu] = [%8zu]", engine.memoryAtStart, now,
                     now > engine.memoryAtStart ? now - engine.memoryAtStart : engine.memoryAtStart - now);
    engine.device.reset();
    engine.table.reset();
    const size_t after = heldBytes(engine);
    if (report)
        std::fprintf(stderr,
                     "\n====> System Memory at Start [%8zu]\n      System Memory at End   [%8zu]\nFreeing mem from "
                     "[%s]\n",
                     static_cast<size_t>(0), after, caller);
    if (after != 0)
        engine.reporter.engineMessagef(ENGINE_WARNING, "Memory still allocated (%lu) bytes",
                                       static_cast<unsigned long>(after));
}

int16_t routedPercent(const PlaceRouteEngine &engine) {
    // Without a device the answer is 0, so ask before freeEngine is called.
    return engine.device ? engine.device->routedPercent : 0;
}

} // namespace vosk
