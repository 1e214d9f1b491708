// The clock rules of the device family: which clocks may be global, which
// registers may not be clocked as they are. Only messages; nothing changes
// but the design's count of global clocks.
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/check_support.h"
#include "fitter/core/norm_checks/norm_checks.h"

namespace vosk {
namespace {

using namespace normchecks;

// Makes one pass over the objects, working on its own copy of the design's rule flags. The design
// must have a target device, since the constructor dereferences it.
class ClockRulesCheck {
public:
    explicit ClockRulesCheck(logicalDsgn &design)
        : design_(design), dev_(*design.targetDevice), rules_(design.clockRules) {}

    void run() {
        uint16_t globals = 0;
        forEachObject(design_, [&](uint16_t, placeObj &p) {
            checkMacrocell(p);
            if (const registerRec *reg = p.inputReg(); reg && design_.clockKind(*reg) == 2)
                message(5094, reg->symbol());
            if (p.clockClass() != 0)
                checkClock(p);
            // The comparison adds 1 for a global clock and 0 otherwise. The total is stored only
            // after the whole pass.
            globals += p.clockClass() == 1;
        });
        design_.setGlobalClockCount(globals);
    }

private:
    void message(uint16_t number, uint16_t symbol) {
        msgSys().msg(number).putString(design_.symbolName(symbol)).apply(endMsg);
    }

    // Looks at the clock reference in the parsed design, because the flag is kept there and not in
    // the register record. An object without a parsed record counts as not supplied.
    bool takesDefaultClock(const placeObj &p) {
        const PinNode *record = pinNodeAt(design_, p.pinNodeIndex());
        return record && (record->controls[PinNode::kClock].flags & ControlRef::kSupplied);
    }

    void checkMacrocell(placeObj &p) {
        const registerRec *cell = p.macrocell();
        if (!cell)
            return;
        // Applies to a macrocell with a name of its own, in two cases: on a pin when the cell
        // clocks a register, on a node when the node itself has a clock class. Unnamed cells are
        // passed over.
        if (rules_.test(4) && cell->symbol() != p.symbol() && cell->symbol() != kSymbolNoName &&
            ((p.isPin() && cell->clocksRegister()) || (!p.isPin() && p.clockClass() != 0)))
            message(5055, cell->symbol());
        const uint16_t t = cell->clockTerm();
        const uint16_t kind = cell->kind();
        // 5056 names only the design's default clock pin and no object, so the first match reports
        // it for the whole run.
        if (t > kTermNone && kind >= 2 && kind <= 4 && rules_.test(5) && !defaultClockReported_ &&
            takesDefaultClock(p)) {
            defaultClockReported_ = true;
            msgSys().msg(5056).putUnsigned(design_.defaultClockPin()).apply(endMsg);
        }
        if (rules_.test(7) && (t == kTermGnd || t == kTermVcc))
            message(5059, p.symbol());
        // The lookup can give null, which is passed over. The rule counts distinct signals and not
        // product terms, so a clock with several terms over one signal passes.
        const controlTerm *term = design_.term(t);
        if (rules_.test(9) && term && term->signals().count > 1)
            message(5060, p.symbol());
    }

    void checkClock(placeObj &p) {
        const uint16_t c = p.clockClass(), k = p.kind(), n = p.number();
        const bool atClockPin = n != 0 && dev_.isClockPin(n);
        if (p.inputReg()) {
            // The severity has to be set before 5052 is issued.
            if (rules_.test(3) && atClockPin)
                msgSys().overrideSeverity(SEV_ERROR);
            message(5052, p.symbol());
        }
        // Kinds 1 and 2 are pins without a primary term, so a global clock of a higher kind is
        // driven by logic.
        if (rules_.test(1) && c == 1 && k > 2)
            message(p.isPin() ? 5053 : 5055, p.symbol());
        // A pin without a number passes if its kind is 1 or 2, as it may still be given a clock
        // pin. An unplaced pin of kind 4 gets 5053, and so does a pin of whatever kind placed on a
        // number that is no clock pin.
        if (rules_.test(2) && p.isPin() && !atClockPin && (n != 0 || (k != 1 && k != 2)))
            message(5053, p.symbol());
        if (rules_.test(10) && c == 1 && (p.primaryTerm() != kTermNone || hasFanout(p.fanout())))
            message(5099, p.symbol());
    }

    logicalDsgn &design_;
    const device &dev_;
    ruleFlags rules_;
    bool defaultClockReported_ = false;
};

} // namespace

NormChecksResult checkClockRules(logicalDsgn &design) {
    heading("Check clock rules\n");
    // Returns before the pass, so the global clock count stays as it was, and the caller skips the
    // steps that follow.
    if (design.placeObjList.isEmpty()) {
        msgSys().logText("*** ERROR Design without referenced signals.\n\n");
        return kNoReferencedSignals;
    }
    ClockRulesCheck(design).run();
    return kNormChecksDone;
}

void buildInputReferences(logicalDsgn &design) {
    forEachObject(design, [&](uint16_t index, placeObj &p) {
        // Must precede the test below: an input that feeds nothing and is no clock becomes kind 0
        // here and so gets no reference.
        if (p.kind() == 1 && !hasFanout(p.fanout()) && p.clockClass() == 0)
            p.setKind(0);
        if (p.kind() != 1)
            return;
        inpRefList &refs = design.inpRefList;
        // A new entry goes behind the last one, unless the search finds one for the same object.
        // Reusing that entry keeps a second run from adding duplicates.
        uint16_t slot = refs.isEmpty() ? 0 : uint16_t(refs.lastIndex() + 1);
        if (!refs.isEmpty())
            for (uint32_t i = 0; i <= refs.lastIndex(); ++i)
                if (refs.isValid(uint16_t(i)) && refs[uint16_t(i)].objectIndex == index) {
                    slot = uint16_t(i);
                    break;
                }
        inpRef &ref = refs[slot];
        ref.pinNodeIndex = p.pinNodeIndex();
        ref.objectIndex = index;
        ref.clockClassBits = uint8_t(p.clockClass() & 0x0F);
    });
}

} // namespace vosk
