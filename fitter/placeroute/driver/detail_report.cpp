#include "fitter/placeroute/driver/detail_report.h"

#include "fitter/placeroute/driver/report_queries.h"
#include "fitter/placeroute/model/device.h"
#include "platform/format.h"

namespace vosk {

namespace {

// A buried node or input register with a partner is placed through it.
bool ownsPlacement(const EqSignal &s) {
    return !((s.type == INTR_SIG || s.type == R_INP_SIG) && s.partner != nullptr);
}

// Every signal but a buried node or input register with a pre-assigned pin
// is set on that pin's record when the record holds none.
void tiePreassignedPins(VOSK_Device &dev, EngineReporter &reporter) {
    for (EqSignal *s : dev.signals) {
        if (s->type == INTR_SIG || s->type == R_INP_SIG || s->pin < 0)
            continue;
        if (reporter.rangeCheck(true, s->pin, 0, dev.pinCount(), ENGINE_ERROR, "Fxp"))
            continue;
        Dev_Pin &pin = dev.pins[static_cast<size_t>(s->pin)];
        if (pin.signal == nullptr)
            pin.signal = s;
        else if (pin.signal != s)
            reporter.engineMessagef(ENGINE_ERROR, "DS!SgS[%s|%s]", pin.signal->nameText(), s->nameText());
    }
}

} // namespace

int16_t writeUnplaced(PlaceRouteEngine &engine, const PLD_BLK &block, bool listing, std::string &out) {
    int16_t count = 0;
    for (const EqSignal *s : block.ownSignals) {
        if (s == nullptr) {
            engine.reporter.engineMessage(ENGINE_ERROR, "ECA");
            continue;
        }
        if (!ownsPlacement(*s) || s->curNode >= 0)
            continue;
        ++count;
        if (!listing)
            continue;
        out += formatText("\n* %3s [%14s](%s)=[%2d] PTs/[%2d] XORs unplaced", EqSignal::typeName(s->type),
                          s->nameText(), s->blockStyle == 20 ? "A" : "S", s->ptCount, s->xorFlag < 0 ? 0 : s->xorFlag);
        if (s->node >= 0)
            out += formatText(" at preplaced node [%2d]", s->node);
        if (s->oeKey >= 0)
            out += formatText(" OE PT sig key: %3d", s->oeKey);
    }
    return count;
}

void countInputPins(PlaceRouteEngine &engine, int32_t &inputs, int32_t &placed) {
    inputs = placed = 0;
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return;
    for (const EqSignal *s : dev->signals) {
        if (s->type != INPUT_SIG && s->type != CLOCK_SIG && s->type != R_INP_SIG && s->type != CLK_INP_SIG)
            continue;
        const EqSignal *counted = s;
        if (s->type == R_INP_SIG) {
            if (s->partner == nullptr)
                continue;
            counted = s->partner;
        }
        ++inputs;
        const int16_t pin = pinOfSignal(engine, counted);
        if (engine.reporter.rangeCheck(true, pin, 0, dev->pinCount(), ENGINE_WARNING,
                                       formatText("InSig[%s:%d]", counted->nameText(), pin).c_str()))
            continue;
        placed += dev->pins[static_cast<size_t>(pin)].signal == counted;
    }
}

void refreshBlockCounters(PlaceRouteEngine &engine, int32_t &inputs, int32_t &placed) {
    inputs = placed = 0;
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return;
    engine.reportState = 1;
    copySignals(engine);
    tiePreassignedPins(*dev, engine.reporter);
    const size_t blocks = dev->blocks.size();
    dev->blockUnplaced.assign(blocks, 0);
    dev->blockToPlace.assign(blocks, 0);
    std::string unused;
    for (size_t b = 0; b < blocks; ++b) {
        PLD_BLK &block = dev->blocks[b];
        // A block the search never reached counts as not placed.
        const int16_t state = b < dev->blockSearchState.size() ? dev->blockSearchState[b] : 2;
        const int16_t unplaced = writeUnplaced(engine, block, false, unused);
        if (state == 0 || state == 2)
            dev->blockUnplaced[b] = unplaced;
        else if (state != 1)
            engine.reporter.engineMessagef(ENGINE_ERROR, "ST[%d:%d]", state, unplaced);
        dev->blockToPlace[b] = block.info(8, 0);
    }
    countInputPins(engine, inputs, placed);
    engine.reportState = 2;
}

} // namespace vosk
