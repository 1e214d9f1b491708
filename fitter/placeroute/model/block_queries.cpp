// Small questions to the block and device model from the placement, the
// routing, the reports and the fuse map: output-enable slots, line tables,
// the source of an array input line, where a signal sits, and whether every
// macrocell gathers its product terms through the cluster steering.

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/format.h"

namespace vosk {

namespace {
// Answers lookups over the placed and routed design: signal, macrocell and line records go in, and
// device pin numbers, node numbers and feedback codes come out. lineSource and locateSignal do the
// largest part and share devicePinOf and ioNodeOfPin, which turn a signal into a pin and a pin
// into its register node. They read curNode, pinSlot, imxSlot and the line tables, so placement
// and routing must have filled these first. assignOeSlots differs in that it changes the block,
// giving slots to terms and moving on to another choice in mode 1. Problems go to the engine's
// reporter as short tags, and some paths carry on after reporting.
char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}
} // namespace

// Kind 14 hands back oeIndex as it stands, so the result may be negative. Kinds 10 to 13 need a
// device with output-enable data and an index inside it, and give -1 with a message otherwise; a
// result of 0 therefore means an empty group and not a failure.
int16_t PLD_BLK::oeInfo(int kind) {
    EngineReporter &reporter = engine_->reporter;
    if (kind == 14)
        return oeIndex;
    if (kind < 10 || kind > 13) {
        reporter.engineMessage(ENGINE_ERROR, "Udky");
        return -1;
    }
    const VOSK_Device *dev = engine_->device.get();
    if (oeIndex < 0 || dev == nullptr || dev->oeData.empty()) {
        reporter.engineMessage(ENGINE_ERROR, "NoPD");
        return -1;
    }
    if (reporter.rangeCheck(true, oeIndex, 0, static_cast<int>(dev->oeData.size()), ENGINE_ERROR, "CDI"))
        return -1;
    // Kinds 10 to 13: the counts of groups 1, 2, 4 and 3.
    static const int kGroup[] = {0, 1, 3, 2};
    // The table swaps the last two groups: kind 12 looks up kGroup[2] = 3 and counts groups[3],
    // while kind 13 counts groups[2]. Subtracting 10 from the kind does not give the group by
    // itself.
    return static_cast<int16_t>(dev->oeData[static_cast<size_t>(oeIndex)].groups[kGroup[kind - 10]].size());
}

// Returns 1 when the terms have slots, or when there is nothing to assign, and 0 when the slots or
// the choices run out. Any mode but 1 builds a first assignment from scratch; mode 1 steps to the
// next one and relies on the index[2] values and candidate lists that an earlier call left in
// partitionData.
int16_t PLD_BLK::assignOeSlots(int mode) {
    EngineReporter &reporter = engine_->reporter;
    if (oeTermLimit <= 0)
        return 1;
    if (oeIndex < 0 || partitionData.empty() || oeArrangements.empty())
        reporter.engineMessage(ENGINE_ERROR, "GEPlst");
    if (!oeSlotTerm.empty() && !partitionData.empty()) {
        // The slot tables are rebuilt on each call: oeSlotTerm holds the partition index using a
        // slot, -1 when free, and oeSlotAux is 1 where a term's fixed slot claimed it. What must
        // last between calls is kept in the terms.
        fill(oeSlotTerm, -1);
        fill(oeSlotAux, 0);
        fill(oeSlotUse, 0);
    } else {
        reporter.engineMessage(ENGINE_ERROR, "BlkOEnl");
        return 1;
    }
    auto freeSlots = [&] {
        std::vector<int16_t> free;
        for (size_t k = 0; k < oeSlotTerm.size(); ++k)
            if (oeSlotTerm[k] < 0)
                free.push_back(static_cast<int16_t>(k));
        return free;
    };
    // Stores the whole list of slots free at this moment as the term's candidates before taking
    // the lowest one, so that mode 1 has alternatives to step through later. With four slots and
    // slot 0 taken, the list is 1, 2, 3 and the term gets 1.
    auto takeFirstFree = [&](PR_partition_data &term, int t) {
        std::vector<int16_t> free = freeSlots();
        if (free.empty())
            return false;
        term.candidates.set(free);
        term.index[2] = free.front();
        oeSlotTerm[static_cast<size_t>(free.front())] = static_cast<int16_t>(t);
        return true;
    };
    const int n = static_cast<int>(partitionData.size());
    if (mode == 1) {
        bool stopped = false;
        // Works like a counter with the last term as its fastest digit: going backwards, the first
        // term without a fixed slot that still has a candidate moves on, and the walk ends there.
        // Terms before it keep their earlier choice.
        for (int t = n - 1; t >= 0 && !stopped; --t) {
            PR_partition_data &term = partitionData[static_cast<size_t>(t)];
            if (term.word <= 0)
                continue;
            if (term.index[1] < 0) {
                int16_t slot = -1;
                if (term.candidates.next(slot, 1)) {
                    term.index[2] = slot;
                    if (slot >= 0 && static_cast<size_t>(slot) < oeSlotTerm.size())
                        oeSlotTerm[static_cast<size_t>(slot)] = static_cast<int16_t>(t);
                    stopped = true;
                } else {
                    // This term has used up its candidates. Its choice is cleared and its list
                    // overwritten with -1 at the same length, which makes the forward pass below
                    // pick a slot for it afresh once an earlier term has moved.
                    term.index[2] = -1;
                    int16_t cursor = 0;
                    if (const Int_Array *list = term.candidates.contents(cursor))
                        term.candidates.set(std::vector<int16_t>(static_cast<size_t>(list->count()), -1));
                    else
                        reporter.engineMessage(ENGINE_ERROR, "IAnx");
                }
            } else if (static_cast<size_t>(term.index[1]) < oeSlotTerm.size()) {
                oeSlotTerm[static_cast<size_t>(term.index[1])] = static_cast<int16_t>(t);
                oeSlotAux[static_cast<size_t>(term.index[1])] = 1;
            }
        }
        // No term could move, so there is no further assignment to offer.
        if (!stopped)
            return 0;
        // Claims the slots again from the front: terms with a remembered choice take it back, and
        // those cleared above take the first slot still free at their turn.
        for (int t = 0; t + 1 < n; ++t) {
            PR_partition_data &term = partitionData[static_cast<size_t>(t)];
            if (term.word <= 0)
                continue;
            const int16_t chosen = term.index[2];
            if (chosen < 0) {
                if (!takeFirstFree(term, t))
                    return 0;
            } else if (static_cast<size_t>(chosen) < oeSlotTerm.size()) {
                // The holder may be this very term, since the backward walk has already entered
                // the one that moved. Another holder means two terms chose the same slot, which is
                // reported without changing the table.
                const int16_t holder = oeSlotTerm[static_cast<size_t>(chosen)];
                if (holder < 0)
                    oeSlotTerm[static_cast<size_t>(chosen)] = static_cast<int16_t>(t);
                else if (holder != t)
                    reporter.engineMessagef(ENGINE_ERROR, "BOge(%d:%d)", holder, t);
            }
        }
    } else {
        for (int t = 0; t < n; ++t) {
            PR_partition_data &term = partitionData[static_cast<size_t>(t)];
            if (term.word <= 0)
                continue;
            // index[1] is the slot a term is bound to, index[2] the one it has now. A bound term
            // gets a candidate list of one, and a negative or out-of-range index[1] sends the term
            // to the free slots instead.
            const int16_t fixed = term.index[1];
            if (fixed >= 0 && static_cast<size_t>(fixed) < oeSlotTerm.size()) {
                term.index[2] = fixed;
                term.candidates.set({fixed});
                oeSlotTerm[static_cast<size_t>(fixed)] = static_cast<int16_t>(t);
                oeSlotAux[static_cast<size_t>(fixed)] = 1;
            } else if (!takeFirstFree(term, t)) {
                return 0;
            }
        }
    }
    // Only slots claimed through a fixed index stay in the table. Freely chosen ones are wiped
    // here and live on in each term's index[2], so callers have to look there for the full
    // assignment.
    for (size_t k = 0; k < oeSlotTerm.size(); ++k)
        if (oeSlotAux[k] == 0)
            oeSlotTerm[k] = -1;
    return 1;
}

// Multiplies by the entry count of the first element, which presumes that all of the block's
// elements are the same size. locateSignal computes its own total in the same way.
int16_t PLD_BLK::imxEntryTotal() const {
    return imx.empty() ? 0 : static_cast<int16_t>(imxCount() * imx.front().entryCount);
}

// Codes 100 to 105 select lineTables[0] to lineTables[5]; 103, for example, is the table from
// which lineSource reads the mux number. The pointer refers to the block's own table, so it is
// valid only as long as the block is. The length is set even when the code is refused and null
// comes back.
const std::vector<int16_t> *PLD_BLK::indexList(int code, int16_t &length) {
    length = lineCount;
    if (code < 100 || code > 105) {
        engine_->reporter.engineMessage(ENGINE_ERROR, "Gar");
        return nullptr;
    }
    return &lineTables[static_cast<size_t>(code - 100)];
}

// Adds up, for each occupied macrocell, the product terms of the clusters steered to it and stops
// at the first one left short, whose index goes into failing. On success failing is -1. Macrocell
// skip is left out of the check; passing -1 leaves out none.
int16_t PLD_BLK::steeringSufficient(int16_t &failing, int skip) {
    EngineReporter &reporter = engine_->reporter;
    failing = -1;
    for (int i = 0; i < macrocellCount(); ++i) {
        const MacrocellSlot &slot = macrocells[static_cast<size_t>(i)];
        if (slot.signal == nullptr || i == skip)
            continue;
        if (reachLists.empty()) {
            reporter.engineMessage(ENGINE_ERROR, "steeropt");
            failing = static_cast<int16_t>(i);
            return 0;
        }
        if (reporter.rangeCheck(true, slot.reachIndex, 0, listCount(), ENGINE_ERROR, "steertype")) {
            failing = static_cast<int16_t>(i);
            return 0;
        }
        // Two needs are counted down separately: ordinary product terms and those for the XOR
        // input. Both must reach 0 or less. A signal needing 8 terms with two owned clusters of 5
        // goes 8, 3, -2 and passes; with one cluster it stops at 3 and fails.
        int need = slot.signal->ptCount;
        int xorNeed = slot.signal->xorFlag;
        bool fails = false;
        // Reach values are offsets from the macrocell, not indices: at macrocell 0 an offset of -1
        // points outside the block and is passed over.
        for (int16_t d : reachLists[static_cast<size_t>(slot.reachIndex)].values()) {
            const int e = i + d;
            if (e < 0 || e >= macrocellCount())
                continue;
            const MacrocellSlot &other = macrocells[static_cast<size_t>(e)];
            if (other.clusterOwner2 == i) {
                // While the XOR input still needs terms, only the macrocell's own second cluster
                // (offset 0) can supply them; a second cluster from elsewhere counts towards the
                // ordinary terms. Since xorNeed drops during the loop, the order of the reach list
                // decides which branch later clusters take.
                if (xorNeed > 0) {
                    if (d == 0)
                        xorNeed -= other.cluster2Pts;
                    else if (need > 0)
                        need -= other.cluster2Pts;
                } else if (need > 0) {
                    // With no XOR need open, a second cluster counts as ordinary logic only if
                    // marked xorAsLogic, and then either it stands alone at offset 0 or it is
                    // added to a first cluster that this macrocell also owns. Any other
                    // combination fails the macrocell at once, whatever the remaining clusters
                    // could give.
                    const bool serves = other.xorAsLogic == 1 && ((other.xorAdded == 0 && d == 0) ||
                                                                  (other.xorAdded == 1 && other.clusterOwner1 == i));
                    if (!serves) {
                        fails = true;
                        break;
                    }
                    need -= other.cluster2Pts;
                }
            }
            if (other.clusterOwner1 == i && need > 0) {
                // A cluster's size depends on the signal sitting on its home macrocell, not on the
                // one it is steered to: style 20 there changes it to clusterPtsAlt. An empty home
                // macrocell gives the full clusterPts.
                int size = other.clusterPts;
                if (other.signal != nullptr) {
                    if (other.signal->blockStyle == 20)
                        size = other.clusterPtsAlt;
                    else if (other.signal->blockStyle != 21)
                        reporter.engineMessagef(ENGINE_ERROR, "S/A[%s:%d]", other.signal->nameText(), e);
                }
                need -= size;
            }
        }
        if (fails || need > 0 || xorNeed > 0) {
            failing = static_cast<int16_t>(i);
            return 0;
        }
    }
    return 1;
}

int64_t VOSK_Device::chainBoundHits() const {
    int64_t hits = 0;
    for (const PLD_BLK &block : blocks)
        hits += block.chainBoundHits;
    return hits;
}

// Goes through the blocks without stopping at a bad one, so each failing block gets one message,
// naming its first macrocell that falls short.
void VOSK_Device::checkBlockPts() {
    for (int b = 0; b < blockCount(); ++b) {
        int16_t failing = -1;
        if (!blocks[static_cast<size_t>(b)].steeringSufficient(failing, -1))
            engine_->reporter.engineMessagef(ENGINE_ERROR, "Blk [%c:%d] not enough PTs", letter(b), failing);
    }
}

int16_t VOSK_Device::blockInputCount(int block, int16_t &count) {
    count = 0;
    if (engine_->reporter.rangeCheck(true, block, 0, blockCount(), ENGINE_ERROR, "BkM"))
        return 0;
    count = static_cast<int16_t>(blocks[static_cast<size_t>(block)].inputSignals.size());
    return 1;
}

// Returns 1 even for a refused index, with owner left at -1, so the return value says nothing
// about whether the cluster has an owner.
int16_t VOSK_Device::clusterOwnerOf(int block, int macrocell, int16_t &owner) {
    EngineReporter &reporter = engine_->reporter;
    owner = -1;
    if (reporter.rangeCheck(true, block, 0, blockCount(), ENGINE_ERROR, "st>d"))
        return 1;
    const PLD_BLK &b = blocks[static_cast<size_t>(block)];
    if (reporter.rangeCheck(true, macrocell, 0, b.macrocellCount(), ENGINE_ERROR, "nd>m"))
        return 1;
    owner = b.macrocells[static_cast<size_t>(macrocell)].clusterOwner1;
    return 1;
}

// Gives the zero-based device pin of a signal, or -1. The strict flag only decides whether a
// failure is reported; callers that pass false have a message of their own or accept the absence.
int16_t VOSK_Device::devicePinOf(const EqSignal *s, bool strict) {
    EngineReporter &reporter = engine_->reporter;
    auto fail = [&](const char *tag) -> int16_t {
        if (strict)
            reporter.engineMessage(ENGINE_ERROR, tag);
        return -1;
    };
    if (s == nullptr)
        return fail("NPl");
    // A fixed pin wins over the placement, so such a signal has an answer even before it has a
    // macrocell.
    if (s->pin != -1)
        return s->pin;
    switch (s->type) {
    case OUT_SIG:
    case IO_SIG:
    case IO_NDfdbk:
    case IO_PNfdbk: {
        if (s->curNode < 0)
            return fail("NdU");
        if (s->block < 0 || s->block >= blockCount())
            return fail("aFblk");
        const int16_t pin = blocks[static_cast<size_t>(s->block)].info(0, s->curNode);
        if (pin < 0)
            return fail("NIO");
        if (pin >= pinCount())
            return fail("afIO");
        // Translates the pin back to its block as a cross-check: a pin that belongs to a block
        // other than the signal's is refused.
        int16_t position = -1, block = -1, devicePin = pin;
        engine_->translatePin(2, position, block, devicePin);
        if (block != s->block)
            return fail("aFblk");
        return pin;
    }
    case INPUT_SIG:
        // For a plain input curNode already is a device pin, whereas in the cases above it is a
        // macrocell index within the block.
        return s->curNode >= 0 ? s->curNode : fail("NPl");
    case IN2_SIG: {
        if (s->curNode < 0 || s->block < 0 || s->block >= blockCount())
            return fail("NPl");
        const PLD_BLK &b = blocks[static_cast<size_t>(s->block)];
        if (s->curNode >= b.macrocellCount())
            return fail("gap2x");
        int16_t position = b.macrocells[static_cast<size_t>(s->curNode)].regPin, block = s->block, devicePin = -1;
        engine_->translatePin(1, position, block, devicePin);
        return devicePin;
    }
    default:
        return fail("NPairO");
    }
}

// Gives the input register node behind a device pin, or -1 when the pin belongs to no block. The
// table is flat, block after block: with 8 I/O pins per block, position 3 of block 2 is entry 2 *
// 8 + 3 = 19. An IN2_SIG signal skips the table and supplies its own node; s may be null.
int16_t VOSK_Device::ioNodeOfPin(int devicePin, const EqSignal *s) {
    if (s != nullptr && s->type == IN2_SIG)
        return s->node;
    int16_t position = -1, block = -1, pin = static_cast<int16_t>(devicePin);
    engine_->translatePin(0, position, block, pin);
    if (block < 0)
        return -1;
    return inputRegisterNodes.GET_ELEMENT(block * ioPinsPerBlock + position);
}

// Traces an array input line back to what drives it. Kind 0 makes source a device pin counted from
// 1, kind 1 a macrocell node and kind 2 an input register node. The results are meant to be read
// only after a return of 1, because a return of 0 may leave them untouched or partly written. An
// unused line gives 0 without a message.
int16_t VOSK_Device::lineSource(int blockIndex, int line, int16_t &mux, int16_t &selection, int16_t &source,
                                int16_t &kind, int16_t &nodeFeedback) {
    EngineReporter &reporter = engine_->reporter;
    if (reporter.rangeCheck(true, blockIndex, 0, blockCount(), ENGINE_ERROR, "BkM"))
        return 0;
    PLD_BLK &block = blocks[static_cast<size_t>(blockIndex)];
    if (reporter.rangeCheck(true, block.muxType, 0, static_cast<int>(muxTypes.size()), ENGINE_ERROR, "MxC"))
        return 0;
    if (imxTables.size() != muxTypes.size())
        reporter.engineMessage(ENGINE_ERROR, "Nmp");
    if (reporter.rangeCheck(true, line, 0, block.lineCount, ENGINE_ERROR, "MxSz"))
        return 0;
    const int16_t routed = block.lineTables[0][static_cast<size_t>(line)];
    if (routed == -1)
        return 0;
    if (static_cast<size_t>(line) >= block.inputSignals.size()) {
        reporter.engineMessage(ENGINE_ERROR, "Spt");
        return 0;
    }
    EqSignal *s = block.inputSignals[static_cast<size_t>(line)];
    EqSignal *carrier = pinRecordOf(s, reporter);
    // The routed slot must be one that the signal or its pin record feeds, through either the pin
    // or the macrocell path. A mismatch is reported, and the trace still goes on.
    if (s->pinSlot != routed && s->imxSlot != routed && carrier->pinSlot != routed && carrier->imxSlot != routed)
        reporter.engineMessage(ENGINE_ERROR, s->partner ? "SgMP" : "SgM");
    nodeFeedback = 0;
    auto nodeOf = [&](int b, int cell, const char *tag) -> int16_t {
        const int m = blocks.empty() ? 0 : blocks.front().macrocellCount();
        if (b < 0 || b >= blockCount() || cell < 0 || cell >= m) {
            reporter.engineMessage(ENGINE_ERROR, tag);
            return -1;
        }
        return macrocellNodes.GET_ELEMENT(b * m + cell);
    };
    switch (s->type) {
    case INPUT_SIG:
    case IO_PNfdbk:
    case CLK_INP_SIG: {
        kind = 0;
        int pin = s->pin != -1 ? s->pin : (s->node != -1 ? s->node : s->curNode);
        if (s->type == IO_PNfdbk && s->pin == -1)
            pin = block.info(0, pin);
        if (pin < 0 || pin >= pinCount())
            reporter.engineMessage(ENGINE_ERROR, "NPn");
        source = static_cast<int16_t>(pin + 1);
        break;
    }
    case INTR_SIG:
    case IO_NDfdbk:
        kind = 1;
        source = nodeOf(carrier->block, carrier->node != -1 ? carrier->node : carrier->curNode, "Nd?");
        break;
    case IO_SIG:
        // An I/O signal can reach the array from its pin or from its macrocell, and only the slot
        // routed tells which. The pin is tested first, so it wins if both slots are equal.
        if (s->pinSlot == routed) {
            kind = 0;
            const int pin = s->pin != -1 ? s->pin : devicePinOf(s, true);
            source = static_cast<int16_t>(pin + 1);
        } else {
            kind = 1;
            nodeFeedback = 1;
            source = nodeOf(s->block, s->node != -1 ? s->node : s->curNode, "Nd?");
        }
        break;
    case R_INP_SIG: {
        kind = 2;
        const EqSignal *p = s->partner;
        if (p == nullptr) {
            reporter.engineMessagef(ENGINE_ERROR, "NoPr[%s:%d]", s->nameText(), s->number);
            return 0;
        }
        // The lookup is kept silent because a failure is reported right below under this
        // function's own tag.
        const int pin = devicePinOf(p, false);
        if (pin < 0) {
            reporter.engineMessage(ENGINE_ERROR, "NoPL");
            return 0;
        }
        source = ioNodeOfPin(pin, s);
        if (source < 0)
            reporter.engineMessage(ENGINE_ERROR, "NdIO");
        break;
    }
    default:
        reporter.engineMessage(ENGINE_ERROR, "SpX");
        return 0;
    }
    mux = block.lineTables[3][static_cast<size_t>(line)];
    if (mux < 0)
        reporter.engineMessage(ENGINE_ERROR, "Mxz");
    int16_t length = 0;
    // The selection is the place of the routed slot in this mux's list, so it has a meaning only
    // together with mux and the block's mux type.
    selection = muxTypes[static_cast<size_t>(block.muxType)].findInList(mux, routed, length);
    if (selection < 0)
        reporter.engineMessage(ENGINE_ERROR, "RtM");
    if (length == 1)
        nodeFeedback = 0;
    return 1;
}

// Finds the first signal with this name and gives its pin counted from 1, its node and its
// feedback code. Results that do not apply keep the caller's values, for instance pin for a buried
// signal, so the caller must set all three beforehand. An unknown name returns 0 without a
// message.
int16_t VOSK_Device::locateSignal(const char *name, int16_t &pin, int16_t &node, int16_t &feedback) {
    EngineReporter &reporter = engine_->reporter;
    EqSignal *s = nullptr;
    for (EqSignal *candidate : signals)
        if (candidate->hasName(name)) {
            s = candidate;
            break;
        }
    if (s == nullptr)
        return 0;
    if (feedbackType != 23 && feedbackType != 24)
        reporter.engineMessagef(ENGINE_ERROR, "fdtypes[%d]", feedbackType);
    const int m = blocks.empty() ? 0 : blocks.front().macrocellCount();
    const int e = blocks.empty() || blocks.front().imx.empty() ? 0 : blocks.front().imx.front().entryCount;
    const int t = blocks.empty() ? 0 : blocks.front().imxCount() * e;
    auto codeFrom = [&](int slot, const char *tag) {
        if (t <= 0 || e <= 0)
            return;
        // Reduces a slot to its place within one element. With 8 elements of 3 entries, slot 52
        // becomes 52 % 24 = 4, then 4 % 3 = 1. Type 23 uses that 1 directly, while the other form
        // stores value + 1 = 2 and leaves feedback alone for values other than 0 and 1. A slot of
        // -1 stays -1, which type 23 reports.
        const int value = slot % t % e;
        if (feedbackType == 23) {
            if (value >= 0 && value <= 2)
                feedback = static_cast<int16_t>(value);
            else
                reporter.engineMessage(ENGINE_ERROR, tag);
        } else if (value == 0 || value == 1) {
            feedback = static_cast<int16_t>(value + 1);
        }
    };
    // A signal that feeds no block sets no I/O feedback. On the one-fuse form
    // (type 24) a code there would write the cell's one fuse and could undo
    // the port its macrocell feedback took: 3 says nothing on both forms.
    const int16_t unusedCode = 3;
    switch (s->type) {
    case OUT_SIG:
    case IO_SIG:
    case IO_NDfdbk:
    case IO_PNfdbk: {
        const int cell = s->node != -1 ? s->node : s->curNode;
        if (s->block < 0 || s->block >= blockCount() || cell < 0 || cell >= m) {
            reporter.engineMessage(ENGINE_ERROR, "MNdx0");
            return 0;
        }
        // Uses the macrocell count of the first block as the row length for every block: with 16
        // macrocells, cell 5 of block 2 is entry 37.
        node = macrocellNodes.GET_ELEMENT(s->block * m + cell);
        const int p = devicePinOf(s, false);
        if (p < 0 || p >= pinCount())
            reporter.engineMessagef(ENGINE_ERROR, "fIO[%s:%d:%d]", s->nameText(), p, s->block);
        pin = static_cast<int16_t>(p + 1);
        // When the signal is used, a code is set only if its pin has type 3; for other pin types
        // feedback keeps the caller's value.
        if (s->fanoutCount <= 0)
            feedback = unusedCode;
        else if (p >= 0 && p < pinCount() && pins[static_cast<size_t>(p)].type == 3)
            codeFrom(s->pinSlot, "MdPn");
        return 1;
    }
    case INPUT_SIG:
    case CLOCK_SIG:
    case CLK_INP_SIG: {
        const int p = s->pin != -1 ? s->pin : s->curNode;
        pin = static_cast<int16_t>(p + 1);
        if (s->fanoutCount <= 0)
            feedback = unusedCode;
        else
            codeFrom(s->pinSlot, "MdP");
        return 1;
    }
    case INTR_SIG: {
        const EqSignal *carrier = pinRecordOf(s, reporter);
        // With one macrocell per pin the buried node is its pin's macrocell:
        // the pin record holds where it sits.
        const EqSignal *at = deviceNumber == 755 ? carrier : s;
        const int cell = at->node != -1 ? at->node : at->curNode;
        if (at->block < 0 || at->block >= blockCount() || cell < 0 || cell >= m) {
            reporter.engineMessage(ENGINE_ERROR, "MNdx");
            return 0;
        }
        node = macrocellNodes.GET_ELEMENT(at->block * m + cell);
        // A buried signal without a partner is routed under its own pinSlot; one that shares a pin
        // record uses that record's imxSlot.
        const int value = s->partner == nullptr ? s->pinSlot : carrier->imxSlot;
        if (value < 0) {
            if (s->fanoutCount <= 0)
                feedback = 3;
            else
                reporter.engineMessage(ENGINE_ERROR, "FpN");
        } else if (deviceNumber == 755) {
            codeFrom(value, "MdP");
        } else if (feedbackType == 23) {
            // The value is not negative here, so the remainder lies between 0 and 2 and needs no
            // range check. With feedback type 24 on devices other than 755, feedback is left as
            // the caller set it.
            const int v = value % 24 % 3;
            feedback = static_cast<int16_t>(v);
        }
        return 1;
    }
    case R_INP_SIG: {
        if (reporter.engineCheckPtr(s->partner, "NoIP") == nullptr)
            return 0;
        // The partner holds the pin, and the register node is then found from that pin. With
        // strict set, a missing pin is reported with its cause before the general tag below.
        const int p = devicePinOf(s->partner, true);
        const int16_t n = p >= 0 ? ioNodeOfPin(p, s) : -1;
        if (n < 0) {
            reporter.engineMessage(ENGINE_ERROR, "bfIO");
            return 0;
        }
        // The I/O node table holds device node numbers, as lineSource gives them.
        node = n;
        return 1;
    }
    default:
        reporter.engineMessage(ENGINE_ERROR, "FeT");
        return 0;
    }
}

} // namespace vosk
