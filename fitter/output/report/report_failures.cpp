// The failure section that the report type selects (partitioning, placement
// or routing failed) and the three completion percentages of the report's
// last lines.
#include <algorithm>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/report/report.h"
#include "platform/text.h"

namespace vosk {

// Turns the report type into the three completion percentages and, for types 1 to 3, appends the
// matching failure section to the report text on the way. Each section writer returns the figure
// of the stage that failed; stages before it stay at 100 and later ones become 0. Because the
// figures come from the section writers, a call with a fit both computes and prints, and a second
// call would print the section again. Without a fit the figures are set directly and no section is
// written.
void REPORT::setPercentages() {
    partitionPct = placementPct = routingPct = 100;
    if (type >= 4)
        return;
    if (!in.fit) {
        // Nothing to ask: the unfinished stages show 0.
        partitionPct = type == 1 ? 0 : 100;
        placementPct = type == 3 ? 100 : 0;
        routingPct = 0;
        return;
    }
    // For type 2, for example, partitioning keeps its 100, placement takes the returned share and
    // routing becomes 0.
    switch (type) {
    case 1:
        partitionPct = writePartitionFailure();
        placementPct = routingPct = 0;
        break;
    case 2:
        placementPct = writePlacementFailure();
        routingPct = 0;
        break;
    case 3:
        routingPct = writeRoutingFailure();
        break;
    default:
        break;
    }
}

namespace {

// Indexed by the bit number of a block's conflict word, so the order of the entries is fixed. The
// null entries at 4 and 5 must never be appended; the loop below handles those bits itself.
const char *const kConflictLines[] = {
    "     SET equation does not fit in the block.\n",
    "     RESET equation does not fit in the block.\n",
    "     OUTPUT ENABLE equation does not fit in the block.\n",
    "     OUTPUT PIN does not fit in the block.\n",
    nullptr, // fan-in limit, with the device's figure
    nullptr, // clusters, with the signal's and the block's figures
    "     PRODUCT TERM patterns do not fit in the block.\n",
    "     BURIED REGISTER does not fit in the block.\n",
    "     Cannot satisfy all block clock requirements from dedicated clock pins.\n",
    "     Cannot satisfy product term requirements of the block.\n",
};

} // namespace

// Explains which signal failed and why, block by block, then lists what is still unpartitioned.
// The returned percentage comes from the engine's counts, not from that list.
uint16_t REPORT::writePartitionFailure() {
    const FitView &fit = *in.fit;
    const PLAdsgn &design = *in.design;
    std::string &out = rptStream;
    const FitView::PartitionFailure failure = fit.failureInfo();

    // This text stands when no signal is named, the index is not valid or the pin has no name.
    std::string name = "< INFORMATION NOT AVAILABLE >";
    const PinNode *failing = nullptr;
    if (failure.designIndex >= 0) {
        // The cast only gives the lookups below a non-const table; nothing in the design is
        // changed.
        PLAdsgn &d = const_cast<PLAdsgn &>(design);
        if (d.pins.isValid(uint16_t(failure.designIndex)) && d.pins.at(uint16_t(failure.designIndex)).name)
            name = d.pins.at(uint16_t(failure.designIndex)).name;
        // The pin or node of that name, ignoring case, says whether the user
        // fixed the signal's place.
        forEachValid(d.pins, [&](uint16_t, PinNode &p) {
            if (!failing && p.name && equalsNoCase(p.name, name))
                failing = &p;
        });
    }

    std::vector<std::string> remaining;
    // A negative block means not partitioned. The type test keeps to the listed kinds, and the
    // names are copied so that sorting leaves the engine's records in order.
    for (const ReportSignal &s : *signals)
        if (s.block < 0 && (s.type == OUT_SIG || s.type == INTR_SIG || s.type == IO_SIG || s.type == IO_NDfdbk ||
                            s.type == IO_PNfdbk || s.type == R_INP_SIG))
            remaining.push_back(s.name);
    std::sort(remaining.begin(), remaining.end());

    writeBoxedTitle(out, "PARTITIONING FAILURE REPORT");
    if (failing && (failing->number != 0 || failing->block != 0))
        out += "Grouped or preplaced signal '" + name + "' cannot be partitioned in specified block\n";
    else
        out += "Signal '" + name + "' cannot be placed in any block partition\n";
    out += "for the following reasons:\n";

    // The conflict list may be shorter than the block count, so both bound the loop.
    for (int b = 0; b < blockCount && size_t(b) < failure.conflicts.size(); ++b) {
        const uint16_t word = failure.conflicts[size_t(b)];
        if (word == 0)
            continue;
        out += formatText("BLOCK %c - \n", blockLetter(b));
        // Several reasons can apply to one block: a word of 0x11 prints the SET line for bit 0 and
        // the fan-in limit for bit 4.
        for (int bit = 0; bit < 10; ++bit) {
            if (!(word & (1u << bit)))
                continue;
            if (bit == 4) {
                out += formatText("     Block FANIN LIMIT ( %d ) exceeded.\n", int(in.dev->csmOutputsPerBlock()));
            } else if (bit == 5) {
                out += "     PRODUCT TERM does not fit in the block.\n";
                out += formatText("        Insufficient clusters.  It requires %d but only %d available.\n",
                                  fit.clustersRequired(name), fit.availableClusters(b));
            } else {
                out += kConflictLines[bit];
            }
        }
    }

    if (!remaining.empty()) {
        out += "\nThe following signals remain to be partitioned";
        out += "\n( excluding pins used only as inputs )";
        for (size_t i = 0; i < remaining.size(); ++i) {
            std::string shown = remaining[i];
            // Only the name was kept, so the record is found again, ignoring case; the first match
            // decides whether a pair name is added.
            const auto first = std::find_if(signals->begin(), signals->end(),
                                            [&](const ReportSignal &s) { return equalsNoCase(s.name, shown); });
            if (first != signals->end() && first->type == INTR_SIG && first->pairIndex != -1)
                shown += " pair " + fit.pinNodeName(first->pairIndex);
            // Sets the names in two columns: even positions start a new line, odd ones follow
            // after a blank, so three names take two lines.
            out += i % 2 == 0 ? '\n' : ' ';
            appendRight(out, shown, 35);
        }
    }
    // The count is raised to at least 0 before the cast, since a negative one would become a huge
    // unsigned number. With 30 placed, 42 signals and 2 global clocks the result is 3000 / 40 =
    // 75.
    return partitionedPercent(uint32_t(std::max(fit.placedSignalCount(), 0)), int32_t(signals->size()),
                              in.normalized->globalClockCount());
}

// Counts input signals on their pins together with the block signals that found a place. With 10
// inputs, 8 of them on pins, 40 signals to place and 5 left over, it returns (8 + 40 - 5) * 100 /
// 50 = 86.
uint16_t REPORT::writePlacementFailure() {
    const FitView &fit = *in.fit;
    writeBoxedTitle(rptStream, "PLACEMENT FAILURE REPORT");
    rptStream += fit.reasonText();
    rptStream += "\n\n";
    const PlacementCounts counts = fit.placementCounts();
    int32_t toPlace = 0, unplaced = 0;
    for (const int16_t n : counts.toPlace)
        toPlace += n;
    for (const int16_t n : counts.unplaced)
        unplaced += n;
    const int32_t divisor = counts.inputSignals + toPlace;
    // With nothing to place there is no share to compute; returning 0 also avoids dividing by
    // zero.
    if (divisor <= 0)
        return 0;
    return uint16_t((counts.inputSignalsOnPins + toPlace - unplaced) * 100 / divisor);
}

// The percentage is the engine's own best figure; the lines written here do not affect it.
uint16_t REPORT::writeRoutingFailure() {
    const FitView &fit = *in.fit;
    std::string &out = rptStream;
    writeBoxedTitle(out, "ROUTING FAILURE REPORT");
    out += "Reason(s): Not enough routing resources.\n";
    if (fit.timeLimitExpired())
        out += "           Time limit expired.\n";
    // A signal is reported for a block only if it is needed there and marked 1 as unrouted. Both
    // lists are checked for length first, as either may be shorter than the block count.
    for (const ReportSignal &s : *signals)
        for (int b = 0; b < blockCount; ++b)
            if (size_t(b) < s.fanout.size() && s.fanout[size_t(b)] != 0 && size_t(b) < s.unrouted.size() &&
                s.unrouted[size_t(b)] == 1)
                out += s.name + " can not be routed to block " + blockLetter(b) + "\n";
    return uint16_t(fit.routedPercent());
}

} // namespace vosk
