// The placement objects of a block as the assembly walks them, and the
// object a routed block input carries. Block 0's pass also finds the global
// clocks and whether the default clock is needed, which later blocks keep.

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/assembly/asm_fuse_form.h"

namespace vosk {

// Visits every placement object and keeps the first match in list order; number and kind come from
// a routed block input. The value found starts as kNone and is returned unchanged when nothing
// matches.
uint16_t placeObjOfInput(logicalDsgn &design, const device &dev, uint16_t number, uint16_t kind) {
    uint16_t found = fuse_form::kNone;
    forEachObject(design, [&](uint16_t index, placeObj &p) {
        // The walk goes on after a match, so this guard keeps a later object from replacing the
        // first one.
        if (found != fuse_form::kNone)
            return;
        bool match = false;
        const registerRec *cell = p.macrocell();
        switch (kind) {
        case 0:
            // Kinds 0 and 1 mirror each other: a pin object answers kind 0 with its own number and
            // kind 1 with its macrocell's, a non-pin object the other way round.
            match = p.isPin() ? p.number() == number : cell && cell->number() == number;
            break;
        case 1:
            match = p.isPin() ? cell && cell->number() == number : p.number() == number;
            break;
        case 2:
            if (!dev.hasInputRegisters()) {
                internalError();
                return;
            }
            match = p.inputReg() && p.inputReg()->number() == number;
            break;
        default:
            break;
        }
        if (match)
            found = index;
    });
    if (found == fuse_form::kNone)
        msgSys().msg(4544).putText(kind == 0 ? "Pin" : "Node").putUnsigned(number).apply(endMsg);
    return found;
}

void asm_fuse_form::collectBlockObjects() {
    blockObjects.clear();
    listCount = 0;
    if (!design || design->placeObjList.isEmpty())
        return;
    forEachObject(*design, [&](uint16_t index, placeObj &p) {
        // An object's block is numbered from 1, with 0 for none, so curBlock 0 collects the
        // objects whose block() is 1.
        if (p.block() == curBlock + 1u)
            appendBlockObject(index);
    });
    if (curBlock != 0)
        return;
    forEachObject(*design, [&](uint16_t index, placeObj &p) {
        // The second walk takes just the objects that belong to no block.
        if (p.block() != 0)
            return;
        const uint16_t n = p.number();
        const bool clockPin = dev().isClockPin(n) != 0;
        if (userCodeBits && (dev().isDedicatedInput(n) || clockPin)) {
            // bsdlRecordPin works on curObject, so it must be set before the call.
            curObject = &p;
            bsdlRecordPin();
        }
        if (p.clockClass() == 1) {
            if (!clockPin) {
                internalError();
                return;
            }
            const uint16_t c = dev().clockPinIndex(n);
            if (c < 4)
                globalClockObject[c] = int16_t(index);
            if (c == 0)
                defaultClock = 1;
        } else if (defaultClock == 0) {
            // A macrocell register takes precedence over an input register. Clock kind 1 without a
            // clock term calls for the default clock.
            const registerRec *reg = p.macrocell() ? p.macrocell() : p.inputReg();
            if (reg && design->clockKind(*reg) == 1 && reg->clockTerm() == kTermNone)
                defaultClock = 1;
        }
    });
}

} // namespace vosk
