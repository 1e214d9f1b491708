// The product-term capacity of a macrocell: what it reaches with the present
// allocation, or (switch 15) the largest count a trial allocation gives it.
// The table-less form leaves the block exactly as it was.

#include <algorithm>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/cluster_allocation.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/report_text.h"
#include "platform/format.h"

namespace vosk {

namespace {

// Works out how many product terms a macrocell can hold, for one macrocell or as a report table
// for the block. maxPtCapacity either counts what the allocator reaches now or, with switch 15 on,
// grows a scratch signal until the allocation fails. That trial works in the live macrocell slots,
// so writeMaxPtTable saves them first and puts them back afterwards. writeCapacityRows relies on
// this cover when it calls maxPtCapacity row by row.
char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

} // namespace

// Returns -1 for a macrocell outside the block, and also when the macrocell's own signal cannot be
// put back after a trial.
int16_t PLD_BLK::maxPtCapacity(int macrocell, int index, bool progress) {
    EngineReporter &reporter = engine_->reporter;
    if (reporter.rangeCheck(true, macrocell, 0, macrocellCount(), ENGINE_ERROR, "ND>M"))
        return -1;
    if (progress) {
        if (engine_->switches.on(10))
            engine_->progressToStream(
                formatText("Computing MAX PT for Blk [%c] Macrocell [%3d]              \r", letter(index), macrocell));
        else if (engine_->switches.on(11))
            engine_->progressToScreen(
                formatText(" Computing MAX PT for Blk [%c] Macrocell [%3d]", letter(index), macrocell));
    }
    ClusterAllocator alloc(*this, reporter);
    MacrocellSlot &slot = macrocells[static_cast<size_t>(macrocell)];
    if (!engine_->switches.on(15))
        return static_cast<int16_t>(alloc.countReachablePts(slot.reachIndex, macrocell));

    // The scratch signal stands in for the macrocell's own one, so the rising count never touches
    // own->ptCount. A negative count starts from 0.
    EqSignal scratch(reporter);
    EqSignal *own = slot.signal;
    if (own != nullptr) {
        scratch.name = own->name;
        scratch.type = own->type;
        scratch.ptCount = std::max<int16_t>(own->ptCount, 0);
        scratch.xorFlag = own->xorFlag;
        scratch.curNode = own->curNode;
        scratch.blockStyle = own->blockStyle;
        scratch.block = own->block;
        // The own signal gives up its clusters first, so that the trial can use them again.
        releaseClusters(macrocell, own);
    } else {
        scratch.name = "TMPNODE";
        scratch.type = INTR_SIG;
        scratch.ptCount = 0;
        scratch.xorFlag = 0;
        scratch.curNode = static_cast<int16_t>(macrocell);
        scratch.blockStyle = 21;
        scratch.block = static_cast<int16_t>(index);
    }
    const int base = scratch.ptCount;
    int last = base;
    // Each success is undone before the next, larger try. With base 5 and the first failure at 9,
    // the tries at 6, 7 and 8 succeed and last ends at 8; a failure at the first try leaves 5.
    // Without a failure the result is base + 99.
    for (int i = 1; i <= 99; ++i) {
        scratch.ptCount = static_cast<int16_t>(base + i);
        if (!alloc.reallocateClusters(macrocell, &scratch))
            break;
        last = base + i;
        // scratch is a local object, so the slot must not be left pointing at it.
        slot.signal = nullptr;
        alloc.restoreSaved();
    }
    if (own != nullptr && !alloc.reallocateClusters(macrocell, own)) {
        reporter.engineMessagef(ENGINE_WARNING, "Could not re-place [%s] blk [%c:%d]", own->nameText(), letter(index),
                                macrocell);
        return -1;
    }
    return static_cast<int16_t>(last);
}

// The "Maximum PT Capacity" table of the detail report.
void PLD_BLK::writeCapacityRows(std::string &out, int index) {
    const bool x = hasXorGroups(*this);
    const char *bar = x ? "     |" : "";
    reportTitle(*engine_, out, formatText("< Block [%c] >\tMaximum PT Capacity", letter(index)));
    out += "\n + Macrocell Number";
    appendFormat(out, "\n | PT Requirements------ Logic%s", x ? "  XOR+" : "");
    appendFormat(out, "\n |      Sync/Async-------+   |%s", bar);
    appendFormat(out, "\n |   Node Fixed(*)----+  |   |%s", bar);
    appendFormat(out, "\n |        Sig Type-+  |  |   |%s", bar);
    appendFormat(out, "\n |  Signal Name    |  |  |   |%s     Maximum PT Capacity", x ? "     |" : "      ");
    appendFormat(out, "\n_|_________________|__|__|___|_____%s_______________________________________", x ? "|" : "_");
    for (int m = 0; m < macrocellCount(); ++m) {
        writeMacrocellColumns(*engine_, out, m, macrocells[static_cast<size_t>(m)].signal);
        const int16_t pts = maxPtCapacity(m, index, true);
        if (pts > 0)
            appendFormat(out, "=> can support up to [%3d] logic PT(s)", pts);
        else
            appendFormat(out, "=> [%3d] PT capacity", pts);
    }
    out += '\n';
    repeatChar(out, '-', 75);
}

// Table 0 sets capacity for one macrocell and leaves out alone; another value appends the block's
// rows and leaves capacity alone. A block without signals changes neither, so the caller should
// give capacity a value beforehand.
void PLD_BLK::writeMaxPtTable(std::string &out, int index, int table, int macrocell, int16_t &capacity) {
    const bool any = std::any_of(macrocells.begin(), macrocells.end(),
                                 [](const MacrocellSlot &slot) { return slot.signal != nullptr; });
    if (!any)
        return;
    // Counting changes nothing; the trial allocation works in the slots.
    const bool trial = engine_->switches.on(15);
    // The copy holds the slots with their signal pointers, not the signals themselves.
    std::vector<MacrocellSlot> saved;
    if (trial)
        saved = macrocells;
    if (table == 0)
        capacity = maxPtCapacity(macrocell, index, false);
    else
        writeCapacityRows(out, index);
    if (trial)
        macrocells = std::move(saved);
}

} // namespace vosk
