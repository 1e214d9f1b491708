// The block IMX test that the routing pass runs after a placement: whether
// every input-multiplexer group of the block can pass the inputs in use, and
// when one cannot, which signal to move out of the block, or, when only
// preassigned signals crowd the group, the warnings that name them. Also the
// use mark of one multiplexer input.

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/signal_orders.h"
#include "platform/format.h"

namespace vosk {

namespace {

// An input number tells its kind by range: below 8000 it is a macrocell of the block, from 8000 an
// I/O position, and from 8000 plus ioPinsPerBlock the input register of a position. With 16 I/O
// pins per block, 8003 is position 3 and 8019 the register input of the same position.
constexpr int kPinInput = 8000;

char blockLetter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

// The candidate itself is dropped in a local; callers only need to know that the signal has
// somewhere else to go.
bool hasFurtherCandidate(EqSignal *s) {
    int16_t peek = -1;
    return s->nextCandidate(peek, 2);
}

bool isFeedbackType(const EqSignal *s) {
    return s->type == INTR_SIG || s->type == IO_NDfdbk;
}

} // namespace

// Returns 1 when no group in use lacks a configuration, 0 when a signal should leave the block (it
// is then in moveOut), and 2 when the block fails without a signal to move. On 1, and on the 2 of
// the quick estimate, moveOut keeps the value the caller passed in.
int16_t PLD_BLK::checkInputMux(int ioPinsPerBlock, int index, EqSignal *&moveOut, int16_t skipFeedbackTest) {
    EngineReporter &reporter = engine_->reporter;
    VOSK_Device &device = *engine_->device;

    // Stays true only if every I/O position holds a signal of this block; an empty pin, a signal
    // placed elsewhere or a position without a valid device pin clears it. congestionAnalysis
    // offers no pin signal while it is true.
    bool pinsFull = true;
    for (int j = 0; j < ioPinsPerBlock; ++j) {
        int16_t position = static_cast<int16_t>(j), block = static_cast<int16_t>(index), devicePin = -1;
        engine_->translatePin(1, position, block, devicePin);
        if (reporter.rangeCheck(true, devicePin, 0, device.pinCount(), ENGINE_ERROR, "mic")) {
            pinsFull = false;
            continue;
        }
        const EqSignal *s = device.pins[static_cast<size_t>(devicePin)].signal;
        if (s == nullptr || s->block != index)
            pinsFull = false;
    }

    // A quick estimate: the feedbacks that share groups with the input registers.
    if (skipFeedbackTest <= 0) {
        // Each input register is taken to use up a whole group, and the groups left must pass the
        // remaining feedbacks. With 8 groups, 3 registers, 14 feedbacks and a capacity of 2, there
        // is room for 2 * 5 = 10 but 14 - 3 = 11 are needed, so the block fails here.
        int feedbacks = 0, registers = 0;
        for (EqSignal *s : device.signals) {
            if (s->block != index || s->fanoutCount <= 0)
                continue;
            if (isFeedbackType(s)) {
                ++feedbacks;
            } else if (s->type == R_INP_SIG) {
                // A register counts only if the signal it is paired with has fan-out too.
                if (s->partner == nullptr)
                    reporter.engineMessagef(ENGINE_ERROR, "iR!i[%s]", s->nameText());
                else if (s->partner->fanoutCount > 0)
                    ++registers;
            }
        }
        // Kind 10 asks for macrocell inputs: the most that one configuration passes at once. The
        // first record stands for all records of the block.
        const int capacity = imx.empty() ? 0 : imx.front().maxInputsOfKind(10, ioPinsPerBlock);
        const int groups = imxCount() - registers;
        if (registers > 0 && feedbacks - registers > 0 && capacity * groups < feedbacks - registers)
            return 2;
    }

    for (int g = 0; g < imxCount(); ++g) {
        // Only 0 means congestion: -1 is a group with no input in use, and a positive result is
        // the number of configurations that fit. The call also refills the record's optionColumns,
        // from which the routing pass later steps.
        if (imx[static_cast<size_t>(g)].possibleConfigurations(device, *this) != 0)
            continue;
        // Mode 0 searches quietly for a signal that can move. Only when there is none does the
        // same search run again in mode 1, to name the preassigned signals; it should then find
        // nothing either, so a 2 from it is reported as an internal error.
        if (congestionAnalysis(g, ioPinsPerBlock, index, moveOut, 0, pinsFull) == 2) {
            // This may replace the signal just found with a better one; if it settles on none, the
            // one from congestionAnalysis stands.
            chooseMoveOut(ioPinsPerBlock, moveOut);
            return 0;
        }
        if (congestionAnalysis(g, ioPinsPerBlock, index, moveOut, 1, pinsFull) == 2)
            reporter.engineMessage(ENGINE_ERROR, "IMXmk");
        return 2;
    }
    return 1;
}

// Returns 2 with moveOut set to the first signal in use that can leave the group, else 1 with
// moveOut null. Mode 1 also warns about each preassigned signal it passes on the way.
int16_t PLD_BLK::congestionAnalysis(int group, int ioPinsPerBlock, int index, EqSignal *&moveOut, int mode,
                                    bool pinsFull) {
    EngineReporter &reporter = engine_->reporter;
    VOSK_Device &device = *engine_->device;
    const Input_Matrix &record = imx[static_cast<size_t>(group)];
    const std::vector<int16_t> &inputs = record.inputs.values();
    const std::vector<int16_t> &use = record.inputUse.values();
    // The two arrays run in parallel; the shorter one bounds the walk.
    const size_t count = std::min(inputs.size(), use.size());

    if (engine_->switches.on(5)) {
        std::string text;
        appendFormat(text, "\nCongested IMX in Block [%2d] IMX [%2d]\n    ", index, group);
        for (int16_t input : inputs)
            appendFormat(text, "[%4d]", input);
        text += "\n => ";
        for (size_t k = 0; k < count; ++k)
            text += use[k] != 0 ? "[  * ]" : "[    ]";
        text += "\n";
        engine_->debugStream.write(text);
    }

    moveOut = nullptr;
    for (size_t k = 0; k < count; ++k) {
        if (use[k] == 0)
            continue;
        const int input = inputs[k];
        if (input < kPinInput) {
            if (reporter.rangeCheck(true, input, 0, macrocellCount(), ENGINE_ERROR, "IPS"))
                continue;
            EqSignal *s = macrocells[static_cast<size_t>(input)].signal;
            if (s == nullptr) {
                reporter.engineMessage(ENGINE_ERROR, "NBsg");
                continue;
            }
            // A node other than -1 is a preassignment and must not be moved. The signal also needs
            // another free multiplexer input to go to.
            if (s->node == -1 && otherImxInputFree(group, static_cast<int>(k)) == 1) {
                moveOut = s;
                return 2;
            }
            if (mode == 1 && s->node != -1)
                reporter.engineMessagef(ENGINE_WARNING, "Preassigned Node Signal [%s] unroutable in block [%c].",
                                        s->nameText(), blockLetter(index));
        } else if (input < kPinInput + ioPinsPerBlock) {
            // Register inputs, from kPinInput + ioPinsPerBlock on, match neither branch and are
            // passed over.
            int16_t position = static_cast<int16_t>(input - kPinInput), block = static_cast<int16_t>(index);
            int16_t devicePin = -1;
            engine_->translatePin(1, position, block, devicePin);
            if (reporter.rangeCheck(true, devicePin, 0, device.pinCount(), ENGINE_ERROR, "prep>max"))
                continue;
            EqSignal *s = device.pins[static_cast<size_t>(devicePin)].signal;
            if (s == nullptr) {
                reporter.engineMessage(ENGINE_ERROR, "NFxP");
                continue;
            }
            // A pin signal has to meet more than a macrocell signal: besides having no fixed pin
            // and another free input, the block must not be full of its own pins, and the signal
            // must have a further candidate place.
            if (s->pin == -1 && otherImxInputFree(group, static_cast<int>(k)) == 1 && !pinsFull &&
                hasFurtherCandidate(s)) {
                moveOut = s;
                return 2;
            }
            if (mode == 1 && s->pin != -1)
                reporter.engineMessagef(ENGINE_WARNING, "Preassigned Signal [%s] unroutable in block [%c].",
                                        s->nameText(), blockLetter(index));
        }
    }
    return 1;
}

// Walks the groups from the last to the first, summing free ports and feedback demand. It takes a
// group's candidate once an overfull group has been met, there or earlier in the walk, and the
// spare ports so far cover the demand so far. If that never happens, moveOut is left unchanged.
void PLD_BLK::chooseMoveOut(int ioPinsPerBlock, EqSignal *&moveOut) {
    EngineReporter &reporter = engine_->reporter;
    VOSK_Device &device = *engine_->device;
    auto ordersAfter = [&](const EqSignal *a, const EqSignal *b) {
        return (device.pairedSignalOrder ? compareSignalsPaired(a, b) : compareSignalsPlain(a, b)) > 0;
    };
    bool overfull = false;
    int spare = 0, demand = 0;
    for (int g = imxCount() - 1; g >= 0; --g) {
        const Input_Matrix &record = imx[static_cast<size_t>(g)];
        EqSignal *candidate = nullptr;
        int pinInputs = 0, feedbackInputs = 0;
        for (int16_t input : record.inputs.values()) {
            if (input < kPinInput) {
                if (reporter.rangeCheck(true, input, 0, macrocellCount(), ENGINE_ERROR, "icIP"))
                    continue;
                EqSignal *s = macrocells[static_cast<size_t>(input)].signal;
                if (s == nullptr)
                    continue;
                // The group's first macrocell signal is taken without a test; a later one replaces
                // it only if it sorts after it and still has another place to go.
                if (candidate == nullptr || (ordersAfter(s, candidate) && hasFurtherCandidate(s)))
                    candidate = s;
                // A paired signal is judged by its partner, whose fan-out and type decide whether
                // the input counts as feedback.
                const EqSignal *carrier = s->partner != nullptr ? s->partner : s;
                if (carrier->fanoutCount > 0 && isFeedbackType(carrier))
                    ++feedbackInputs;
            } else {
                int position = input - kPinInput;
                // A register input is brought back to the position of its pin, so that both kinds
                // translate alike; the register itself is then read from the pin signal's
                // regPartner.
                const bool registerInput = position >= ioPinsPerBlock;
                if (registerInput)
                    position -= ioPinsPerBlock;
                int16_t pos = static_cast<int16_t>(position), block = static_cast<int16_t>(blockIndex);
                int16_t devicePin = -1;
                engine_->translatePin(1, pos, block, devicePin);
                if (reporter.rangeCheck(true, devicePin, 0, device.pinCount(), ENGINE_ERROR, "icfp>max"))
                    continue;
                const EqSignal *t = device.pins[static_cast<size_t>(devicePin)].signal;
                const EqSignal *source = t != nullptr && registerInput ? t->regPartner : t;
                if (source != nullptr && source->fanoutCount > 0)
                    ++pinInputs;
            }
        }
        // Once set, this holds for the groups still to come. Take 2 ports, 1 pin input and 2
        // feedbacks: 3 > 2 sets it, but spare is 1 and demand 2, so the walk goes on. A next group
        // with 1 pin input and no feedback raises spare to 2, and its candidate is taken.
        if (record.entryCount < pinInputs + feedbackInputs)
            overfull = true;
        // One port of each group is held back for a pin input even if none is in use.
        pinInputs = std::max(pinInputs, 1);
        spare += record.entryCount - pinInputs;
        demand += feedbackInputs;
        if (overfull && spare >= demand && candidate != nullptr) {
            moveOut = candidate;
            return;
        }
    }
}

// For kind 20, index is an I/O position and the caller names the group; for kind 21, index is a
// macrocell and its own feedbackGroup replaces the group passed in. A set of 1 marks the input,
// and other values clear it.
void PLD_BLK::useImxInput(int kind, int set, int index, int group, int ioPinsPerBlock) {
    (void)ioPinsPerBlock;
    EngineReporter &reporter = engine_->reporter;
    int input = index;
    if (kind == 20) {
        input = kPinInput + index;
    } else if (kind == 21) {
        if (reporter.rangeCheck(true, index, 0, macrocellCount(), ENGINE_ERROR, ">n_nd"))
            return;
        group = macrocells[static_cast<size_t>(index)].feedbackGroup;
    } else {
        reporter.engineMessage(ENGINE_ERROR, "MIMX");
        return;
    }
    if (reporter.rangeCheck(true, group, 0, imxCount(), ENGINE_ERROR, ">IMX"))
        return;
    Input_Matrix &record = imx[static_cast<size_t>(group)];
    if (record.inputs.count() != record.inputUse.count()) {
        reporter.engineMessage(ENGINE_ERROR, "s!IMX");
        return;
    }
    const std::vector<int16_t> &inputs = record.inputs.values();
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] != input)
            continue;
        const int16_t use = record.inputUse.GET_ELEMENT(static_cast<int>(i));
        // The mark is a flag, not a count: setting or clearing it twice is reported, and the value
        // is written all the same.
        if (set == 1 && use == 1)
            reporter.engineMessage(ENGINE_ERROR, "IMX1use");
        else if (set == 0 && use == 0)
            reporter.engineMessage(ENGINE_ERROR, "IMX0use");
        record.inputUse.SET_ELEMENT(static_cast<int>(i), static_cast<int16_t>(set == 1 ? 1 : 0));
        return;
    }
    reporter.engineMessage(ENGINE_ERROR, "Sig-IMX");
}

} // namespace vosk
