// The snapshot of the whole placement (kind 20 saves, 21 restores) and the
// marking of the multiplexer inputs that the placed signals use.

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/format.h"

namespace vosk {

// Each pin, signal and macrocell slot keeps its saved copy in itself, so there is one level of
// snapshot: a second save overwrites the first. A restore expects an earlier save, since it copies
// back whatever the saved fields hold. Signal pointers are saved as pointers, so the records they
// name must still exist at the restore. A kind other than 20 or 21 is reported and changes
// nothing.
void VOSK_Device::snapshot(int kind) {
    const bool save = kind == 20;
    if (!save && kind != 21) {
        engine_->reporter.engineMessagef(ENGINE_ERROR, "Snap[%d]", kind);
        return;
    }
    for (Dev_Pin &p : pins) {
        if (save) {
            p.savedNodeTie = p.nodeTie, p.savedSecondTie = p.secondTie, p.savedImxEntry = p.imxEntry;
            p.savedImxInUse = p.imxInUse, p.savedSignal = p.signal;
        } else {
            p.nodeTie = p.savedNodeTie, p.secondTie = p.savedSecondTie, p.imxEntry = p.savedImxEntry;
            p.imxInUse = p.savedImxInUse, p.signal = p.savedSignal;
        }
    }
    for (EqSignal *s : signals) {
        if (save)
            s->savedCurNode = s->curNode, s->savedPinSlot = s->pinSlot, s->savedImxSlot = s->imxSlot;
        else
            s->curNode = s->savedCurNode, s->pinSlot = s->savedPinSlot, s->imxSlot = s->savedImxSlot;
    }
    for (PLD_BLK &block : blocks) {
        for (MacrocellSlot &slot : block.macrocells) {
            if (save) {
                slot.snapSignal = slot.signal;
                // These five values are stored by position: the restore reads 0 and 1 as the
                // cluster owners, 2 and 3 as the XOR fields and 4 as the pin, so both lists must
                // change together.
                slot.snap = {slot.clusterOwner1, slot.clusterOwner2, slot.xorAsLogic, slot.xorAdded, slot.pin};
            } else {
                slot.signal = slot.snapSignal;
                slot.clusterOwner1 = slot.snap[0], slot.clusterOwner2 = slot.snap[1];
                slot.xorAsLogic = slot.snap[2], slot.xorAdded = slot.snap[3], slot.pin = slot.snap[4];
            }
        }
    }
}

// Gives 1 at the first group other than the excluded one whose use count for the input is 0, and 2
// when there is none. Both results are non-zero, so callers must compare the value. With three
// groups, group 0 excluded and counts 1 and 0 in groups 1 and 2, group 2 gives 1.
int16_t PLD_BLK::otherImxInputFree(int excluded, int input) {
    for (int g = 0; g < imxCount(); ++g) {
        if (g == excluded)
            continue;
        const Input_Matrix &group = imx[static_cast<size_t>(g)];
        // Each group is checked against its own size. One without this input is reported and
        // passed over, so an index that fits no group ends as 2.
        if (input < 0 || input >= group.inputUse.count()) {
            engine_->reporter.rangeCheck(
                true, input, 0, group.inputUse.count(), ENGINE_ERROR,
                formatText("ALT_IMX: invalid imx index [%d:%d]", input, group.inputUse.count()).c_str());
            continue;
        }
        if (group.inputUse.values()[static_cast<size_t>(input)] == 0)
            return 1;
    }
    return 2;
}

// Set 1 marks and set 0 clears. The record c from pinRecordOf supplies the position, while the
// type of s decides which input is used there. A signal that fails a check is reported and the
// loop goes on with the next one.
void VOSK_Device::markImxInputs(int set, int mode) {
    EngineReporter &reporter = engine_->reporter;
    for (EqSignal *s : signals) {
        EqSignal *c = pinRecordOf(s, reporter);
        // The slots are cleared before the fan-out test, so signals that feed nothing lose them
        // too.
        if (set == 0) {
            c->pinSlot = -1;
            if (s->type == INTR_SIG || s->type == R_INP_SIG)
                c->imxSlot = -1;
        }
        if (s->fanoutCount <= 0)
            continue;
        int position = c->curNode;
        if (position == -1) {
            // Records of these types must already have a position, whatever the mode. The others
            // may still be unplaced: mode 0 skips them silently, any other mode falls back on
            // their fixed pin.
            if (c->type == OUT_SIG || (c->type >= 3 && c->type <= 7) || c->type > 10) {
                reporter.engineMessagef(ENGINE_ERROR, "SigUnplc (%s)", c->nameText());
                continue;
            }
            if (mode == 0)
                continue;
            position = c->pin;
            if (position == -1) {
                reporter.engineMessagef(ENGINE_ERROR, "Sig?plc[%s:%s|%d|%d|%d]", s->nameText(), c->nameText(), c->type,
                                        s->fanoutCount, c->fanoutCount);
                continue;
            }
        }
        // The position is a device pin index for pin-only types and a position within the block
        // for the rest, which is why the two paths check and translate it differently.
        if (EqSignal::isPinOnlyType(c->type)) {
            if (reporter.rangeCheck(true, position, 0, pinCount(), ENGINE_ERROR, "fmaxp"))
                continue;
            Dev_Pin &pin = pins[static_cast<size_t>(position)];
            if (pin.signal != c)
                reporter.engineMessage(ENGINE_ERROR, "IMX-setinp");
            // Several signals can lead to one pin record. A pin already in the wanted state is an
            // error only when s is its own record and has no register partner; otherwise an
            // earlier signal may have changed the flag in this same pass.
            const bool own = s == c && s->regPartner == nullptr;
            if (set == 0) {
                if (pin.imxInUse == 1)
                    pin.imxInUse = 0;
                else if (own)
                    reporter.engineMessage(ENGINE_ERROR, "IMX_own");
            } else if (set == 1) {
                if (pin.imxInUse == 1 && own)
                    reporter.engineMessage(ENGINE_ERROR, "IMX_usd");
                pin.imxInUse = 1;
            } else {
                reporter.engineMessage(ENGINE_ERROR, "Mk");
            }
            // The block and position start at -1 and are filled by translatePin, so a block left
            // at -1 fails the range check and is not used as an index.
            if (pin.type == 3) {
                int16_t pos = -1, block = -1, devicePin = static_cast<int16_t>(position);
                engine_->translatePin(0, pos, block, devicePin);
                if (reporter.rangeCheck(true, block, 0, blockCount(), ENGINE_ERROR, "fmaxblk"))
                    continue;
                PLD_BLK &b = blocks[static_cast<size_t>(block)];
                // Registered inputs use a second range above the direct ones. With 16 I/O pins per
                // block, position 3 is input 3 for a direct signal and 19 for a registered one.
                if (s->type == INPUT_SIG || s->type == CLOCK_SIG)
                    b.useImxInput(20, set, pos, pin.imxEntry, ioPinsPerBlock);
                else if (s->type == R_INP_SIG)
                    b.useImxInput(20, set, pos + ioPinsPerBlock, pin.imxEntry, ioPinsPerBlock);
                else
                    reporter.engineMessage(ENGINE_ERROR, "InIMX");
            } else if (pin.type == 7 || pin.type == 8) {
                // Pins of these two types mark no block input here; only their fields are checked.
                if (pin.kindNumber < 0 || pin.imxEntry > 0)
                    reporter.engineMessage(ENGINE_ERROR, "UseIMX");
            } else {
                reporter.engineMessage(ENGINE_ERROR, "typ_x");
            }
            continue;
        }
        if (c->block < 0 || c->block >= blockCount()) {
            reporter.engineMessage(ENGINE_ERROR, "RFblk");
            continue;
        }
        PLD_BLK &block = blocks[static_cast<size_t>(c->block)];
        // The pin input of the I/O position whose pin the macrocell drives.
        auto markPinInput = [&](const char *missingTag, const char *blockTag) {
            const int16_t devicePin = block.info(0, position);
            if (devicePin < 0 || devicePin >= pinCount()) {
                reporter.engineMessage(ENGINE_ERROR, missingTag);
                return;
            }
            int16_t pos = -1, pinBlock = -1, dp = devicePin;
            engine_->translatePin(0, pos, pinBlock, dp);
            // The input is marked in the macrocell's own block, so a pin that translates to
            // another block would give a position with no meaning here.
            if (pinBlock != c->block) {
                reporter.engineMessage(ENGINE_ERROR, blockTag);
                return;
            }
            block.useImxInput(20, set, pos, pins[static_cast<size_t>(devicePin)].imxEntry, ioPinsPerBlock);
        };
        switch (s->type) {
        case OUT_SIG:
            break;
        case IO_SIG:
        case IO_PNfdbk:
        case IN2_SIG:
            markPinInput("io?", "RFblk");
            break;
        case R_INP_SIG:
            if (c->type == OUT_SIG || (c->type >= IO_SIG && c->type <= IO_PNfdbk)) {
                // With input registers the signal enters through the register cell tied to the
                // pin, under code 21. Without them it takes the pin input. A pin out of range
                // passes -1 on as the register position.
                if (block.inputRegisters == 1) {
                    const int16_t devicePin = block.info(0, position);
                    const int regPosition =
                        devicePin >= 0 && devicePin < pinCount() ? pins[static_cast<size_t>(devicePin)].regCell : -1;
                    block.useImxInput(21, set, regPosition, -1, ioPinsPerBlock);
                } else {
                    markPinInput("IO?", "RFb");
                }
            } else if (c->type == IN2_SIG) {
                block.useImxInput(21, set, position, -1, ioPinsPerBlock);
            } else {
                reporter.engineMessage(ENGINE_ERROR, "IO_RI");
            }
            break;
        case INTR_SIG:
        case IO_NDfdbk:
            block.useImxInput(21, set, position, -1, ioPinsPerBlock);
            break;
        default:
            reporter.engineMessagef(ENGINE_ERROR, "NIMX(%s)", s->nameText());
            break;
        }
    }
    // This runs after the loop, so the groups are reset even for signals that were skipped above.
    if (set == 0)
        for (PLD_BLK &block : blocks)
            for (Input_Matrix &group : block.imx)
                group.reset();
}

} // namespace vosk
