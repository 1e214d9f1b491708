// Signal typing: every pin and node gets its register type and control
// references from the suffixes of the signals that bear its name, then
// three clean-up passes drop pairings the device cannot hold, controls of
// outputs without a register, and mark equationless nodes that feed logic.
// Each pass is one walk over the pin/node list; pass 4 is quadratic in the
// number of pins and nodes, which stays small.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fitter/core/design_checks/design_checks.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/pairing.h"
#include "fitter/core/prep/prep_util.h"
#include "fitter/core/reader/suffix_names.h"

namespace vosk {
namespace {

using namespace prep;

// The equations whose literals make a PinNode a logic input.
constexpr int kInputControls[] = {PinNode::kPrimary, PinNode::kXor, PinNode::kReset, PinNode::kPreset,
                                  PinNode::kOutputEnable};

// Calls f with the PinNode index of every literal of the set's terms.
template <class F> void forEachLiteralPinNode(PLAdsgn &design, uint16_t value, F f) {
    // The markers kNone, kGnd and kVcc share the field with real set indexes but have no terms to
    // walk.
    if (!isSetValue(value))
        return;
    SetView v = setView(design, value);
    for (uint16_t t = 0; t < v.count; ++t) {
        const ProductTerm *term = productTerm(design, v.terms[t]);
        if (!term)
            continue;
        for (uint16_t l = 0; l < term->literalCount; ++l) {
            const uint16_t signal = literalSignal(term->literals[l]);
            // The signal index is checked here, but the pinNode handed to f is passed on as
            // stored. A callback that uses it as a subscript has to check the range itself, as
            // markLogicInputs does.
            if (!design.signals.isEmpty() && signal <= design.signals.lastIndex() && design.signals.isValid(signal))
                f(design.signals.at(signal).pinNode);
        }
    }
}

// The reference about to be set from one member: its value and polarity.
struct Equation {
    // A set index, or one of the markers kNone, kGnd and kVcc.
    uint16_t value;
    bool polarity;
};

// Holds references to the context and its design, so both must outlive it. The passes exchange
// nothing through members of this class: results go straight into the PinNode records, and a later
// pass reads them there.
class SignalTyping {
public:
    explicit SignalTyping(PrepContext &ctx) : ctx_(ctx), d_(ctx.design) {}

    // Typing comes first because the three passes read the register types and references it
    // writes. Discarding comes before marking, so a reset or preset equation that was just dropped
    // no longer turns the nodes it reads into logic inputs.
    void run() {
        forEachValid(d_.pins, [&](uint16_t, PinNode &p) {
            if (p.memberCount > 0)
                typePinNode(p);
        });
        dropUnusablePinPairings();
        discardControlsWithoutRegister();
        markLogicInputs();
    }

private:
    static bool contains(std::string_view s, const char *part) { return s.find(part) != std::string_view::npos; }
    static bool isOneOf(std::string_view s, std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (equalsNoCase(s, n))
                return true;
        return false;
    }

    // A missing set counts as constant false and a set with an always-true term as constant true.
    // Folding them into kGnd and kVcc lets later steps recognise a constant from the value alone,
    // without walking terms.
    uint16_t constantFor(uint16_t set) const {
        if (set == ControlRef::kNone)
            return ControlRef::kGnd;
        return setHasAlwaysTrueTerm(d_, set) ? ControlRef::kVcc : set;
    }

    // Without type fr the on-set is used and the polarity is true for a nonzero outputKind. With
    // it, a clear kPhase selects the off-set with polarity false. A set kPhase passes the on-set
    // through unfolded, so a missing set stays kNone and an always-true one keeps its index;
    // setReference then raises the VCC mark for the latter.
    Equation equationOf(const Signal &s) const {
        if (!d_.typeFr())
            return {constantFor(s.onSet), s.outputKind() != 0};
        if (!(s.flags & Signal::kPhase))
            return {constantFor(s.offSet), false};
        return {s.onSet, true};
    }

    // keepVccMark: the reference's VCC bit is not recomputed from the set.
    void setReference(ControlRef &r, Equation e, bool keepVccMark = false) const {
        r.value = e.value;
        setFlag(r.flags, ControlRef::kPolarity, e.polarity);
        if (e.value == ControlRef::kGnd)
            r.flags |= ControlRef::kGndMark;
        else if (e.value == ControlRef::kVcc)
            r.flags |= ControlRef::kVccMark;
        else if (!keepVccMark)
            setFlag(r.flags, ControlRef::kVccMark, setHasAlwaysTrueTerm(d_, e.value));
    }

    static void warn(uint16_t number, const char *text) {
        msgSys().overrideSeverity(SEV_WARNING).msg(number).putText(text).apply(endMsg);
    }

    // Picks the register type in two steps: a default of 2 or 4, then a refinement from the suffix
    // text. For example .XORR_T starts at 2 and becomes 3 through "_T", .XORR_FB becomes 1, and .D
    // or .REG match none of the tests and keep the default.
    void typeRegisterMember(PinNode &p, std::string_view sfx, Equation e, bool latchEnableSeen) {
        const bool foreign = ctx_.foreignInput();
        // Members are visited in list order, so latchEnableSeen covers only a latch enable listed
        // before this member. One listed later sets type 4 itself in typeMember.
        setRegisterType(p, latchEnableSeen && foreign ? 4 : 2);
        // declarePinNode turned the foreign "-" into "+" and left kForeignPolarity behind. The
        // inversion is applied here for these three suffixes; the other register suffixes keep the
        // polarity of their equation.
        if (isOneOf(sfx, {".D", ".XORR_D", ".XORR_T"}) && foreign && (p.type & PinNode::kForeignPolarity))
            e.polarity = !e.polarity;
        // The suffix's own spelling refines the type; these tests keep case.
        if (contains(sfx, "FB"))
            setRegisterType(p, 1);
        else if (contains(sfx, ".T") || contains(sfx, "_T"))
            setRegisterType(p, 3);
        else if (contains(sfx, ".G") || contains(sfx, "_LE") || contains(sfx, "_LAT"))
            setRegisterType(p, 4);
        setReference(p.controls[PinNode::kPrimary], e);
    }

    // One member; false when the remaining members are not to be visited.
    bool typeMember(PinNode &p, Signal &s, bool &latchEnableSeen) {
        // A signal that was not listed as an input column gets kind 1, the value that columnKind
        // gives for a name without a polarity mark. The field is zero here, so a plain OR is
        // enough.
        if (s.inputKind() == 0)
            s.flags = uint8_t(s.flags | (1u << Signal::kInputKindShift));
        // A member of output kind 2 contributes no reference, though its input kind has been
        // filled in by now.
        if (s.outputKind() == 2)
            return true;
        Equation e = equationOf(s);
        // A bare name makes the pin combinatorial for the moment. If a member with a register
        // suffix follows in the list, it overwrites both the type and the primary reference.
        if (s.suffix == 0) {
            setRegisterType(p, 1);
            setReference(p.controls[PinNode::kPrimary], e);
            return true;
        }
        const std::string_view sfx = suffixName(s.suffix);
        // The .XORR forms write the primary equation just as .D does, while .XORL fills kXor
        // further down, so the two halves of an exclusive-or do not overwrite each other.
        if (isOneOf(sfx, {".REG", ".G", ".D", ".T"}) || startsWithNoCase(sfx, ".XORR")) {
            typeRegisterMember(p, sfx, e, latchEnableSeen);
        } else if (isOneOf(sfx, {".C", ".LE", ".LH", ".CP"})) {
            // The first clock wins. A second one is skipped with a warning before the latch
            // handling below, so it changes neither latchEnableSeen nor the register type, and the
            // walk goes on with the next member.
            if (hasRef(p, PinNode::kClock)) {
                warn(5069, p.name);
                return true;
            }
            setReference(p.controls[PinNode::kClock], e);
            if (isOneOf(sfx, {".LE", ".LH"})) {
                latchEnableSeen = true;
                if (ctx_.foreignInput())
                    setRegisterType(p, 4);
            }
        } else if (equalsNoCase(sfx, ".RE")) {
            setReference(p.controls[PinNode::kReset], e);
        } else if (equalsNoCase(sfx, ".PR")) {
            setReference(p.controls[PinNode::kPreset], e);
        } else if (equalsNoCase(sfx, ".OE")) {
            if (!isPin(p))
                msgSys().msg(5045).putText(p.name).apply(endMsg);
            setReference(p.controls[PinNode::kOutputEnable], e);
        } else if (startsWithNoCase(sfx, ".XORL")) {
            // A constant has no terms to count, so 5046 needs a real set of two or more terms. The
            // reference is stored in either case.
            const bool manyTerms = isSetValue(e.value) && setView(d_, e.value).count > 1;
            if (manyTerms)
                msgSys().msg(5046).putText(p.name).apply(endMsg);
            setReference(p.controls[PinNode::kXor], e, manyTerms);
        } else if (isOneOf(sfx, {".J", ".K", ".R", ".S"})) {
            // Ends the walk over this pin's members: what earlier members set stays, later ones
            // are not looked at, and checkClockLists still runs.
            msgSys().msg(5090).putText(p.name).apply(endMsg);
            return false;
        }
        return true;
    }

    // The clock-list check waits until the loop is over, because it needs the final register type
    // and clock reference, whatever the order of the members.
    void typePinNode(PinNode &p) {
        bool latchEnableSeen = false;
        for (uint16_t m = 0; m < p.memberCount && m < PinNode::kMaxMembers; ++m) {
            const uint16_t index = p.members[m];
            if (d_.signals.isEmpty() || index > d_.signals.lastIndex() || !d_.signals.isValid(index))
                continue;
            if (!typeMember(p, d_.signals.at(index), latchEnableSeen))
                break;
        }
        checkClockLists(p);
    }

    // Only the first term of the clock set is examined; two or more literals in it cost the pin
    // its kSync flag. This runs before the test for both flags, so a pin in both lists with such a
    // clock keeps kAsync and gets 5115 but not 5116. Without a register both flags go silently.
    void checkClockLists(PinNode &p) {
        const uint16_t clock = p.controls[PinNode::kClock].value;
        if ((p.flags & PinNode::kSync) && isSetValue(clock)) {
            SetView v = setView(d_, clock);
            const ProductTerm *first = v.count ? productTerm(d_, v.terms[0]) : nullptr;
            if (first && first->literalCount > 1) {
                p.flags &= uint16_t(~PinNode::kSync);
                msgSys().msg(5115).putText(p.name).apply(endMsg);
            }
        }
        const uint16_t both = PinNode::kAsync | PinNode::kSync;
        if ((p.flags & both) == both) {
            p.flags &= uint16_t(~both);
            msgSys().msg(5116).putText(p.name).apply(endMsg);
        } else if (p.registerType() <= 1) {
            p.flags &= uint16_t(~both);
        }
    }

    // Pass 2.
    void dropUnusablePinPairings() {
        forEachValid(d_.pins, [&](uint16_t, PinNode &pin) {
            if (!isPin(pin) || pin.pinPair == kNoIndex || !d_.pins.isValid(pin.pinPair))
                return;
            PinNode &partner = d_.pins.at(pin.pinPair);
            // The links are cleared on both sides so that neither record still points at the
            // other; kPairingDropped is set on the pin alone.
            if (!ctx_.dev.hasInputRegisters()) {
                reportPairingProblem(pin.name, partner.name, false);
                partner.pinPair = kNoIndex;
                pin.pinPair = kNoIndex;
                pin.flags |= PinNode::kPairingDropped;
                return;
            }
            uint16_t literal = 0;
            const uint16_t primary = partner.controls[PinNode::kPrimary].value;
            // The complement bit counts as 0 or 1 and is compared with the pin's polarity code. An
            // uncomplemented literal against code 1 differs, so the partner loses kKeepPolarity; a
            // code of 2 matches neither value and has the same effect.
            if (isSetValue(primary) && firstLiteralOfSet(d_, primary, literal) &&
                unsigned(literalComplement(literal)) != pin.polarityCode())
                partner.flags &= uint16_t(~PinNode::kKeepPolarity);
        });
    }

    // Pass 3.
    void discardControlsWithoutRegister() {
        forEachValid(d_.pins, [&](uint16_t, PinNode &p) {
            const unsigned type = p.registerType();
            // Types 2 to 4 keep their controls. Output-enable and XOR references do not count here
            // and are not cleared below, since they make sense without a register.
            if (type > 1 || !(hasRef(p, PinNode::kClock) || hasRef(p, PinNode::kReset) || hasRef(p, PinNode::kPreset)))
                return;
            // Type 1 gets a separate warning for each of the three references it holds, type 0 a
            // single one for all of them.
            if (type == 1) {
                const std::string text = std::string(p.name ? p.name : "") + " of type combinatorial - discarded";
                if (hasRef(p, PinNode::kClock))
                    warn(5093, text.c_str());
                if (hasRef(p, PinNode::kReset))
                    warn(5092, text.c_str());
                if (hasRef(p, PinNode::kPreset))
                    warn(5091, text.c_str());
            } else {
                if (ctx_.isGlobalNode(p))
                    return; // the global node carries the design-wide reset and preset
                const std::string text =
                    std::string(p.name ? p.name : "") + " with no defining equation - discarding all equations";
                warn(5063, text.c_str());
            }
            // Only the values are reset and the flags stay as they were. That is enough, because
            // hasRef looks at the value alone.
            p.controls[PinNode::kClock].value = ControlRef::kNone;
            p.controls[PinNode::kReset].value = ControlRef::kNone;
            p.controls[PinNode::kPreset].value = ControlRef::kNone;
        });
    }

    // Pass 4: a PinNode without a register type that a literal of any
    // equation of a PinNode with a primary equation reads is a logic input.
    // The readers are collected in one sweep over the equations, not one
    // sweep per PinNode, so the pass stays linear in the design's size.
    void markLogicInputs() {
        // Sized by the last index and not by the number of records, because the list may have
        // invalid slots between valid ones.
        std::vector<bool> read(d_.pins.isEmpty() ? 0 : size_t(d_.pins.lastIndex()) + 1, false);
        forEachValid(d_.pins, [&](uint16_t, PinNode &j) {
            if (!hasRef(j, PinNode::kPrimary))
                return;
            for (int which : kInputControls)
                forEachLiteralPinNode(d_, j.controls[which].value, [&](uint16_t index) {
                    if (index < read.size())
                        read[index] = true;
                });
        });
        // Needs its own walk: a reader may stand later in the list than the node it reads, so the
        // marks are complete only after the first walk.
        forEachValid(d_.pins, [&](uint16_t i, PinNode &p) {
            if (p.registerType() == 0 && read[i])
                p.type |= PinNode::kLogicInput;
        });
    }

    PrepContext &ctx_;
    PLAdsgn &d_;
};

} // namespace

// A constant or absent reference gives false. The helper cannot stop early, so the walk goes on
// after a match and the result is kept by the OR.
bool setUsesPinNode(PLAdsgn &design, uint16_t index, uint16_t value) {
    bool used = false;
    forEachLiteralPinNode(design, value, [&](uint16_t pinNode) { used = used || pinNode == index; });
    return used;
}

// Applies the rule of pass 4 to a single pair: j counts as a reader only if it has a primary
// equation, and literals of its clock do not count, because kInputControls leaves the clock out.
bool usesPinNodeAsInput(PLAdsgn &design, uint16_t index, const PinNode &j) {
    if (!hasRef(j, PinNode::kPrimary))
        return false;
    for (int which : kInputControls)
        if (setUsesPinNode(design, index, j.controls[which].value))
            return true;
    return false;
}

void typeSignals(PrepContext &ctx) {
    SignalTyping(ctx).run();
}

} // namespace vosk
