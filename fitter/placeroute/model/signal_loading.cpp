// Signal preparation: the partition's chain becomes the engine's sorted
// signal array, each record filed into its block's own list and into the
// input lists of the blocks it feeds, the pin/node and input-register pairs
// joined and checked. Partners are found through an index by number.

#include <algorithm>
#include <unordered_map>

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "fitter/placeroute/model/signal_orders.h"
#include "platform/format.h"

namespace vosk {

namespace {

// Block 0 gives 'A' and 15 gives 'P'; -1 for unassigned and anything from 16 up give '?', so
// messages can pass a block number unchecked.
char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

} // namespace

// A null signal comes back as null, and a signal without a partner stands for itself whatever its
// type. With a partner, INTR_SIG and R_INP_SIG yield the partner, while the output, input and IO
// types yield themselves.
EqSignal *pinRecordOf(EqSignal *s, EngineReporter &reporter) {
    if (s == nullptr || s->partner == nullptr)
        return s;
    switch (s->type) {
    case INTR_SIG:
    case R_INP_SIG:
        return s->partner;
    case OUT_SIG:
    case INPUT_SIG:
    case IO_SIG:
        return s;
    default:
        reporter.engineMessagef(ENGINE_ERROR, "NPR[%s:%d]", s->nameText(), s->type);
        return s;
    }
}

int16_t validPinType(int signalType, const EqSignal *signal, int pinType, EngineReporter &reporter) {
    switch (signalType) {
    case INPUT_SIG:
        if (pinType == 3)
            return 1;
        // These pin types are open to an input only while it has no register partner; type 3 takes
        // it either way. A null signal counts as having none.
        if (pinType == 4 || pinType == 5 || pinType == 7 || pinType == 8)
            return signal == nullptr || signal->regPartner == nullptr ? 1 : 0;
        return 0;
    case CLOCK_SIG:
        return pinType == 6 || pinType == 8 ? 1 : 0;
    case INTR_SIG:
        return 1;
    case NOT_LOGIC:
        return pinType == 1 || pinType == 2 ? 1 : 0;
    case CLK_INP_SIG:
        return pinType == 8 ? 1 : 0;
    case OUT_SIG:
    case IO_SIG:
    case IO_NDfdbk:
    case IO_PNfdbk:
    case R_INP_SIG:
        return pinType == 3 ? 1 : 0;
    default:
        reporter.engineMessage(ENGINE_ERROR, "VPT");
        return 0;
    }
}

// Answers 1 when the signal's location is settled, either by its own pin or node or through one of
// its two partners. A null signal and the types with no test of their own count as held.
int16_t signalHeld(const EqSignal *s, EngineReporter &reporter) {
    if (s == nullptr)
        return 1;
    const EqSignal *p1 = s->partner, *p2 = s->regPartner;
    auto pairNode = [&] { return (p1 && p1->node != -1) || (p2 && p2->node != -1); };
    auto pairPin = [&] { return (p1 && p1->pin != -1) || (p2 && p2->pin != -1); };
    switch (s->type) {
    case INPUT_SIG:
        return s->pin != -1 || pairNode();
    case INTR_SIG:
        // A pin held by a partner settles this node only when the node feeds nothing; with fanout
        // it needs a node of its own.
        return s->node != -1 || (pairPin() && s->fanoutCount <= 0);
    case IO_SIG:
    case IO_NDfdbk:
    case IO_PNfdbk: {
        if (s->pin == -1)
            return pairNode();
        // Even with its pin fixed, the signal is not held while its partner lacks a node and has
        // fanout. partner is looked at before regPartner, and only the first one present counts.
        const EqSignal *first = p1 != nullptr ? p1 : p2;
        return first != nullptr && first->node == -1 && first->fanoutCount > 0 ? 0 : 1;
    }
    case R_INP_SIG:
        return s->node != -1 || pairPin();
    case CLK_INP_SIG:
        return s->pin != -1;
    case OUT_SIG:
    case CLOCK_SIG:
    case NOT_LOGIC:
        return 1;
    default:
        if (s->type >= 10) {
            reporter.engineMessage(ENGINE_ERROR, "TYP");
            return 1;
        }
        return 1;
    }
}

// Returns 0 when there is nothing to load and 1 otherwise; inconsistencies are reported and
// loading goes on. A count below 1 returns before the release, so signals from an earlier load
// stay in place. After that the chain is copied to the array, nodes are made block-relative, and
// signals are distributed and paired.
int16_t VOSK_Device::loadSignals(EqNode *&head, int16_t count, int pairingFlag) {
    EngineReporter &reporter = engine_->reporter;
    debugExitRequested = false;
    if (count < 1)
        return 0;
    releaseSignals(false);
    int walked = 0;
    for (EqNode *link = head; link != nullptr; link = link->next) {
        ++walked;
        EqSignal *s = link->signal;
        if (s == nullptr) {
            reporter.engineMessage(ENGINE_ERROR, "NL");
            continue;
        }
        signals.push_back(s);
        // The order of the two tests matters: an output with fanout first becomes IO_SIG, but one
        // without product terms ends as INPUT_SIG whether or not it has fanout.
        if (s->type == OUT_SIG) {
            if (s->fanoutCount > 0) {
                s->type = IO_SIG;
                if (engine_->switches.on(1))
                    std::fprintf(stdout, "\nChange OUT-IO type to IO_SIG %d", s->number);
            }
            if (s->ptCount < 1)
                s->type = INPUT_SIG;
        }
    }
    // A mismatch is only reported; the array holds what the walk found, and later loops go by its
    // size, not by count.
    if (walked != count)
        reporter.engineMessage(ENGINE_ERROR, "CntM");
    freeNodeLinks(head);
    if (signals.empty())
        return 0;

    if (engine_->switches.on(4)) {
        std::string text = formatText("\nAfter reading design file == [%4d] =====================", signalCount());
        for (EqSignal *s : signals)
            s->dump(text);
        engine_->debugStream.write(text);
    }

    // The first block's macrocell count is used to split the node index for all blocks.
    const int m = blocks.empty() ? 0 : blocks.front().macrocellCount();
    for (EqSignal *s : signals) {
        if (s->node < 0)
            continue;
        // Nodes arrive numbered after the pins. With 44 pins, node 64 becomes number 21; if that
        // stands at index 20 of macrocellNodes and m is 16, the signal sits in block 1 at
        // macrocell 4.
        const int nodeNumber = s->node - pinCount() + 1;
        const std::vector<int16_t> &nodes = macrocellNodes.values();
        const auto found = std::find(nodes.begin(), nodes.end(), static_cast<int16_t>(nodeNumber));
        if (found == nodes.end() || m <= 0) {
            // An input register's node is not a macrocell, so it keeps the device's node number.
            // For other types the node is left as it came and reported.
            if (s->type == R_INP_SIG)
                s->node = static_cast<int16_t>(nodeNumber);
            else
                reporter.engineMessagef(ENGINE_ERROR, "!RIN [%s][nd loc = %d]", s->nameText(), nodeNumber);
            continue;
        }
        const int i = static_cast<int>(found - nodes.begin());
        // The block is only compared, never filled in from the node, so an unassigned signal stays
        // unassigned here.
        if (s->block != -1 && s->block != i / m)
            reporter.engineMessagef(ENGINE_ERROR, "!BLC[%s:%d:%d:%d]", s->nameText(), s->block, i / m, pairingFlag);
        s->node = static_cast<int16_t>(i % m);
    }

    // Pair checks in this call compare and copy node values, so the nodes must already be
    // macrocell positions within their block.
    distributeSignals(pairingFlag);

    if (pairingFlag == 1) {
        const bool trace = engine_->switches.on(1);
        for (EqSignal *s : signals) {
            // A buried node's partner must be the IO record of the pair, whatever type the first
            // loop gave it.
            if (s->type == INTR_SIG && s->partner != nullptr && s->partner->type != IO_SIG) {
                s->partner->type = IO_SIG;
                if (trace)
                    std::fprintf(stdout, "\nChange pair type %d:%d", s->number, s->partner->number);
            }
            if (s->type == R_INP_SIG) {
                if (s->partner == nullptr)
                    reporter.engineMessage(ENGINE_ERROR, "No pair for Rin");
                continue;
            }
            if (s->partner == nullptr)
                continue;
            // Makes the link mutual when only one side named the other. A partner already tied to
            // a third signal keeps its link and is only printed.
            if (s->partner->partner == nullptr) {
                s->partner->partner = s;
                if (trace)
                    std::fprintf(stdout, "\nA_SIG pair [%s:%s]", s->nameText(), s->partner->nameText());
            } else if (s->partner->partner != s) {
                std::fprintf(stdout, "\nB_SIG [%s:%s]", s->nameText(), s->partner->nameText());
            }
        }
    }

    std::string text;
    if (engine_->switches.on(2)) {
        appendFormat(text, "\n%d \"number of signals after reading design file\"", signalCount());
        for (EqSignal *s : signals)
            s->dumpLine(text, blockCount(), static_cast<int>(oeData.size()));
    }
    if (engine_->switches.on(4)) {
        appendFormat(text, "\nAfter sorting equations ==== [%d] =====================", signalCount());
        for (EqSignal *s : signals)
            s->dump(text);
    }
    engine_->debugStream.write(text);
    // Switch 2 asks for a stop after the listing through this flag; the return value still reports
    // success.
    if (engine_->switches.on(2))
        debugExitRequested = true;
    return 1;
}

// Sorts the signals, files them into the blocks' own and input lists, then resolves pair numbers
// into partner links and merges what each side of a pair knows. The pair loop must run before the
// input-register loop, which reads the partners it sets.
void VOSK_Device::distributeSignals(int pairingFlag) {
    EngineReporter &reporter = engine_->reporter;
    // The same pair conflicts are errors when pairingFlag is 1 and warnings otherwise.
    const int pairLevel = pairingFlag == 1 ? ENGINE_ERROR : ENGINE_WARNING;
    // A stable sort keeps signals that compare equal in chain order, so results do not depend on
    // the library's sort.
    std::stable_sort(signals.begin(), signals.end(), [this](const EqSignal *a, const EqSignal *b) {
        return (pairedSignalOrder ? compareSignalsPaired(a, b) : compareSignalsPlain(a, b)) < 0;
    });
    // The signal count serves as "none found yet". The first pin-only signal replaces it; if there
    // is none, the loops that start at firstInputSignal run zero times.
    firstInputSignal = static_cast<int16_t>(signalCount());
    for (int i = 0; i < signalCount(); ++i) {
        EqSignal *s = signals[static_cast<size_t>(i)];
        if (engine_->switches.on(6)) {
            std::string trace;
            s->dump(trace);
            engine_->debugStream.write(trace);
        }
        if (!EqSignal::isPinOnlyType(s->type)) {
            if (s->block < 0 || s->block >= blockCount()) {
                if (pairingFlag == 1)
                    reporter.rangeCheck(true, s->block, 0, blockCount(), ENGINE_ERROR,
                                        [&] { return formatText("Blk# [%d] Sig [%s]", s->block, s->nameText()); });
                // This also skips the fanout loop, so a signal without a valid block enters no
                // block's input list.
                continue;
            }
            // A buried node that already has a partner stays off the own list. Only links present
            // before the pair loop below count here.
            if (!(s->type == INTR_SIG && s->partner != nullptr))
                blocks[static_cast<size_t>(s->block)].push(OWN_SIGNALS, s);
        } else if (firstInputSignal == signalCount()) {
            firstInputSignal = static_cast<int16_t>(i);
        }
        // A signal is pushed once for each block it feeds, so one record can stand in several
        // input lists.
        for (int k = 0; k < blockCount(); ++k) {
            const int16_t item = s->fanoutItem(k);
            if (item == -1) {
                reporter.engineMessage(ENGINE_ERROR, "FO?");
            } else if (item == 1) {
                // Outputs and clocks take no place among a block's inputs even when their fanout
                // names it.
                if (s->type == OUT_SIG || s->type == CLOCK_SIG)
                    continue;
                if (s->type == NOT_LOGIC || s->type > 10)
                    reporter.engineMessage(ENGINE_ERROR, "NSg");
                else
                    blocks[static_cast<size_t>(k)].push(INPUT_SIGNALS, s);
            }
        }
    }
    // Needs the finished lists, so it cannot move into the loop above.
    for (PLD_BLK &block : blocks)
        block.fillSignalArray();

    // Buried-node and pin pairs.
    std::unordered_map<int16_t, std::vector<EqSignal *>> byNumber; // in array order
    // The key may repeat, so each number keeps all its records; the loop below then sees the
    // matches in sorted order.
    for (EqSignal *s : signals)
        byNumber[s->number].push_back(s);
    for (EqSignal *r : signals) {
        if (r->pairNumber == -1)
            continue;
        const auto found = byNumber.find(r->pairNumber);
        if (found == byNumber.end())
            continue;
        const std::vector<EqSignal *> &matches = found->second;
        for (EqSignal *s : matches) {
            // Taken before the overwrite: the newest match becomes the partner even when there was
            // one, and the replacement is reported. With two records under one number, the second
            // wins, and its node and pin are not merged.
            const bool had = r->partner != nullptr;
            r->partner = s;
            if (had) {
                reporter.engineMessagef(pairLevel, "Pair[%s]", r->nameText());
                continue;
            }
            // The merge is done from the buried side only, so a pair whose records name each other
            // is not checked twice.
            if (r->type != INTR_SIG)
                continue;
            if (r->block == s->block) {
                // Two different known nodes are a conflict, and pins and terms are then left
                // unmerged. Otherwise -1 means unknown and takes the other side's value: nodes 5
                // and -1 both become 5.
                if (r->node != -1 && s->node != -1 && r->node != s->node) {
                    reporter.engineMessagef(pairLevel, "Pr-1[%d:%d]", r->node, s->node);
                    continue;
                }
                if (r->node == -1)
                    r->node = s->node;
                else if (s->node == -1)
                    s->node = r->node;
                if (r->pin != -1 && s->pin != -1 && r->pin != s->pin) {
                    reporter.engineMessagef(pairLevel, "Prp1[%d:%d]", r->pin, s->pin);
                    continue;
                }
                if (r->pin == -1)
                    r->pin = s->pin;
                else if (s->pin == -1)
                    s->pin = r->pin;
                // Both records describe one equation, so their term counts must agree; a
                // difference is reported and neither side is changed.
                if (r->ptCount != s->ptCount || r->xorFlag != s->xorFlag)
                    reporter.engineMessagef(pairLevel, "PrPT[%d:%d|%d:%d]", r->ptCount, s->ptCount, r->xorFlag,
                                            s->xorFlag);
            } else {
                reporter.engineMessagef(pairLevel, "Paired signals not in the same block: [%s|%s]", r->nameText(),
                                        s->nameText());
                for (const EqSignal *x : {r, s}) {
                    if (x->block < 0)
                        reporter.engineMessagef(pairLevel, "[%s] unassigned", x->nameText());
                    else
                        reporter.engineMessagef(pairLevel, "[%s] in blk [%c]", x->nameText(), letter(x->block));
                }
            }
        }
    }

    // Input-register pairs.
    for (EqSignal *g : signals) {
        if (g->type != R_INP_SIG)
            continue;
        EqSignal *p = g->partner;
        if (p == nullptr) {
            reporter.engineMessage(pairLevel, "SnP");
            continue;
        }
        // Gives the pin record its link back to the register; a result of 0 means the link was
        // refused and is reported, but the block and pin merge still follows.
        if (p->setPair(1, g) == 0)
            reporter.engineMessage(pairLevel, "R_inX");
        // A block known on one side is copied to the other. Two different blocks end the merge
        // here, so pins are compared only for pairs that share a block.
        if (p->block == -1)
            p->block = g->block;
        else if (g->block == -1)
            g->block = p->block;
        else if (p->block != g->block) {
            reporter.engineMessagef(pairLevel,
                                    "Paired signals in different blocks: [%s] in blk %c/Inp reg [%s] in blk %c",
                                    p->nameText(), letter(p->block), g->nameText(), letter(g->block));
            continue;
        }
        if (p->pin == -1)
            p->pin = g->pin;
        else if (g->pin == -1)
            g->pin = p->pin;
        else if (p->pin != g->pin)
            reporter.engineMessagef(pairLevel, "Paired signals on different pins: [%s->%d]/Inp reg [%s->%d]",
                                    p->nameText(), p->pin, g->nameText(), g->pin);
    }

    for (int b = 0; b < blockCount(); ++b) {
        PLD_BLK &block = blocks[static_cast<size_t>(b)];
        if (engine_->switches.on(4))
            engine_->debugStream.printf("\n================ reversing the list for block [%2d]", b);
        // Runs after all pushes and pair checks, and what reverse returns is stored as block value
        // 8.
        block.setBlockValue(8, block.reverse(OWN_SIGNALS));
    }
}

// Tells whether a pin meets a block restriction. A negative block means no restriction and accepts
// at once, before the pin number is looked at; an invalid block or pin is reported and refused.
int16_t VOSK_Device::pinInBlock(int block, int devicePin) {
    if (block < 0)
        return 1;
    EngineReporter &reporter = engine_->reporter;
    if (block >= blockCount()) {
        reporter.rangeCheck(true, block, 0, blockCount(), ENGINE_ERROR,
                            [&] { return formatText("Invalid block restriction [%d]", block); });
        return 0;
    }
    // Pins are counted from 0 inside and from 1 in messages, hence the added 1.
    if (devicePin < 0 || devicePin >= pinCount()) {
        reporter.rangeCheck(true, devicePin, 0, pinCount(), ENGINE_ERROR,
                            [&] { return formatText("Invalid pin number [%d]", devicePin + 1); });
        return 0;
    }
    // Only type 3 pins can satisfy a restriction to a block; other types fail for any block from 0
    // up.
    if (pins[static_cast<size_t>(devicePin)].type != 3)
        return 0;
    // pinBlock starts at -1, which cannot equal the block at this point, so a translation that
    // leaves it unset gives 0.
    int16_t position = -1, pinBlock = -1, pin = static_cast<int16_t>(devicePin);
    engine_->translatePin(0, position, pinBlock, pin);
    return pinBlock == block ? 1 : 0;
}

// Counts over the whole array by exact match, so passing -1 counts the inputs with no restriction.
int16_t VOSK_Device::countRestrictedInputs(int block) const {
    int16_t n = 0;
    for (const EqSignal *s : signals)
        if ((s->type == INPUT_SIG || s->type == CLK_INP_SIG) && s->block == block)
            ++n;
    return n;
}

// Gives each input or clock without a fixed pin a list of usable pins and claims the first one
// offered. Returns 0 as soon as a signal has no usable pin; the lists and claims made before that
// remain.
int16_t VOSK_Device::assignInputPins() {
    EngineReporter &reporter = engine_->reporter;
    for (int i = firstInputSignal; i < signalCount(); ++i) {
        EqSignal *s = signals[static_cast<size_t>(i)];
        if (s->ptCount > 0)
            reporter.engineMessage(ENGINE_ERROR, "Sig!inp");
        if (s->type == R_INP_SIG) {
            if (s->partner == nullptr)
                reporter.engineMessage(ENGINE_ERROR, "Pr");
            continue;
        }
        int16_t cursor = 0;
        // A signal that already has a candidate list was handled by an earlier call, and is not
        // given a second pin.
        if (s->candidateList(cursor) != nullptr)
            continue;
        if (s->node != -1)
            reporter.engineMessage(ENGINE_ERROR, "inp/clk->nd");
        // A fixed pin is checked for range and type but not claimed here; checkPinPreassignments
        // does the claiming.
        if (s->pin != -1) {
            if (!reporter.rangeCheck(true, s->pin, 0, pinCount(), ENGINE_ERROR, "CHP0") &&
                !validPinType(s->type, s, pins[static_cast<size_t>(s->pin)].type, reporter))
                reporter.engineMessagef(ENGINE_ERROR, "Cannot use pin [%d] for signal [%s]", s->pin + 1, s->nameText());
            continue;
        }
        std::vector<int16_t> candidates;
        for (int p = 0; p < pinCount(); ++p) {
            const Dev_Pin &pin = pins[static_cast<size_t>(p)];
            // Pins claimed earlier in this loop are passed over too, so the signal order decides
            // who gets a scarce pin.
            if (pin.signal != nullptr || pin.nodeTie != -1)
                continue;
            bool take = false;
            switch (s->type) {
            case INPUT_SIG:
                // A block restriction is tested on type 3 pins only; types 7 and 8 depend on the
                // register partner instead.
                take = (pin.type == 3 && pinInBlock(s->block, p)) ||
                       ((pin.type == 7 || pin.type == 8) && s->regPartner == nullptr);
                break;
            case CLOCK_SIG:
                take = pin.type == 6 || pin.type == 8;
                break;
            case CLK_INP_SIG:
                // pinInBlock accepts a type 8 pin only for a negative block, so a signal of this
                // type with a restriction finds no candidate.
                take = pin.type == 8 && s->regPartner == nullptr && pinInBlock(s->block, p);
                break;
            default:
                break;
            }
            if (take)
                candidates.push_back(static_cast<int16_t>(p));
        }
        // Tested before the empty list, so an unexpected type is reported and skipped rather than
        // ending the whole assignment with 0.
        if (s->type != INPUT_SIG && s->type != CLOCK_SIG && s->type != CLK_INP_SIG) {
            reporter.engineMessage(ENGINE_ERROR, s->type == R_INP_SIG ? "PairIn" : "SgLst");
            continue;
        }
        if (candidates.empty())
            return 0;
        s->setCandidates(std::move(candidates));
        int16_t pin = -1;
        if (!s->nextCandidate(pin, 1)) {
            reporter.engineMessage(ENGINE_ERROR, "NoInpCNL");
            continue;
        }
        if (reporter.rangeCheck(true, pin, 0, pinCount(), ENGINE_ERROR, "pin>CNL"))
            continue;
        Dev_Pin &chosen = pins[static_cast<size_t>(pin)];
        if (chosen.signal != nullptr || chosen.nodeTie != -1)
            reporter.engineMessage(ENGINE_ERROR, "inpused");
        // Marks the pin as taken, which is what the candidate scan for the following signals
        // checks.
        chosen.signal = s;
    }
    return 1;
}

// Claims the pins that were fixed beforehand. Each failed check reports and moves on, leaving that
// pin unclaimed. assignInputPins passes over claimed pins, so those claimed here before it runs
// are kept from free signals.
void VOSK_Device::checkPinPreassignments() {
    EngineReporter &reporter = engine_->reporter;
    for (int i = firstInputSignal; i < signalCount(); ++i) {
        EqSignal *s = signals[static_cast<size_t>(i)];
        if (!EqSignal::isPinOnlyType(s->type)) {
            reporter.engineMessagef(ENGINE_ERROR, "!inp[%s:%d]", s->nameText(), s->block);
            continue;
        }
        if (s->pin == -1)
            continue;
        // An input register shares its partner's pin, so claiming it here as well would clash with
        // the partner's own claim.
        if (s->type == R_INP_SIG) {
            if (s->partner == nullptr)
                reporter.engineMessagef(ENGINE_ERROR, "RPR[%s]", s->nameText());
            continue;
        }
        if (s->pin < 0 || s->pin >= pinCount()) {
            reporter.engineMessagef(ENGINE_ERROR, "Pinrange[%s:%d:%d:%d]", s->nameText(), s->pin + 1, 1, pinCount());
            continue;
        }
        Dev_Pin &pin = pins[static_cast<size_t>(s->pin)];
        // Without a restriction, pin types 3 to 8 are accepted. With one, the pin must be type 3
        // and lie in that block, as no other type belongs to a block.
        if (s->block < 0) {
            if (pin.type < 3 || pin.type > 8) {
                reporter.engineMessagef(ENGINE_ERROR, "Invalid pin preassignment [%d] for sig [%s].", s->pin + 1,
                                        s->nameText());
                continue;
            }
        } else if (pin.type == 3) {
            if (!pinInBlock(s->block, s->pin)) {
                reporter.engineMessagef(ENGINE_ERROR, "Pin [%d] assignment for sig [%s] in block [%c] is invalid.",
                                        s->pin + 1, s->nameText(), letter(s->block));
                continue;
            }
        } else {
            reporter.engineMessagef(ENGINE_ERROR, "Pin [%d] and block restriction [%c] for sig [%s] invalid.",
                                    s->pin + 1, letter(s->block), s->nameText());
            continue;
        }
        if (pin.nodeTie != -1) {
            reporter.engineMessage(ENGINE_ERROR, "PinInp");
            continue;
        }
        // Finding the signal itself on the pin is no conflict, so the check can be repeated on the
        // same assignment.
        if (pin.signal != nullptr && pin.signal != s) {
            reporter.engineMessagef(ENGINE_ERROR, "PinA?[%s:%s:%d]", s->nameText(), pin.signal->nameText(), s->pin + 1);
            continue;
        }
        pin.signal = s;
    }
}

void VOSK_Device::sortBlocks() {
    for (int b = 0; b < blockCount(); ++b)
        blocks[static_cast<size_t>(b)].sortSignals(b);
}

} // namespace vosk
