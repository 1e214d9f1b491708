// Clock-pin assignment. The device's clock pins come in two pairs, and a
// block can take a clock from one pin of a pair only with the polarity that
// the pair allows; so each global clock's entry first learns which
// polarities its registers use (code 0 or 1 for one, 3 for both), the blocks
// are examined for two different clocks with different polarities, a clock
// is demoted to a product-term clock where a block would need too many, and
// then the entries that have no pin yet get one so that clocks of one
// polarity share a pair. The block test repeats only after a demotion that
// removed an entry, so it ends after at most as many rounds as there are
// entries.
#include <algorithm>
#include <string>
#include <vector>

#include "fitter/core/clocks/clock_support.h"
#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/output/assembly/control_term_pin.h"

namespace vosk {

// One set of flags serves the whole program and outlives each assignment, so ClockPinAssignment
// clears it before use.
ClockSlotFlags &clockSlotFlags() {
    static ClockSlotFlags flags;
    return flags;
}

namespace {

using namespace clocks;

constexpr unsigned kUnused = 2; // clock-use code of an entry no register has used yet
constexpr unsigned kBoth = 3;
// Tested before a name is added, so the finished text can run past 70 characters by the last name
// and the dots.
constexpr size_t kNamesTextLimit = 70;

// Serves one assignment: construction clears the slots and closes the holes in the list, then run
// does the work. The list and the slot flags are held by reference, so each change lands directly
// in the design and in the shared flags.
class ClockPinAssignment {
public:
    explicit ClockPinAssignment(logicalDsgn &design)
        : design_(design), dev_(*design.targetDevice), list_(design.design->clocks), slots_(clockSlotFlags()) {
        slots_ = ClockSlotFlags{};
        const size_t usable = std::min<size_t>(dev_.clockPinCounts(), dev_.clockPinTable().size());
        // The smallest of the pin count, the pin table size and kMaxSlots bounds every slot
        // number, so neither the pin table nor the used flags are indexed past their end.
        usableSlots_ = uint16_t(std::min<size_t>(usable, ClockSlotFlags::kMaxSlots));
        compactList();
    }

    void run() {
        // Slots of preplaced pins must be marked before any choice, or takeSlot could hand the
        // same pin to a second clock. This happens even when the device is not known and nothing
        // more is done.
        markPreplacedSlots();
        if (!design_.deviceKnown)
            return;
        const uint16_t withoutPin = list_.isEmpty() ? fillFromGlobals() : entriesWithoutPin();
        if (withoutPin == 0) {
            collectCodes();
            return;
        }
        // Blocks count from 1 because updateCodes takes 0 to mean every object. The first block
        // that needs a choice ends the run, since choosePins also serves the entries outside that
        // block.
        for (uint16_t b = 1; b <= dev_.blockCount(); ++b)
            if (blockNeedsPinChoice(b))
                return;
        mixedRegisterTest();
        collectCodes();
        balance();
    }

private:
    // ---- Entries ----------------------------------------------------------
    uint16_t count() { return list_.isEmpty() ? 0 : uint16_t(list_.lastIndex() + 1); }
    gclock &entry(uint16_t i) { return list_.at(i); }

    // Entries are addressed by position; keep the positions without holes.
    void compactList() {
        if (list_.isEmpty())
            return;
        // The end is fixed before the loop, since entries are deleted while it runs. With
        // positions 0, 2 and 3 in use, 2 moves to 1 and 3 moves to 2.
        uint16_t to = 0;
        const uint16_t last = list_.lastIndex();
        for (uint32_t from = 0; from <= last; ++from) {
            if (!list_.isValid(uint16_t(from)))
                continue;
            if (from != to) {
                // The entry is copied out before its old position is deleted, because the deletion
                // would otherwise take its contents along.
                gclock moved = list_.at(uint16_t(from));
                list_.deleteElement(uint16_t(from));
                list_.at(to) = moved;
            }
            ++to;
        }
    }

    // Later entries move down one place, so their order stays but any index kept from before the
    // call no longer fits. With four entries and index 1, entries 2 and 3 move to 1 and 2, and
    // position 3 is deleted.
    void removeEntry(uint16_t index) {
        const uint16_t n = count();
        for (uint16_t i = index; i + 1 < n; ++i)
            entry(i) = entry(uint16_t(i + 1));
        list_.deleteElement(uint16_t(n - 1));
    }

    // The entry named by the text (letter case aside); kNoIndex when none.
    uint16_t entryNamed(const std::string &name) {
        for (uint16_t i = 0; i < count(); ++i)
            if (equalsNoCase(entry(i).name, name))
                return i;
        return kNoIndex;
    }

    uint16_t entriesWithoutPin() {
        uint16_t n = 0;
        for (uint16_t i = 0; i < count(); ++i)
            n += entry(i).pinNumber() == 0;
        return n;
    }

    // One entry per global clock, in object order.
    uint16_t fillFromGlobals() {
        forEachObject(design_, [&](uint16_t, placeObj &p) {
            if (p.clockClass() != 1)
                return;
            // Position count() lies one past the last entry, so this appends. An object number of
            // 0 leaves the entry counted as having no pin.
            gclock &e = list_.at(count());
            e.name = design_.symbolName(p.symbol());
            e.setPinNumber(p.number());
        });
        // Too many clocks are only reported; the entries all stay in the list and the assignment
        // goes on with them.
        if (count() > dev_.clockPinCounts()) {
            std::string names;
            for (uint16_t i = 0; i < count(); ++i) {
                if (names.size() > kNamesTextLimit) {
                    names += "...";
                    break;
                }
                names += entry(i).name + " ";
            }
            msgSys().msg(5096).putUnsigned(count()).putUnsigned(dev_.clockPinCounts()).putString(names).apply(endMsg);
        }
        return entriesWithoutPin();
    }

    // ---- Slots ------------------------------------------------------------
    uint16_t slotPin(uint16_t s) const { return entryPinNumber(dev_.clockPinTable()[s]); }
    bool slotFree(uint16_t s) const { return s < usableSlots_ && slots_.used[s] == 0; }

    // Fails without changing anything when the slot is taken or beyond the usable ones, so callers
    // can chain attempts with ||.
    bool takeSlot(uint16_t s, gclock &e) {
        if (!slotFree(s))
            return false;
        slots_.used[s] = 1;
        e.setPinNumber(slotPin(s));
        return true;
    }
    // Pair 0 is slots 0 and 1, pair 1 is slots 2 and 3, and the lower slot is tried first. On a
    // device with two usable slots, pair 1 simply yields false.
    bool takeFromPair(uint16_t pair, gclock &e) {
        return takeSlot(uint16_t(2 * pair), e) || takeSlot(uint16_t(2 * pair + 1), e);
    }
    bool takeFirstFree(gclock &e) {
        for (uint16_t s = 0; s < usableSlots_; ++s)
            if (takeSlot(s, e))
                return true;
        return false;
    }
    bool onPairZero(uint16_t pin) const {
        return (usableSlots_ > 0 && slotPin(0) == pin) || (usableSlots_ > 1 && slotPin(1) == pin);
    }

    void markPreplacedSlots() {
        forEachObject(design_, [&](uint16_t, placeObj &p) {
            if (!p.isPin() || p.number() == 0 || !dev_.isClockPin(p.number()))
                return;
            for (uint16_t s = 0; s < usableSlots_; ++s)
                if (slotPin(s) == p.number()) {
                    slots_.used[s] = 1;
                    break;
                }
        });
    }

    // ---- Polarity codes ---------------------------------------------------
    // What one register's clock contributes; false when it contributes nothing.
    bool registerClock(const registerRec *reg, uint16_t &signal, unsigned &polarity) {
        // A register without a clock term, or with a term number outside the design, contributes
        // nothing; the test must come before term() is called with that number.
        if (!reg || reg->clockTerm() == kTermNone || reg->clockTerm() >= design_.termCount())
            return false;
        const indexArray &signals = design_.term(reg->clockTerm())->signals();
        if (signals.count == 0 || !signals.items)
            return false;
        signal = signals.items[0];
        uint16_t p = reg->clockPolarity() ? 1 : 0;
        controlTermPin(design_, p, reg->clockTerm());
        polarity = p;
        return true;
    }

    // Updates the codes from the registers of one block (0: every object),
    // noting whether several clocks and several polarities meet there.
    void updateCodes(uint16_t block, bool *manySignals = nullptr, bool *manyPolarities = nullptr) {
        std::vector<uint16_t> signalsSeen;
        unsigned polaritiesSeen = 0;
        forEachObject(design_, [&](uint16_t, placeObj &p) {
            if (block != 0 && p.block() != block)
                return;
            // The macrocell counts only when its clock kind is 1; otherwise the slot holds null,
            // which registerClock turns away.
            const registerRec *clocked[] = {p.inputReg(), design_.macrocellClockKind(p) == 1 ? p.macrocell() : nullptr};
            for (const registerRec *reg : clocked) {
                uint16_t signal = 0;
                unsigned polarity = 0;
                if (!registerClock(reg, signal, polarity))
                    continue;
                const uint16_t i = entryNamed(design_.symbolName(signal));
                // Signals without an entry are left out of the codes and also of both "many"
                // results, so clocks outside the list cannot force a pin choice.
                if (i == kNoIndex)
                    continue;
                gclock &e = entry(i);
                // The first use sets the code and a differing use raises it to 3, where it stays.
                // Polarities 0, 0, 1 take an entry from 2 to 0, 0 and then 3.
                if (e.state() == kUnused)
                    e.setState(polarity);
                else if (e.state() != kBoth && e.state() != polarity)
                    e.setState(kBoth);
                if (std::find(signalsSeen.begin(), signalsSeen.end(), signal) == signalsSeen.end())
                    signalsSeen.push_back(signal);
                // Bit 0 stands for polarity 0 and bit 1 for polarity 1, so a value of 3 means both
                // were met, whether on one clock or on several.
                polaritiesSeen |= 1u << polarity;
            }
        });
        if (manySignals)
            *manySignals = signalsSeen.size() > 1;
        if (manyPolarities)
            *manyPolarities = polaritiesSeen == 3;
    }
    void collectCodes() { updateCodes(0); }

    void resetCodes() {
        for (uint16_t i = 0; i < count(); ++i)
            entry(i).setState(kUnused);
    }

    // ---- Block examination ------------------------------------------------
    bool blockNeedsPinChoice(uint16_t block) {
        for (;;) {
            resetCodes();
            bool manySignals = false, manyPolarities = false;
            updateCodes(block, &manySignals, &manyPolarities);
            if (!manySignals || !manyPolarities)
                return false;
            unsigned n[4] = {};
            // The code is the array index, so it must stay within 0 to 3. Entries this block does
            // not use gather in n[2], which the total leaves out.
            for (uint16_t i = 0; i < count(); ++i)
                ++n[entry(i).state()];
            const unsigned total = n[0] + n[1] + n[3];
            // Going round again is allowed only when demote removed an entry; without that the
            // same codes would come back and the loop would not end.
            if (total >= 3 && design_.design->options.clockPinsUnroutable() && demote(n[0], n[1], n[3], total))
                continue;
            choosePinsForBlock();
            return true;
        }
    }

    void choosePinsForBlock() {
        uint16_t first = kNoIndex, other = kNoIndex;
        unsigned code = kUnused, sameCode = 0;
        for (uint16_t i = 0; i < count(); ++i) {
            const unsigned c = entry(i).state();
            if (c == kUnused)
                continue;
            if (first == kNoIndex) {
                first = i;
                code = c;
                sameCode = 1;
            } else if (c != code) {
                // Later entries overwrite this one, so the last entry with a differing code wins.
                // It also replaces a second both-polarity entry noted below.
                other = i;
            } else {
                ++sameCode;
                if (code == kBoth && other == kNoIndex)
                    other = i;
            }
        }
        // The pair was picked from this block's codes alone; now the registers of the whole design
        // are merged in, because choosePins compares the codes of all entries.
        collectCodes();
        // The first argument goes to pair 0 when neither clock has a pin. With three entries of
        // codes 0, 0, 1 the first entry leads; with 0, 1, 1 the last one does, so the code used
        // twice gets pair 0.
        if (code == kBoth || sameCode > 1 || count() == 2)
            choosePins(first, other);
        else
            choosePins(other, first);
    }

    // Demotes one clock without pin that drives no register needing a global
    // clock; true when an entry was removed.
    bool demote(unsigned n0, unsigned n1, unsigned n3, unsigned total) {
        // Three clocks are left alone unless at least two use both polarities, or one does and the
        // other two differ. Counts n0=2, n1=1, n3=0 stop here, while 1, 1, 1 go on.
        if (total == 3 && (n3 == 0 || (n3 == 1 && (n0 == 0 || n1 == 0))))
            return false;
        // Four single-polarity clocks are left alone when all agree or split two and two; a split
        // of three and one goes on. Five or more pass both tests.
        if (total == 4 && n3 == 0 && (n0 == 0 || n1 == 0 || n0 == n1))
            return false;
        uint16_t last[4] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};
        const PLAdsgn &parsed = *design_.design;
        for (uint16_t i = 0; i < count(); ++i) {
            const gclock &e = entry(i);
            if (e.pinNumber() != 0 || e.state() == kUnused)
                continue;
            if (clocksSynchronousRegister(parsed, e.name) || clocksInputRegister(parsed, e.name))
                continue;
            if (dev_.number() == 865)
                if (const placeObj *p = globalObjectNamed(design_, e.name); p && p->hasStrongGlobalReason())
                    continue;
            // For each code the last suitable entry is remembered; clocks with a pin, clocks
            // unused in this block and those that need a global clock were skipped above.
            last[e.state()] = i;
        }
        uint16_t chosen = kNoIndex;
        // A both-polarity clock goes first, then one that is alone with its polarity. With n0=3,
        // n1=1 and n3=0, demoting the single code 1 clock leaves one polarity in the block, so the
        // next round needs no choice.
        if (last[3] != kNoIndex)
            chosen = last[3];
        else if (n0 == 1 && last[0] != kNoIndex)
            chosen = last[0];
        else if (n1 == 1 && last[1] != kNoIndex)
            chosen = last[1];
        else if (total == 3)
            chosen = last[0] != kNoIndex ? last[0] : last[1];
        if (chosen == kNoIndex)
            return false;
        // The object is marked before the entry goes, because its name is read from the entry and
        // removeEntry moves another clock into that position.
        if (placeObj *p = globalObjectNamed(design_, entry(chosen).name))
            markNonGlobal(*p, 0);
        removeEntry(chosen);
        return true;
    }

    // ---- The other tests --------------------------------------------------
    // The first object whose global macrocell clock and input-register clock
    // are different signals with different polarities decides two pins.
    void mixedRegisterTest() {
        bool decided = false;
        forEachObject(design_, [&](uint16_t, placeObj &p) {
            // The walk visits the remaining objects even after a decision, so the flag makes those
            // visits do nothing.
            if (decided || !p.inputReg() || !p.macrocell() || design_.macrocellClockKind(p) != 1)
                return;
            uint16_t cellSignal = 0, regSignal = 0;
            unsigned cellPolarity = 0, regPolarity = 0;
            if (!registerClock(p.macrocell(), cellSignal, cellPolarity) ||
                !registerClock(p.inputReg(), regSignal, regPolarity))
                return;
            const std::string &cellName = design_.symbolName(cellSignal);
            const std::string &regName = design_.symbolName(regSignal);
            if (cellPolarity == regPolarity || equalsNoCase(cellName, regName))
                return;
            decided = true;
            choosePins(entryNamed(cellName), entryNamed(regName));
        });
    }

    // Compares every entry with entry 0. Codes 0, 1, 1 give choosePins(2, 0): entry 2 leads pair
    // 0, entry 0 goes to pair 1, and entry 1, sharing code 1, then tries slot 1.
    void balance() {
        if (count() < 2)
            return;
        const unsigned firstCode = entry(0).state();
        uint16_t different = kNoIndex;
        bool shared = false;
        for (uint16_t i = 1; i < count(); ++i) {
            if (entry(i).state() != firstCode)
                different = i;
            else
                shared = true;
        }
        if (different != kNoIndex) {
            if (firstCode == kBoth || shared)
                choosePins(0, different);
            else
                choosePins(different, 0);
        } else if (dev_.number() == 865) {
            // Reached only when all codes are equal, so polarity cannot separate the clocks and
            // the kind of register they drive decides instead.
            inputRegisterPairRule();
        } else if (firstCode == kBoth) {
            choosePins(0, 1);
        }
    }

    // ---- Pin choice -------------------------------------------------------
    void choosePins(uint16_t a, uint16_t b) {
        if (a >= count() || b >= count()) {
            reportBadValue(a >= count() ? a : b);
            return;
        }
        gclock &ea = entry(a), &eb = entry(b);
        unsigned reference = kUnused; // the code that goes with pair 0
        if (ea.pinNumber() != 0 && eb.pinNumber() != 0) {
            // With both pins fixed, only the reference code is learned, from whichever clock sits
            // on pair 0. If neither does, it stays at kUnused.
            if (onPairZero(ea.pinNumber()))
                reference = ea.state();
            else if (onPairZero(eb.pinNumber()))
                reference = eb.state();
        } else if (ea.pinNumber() != 0 || eb.pinNumber() != 0) {
            gclock &placed = ea.pinNumber() != 0 ? ea : eb;
            gclock &open = ea.pinNumber() != 0 ? eb : ea;
            // The placed clock holds its pair, so the open one is sent to the opposite pair, and
            // the reference follows whichever of the two is on pair 0.
            if (onPairZero(placed.pinNumber())) {
                reference = placed.state();
                takeFromPair(1, open);
            } else {
                reference = open.state();
                takeFromPair(0, open);
            }
        } else {
            if (takeFromPair(0, ea))
                reference = ea.state();
            takeFromPair(1, eb);
        }
        for (uint16_t i = 0; i < count(); ++i) {
            gclock &e = entry(i);
            // Clocks with the reference code try slot 1, the second of pair 0, and the others slot
            // 3, the second of pair 1. When that slot is taken or not usable, the first free slot
            // is used whatever its pair.
            if (e.pinNumber() == 0 && !takeSlot(e.state() == reference ? 1 : 3, e))
                takeFirstFree(e);
        }
    }

    // VOSK865: clocks of input registers go to pair 1, the others to pair 0.
    void inputRegisterPairRule() {
        unsigned k = 0;
        for (uint16_t i = 0; i < count(); ++i) {
            gclock &e = entry(i);
            if (e.pinNumber() != 0)
                continue;
            const placeObj *p = globalObjectNamed(design_, e.name);
            if (p && (p->globalReasons() & (kPreplacedInputRegister | kFloatingInputRegister))) {
                takeFromPair(1, e);
                // Counts the input-register clocks met without a pin, including one for which pair
                // 1 had no room.
                ++k;
            }
        }
        if (k == 0 || k > 2)
            return;
        for (uint16_t i = 0; i < count(); ++i) {
            gclock &e = entry(i);
            // Only with a single input-register clock may another clock fall back to pair 1; with
            // two, that pair is meant for them and a clock finding pair 0 full stays without a
            // pin.
            if (e.pinNumber() == 0 && !takeFromPair(0, e) && k == 1)
                takeFromPair(1, e);
        }
    }

    logicalDsgn &design_;
    const device &dev_;
    gclockList &list_;
    ClockSlotFlags &slots_;
    uint16_t usableSlots_ = 0;
};

} // namespace

void assignClockPins(logicalDsgn &design) {
    // The constructor dereferences both pointers, so this test has to come before the object is
    // built.
    if (!design.targetDevice || !design.design)
        return;
    ClockPinAssignment(design).run();
}

} // namespace vosk
