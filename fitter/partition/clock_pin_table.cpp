// Clock equations and the device's clock-pin table: each unit's register and
// input-register clock equations, collected per clock pin, assigned to pins
// (through the design's global-clock list where it names one) and bound to a
// pin with the partner pin and polarity that a block must then refuse.
#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/partition/device_dbase.h"
#include "fitter/partition/partition.h"
#include "platform/text.h"

namespace vosk {

namespace {

const char *nameOr(const char *name, const char *fallback) {
    return name ? name : fallback;
}

// The first gclock entry named like the signal, or null.
template <class F> void forEachClockNamed(PLAdsgn &design, const char *name, F f) {
    // Calls f for entries whose name matches, ignoring case, until f returns true. A signal
    // without a name matches nothing.
    if (!name)
        return;
    // forEachValid visits the remaining entries regardless, so the flag keeps f from being called
    // again.
    bool stop = false;
    forEachValid(design.clocks, [&](uint16_t, gclock &g) {
        if (!stop && equalsNoCase(g.name, name))
            stop = f(g);
    });
}

} // namespace

// Creates equations for a register on a global clock and for a clocked input register. Other units
// get no clockEqns, which is why the block trial tests that pointer. Only the right-hand sides are
// filled here; the partner comes later from bindClockPin.
void dbase_835::buildClockEquations(eqnset_struct &signal) {
    const bool globalClock = (signal.flags & eqnset_struct::kClocked) && signal.control->nonGlobalClock == 0;
    const bool inputClock = signal.flags & eqnset_struct::kInputRegisterClock;
    if (!globalClock && !inputClock)
        return;
    signal.clockEqns = std::make_unique<clock_eqn_struct>();
    const pinlist_struct &table = *partition_.pinTable;
    // The name falls back from the pin to the buried node and then to a placeholder.
    const char *name = nameOr(table.name(signal.pin), nameOr(table.name(signal.buriedNode), " ?? "));
    if (globalClock) {
        signal.clockEqns->macrocell = std::make_unique<eqn_literal_struct>();
        const ControlRefP &clock = signal.control->ref(pe_struct::kClock);
        recordControlLiteral(partition_, signal.clockEqns->macrocell->rhs, clock.term, clock.polarity, name);
    }
    if (inputClock) {
        signal.clockEqns->inputRegister = std::make_unique<eqn_literal_struct>();
        const ControlRefP &clock = signal.inputRegisterControls->clock;
        recordControlLiteral(partition_, signal.clockEqns->inputRegister->rhs, clock.term, clock.polarity,
                             nameOr(table.name(signal.inputRegisterNode), name));
    }
}

// A signal that sits on a clock pin takes that pin's slot for its polarity, replacing an earlier
// equation there. The others wait in eqns for assignGlobalClocks.
void dbase_835::addClockEquation(const eqn_literal_struct &equation) {
    const block_eqn_rhs &e = equation.rhs;
    if (const int16_t i = clockIndexOfPin(e.signal); i != -1 && size_t(i) < clockTable_.pins.size()) {
        clock_pin_table::PinEntry &pin = clockTable_.pins[i];
        pin.source = e.signal;
        (e.polarity == 1 ? pin.trueEqn : pin.falseEqn) = e.id;
        return;
    }
    // Units sharing a clock equation bring the same id again; it is kept once.
    for (const clock_pin_table::EqnEntry &k : clockTable_.eqns)
        if (k.id == e.id)
            return;
    clockTable_.eqns.push_back({e.id, e.polarity, e.signal});
}

// Takes the slot of the equation's own polarity, or the opposite one if that is free. With trueEqn
// 4 and falseEqn -1, equation 7 of polarity 1 lands in falseEqn. If both slots hold other
// equations, it is not stored.
void dbase_835::assignEquation(clock_pin_table::PinEntry &entry, const clock_pin_table::EqnEntry &eqn) {
    int16_t &first = eqn.polarity == 1 ? entry.trueEqn : entry.falseEqn;
    int16_t &second = eqn.polarity == 1 ? entry.falseEqn : entry.trueEqn;
    if (first == -1)
        first = eqn.id;
    else if (first != eqn.id && second != eqn.id && second == -1)
        second = eqn.id;
    // The first signal stays the pin's source.
    if (entry.source == -1)
        entry.source = eqn.signal;
}

// Places the waiting equations, preferring the pin that the design's clock list names, then fills
// in clocks used with both polarities. Run it after the equations are collected and before
// bindClockPin, which searches these slots.
void dbase_835::assignGlobalClocks() {
    PLAdsgn &design = *partition_.parsed;
    const pinlist_struct &table = *partition_.pinTable;
    std::vector<clock_pin_table::PinEntry> &pins = clockTable_.pins;
    for (const clock_pin_table::EqnEntry &k : clockTable_.eqns) {
        bool assigned = false;
        gclock *unassigned = nullptr;
        forEachClockNamed(design, table.name(k.signal), [&](gclock &g) {
            // Pin number 0 means that the design names the clock but leaves the pin open. The
            // entry is remembered so that the chosen pin can be written back.
            if (g.pinNumber() == 0) {
                unassigned = &g;
                return true;
            }
            const int16_t i = findClockPinIndex(dev_, g.pinNumber());
            // A pin outside the table is passed over, and the search goes on to the next entry of
            // that name.
            if (i == -1 || size_t(i) >= pins.size())
                return false;
            assignEquation(pins[i], k);
            assigned = true;
            return true;
        });
        if (assigned)
            continue;
        // Takes the first slot that is not flagged as used and is either free or already driven by
        // this signal. If there is none, the equation stays without a pin.
        for (size_t s = 0; s < pins.size(); ++s) {
            // The bound comes first because the flags cover only kMaxSlots slots.
            const bool used = s < size_t(ClockSlotFlags::kMaxSlots) && clockSlotFlags().used[s];
            if (used || (pins[s].source != -1 && pins[s].source != k.signal))
                continue;
            assignEquation(pins[s], k);
            // clockPinAt counts from 0 and the design's pin numbers from 1.
            if (unassigned)
                unassigned->setPinNumber(uint16_t(clockPinAt(uint16_t(s)) + 1));
            break;
        }
    }
    // A clock used with both polarities takes its equation in both slots.
    for (const clock_pin_table::EqnEntry &k : clockTable_.eqns) {
        bool both = false;
        forEachClockNamed(design, table.name(k.signal), [&](gclock &g) {
            // State 3 marks use with both polarities; entries in another state let the search go
            // on.
            both = g.state() == 3;
            return both;
        });
        if (!both)
            continue;
        for (clock_pin_table::PinEntry &p : pins) {
            if (p.source != k.signal)
                continue;
            // Copies whichever side is filled, so bindClockPin finds the same id under either
            // polarity.
            if (p.trueEqn == -1)
                p.trueEqn = p.falseEqn;
            else if (p.falseEqn == -1)
                p.falseEqn = p.trueEqn;
            break;
        }
    }
}

// Finds the equation's pin, directly if its signal sits on a clock pin and otherwise through the
// slot holding its id. Without a pin it issues message 8005, returns false and leaves the partner
// unset.
bool dbase_835::bindClockPin(eqn_literal_struct &equation) {
    block_eqn_rhs &e = equation.rhs;
    const char *name = nameOr(partition_.pinTable->name(e.signal), "");
    if (const int16_t i = clockIndexOfPin(e.signal); i != -1) {
        e.pin = clockPinAt(uint16_t(i));
    } else {
        e.pin = -1;
        for (size_t s = 0; s < clockTable_.pins.size(); ++s)
            if (clockTable_.pins[s].trueEqn == e.id || clockTable_.pins[s].falseEqn == e.id) {
                e.pin = clockPinAt(uint16_t(s));
                break;
            }
    }
    // Turns the pin back into its index, since the slot search yields only a pin; -1 stays -1.
    const int16_t i = clockIndexOfPin(e.pin);
    if (e.pin == -1 || i == -1) {
        msgSys().msg(8005).putText(name).apply(endMsg);
        return false;
    }
    // Partners are neighbours: 0 with 1, 2 with 3. If the neighbour is past the last clock pin,
    // the partner pin is -1.
    equation.partner.pin = clockPinAt(uint16_t(i ^ 1));
    // Polarity 1 gives 0, while 0 and 2 both give 1.
    equation.partner.polarity = uint16_t((e.polarity + 1) % 2);
    return true;
}

} // namespace vosk
