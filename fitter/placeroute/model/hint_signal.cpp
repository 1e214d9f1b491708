// The hint a failed routing gives the placement search: of the signals that
// hold the first-choice lines of the block's first unrouted signal, the first
// that can still move to another place frees a line for it.

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "platform/format.h"

namespace vosk {

void PLD_BLK::chooseHintSignal(EqSignal *&hint, Sig_Mux_Type &table, int mode) {
    EngineReporter &reporter = engine_->reporter;
    hint = nullptr;
    if (unroutedCount == 0) {
        reporter.engineMessage(ENGINE_ERROR, "Already routed");
        return;
    }
    if (inputSignals.empty()) {
        reporter.engineMessage(ENGINE_ERROR, "SigNL");
        return;
    }
    const std::vector<int16_t> &routingIndex = lineTables[ROUTE_INDEX];
    const std::vector<int16_t> &lineToSignal = lineTables[LINE_SIGNAL];
    const std::vector<int16_t> &signalToLine = lineTables[SIGNAL_LINE];
    // The slots as the routing numbered them (mode 0 gives the inputs on
    // pins no slot), so a line's holder is found by its slot.
    std::vector<EqSignal *> slots;
    slots.reserve(static_cast<size_t>(lineCount));
    int unroutedSlot = -1;
    for (EqSignal *s : inputSignals) {
        if (mode == 0 && (EqSignal::isPinOnlyType(s->type) || s->type == IN2_SIG))
            continue;
        const int i = static_cast<int>(slots.size());
        if (i >= lineCount) {
            reporter.engineMessage(ENGINE_ERROR, "Blk:h>m");
            continue;
        }
        slots.push_back(s);
        if (unroutedSlot < 0 && signalToLine[static_cast<size_t>(i)] == -1)
            unroutedSlot = i;
    }
    if (unroutedSlot < 0)
        return;
    EqSignal *unrouted = slots[static_cast<size_t>(unroutedSlot)];

    int16_t index = unrouted->pinSlot;
    if (unrouted->type == INTR_SIG && unrouted->partner != nullptr) {
        index = unrouted->partner->imxSlot;
    } else if (unrouted->type == R_INP_SIG && unrouted->partner == nullptr) {
        reporter.engineMessagef(ENGINE_ERROR, "!Inp [%s]", unrouted->nameText());
    }
    if (routingIndex[static_cast<size_t>(unroutedSlot)] != index)
        reporter.engineMessagef(ENGINE_ERROR, "[%s] portx [%d:%d]", unrouted->nameText(),
                                routingIndex[static_cast<size_t>(unroutedSlot)], index);
    if (reporter.rangeCheck(true, index, 0, static_cast<int>(table.entries.size()), ENGINE_ERROR, "MXRT"))
        return;

    const Sig_Mux_Type::Entry &entry = table.entries[static_cast<size_t>(index)];
    for (int k = 0; k < entry.u && k < static_cast<int>(entry.values.size()); ++k) {
        const int16_t line = entry.values[static_cast<size_t>(k)];
        if (line < 0 || line >= lineCount) {
            reporter.rangeCheck(true, line, 0, lineCount, ENGINE_ERROR,
                                [&] { return formatText("MXRT [%d:%d]", k, line); });
            continue;
        }
        const int16_t holder = lineToSignal[static_cast<size_t>(line)];
        if (holder < 0) {
            reporter.engineMessagef(ENGINE_ERROR, "NoxSIG [%d]", holder);
            continue;
        }
        if (holder >= static_cast<int>(slots.size())) {
            reporter.engineMessagef(ENGINE_ERROR, "NoRSIG [%d]", holder);
            continue;
        }
        // The search moves a signal through its pin record.
        hint = pinRecordOf(slots[static_cast<size_t>(holder)], reporter);
        int16_t next = -1;
        if (hint->nextCandidate(next, 2) && !signalHeld(hint, reporter))
            return;
        hint = mode == 0 ? unrouted : nullptr;
    }
}

} // namespace vosk
