/*
 * Answers where a signal was placed and how full a block is, from the device that the engine
 * holds. The exported queries fetch that device through deviceOf, check their argument, and leave
 * the work to pinOf and nodeOf or to a loop over the block's pins, macrocells or signals. Problems
 * go to engine.reporter under short tags while the caller still gets a negative place or a zero
 * count, so a report can carry on. copySignals does more than read: it rebuilds the device's
 * signalCopies.
 */
#include "fitter/placeroute/driver/report_queries.h"

#include <unordered_map>

#include "fitter/placeroute/model/device.h"

namespace vosk {

namespace {

// A null result has already been reported here, so callers only test the pointer and return their
// empty value.
VOSK_Device *deviceOf(PlaceRouteEngine &engine) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        engine.reporter.engineMessage(ENGINE_ERROR, "NMc");
    return dev;
}

bool isOutputType(int type) {
    return type == OUT_SIG || type == IO_SIG || type == IO_NDfdbk || type == IO_PNfdbk;
}

// The node field wins when it is set, and curNode counts only when node is negative. Node -1 with
// curNode 5 gives 5; with both negative the negative curNode comes back, and callers hand it on as
// "not placed".
int16_t placedNode(const EqSignal &s) {
    return s.node >= 0 ? s.node : s.curNode;
}

// The pin of the macrocell that the record occupies (its node or curNode
// within its block); a negative node or block is itself the result.
int16_t macrocellPin(VOSK_Device &dev, EngineReporter &reporter, const EqSignal &s, const char *tag) {
    const int16_t node = placedNode(s);
    if (node < 0)
        return node;
    if (s.block < 0)
        return s.block;
    // rangeCheck returns true when the value is out of range; leaving here keeps the index below
    // inside blocks.
    if (reporter.rangeCheck(true, s.block, 0, dev.blockCount(), ENGINE_ERROR, tag))
        return -1;
    return dev.blocks[static_cast<size_t>(s.block)].info(0, node);
}

// Message tags for the three routes by which pinOf reaches macrocellPin, so that a range error
// tells which route was taken.
struct PinTags {
    const char *buried, *registerPartner, *direct;
};

// Finds the record that really holds the place: input and clock types carry the pin themselves,
// INTR_SIG and R_INP_SIG borrow their partner's, and the other accepted types go through their own
// macrocell.
int16_t pinOf(VOSK_Device &dev, EngineReporter &reporter, const EqSignal *s, const PinTags &tags) {
    if (s == nullptr) {
        reporter.engineMessage(ENGINE_ERROR, "SPtrEQ");
        return -1;
    }
    // This has to come before the switch, whose default branch would treat an unknown type as a
    // macrocell signal.
    if (s->type > IN2_SIG || s->type == NOT_LOGIC || s->type < 0) {
        reporter.engineMessage(ENGINE_ERROR, "RPTpin");
        return -1;
    }
    switch (s->type) {
    case INPUT_SIG:
    case CLOCK_SIG:
    case CLK_INP_SIG:
        // For these types curNode is read as a device pin, not as a macrocell: pin -1 and curNode
        // 23 give pin 23.
        return s->pin >= 0 ? s->pin : s->curNode;
    case INTR_SIG:
        // A missing partner is not an error here, it only means that no pin exists. An R_INP_SIG
        // without a partner, by contrast, is reported.
        return s->partner == nullptr ? -1 : macrocellPin(dev, reporter, *s->partner, tags.buried);
    case R_INP_SIG: {
        const EqSignal *p = s->partner;
        if (p == nullptr) {
            reporter.engineMessage(ENGINE_ERROR, "NoPrx");
            return -1;
        }
        // The partner's type decides how its place is read: through its macrocell for output types
        // and IN2_SIG, directly as a pin for INPUT_SIG.
        if (isOutputType(p->type) || p->type == IN2_SIG)
            return macrocellPin(dev, reporter, *p, tags.registerPartner);
        if (p->type == INPUT_SIG)
            return p->pin >= 0 ? p->pin : p->curNode;
        reporter.engineMessage(ENGINE_ERROR, "PrXX");
        return -1;
    }
    default:
        return macrocellPin(dev, reporter, *s, tags.direct);
    }
}

// The node-table entry of the record's macrocell; a negative node or block
// is itself the result.
int16_t macrocellNode(VOSK_Device &dev, EngineReporter &reporter, const EqSignal &s, const char *blockTag,
                      const char *nodeTag) {
    const int16_t node = placedNode(s);
    if (node < 0)
        return node;
    if (s.block < 0)
        return s.block;
    if (reporter.rangeCheck(true, s.block, 0, dev.blockCount(), ENGINE_ERROR, blockTag))
        return -1;
    const int cells = dev.blocks[static_cast<size_t>(s.block)].macrocellCount();
    // Without this check a node equal to the cell count would pass unnoticed and read the first
    // entry of the next block.
    if (reporter.rangeCheck(true, node, 0, cells, ENGINE_ERROR, nodeTag))
        return -1;
    // Entries lie block after block, with this block's cell count as the stride: 16 cells, block 2
    // and node 5 read entry 2 * 16 + 5 = 37.
    return dev.macrocellNodes.GET_ELEMENT(s.block * cells + node);
}

struct NodeTags {
    const char *registerPartner, *registerBlock, *registerCell, *pin4, *macrocellNode, *typeFour;
};

// Pin-only types have no node, R_INP_SIG is worked out from its partner's side, and the rest take
// the node of the record that pinRecordOf gives. R_INP_SIG is exempted from the first test so that
// it reaches its own branch.
int16_t nodeOf(VOSK_Device &dev, EngineReporter &reporter, const EqSignal &s, const NodeTags &tags) {
    if (EqSignal::isPinOnlyType(s.type) && s.type != R_INP_SIG)
        return -1;
    if (s.type == NOT_LOGIC) {
        reporter.engineMessage(ENGINE_ERROR, tags.typeFour);
        return -1;
    }
    if (s.type == R_INP_SIG) {
        if (s.partner == nullptr) {
            reporter.engineMessage(ENGINE_ERROR, tags.registerPartner);
            return -1;
        }
        int16_t result = -1;
        // The device decides where an input register lives: on a macrocell node, found through the
        // pin's regCell, or on the node that belongs to the I/O pin.
        if (dev.inputRegistersOnNodes) {
            const EqSignal *m = pinRecordOf(const_cast<EqSignal *>(&s), reporter);
            if (isOutputType(m->type)) {
                const int16_t node = placedNode(*m);
                if (node < 0)
                    return node;
                if (m->block < 0)
                    return m->block;
                if (reporter.rangeCheck(true, m->block, 0, dev.blockCount(), ENGINE_ERROR, tags.registerBlock))
                    return -1;
                PLD_BLK &b = dev.blocks[static_cast<size_t>(m->block)];
                // The way runs from the partner's macrocell to its device pin, from there to the
                // pin's regCell, and then to the node of that cell in the same block. Each step is
                // checked since its result indexes the next table.
                const int16_t pin = b.info(0, node);
                if (reporter.rangeCheck(true, pin, 0, dev.pinCount(), ENGINE_ERROR, tags.registerCell))
                    return -1;
                const int16_t cell = dev.pins[static_cast<size_t>(pin)].regCell;
                if (reporter.rangeCheck(true, cell, 0, b.macrocellCount(), ENGINE_ERROR, tags.registerCell))
                    return -1;
                result = dev.macrocellNodes.GET_ELEMENT(m->block * b.macrocellCount() + cell);
            } else if (m->type == IN2_SIG) {
                result = macrocellNode(dev, reporter, *m, tags.registerBlock, tags.macrocellNode);
            }
        } else {
            const int16_t pin = dev.devicePinOf(s.partner, false);
            result = pin >= 0 ? dev.ioNodeOfPin(pin, &s) : -1;
        }
        // A node already set on the register must agree with the computed one. A difference is
        // only reported: with node 12 and result 14 the caller still gets 14.
        if (s.node >= 0 && result != s.node)
            reporter.engineMessagef(ENGINE_ERROR, "Pin-inreg mismatch [Nd(%d):GET_ND(%d)]", s.node, result);
        return result;
    }
    const EqSignal *m = pinRecordOf(const_cast<EqSignal *>(&s), reporter);
    return macrocellNode(dev, reporter, *m, tags.pin4, tags.macrocellNode);
}

const EqSignal *signalAt(VOSK_Device &dev, EngineReporter &reporter, int index, const char *tag) {
    if (reporter.rangeCheck(true, index, 0, dev.signalCount(), ENGINE_ERROR, tag))
        return nullptr;
    return dev.signals[static_cast<size_t>(index)];
}

PLD_BLK *blockAt(VOSK_Device &dev, EngineReporter &reporter, int block, const char *tag) {
    if (reporter.rangeCheck(true, block, 0, dev.blockCount(), ENGINE_ERROR, tag))
        return nullptr;
    return &dev.blocks[static_cast<size_t>(block)];
}

} // namespace

int16_t pinOfSignal(PlaceRouteEngine &engine, const EqSignal *signal) {
    VOSK_Device *dev = deviceOf(engine);
    return dev ? pinOf(*dev, engine.reporter, signal, {"NoPn0", "NoPB", "NoPn1"}) : int16_t(-1);
}

int16_t pinOfSignalAt(PlaceRouteEngine &engine, int index) {
    VOSK_Device *dev = deviceOf(engine);
    if (dev == nullptr)
        return -1;
    const EqSignal *s = signalAt(*dev, engine.reporter, index, "RPT1");
    return s ? pinOf(*dev, engine.reporter, s, {"NoPn2", "NoPB0", "NoPn3"}) : int16_t(-1);
}

int16_t nodeOfSignalAt(PlaceRouteEngine &engine, int index) {
    VOSK_Device *dev = deviceOf(engine);
    if (dev == nullptr)
        return -1;
    const EqSignal *s = signalAt(*dev, engine.reporter, index, "RPT2");
    return s ? nodeOf(*dev, engine.reporter, *s, {"RinE", "NBn1", "NdN2", "NBn1", "NdNx", "NRpt2"}) : int16_t(-1);
}

int16_t nodeOfSignal(PlaceRouteEngine &engine, const EqSignal *signal) {
    VOSK_Device *dev = deviceOf(engine);
    if (dev == nullptr || signal == nullptr)
        return -1;
    return nodeOf(*dev, engine.reporter, *signal, {"RinEO", "NBn5", "NdN6", "NdN4", "NdNxO", "NRpt2O"});
}

// The result counts macrocells inside the block, unlike nodeOfSignal, which gives a device node.
// Inputs and input registers yield -1; of these only a register without a partner is reported.
int16_t macrocellOfSignal(PlaceRouteEngine &engine, const EqSignal *s) {
    VOSK_Device *dev = deviceOf(engine);
    if (dev == nullptr || s == nullptr)
        return -1;
    if (isOutputType(s->type) || s->type == INTR_SIG)
        return placedNode(*pinRecordOf(const_cast<EqSignal *>(s), engine.reporter));
    if (s->type == INPUT_SIG || s->type == CLOCK_SIG || s->type == CLK_INP_SIG || s->type == IN2_SIG)
        return -1;
    if (s->type == R_INP_SIG) {
        if (s->partner == nullptr)
            engine.reporter.engineMessage(ENGINE_ERROR, "RinEO");
        return -1;
    }
    engine.reporter.engineMessage(ENGINE_ERROR, "NRpt21");
    return -1;
}

int16_t usedPinsInBlock(PlaceRouteEngine &engine, int block) {
    VOSK_Device *dev = deviceOf(engine);
    if (dev == nullptr || blockAt(*dev, engine.reporter, block, "DbU") == nullptr)
        return 0;
    int16_t used = 0;
    for (int16_t position = 0; position < dev->ioPinsPerBlock; ++position) {
        // Fresh copies for each call keep whatever translatePin writes to its arguments away from
        // the loop counter. Mode 1 goes from block position to device pin.
        int16_t p = position, b = static_cast<int16_t>(block), pin = -1;
        engine.translatePin(1, p, b, pin);
        // A position whose pin fails the check is reported and left out of the count; the
        // short-circuit also protects the index into pins.
        if (!engine.reporter.rangeCheck(true, pin, 0, dev->pinCount(), ENGINE_ERROR, "DbU") &&
            dev->pins[static_cast<size_t>(pin)].signal != nullptr)
            ++used;
    }
    return used;
}

int16_t usedMacrocellsInBlock(PlaceRouteEngine &engine, int block) {
    VOSK_Device *dev = deviceOf(engine);
    const PLD_BLK *b = dev ? blockAt(*dev, engine.reporter, block, "RPT2") : nullptr;
    if (b == nullptr)
        return 0;
    int16_t used = 0;
    for (const MacrocellSlot &slot : b->macrocells)
        used += slot.signal != nullptr;
    return used;
}

int16_t inputRegistersInBlock(PlaceRouteEngine &engine, int block) {
    VOSK_Device *dev = deviceOf(engine);
    if (dev == nullptr || blockAt(*dev, engine.reporter, block, "BRU") == nullptr)
        return 0;
    int16_t count = 0;
    // A register belongs to the block if either its own record or its partner's says so. The
    // single condition counts it once when both do.
    for (const EqSignal *s : dev->signals)
        if (s->type == R_INP_SIG && (s->block == block || (s->partner != nullptr && s->partner->block == block)))
            ++count;
    return count;
}

int16_t usedArrayInputsInBlock(PlaceRouteEngine &engine, int block) {
    VOSK_Device *dev = deviceOf(engine);
    const PLD_BLK *b = dev ? blockAt(*dev, engine.reporter, block, "BCU") : nullptr;
    return b ? static_cast<int16_t>(b->inputSignals.size()) : int16_t(0);
}

// Each group's chosen option picks one column, and the entry in that column of each choice row is
// the input selected there. It is counted when the group's inputUse holds 1 for that input. Groups
// in state 2 or without choices are passed over.
int16_t usedInputMuxesInBlock(PlaceRouteEngine &engine, int block) {
    VOSK_Device *dev = deviceOf(engine);
    const PLD_BLK *b = dev ? blockAt(*dev, engine.reporter, block, "BIU") : nullptr;
    if (b == nullptr)
        return 0;
    EngineReporter &reporter = engine.reporter;
    int16_t used = 0;
    for (int g = 0; g < b->imxCount(); ++g) {
        const Input_Matrix &group = b->imx[static_cast<size_t>(g)];
        if (group.state == 2 || group.choices.empty())
            continue;
        // The first row's length stands for all rows, as the option must be a valid column number
        // before optionColumns is read.
        const int columns = group.choices.front().count();
        if (reporter.rangeCheck(true, group.option, 0, columns, ENGINE_ERROR, "IMOpt"))
            continue;
        const int16_t column = group.optionColumns.GET_ELEMENT(group.option);
        for (int e = 0; e < group.entryCount && e < static_cast<int>(group.choices.size()); ++e) {
            const int16_t input = group.choices[static_cast<size_t>(e)].GET_ELEMENT(column);
            // inputs and inputUse run in parallel, so the position found in the first is the index
            // into the second. An input that is not listed is reported and not counted.
            int k = 0;
            while (k < group.inputs.count() && group.inputs.GET_ELEMENT(k) != input)
                ++k;
            if (k == group.inputs.count()) {
                reporter.engineMessage(ENGINE_ERROR, "zMIV");
                continue;
            }
            if (group.inputUse.GET_ELEMENT(k) != 1)
                continue;
            ++used;
            // Debug listing only. Entries are numbered through the groups: group 2, entry 1 with 4
            // entries each prints 2 * 4 + 1 = 9.
            if (engine.switches.on(5))
                engine.debugStream.printf("\nBlock [%c] IMX [%d].%d = (%2d) used by [%4d]",
                                          block < 16 ? 'A' + block : '?', g, e, g * group.entryCount + e, input);
        }
    }
    return used;
}

int16_t pinUsed(PlaceRouteEngine &engine, int pin) {
    VOSK_Device *dev = deviceOf(engine);
    if (dev == nullptr || engine.reporter.rangeCheck(true, pin, 0, dev->pinCount(), ENGINE_ERROR, "RPT0"))
        return 0;
    return dev->pins[static_cast<size_t>(pin)].signal != nullptr ? 1 : 0;
}

void copySignals(PlaceRouteEngine &engine) {
    VOSK_Device *dev = deviceOf(engine);
    if (dev == nullptr)
        return;
    // Earlier copies go first, so pointers to them must not be used after this call.
    dev->signalCopies.clear();
    std::unordered_map<const EqSignal *, EqSignal *> copyOf;
    // Fields are copied one by one, so a new EqSignal field that reports need has to be added here
    // as well. The partner links wait for a second pass, because a partner may come later in the
    // list.
    for (const EqSignal *s : dev->signals) {
        auto c = std::make_unique<EqSignal>(engine.reporter);
        c->curNode = s->curNode;
        c->pinSlot = s->pinSlot;
        c->imxSlot = s->imxSlot;
        c->designIndex = s->designIndex;
        c->pairDesignIndex = s->pairDesignIndex;
        c->name = s->name;
        c->type = s->type;
        c->blockStyle = s->blockStyle;
        c->number = s->number;
        c->block = s->block;
        c->pairNumber = s->pairNumber;
        c->pin = s->pin;
        c->node = s->node;
        c->fanoutBlocks = s->fanoutBlocks;
        c->fanoutMarks = s->fanoutMarks;
        c->fanoutCount = s->fanoutCount;
        c->ptCount = s->ptCount;
        c->xorFlag = s->xorFlag;
        c->oeKey = s->oeKey;
        c->oeTerm = s->oeTerm;
        c->oeEntry = s->oeEntry;
        copyOf[s] = c.get();
        dev->signalCopies.push_back(std::move(c));
    }
    // A null partner, or one that is not in the device's signal list, becomes null rather than
    // pointing at a live signal.
    auto mapped = [&](const EqSignal *p) -> EqSignal * {
        auto it = copyOf.find(p);
        return it == copyOf.end() ? nullptr : it->second;
    };
    // Copies were appended in list order, so index i names the same signal in both lists.
    for (size_t i = 0; i < dev->signals.size(); ++i) {
        dev->signalCopies[i]->partner = mapped(dev->signals[i]->partner);
        dev->signalCopies[i]->regPartner = mapped(dev->signals[i]->regPartner);
    }
}

} // namespace vosk
