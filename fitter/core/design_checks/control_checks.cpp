// The consistency of output-enable, reset and preset references at the end
// of design preparation: missing values are supplied where the device needs
// one, references that cannot be built are dropped, each with a message.

#include "fitter/core/design_checks/design_checks.h"

#include <string>
#include <string_view>

#include "fitter/core/device/device_name.h"
#include "fitter/core/messages/msgsys.h"
#include "platform/text.h"

namespace vosk {

// Walks the pin records once and settles their control references in place. The output enable is
// checked against the primary equation; then D, T and latch records have reset and preset checked
// and, for a known device, dropped or supplied. The flags behind the returned reference live as
// long as the program and are shared by all records, so the general notes 5065, 5068 and 5070 come
// out once rather than per record while the flags stay set.
ControlNotesIssued &controlNotesIssued() {
    static ControlNotesIssued issued;
    return issued;
}

namespace {

bool hasPolarity(const ControlRef &ref) {
    return ref.flags & ControlRef::kPolarity;
}

// The mark is or-ed in so that the polarity bit survives: default flags 0x01 supplied with VCC
// become 0x0B.
void supply(ControlRef &ref, uint16_t value, uint8_t mark) {
    ref.value = value;
    ref.flags = uint8_t(ref.flags | mark | ControlRef::kSupplied);
}

void checkOutputEnable(PinNode &p, const char *name) {
    ControlRef &oe = p.controls[PinNode::kOutputEnable];
    if (p.controls[PinNode::kPrimary].value != ControlRef::kNone) {
        if (oe.value == ControlRef::kGnd)
            msgSys().msg(5064).putText(name).apply(endMsg);
        else if (oe.value == ControlRef::kNone && (p.flags & PinNode::kPin)) {
            // Only pins get here; a node with an equation but no output enable keeps kNone.
            supply(oe, ControlRef::kVcc, ControlRef::kVccMark);
            if (!controlNotesIssued().outputEnableMadeVcc) {
                controlNotesIssued().outputEnableMadeVcc = true;
                msgSys().msg(5065).apply(endMsg);
            }
        }
        if (!hasPolarity(oe))
            msgSys().msg(5067).putText(name).apply(endMsg);
    } else if (oe.value != ControlRef::kNone) {
        // An output enable has nothing to enable without an equation.
        if (oe.value != ControlRef::kGnd)
            msgSys().overrideSeverity(SEV_WARNING).msg(5527).putText(name).apply(endMsg);
        // Both marks go with the value, while polarity and kSupplied stay. A GND reference is
        // dropped without a message.
        oe.value = ControlRef::kNone;
        oe.flags = uint8_t(oe.flags & ~(ControlRef::kVccMark | ControlRef::kGndMark));
    }
}

// An input register has no set or reset of its own.
void dropInputRegisterSetReset(PinNode &p, const char *name) {
    ControlRef &reset = p.controls[PinNode::kReset];
    ControlRef &preset = p.controls[PinNode::kPreset];
    if (reset.value == ControlRef::kNone && preset.value == ControlRef::kNone)
        return;
    const std::string text = std::string(name) + " (Input Node)";
    if (reset.value != ControlRef::kNone)
        msgSys().overrideSeverity(SEV_WARNING).msg(5092).putString(text).apply(endMsg);
    if (preset.value != ControlRef::kNone)
        msgSys().overrideSeverity(SEV_WARNING).msg(5091).putString(text).apply(endMsg);
    reset.value = ControlRef::kNone;
    preset.value = ControlRef::kNone;
}

// With implicitGnd a missing reference becomes GND; otherwise it stays kNone and 5070 names just
// the first register met. Reset and preset share the flags, so a register lacking both gives one
// message.
void supplyMissingSetReset(ControlRef &ref, bool implicitGnd, const char *name) {
    if (ref.value != ControlRef::kNone)
        return;
    ControlNotesIssued &notes = controlNotesIssued();
    if (implicitGnd) {
        supply(ref, ControlRef::kGnd, ControlRef::kGndMark);
        if (!notes.setResetMadeGnd) {
            notes.setResetMadeGnd = true;
            msgSys().msg(5068).apply(endMsg);
        }
    } else if (!notes.registerWithoutSetReset) {
        notes.registerWithoutSetReset = true;
        msgSys().msg(5070).putText(name).apply(endMsg);
    }
}

void checkRegisterControls(PLAdsgn &design, PinNode &p, const char *name) {
    for (int which : {PinNode::kPreset, PinNode::kReset}) {
        const ControlRef &ref = p.controls[which];
        if (ref.value != ControlRef::kNone && ref.value != ControlRef::kVcc && !hasPolarity(ref))
            msgSys().msg(5067).putText(name).apply(endMsg);
    }
    if (!deviceRecognition().deviceKnown)
        return;
    if (!(p.flags & PinNode::kPin) && p.pinPair != kNoIndex) {
        dropInputRegisterSetReset(p, name);
        // Without this return the calls below would fill the references just dropped with GND when
        // implicitGnd is on.
        return;
    }
    const bool implicitGnd = design.options.implicitSetResetGnd();
    supplyMissingSetReset(p.controls[PinNode::kReset], implicitGnd, name);
    supplyMissingSetReset(p.controls[PinNode::kPreset], implicitGnd, name);
}

} // namespace

void checkControls(PLAdsgn &design) {
    forEachValid(design.pins, [&](uint16_t, PinNode &p) {
        // An unnamed record is still checked, and the empty text keeps the std::string built in
        // dropInputRegisterSetReset valid.
        const char *name = p.name ? p.name : "";
        if (equalsNoCase(name, "GND") || equalsNoCase(name, "VCC"))
            return;
        checkOutputEnable(p, name);
        const unsigned type = p.registerType();
        if (type >= 2 && type <= 4)
            checkRegisterControls(design, p, name);
    });
}

} // namespace vosk
