/*
 * Copies a block's placement state into buffers and writes it back on request; signals are held by
 * pointer, so they must still exist when restored.
 */
#include "fitter/placeroute/model/placement_memo.h"

namespace vosk {

void PlacementMemo::save(const PLD_BLK &block, const VOSK_Device *device) {
    cells_.assign(block.macrocells.begin(), block.macrocells.end());
    oeTerm_.assign(block.oeSlotTerm.begin(), block.oeSlotTerm.end());
    oeUse_.assign(block.oeSlotUse.begin(), block.oeSlotUse.end());
    nodes_.clear();
    for (EqSignal *s : block.ownSignals)
        if (s != nullptr)
            nodes_.emplace_back(s, s->curNode);
    // Cleared before the null test, so that a save without a device leaves no pin records of an
    // earlier save to be written back.
    pins_.clear();
    if (device == nullptr)
        return;
    // Slots without a valid pin are passed over, which lets the restore index the device pins
    // unchecked.
    for (const MacrocellSlot &slot : block.macrocells)
        if (slot.pin >= 0 && slot.pin < device->pinCount())
            pins_.emplace_back(slot.pin, device->pins[static_cast<size_t>(slot.pin)]);
}

void PlacementMemo::restore(PLD_BLK &block, VOSK_Device *device) const {
    block.macrocells.assign(cells_.begin(), cells_.end());
    block.oeSlotTerm.assign(oeTerm_.begin(), oeTerm_.end());
    block.oeSlotUse.assign(oeUse_.begin(), oeUse_.end());
    for (const auto &[s, node] : nodes_)
        s->curNode = node;
    if (device == nullptr)
        return;
    for (const auto &[pin, record] : pins_)
        device->pins[static_cast<size_t>(pin)] = record;
}

} // namespace vosk
