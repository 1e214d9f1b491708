// Pin/node pairing and preplacement validation. The passes run in a fixed
// order: preplaced numbers are checked (and a preplaced input register that
// samples an unpaired pin is paired with it), node pairs merge their
// controls, the global clocks are forecast, every pair link is judged, the
// set and reset of foreign-tool pins are exchanged, and input registers whose
// clock cannot be global lose their pairing. Each pass walks the PinNode
// list once or twice; the forecast's membership tests are linear in its few
// entries.
#include "fitter/core/prep/pairing.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fitter/core/design_checks/design_checks.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/prep_util.h"

namespace vosk {
namespace {

using namespace prep;

// A clock the forecast expects to become global; pin 0 = not preplaced.
struct ForecastEntry {
    std::string name;
    uint16_t pin = 0;
};

// An input-register clock that may still get one of the free global clocks;
// an empty name marks a cleared slot.
struct ClockCandidate {
    std::string name;
    // Counts every PinNode driven by this clock, not only the input registers that put it on the
    // list.
    uint16_t uses = 0;
};

// The candidates of the last forecast; the normalization asks about them.
std::vector<ClockCandidate> &clockCandidates() {
    // Outlives the validator, so isClockCandidate can be asked after run has ended. The next
    // forecast empties it.
    static std::vector<ClockCandidate> candidates;
    return candidates;
}

// One object serves one run and only borrows the context, design and device. The forecast passes
// fill forecast_, the link checks and the final drop read it, and the order of calls is fixed in
// run.
class PairingValidator {
public:
    explicit PairingValidator(PrepContext &ctx)
        : ctx_(ctx), design_(ctx.design), dev_(ctx.dev), known_(ctx.deviceKnown), capacity_(ctx.dev.clockPinCounts()) {}

    void run();

private:
    PinNode *existing(uint16_t index);
    bool namesPin(uint16_t index);
    bool namesNode(uint16_t index);
    void unlinkPinPair(uint16_t index);
    void unlinkNodePair(uint16_t index);
    uint16_t pinForNode(uint16_t node) const;
    uint16_t macrocellForPin(uint16_t pin) const;
    bool macrocellServesPin(uint16_t node, uint16_t pin) const;

    void checkPreplacedNumbers();
    void pairPreplacedInputRegister(uint16_t index, PinNode &node);
    void mergeNodePairs();

    bool inForecast(const char *name) const;
    // With a capacity of 0 this is true from the start, and the forecast ends before its first
    // step.
    bool forecastFull() const { return forecast_.size() >= capacity_; }
    void enter(const char *name, uint16_t pin);
    void enterIfPinCanClock(const char *name);
    bool forecastClockPins();
    bool forecastSynchronousClocks();
    bool forecastDefaultClock();
    bool forecastWideEquationClocks();
    uint16_t forecastInputRegisterClocks();
    void makeClockCandidates(uint16_t count);
    void forecastGlobalClocks();
    void checkForecastPins();

    bool checkPairLinks(uint16_t index, PinNode &p);
    bool clockLiteralInWideClockTerm(const char *clock);
    bool clockCanBeGlobal(const char *clock);
    bool checkPlacedInputRegister(PinNode &n, PinNode &p);
    bool completeInputRegisterPair(uint16_t index, PinNode &n, PinNode &p);
    bool validateInputRegisterPair(uint16_t index, PinNode &n);
    void pairWithDrivenPin(uint16_t index, PinNode &n);
    bool validateNodePair(uint16_t index, PinNode &n);
    void exchangeForeignSetReset();
    void dropUnclockableInputRegisters();

    PrepContext &ctx_;
    PLAdsgn &design_;
    const device &dev_;
    bool known_;
    size_t capacity_; // the device's clock-capable pins
    // Names are unique with letter case ignored. Only enter adds to it and stops at capacity_, so
    // capacity_ minus the size never wraps below zero.
    std::vector<ForecastEntry> forecast_;
};

// ---- Links and device lookups ----------------------------------------------

PinNode *PairingValidator::existing(uint16_t index) {
    // The tests build on each other: the last index is asked only of a non-empty list, and
    // validity only of an index in range. A link that fails any of them counts as no partner.
    if (index == kNoIndex || design_.pins.isEmpty() || index > design_.pins.lastIndex() || !design_.pins.isValid(index))
        return nullptr;
    return &design_.pins.at(index);
}

// Not the opposite of namesNode: both answer false for a link that leads to no PinNode.
bool PairingValidator::namesPin(uint16_t index) {
    PinNode *p = existing(index);
    return p && isPin(*p);
}

bool PairingValidator::namesNode(uint16_t index) {
    PinNode *p = existing(index);
    return p && !isPin(*p);
}

// Both sides lose the link; a partner whose own link names someone else
// keeps it.
void PairingValidator::unlinkPinPair(uint16_t index) {
    // The index must be that of a valid PinNode; only the partner's link is checked before use.
    PinNode &p = design_.pins.at(index);
    if (PinNode *q = existing(p.pinPair); q && q->pinPair == index)
        q->pinPair = kNoIndex;
    p.pinPair = kNoIndex;
}

void PairingValidator::unlinkNodePair(uint16_t index) {
    PinNode &p = design_.pins.at(index);
    if (PinNode *q = existing(p.nodePair); q && q->nodePair == index)
        q->nodePair = kNoIndex;
    p.nodePair = kNoIndex;
}

// The pin whose input register or macrocell the node is; 0 when none.
uint16_t PairingValidator::pinForNode(uint16_t node) const {
    if (dev_.isInputRegisterNode(node))
        return dev_.pinOfInputRegister(node);
    // The zero test also protects the division below.
    if (!dev_.isMacrocellNode(node) || dev_.ioPinCount() == 0)
        return 0;
    // Slots per I/O pin. With 96 slots and 32 pins this is 3, and the loop then passes over slots
    // 0, 3, 6 and so on; with any other ratio it looks at every slot.
    const uint16_t perPin = dev_.nodeSlotCount() / dev_.ioPinCount();
    for (uint16_t k = 0; k < dev_.nodeSlotCount(); ++k)
        if (!(perPin == 3 && k % 3 == 0) && dev_.slotMacrocellNode(k) == node)
            return dev_.slotPin(k);
    return 0;
}

// The reverse of the slot search in pinForNode, with the same slots passed over. The first slot
// that belongs to the pin wins, and 0 means there is none or the pin is not of kind 3.
uint16_t PairingValidator::macrocellForPin(uint16_t pin) const {
    if (dev_.pinKind(pin) != 3 || dev_.ioPinCount() == 0)
        return 0;
    const uint16_t perPin = dev_.nodeSlotCount() / dev_.ioPinCount();
    for (uint16_t k = 0; k < dev_.nodeSlotCount(); ++k)
        if (!(perPin == 3 && k % 3 == 0) && dev_.slotPin(k) == pin)
            return dev_.slotMacrocellNode(k);
    return 0;
}

bool PairingValidator::macrocellServesPin(uint16_t node, uint16_t pin) const {
    return dev_.pinKind(pin) == 3 && dev_.isMacrocellNode(node) && dev_.macrocellReachesPin(node, pin);
}

// ---- Preplaced numbers and node pairs ---------------------------------------

void PairingValidator::checkPreplacedNumbers() {
    // A number the device does not have is reported and set to 0, so the later passes treat the
    // PinNode as unplaced instead of looking up a bad number.
    forEachValid(design_.pins, [&](uint16_t i, PinNode &p) {
        if (p.number == 0)
            return;
        if (isPin(p)) {
            if (dev_.pinKind(p.number) == 0) {
                msgSys().msg(5102).putText(p.name).apply(endMsg);
                p.number = 0;
            }
            return;
        }
        if (!dev_.isNodeNumber(p.number)) {
            msgSys().msg(5103).putText(p.name).apply(endMsg);
            p.number = 0;
            return;
        }
        // Only a node without a pin partner is considered, so a pairing already given in the
        // design is not replaced here.
        if (p.pinPair == kNoIndex && dev_.hasInputRegisters() && dev_.isInputRegisterNode(p.number))
            pairPreplacedInputRegister(i, p);
    });
}

// A preplaced input register whose equation is one literal of a pin W
// samples W: the two become pin-pair partners when W is free to take it.
void PairingValidator::pairPreplacedInputRegister(uint16_t index, PinNode &node) {
    const ControlRef &primary = node.controls[PinNode::kPrimary];
    if (!isSetValue(primary.value))
        return;
    SetView set = setView(design_, primary.value);
    // Exactly one term with exactly one literal is accepted; anything wider is logic, not a plain
    // sample of a pin.
    if (set.count != 1)
        return;
    const ProductTerm *term = productTerm(design_, set.terms[0]);
    if (!term || term->literalCount != 1 || !term->literals)
        return;
    const uint16_t signal = literalSignal(term->literals[0]);
    PinNode *w = pinNodeOfSignal(design_, signal);
    if (!w || !isPin(*w) || w->pinPair != kNoIndex)
        return;
    // W may be unplaced, but if it has a number it must be the very pin that this input register
    // belongs to.
    if (w->number != 0 && w->number != dev_.pinOfInputRegister(node.number))
        return;
    // Block 0 stands for no block given, so only two different non-zero blocks keep the pair
    // apart.
    if (w->block != 0 && node.block != 0 && w->block != node.block)
        return;
    // Both links are set together, because unlinkPinPair and the link checks expect each side to
    // name the other. W's own index comes from the signal table, as w is only a pointer.
    w->pinPair = index;
    node.pinPair = design_.signals.at(signal).pinNode;
}

void PairingValidator::mergeNodePairs() {
    forEachValid(design_.pins, [&](uint16_t, PinNode &p) {
        // Starting from the node side alone keeps a pin and its node from being merged once from
        // each end. This runs before the forecast, which reads the clock controls of both.
        if (!isPin(p))
            if (PinNode *q = existing(p.nodePair))
                mergeControls(p, *q);
    });
}

// ---- Global-clock forecast ---------------------------------------------------

bool PairingValidator::inForecast(const char *name) const {
    return std::any_of(forecast_.begin(), forecast_.end(),
                       [&](const ForecastEntry &e) { return equalsNoCase(e.name, name); });
}

// A full forecast or a known name makes this a silent no-op. The first entry of a name keeps its
// pin, even if a later call brings another number.
void PairingValidator::enter(const char *name, uint16_t pin) {
    if (!forecastFull() && !inForecast(name))
        forecast_.push_back({name, pin});
}

// A clock counts only when its pin is unplaced or can clock.
void PairingValidator::enterIfPinCanClock(const char *name) {
    const int32_t k = findPinNodeByName(design_, name);
    // A name that no PinNode carries is entered as unplaced. A name that belongs to a node, or to
    // a pin placed where it cannot clock, is left out.
    if (k < 0) {
        enter(name, 0);
        return;
    }
    const PinNode &kp = design_.pins.at(uint16_t(k));
    if (isPin(kp) && (kp.number == 0 || dev_.isClockPin(kp.number)))
        enter(name, kp.number);
}

// Each step answers false once the forecast is full, which ends it.
bool PairingValidator::forecastClockPins() {
    // Each pin preplaced on a clock-capable number takes a place, whether or not a register uses
    // it as a clock. This step runs first, so such pins are entered ahead of the clocks found by
    // the later steps.
    forEachValid(design_.pins, [&](uint16_t, PinNode &p) {
        if (isPin(p) && p.number != 0 && dev_.isClockPin(p.number))
            enter(p.name, p.number);
    });
    return !forecastFull();
}

// A clock set whose first product term is missing: clockedBy reports it each
// time it looks at that PinNode.
bool anyMissingClockTerm(PLAdsgn &design) {
    // Repeats the tests clockedBy makes before it reports: a set in range, at least one term, and
    // the first term absent. If clockedBy changes its tests, these must follow, or reports would
    // be lost to the kept answers.
    bool missing = false;
    forEachValid(design.pins, [&](uint16_t, PinNode &p) {
        const uint16_t value = p.controls[PinNode::kClock].value;
        if (missing || !isSetValue(value) || value >= design.setCount)
            return;
        const SetView set = setView(design, value);
        missing = set.count != 0 && !productTerm(design, set.terms[0]);
    });
    return missing;
}

std::string foldedName(const char *name) {
    std::string folded(name);
    // Only the letters a to z change, so "Clk_1" becomes "CLK_1"; other bytes stay as they are.
    for (char &c : folded)
        c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    return folded;
}

// needsSynchronousClock walks every PinNode and many registers share one
// clock, so its answer is kept per name (letter case ignored, as it compares)
// for the step, which changes no PinNode. A design on which the walk reports
// a missing term is asked pin by pin, so the reports stay as they are.
bool PairingValidator::forecastSynchronousClocks() {
    const bool keepAnswers = !anyMissingClockTerm(design_);
    std::unordered_map<std::string, bool> answers;
    const auto needsSync = [&](const char *k) {
        if (!keepAnswers)
            return needsSynchronousClock(design_, k, 0);
        // The false is just a placeholder: the walk runs only when the name is new, and its result
        // then replaces it.
        const auto [it, added] = answers.try_emplace(foldedName(k), false);
        if (added)
            it->second = needsSynchronousClock(design_, k, 0);
        return it->second;
    };
    forEachValid(design_.pins, [&](uint16_t, PinNode &p) {
        const char *k = clockPinName(design_, p);
        // The cheap test for a full forecast comes before needsSync, so no further walks, and no
        // reports from them, happen once the places are gone.
        if (k && !forecastFull() && needsSync(k))
            enterIfPinCanClock(k);
    });
    return !forecastFull();
}

bool PairingValidator::forecastDefaultClock() {
    if (findUnclockedRegister(design_) < 0)
        return true;
    const uint16_t pin = dev_.defaultClockPin();
    // A pin already forecast under its own name covers the default clock too, so the same pin does
    // not take a second place.
    if (std::none_of(forecast_.begin(), forecast_.end(), [&](const ForecastEntry &e) { return e.pin == pin; }))
        enter("DEF_GCLOCK", pin);
    return !forecastFull();
}

// A register whose equation needs more product terms than the clusters in
// reach hold beside the synchronous allowance cannot use a product-term
// clock, so its clock must be global.
bool PairingValidator::forecastWideEquationClocks() {
    // With 5 terms per cluster, a reach of 4 and an allowance of 1, the limit is 5 * 3 + 1 = 16.
    const int limit = dev_.ptsPerCluster() * (dev_.clusterReach() - 1) + dev_.syncPtAllowance();
    forEachValid(design_.pins, [&](uint16_t, PinNode &p) {
        const char *k = clockPinName(design_, p);
        const ControlRef &primary = p.controls[PinNode::kPrimary];
        if (!k || !isSetValue(primary.value) || primary.value >= design_.setCount || forecastFull())
            return;
        int terms = setView(design_, primary.value).count;
        // Without an XOR set one term is not counted. At a limit of 16, an equation of 17 terms
        // then counts as 16 and passes; with an XOR set it stays 17 and its clock is entered.
        if (!isSetValue(p.controls[PinNode::kXor].value))
            --terms;
        if (terms > limit)
            enterIfPinCanClock(k);
    });
    return !forecastFull();
}

// Preplaced input registers enter their clocks; unplaced ones are counted.
uint16_t PairingValidator::forecastInputRegisterClocks() {
    // Counts registers, not clocks: three unplaced registers on one clock give 3, even if that
    // clock is already forecast. The result is therefore an upper bound for the candidate slots.
    uint16_t unplaced = 0;
    forEachValid(design_.pins, [&](uint16_t, PinNode &p) {
        const char *k = clockPinName(design_, p);
        if (isPin(p) || p.pinPair == kNoIndex || !k)
            return;
        if (p.number != 0 && dev_.isInputRegisterNode(p.number)) {
            const int32_t ki = findPinNodeByName(design_, k);
            const PinNode *kp = ki < 0 ? nullptr : &design_.pins.at(uint16_t(ki));
            // Uses enter directly, without asking whether the pin can clock; a placed pin that
            // cannot is reported later by checkForecastPins.
            enter(k, kp && isPin(*kp) ? kp->number : 0);
        } else if (p.number == 0) {
            ++unplaced;
        }
    });
    return unplaced;
}

// One slot per unplaced input register; the clocks most used first, equal
// uses in their order of first appearance.
void PairingValidator::makeClockCandidates(uint16_t count) {
    std::vector<ClockCandidate> &candidates = clockCandidates();
    // All slots start with an empty name, which isClockCandidate ignores, so the list can be
    // searched for duplicates while it is being filled.
    candidates.assign(count, {});
    forEachValid(design_.pins, [&](uint16_t, PinNode &p) {
        const char *k = clockPinName(design_, p);
        // The first four tests match the ones that counted the slots, so there are never more
        // names than slots. The last two keep out clocks already forecast or already listed.
        if (isPin(p) || p.pinPair == kNoIndex || p.number != 0 || !k || inForecast(k) || isClockCandidate(k))
            return;
        auto slot = std::find_if(candidates.begin(), candidates.end(), [](auto &c) { return c.name.empty(); });
        if (slot != candidates.end())
            slot->name = k;
    });
    // Uses are counted over pins and nodes alike, and only after all names are in place, so each
    // named slot ends with at least 1.
    forEachValid(design_.pins, [&](uint16_t, PinNode &p) {
        if (const char *k = clockPinName(design_, p))
            for (ClockCandidate &c : candidates)
                if (!c.name.empty() && equalsNoCase(c.name, k))
                    ++c.uses;
    });
    // Unfilled slots have 0 uses and sink to the end: CKA with 2, CKB with 5 and an empty slot
    // become CKB, CKA, empty. dropUnclockableInputRegisters relies on this ranking when it cuts
    // the list.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ClockCandidate &a, const ClockCandidate &b) { return a.uses > b.uses; });
}

void PairingValidator::forecastGlobalClocks() {
    forecast_.clear();
    clockCandidates().clear();
    // The order of the steps is their priority for the limited places. The first step that fills
    // the forecast ends it, and the candidate list then stays empty.
    if (forecastFull() || !forecastClockPins() || !forecastSynchronousClocks() || !forecastDefaultClock() ||
        !forecastWideEquationClocks())
        return;
    const uint16_t unplaced = forecastInputRegisterClocks();
    if (!forecastFull() && unplaced != 0)
        makeClockCandidates(unplaced);
}

void PairingValidator::checkForecastPins() {
    for (const ForecastEntry &e : forecast_)
        if (e.pin != 0 && !dev_.isClockPin(e.pin))
            msgSys().msg(5054).putString(e.name).apply(endMsg);
}

// ---- Pair links ---------------------------------------------------------------

// A pin may pair only with a node and vice versa, and a PinNode holds one
// kind of pairing. The answer tells whether p is a node.
bool PairingValidator::checkPairLinks(uint16_t index, PinNode &p) {
    // A device without input registers has no use for pin pairs, so the link goes without a
    // message.
    if (!dev_.hasInputRegisters() && p.pinPair != kNoIndex)
        unlinkPinPair(index);
    // Copied before any link is cut: the tests below compare against the node link the pin came
    // with, while pinPair is read as it stands at each test.
    const uint16_t nodePartner = p.nodePair;
    if (isPin(p)) {
        if (namesPin(nodePartner)) {
            reportPairingProblem(p.name, design_.pins.at(nodePartner).name, true);
            // When both links name the same node, the node pairing stays and the pin pairing is
            // given up.
            unlinkNodePair(index);
        } else if (nodePartner != kNoIndex && nodePartner == p.pinPair) {
            msgSys().msg(5101).putText(p.name).apply(endMsg);
            unlinkPinPair(index);
        }
        if (namesPin(p.pinPair)) {
            reportPairingProblem(p.name, design_.pins.at(p.pinPair).name, true);
            unlinkPinPair(index);
        }
        if ((p.pinPair != kNoIndex || nodePartner != kNoIndex) && p.number != 0 && dev_.pinKind(p.number) != 3)
            msgSys().msg(5104).putText(p.name).apply(endMsg);
        // A pin is finished here; run then skips the other checks, which judge each pair from its
        // node's side.
        return false;
    }
    // A node with both kinds of partner likewise keeps the node pairing. This comes first, so the
    // tests below see at most one link.
    if (p.pinPair != kNoIndex && p.nodePair != kNoIndex) {
        msgSys().msg(5101).putText(p.name).apply(endMsg);
        unlinkPinPair(index);
    }
    if (namesNode(p.nodePair)) {
        reportPairingProblem(p.name, design_.pins.at(p.nodePair).name, true);
        unlinkNodePair(index);
    }
    if (namesNode(p.pinPair)) {
        reportPairingProblem(p.name, design_.pins.at(p.pinPair).name, true);
        unlinkPinPair(index);
    }
    return true;
}

// When clock pins are no inputs, a clock that is also read inside a wider
// clock term cannot be routed as a global clock.
bool PairingValidator::clockLiteralInWideClockTerm(const char *clock) {
    bool found = false, stop = false;
    forEachValid(design_.pins, [&](uint16_t, PinNode &q) {
        const uint16_t value = q.controls[PinNode::kClock].value;
        if (found || stop || !isSetValue(value) || value >= design_.setCount)
            return;
        SetView set = setView(design_, value);
        // Only clocks made of a single term are looked at. For a clock CK, a term of CK and EN is
        // a match, while a term of CK alone is not.
        if (set.count != 1)
            return;
        const ProductTerm *term = productTerm(design_, set.terms[0]);
        if (!term) {
            reportBadValue(set.terms[0]);
            // A missing term ends the whole walk after one report, and the answer is then false.
            stop = true;
            return;
        }
        for (uint16_t l = 0; term->literalCount > 1 && l < term->literalCount && !found; ++l) {
            const PinNode *k = pinNodeOfSignal(design_, literalSignal(term->literals[l]));
            found = k && k->name && equalsNoCase(k->name, clock);
        }
    });
    return found;
}

bool PairingValidator::clockCanBeGlobal(const char *clock) {
    // With 4 clock pins and 3 clocks forecast, 3 + 1 >= 4 refuses a new name; with 2 forecast it
    // goes on to the next tests. A name already forecast, or an empty forecast, skips the
    // comparison.
    if (!forecast_.empty() && !inForecast(clock) && forecast_.size() + 1 >= capacity_)
        return false;
    if (dev_.clockPinsAreInputs())
        return true;
    if (clockLiteralInWideClockTerm(clock))
        return false;
    // A name that no PinNode carries is accepted. Otherwise the source must have register type 0
    // and must not be marked as a logic input.
    const int32_t k = findPinNodeByName(design_, clock);
    if (k < 0)
        return true;
    const PinNode &kp = design_.pins.at(uint16_t(k));
    return kp.registerType() == 0 && !(kp.type & PinNode::kLogicInput);
}

// The tests that need the device: each runs only while the earlier passed.
bool PairingValidator::checkPlacedInputRegister(PinNode &n, PinNode &p) {
    if (n.number != 0 && !dev_.isInputRegisterNode(n.number)) {
        msgSys().msg(5105).putText(n.name).apply(endMsg);
        reportPairingProblem(n.name, p.name, true);
        return false;
    }
    // Compared only when both sides are placed; if one number is missing,
    // completeInputRegisterPair derives it from the other.
    if (n.number != 0 && p.number != 0 && p.number != dev_.pinOfInputRegister(n.number)) {
        reportPairingProblem(n.name, p.name, true);
        return false;
    }
    // Reset is tested before preset, and the first one found ends the check, so a register with
    // both gets one report. A placed register gets its own message, an unplaced one the discard
    // warning.
    const struct {
        int which;
        uint16_t message;
    } discarded[] = {{PinNode::kReset, 5092}, {PinNode::kPreset, 5091}};
    for (const auto &d : discarded)
        if (hasRef(n, d.which)) {
            if (n.number != 0)
                msgSys().msg(d.message).putText(n.name).apply(endMsg);
            else
                reportPairingProblem(p.name, n.name, false);
            return false;
        }
    // Only an unplaced register is tested. A null name, which means the clock is not a single
    // literal, also skips the test.
    const char *clock = n.number == 0 ? clockPinName(design_, n) : nullptr;
    if (clock && !clockCanBeGlobal(clock)) {
        msgSys().msg(5112).putText(n.name).putText(p.name).putText(clock).apply(endMsg);
        return false;
    }
    return true;
}

// The node must be p's input register; the pair then shares its block and
// either number gives the other.
bool PairingValidator::completeInputRegisterPair(uint16_t index, PinNode &n, PinNode &p) {
    if (!isInputRegisterOf(design_, index, n.pinPair)) {
        reportPairingProblem(p.name, n.name, false);
        return false;
    }
    // A block known on one side is handed to the other. Differing blocks were refused by the
    // caller, so nothing is overwritten.
    if (n.block == 0)
        n.block = p.block;
    else if (p.block == 0)
        p.block = n.block;
    if (p.number != 0 && n.number == 0) {
        if (dev_.pinKind(p.number) != 3) { // no I/O pin, so no input register
            reportPairingProblem(p.name, n.name, false);
            return false;
        }
        n.number = dev_.ioPinInputRegister(p.number);
    } else if (n.number != 0 && p.number == 0) {
        // Needed for the run without a known device, where checkPlacedInputRegister has not tested
        // the node's number.
        if (!dev_.isInputRegisterNode(n.number)) {
            reportPairingProblem(p.name, n.name, false);
            return false;
        }
        p.number = dev_.pinOfInputRegister(n.number);
    }
    return true;
}

// Answers true on every path, so run goes on to the node pairing even after the pin pairing was
// dropped.
bool PairingValidator::validateInputRegisterPair(uint16_t index, PinNode &n) {
    if (!dev_.hasInputRegisters() || n.pinPair == kNoIndex)
        return true;
    PinNode *p = existing(n.pinPair);
    if (!p) {
        // The index leads to no PinNode, so there is no second side to clear and nothing to
        // report.
        n.pinPair = kNoIndex;
        return true;
    }
    // The three tests below do not stop at the first failure, so one pair can draw several
    // messages. The later steps run only while ok holds.
    bool ok = true;
    if (!isPin(*p)) {
        reportPairingProblem(n.name, p->name, true);
        ok = false;
    }
    if (n.block != 0 && p->block != 0 && n.block != p->block) {
        reportGroupConflict(n.name, p->name);
        ok = false;
    }
    if (n.number == ctx_.globalNodeNumber) {
        reportPairingProblem(n.name, p->name, true);
        ok = false;
    }
    if (known_) {
        ok = ok && checkPlacedInputRegister(n, *p);
    } else if (ok && n.number != 0 && p->number != 0 && pinForNode(n.number) != p->number) {
        reportPairingProblem(p->name, n.name, false);
        ok = false;
    }
    ok = ok && completeInputRegisterPair(index, n, *p);
    if (!ok) {
        // The flag stays on the pin as the trace of the lost pairing, because unlinkPinPair clears
        // the node's link and, where it points back, the pin's.
        p->flags |= PinNode::kPairingDropped;
        unlinkPinPair(index);
    }
    return true;
}

// Without a device, a node with an equation but no partner finds the pin
// its number drives and shares the macrocell with it.
void PairingValidator::pairWithDrivenPin(uint16_t index, PinNode &n) {
    const uint16_t pin = pinForNode(n.number);
    // pinForNode answers 0 when the number leads to no pin; 1 is turned away as well.
    if (pin <= 1)
        return;
    bool done = false;
    forEachValid(design_.pins, [&](uint16_t qi, PinNode &q) {
        if (done || !isPin(q) || q.number != pin)
            return;
        // Set before the tests, so only the first pin with this number is considered; if it does
        // not fit, no other is tried.
        done = true;
        if (q.block != 0 && n.block != 0 && q.block != n.block) {
            reportGroupConflict(n.name, q.name);
            return;
        }
        if (!hasRef(q, PinNode::kPrimary) || !pinNodesCompatible(design_, n, q))
            return;
        mergeControls(n, q);
        n.nodePair = qi;
        q.nodePair = index;
        // True when exactly one side has a block. The larger value is then the non-zero one:
        // blocks 0 and 3 both become 3, and the change is reported.
        if ((n.block == 0) != (q.block == 0)) {
            n.block = q.block = std::max(n.block, q.block);
            reportGroupConflict(n.name, q.name);
        }
    });
}

bool PairingValidator::validateNodePair(uint16_t index, PinNode &n) {
    if (n.nodePair == kNoIndex) {
        if (!known_ && hasRef(n, PinNode::kPrimary))
            pairWithDrivenPin(index, n);
        return true;
    }
    PinNode *q = existing(n.nodePair);
    if (!q) {
        n.nodePair = kNoIndex;
        return true;
    }
    bool ok = isPin(*q);
    // Differing blocks are reported here, but unlike in validateInputRegisterPair they do not
    // break the pair.
    if (n.block != 0 && q->block != 0 && n.block != q->block)
        reportGroupConflict(n.name, q->name);
    if (known_ && ok) {
        if (n.number != 0 && !dev_.isMacrocellNode(n.number)) {
            msgSys().msg(5106).putText(n.name).apply(endMsg);
            ok = false;
        } else if (n.number != 0 && q->number != 0 && !macrocellServesPin(n.number, q->number)) {
            ok = false;
        }
    } else if (!known_) {
        // A node that leads to no pin gives 0 and raises no objection; only two known and
        // different pins refuse the pair.
        const uint16_t pin = pinForNode(n.number);
        if (pin != 0 && q->number != 0 && q->number != pin)
            ok = false;
    }
    if (ok && pinNodesCompatible(design_, n, *q)) {
        mergeControls(n, *q);
        if (n.block == 0)
            n.block = q->block;
        else if (q->block == 0)
            q->block = n.block;
        // Without a known device, a number on one side supplies the other. A lookup that finds
        // nothing gives 0, which leaves that side unplaced.
        if (!known_ && n.number == 0 && q->number != 0)
            n.number = macrocellForPin(q->number);
        else if (!known_ && q->number == 0 && n.number != 0)
            q->number = pinForNode(n.number);
        return true;
    }
    // Every refusal ends up here: a partner that is no pin, numbers that do not fit, or controls
    // that are not compatible.
    reportPairingProblem(n.name, q->name, true);
    unlinkNodePair(index);
    return true;
}

// ---- Foreign polarity and unclockable input registers ------------------------

void PairingValidator::exchangeForeignSetReset() {
    if (!ctx_.foreignInput())
        return;
    forEachValid(design_.pins, [&](uint16_t, PinNode &p) {
        if (!isPin(p) || !(p.type & PinNode::kForeignPolarity))
            return;
        // Without a known device, only pins whose primary control has its polarity bit set are
        // exchanged.
        if (!known_ && !polarityBit(p.controls[PinNode::kPrimary]))
            return;
        std::swap(p.controls[PinNode::kPreset], p.controls[PinNode::kReset]);
        // The node partner is swapped along with its pin so that the two keep matching controls.
        // The walk acts on pins only, and it runs after the pair checks, so links refused there
        // are no longer followed.
        if (PinNode *q = existing(p.nodePair))
            std::swap(q->controls[PinNode::kPreset], q->controls[PinNode::kReset]);
    });
}

void PairingValidator::dropUnclockableInputRegisters() {
    if (!dev_.hasInputRegisters())
        return;
    const size_t n = forecast_.size();
    std::vector<ClockCandidate> &candidates = clockCandidates();
    // The candidates are ranked by use, so those beyond the free places are the least used. With 4
    // clock pins and 3 forecast, clearing starts at index 1 and one candidate remains;
    // isClockCandidate gives this shortened answer from then on.
    for (size_t i = capacity_ - n; i < candidates.size(); ++i)
        candidates[i] = {};
    forEachValid(design_.pins, [&](uint16_t i, PinNode &p) {
        if (isPin(p) || p.pinPair == kNoIndex || p.number != 0)
            return;
        const char *k = clockPinName(design_, p);
        // A register whose clock is not a single literal keeps its pairing here. The others need a
        // clock that is forecast or still among the candidates.
        if (!k || inForecast(k) || (n < capacity_ && isClockCandidate(k)))
            return;
        const PinNode *pin = existing(p.pinPair);
        // Reported before the link is cut, since the message needs the partner's name.
        msgSys().msg(5112).putText(p.name).putText(pin ? pin->name : "").putText(k).apply(endMsg);
        unlinkPinPair(i);
    });
}

// Numbers are cleaned and controls merged before the forecast reads them, and the pair checks need
// the finished forecast. The final drop comes last because it looks only at pairs and numbers that
// the checks left standing.
void PairingValidator::run() {
    if (known_)
        checkPreplacedNumbers();
    mergeNodePairs();
    forecastGlobalClocks();
    checkForecastPins();
    forEachValid(design_.pins, [&](uint16_t i, PinNode &p) {
        // The && matters: pins stop at the first call, and for nodes the links are sorted out
        // before either kind of pair is judged.
        if (checkPairLinks(i, p) && validateInputRegisterPair(i, p))
            validateNodePair(i, p);
    });
    exchangeForeignSetReset();
    dropUnclockableInputRegisters();
    // Only the forecast is emptied; the candidate list stays for later calls of isClockCandidate.
    forecast_.clear();
}

} // namespace

void validatePairing(PrepContext &ctx) {
    PairingValidator(ctx).run();
}

// The same message serves both cases. With error false it is lowered to a warning, before the
// message is built, and says that the pairing is discarded. Cutting the link is left to the
// caller.
void reportPairingProblem(const char *nameA, const char *nameB, bool error) {
    MsgSys &m = msgSys();
    if (!error)
        m.overrideSeverity(SEV_WARNING);
    m.msg(5029).putText(nameA).putText(nameB);
    if (!error)
        m.putText("- discard pairing");
    m.apply(endMsg);
}

// Only reports; whether the pair survives is decided by the caller.
void reportGroupConflict(const char *nameA, const char *nameB) {
    msgSys().msg(5044).putText(nameA).putText(nameB).apply(endMsg);
}

// Gives a name only if the clock is one term with one literal. A missing term yields null without
// a report, unlike in clockedBy, and the pointer is the PinNode's own name.
const char *clockPinName(PLAdsgn &design, const PinNode &p) {
    const uint16_t value = p.controls[PinNode::kClock].value;
    if (!isSetValue(value) || value >= design.setCount)
        return nullptr;
    SetView set = setView(design, value);
    if (set.count != 1)
        return nullptr;
    const ProductTerm *term = productTerm(design, set.terms[0]);
    if (!term || term->literalCount != 1 || !term->literals)
        return nullptr;
    const PinNode *k = pinNodeOfSignal(design, literalSignal(term->literals[0]));
    return k ? k->name : nullptr;
}

bool clockedBy(PLAdsgn &design, const char *name, const PinNode &p) {
    const uint16_t value = p.controls[PinNode::kClock].value;
    if (!isSetValue(value) || value >= design.setCount)
        return false;
    SetView set = setView(design, value);
    // Only an empty set is refused, so for a clock of several terms the first one alone decides.
    // clockPinName answers null for such a clock.
    if (set.count == 0)
        return false;
    const ProductTerm *term = productTerm(design, set.terms[0]);
    if (!term) {
        reportBadValue(set.terms[0]);
        return false;
    }
    if (term->literalCount != 1 || !term->literals)
        return false;
    const PinNode *k = pinNodeOfSignal(design, literalSignal(term->literals[0]));
    return k && k->name && name && equalsNoCase(k->name, name);
}

bool pairedRegisterClockedBy(PLAdsgn &design, const char *name, uint8_t block) {
    bool found = false;
    forEachValid(design.pins, [&](uint16_t, PinNode &p) {
        // The block is that of the pin, not of its register, and block 0 accepts every pin.
        if (found || !isPin(p) || (block != 0 && p.block != block) || p.pinPair == kNoIndex)
            return;
        if (design.pins.isValid(p.pinPair))
            found = clockedBy(design, name, design.pins.at(p.pinPair));
    });
    return found;
}

bool needsSynchronousClock(PLAdsgn &design, const char *name, uint8_t block) {
    // A control counts when it is neither absent nor tied to ground.
    auto real = [](const ControlRef &r) { return r.value != ControlRef::kNone && r.value != ControlRef::kGnd; };
    bool found = false;
    forEachValid(design.pins, [&](uint16_t, PinNode &p) {
        if (found || !clockedBy(design, name, p))
            return;
        // The sync flag is enough in any block; the block filter applies only to the second case,
        // where both preset and reset must be in use.
        found = (p.flags & PinNode::kSync) || ((block == 0 || p.block == block) && real(p.controls[PinNode::kPreset]) &&
                                               real(p.controls[PinNode::kReset]));
    });
    return found;
}

// The first match in list order wins. The result is wider than an index, so -1 cannot be mistaken
// for one.
int32_t findPinNodeByName(PLAdsgn &design, const char *name) {
    int32_t found = -1;
    if (!name)
        return found;
    forEachValid(design.pins, [&](uint16_t i, PinNode &p) {
        if (found < 0 && p.name && equalsNoCase(p.name, name))
            found = i;
    });
    return found;
}

bool isClockCandidate(const char *name) {
    const std::vector<ClockCandidate> &candidates = clockCandidates();
    // Cleared and unfilled slots are passed over, and a null name is never a candidate.
    return name && std::any_of(candidates.begin(), candidates.end(),
                               [&](const ClockCandidate &c) { return !c.name.empty() && equalsNoCase(c.name, name); });
}

} // namespace vosk
