// Listings of the input-multiplexer routing: the records' contents on the
// debug stream, a record's rows of the detail report's multiplexer table, the
// signals a block routes and the block's routing arrays. The listings only
// read: a record input without a signal is shown blank, never reported.

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/format.h"

namespace vosk {

namespace {

// Macrocell inputs lie below this number, I/O positions from it on, and register inputs a further
// ioPinsPerBlock higher.
constexpr int kPinInput = 8000;

// The device pin of a pin or input-register input, -1 none.
int16_t inputPin(VOSK_Device &device, int block, int input) {
    const int p = device.ioPinsPerBlock;
    // A register input gives the position of its own pin: with 16 pins per block, both 8003 and
    // 8019 become 3.
    int16_t position = static_cast<int16_t>(input - kPinInput - (input >= kPinInput + p ? p : 0));
    int16_t b = static_cast<int16_t>(block), devicePin = -1;
    // Without a pin table or a valid block there is nothing to translate, so the caller gets the
    // same -1 as for a position without a pin.
    if (device.engine().table == nullptr || b < 0 || b >= device.blockCount())
        return -1;
    device.engine().table->translatePin(1, position, b, devicePin);
    return devicePin >= 0 && devicePin < device.pinCount() ? devicePin : int16_t(-1);
}

// The signal an input carries, without reports.
EqSignal *quietSignal(VOSK_Device &device, const PLD_BLK &owner, int input) {
    if (input < kPinInput) {
        if (input < 0 || input >= owner.macrocellCount())
            return nullptr;
        EqSignal *s = owner.macrocells[static_cast<size_t>(input)].signal;
        // A paired signal is listed under its partner, as signalOnInput resolves it for the
        // routing.
        return s != nullptr && s->partner != nullptr ? s->partner : s;
    }
    const int16_t pin = inputPin(device, owner.blockIndex, input);
    EqSignal *s = pin >= 0 ? device.pins[static_cast<size_t>(pin)].signal : nullptr;
    // The pin's signal is only the way to its input register; without a signal on the pin there is
    // no register to show.
    if (input >= kPinInput + device.ioPinsPerBlock)
        return s != nullptr ? s->regPartner : nullptr;
    return s;
}

} // namespace

// Appends the record's inputs, the signals on them and their use marks as rows in the same order,
// then one row per configuration with the input each port would take, and last the configurations
// that possibleConfigurations found to fit.
void Input_Matrix::dumpListing(std::string &out, VOSK_Device &device, const PLD_BLK &owner) {
    out += "\t";
    for (int16_t input : inputs.values())
        appendFormat(out, "%4d ", input);
    out += "\n\t";
    for (int16_t input : inputs.values()) {
        const EqSignal *s = quietSignal(device, owner, input);
        // An input that carries no signal shows as =*=, and a register input gets .Q after its
        // name.
        appendFormat(out, "%14s", s != nullptr ? s->nameText() : "=*=");
        if (input >= kPinInput + device.ioPinsPerBlock)
            out += ".Q";
    }
    out += "\n\t";
    for (int16_t use : inputUse.values())
        appendFormat(out, "%4d ", use);
    // The first port's list sets the number of configurations; a port with a shorter list prints
    // -1 for the rest.
    const int configurations = choices.empty() ? 0 : choices.front().count();
    for (int k = 0; k < configurations; ++k) {
        appendFormat(out, "\n\t[%d] = ", k);
        for (const Int_Array &port : choices)
            appendFormat(out, "[%4d]", k < port.count() ? port.values()[static_cast<size_t>(k)] : -1);
    }
    out += "\n====> Possible IMX configurations: ";
    // Entries of -1 are unused places in the option list, not configurations.
    for (int16_t column : optionColumns.values())
        if (column != -1)
            appendFormat(out, "[%2d]", column);
}

// Gives an empty text while the engine has no device. nextChoice writes it to the debug stream
// before a step when switch 7 is on.
std::string PLD_BLK::dumpImxContents() {
    std::string text;
    VOSK_Device *device = engine_->device.get();
    if (device == nullptr)
        return text;
    for (int r = 0; r < imxCount(); ++r) {
        appendFormat(text, "\nIMX[%d]", r);
        imx[static_cast<size_t>(r)].dumpListing(text, *device, *this);
    }
    return text;
}

// Writes one row per input: its place, device pin or node, the signal's type and name, a star for
// a preassigned signal, the fan-out mark and the signal it is paired with. The rows share column
// widths, so the branches for pins, registers and macrocells have to print the same layout.
void Input_Matrix::writeListing(std::string &out, int index, VOSK_Device &device, const PLD_BLK &owner) {
    EngineReporter &reporter = *reporter_;
    const char sep = device.engine().separators.first;
    const char mark = device.engine().markChar;
    auto fanoutMark = [mark](const EqSignal *s) { return s != nullptr && s->fanoutCount > 0 ? mark : ' '; };
    const int p = device.ioPinsPerBlock;
    appendFormat(out, "\nIMX %2d", index);
    bool first = true;
    for (int16_t input : inputs.values()) {
        // The break goes before each row but the first, so the first row stays on the line of the
        // IMX title and the text ends without a line break.
        if (!first)
            out += "\n";
        first = false;
        const EqSignal *shown = nullptr, *paired = nullptr;
        char fixed = ' ', fanout = ' ';
        out += "\t[";
        if (input >= kPinInput) {
            const bool registerInput = input >= kPinInput + p;
            const int position = input - kPinInput - (registerInput ? p : 0);
            const int16_t pin = inputPin(device, block, input);
            reporter.rangeCheck(true, pin, 0, device.pinCount(), ENGINE_ERROR, "I_Pn");
            const EqSignal *onPin = pin >= 0 ? device.pins[static_cast<size_t>(pin)].signal : nullptr;
            if (!registerInput) {
                // Device pins are counted from zero inside and printed from one: index 11 appears
                // as 12, and a position without a pin as 0.
                appendFormat(out, "IOpin %2d %c%3d", position, sep, pin + 1);
                shown = onPin;
                paired = onPin != nullptr ? onPin->partner : nullptr;
                fixed = shown != nullptr && shown->pin != -1 ? '*' : ' ';
                fanout = fanoutMark(shown);
            } else {
                // The node list is flat, one run of p entries per block: block 2, position 3 with
                // 16 pins is entry 35. Outside the list, the node prints as -1.
                const int nodeIndex = block * p + position;
                const int16_t node = nodeIndex >= 0 && nodeIndex < device.inputRegisterNodes.count()
                                         ? device.inputRegisterNodes.values()[static_cast<size_t>(nodeIndex)]
                                         : int16_t(-1);
                appendFormat(out, "RegIn %2d %c%3d", position, sep, node);
                const EqSignal *r = onPin != nullptr ? onPin->regPartner : nullptr;
                shown = r;
                // For a register the roles turn round: the register is the signal shown, and the
                // pin's own signal becomes its pair.
                paired = r != nullptr ? onPin : nullptr;
                if (r != nullptr) {
                    fanout = fanoutMark(r);
                    // The star needs both a fixed pin signal and a fixed register, the latter by
                    // its own node or, failing that, by its partner's pin.
                    if (onPin->pin != -1) {
                        if (r->node != -1) {
                            fixed = '*';
                        } else if (r->partner == nullptr) {
                            reporter.engineMessagef(ENGINE_ERROR, "Ireg!pair[%s]", r->nameText());
                        } else {
                            fixed = r->partner->pin != -1 ? '*' : ' ';
                        }
                    }
                } else {
                    // A position without an input register closes its row here with blank columns
                    // and skips the common tail below.
                    appendFormat(out, "%c%3s %14s%c %c ]", sep, "", "-", sep, sep);
                    continue;
                }
            }
        } else {
            const bool inRange = !reporter.rangeCheck(true, input, 0, owner.macrocellCount(), ENGINE_ERROR, "I_ND");
            // macrocellNodes is flat in the same way, with one run of macrocellCount entries per
            // block.
            const int nodeIndex = block * owner.macrocellCount() + input;
            const int16_t node = nodeIndex >= 0 && nodeIndex < device.macrocellNodes.count()
                                     ? device.macrocellNodes.values()[static_cast<size_t>(nodeIndex)]
                                     : int16_t(-1);
            appendFormat(out, "MCell %2d %c%3d", input, sep, node);
            const EqSignal *s = inRange ? owner.macrocells[static_cast<size_t>(input)].signal : nullptr;
            shown = s;
            if (s != nullptr && s->partner != nullptr) {
                // An input register held by a macrocell stays the signal shown, with its pin
                // signal as the pair. Any other paired signal gives way to its partner, and the
                // pair is then read back from that partner.
                if (s->type == R_INP_SIG) {
                    const EqSignal *pair = s->partner;
                    paired = pair;
                    // The range test relies on the order of the type constants from IO_SIG to
                    // IO_PNfdbk.
                    const bool onCell = pair->type == OUT_SIG || (pair->type >= IO_SIG && pair->type <= IO_PNfdbk);
                    if (onCell && pair->regPartner == nullptr)
                        reporter.engineMessagef(ENGINE_ERROR, "Ir!6xx[%s]", pair->nameText());
                    else if (!onCell && pair->type != IN2_SIG)
                        reporter.engineMessagef(ENGINE_ERROR, "Ireg!6xx[%s]", pair->nameText());
                } else {
                    shown = s->partner;
                    paired = shown->partner;
                }
            }
            // On a macrocell the star stands for a fixed node, whereas in the pin rows it stands
            // for a fixed pin.
            fixed = shown != nullptr && shown->node != -1 ? '*' : ' ';
            // Fan-out is marked only for buried nodes and input registers here; for another type,
            // such as an output, the column stays blank.
            fanout =
                shown != nullptr && (shown->type == INTR_SIG || shown->type == R_INP_SIG) ? fanoutMark(shown) : ' ';
        }
        if (shown != nullptr)
            appendFormat(out, "%c%3s %14s", sep, EqSignal::typeName(shown->type), shown->nameText());
        else
            appendFormat(out, "%c%3s %14s", sep, "", "");
        appendFormat(out, "%c%c%c%c]", sep, shown != nullptr ? fixed : ' ', sep, shown != nullptr ? fanout : ' ');
        if (paired != nullptr)
            appendFormat(out, " paired w/[%14s]", paired->nameText());
    }
}

// Gives one line per record, with each input and its use mark. Inputs from kPinInput on print
// their distance from it, so a register input shows a number past the I/O positions: with 16 pins,
// 8019 prints as Pin 19.
std::string PLD_BLK::writeRoutingList(int blockNumber) const {
    std::string text;
    appendFormat(text, "\nRouting the following signals in block %d", blockNumber);
    for (int r = 0; r < imxCount(); ++r) {
        const Input_Matrix &record = imx[static_cast<size_t>(r)];
        appendFormat(text, "\nIMX [%3d] = ", r);
        const std::vector<int16_t> &inputs = record.inputs.values();
        const std::vector<int16_t> &use = record.inputUse.values();
        for (size_t k = 0; k < inputs.size(); ++k) {
            if (inputs[k] < kPinInput)
                appendFormat(text, "[%6d:", inputs[k]);
            else
                appendFormat(text, "[Pin%3d:", inputs[k] - kPinInput);
            // An input beyond the end of the use array counts as not in use.
            const int16_t count = k < use.size() ? use[k] : 0;
            if (count == 0)
                text += "   ] ";
            else
                appendFormat(text, "%3d] ", count);
        }
    }
    return text;
}

// Kind 0 lists the first eight line tables side by side, kind 1 all output tables; another kind is
// reported and gives an empty text. A row is only an index: in LINE_SIGNAL it is a line, in
// SIGNAL_LINE a slot, so the figures of one row need not belong to one signal.
std::string PLD_BLK::writeIndexTable(int kind) const {
    std::string text;
    if (kind == 0) {
        text += "\nIndex [ x ] <sg-rt><altus><mx-sg><sg-mx><muxtr><sgntr><bestS><bestM>=";
        const VOSK_Device *device = engine_->device.get();
        for (int i = 0; i < lineCount; ++i) {
            appendFormat(text, "\nIndex [%3d]  [", i);
            for (int t = 0; t < 8; ++t) {
                const int16_t value = lineTables[static_cast<size_t>(t)][static_cast<size_t>(i)];
                if (t > 0)
                    text += "]  [";
                // The routing index is a port number and is printed by its port name; a slot
                // without one stays blank, while the other columns show their -1.
                if (t != ROUTE_INDEX)
                    appendFormat(text, "%3d", value);
                else if (value == -1)
                    text += "   ";
                else
                    appendFormat(text, "%3s", device ? device->portName(value).c_str() : "");
            }
            text += "]";
        }
    } else if (kind == 1) {
        text += "\nIndex [ x ] <nd-rt><ndfix><IO-nd><nd-IO><IOtrk><ndtrk> ==============";
        for (int i = 0; i < outputCount; ++i) {
            appendFormat(text, "\nIndex [%3d]  [", i);
            for (size_t t = 0; t < outputTables.size(); ++t) {
                if (t > 0)
                    text += "]  [";
                appendFormat(text, "%3d", outputTables[t][static_cast<size_t>(i)]);
            }
            text += "]";
        }
    } else {
        engine_->reporter.engineMessage(ENGINE_ERROR, "SRA");
    }
    return text;
}

} // namespace vosk
