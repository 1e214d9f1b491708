/*
 * Builds the place-and-route detail report as one string, writes it to the design's .prd file, and
 * keeps the placement counters up to date on the way. Signals are first copied and tied to their
 * pins, because the later counts read the signal held by each pin record. Then the unplaced and
 * to-place counts of each block are stored on the device, and the inputs are counted. Only layout
 * 1 produces text; another layout ends after the counters, which is how they are refreshed without
 * a report. The full layout goes on with the completion figures, the fan-out and pin tables, and a
 * group of tables for each block.
 */
#include "fitter/placeroute/driver/detail_report.h"

#include <algorithm>
#include <numeric>

#include "fitter/core/messages/msgsys.h"
#include "fitter/placeroute/driver/cluster_tables.h"
#include "fitter/placeroute/driver/report_queries.h"
#include "fitter/placeroute/driver/report_tables.h"
#include "fitter/placeroute/model/device.h"
#include "platform/format.h"
#include "platform/whole_file.h"

namespace vosk {

namespace {

// A buried node or input register with a partner is placed through it.
bool ownsPlacement(const EqSignal &s) {
    return !((s.type == INTR_SIG || s.type == R_INP_SIG) && s.partner != nullptr);
}

// Every signal but a buried node or input register with a pre-assigned pin
// is set on that pin's record when the record holds none.
void tiePreassignedPins(VOSK_Device &dev, EngineReporter &reporter) {
    for (EqSignal *s : dev.signals) {
        if (s->type == INTR_SIG || s->type == R_INP_SIG || s->pin < 0)
            continue;
        if (reporter.rangeCheck(true, s->pin, 0, dev.pinCount(), ENGINE_ERROR, "Fxp"))
            continue;
        Dev_Pin &pin = dev.pins[static_cast<size_t>(s->pin)];
        // The first signal to reach a pin record keeps it, and a different one is only reported.
        // Finding the same signal there is normal, since the report can be built repeatedly on one
        // device.
        if (pin.signal == nullptr)
            pin.signal = s;
        else if (pin.signal != s)
            reporter.engineMessagef(ENGINE_ERROR, "DS!SgS[%s|%s]", pin.signal->nameText(), s->nameText());
    }
}

} // namespace

// The count is returned whether or not listing is set; with listing off, out is left untouched.
// The report uses it that way for its totals, and the cluster table uses the listing.
int16_t writeUnplaced(PlaceRouteEngine &engine, const PLD_BLK &block, bool listing, std::string &out) {
    int16_t count = 0;
    for (const EqSignal *s : block.ownSignals) {
        if (s == nullptr) {
            engine.reporter.engineMessage(ENGINE_ERROR, "ECA");
            continue;
        }
        // A negative curNode means not placed. Partnered buried nodes and input registers are left
        // out, so that they do not add to the count beside the signal that places them.
        if (!ownsPlacement(*s) || s->curNode >= 0)
            continue;
        ++count;
        if (!listing)
            continue;
        // A negative xorFlag prints as 0 XORs, and block style 20 is shown as "A", any other as
        // "S".
        out += formatText("\n* %3s [%14s](%s)=[%2d] PTs/[%2d] XORs unplaced", EqSignal::typeName(s->type),
                          s->nameText(), s->blockStyle == 20 ? "A" : "S", s->ptCount, s->xorFlag < 0 ? 0 : s->xorFlag);
        if (s->node >= 0)
            out += formatText(" at preplaced node [%2d]", s->node);
        if (s->oeKey >= 0)
            out += formatText(" OE PT sig key: %3d", s->oeKey);
    }
    return count;
}

void countInputPins(PlaceRouteEngine &engine, int32_t &inputs, int32_t &placed) {
    inputs = placed = 0;
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return;
    for (const EqSignal *s : dev->signals) {
        if (s->type != INPUT_SIG && s->type != CLOCK_SIG && s->type != R_INP_SIG && s->type != CLK_INP_SIG)
            continue;
        const EqSignal *counted = s;
        // An input register is looked up through its partner, whose pin and name are used from
        // here on; one without a partner is not counted at all.
        if (s->type == R_INP_SIG) {
            if (s->partner == nullptr)
                continue;
            counted = s->partner;
        }
        // Counted before the pin is checked, so an input without a valid pin raises inputs but not
        // placed.
        ++inputs;
        const int16_t pin = pinOfSignal(engine, counted);
        if (engine.reporter.rangeCheck(true, pin, 0, dev->pinCount(), ENGINE_WARNING,
                                       [&] { return formatText("InSig[%s:%d]", counted->nameText(), pin); }))
            continue;
        // Adds 1 only if the pin record holds this very signal; a pin taken by another signal
        // leaves the input unplaced.
        placed += dev->pins[static_cast<size_t>(pin)].signal == counted;
    }
}

// Runs the report with layout 0 for its side effects: the per-block counters, the pin ties and the
// two totals. The text arguments and the code 10 have no influence, as that layout returns before
// they are used.
void refreshBlockCounters(PlaceRouteEngine &engine, int32_t &inputs, int32_t &placed) {
    std::string unused;
    writeDetailReport(engine, unused, 10, std::string(), std::string(), inputs, placed, 0);
}

namespace {

char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

// " => " and part x 100 / whole truncated in 3 columns with "%", or " n/a"
// when the whole is 0.
void percentColumn(std::string &out, long part, long whole) {
    // The multiplication comes first because this is integer division: 7 of 16 gives 700 / 16 =
    // 43, while 7 / 16 alone would already be 0.
    out += " => ";
    if (whole > 0)
        appendFormat(out, "%3ld%%", part * 100 / whole);
    else
        appendFormat(out, "%4s", " n/a");
}

// Unlike percentColumn, a whole of 0 gives 0 here and not "n/a".
long percentOf(long part, long whole) {
    return whole > 0 ? part * 100 / whole : 0;
}

// A count held as a double, as a stream writes it by default.
std::string realText(double value) {
    // Whole values print without a decimal point, so 12.0 becomes "12"; beyond six significant
    // digits the exponent form appears.
    return formatText("%g", value);
}

void rule(std::string &out, char c) {
    repeatChar(out, c, 75);
}

void writeTimes(PlaceRouteEngine &engine, std::string &out) {
    engine.endText = engine.stampTime("End", 2);
    engine.endTime = engine.lastTime;
    // An end time that is not later than the start gives 0, so the fields below cannot turn
    // negative. 3725 seconds print as 01:02:05.
    const long elapsed = engine.endTime > engine.startTime ? static_cast<long>(engine.endTime - engine.startTime) : 0;
    out += engine.banner;
    appendFormat(out, "Start: %s\nEnd  : %s    $$$ Elapsed time: %02ld:%02ld:%02ld\n", engine.startText.c_str(),
                 engine.endText.c_str(), elapsed / 3600, elapsed / 60 % 60, elapsed % 60);
    rule(out, '=');
    out += '\n';
    out += devFileBase(engine.devFileName);
    appendFormat(out, " Design [%s]\n", engine.designName.c_str());
    writeOptionsLine(engine, out);
}

void writePlacementRow(PlaceRouteEngine &engine, std::string &out, PLD_BLK &block, int b, int16_t toPlace,
                       int16_t unplaced) {
    VOSK_Device &dev = *engine.device;
    const char sep = engine.separators.first;
    // Derived and not counted: with 12 signals to place and 3 unplaced, the row shows 9 placed, or
    // 75%.
    const int placed = toPlace - unplaced;
    appendFormat(out, "\n %c%c%c %2d %c %2d %c %2d", letter(b), block.info(9, 0) == 2 ? ' ' : '.', sep,
                 block.info(2, 0), sep, toPlace, sep, placed);
    percentColumn(out, placed, toPlace);
    int pinsUsed = 0;
    for (int p = 0; p < block.outputCount; ++p) {
        // translatePin takes its arguments by reference, so each round passes fresh copies and the
        // loop counter cannot be changed. The initial -1 leaves devicePin out of range unless a
        // pin is filled in.
        int16_t position = static_cast<int16_t>(p), blk = static_cast<int16_t>(b), devicePin = -1;
        engine.translatePin(1, position, blk, devicePin);
        // Only a device pin that passes the range check may index dev.pins; the others are
        // reported and not counted as used.
        if (!engine.reporter.rangeCheck(true, devicePin, 0, dev.pinCount(), ENGINE_ERROR, "SnapShotDP"))
            pinsUsed += dev.pins[static_cast<size_t>(devicePin)].signal != nullptr;
    }
    appendFormat(out, " %c   %3d %c%3d", sep, block.info(5, 0), sep, pinsUsed);
    percentColumn(out, pinsUsed, block.info(5, 0));
    // Both values come back through reference arguments: the array inputs of the block and the
    // number of them in use.
    int16_t lines = 0, used = 0;
    block.indexList(100, lines);
    block.signals(used);
    appendFormat(out, " %c %3d %c%3d", sep, lines, sep, used);
    percentColumn(out, used, lines);
}

void writePinTally(const VOSK_Device &dev, std::string &out) {
    int inputs = 0, inputsUsed = 0, clocks = 0, clocksUsed = 0;
    for (const Dev_Pin &pin : dev.pins) {
        // Types 6 and 8 are tallied as clock pins, types 4, 5 and 7 as input pins; a pin of
        // another type enters neither line.
        if (pin.type == 6 || pin.type == 8) {
            ++clocks;
            clocksUsed += pin.signal != nullptr;
        } else if (pin.type == 4 || pin.type == 5 || pin.type == 7) {
            ++inputs;
            inputsUsed += pin.signal != nullptr;
        }
    }
    out += "\n\n";
    out.append(30, ' ');
    out += "Available   Used\n";
    repeatChar(out, '-', 65);
    appendFormat(out, "\n\tInput Pins            : %3d%9d    => %3ld%%", inputs, inputsUsed,
                 percentOf(inputsUsed, inputs));
    appendFormat(out, "\n\tClock, Clk/Input Pins : %3d%9d    => %3ld%%", clocks, clocksUsed,
                 percentOf(clocksUsed, clocks));
}

void writeFanoutTable(PlaceRouteEngine &engine, std::string &out) {
    VOSK_Device &dev = *engine.device;
    out += "\n\tSignal Fanout Table\n";
    rule(out, '=');
    out += "\n  +- Signal Number"
           "\n  |                +- Block Location ('+' for dedicated inputs)"
           "\n  |                |  +- Sig Type"
           "\n  |                |  |    +- Signal-to-Pin Assignment"
           "\n  |  Signal Name   |  |    |           Fanout to Logic Blocks"
           "\n__|________________|__|____|_______________________________________________";
    // Sorts a copy of the pointers, because the position of a signal in dev.signals serves as its
    // index elsewhere. The stable sort keeps device order among equal names, and the string views
    // make it compare text and not pointers.
    std::vector<EqSignal *> sorted = dev.signals;
    std::stable_sort(sorted.begin(), sorted.end(), [](const EqSignal *a, const EqSignal *b) {
        return std::string_view(a->nameText()) < std::string_view(b->nameText());
    });
    int row = 0;
    for (EqSignal *s : sorted) {
        const int16_t sits = pinOfSignal(engine, s);
        // Pin indices start at 0 and printed numbers at 1. A signal that sits on no pin falls back
        // to its pre-assigned one, and if that is -1 the number passed on is 0.
        const int pinNumber = (sits >= 0 ? sits : s->pin) + 1;
        s->writeFanoutRow(out, dev.blockCount(), pinNumber, ++row, engine.separators);
    }
    out += '\n';
    rule(out, '-');
}

} // namespace

void writeDetailReport(PlaceRouteEngine &engine, std::string &out, int16_t code, const std::string &lastText,
                       const std::string &reason, int32_t &inputs, int32_t &placed, int layout) {
    // Zeroed before the device check, so the caller gets defined totals even when there is no
    // device.
    inputs = placed = 0;
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return;
    const bool full = layout == 1;
    // The state is 1 while the report is being built and 2 once it is done; the short and the full
    // layout both have to set it at their end.
    engine.reportState = 1;
    // These two steps come before all counting, since the pin usage and the placed inputs are read
    // from the pin records.
    copySignals(engine);
    tiePreassignedPins(*dev, engine.reporter);
    if (full)
        writeTimes(engine, out);

    const size_t blocks = dev->blocks.size();
    // Both vectors are sized and cleared on each run, so no count from an earlier run remains.
    dev->blockUnplaced.assign(blocks, 0);
    dev->blockToPlace.assign(blocks, 0);
    std::string unused;
    for (size_t b = 0; b < blocks; ++b) {
        // A block the search never reached counts as not placed.
        const int16_t state = b < dev->blockSearchState.size() ? dev->blockSearchState[b] : 2;
        const int16_t unplaced = writeUnplaced(engine, dev->blocks[b], false, unused);
        // States 0 and 2 store the count just made. State 1 keeps the 0 from above, so such a
        // block shows as fully placed, and any other state is reported and also keeps 0.
        if (state == 0 || state == 2)
            dev->blockUnplaced[b] = unplaced;
        else if (state != 1)
            engine.reporter.engineMessagef(ENGINE_ERROR, "ST[%d:%d]", state, unplaced);
    }
    if (full)
        out += "\n* Placement Completion\n"
               "\n +- Block                       +------- IO Pins Available"
               "\n |    +- Macrocells Available   |    +-- IO Pins Used"
               "\n |    |    +- Signals to Place  |    |             +----- Logic Array Inputs"
               "\n |    |    |    +- Placed       |    |             |   +- Array Inputs Used"
               "\n_|____|____|____|_______________|____|_____________|___|________________";
    countInputPins(engine, inputs, placed);
    for (size_t b = 0; b < blocks; ++b) {
        PLD_BLK &block = dev->blocks[b];
        // Stored outside the full branch, because the short layout has to refresh this counter
        // too.
        dev->blockToPlace[b] = block.info(8, 0);
        if (full)
            writePlacementRow(engine, out, block, static_cast<int>(b), dev->blockToPlace[b], dev->blockUnplaced[b]);
    }
    if (!full) {
        engine.reportState = 2;
        return;
    }

    out += "\n---|----|----|------------|-------|------------|-----|------------------";
    out += "\n\n* Input/Clock Signal count: ";
    if (inputs > 0)
        appendFormat(out, "%3d -> placed: %3d = %3ld%%", inputs, placed, percentOf(placed, inputs));
    else
        out += " No Inputs/Clocks";
    writePinTally(*dev, out);
    appendFormat(out, "\n\n* Routing Completion: %3d%%", dev->routedPercent);
    if (dev->routedPercent < 100)
        appendFormat(out, " (%s of %s signals routed)", realText(dev->signalsToRoute - dev->unroutedSignals).c_str(),
                     realText(dev->signalsToRoute).c_str());
    // Any code but 10 marks the design as incomplete and prints the last message and the reason.
    if (code != 10)
        appendFormat(out, "\n\t==> Design unplaced and/or unrouted\n\nWarning: {%s}\nErrors : {%s}", lastText.c_str(),
                     reason.c_str());
    appendFormat(out, "\n* Attempts: Place [%8lld] Route [%8lld]\n", static_cast<long long>(dev->placeAttempts),
                 static_cast<long long>(dev->routeAttempts));
    if (engine.reporter.engineMessageCount() > 0)
        out += "\n#$ Warnings or errors $#\n";
    rule(out, '=');
    if (!dev->signals.empty()) {
        writeFanoutTable(engine, out);
        writeDevicePinTable(engine, out);
        for (size_t b = 0; b < blocks; ++b) {
            PLD_BLK &block = dev->blocks[b];
            const int index = static_cast<int>(b);
            writeClusterTable(engine, block, out, index);
            // The product-term capacity table is written only for a completely routed design; the
            // capacity it hands back is not used here.
            if (dev->routedPercent == 100) {
                int16_t unusedCapacity = 0;
                block.writeMaxPtTable(out, index, 1, 0, unusedCapacity);
            }
            writeNodePinTable(engine, block, out, index);
            writeIoNodeTables(engine, block, out, index);
            writeImxTable(engine, block, out, index);
            writeFaninTable(engine, block, out, index);
        }
    }
    engine.reportState = 2;
}

bool writeDetailReportFile(PlaceRouteEngine &engine, int16_t code, const std::string &lastText,
                           const std::string &reason) {
    std::string text;
    int32_t inputs = 0, placed = 0;
    writeDetailReport(engine, text, code, lastText, reason, inputs, placed, 1);
    EngineOutFile file;
    const std::string name = PlaceRouteEngine::engineFileName(engine.inputFile, engine.designName, ".prd");
    // Success needs both the open and the close to work. The result of the write is not looked at
    // here, so a false from close counts as a failure and falls through to the removal and message
    // 9002 below.
    if (file.open(name)) {
        file.write(text);
        if (file.close())
            return true;
    }
    // As for the fitting report's files: no older report is left to pass
    // for this run's.
    removeStaleTarget(name);
    msgSys().msg(9002).putString(name).apply(endMsg);
    return false;
}

} // namespace vosk
