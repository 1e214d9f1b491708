// The detail report's per-block cluster assignments with the unplaced
// signals.

#include "fitter/placeroute/driver/cluster_tables.h"

#include "fitter/placeroute/driver/detail_report.h"
#include "fitter/placeroute/driver/report_tables.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/report_text.h"
#include "platform/format.h"

namespace vosk {

namespace {

// Blocks 0 to 15 become A to P; any other index prints as a question mark.
char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

// Looks at the macrocell slots and not at the block's own signal list, so a block with nothing
// placed in a macrocell gets no table.
bool hasSignals(const PLD_BLK &block) {
    for (const MacrocellSlot &slot : block.macrocells)
        if (slot.signal != nullptr)
            return true;
    return false;
}

// The block's output-enable data set when it has output-enable terms.
const Data_Collection *oeDataSet(const VOSK_Device &dev, const PLD_BLK &block) {
    if (block.oeIndex < 0 || static_cast<size_t>(block.oeIndex) >= dev.oeData.size())
        return nullptr;
    const Data_Collection &data = dev.oeData[static_cast<size_t>(block.oeIndex)];
    // An empty first group means no output-enable terms. The null result then also switches off
    // the output-enable columns in the caller.
    return data.groups[0].empty() ? nullptr : &data;
}

} // namespace

void writeClusterTable(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr || !hasSignals(block))
        return;
    const char sep = engine.separators.first;
    const bool x = hasXorGroups(block);
    // A non-null oe stays valid for the whole table, as it points into the device's oeData; o and
    // x choose the column layout.
    const Data_Collection *oe = oeDataSet(*dev, block);
    const bool o = oe != nullptr;
    const char *bar = x ? "|" : " ";
    reportTitle(engine, out, formatText("< Block [%c] >\tMacrocell (MCell) Cluster Assignments", letter(blockIndex)));
    out += "\n + Macrocell Number";
    appendFormat(out, "\n | PT Requirements------ Logic  %s  +--- Macrocell PT Cluster Size", x ? "XOR+" : "    ");
    appendFormat(out, "\n |      Sync/Async-------+   |     %s  |    Cluster to Mcell Assignment", bar);
    // The right-hand heading has space for one topic, so output-enable columns take precedence
    // over the XOR ones when a block has both. The rows below still print the XOR group of a
    // macrocell.
    appendFormat(out, "\n |   Node Fixed(*)----+  |   |     %s  |      |   %s", bar,
                 o   ? "+- OE PT key"
                 : x ? "+- XOR PT Size"
                     : "");
    appendFormat(out, "\n |        Sig Type-+  |  |   |     %s  |      |   %s", bar,
                 o   ? "|  Blk OE PTs"
                 : x ? "|  XOR to Mcell Assignment"
                     : "");
    appendFormat(out, "\n |  Signal Name    |  |  |   |     %s  |      |   %s", bar, o || x ? "|          |" : "");
    appendFormat(out, "\n_|_________________|__|__|___|_____%s%s", x ? "|" : "_",
                 o || x ? "__|______|___|__________|______________" : "__|______|_____________________________");

    for (int m = 0; m < block.macrocellCount(); ++m) {
        const MacrocellSlot &slot = block.macrocells[static_cast<size_t>(m)];
        const EqSignal *s = slot.signal;
        // Called for an empty slot as well, with a null signal, so that each macrocell of the
        // block gets a row.
        writeMacrocellColumns(engine, out, m, s);
        // Only a signal of block style 20 shows the alternative cluster size; an empty slot shows
        // clusterPts.
        appendFormat(out, "%2d", s != nullptr && s->blockStyle == 20 ? slot.clusterPtsAlt : slot.clusterPts);
        // An owner of -1 marks a cluster that no macrocell has taken; otherwise the owner is the
        // macrocell number it is assigned to.
        if (slot.clusterOwner1 == -1)
            out += " free   ";
        else
            appendFormat(out, " to [%2d]", slot.clusterOwner1);
        out += sep;
        if (slot.cluster2Pts > 0) {
            appendFormat(out, "%2d XOR ", slot.cluster2Pts);
            if (slot.clusterOwner2 == -1) {
                out += "free";
            } else {
                appendFormat(out, "to [%2d]", slot.clusterOwner2);
                if (slot.xorAsLogic)
                    out += slot.xorAdded ? " as logic PT" : " for 1 PT sig";
            }
        }
        if (!o)
            continue;
        const bool keyed = s != nullptr && s->oeKey >= 0;
        if (keyed)
            appendFormat(out, "%3d =>%3d %c", s->oeEntry, s->oeKey, sep);
        else
            appendFormat(out, "%3s =>%3s %c", "- ", "- ", sep);
        // Without slot terms there is nothing to index below, so the error is reported for this
        // row and the loop goes on to the next macrocell.
        if (block.oeSlotTerm.empty()) {
            engine.reporter.engineMessage(ENGINE_ERROR, "BOU");
            continue;
        }
        // The second group is indexed by macrocell and may be shorter than the macrocell list.
        if (static_cast<size_t>(m) >= oe->groups[1].size())
            continue;
        for (int16_t t : oe->groups[1][static_cast<size_t>(m)].values()) {
            // A true result means that t is out of range, and the term is skipped before it can
            // index oeSlotTerm.
            if (engine.reporter.rangeCheck(true, t, 0, static_cast<int>(block.oeSlotTerm.size()), ENGINE_ERROR,
                                           [&] { return formatText("OErc(%d)", t); }))
                continue;
            // Brackets mark the terms whose slot holds this signal's own entry. With oeEntry 5 and
            // oeSlotTerm[2] equal to 5, term 2 prints as "( 2)" and a term 3 in another slot as "
            // 3 ".
            const bool assigned = keyed && s->oeEntry >= 0 && block.oeSlotTerm[static_cast<size_t>(t)] == s->oeEntry;
            appendFormat(out, assigned ? "(%2d)" : " %2d ", t);
        }
    }
    out += '\n';
    repeatChar(out, '-', 75);
    // Listing is on here, so the unplaced signals are written out, and the returned count is not
    // needed.
    writeUnplaced(engine, block, true, out);
}

} // namespace vosk
