// The choice of a signal to displace from a block so that another signal may
// come in: a feedback or pin input of the block's multiplexers while the
// block has room, else the last signal of the block before the arriving one
// in the signal array that can still move.

#include <algorithm>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/signal_orders.h"

namespace vosk {

namespace {

// Buried nodes and node-feedback I/O signals: their feedback takes an input.
bool isFeedbackNode(int type) {
    return type == INTR_SIG || type == IO_NDfdbk;
}

// The range test rests on the order of the type values: a type placed between IO_SIG and IO_PNfdbk
// also passes, and so joins the backward scan of the block's own signals.
bool isMacrocellType(int type) {
    return type == OUT_SIG || type == INTR_SIG || (type >= IO_SIG && type <= IO_PNfdbk);
}

} // namespace

// Gives 1 with the choice in moveOut, or 0 with moveOut null. The arriving value is a position in
// the device's signal array and bounds the backward scan; signals found through the multiplexer
// inputs are not held to it.
int16_t PLD_BLK::displacementChoice(EqSignal *&moveOut, int index, int arriving) {
    EngineReporter &reporter = engine_->reporter;
    VOSK_Device *dev = engine_->device.get();
    moveOut = nullptr;
    if (dev == nullptr)
        return 0;
    const int ioPins = dev->ioPinsPerBlock;
    const auto pinRecord = [&](int position, const char *tag) -> Dev_Pin * {
        // translatePin takes references, so it works on local copies. Starting devicePin at -1
        // makes a translation that sets nothing fail the range check, and the caller gets null
        // instead of a wrong record.
        int16_t local = static_cast<int16_t>(position), block = static_cast<int16_t>(index), devicePin = -1;
        engine_->translatePin(1, local, block, devicePin);
        if (reporter.rangeCheck(true, devicePin, 0, dev->pinCount(), ENGINE_ERROR, tag))
            return nullptr;
        return &dev->pins[static_cast<size_t>(devicePin)];
    };

    bool needsRoom = false;
    int loose = 0;
    for (int j = 0; j < ioPins; ++j) {
        const Dev_Pin *pin = pinRecord(j, "fmr");
        if (pin == nullptr)
            continue;
        if (pin->signal == nullptr)
            needsRoom = true;
        else if (pin->signal->block != index || pin->signal->fanoutCount <= 0)
            ++loose;
    }
    // One pin without a signal is enough. Pins whose signal belongs to another block or has no
    // fanout count from two up: with no empty pin, one of them gives false and two give true.
    needsRoom = needsRoom || loose >= 2;

    EqSignal *candidate = nullptr;
    bool fromInputs = false;
    int entries = 0, demand = 0;
    bool roomy = true;
    const int before = std::clamp(arriving, 0, dev->signalCount());
    for (const Input_Matrix &group : imx) {
        entries += group.entryCount;
        int groupDemand = 0;
        for (int16_t input : group.inputs.values()) {
            if (input < 8000) {
                if (reporter.rangeCheck(true, input, 0, macrocellCount(), ENGINE_ERROR, "fIP"))
                    continue;
                EqSignal *s = macrocells[static_cast<size_t>(input)].signal;
                if (s == nullptr)
                    continue;
                // Demand is counted on the partner where there is one, while the tests for moving
                // look at the signal itself.
                const EqSignal *carrier = s->partner != nullptr ? s->partner : s;
                if (carrier->fanoutCount > 0 && isFeedbackNode(carrier->type))
                    ++groupDemand;
                // A later input replaces the candidate when it compares higher. Here roomy speaks
                // for the groups already finished, because this group's demand is still being
                // counted.
                if (s->node == -1 && roomy && (candidate == nullptr || dev->signalOrderCompare(s, candidate) > 0) &&
                    (!isFeedbackNode(s->type) || s->fanoutCount <= 0)) {
                    candidate = s;
                    fromInputs = true;
                }
                continue;
            }
            // With 8 pins, input 8003 gives k = 3, the signal on pin 3; input 8011 gives k = 11,
            // the regPartner of the signal on that same pin.
            const int k = input - 8000;
            if (reporter.rangeCheck(true, k, 0, 2 * ioPins, ENGINE_ERROR, "fp>max"))
                continue;
            Dev_Pin *pin = pinRecord(k < ioPins ? k : k - ioPins, "fp>max");
            if (pin == nullptr || pin->signal == nullptr)
                continue;
            const EqSignal *source = k < ioPins ? pin->signal : pin->signal->regPartner;
            if (source == nullptr)
                continue;
            if (source->fanoutCount > 0)
                ++groupDemand;
            // A pin signal is taken when nothing else has been chosen yet; it does not compete by
            // order as the macrocell signals do.
            if (pin->signal->pin == -1 && needsRoom && candidate == nullptr) {
                candidate = pin->signal;
                fromInputs = true;
            }
        }
        demand += groupDemand;
        // Once false this stays false, which bars macrocell inputs of later groups as candidates
        // but not pin inputs.
        if (group.entryCount < groupDemand)
            roomy = false;
        // The block's own signals before the arriving one, from the back:
        // the first that can still move.
        EqSignal *setAside = nullptr;
        // The scan runs once per group. A candidate from the inputs ends it at once, while one
        // found here can still give way to a higher macrocell input of a later group.
        for (int i = before - 1; i >= 0; --i) {
            if (candidate != nullptr && fromInputs)
                break;
            EqSignal *s = dev->signals[static_cast<size_t>(i)];
            if (s == nullptr || s->block != index || !isMacrocellType(s->type))
                continue;
            if (candidate != nullptr) {
                // The held candidate is tested when the next signal of the block is reached. If it
                // cannot move it is set aside, and its successor must compare lower than it.
                int16_t peek = -1;
                if (candidate->nextCandidate(peek, 2))
                    break;
                setAside = candidate;
                candidate = nullptr;
            }
            if (setAside == nullptr || dev->signalOrderCompare(s, setAside) < 0) {
                candidate = s;
                fromInputs = false;
            }
        }
    }
    // The totals decide, not the single groups: two groups of 16 entries with demands 18 and 10
    // clear roomy, yet 32 against 28 keeps the choice.
    if (entries < demand)
        candidate = nullptr;
    moveOut = candidate;
    return candidate != nullptr ? 1 : 0;
}

int VOSK_Device::signalOrderCompare(const EqSignal *a, const EqSignal *b) const {
    return pairedSignalOrder ? compareSignalsPaired(a, b) : compareSignalsPlain(a, b);
}

int16_t VOSK_Device::alternateBlockFits(int block, EqSignal *&record) {
    // The record is both argument and result, so its position must be found before it is cleared.
    // A record not in the array gets the array's size as its position.
    const auto found = std::find(signals.begin(), signals.end(), record);
    const int position = static_cast<int>(found - signals.begin());
    record = nullptr;
    if (block < 0 || block >= blockCount())
        return 0;
    return blocks[static_cast<size_t>(block)].displacementChoice(record, block, position);
}

int16_t VOSK_Device::alternativeSignal(int block, EqSignal *&signal) {
    // A bad block number is reported here; the similar test in alternateBlockFits gives 0
    // silently.
    if (engine_->reporter.rangeCheck(true, block, 0, blockCount(), ENGINE_ERROR, "altblk")) {
        signal = nullptr;
        return 0;
    }
    return alternateBlockFits(block, signal);
}

} // namespace vosk
