// The block's output macrocells to its I/O pins, the resource check before
// the search, and the output routing of free I/O positions. Entries that the
// first fit leaves without a pin, and free positions that need a macrocell,
// are matched by the routing's augmenting path, with the taken vertices
// flagged so that it never moves them.

#include <algorithm>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/format.h"

namespace vosk {

namespace {

// Ties the output macrocells of each block to I/O pins, checks beforehand that the pins suffice,
// and routes outputs to free I/O positions. VOSK_Device::checkResources takes the totals and the
// output enables block by block before it compares pin counts. tiePinsToNodes then runs
// assignNodesToPins over the blocks and stops at the first that fails. Within a block a greedy
// first fit comes first, and augmentingPath matches again what that left over. Device pins and
// macrocell slots point at each other, and assignPin is where both sides are set.
char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}
// The range test depends on the order of the signal types from IO_SIG to IO_PNfdbk; a type added
// between them counts as an output.
bool isOutputType(int type) {
    return type == OUT_SIG || (type >= IO_SIG && type <= IO_PNfdbk);
}

} // namespace

// Writes both directions of the tie: the slot names the pin record, and the pin names the
// macrocell and its signal. The indexes are not checked here, so callers must pass valid ones. A
// pin that is still tied is reported, and the new tie then replaces the old.
void PLD_BLK::assignPin(int macrocell, int pinRecord) {
    VOSK_Device *dev = engine_->device.get();
    Dev_Pin &pin = dev->pins[static_cast<size_t>(pinRecord)];
    MacrocellSlot &slot = macrocells[static_cast<size_t>(macrocell)];
    if (pin.nodeTie != -1)
        engine_->reporter.engineMessage(ENGINE_ERROR, "Sigused");
    slot.pin = static_cast<int16_t>(pinRecord);
    pin.nodeTie = static_cast<int16_t>(macrocell);
    pin.signal = slot.signal;
}

// Returns 2 when there is nothing to assign, 1 when the outputs have pins and the free positions
// are completed, and 0 on failure.
int16_t PLD_BLK::assignNodesToPins() {
    EngineReporter &reporter = engine_->reporter;
    VOSK_Device *dev = engine_->device.get();
    if (ownSignals.empty() || dev == nullptr)
        return 2;
    if (reporter.rangeCheck(true, outputSet, 0, std::max<int>(static_cast<int>(dev->switchCopies.size()), 1),
                            ENGINE_ERROR, "OMXc"))
        return 0;
    const int pinsPerBlock = dev->ioPinsPerBlock;
    const int n = std::max<int>(outputCount, 0);
    // The working tables use two numberings: entries, which are the output macrocells in the order
    // found, and local pins of the block. entryCell gives an entry's macrocell and entryPin its
    // local pin; pinEntry gives the entry now on a local pin, and pinFixed the one that may not be
    // moved from it. A value of -1 means none.
    std::vector<int16_t> &entryCell = outputTables[0];
    std::vector<int16_t> &pinFixed = outputTables[1];
    std::vector<int16_t> &pinEntry = outputTables[2];
    std::vector<int16_t> &entryPin = outputTables[3];
    for (std::vector<int16_t> &table : outputTables)
        table.assign(static_cast<size_t>(n), -1);
    // Mode 1 of translatePin goes from a position in the block to a device pin; mode 2, used in
    // localOf, goes the other way.
    auto devicePinOf = [&](int local) {
        int16_t position = static_cast<int16_t>(local), block = blockIndex, devicePin = -1;
        engine_->translatePin(1, position, block, devicePin);
        return devicePin;
    };
    // A local pin of the block that indexes the tables, else -1.
    auto localOf = [&](int devicePin) {
        int16_t position = -1, block = -1, pin = static_cast<int16_t>(devicePin);
        engine_->translatePin(2, position, block, pin);
        return block == blockIndex && position >= 0 && position < std::min(pinsPerBlock, n) ? position
                                                                                            : static_cast<int16_t>(-1);
    };
    auto drivesList = [&](int macrocell) -> const std::vector<int16_t> & {
        // The empty list is static because the lambda returns a reference, which must outlive the
        // call.
        static const std::vector<int16_t> none;
        const int16_t cls = macrocells[static_cast<size_t>(macrocell)].outputClass;
        if (cls < 0 || static_cast<size_t>(cls) >= dev->outputSwitchLists.size())
            return none;
        return dev->outputSwitchLists[static_cast<size_t>(cls)].values();
    };
    int entries = 0;
    bool outputWithoutEntry = false;
    for (int i = 0; i < macrocellCount(); ++i) {
        MacrocellSlot &slot = macrocells[static_cast<size_t>(i)];
        EqSignal *s = slot.signal;
        if (s == nullptr || !isOutputType(s->type))
            continue;
        // With more outputs than the tables have room for, the flag makes the final result 0 even
        // if the other entries find pins.
        if (reporter.rangeCheck(true, entries, 0, n, ENGINE_ERROR, "OMXz")) {
            outputWithoutEntry = true;
            continue;
        }
        const int e = entries++;
        entryCell[static_cast<size_t>(e)] = static_cast<int16_t>(i);
        // A macrocell that already has a pin keeps it. The pin becomes fixed only if the signal
        // itself asks for it; otherwise the later matching may still move the entry.
        if (slot.pin != -1) {
            const int16_t p = localOf(slot.pin);
            if (dev->pins[static_cast<size_t>(slot.pin)].signal != s)
                reporter.engineMessagef(ENGINE_ERROR, "prevpin=node[%d:%d]", slot.pin, i);
            if (p >= 0) {
                pinEntry[static_cast<size_t>(p)] = static_cast<int16_t>(e);
                entryPin[static_cast<size_t>(e)] = p;
                if (s->pin == slot.pin)
                    pinFixed[static_cast<size_t>(p)] = static_cast<int16_t>(e);
                else if (s->pin != -1)
                    reporter.engineMessage(ENGINE_ERROR, "PrL");
            }
            continue;
        }
        if (s->node != -1 && s->node != i)
            reporter.engineMessage(ENGINE_ERROR, "SigFix");
        const std::vector<int16_t> &list = drivesList(i);
        // A signal without a pin of its own takes the first unused pin its macrocell drives. If
        // there is none, entryPin stays at -1 and the entry waits for the matching below.
        if (s->pin == -1) {
            for (int16_t p : list) {
                const int16_t devicePin = devicePinOf(p);
                if (devicePin < 0 || p < 0 || p >= std::min(pinsPerBlock, n))
                    continue;
                const Dev_Pin &pin = dev->pins[static_cast<size_t>(devicePin)];
                if (pin.signal == nullptr && pin.nodeTie == -1 && pinEntry[static_cast<size_t>(p)] == -1) {
                    assignPin(i, devicePin);
                    pinEntry[static_cast<size_t>(p)] = static_cast<int16_t>(e);
                    entryPin[static_cast<size_t>(e)] = p;
                    break;
                }
            }
            continue;
        }
        const int16_t p = localOf(s->pin);
        if (p < 0) {
            reporter.engineMessage(ENGINE_ERROR, "sig!=blk");
            continue;
        }
        const Dev_Pin &pin = dev->pins[static_cast<size_t>(s->pin)];
        const bool inList = std::find(list.begin(), list.end(), p) != list.end();
        // The pin may already carry this same signal, but no macrocell may be tied to it yet.
        if (inList && pin.nodeTie == -1 && (pin.signal == nullptr || pin.signal == s)) {
            assignPin(i, s->pin);
            pinFixed[static_cast<size_t>(p)] = pinEntry[static_cast<size_t>(p)] = static_cast<int16_t>(e);
            entryPin[static_cast<size_t>(e)] = p;
            continue;
        }
        // The wanted pin could not be taken directly. If no entry of this block sits on it there
        // is nothing to move away, so the entry stays without a pin.
        const int k = pinEntry[static_cast<size_t>(p)];
        if (k == -1) {
            reporter.engineMessage(ENGINE_ERROR, "NoPrN");
            continue;
        }
        if (pinFixed[static_cast<size_t>(p)] != -1) {
            reporter.engineMessagef(ENGINE_ERROR, "More than 1 sig/nd fixed to IO pin [%d]", s->pin);
            continue;
        }
        // An entry that first fit put here gives way to the fixed signal. Suppose entry 0 took
        // local pin 3 and entry 1 is fixed to it: entryPin[0] goes back to -1, pinEntry[3] and
        // pinFixed[3] become 1, and entry 0 is matched again later. The removal comes before
        // assignPin, which reports a pin that is still tied.
        const int16_t holder = entryCell[static_cast<size_t>(k)];
        removeSignal(macrocells[static_cast<size_t>(holder)].signal, holder, 0);
        entryPin[static_cast<size_t>(k)] = -1;
        assignPin(i, s->pin);
        pinFixed[static_cast<size_t>(p)] = pinEntry[static_cast<size_t>(p)] = static_cast<int16_t>(e);
        entryPin[static_cast<size_t>(e)] = p;
    }
    auto unassigned = [&] {
        // Counts over the used entries alone, because the rest of entryPin is -1 as well.
        return static_cast<int>(std::count(entryPin.begin(), entryPin.begin() + entries, int16_t(-1)));
    };
    if (unassigned() == 0)
        return !outputWithoutEntry && completeFreePositions(entries) ? 1 : 0;

    // The entries without a fixed pin are matched again, around the fixed
    // pins and around pins that carry other signals: those are blocked by
    // their own number, which the matching never moves.
    for (int e = 0; e < entries; ++e) {
        // The macrocells of movable entries give up their pins on the device, while entryPin and
        // pinEntry stay as they are here. The first fit thus serves as the starting point of the
        // matching.
        const int p = entryPin[static_cast<size_t>(e)];
        if (p >= 0 && pinFixed[static_cast<size_t>(p)] != e) {
            const int16_t cell = entryCell[static_cast<size_t>(e)];
            removeSignal(macrocells[static_cast<size_t>(cell)].signal, cell, 0);
        }
    }
    // This has to follow the removals above, or the pins of movable entries would look occupied
    // and be blocked too. A pin at position 4 that carries an input, for example, gets 4 in both
    // pinFixed and pinEntry.
    for (int p = 0; p < std::min(pinsPerBlock, n); ++p) {
        const int16_t devicePin = devicePinOf(p);
        if (reporter.rangeCheck(true, devicePin, 0, dev->pinCount(), ENGINE_ERROR, "prepin>max0"))
            continue;
        const Dev_Pin &pin = dev->pins[static_cast<size_t>(devicePin)];
        if ((pin.signal != nullptr || pin.nodeTie != -1) && pinFixed[static_cast<size_t>(p)] == -1)
            pinFixed[static_cast<size_t>(p)] = pinEntry[static_cast<size_t>(p)] = static_cast<int16_t>(p);
    }
    // An entry's candidates are the pins its macrocell drives, in the
    // block's copy of the output-switch lists.
    Sig_Mux_Type &set = dev->switchCopies[static_cast<size_t>(outputSet)];
    std::vector<int16_t> routeIndex(static_cast<size_t>(n), -1);
    for (int e = 0; e < entries; ++e)
        routeIndex[static_cast<size_t>(e)] =
            macrocells[static_cast<size_t>(entryCell[static_cast<size_t>(e)])].outputClass;
    // The extra one for an output without an entry can't be matched away, so left stays above 0
    // and the block fails.
    int left = unassigned() + (outputWithoutEntry ? 1 : 0);
    for (int e = 0; e < n && entryCell[static_cast<size_t>(e)] != -1; ++e)
        if (entryPin[static_cast<size_t>(e)] == -1 &&
            augmentingPath(reporter, n, routeIndex.data(), pinFixed.data(), pinEntry.data(), entryPin.data(),
                           outputTables[4].data(), outputTables[5].data(), e, set, 1) == 1)
            --left;
    if (left > 0)
        return 0;
    // Movable entries were taken off their pins before the matching, so all of them are tied again
    // here, even those whose pin did not change. Fixed entries kept their tie and are passed over.
    for (int e = 0; e < entries; ++e) {
        const int p = entryPin[static_cast<size_t>(e)];
        if (pinFixed[static_cast<size_t>(p)] == e)
            continue;
        const int16_t devicePin = devicePinOf(p);
        if (reporter.rangeCheck(true, devicePin, 0, dev->pinCount(), ENGINE_ERROR, "CP1"))
            continue;
        assignPin(entryCell[static_cast<size_t>(e)], devicePin);
    }
    return completeFreePositions(entries) ? 1 : 0;
}

// Builds one line per macrocell for the debug stream. Pin records count from 0 and are printed
// from 1, and the ten bare numbers at the end are slot fields in the order of the words array.
std::string PLD_BLK::writeAssignment(int index) const {
    std::string text = formatText("\n***** Assigning pins to nodes in blk [%c]", letter(index));
    for (int i = 0; i < macrocellCount(); ++i) {
        const MacrocellSlot &slot = macrocells[static_cast<size_t>(i)];
        const EqSignal *s = slot.signal;
        appendFormat(text, "\n%3d [%14s] [%s] [%3s] PTs [", i, s ? s->nameText() : " ",
                     s && s->blockStyle == 20 ? " " : "S", s ? EqSignal::typeName(s->type) : " ? ");
        if (s)
            appendFormat(text, "%3d", s->ptCount);
        else
            text += " - ";
        appendFormat(text, "%3d] XOR [", slot.clusterOwner1);
        if (s)
            appendFormat(text, "%d", s->xorFlag);
        else
            text += " - ";
        appendFormat(text, "%3d] --> AbsDevPin [", slot.clusterOwner2);
        if (slot.pin >= 0)
            appendFormat(text, "%3d]", slot.pin + 1);
        else
            text += " - ]";
        const int16_t words[10] = {slot.clusterOwner1, slot.clusterOwner2, slot.xorAsLogic, slot.xorAdded,
                                   slot.settled[0],    slot.settled[1],    slot.settled[2], slot.settled[3],
                                   slot.saved[0],      slot.saved[1]};
        for (int16_t w : words)
            appendFormat(text, "%4d", w);
    }
    return text;
}

// On entry count holds the pins already spoken for, and on return the total required, which
// checkResources prints if the check fails. With 8 pins, a count of 1, five outputs and one input
// of this block give 7; one held input from elsewhere on a pin of this block makes 8 and still
// fits, while a second makes 9, is warned about and fails the check.
bool PLD_BLK::checkPinCapacity(int16_t &count) {
    VOSK_Device *dev = engine_->device.get();
    EngineReporter &reporter = engine_->reporter;
    const int pinsPerBlock = dev ? dev->ioPinsPerBlock : 0;
    int n = count;
    for (const EqSignal *s : ownSignals) {
        if (s == nullptr) {
            reporter.engineMessage(ENGINE_ERROR, "EqNL");
            continue;
        }
        if (isOutputType(s->type) || (s->type == INPUT_SIG && s->block == blockIndex))
            ++n;
    }
    count = static_cast<int16_t>(n);
    if (n == 0)
        return true;
    // Without a device the limit is 0, so a positive count returns here before dev is used.
    if (n > pinsPerBlock)
        return false;
    for (int p = 0; p < pinsPerBlock; ++p) {
        int16_t position = static_cast<int16_t>(p), block = blockIndex, devicePin = -1;
        engine_->translatePin(1, position, block, devicePin);
        if (reporter.rangeCheck(true, devicePin, 0, dev->pinCount(), ENGINE_ERROR, "IO!pin"))
            continue;
        const EqSignal *s = dev->pins[static_cast<size_t>(devicePin)].signal;
        // Outputs and inputs of this block were counted in the first loop, so they are left out
        // here to avoid counting them twice.
        if (s == nullptr || isOutputType(s->type) || !signalHeld(s, reporter) || s->block == blockIndex)
            continue;
        if (++n > pinsPerBlock)
            reporter.engineMessagef(ENGINE_WARNING, "Input [%s] assigned to block [%c] IO pin [%d]", s->nameText(),
                                    letter(blockIndex), devicePin + 1);
    }
    count = static_cast<int16_t>(n);
    return n <= pinsPerBlock;
}

bool VOSK_Device::checkResources(std::string &reason) {
    // The first pass covers all blocks before any capacity check, so the routing totals are
    // complete even if a block then fails.
    signalsToRoute = 0.0;
    for (PLD_BLK &block : blocks) {
        block.productTermSlack();
        signalsToRoute += block.lineSignalCount;
        if (!oeData.empty()) {
            // The terms for fixed signals are given out before assignOeSlots runs on the same
            // block.
            block.assignOutputEnables(block.blockIndex);
            block.assignOeSlots(0);
        }
    }
    unroutedSignals = signalsToRoute;
    for (PLD_BLK &block : blocks) {
        int16_t count = countRestrictedInputs(block.blockIndex);
        if (!block.checkPinCapacity(count)) {
            reason = formatText("Not enough IO pins/PTs in block [%c]: [%2d] IO pins required, [%2d] max.",
                                letter(block.blockIndex), count, ioPinsPerBlock);
            return false;
        }
    }
    // alternationLimit depends on how many pins are to spare. With 40 usable pins and 34 signals
    // needing one, 6 are left and the limit is 300; with 35 signals it is 50. It is not set when a
    // block fails above.
    int needing = 0, usable = 0;
    for (const EqSignal *s : signals)
        needing += (s->type <= 2 || (s->type >= 5 && s->type <= 7) || s->type >= 9) && s->type != INTR_SIG;
    for (const Dev_Pin &pin : pins)
        usable += pin.type >= 3 && pin.type <= 8;
    alternationLimit = usable - needing >= 6 ? 300 : 50;
    return true;
}

// On failure failingBlock names the first block that could not be done, and later blocks are not
// tried; on success it is -1. Blocks finished before the failure keep their ties.
bool VOSK_Device::tiePinsToNodes(int16_t &failingBlock) {
    failingBlock = -1;
    for (PLD_BLK &block : blocks) {
        const int16_t r = block.assignNodesToPins();
        if (r == 0) {
            if (engine_->switches.on(9)) {
                std::fprintf(stdout, "\r--------> could not assign nodes to pins in blk [%d]", block.blockIndex);
                engine_->debugStream.write(block.writeAssignment(block.blockIndex));
            }
            failingBlock = block.blockIndex;
            return false;
        }
        if (r == 1 && engine_->switches.on(4))
            engine_->debugStream.write(block.writeAssignment(block.blockIndex));
        if (r != 1 && r != 2)
            engine_->reporter.engineMessage(ENGINE_ERROR, "!012");
    }
    return true;
}

// Returns the first input signal, in position order, that sits on one of the block's I/O pins
// without belonging to a block, that is, with a negative block number. The result is null if there
// is none or b is out of range.
EqSignal *VOSK_Device::findLooseInput(int b) {
    EngineReporter &reporter = engine_->reporter;
    if (b < 0 || b >= blockCount())
        return nullptr;
    const PLD_BLK &block = blocks[static_cast<size_t>(b)];
    for (int i = 0; i < block.outputCount && i < ioPinsPerBlock; ++i) {
        int16_t position = static_cast<int16_t>(i), blk = static_cast<int16_t>(b), devicePin = -1;
        engine_->translatePin(1, position, blk, devicePin);
        if (reporter.rangeCheck(true, devicePin, 0, pinCount(), ENGINE_ERROR,
                                [&] { return formatText("InpIO [%d:%d]", devicePin, pinCount()); }))
            continue;
        EqSignal *s = pins[static_cast<size_t>(devicePin)].signal;
        if (s != nullptr && s->type == INPUT_SIG && s->block < 0)
            return s;
    }
    return nullptr;
}

// Gives a macrocell to each free position and returns 1 if all are served, which includes an empty
// list. The first position that fails ends the work, and result then holds just a partial match.
int16_t VOSK_Device::routeOutputs(int b, const std::vector<int16_t> &freePositions,
                                  const std::vector<int16_t> &useMarks, std::vector<int16_t> &result) {
    EngineReporter &reporter = engine_->reporter;
    if (reporter.rangeCheck(true, b, 0, blockCount(), ENGINE_ERROR, "BKp"))
        return 0;
    const PLD_BLK &block = blocks[static_cast<size_t>(b)];
    if (reporter.rangeCheck(true, block.outputRouting, 0, static_cast<int>(outputTables.size()), ENGINE_ERROR, "DiN"))
        return 0;
    // This outputTables belongs to the device and holds switch lists; the block member of the same
    // name holds the working tables of assignNodesToPins.
    Sig_Mux_Type &table = outputTables[static_cast<size_t>(block.outputRouting)];
    // Left vertices are the free positions, right vertices the macrocells;
    // a used macrocell is its own owner and, flagged, is never moved.
    const int m = static_cast<int>(useMarks.size());
    std::vector<int16_t> owner(static_cast<size_t>(m), -1), saved(owner), parent(owner), positions(owner);
    // Positions are cut or padded with -1 to the number of macrocells, and the padding ends the
    // routing loop. With free positions 3 and 6 and use marks -1, 0, -1, -1, positions becomes 3,
    // 6, -1, -1, owner becomes -1, 1, -1, -1, and the loop runs twice.
    std::copy_n(freePositions.begin(), std::min<size_t>(freePositions.size(), owner.size()), positions.begin());
    for (int k = 0; k < m; ++k)
        if (useMarks[static_cast<size_t>(k)] >= 0)
            owner[static_cast<size_t>(k)] = static_cast<int16_t>(k);
    // Sized for the longer of the two lists, so the caller can index it by free position even
    // where positions was cut short.
    result.assign(static_cast<size_t>(std::max<size_t>(owner.size(), freePositions.size())), -1);
    int16_t routed = 1;
    for (int i = 0; i < m && positions[static_cast<size_t>(i)] >= 0 && routed == 1; ++i)
        routed = augmentingPath(reporter, m, positions.data(), useMarks.data(), owner.data(), result.data(),
                                saved.data(), parent.data(), i, table, 1);
    return routed;
}

} // namespace vosk
