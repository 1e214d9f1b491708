// Input-multiplexer routing: every signal that enters a block takes one of
// the block's array input lines. A signal's routing index (its IMX port, or
// for a buried node its pin's feedback port) selects an entry of the block's
// candidate table, whose values are the lines the port can reach, first
// choices first. The lines are matched to the signals greedily, then by
// augmenting paths; the matching works on the block's preallocated arrays
// and allocates nothing. When a block stays unrouted, the routing pass steps
// the multiplexer records that bear on it through their possible
// configurations like the digits of an odometer, which changes the ports and
// so the candidates.

#include <algorithm>
#include <array>
#include <bit>

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "fitter/placeroute/model/routing_steps.h"
#include "platform/format.h"

namespace vosk {

namespace {

// From this number on an input is an I/O position, and ioPinsPerBlock higher its input register;
// below it, a macrocell.
constexpr int kPinInput = 8000;

// The candidate limit of a left vertex: mode 0 takes the further values too
// when its flag is set.
int candidateLimit(const Sig_Mux_Type::Entry &entry, const int16_t *flags, int left, int mode) {
    // Take u = 4 and v = 3: a slot whose flag is set may use 7 candidates, one without only 4, and
    // if the entry holds just 5 values the flagged slot gets 5. Negative u or v count as 0.
    const int u = std::max<int>(entry.u, 0);
    const int limit = mode == 0 && flags[left] > 0 ? u + std::max<int>(entry.v, 0) : u;
    return std::min(limit, static_cast<int>(entry.values.size()));
}

// Input_Matrix::portIndex, the record noted in reads.
int16_t recordedPortIndex(PLD_BLK &block, int record, int input, int blockNumber, PortReads *reads) {
    // The port depends on the record's present configuration, so the caller who collects reads
    // learns which records the result rests on. Null means nobody collects.
    if (reads != nullptr && record >= 0 && record < block.imxCount())
        reads->add(block.imx[static_cast<size_t>(record)]);
    return Input_Matrix::portIndex(block, record, input, blockNumber);
}

char blockLetter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

} // namespace

// Depth-first search for one slot (left) without a line (right). It returns 1 when start has
// gained a line, with the slots on the path moved to others, and 0 when it has not. A slot's place
// in its candidates is kept in the cursor of its table entry instead of on a stack, so slots on
// the same entry would share it; routing indices have to be distinct for the search to hold.
int16_t augmentingPath(EngineReporter &reporter, int n, const int16_t *routeIndex, const int16_t *flags,
                       int16_t *rightToLeft, int16_t *leftToRight, int16_t *saved, int16_t *parent, int start,
                       Sig_Mux_Type &table, int mode, const int16_t *limits) {
    if (mode != 0 && mode != 1) {
        reporter.engineMessage(ENGINE_ERROR, "EXM");
        mode = 0;
    }
    // The search runs for every unrouted slot of every routing attempt: the
    // checks report through the reporter only when they fail.
    auto outside = [&reporter](int value, int low, int high, const char *tag) {
        // True when the value lies outside, whatever rangeCheck returns.
        return (value < low || value >= high) && (reporter.rangeCheck(true, value, low, high, ENGINE_ERROR, tag), true);
    };
    // Both the shift along a found path and the way back from a dead end read the matching as it
    // was before the search, because leftToRight is overwritten while the path is shifted.
    std::copy(leftToRight, leftToRight + n, saved);
    // parent records, for each line, the slot that reached it. A line with a parent is not entered
    // again, which bounds the search.
    std::fill(parent, parent + n, int16_t(-1));
    if (outside(start, 0, n, "MM0"))
        return 0;
    const int entries = static_cast<int>(table.entries.size());
    // The entry of a left vertex, null when its routing index is outside the table.
    auto entryOf = [&](int left) -> Sig_Mux_Type::Entry * {
        if (outside(routeIndex[left], 0, entries, "MM1"))
            return nullptr;
        return &table.entries[static_cast<size_t>(routeIndex[left])];
    };
    // Limits worked out beforehand take the place of the computation, which matters because this
    // runs at each step down and back.
    auto limitOf = [&](const Sig_Mux_Type::Entry &entry, int left) {
        return limits != nullptr ? int(limits[left]) : candidateLimit(entry, flags, left, mode);
    };
    int cur = start;
    Sig_Mux_Type::Entry *e = entryOf(cur);
    if (e == nullptr)
        return 0;
    e->cursor = 0;
    int limit = limitOf(*e, cur);
    while (true) {
        while (e != nullptr && e->cursor < limit) {
            if (outside(e->cursor, 0, static_cast<int>(e->values.size()), "MM2"))
                break;
            int g = e->values[static_cast<size_t>(e->cursor)];
            // Advancing before the tests means that a slot the search comes back to goes on with
            // its next candidate.
            ++e->cursor;
            if (outside(g, 0, n, "MM3"))
                continue;
            if (rightToLeft[g] == -1) {
                parent[g] = static_cast<int16_t>(cur);
                // Walk back along the parents, shifting every vertex of the path.
                do {
                    const int o = parent[g];
                    if (outside(o, 0, n, "MM4"))
                        return 0;
                    rightToLeft[g] = static_cast<int16_t>(o);
                    leftToRight[o] = static_cast<int16_t>(g);
                    g = saved[o];
                    if (g != -1 && outside(g, 0, n, "MM5"))
                        return 0;
                } while (g != -1);
                return 1;
            }
            // In mode 1 flags is read by line, not by slot: a held line may be taken from its slot
            // only if its flag is -1.
            if (mode == 1 && flags[g] != -1)
                continue;
            if (parent[g] != -1)
                continue;
            // The line is taken: remember who wants it, and go on with its present slot, which has
            // to find another.
            parent[g] = static_cast<int16_t>(cur);
            cur = rightToLeft[g];
            if (outside(cur, 0, n, "EXD"))
                return 0;
            e = entryOf(cur);
            if (e == nullptr)
                break;
            e->cursor = 0;
            limit = limitOf(*e, cur);
        }
        // cur's candidates are used up: back to the vertex that displaced it.
        const int line = saved[cur];
        // A slot entered by displacement holds a line, so one without a line is the start itself:
        // its candidates are used up, and the matching has not been touched.
        if (line == -1)
            return 0;
        if (outside(line, 0, n, "MM6"))
            return 0;
        cur = parent[line];
        if (outside(cur, 0, n, "MM7"))
            return 0;
        e = entryOf(cur);
        if (e == nullptr)
            return 0;
        // The cursor is not reset here, so the slot continues after the candidate that led
        // nowhere; only its limit has to be fetched again.
        limit = limitOf(*e, cur);
    }
}

// Runs the search on the block's own arrays in mode 0. slotLimits is used only when it has one
// entry per line; otherwise the limits are computed on the way.
int16_t PLD_BLK::augmentSignal(Sig_Mux_Type &table, int slot) {
    auto row = [this](int k) { return lineTables[static_cast<size_t>(k)].data(); };
    const int16_t *limits = slotLimits.size() == static_cast<size_t>(lineCount) ? slotLimits.data() : nullptr;
    return augmentingPath(engine_->reporter, lineCount, row(ROUTE_INDEX), row(ALT_USE), row(LINE_SIGNAL),
                          row(SIGNAL_LINE), row(SAVED_LINE), row(LINE_PARENT), slot, table, 0, limits);
}

int16_t PLD_BLK::matchSignals(Sig_Mux_Type &table, int blockNumber) {
    std::vector<int16_t> &routeIndex = lineTables[ROUTE_INDEX];
    std::vector<int16_t> &lineSignal = lineTables[LINE_SIGNAL];
    std::vector<int16_t> &signalLine = lineTables[SIGNAL_LINE];
    fill(signalLine, -1);
    fill(lineSignal, -1);
    std::fill(blockedBy.begin(), blockedBy.end(), Witness{}); // they stood on the matching this replaces
    const int n = lineCount;
    const int entries = static_cast<int>(table.entries.size());
    // Each slot's limit once, for the greedy pass and every augmenting search
    // (and its candidate lines as bits, for the rematch).
    slotLimits.assign(static_cast<size_t>(n), 0);
    // Slots without an index in the table keep a limit of 0 and no candidate bits.
    slotLines.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const int index = routeIndex[static_cast<size_t>(i)];
        if (index >= 0 && index < entries)
            setSlotCandidates(table, index, i);
    }
    int16_t count = 0;
    // Slots are filled from 0 up, so the first negative index ends those in use.
    for (int i = 0; i < n && routeIndex[static_cast<size_t>(i)] >= 0; ++i) {
        const int index = routeIndex[static_cast<size_t>(i)];
        bool routed = false;
        // An index past the table's end gives no candidates, and the slot is counted as unrouted.
        if (index < entries) {
            const Sig_Mux_Type::Entry &entry = table.entries[static_cast<size_t>(index)];
            const int limit = slotLimits[static_cast<size_t>(i)];
            for (int c = 0; c < limit && !routed; ++c) {
                const int g = entry.values[static_cast<size_t>(c)];
                // The first free line in list order is taken, which favours an entry's first
                // choices over its further values.
                if (g >= 0 && g < n && lineSignal[static_cast<size_t>(g)] == -1) {
                    lineSignal[static_cast<size_t>(g)] = static_cast<int16_t>(i);
                    signalLine[static_cast<size_t>(i)] = static_cast<int16_t>(g);
                    routed = true;
                }
            }
        }
        count += routed ? 0 : 1;
    }
    const bool trace = engine_->switches.on(8);
    if (trace) {
        engine_->debugStream.printf("\n*** Blk [%2d]\n    Unrouted Signals     : [%d]", blockNumber, count);
        engine_->debugStream.write(writeIndexTable(0));
    }
    // Only slots the greedy pass left empty are searched for, and the loop stops as soon as none
    // is missing. Those with an index past the table are skipped and stay in the count.
    for (int j = 0; count > 0 && j < n && routeIndex[static_cast<size_t>(j)] != -1; ++j) {
        if (signalLine[static_cast<size_t>(j)] != -1 || routeIndex[static_cast<size_t>(j)] >= entries)
            continue;
        if (augmentSignal(table, j) == 1)
            --count;
    }
    if (trace && count > 0) {
        engine_->debugStream.printf("\n    After Augmenting Path: [%d]", count);
        engine_->debugStream.write(writeIndexTable(0));
    }
    return count;
}

// Decides which inputs are numbered as slots. In mode 0 pin-only signals and IN2_SIG get none, so
// whoever maps a slot back to its signal has to apply the same test in the same order.
bool PLD_BLK::takesSlot(const EqSignal &s, int mode) {
    return mode != 0 || !(EqSignal::isPinOnlyType(s.type) || s.type == IN2_SIG);
}

// A buried node with a partner has no port of its own in pinSlot: portOfSignal stores it in the
// partner's imxSlot while it handles the I/O signal. The result refers to the field itself, not to
// a copy.
const int16_t &PLD_BLK::slotSource(const EqSignal &s) {
    return s.type == INTR_SIG && s.partner != nullptr ? s.partner->imxSlot : s.pinSlot;
}

// Repeats the last routing for a caller who knows that no index has changed: only the counters are
// settled again. It routes in full if the last routing reported something, if the trace is on, or
// if the present matching would become the best without having come from matchSignals.
int16_t PLD_BLK::routeAgain(std::vector<Sig_Mux_Type> &tables, int blockNumber, int mode) {
    if (!routingQuiet || engine_->switches.on(8) || (!matchKept && (bestUnrouted == -1 || matchedCount < bestUnrouted)))
        return routeBlock(tables, blockNumber, mode);
    return inputSignals.empty() ? int16_t(0) : settleRouting(matchedCount);
}

// Each routing that leaves signals over raises the counter. The best matching is replaced only by
// a strictly lower count, -1 meaning none yet: of the counts 3, 2, 2, the first two are saved and
// the third is not.
int16_t PLD_BLK::settleRouting(int16_t count) {
    unroutedCount = count;
    if (count > 0)
        ++routingCounter;
    if (bestUnrouted == -1 || count < bestUnrouted) {
        bestUnrouted = count;
        lineTables[BEST_SIGNAL_LINE] = lineTables[SIGNAL_LINE];
        lineTables[BEST_LINE_SIGNAL] = lineTables[LINE_SIGNAL];
    }
    return count;
}

// Gathers the routing index of each slot, reports bad or doubled ones and has them matched.
// Returns the number of unrouted slots, or 0 if the block has no inputs.
int16_t PLD_BLK::routeBlock(std::vector<Sig_Mux_Type> &tables, int blockNumber, int mode) {
    EngineReporter &reporter = engine_->reporter;
    // Cleared first, so that after an early return the next routeAgain or routeChanges goes
    // through the full routing.
    routingQuiet = false;
    if (inputSignals.empty())
        return 0;
    const uint64_t issued = reporter.issuedCount();
    const int16_t signalsIn = static_cast<int16_t>(inputSignals.size());
    if (reporter.rangeCheck(true, muxType, 0, static_cast<int>(tables.size()), ENGINE_ERROR, "SgMx")) {
        // The arrays no longer answer to the block's indices, so neither flag may let a later
        // routing reuse them.
        matchKept = matchValid = false;
        unroutedCount = signalsIn; // nothing can be routed without the table
        ++routingCounter;
        return signalsIn;
    }
    Sig_Mux_Type &table = tables[static_cast<size_t>(muxType)];
    const int entries = static_cast<int>(table.entries.size());
    std::vector<int16_t> &routeIndex = lineTables[ROUTE_INDEX];
    // matchIndices compares against this copy to see which slots changed; it has to be taken
    // before the indices are cleared.
    previousIndex = routeIndex;
    fill(routeIndex, -1);
    // Per table entry the routing in which a slot last took it: an equal index
    // is found without comparing every pair of slots.
    if (indexStamps.size() != static_cast<size_t>(entries)) {
        // Zero means never taken, and stamp is raised to 1 before its first use.
        indexStamps.assign(static_cast<size_t>(entries), 0);
        stamp = 0;
    }
    // When the counter wraps round to 0, old stamps could pass for current ones, so all are
    // cleared and counting starts again at 1.
    if (++stamp == 0) {
        std::fill(indexStamps.begin(), indexStamps.end(), 0);
        stamp = 1;
    }
    const int n = lineCount;
    int i = 0;
    for (EqSignal *s : inputSignals) {
        if (!takesSlot(*s, mode))
            continue;
        if (i >= n) {
            reporter.engineMessage(ENGINE_ERROR, "h>m");
            ++i;
            continue;
        }
        const int16_t value = slotSource(*s);
        if (s->type == R_INP_SIG && s->partner == nullptr)
            reporter.engineMessagef(ENGINE_ERROR, "NoInp [%s]", s->nameText());
        const bool inTable = value >= 0 && value < entries;
        // Only an index already stamped in this routing can have a double among the earlier slots.
        // Values outside the table have no stamp and are compared with all of them.
        if (!inTable || indexStamps[static_cast<size_t>(value)] == stamp) {
            for (int k = i - 1; k >= 0; --k)
                if (routeIndex[static_cast<size_t>(k)] == value)
                    reporter.engineMessagef(ENGINE_ERROR, "CHKC[%d|%d|%d]", i, value, k);
        }
        if (inTable)
            indexStamps[static_cast<size_t>(value)] = stamp;
        else
            reporter.rangeCheck(true, value, 0, entries, ENGINE_ERROR,
                                formatText("ALT0 [%s:%d]", s->nameText(), value).c_str());
        routeIndex[static_cast<size_t>(i)] = value;
        ++i;
    }
    // issued was read before the checks, so a message from any of them keeps this routing from
    // counting as quiet.
    return matchIndices(table, blockNumber, issued);
}

// Routes again after a few slots changed, without walking the input signals. It builds on the
// indices and stamps of the last quiet routing and goes over to routeBlock when those cannot be
// relied on. The slot numbers in changes are used as array indices without a check, so they must
// be valid.
int16_t PLD_BLK::routeChanges(std::vector<Sig_Mux_Type> &tables, int blockNumber, int mode,
                              const std::vector<SlotChange> &changes) {
    EngineReporter &reporter = engine_->reporter;
    if (!routingQuiet || engine_->switches.on(8) || inputSignals.empty() || muxType < 0 ||
        muxType >= static_cast<int>(tables.size()))
        return routeBlock(tables, blockNumber, mode);
    Sig_Mux_Type &table = tables[static_cast<size_t>(muxType)];
    const int entries = static_cast<int>(table.entries.size());
    std::vector<int16_t> &routeIndex = lineTables[ROUTE_INDEX];
    if (indexStamps.size() != static_cast<size_t>(entries))
        return routeBlock(tables, blockNumber, mode);
    previousIndex = routeIndex;
    // The last routing said nothing: its indices are in the table, each
    // stamped once. One that would say something (an index outside the
    // table, two slots on one index) is done in full; else the stamps
    // follow the changed slots.
    for (const SlotChange &c : changes) {
        // All old stamps are released before any new one is set, so two slots may swap: with slot
        // 0 going from 4 to 7 and slot 1 from 7 to 4, neither finds its new index taken.
        const int16_t old = previousIndex[static_cast<size_t>(c.slot)];
        if (old >= 0 && old < entries)
            indexStamps[static_cast<size_t>(old)] = 0;
        routeIndex[static_cast<size_t>(c.slot)] = c.value;
    }
    for (const SlotChange &c : changes) {
        const int16_t value = routeIndex[static_cast<size_t>(c.slot)];
        // routeBlock copies the current indices into previousIndex, so they are put back first;
        // otherwise the changed slots would look unchanged and the old matching would be kept for
        // them. A slot listed twice ends up here as well, since its index is already stamped the
        // second time.
        if (value < 0 || value >= entries || indexStamps[static_cast<size_t>(value)] == stamp) {
            routeIndex = previousIndex;
            return routeBlock(tables, blockNumber, mode);
        }
        indexStamps[static_cast<size_t>(value)] = stamp;
    }
    return matchIndices(table, blockNumber, reporter.issuedCount());
}

// Chooses between keeping the matching, repairing it with rematchSignals and building it anew.
// issued is the reporter's message count from the start of the routing, and a difference shows
// that something was said.
int16_t PLD_BLK::matchIndices(Sig_Mux_Type &table, int blockNumber, uint64_t issued) {
    EngineReporter &reporter = engine_->reporter;
    const std::vector<int16_t> &routeIndex = lineTables[ROUTE_INDEX];
    // The multiplexer steps of a routing pass change the indices of a few
    // blocks only; the others keep their matching. Within a pass a changed
    // block may start from its last matching: the count is the same, and
    // the matching itself is settled where it is looked at. The debug
    // trace wants every matching written; what said something is done as
    // it always was.
    const bool trace = engine_->switches.on(8);
    const bool indicesQuiet = reporter.issuedCount() == issued;
    int16_t count = matchedCount;
    // Equal indices are not enough: the matching must come from matchSignals or, while matching is
    // deferred, at least be valid.
    if ((matchKept || (matchingDeferred && matchValid)) && !trace && routeIndex == previousIndex) {
        // the matching stands
    } else if (matchingDeferred && matchValid && indicesQuiet && !trace && lineCount <= 64 && tableFitsLines(table)) {
        // The repaired matching leaves as few slots over as an exact one but may give the lines to
        // other slots, so it is valid without being kept.
        count = rematchSignals(table);
        matchedCount = count;
        matchKept = false;
    } else {
        exactMatching(table, blockNumber);
        count = matchedCount;
    }
    if (!matchKept && (bestUnrouted == -1 || count < bestUnrouted))
        exactMatching(table, blockNumber); // the best routing keeps the arrays as they are
    // Only a routing without messages, on a valid matching, may be shortened next time; otherwise
    // the messages would not appear again.
    routingQuiet = matchValid && reporter.issuedCount() == issued;
    return settleRouting(count);
}

// A matching that caused messages is marked neither kept nor valid, so the next routing does it
// again and reports again.
void PLD_BLK::exactMatching(Sig_Mux_Type &table, int blockNumber) {
    const uint64_t issued = engine_->reporter.issuedCount();
    matchedCount = matchSignals(table, blockNumber);
    matchKept = engine_->reporter.issuedCount() == issued;
    matchValid = matchKept;
}

// Ends the deferral and replaces a repaired matching by the one matchSignals gives, so that the
// arrays can be looked at. A matching that is already exact, or not valid, is left alone.
void PLD_BLK::settleMatching(std::vector<Sig_Mux_Type> &tables, int blockNumber) {
    matchingDeferred = false;
    if (matchValid && !matchKept && muxType >= 0 && muxType < static_cast<int>(tables.size()))
        exactMatching(tables[static_cast<size_t>(muxType)], blockNumber);
}

// The bit search leaves values outside the lines out without a word, while the full search reports
// them, so only a table without such values may go to rematchSignals. The answer is remembered by
// the table's address and rests on its values and lineCount staying as they are.
bool PLD_BLK::tableFitsLines(const Sig_Mux_Type &table) {
    if (fittedTable != &table) {
        fittedTable = &table;
        const int n = lineCount;
        tableFits = std::all_of(table.entries.begin(), table.entries.end(), [n](const Sig_Mux_Type::Entry &e) {
            return std::all_of(e.values.begin(), e.values.end(), [n](int16_t g) { return g >= 0 && g < n; });
        });
    }
    return tableFits;
}

// Repairs the last matching after some indices changed and returns the number of slots left
// without a line. Needs a valid matching in the arrays, the old indices in previousIndex and at
// most 64 lines.
int16_t PLD_BLK::rematchSignals(const Sig_Mux_Type &table) {
    const std::vector<int16_t> &routeIndex = lineTables[ROUTE_INDEX];
    std::vector<int16_t> &lineSignal = lineTables[LINE_SIGNAL];
    std::vector<int16_t> &signalLine = lineTables[SIGNAL_LINE];
    const int n = lineCount;
    slotLimits.resize(static_cast<size_t>(n), 0);
    slotLines.resize(static_cast<size_t>(n), 0);
    blockedBy.resize(static_cast<size_t>(n));
    // A slot whose index changed has other candidates: it gives its line up.
    auto release = [&](int i) {
        const int16_t index = routeIndex[static_cast<size_t>(i)];
        if (index >= 0)
            setSlotCandidates(table, index, i);
        else
            slotLines[static_cast<size_t>(i)] = 0;
        // The freed line is returned so that the caller can add it to the free lines; -1 means the
        // slot held none.
        const int16_t line = signalLine[static_cast<size_t>(i)];
        if (line != -1) {
            lineSignal[static_cast<size_t>(line)] = -1;
            signalLine[static_cast<size_t>(i)] = -1;
        }
        return line;
    };
    int16_t count = 0;
    // The slots and lines as bits; the slots in use are those before the first without an index.
    uint64_t changed = 0, indexed = 0, freeSlots = 0, freeLines = 0;
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        changed |= uint64_t(routeIndex[k] != previousIndex[k]) << i;
        indexed |= uint64_t(routeIndex[k] >= 0) << i;
        freeSlots |= uint64_t(signalLine[k] == -1) << i;
        freeLines |= uint64_t(lineSignal[k] == -1) << i;
    }
    // Indices at slots 0, 1, 2 and 4 give the bits 10111, whose trailing ones count 3: slot 4 lies
    // behind a gap and is not in use, just as matchSignals stops there.
    const int used = std::countr_one(indexed);
    freeSlots |= changed;
    // Shifting a 64-bit value by 64 is undefined, so a full block takes the mask of all ones
    // directly.
    freeSlots &= used >= 64 ? ~uint64_t(0) : (uint64_t(1) << used) - 1;
    for (uint64_t bits = changed; bits != 0; bits &= bits - 1)
        if (const int line = release(std::countr_zero(bits)); line != -1)
            freeLines |= uint64_t(1) << line;
    // Augmenting from every free slot once, in any order, ends on a maximum
    // matching. A failed search leaves its witness: the slots it reached
    // have no candidate beside the lines it reached, which all hold slots it
    // reached. No augmenting path ever passes there, so the search would
    // fail the same way while that stays so: while every slot of it that
    // changed holds a line again and has no candidate beyond those lines.
    // The changed slots are augmented first, so that they hold their lines
    // when the witnesses are looked at.
    auto holds = [&](const Witness &witness) {
        // A failed search always records at least its start slot, so no slots means there is no
        // witness.
        if (witness.slots == 0)
            return false;
        for (uint64_t bits = witness.slots & changed; bits != 0; bits &= bits - 1) {
            const int s = std::countr_zero(bits);
            if (signalLine[static_cast<size_t>(s)] == -1 || (slotLines[static_cast<size_t>(s)] & ~witness.lines) != 0)
                return false;
        }
        return true;
    };
    for (const uint64_t group : {freeSlots & changed, freeSlots & ~changed})
        for (uint64_t bits = group; bits != 0; bits &= bits - 1) {
            const int i = std::countr_zero(bits);
            Witness &witness = blockedBy[static_cast<size_t>(i)];
            if (holds(witness)) {
                ++count;
            } else if (augmentLines(i, freeLines, witness)) {
                // The slot holds a line now, so what blocked it before no longer applies.
                witness = Witness{};
            } else {
                // augmentLines has just stored the new witness for this slot.
                ++count;
            }
        }
    matchValid = true;
    return count;
}

// Fills both forms of a slot's candidates: the limit for the list search and the line bits for the
// rematch. Values 3, 5, 9 with a limit of 2 give bits 3 and 5, that is 40. The index must lie
// within the table; lines from 64 on get no bit, which is why the rematch is kept to 64 lines.
void PLD_BLK::setSlotCandidates(const Sig_Mux_Type &table, int index, int slot) {
    const Sig_Mux_Type::Entry &entry = table.entries[static_cast<size_t>(index)];
    const int limit = candidateLimit(entry, lineTables[ALT_USE].data(), slot, 0);
    uint64_t lines = 0;
    for (int c = 0; c < limit; ++c) {
        const int g = entry.values[static_cast<size_t>(c)];
        if (g >= 0 && g < lineCount && g < 64)
            lines |= uint64_t(1) << g;
    }
    slotLimits[static_cast<size_t>(slot)] = static_cast<int16_t>(limit);
    slotLines[static_cast<size_t>(slot)] = lines;
}

// On success start and the slots on the path hold their new lines and freeLines has lost one. On
// failure the matching stays as it was and reached receives the witness. start must hold no line,
// and freeLines must agree with the line table.
bool PLD_BLK::augmentLines(int start, uint64_t &freeLines, Witness &reached) {
    int16_t *lineSignal = lineTables[LINE_SIGNAL].data();
    int16_t *signalLine = lineTables[SIGNAL_LINE].data();
    const uint64_t *candidates = slotLines.data();
    // Breadth first: a slot is queued once, when the line it holds is reached.
    std::array<int16_t, 64> queue{}, parent{}; // parent: per line the slot that reached it
    int head = 0, tail = 0;
    queue[static_cast<size_t>(tail++)] = static_cast<int16_t>(start);
    uint64_t slots = uint64_t(1) << start, seen = 0;
    while (head < tail) {
        const int s = queue[static_cast<size_t>(head++)];
        // Each line is looked at once, so its holder enters the queue once; with at most 64 slots
        // the fixed arrays are large enough.
        const uint64_t fresh = candidates[s] & ~seen;
        seen |= fresh;
        if (const uint64_t open = fresh & freeLines; open != 0) {
            // Every slot on the path moves to the line that reached it.
            int line = std::countr_zero(open);
            freeLines &= ~(uint64_t(1) << line);
            for (int slot = s;;) {
                const int held = signalLine[slot];
                lineSignal[line] = static_cast<int16_t>(slot);
                signalLine[slot] = static_cast<int16_t>(line);
                if (held == -1)
                    return true;
                line = held;
                slot = parent[static_cast<size_t>(held)];
            }
        }
        // None of the fresh lines is free at this point, so each has a holder and the shift below
        // never sees -1.
        for (uint64_t bits = fresh; bits != 0; bits &= bits - 1) {
            const int g = std::countr_zero(bits);
            const int16_t holder = lineSignal[g];
            parent[static_cast<size_t>(g)] = static_cast<int16_t>(s);
            slots |= uint64_t(1) << holder;
            queue[static_cast<size_t>(tail++)] = holder;
        }
    }
    // The queue ran dry: these slots have no candidates beyond these lines, and slots in the set
    // hold all of them.
    reached = Witness{slots, seen};
    return false;
}

// ---------------------------------------------------------------------------
// Multiplexer records: their inputs, configurations and ports.

EqSignal *Input_Matrix::signalOnInput(int input, VOSK_Device &device, const PLD_BLK &owner) {
    EngineReporter &reporter = *reporter_;
    const int p = device.ioPinsPerBlock;
    // A macrocell input yields the partner of a paired signal, since the partner's fan-out decides
    // whether the input must be routed.
    if (input < kPinInput) {
        if (reporter.rangeCheck(true, input, 0, owner.macrocellCount(), ENGINE_ERROR, "Imgi"))
            return nullptr;
        EqSignal *s = owner.macrocells[static_cast<size_t>(input)].signal;
        return s != nullptr && s->partner != nullptr ? s->partner : s;
    }
    const bool registerInput = input >= kPinInput + p;
    int16_t position = static_cast<int16_t>(input - kPinInput - (registerInput ? p : 0));
    int16_t blockNumber = block, devicePin = -1;
    device.engine().translatePin(1, position, blockNumber, devicePin);
    if (reporter.rangeCheck(true, devicePin, 0, device.pinCount(), ENGINE_ERROR,
                            registerInput ? "gim1>max" : "gim0>max"))
        return nullptr;
    EqSignal *s = device.pins[static_cast<size_t>(devicePin)].signal;
    if (!registerInput)
        return s;
    // A register input asked for on an empty pin is reported, whereas an empty pin input simply
    // gives null to the caller.
    if (s == nullptr) {
        reporter.engineMessagef(ENGINE_ERROR, "XRI[%d:%d:%d]", devicePin, position, block);
        return nullptr;
    }
    return s->regPartner;
}

// Counts the configurations that pass all needed inputs at once: -1 if no input is in use, 0 if
// none fits. It also lists them in optionColumns, from which portIndex reads and nextChoice steps,
// and sets state to 1 when there is one, which brings the record into the choice list.
int16_t Input_Matrix::possibleConfigurations(VOSK_Device &device, const PLD_BLK &owner) {
    EngineReporter &reporter = *reporter_;
    const std::vector<int16_t> &use = inputUse.values();
    const bool inUse = std::any_of(use.begin(), use.end(), [](int16_t u) { return u != 0; });
    if (choices.empty()) {
        reporter.engineMessage(ENGINE_ERROR, "INM?");
        return inUse ? 0 : -1;
    }
    if (!inUse)
        return -1;
    // The inputs that must leave the record: in use, and carrying a signal
    // with fan-out. A record has a handful of inputs; the test runs after
    // every placement, so it keeps them on the stack.
    constexpr int kMaxInputs = 32;
    std::array<int16_t, kMaxInputs> needed{};
    int neededCount = 0;
    for (int k = 0; k < inputs.count() && k < inputUse.count(); ++k) {
        if (use[static_cast<size_t>(k)] == 0)
            continue;
        const int16_t input = inputs.values()[static_cast<size_t>(k)];
        const EqSignal *s = signalOnInput(input, device, owner);
        if (s == nullptr)
            reporter.engineMessagef(ENGINE_ERROR, "GPI-NL[%d]", input);
        // An input in use without a signal is still treated as needed, after the report; one whose
        // signal has no fan-out need not get through.
        if ((s == nullptr || s->fanoutCount >= 1) &&
            !reporter.rangeCheck(true, neededCount, 0, kMaxInputs, ENGINE_ERROR, "INM>"))
            needed[static_cast<size_t>(neededCount++)] = input;
    }
    // The list is filled from the front, so the first -1 marks its end for nextChoice.
    optionColumns.fill(-1);
    const int configurations = choices.front().count();
    int16_t possible = 0;
    for (int k = 0; k < configurations; ++k) {
        // Configuration k sets each port to the k-th input of its list. With ports {1, 8001} and
        // {2, 3}, configuration 0 passes 1 and 2, configuration 1 passes 8001 and 3. Needing 1 and
        // 2 leaves only 0; needing 1 and 3 leaves none. With nothing needed, every configuration
        // fits.
        const bool all = std::all_of(needed.begin(), needed.begin() + neededCount, [&](int16_t input) {
            return std::any_of(choices.begin(), choices.end(), [&](const Int_Array &port) {
                return k < port.count() && port.values()[static_cast<size_t>(k)] == input;
            });
        });
        if (all && possible < optionColumns.count())
            optionColumns.SET_ELEMENT(possible++, static_cast<int16_t>(k));
    }
    if (possible > 0)
        state = 1;
    return possible;
}

// Gives the most ports that carry inputs of one kind in a single configuration: kind 10 for
// macrocells, 11 for pins, 12 for input registers. With ports {1, 8001} and {2, 3}, kind 10 gives
// 2 from configuration 0. An unknown kind or a record without choices gives -1.
int16_t Input_Matrix::maxInputsOfKind(int kind, int ioPinsPerBlock) {
    if (kind < 10 || kind > 12) {
        reporter_->engineMessage(ENGINE_ERROR, "GID");
        return -1;
    }
    if (choices.empty()) {
        reporter_->engineMessage(ENGINE_ERROR, "MuxNL");
        return -1;
    }
    auto ofKind = [&](int16_t input) {
        if (kind == 10)
            return input < kPinInput;
        if (kind == 11)
            return input >= kPinInput && input < kPinInput + ioPinsPerBlock;
        return input >= kPinInput + ioPinsPerBlock;
    };
    int16_t most = 0;
    for (int k = 0; k < choices.front().count(); ++k) {
        int16_t ports = 0;
        for (const Int_Array &port : choices)
            ports += k < port.count() && ofKind(port.values()[static_cast<size_t>(k)]) ? 1 : 0;
        most = std::max(most, ports);
    }
    return most;
}

// Returns a parity, not a count: 1 when an odd number of the record's inputs carry signals that
// feed the failing block. Two such signals give 0, just like none, and three give 1.
int16_t Input_Matrix::feedsBlock(VOSK_Device &device, int failingBlock) {
    EngineReporter &reporter = *reporter_;
    if (block < 0 || block >= device.blockCount()) {
        reporter.engineMessage(ENGINE_ERROR, "ISB0");
        return 0;
    }
    const PLD_BLK &owner = device.blocks[static_cast<size_t>(block)];
    if (owner.macrocells.empty()) {
        reporter.engineMessage(ENGINE_ERROR, "BNL");
        return 0;
    }
    const int p = device.ioPinsPerBlock;
    int16_t odd = 0;
    for (int16_t input : inputs.values()) {
        EqSignal *s = nullptr;
        if (input >= kPinInput) {
            int16_t position = static_cast<int16_t>(input - kPinInput - (input >= kPinInput + p ? p : 0));
            int16_t blockNumber = block, devicePin = -1;
            device.engine().translatePin(1, position, blockNumber, devicePin);
            if (reporter.rangeCheck(true, devicePin, 0, device.pinCount(), ENGINE_ERROR, "I_Pn"))
                continue;
            s = device.pins[static_cast<size_t>(devicePin)].signal;
            // The register input carries the pin's input register, not the pin's
            // signal again: counted twice, a lone pin input would make its record
            // even and never stepped.
            if (input >= kPinInput + p && s != nullptr)
                s = s->regPartner;
        } else {
            if (reporter.rangeCheck(true, input, 0, owner.macrocellCount(), ENGINE_ERROR, "I_ND"))
                continue;
            s = owner.macrocells[static_cast<size_t>(input)].signal;
        }
        if (s != nullptr && s->feedsBlock(18, failingBlock, device.blockCount()))
            odd ^= 1;
    }
    return odd;
}

// Turns an input of a record into a port number counted over the whole device, using the
// configuration the record's option selects. Block 2, record 5, port 1 with 16 records of 2 ports
// gives (2 * 16 + 5) * 2 + 1 = 75. The sum takes all blocks to have equal numbers of records and
// ports.
int16_t Input_Matrix::portIndex(PLD_BLK &owner, int record, int input, int blockNumber) {
    EngineReporter &reporter = owner.engine().reporter;
    if (reporter.rangeCheck(true, record, 0, owner.imxCount(), ENGINE_ERROR, "PMx"))
        return -1;
    Input_Matrix &r = owner.imx[static_cast<size_t>(record)];
    if (r.state == 2) {
        reporter.engineMessage(ENGINE_ERROR, "!use");
        return -1;
    }
    // option is a position in the list of fitting configurations, not a configuration itself; a -1
    // there means that the record has none to use.
    const int16_t d = r.optionColumns.GET_ELEMENT(r.option);
    if (d < 0) {
        reporter.engineMessage(ENGINE_ERROR, "IMXerr");
        return -1;
    }
    for (int j = 0; j < static_cast<int>(r.choices.size()); ++j) {
        const Int_Array &port = r.choices[static_cast<size_t>(j)];
        if (d < port.count() && port.values()[static_cast<size_t>(d)] == input)
            return static_cast<int16_t>((blockNumber * owner.imxCount() + record) * r.entryCount + j);
    }
    // The selected configuration passes this input through none of its ports.
    reporter.engineMessage(ENGINE_ERROR, "MX!");
    return -1;
}

// ---------------------------------------------------------------------------
// The device's side: the alternative choices and the ports of the signals.

void VOSK_Device::buildChoiceList() {
    // The list is rebuilt in block and record order, which fixes the order in which nextChoice
    // steps. The null entries left behind the last record end it there.
    std::fill(imxList.begin(), imxList.end(), nullptr);
    size_t next = 0;
    for (PLD_BLK &block : blocks)
        for (Input_Matrix &record : block.imx) {
            if (record.state != 1)
                continue;
            if (engine_->reporter.rangeCheck(true, static_cast<int>(next), 0, static_cast<int>(imxList.size()),
                                             ENGINE_ERROR, "IMX@"))
                return;
            imxList[next++] = &record;
        }
}

// Moves on to the next combination of configurations and returns 1, or 0 when every record
// concerned has gone back to its first or there is none to step. Two records with 3 and 2
// configurations run through (0,0), (1,0), (2,0), (0,1), (1,1), (2,1); the next call returns 0
// with both at 0.
int16_t VOSK_Device::nextChoice(int failingBlock) {
    EngineReporter &reporter = engine_->reporter;
    if (engine_->switches.on(7))
        for (PLD_BLK &block : blocks) {
            engine_->debugStream.printf("\n*************IMX contents for blk [%c]", blockLetter(block.blockIndex));
            engine_->debugStream.write(block.dumpImxContents());
        }
    if (imxList.empty())
        return 0;
    for (Input_Matrix *record : imxList) {
        if (record == nullptr)
            break;
        if (record->state == 2) {
            reporter.engineMessage(ENGINE_ERROR, "IMX!use");
            continue;
        }
        // Records found not to bear on the failing block keep their option and take no part in the
        // count.
        if (routingSteps_.feedsBlock(*this, *record, failingBlock) == 0)
            continue;
        // Each record steps through its own configurations.
        const int length = record->optionColumns.count();
        const int next = record->option + 1;
        // Both the end of the array and a -1 end a record's configurations.
        if (next < length && record->optionColumns.values()[static_cast<size_t>(next)] != -1) {
            record->option = static_cast<int16_t>(next);
            return 1;
        }
        // This digit starts again from its first configuration, and the loop carries over to the
        // next record.
        record->option = 0;
    }
    return 0;
}

// Finds the record and input by which a signal enters and returns the port, or -1. In mode 0 the
// signal comes from devicePin and a is its I/O position; in mode 1 it sits in the block and a is
// its macrocell. b is the block number in both.
int16_t VOSK_Device::portOfSignal(PLD_BLK &block, int a, int b, int mode, int devicePin, EqSignal *s,
                                  PortReads *reads) {
    EngineReporter &reporter = engine_->reporter;
    int record = -1, input = -1;
    if (mode == 0) {
        if (reporter.rangeCheck(true, devicePin, 0, pinCount(), ENGINE_ERROR, "FdI"))
            return -1;
        // The pin names its record; an input register held by a macrocell replaces this further
        // down.
        record = pins[static_cast<size_t>(devicePin)].imxEntry;
        if (s->type != R_INP_SIG) {
            input = kPinInput + a;
        } else if (block.inputRegisters == 1) {
            // The input register enters through the macrocell that holds it.
            EqSignal *carrier = pinRecordOf(s, reporter);
            if (carrier == nullptr) {
                reporter.engineMessage(ENGINE_ERROR, "FIxE");
                return -1;
            }
            int m = -1;
            if (carrier->type == OUT_SIG || (carrier->type >= IO_SIG && carrier->type <= IO_PNfdbk)) {
                const int16_t pin = block.info(0, carrier->curNode);
                if (reporter.rangeCheck(true, pin, 0, pinCount(), ENGINE_ERROR, "F00"))
                    return -1;
                m = pins[static_cast<size_t>(pin)].regCell;
            } else if (carrier->type == IN2_SIG) {
                m = carrier->curNode;
            } else {
                reporter.engineMessage(ENGINE_ERROR, "FIM");
                return -1;
            }
            if (reporter.rangeCheck(true, m, 0, block.macrocellCount(), ENGINE_ERROR, "F01"))
                return -1;
            // The mismatch is only reported; the port is still worked out from the macrocell
            // found.
            if (block.macrocells[static_cast<size_t>(m)].signal != s)
                reporter.engineMessage(ENGINE_ERROR, "F01");
            // The register leaves through the feedback of its macrocell, so that macrocell's group
            // counts, not the record of the pin.
            record = block.macrocells[static_cast<size_t>(m)].feedbackGroup;
            input = m;
            if (s->fanoutCount <= 0)
                return -1;
        } else {
            // Register inputs are numbered behind the I/O positions: position 3 with 16 pins is
            // 8019.
            input = kPinInput + ioPinsPerBlock + a;
        }
    } else if (mode == 1) {
        switch (s->type) {
        case INTR_SIG:
        case IO_NDfdbk:
            if (reporter.rangeCheck(true, a, 0, block.macrocellCount(), ENGINE_ERROR, "FnI"))
                return -1;
            record = block.macrocells[static_cast<size_t>(a)].feedbackGroup;
            // A signal nobody uses gets no port; its input need not be passed by the selected
            // configuration, and portIndex would report it.
            if (s->fanoutCount <= 0)
                return -1;
            input = a;
            break;
        case IO_SIG:
        case IO_PNfdbk: {
            // An I/O signal with a used buried partner has two ports. The one of the macrocell
            // goes into imxSlot here, where slotSource finds it for the partner; the one of the
            // pin is the return value. This comes before the fan-out test below, because the
            // partner can be in use while the pin signal is not.
            if (s->type == IO_SIG && s->partner != nullptr && s->partner->type == INTR_SIG &&
                s->partner->fanoutCount > 0 &&
                !reporter.rangeCheck(true, a, 0, block.macrocellCount(), ENGINE_ERROR, "FnI"))
                s->imxSlot =
                    recordedPortIndex(block, block.macrocells[static_cast<size_t>(a)].feedbackGroup, a, b, reads);
            const int16_t pin = block.info(0, a);
            if (reporter.rangeCheck(true, pin, 0, pinCount(), ENGINE_ERROR, "IO<"))
                return -1;
            int16_t position = -1, pinBlock = -1, dp = pin;
            engine_->translatePin(0, position, pinBlock, dp);
            // The pin reached from the macrocell must lead back to the same block and carry this
            // very signal.
            if (pinBlock != b || pins[static_cast<size_t>(pin)].signal != s) {
                reporter.engineMessage(ENGINE_ERROR, "LOGB");
                return -1;
            }
            if (reporter.rangeCheck(true, position, 0, ioPinsPerBlock, ENGINE_ERROR, "Fdp"))
                return -1;
            record = pins[static_cast<size_t>(pin)].imxEntry;
            if (s->fanoutCount <= 0)
                return -1;
            input = kPinInput + position;
            break;
        }
        default:
            reporter.engineMessage(ENGINE_ERROR, "FIMX");
            return -1;
        }
    } else {
        reporter.engineMessage(ENGINE_ERROR, "FIM0");
        return -1;
    }
    return recordedPortIndex(block, record, input, b, reads);
}

// Renews the ports of all signals, without collecting which records they were read from.
void VOSK_Device::assignImxPorts(int mode) {
    for (EqSignal *s : signals)
        assignSignalPorts(s, mode, nullptr);
}

// Stores in pinSlot the routing index that routeBlock later reads. The ports follow the records'
// options, so they have to be renewed after a step of nextChoice and before the blocks are routed
// again.
void VOSK_Device::assignSignalPorts(EqSignal *s, int mode, PortReads *reads) {
    EngineReporter &reporter = engine_->reporter;
    // A signal without fan-out is still handled if its partner has some, because the partner's
    // port is found along with it; an input register counts only by its own.
    const bool handled =
        s->fanoutCount >= 1 || (s->type != R_INP_SIG && s->partner != nullptr && s->partner->fanoutCount >= 1);
    if (!handled)
        return;
    // These are the signals to which takesSlot gives no slot in mode 0.
    if (mode == 0 && (EqSignal::isPinOnlyType(s->type) || s->type == IN2_SIG))
        return;
    // The place is read from the pin record, not from the signal itself, since the two may differ.
    EqSignal *h = pinRecordOf(s, reporter);
    const int16_t node = h->curNode;
    switch (s->type) {
    case OUT_SIG:
    // Outputs and clocks get no port of their own here.
    case CLOCK_SIG:
        break;
    case INPUT_SIG:
    case R_INP_SIG:
    case CLK_INP_SIG:
    case IN2_SIG: {
        int16_t devicePin = node;
        const bool carrierOnCell = h->type == OUT_SIG || (h->type >= IO_SIG && h->type <= IO_PNfdbk);
        // For a register whose pin signal sits on a macrocell, node is that macrocell and has to
        // be turned into its device pin first.
        if (s->type == R_INP_SIG && carrierOnCell) {
            if (reporter.rangeCheck(true, h->block, 0, blockCount(), ENGINE_ERROR, "MXMI"))
                return;
            devicePin = node < 0 ? int16_t(-1) : blocks[static_cast<size_t>(h->block)].info(0, node);
        } else if ((s->type == R_INP_SIG && h->type == IN2_SIG) || s->type == IN2_SIG) {
            const char *tag = s->type == IN2_SIG ? "MBk1" : "MBk0";
            if (reporter.rangeCheck(true, s->block, 0, blockCount(), ENGINE_ERROR, tag))
                return;
            devicePin = -1;
            // Here the macrocell leads first to an I/O position of the block and only then to a
            // device pin; without a current node the pin stays -1.
            if (node >= 0) {
                int16_t position = blocks[static_cast<size_t>(s->block)].info(10, node), blk = s->block;
                engine_->translatePin(1, position, blk, devicePin);
            }
        }
        // Without a pin from the current placement, the pin held in the record is used.
        if (devicePin == -1)
            devicePin = h->pin;
        // In mode 0 a signal without a place is passed over silently; in mode 1 it is an error.
        if (devicePin == -1) {
            if (mode == 1)
                reporter.engineMessagef(ENGINE_ERROR, "Map!(%s)", s->nameText());
            return;
        }
        if (reporter.rangeCheck(true, devicePin, 0, pinCount(), ENGINE_ERROR, "Mpin"))
            return;
        Dev_Pin &pin = pins[static_cast<size_t>(devicePin)];
        if (pin.signal != h)
            reporter.engineMessage(ENGINE_ERROR, "M_Eq");
        // A pin of this type enters through its block's multiplexers, so its index is a port that
        // changes with their configuration. For types 7 and 8 below, the pin's kindNumber is the
        // index itself and stays the same under every configuration.
        if (pin.type == 3) {
            int16_t position = -1, blk = -1, dp = devicePin;
            engine_->translatePin(0, position, blk, dp);
            if (reporter.rangeCheck(true, blk, 0, blockCount(), ENGINE_ERROR, "MBk"))
                return;
            const int16_t port = portOfSignal(blocks[static_cast<size_t>(blk)], position, blk, 0, devicePin, s, reads);
            if (s->type == CLK_INP_SIG)
                reporter.engineMessage(ENGINE_ERROR, "CKIO");
            else
                s->pinSlot = port;
        } else if (pin.type == 7 || pin.type == 8) {
            if (s->type == R_INP_SIG)
                reporter.engineMessage(ENGINE_ERROR, "RCK");
            s->pinSlot = pin.kindNumber;
        } else {
            reporter.engineMessage(ENGINE_ERROR, "MPs");
        }
        break;
    }
    case INTR_SIG:
    case IO_SIG:
    case IO_NDfdbk:
    case IO_PNfdbk:
        // The port of a paired buried node is written to the partner's imxSlot when the partner is
        // handled, so there is nothing to do for it here.
        if (s->type == INTR_SIG && s->partner != nullptr)
            return;
        if (reporter.rangeCheck(true, s->block, 0, blockCount(), ENGINE_ERROR, "MBk"))
            return;
        s->pinSlot = portOfSignal(blocks[static_cast<size_t>(s->block)], node, s->block, 1, -1, s, reads);
        break;
    default:
        reporter.engineMessage(ENGINE_ERROR, "MXSW");
        return;
    }
    if (engine_->switches.on(8))
        tracePorts(s);
}

// Writes the signal's ports by name and taken apart into block, record and port: with 16 records
// of 2 ports, 75 gives block 2, record 5, port 1, the reverse of portIndex. The sizes come from
// the first block, and a port outside the device prints its name only.
void VOSK_Device::tracePorts(const EqSignal *s) {
    const int ports = blocks.empty() || blocks.front().imx.empty() ? 0 : blocks.front().imx.front().entryCount;
    const int perBlock = blocks.empty() ? 0 : blocks.front().imxCount() * ports;
    std::string text;
    auto figures = [&](int port) {
        if (port >= 0 && port < perBlock * blockCount() && perBlock > 0)
            appendFormat(text, " blk [%3d] IMX [%3d]:[%3d]", port / perBlock, port % perBlock / ports,
                         port % perBlock % ports);
    };
    appendFormat(text, "\nSig [%14s] [%s] IMX port0 [%3s]", s->nameText(), EqSignal::typeName(s->type),
                 portName(s->pinSlot).c_str());
    figures(s->pinSlot);
    if (s->type == INPUT_SIG && s->regPartner != nullptr) {
        appendFormat(text, "      port1 (NDfdbk) [%3s]", portName(s->imxSlot).c_str());
        figures(s->imxSlot);
    }
    if ((s->type == INTR_SIG || s->type == IO_SIG || s->type == R_INP_SIG) && s->partner != nullptr)
        appendFormat(text, " pair w/ [%s]", s->partner->nameText());
    engine_->debugStream.write(text);
}

// Names a port by block letter and number within the block: with 32 ports per block, 75 is C11. A
// negative port gives -=-, one past the last block an underscore in place of the letter, and
// without records the whole number follows the underscore.
std::string VOSK_Device::portName(int port) const {
    if (port < 0)
        return "-=-";
    const int perBlock = blocks.empty() || blocks.front().imx.empty()
                             ? 0
                             : blocks.front().imxCount() * blocks.front().imx.front().entryCount;
    if (perBlock <= 0)
        return formatText("_%02d", port);
    const int block = port / perBlock;
    if (block >= blockCount())
        return formatText("_%02d", port % perBlock);
    return formatText("%c%02d", blockLetter(block), port % perBlock);
}

} // namespace vosk
