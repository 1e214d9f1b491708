// The placement search: steps through the combinations of the signals'
// candidate lists by backtracking from the last signal of the array to the
// first, re-places the signals after the one it moved, lets every block place
// its signals, and when every block is complete ties the I/O pins to nodes
// and assigns the input and clock pins. The candidate lists are its memory,
// so successive calls walk through successive placements; the search ends
// when no signal has a further candidate.

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "fitter/placeroute/model/placement_memo.h"
#include "platform/format.h"

namespace vosk {

namespace {

// Block 0 gives A and block 15 gives P; an index outside 0 to 15, such as the -10 or -1 used for
// no block, gives a question mark instead of an odd character.
char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}
// Signals for which this holds are passed over by the backtracking and by both re-placing loops,
// so they are not moved on their own there.
bool followsCarrier(const EqSignal *s) {
    return (s->type == INTR_SIG && s->partner != nullptr) || s->type == R_INP_SIG;
}

// Takes the next of the signal's candidates, from its cursor on, that no
// other signal holds and, with clusters, where its clusters and output-enable
// slot fit as the block stands now (no block: the next candidate, placed
// nowhere). A list is made when its block is placed; since then a rewind can
// have handed a listed macrocell to another signal, and later allocations
// rearrange the clusters around it.
bool takeNextCandidate(EqSignal *s, PLD_BLK *block, bool withClusters, int16_t &next) {
    // Kind 1 steps the cursor on, while kind 2, used elsewhere in the search, only looks ahead. A
    // candidate refused below is therefore used up and is not offered again until the list is
    // rewound or remade.
    while (s->nextCandidate(next, 1)) {
        if (block == nullptr)
            return true;
        // The range test comes before the index, so a candidate outside the block counts as having
        // no holder.
        const EqSignal *holder =
            next >= 0 && next < block->macrocellCount() ? block->macrocells[static_cast<size_t>(next)].signal : nullptr;
        if (holder != nullptr && holder != s)
            continue;
        // Without clusters the candidate is accepted as soon as nobody else holds it, and the
        // block is not asked to allocate anything.
        if (!withClusters || block->takeMacrocell(s, next))
            return true;
    }
    return false;
}

// Reads the front of the list wherever the signal's cursor stands, and does not move that cursor.
// The result is -1 when there is no list or the list is empty.
int16_t firstCandidate(const EqSignal *s) {
    int16_t cursor = 0;
    const Int_Array *list = s->candidateList(cursor);
    return list != nullptr && !list->values().empty() ? list->values().front() : int16_t(-1);
}

} // namespace

std::string VOSK_Device::dumpPlacements() {
    std::string text = "\n\n=== PLACEMENTS and CANDIDATE LISTS =====================";
    for (int b = 0; b < blockCount(); ++b)
        text += blocks[static_cast<size_t>(b)].dumpCandidates(b);
    text += "\nDevice Pins";
    for (int p = 0; p < pinCount(); ++p) {
        const EqSignal *s = pins[static_cast<size_t>(p)].signal;
        appendFormat(text, "\nPin [%3d] = [%14s]", p, s ? s->nameText() : "---");
    }
    text += "\nInput placements";
    // Signals from firstInputSignal to the end of the array are listed here; for them curNode is
    // printed as a device pin.
    for (int i = firstInputSignal; i < signalCount(); ++i) {
        const EqSignal *s = signals[static_cast<size_t>(i)];
        appendFormat(text, "\n\tInput [%14s] -> Pin [%3d] Fixed Loc [%3d]", s->nameText(), s->curNode, s->pin);
        if (s->partner)
            appendFormat(text, " -> 0paired with [%s]", s->partner->nameText());
        if (s->regPartner)
            appendFormat(text, " -> 1paired with [%s]", s->regPartner->nameText());
    }
    return text;
}

// Puts the later signals of the other blocks back on their first candidates after a move, so that
// the combinations are walked like the digits of a counter: when an earlier signal steps on, those
// after it begin again. Runs once every block is complete, and works block by block, so a block
// that cannot go back does not stop the others.
void VOSK_Device::restartLaterSignals(int moved, int target, int routingBlock) {
    EngineReporter &reporter = engine_->reporter;
    const int movedBlock = pinRecordOf(signals[static_cast<size_t>(moved)], reporter)->block;
    PlacementMemo before;
    std::vector<EqSignal *> later;
    for (int b = 0; b < blockCount(); ++b) {
        // The moved signal's own block is left out. With target -10 all the others take part; with
        // target 3 only block 3 does, and a routingBlock other than -1 adds that block.
        if (b == movedBlock || !(target == -10 || target == b || (routingBlock != -1 && routingBlock == b)))
            continue;
        later.clear();
        for (int k = moved + 1; k < signalCount(); ++k) {
            EqSignal *s = signals[static_cast<size_t>(k)];
            int16_t cursor = 0;
            if (s->block != b || followsCarrier(s) || EqSignal::isPinOnlyType(s->type) ||
                s->candidateList(cursor) == nullptr)
                continue;
            // A signal with a list should be standing somewhere at this point. One that is not is
            // reported and left out, as the removal below needs a valid curNode.
            if (s->curNode < 0) {
                reporter.engineMessage(ENGINE_ERROR, "SigA");
                continue;
            }
            if (firstCandidate(s) < 0) {
                reporter.engineMessage(ENGINE_ERROR, "nxtC");
                continue;
            }
            later.push_back(s);
        }
        if (later.empty())
            continue;
        // All of them leave first, then each takes its first candidate: one
        // may start where another stood. When one does not fit there the
        // block keeps the placement it has, whole. As in the reset of the
        // later signals, one without product terms holds no clusters: only
        // its placement index moves.
        PLD_BLK &block = blocks[static_cast<size_t>(b)];
        // The save must come before the first removal, or a failed try would restore a block that
        // is already partly emptied.
        before.save(block, this);
        for (EqSignal *s : later)
            if (s->ptCount > 0)
                block.removeSignal(s, s->curNode, 1);
        bool fits = true;
        for (EqSignal *s : later) {
            const int16_t first = firstCandidate(s);
            if (s->ptCount <= 0)
                continue;
            // The range test guards the index behind it, and the lower bound was checked when the
            // signal was collected. takeMacrocell comes last because it is the step that changes
            // the block.
            if (first >= block.macrocellCount() || block.macrocells[static_cast<size_t>(first)].signal != nullptr ||
                !block.takeMacrocell(s, first)) {
                fits = false;
                break;
            }
        }
        if (!fits) {
            before.restore(block, this);
            continue;
        }
        // The cursors move only after the whole block has fitted, since the restore does not bring
        // them back. Rewinding and stepping once consumes the first candidate, so the next step of
        // the search goes on with the second.
        for (EqSignal *s : later) {
            int16_t first = -1;
            s->rewindCandidates();
            s->nextCandidate(first, 1);
        }
    }
}

void VOSK_Device::showSearchProgress(int16_t target) {
    // The routed number is a difference: 40 signals to route with 10 unrouted shows as 30/40.
    // Switch 10 takes precedence over switch 11 when both are on.
    const int routed = static_cast<int>(signalsToRoute - unroutedSignals);
    const int toRoute = static_cast<int>(signalsToRoute);
    if (engine_->switches.on(10)) {
        engine_->progressToStream(formatText("Plc [%8lld] %3d/%3d (%3d%%) routed   [%c]   \r",
                                             static_cast<long long>(placeAttempts), routed, toRoute, routedPercent,
                                             target < 0 ? '*' : letter(target)));
    } else if (engine_->switches.on(11)) {
        const std::string left = engine_->timeRemaining();
        engine_->progressToScreen(formatText("%s Plc [%8lld] %d/%d (%3d%%) routed", left.c_str(),
                                             static_cast<long long>(placeAttempts), routed, toRoute, routedPercent));
    }
}

// Scans from the end because the backtracking does too, so the result is the first signal it would
// reach in that block. The test on IO_SIG to IO_PNfdbk relies on the order of the enumeration.
// Null means the block has no such signal.
EqSignal *VOSK_Device::lastMacrocellSignal(int block) {
    for (int i = signalCount() - 1; i >= 0; --i) {
        EqSignal *s = signals[static_cast<size_t>(i)];
        if (s->block == block &&
            (s->type == OUT_SIG || s->type == INTR_SIG || (s->type >= IO_SIG && s->type <= IO_PNfdbk)))
            return s;
    }
    return nullptr;
}

// Each round of the loop moves one signal to its next candidate, frees or re-places the later
// ones, lets the blocks place the rest, then ties pins, tests the routing and assigns the inputs.
// A stage that fails narrows the next round through target, routingBlock, stepKind and chosen. The
// outcome names the last stage reached: 1 a block not placed, 2 I/O pins not tied, 3 success, 4
// input or clock pins not assigned. True is returned with outcome 3 alone.
bool VOSK_Device::searchPlacement(int16_t hintBlock, EqSignal *hintSignal, int mode, EqSignal *&failedSignal,
                                  int16_t &outcome, std::string &reason, int16_t failingBlock, int16_t lastCode) {
    EngineReporter &reporter = engine_->reporter;
    reason = "Unplaced and/or unrouted design.";
    // A block's search counter ran out: the search ends here, with or without
    // the retry option (which then partitions again). Without this a no-fit
    // on crowded input multiplexers walks the whole combination space.
    if (limitExceeded == 1)
        return false;
    // Mode 1 gives out the output-enable slots before anything is placed, and a block that cannot
    // get them ends the call at once. The mode turns to 2 after the first round, so this is not
    // repeated within a call.
    if (mode == 1) {
        for (PLD_BLK &block : blocks) {
            if (block.oeInfo(14) >= 0 && !oeData.empty() && !block.assignOeSlots(0)) {
                reporter.engineMessage(ENGINE_WARNING, "Cannot find placement based on OE PT requirements");
                return false;
            }
        }
    }
    // A failingBlock of -11 means that no routing failure led to this call. A target of -10 stands
    // for all blocks, which is why it differs from the -1 that a signal without a block may carry.
    const bool routingFailure = failingBlock != -11;
    int target = -10;
    EqSignal *chosen = nullptr;
    if (hintBlock < 0) {
        if (hintSignal != nullptr)
            chosen = hintSignal, target = hintSignal->block;
    } else if (!reporter.rangeCheck(true, hintBlock, 0, blockCount(), ENGINE_ERROR, "blks!=max")) {
        target = hintBlock;
        chosen = hintSignal;
        if (chosen != nullptr) {
            // The present place is noted before any other signal is chosen instead; it is handed
            // to placeSignals below as the excluded index.
            engine_->hintPlacementIndex = chosen->curNode;
            int16_t peek = -1;
            if (!chosen->nextCandidate(peek, 2) && lastCode == 13) {
                EqSignal *instead = chosen;
                alternativeSignal(target, instead);
                if (instead != nullptr)
                    chosen = instead;
            }
        } else {
            chosen = lastMacrocellSignal(target);
        }
    }
    // With a routing failure and no hint, the last signal that feeds the failing block, is not
    // held and still has a candidate becomes the one to move. If there is none, a new round could
    // not change what feeds that block, and the call ends.
    if (routingFailure && mode == 2 && chosen == nullptr) {
        for (int i = signalCount() - 1; i >= 0 && chosen == nullptr; --i) {
            EqSignal *s = signals[static_cast<size_t>(i)];
            int16_t peek = -1;
            if (s->feedsBlock(18, failingBlock, blockCount()) && !signalHeld(s, reporter) && s->nextCandidate(peek, 2))
                chosen = s, target = s->block;
        }
        if (chosen == nullptr) {
            reason = formatText("No alternate placements for signals feeding the unrouted block [%c].",
                                letter(failingBlock));
            return false;
        }
    }
    // The reason is filled in before the search starts, because running out of candidates returns
    // without setting a text of its own. Failures inside the loop overwrite it with something more
    // exact.
    outcome = 0;
    const char *again = "\nTry manual grouping to make another partition.";
    if (routingFailure)
        reason = formatText("No further placements with this partition for unrouted block [%c].%s",
                            letter(failingBlock), again);
    else if (target >= -1)
        reason = formatText("No further placements with this partition for block [%c].%s", letter(target), again);
    else if (chosen != nullptr)
        reason = formatText("No further placements with this partition for other signals when placing [%s] in blk "
                            "[%c].%s",
                            chosen->nameText(), letter(chosen->block), again);
    else
        reason = placementRouted ? "Still looking for a routable placement"
                                 : "Design unplaceable because of insufficient PTs or steering limitations";

    // A routing failure that keeps moving input pins hands over, every
    // alternationLimit times, to a macrocell signal feeding the failing block.
    if (routingFailure && mode == 2 && chosen != nullptr && (chosen->type == INPUT_SIG || chosen->type == IN2_SIG) &&
        ++alternationCount >= alternationLimit) {
        // The counter lives in the device and so runs on across calls. With alternationLimit 3,
        // starting from zero, the first two calls keep the input pin and the third resets the
        // counter and looks for a macrocell signal. If none qualifies, the input stays chosen.
        alternationCount = 0;
        for (int i = signalCount() - 1; i >= 0; --i) {
            EqSignal *s = signals[static_cast<size_t>(i)];
            int16_t peek = -1;
            if (!EqSignal::isPinOnlyType(s->type) && s->type != IN2_SIG &&
                s->feedsBlock(18, failingBlock, blockCount()) && !signalHeld(s, reporter) &&
                s->nextCandidate(peek, 2)) {
                chosen = s;
                target = s->block;
                break;
            }
        }
    }

    // Kind 2 lets any signal move; kind 1, set after pins could not be tied to nodes, limits the
    // step to outputs and I/O signals.
    int stepKind = 2;
    int routingBlock = -1;
    failedSignal = nullptr;
    std::vector<EqSignal *> blockFailed(static_cast<size_t>(blockCount()), nullptr);
    while (true) {
        // Every block starts the round as not placed, so the results of the last round cannot be
        // mistaken for this one's.
        std::fill(blockSearchState.begin(), blockSearchState.end(), 0);
        if (routedPercent == 0)
            snapshot(20);
        int moved = -1;
        for (int l = signalCount() - 1; l >= 0; --l) {
            if (placeAttempts % 5000 == 0 || engine_->switches.on(12))
                showSearchProgress(target);
            // Leaving here keeps moved at -1, which ends the call below once the mode is 2.
            if (engine_->abortPoll() == 1)
                break;
            // Counts signals visited, including those passed over below, and so drives the
            // progress display at every 5000 visits rather than every 5000 placements.
            ++placeAttempts;
            if (engine_->switches.on(9))
                std::fprintf(stdout, "\rDEV_PLACE Sig[%4d]", l);
            EqSignal *signal = signals[static_cast<size_t>(l)];
            if (followsCarrier(signal))
                continue;
            EqSignal *cur = pinRecordOf(signal, reporter);
            // A set routingBlock overrides the target: with target 2 and routingBlock 3 only
            // signals of block 3 are considered. With neither set, all blocks are open to the
            // step.
            if ((target != -10 && cur->block != target && routingBlock == -1) ||
                (routingBlock != -1 && cur->block != routingBlock))
                continue;
            const bool isInput = EqSignal::isPinOnlyType(cur->type);
            // A visited signal gives up its place even if it is then passed over. The signals
            // before it in the array can thus move into the room it leaves, and the later steps
            // must put it back.
            if (!isInput && cur->curNode >= 0) {
                if (!reporter.rangeCheck(true, cur->block, 0, blockCount(), ENGINE_ERROR, "blk>rmax"))
                    blocks[static_cast<size_t>(cur->block)].removeSignal(cur, cur->curNode, 1);
                cur->curNode = -1;
            } else if (isInput && cur->curNode >= 0) {
                if (!reporter.rangeCheck(true, cur->curNode, 0, pinCount(), ENGINE_ERROR, "pins>rmax")) {
                    // For a pin-only signal curNode is a device pin and not a macrocell, so the
                    // pin record is released here instead of a block slot.
                    Dev_Pin &pin = pins[static_cast<size_t>(cur->curNode)];
                    if (pin.nodeTie != -1 && pin.signal != cur)
                        reporter.engineMessage(ENGINE_ERROR, "pinused");
                    pin.nodeTie = -1;
                    pin.signal = nullptr;
                }
                cur->curNode = -1;
            }
            if (stepKind == 1 && !(cur->type == OUT_SIG || (cur->type >= IO_SIG && cur->type <= IO_PNfdbk)))
                continue;
            int16_t next = -1;
            // When a failure or hint points at something, a signal that could still move is passed
            // over unless it is the chosen one. A signal with nothing left goes on, so that its
            // used-up list is dropped below.
            if (cur->nextCandidate(next, 2) && (routingFailure || hintBlock >= 0 || routingBlock != -1) &&
                cur != chosen)
                continue;
            PLD_BLK *block = !isInput && cur->block >= 0 && cur->block < blockCount()
                                 ? &blocks[static_cast<size_t>(cur->block)]
                                 : nullptr;
            if (block != nullptr && engine_->switches.on(9) && cur->nextCandidate(next, 2))
                std::fputs(block->dumpCandidates(cur->block).c_str(), stderr);
            // This is the backtracking step proper: a signal with no usable candidate loses its
            // list, and the loop goes on to the signal before it. The block placement can then
            // make a new list to suit the changed surroundings.
            if (!takeNextCandidate(cur, block, true, next)) {
                cur->dropCandidates();
                continue;
            }
            if (isInput) {
                if (reporter.rangeCheck(true, next, 0, pinCount(), ENGINE_ERROR, "n>inp"))
                    continue;
                Dev_Pin &pin = pins[static_cast<size_t>(next)];
                // An input may take a pin that an I/O signal is tied to. If the pin is tied to
                // node 5 and its signal stands at macrocell 5, that signal also leaves its block,
                // since its place depended on this pin. Its list is dropped in either case.
                if (EqSignal *evicted = pin.signal; evicted != nullptr && evicted != cur) {
                    if (pin.nodeTie != -1 && evicted->curNode == pin.nodeTie && evicted->block >= 0 &&
                        evicted->block < blockCount())
                        blocks[static_cast<size_t>(evicted->block)].removeSignal(evicted, evicted->curNode, 1);
                    evicted->curNode = -1;
                    evicted->dropCandidates();
                }
                pin.nodeTie = -1;
                pin.signal = cur;
            } else if (block == nullptr) {
                reporter.engineMessage(ENGINE_ERROR, "NoNDBLK");
            }
            // One signal moves per round; those after it are dealt with by the loop below.
            moved = l;
            break;
        }
        if (engine_->limitPromptState == 1)
            return false;
        // In the first round of a call with another mode, finding nothing to move is no failure,
        // as there may be no lists yet and the blocks have still to make them. After that it means
        // that the combinations open to the step are used up.
        if (moved < 0 && mode == 2)
            return false;
        // Null when nothing moved; the loop below tests moved in its condition and so does not
        // touch it then.
        const EqSignal *movedSignal = moved >= 0 ? pinRecordOf(signals[static_cast<size_t>(moved)], reporter) : nullptr;
        for (int k = moved + 1; k < signalCount() && moved >= 0; ++k) {
            EqSignal *s = signals[static_cast<size_t>(k)];
            int16_t cursor = 0;
            if (followsCarrier(s) || s->candidateList(cursor) == nullptr)
                continue;
            const bool sameBlock = s->block == movedSignal->block;
            if (sameBlock || EqSignal::isPinOnlyType(s->type)) {
                // Lists in the moved signal's block were made for the old arrangement, so they are
                // dropped and made again by the block placement.
                if (sameBlock && (target == -10 || target == s->block)) {
                    s->dropCandidates();
                } else if (EqSignal::isPinOnlyType(movedSignal->type)) {
                    // When an input moved, the inputs after it leave their pins as well, so that
                    // the pin assignment can spread them anew around it.
                    if (s->curNode >= 0 && s->curNode < pinCount() && EqSignal::isPinOnlyType(s->type)) {
                        Dev_Pin &pin = pins[static_cast<size_t>(s->curNode)];
                        pin.signal = nullptr, pin.nodeTie = -1;
                        s->curNode = -1;
                    }
                    s->dropCandidates();
                } else if (EqSignal::isPinOnlyType(s->type) && s->curNode < 0) {
                    // Taken off its pin by the backtracking and kept from
                    // moving: the input pins are assigned to it afresh,
                    // as the pin assignment passes over inputs with a list.
                    s->dropCandidates();
                }
            } else if (target == -10 && routingBlock == -1) {
                // With no target the backtracking has taken these signals off their macrocells, so
                // each starts over at the first candidate that is free and fits now. Those without
                // product terms ask for no clusters.
                s->rewindCandidates();
                PLD_BLK *block =
                    s->block >= 0 && s->block < blockCount() ? &blocks[static_cast<size_t>(s->block)] : nullptr;
                int16_t first = -1;
                if (!s->nextCandidate(first, 2)) {
                    reporter.engineMessage(ENGINE_ERROR, "?CNL");
                } else if (!takeNextCandidate(s, block, s->ptCount > 0, first)) {
                    // No candidate is free or fits now: the block placement
                    // gives it a new list.
                    s->dropCandidates();
                }
            }
        }
        for (int b = 0; b < blockCount(); ++b) {
            int16_t &state = blockSearchState[static_cast<size_t>(b)];
            if (state == 1 || state == 2)
                continue;
            PLD_BLK &block = blocks[static_cast<size_t>(b)];
            EqSignal *failed = nullptr;
            // The excluded index applies to the hinted block, or to whichever block is placed
            // while a routing failure is being followed; otherwise -1 excludes nothing.
            const int excluded = b == hintBlock || routingBlock != -1 ? engine_->hintPlacementIndex : -1;
            state = block.placeSignals(b, excluded, failed);
            // The flag is only noted here. The round goes on, and the next call returns at its
            // first test.
            if (block.placementAttempts > 400000)
                limitExceeded = 1;
            // A block that should fit but keeps failing: its bounded
            // alternative search gives it a new order, placed once more.
            if (state == 0 && !engine_->switches.on(16) && block.alternativeSearch(b)) {
                // The output-enable slots are given out again before the second placement, because
                // the alternative search has changed the order that they were given out for.
                if (block.oeInfo(14) >= 0 && !oeData.empty())
                    block.assignOeSlots(0);
                state = block.placeSignals(b, excluded, failed);
            }
            blockFailed[static_cast<size_t>(b)] = failed;
            if (state == 1) {
                // Only while nothing is routed: a later snapshot would
                // overwrite the best routing that place and route restores.
                if (routedPercent == 0)
                    snapshot(20);
            } else if (state == 2) {
                if (routedPercent == 0)
                    snapshot(20);
                // State 2 would end the whole call below. A different assignment of the
                // output-enable slots turns it into 0, which lets the search try the block again.
                if (block.oeInfo(14) >= 0 && !oeData.empty() && block.assignOeSlots(1))
                    state = 0;
            } else if (state != 0) {
                reporter.engineMessage(ENGINE_ERROR, "Gen_ACNL");
            }
        }
        // From here on a round that moves nothing ends the search.
        mode = 2;
        int stuckBlock = -1;
        bool short2 = false;
        // State 2 is looked for first, whatever the block order: states 0, 1, 2 for blocks A, B, C
        // select C and not A. Within one state the lowest block wins.
        for (int b = 0; b < blockCount() && stuckBlock < 0; ++b)
            if (blockSearchState[static_cast<size_t>(b)] == 2)
                stuckBlock = b, short2 = true;
        for (int b = 0; b < blockCount() && stuckBlock < 0; ++b)
            if (blockSearchState[static_cast<size_t>(b)] == 0)
                stuckBlock = b;
        if (stuckBlock >= 0) {
            // The next round is confined to the block that failed, as moving signals elsewhere
            // would not give it room.
            target = stuckBlock;
            outcome = 1;
            failedSignal = blockFailed[static_cast<size_t>(stuckBlock)];
            if (failedSignal == nullptr)
                reason = formatText("Not enough PTs in block [%c].", letter(stuckBlock));
            else if (failedSignal->node != -1)
                reason =
                    formatText("Not enough PTs in block [%c] for sig [%s] at preplaced node [%c%d]", letter(stuckBlock),
                               failedSignal->nameText(), letter(stuckBlock), failedSignal->node);
            else
                reason = formatText("Not enough PTs in block [%c] for sig [%s].", letter(stuckBlock),
                                    failedSignal->nameText());
            if (short2)
                return false;
            if (engine_->switches.on(0) && engine_->switches.on(3)) {
                engine_->debugStream.write(blocks[static_cast<size_t>(stuckBlock)].writeAssignment(stuckBlock));
                engine_->debugStream.write(blocks[static_cast<size_t>(stuckBlock)].dumpCandidates(stuckBlock));
            }
            // A chosen signal that cannot move any more hands over to the
            // nearest signal before the moved one in its block.
            int16_t peek = -1;
            // Looks ahead without using up a candidate. With moved at -1 the loop has nothing to
            // visit, and the chosen signal stays.
            if (chosen != nullptr && !chosen->nextCandidate(peek, 2))
                for (int k = moved - 1; k >= 0; --k)
                    if (signals[static_cast<size_t>(k)]->block == chosen->block) {
                        chosen = signals[static_cast<size_t>(k)];
                        break;
                    }
            continue;
        }
        if (moved >= 0)
            restartLaterSignals(moved, target, routingBlock);
        // Reset only now, because the restart above still needs the limits under which the step
        // was made.
        target = -10;
        routingBlock = -1;
        int16_t failing = -1;
        if (!tiePinsToNodes(failing)) {
            // Only outputs and I/O signals of the failing block are tried next, unless a loose
            // input is found; then that input is the one to move, and the limits on block and kind
            // are lifted.
            stepKind = 1;
            target = failing;
            if (EqSignal *loose = findLooseInput(failing)) {
                stepKind = 2;
                target = -10;
                chosen = loose;
            }
            outcome = 2;
            reason = formatText("Could not assign IO pins to nodes in block [%c].", letter(failing));
            continue;
        }
        stepKind = 2;
        if (!engine_->switches.on(18)) {
            // The quiet routing test of the complete placement.
            int16_t passFailing = -11;
            EqSignal *passHint = chosen;
            // Results 11 and 13 ask for another placement, 14 ends the call, and other values let
            // the placement go on to the input pins. The marking that follows runs for all of
            // them.
            const int16_t routed = routePass(passFailing, passHint, 0);
            markImxInputs(0, 0);
            if (routed == 14)
                return false;
            if (routed == 11 || routed == 13) {
                if (passHint != nullptr) {
                    // The place that did not route is kept as the excluded index, so that the
                    // block placement of the next round is told about it.
                    chosen = pinRecordOf(passHint, reporter);
                    engine_->hintPlacementIndex = chosen->curNode;
                    int16_t peek = -1;
                    if (routed == 13 && !chosen->nextCandidate(peek, 2)) {
                        EqSignal *instead = chosen;
                        alternativeSignal(passFailing, instead);
                        if (instead != nullptr)
                            chosen = instead;
                    }
                } else {
                    // Without a hint the last macrocell signal of the failing block is moved; a
                    // block that has none leaves nothing to try.
                    chosen = lastMacrocellSignal(passFailing);
                    if (chosen == nullptr)
                        return false;
                }
                // Confines the next round to the chosen signal's block, although target now stands
                // for all blocks.
                routingBlock = chosen->block;
                continue;
            }
        }
        if (assignInputPins()) {
            outcome = 3;
            return true;
        }
        // The placement itself was complete, so the next round looks for another one over all
        // blocks. If none is left, the caller gets this outcome and reason.
        outcome = 4;
        reason = "Could not assign all clk and/or input signals to device pins.";
    }
}

} // namespace vosk
