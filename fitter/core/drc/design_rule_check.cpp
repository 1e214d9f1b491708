// The design-rule check. One walk over the placement objects caches what each
// object needs (product terms, clusters, whether its macrocell clock takes a
// product term); the passes then count over that dense table: the device-wide
// totals and control-term sets, the same per block, the limits of each
// signal, and the switch-matrix estimate, which adds up per input signal how
// many blocks it must reach. Each pass is linear in the objects (the block
// pass once per block); the estimate visits every (input, user) pair once.
// Every finding is a numbered message; nothing in the design changes.
#include "fitter/core/drc/design_rule_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "fitter/core/device/device.h"
#include "fitter/core/drc/lister.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"

namespace vosk {

namespace {

// Compares what a design needs with what a device offers and reports each excess as a message.
// runDRC builds one DesignRuleCheck per call, which reads the capacities once and then runs its
// passes in a fixed order. The table in objects_ must be filled first, and the device-wide pass
// also collects the preset/reset pairs that the block pass reads later. Whether the device is
// known selects some limits and decides which checks apply. Blocks count from 1 in this code, with
// 0 for none, but from 0 in the device's accessors. The result is the rise in the error count.
constexpr uint16_t kKindCount = 10; // object kinds 0 to 9
constexpr char kBlockLetters[] = "ABCDEFGHIJKLMNOP";

// Rounds up: 17 over 16 gives 2, 16 over 16 gives 1. A divisor of 0 gives 0, so a resource without
// a limit never raises the maximum in blocksToReach.
uint32_t ceilDiv(uint32_t a, uint32_t b) {
    return b ? (a + b - 1) / b : 0;
}
// Message figures are 16 bits wide; larger counts are shown as 65535 instead of wrapping to a
// small number.
uint16_t u16(uint32_t v) {
    return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF));
}
// The signed form also turns negative figures into 0, which a limit minus 2 can produce on a very
// small device.
uint16_t u16(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF));
}
// Accepts null, so callers can pass a record pointer straight from the object. Only kinds 2 to 4
// count as registers.
bool isRegister(const registerRec *reg) {
    return reg && reg->kind() >= 2 && reg->kind() <= 4;
}
// A preset or reset that takes a term: neither GND nor none.
bool takesTerm(uint16_t t) {
    return t != kTermGnd && t != kTermNone;
}
bool inKinds(uint16_t k, uint16_t low, uint16_t high) {
    return k >= low && k <= high;
}

// The first preset/reset pair a block sees, and how many different pairs it has.
struct PresetResetRecord {
    uint16_t preset = 0;
    uint16_t reset = 0;
    uint16_t count = 0;

    void offer(uint16_t p, uint16_t r) {
        // A pair counts only when both sides take a term; a register with just a preset or just a
        // reset leaves the record alone.
        if (!takesTerm(p) || !takesTerm(r))
            return;
        if (count == 0) {
            preset = p;
            reset = r;
            // The first pair is the reference, and every later offer is compared with it alone.
            count = 1;
        } else if (!((p == preset && r == reset) || (p == reset && r == preset))) {
            // The same two terms swapped count as the same pair: after (5, 6), an offer of (6, 5)
            // changes nothing, while (5, 7) raises the count to 2.
            ++count;
        }
    }
};

// What one placement object needs, taken once.
struct ObjectFigures {
    // Points into the design's object list, which must keep its objects in place while the check
    // runs.
    placeObj *object = nullptr;
    uint16_t kind = 0;
    // Includes the XOR term and a product-term clock, while clusters is worked out from the
    // primary term alone.
    uint32_t productTerms = 0;
    uint32_t clusters = 0;
    bool productTermClock = false; // the macrocell's clock takes a product term
};

class DesignRuleCheck {
public:
    // Keeps references to the design and the device, so both must outlive the check. The
    // capacities are taken once and stay the same for all passes.
    DesignRuleCheck(logicalDsgn &dsgn, const device &dev, bool deviceKnown)
        : dsgn_(dsgn), dev_(dev), known_(deviceKnown), cap_(takeCapacities(dev, deviceKnown)) {}

    void run() {
        // Must come first: every later step reads objects_ and none of them walks the design's
        // list again.
        collectObjects();
        // Fills the totals, the term sets and blockPairs_, so it has to run before both the
        // device-wide and the block checks.
        deviceWidePass();
        deviceWideChecks();
        // Starts at 1 because block 0 means an object without a block; such objects count only in
        // the device-wide and signal checks and the estimate.
        for (uint16_t b = 1; b <= dev_.blockCount(); ++b)
            blockPassAndChecks(b);
        for (const ObjectFigures &f : objects_)
            signalChecks(f);
        switchMatrixEstimate();
    }

private:
    // An index with no term is reported as a bad value and gives null, which termProductTerms then
    // counts as 0 terms.
    const controlTerm *termOf(uint16_t index) {
        const controlTerm *t = dsgn_.term(index);
        if (!t)
            reportBadValue(index);
        return t;
    }
    uint32_t termProductTerms(uint16_t index) {
        const controlTerm *t = termOf(index);
        return t ? t->ptCount() : 0;
    }
    const std::string &nameOf(const placeObj &p) { return dsgn_.symbolName(p.symbol()); }
    const std::string &registerName(const placeObj &p, const registerRec &reg) {
        // A register without a name of its own is reported under its object's name.
        return reg.symbol() == kSymbolNoName ? nameOf(p) : dsgn_.symbolName(reg.symbol());
    }
    // The macrocell's node number: a node's own number, else the record's.
    uint16_t macrocellNumber(const placeObj &p) const { return p.isPin() ? p.macrocell()->number() : p.number(); }

    void collectObjects();
    void deviceWidePass();
    void addControlTerms(const ObjectFigures &f);
    uint16_t presetResetBlock(const placeObj &p) const;
    void deviceWideChecks();
    void blockPassAndChecks(uint16_t b);
    void blockPinCheck(uint16_t b, const std::array<uint32_t, kKindCount> &pins);
    void blockClockPolarityCheck(uint16_t b);
    void signalChecks(const ObjectFigures &f);
    void productTermCheck(const ObjectFigures &f);
    void registerChecks(const ObjectFigures &f);
    void switchMatrixEstimate();
    uint32_t blocksToReach(const std::vector<uint16_t> &users);

    logicalDsgn &dsgn_;
    const device &dev_;
    bool known_;
    DrcCapacities cap_;
    std::vector<ObjectFigures> objects_;
    // Leaves out global signals when clock pins are inputs, whereas pinCount_ keeps them; the two
    // therefore feed different checks.
    std::array<uint32_t, kKindCount> kindCount_{};
    std::array<uint32_t, kKindCount> pinCount_{};
    uint32_t globals_ = 0;
    uint32_t productTerms_ = 0;
    uint32_t clusters_ = 0;
    // Holds term and polarity pairs, so one term used with both polarities counts twice.
    lister presets_;
    lister resets_;
    // Entry 0 stays unused, since objects without a known block are not offered.
    std::array<PresetResetRecord, 64> blockPairs_{}; // indexed by the 6-bit block
};

// Turns per-block figures into device totals. pairsPerBlock and clockTermProductTerms are not set
// here and keep what DrcCapacities gives them.
DrcCapacities takeCapacitiesOf(const device &dev, bool known) {
    DrcCapacities c;
    const uint32_t blocks = dev.blockCount();
    // Widened to 32 bits before adding or multiplying, so the totals cannot be cut to 16 bits.
    c.inputs = uint32_t(dev.dedicatedInputCount()) + dev.ioPinCount();
    c.macrocells = uint32_t(dev.macrocellsPerBlock()) * blocks;
    // Number of extra places each global signal opens in the device-wide pin check.
    c.inputMultiplier = dev.clockPinsAreInputs() ? 2 : 1;
    c.productTerms = uint32_t(dev.cellsPerBlock()) * dev.ptsPerCluster() * blocks;
    c.clustersPerBlock = dev.cellsPerBlock();
    c.clusters = c.clustersPerBlock * blocks;
    c.ioPinsPerBlock = dev.ioPinsPerBlock();
    c.macrocellsPerBlock = dev.macrocellsPerBlock();
    c.blockInputs = dev.csmOutputsPerBlock();
    c.deviceBlockInputs = c.blockInputs * blocks;
    // The most product terms one signal can gather: 4 clusters in reach with 5 terms each would
    // give 20.
    c.signalProductTerms = uint32_t(dev.clusterReach()) * dev.ptsPerCluster();
    c.blockPresetTerms = dev.presetTermsPerBlock();
    c.blockResetTerms = dev.resetTermsPerBlock();
    c.blockOeTerms = dev.oeTermsPerBlock();
    c.clockPins = dev.clockPinCounts();
    // A known device is limited by its macrocells, one preset each; otherwise by the preset terms
    // of all blocks together. Resets follow the same rule.
    c.presetTerms = known ? c.macrocells : c.blockPresetTerms * blocks;
    c.resetTerms = known ? c.macrocells : c.blockResetTerms * blocks;
    return c;
}

} // namespace

DrcCapacities takeCapacities(const device &dev, bool deviceKnown) {
    return takeCapacitiesOf(dev, deviceKnown);
}

namespace {

void DesignRuleCheck::collectObjects() {
    placeObjList &list = dsgn_.placeObjList;
    // Leaves early so that lastIndex and firstValid are asked only of a list that has entries.
    if (list.isEmpty())
        return;
    const uint16_t last = list.lastIndex();
    const uint32_t perCluster = dev_.ptsPerCluster();
    // The list can have gaps, so the walk moves from one valid index to the next instead of
    // counting.
    for (uint16_t i = list.firstValid(); i != SegArray0::kNone;) {
        ObjectFigures f;
        f.object = &list[i];
        const placeObj &p = *f.object;
        f.kind = p.kind();
        const uint32_t primary = termProductTerms(p.primaryTerm());
        // A cluster serves ptsPerCluster terms; one term needs none, since it
        // is the macrocell's own.
        f.clusters = primary <= 1 ? 0 : (perCluster ? (primary - 1) / perCluster : 0) + 1;
        // Stays false on a device that is not known, so the clock's two extra terms are never
        // added there.
        f.productTermClock = known_ && isRegister(p.macrocell()) && dsgn_.macrocellClockKind(p) == 2;
        // Two terms are added for a product-term clock; productTermCheck takes them off again when
        // it reports.
        f.productTerms = primary + (p.hasXorTerm() ? 1 : 0) + (f.productTermClock ? 2 : 0);
        objects_.push_back(f);
        // The last index is tested before stepping, so nextValid is never asked to search beyond
        // it.
        i = i == last ? SegArray0::kNone : list.nextValid(uint16_t(i + 1));
    }
}

// Block of the per-block preset/reset record: the object's, else that of
// the macrocell's node; 0 when neither is known.
uint16_t DesignRuleCheck::presetResetBlock(const placeObj &p) const {
    if (p.block() != 0)
        return p.block();
    // For a pin this reads the number from the macrocell record, so the caller must have made sure
    // there is one, as addControlTerms does.
    const uint16_t n = macrocellNumber(p);
    if (n == 0)
        return 0;
    // The device numbers blocks from 0, hence the + 1 to match object block numbers.
    if (dev_.isMacrocellNode(n))
        return uint16_t(dev_.blockOfNode(n) + 1);
    if (dev_.isInputRegisterNode(n))
        return uint16_t(dev_.blockOfInputRegister(n) + 1);
    return 0;
}

void DesignRuleCheck::addControlTerms(const ObjectFigures &f) {
    const placeObj &p = *f.object;
    // Both records are looked at, since an object may have an input register as well as a
    // macrocell register.
    for (const registerRec *reg : {p.inputReg(), p.macrocell()}) {
        if (!isRegister(reg))
            continue;
        // Only "none" is left out: a GND preset still enters the set, unlike in the block pairs
        // below.
        if (reg->setTerm() != kTermNone)
            presets_.addPair(reg->setTerm(), reg->setPolarity());
        if (reg->resetTerm() != kTermNone)
            resets_.addPair(reg->resetTerm(), reg->resetPolarity());
    }
    // Block pairs come from macrocell registers only; input registers do not take part.
    if (isRegister(p.macrocell())) {
        const uint16_t b = presetResetBlock(p);
        if (b != 0)
            blockPairs_[b].offer(p.macrocell()->setTerm(), p.macrocell()->resetTerm());
    }
}

void DesignRuleCheck::deviceWidePass() {
    const bool clockPinsAreInputs = dev_.clockPinsAreInputs();
    for (const ObjectFigures &f : objects_) {
        // Any reason at all makes the signal global; it is counted once however many reasons it
        // has.
        const bool global = f.object->globalReasons() != 0;
        if (global)
            ++globals_;
        // A global clock on a device whose clock pins are inputs takes a
        // clock pin, not one of the input places counted here.
        if (f.kind < kKindCount && !(global && clockPinsAreInputs))
            ++kindCount_[f.kind];
        // Kinds 1 to 8 count as pins and kinds 3 to 9 as macrocells, so 3 to 8 count as both and 9
        // needs no pin.
        if (inKinds(f.kind, 1, 8))
            ++pinCount_[f.kind];
        if (inKinds(f.kind, 3, 9)) {
            productTerms_ += f.productTerms;
            clusters_ += f.clusters;
        }
        addControlTerms(f);
    }
}

void DesignRuleCheck::deviceWideChecks() {
    MsgSys &m = msgSys();
    const auto &k = kindCount_;
    uint32_t inputKinds = k[1] + k[3] + k[4] + k[5] + k[6];
    // Kinds 2, 7 and 8 use input registers, so they count only where the device has them.
    if (dev_.hasInputRegisters())
        inputKinds += k[2] + k[7] + k[8];
    if (inputKinds > cap_.inputs)
        m.msg(5500).putUnsigned(u16(inputKinds)).putUnsigned(u16(cap_.inputs)).apply(endMsg);
    const uint32_t macrocellKinds = k[3] + k[4] + k[5] + k[6] + k[7] + k[8] + k[9];
    if (macrocellKinds > cap_.macrocells)
        m.msg(5502).putUnsigned(u16(macrocellKinds)).putUnsigned(u16(cap_.macrocells)).apply(endMsg);
    uint32_t pins = 0;
    for (uint16_t kind = 1; kind <= 8; ++kind)
        pins += pinCount_[kind];
    // Globals are included in the pin count, so they are given places here: with 64 inputs, 3
    // globals and a multiplier of 2, up to 70 pins pass.
    const uint32_t clockPlaces = cap_.inputMultiplier * globals_;
    // The message subtracts the clock places again, which cannot go below zero because the test
    // has just shown pins to be larger.
    if (pins > cap_.inputs + clockPlaces)
        m.msg(5503).putUnsigned(u16(pins - clockPlaces)).putUnsigned(u16(cap_.inputs)).apply(endMsg);
    if (clusters_ > cap_.clusters)
        m.msg(5538).putUnsigned(u16(clusters_)).putUnsigned(u16(cap_.clusters)).apply(endMsg);
    if (productTerms_ > cap_.productTerms)
        m.msg(5505).putUnsigned(u16(productTerms_)).putUnsigned(u16(cap_.productTerms)).apply(endMsg);
    if (presets_.count() > cap_.presetTerms)
        m.msg(5506).putUnsigned(presets_.count()).putUnsigned(u16(cap_.presetTerms)).apply(endMsg);
    if (resets_.count() > cap_.resetTerms)
        m.msg(5507).putUnsigned(resets_.count()).putUnsigned(u16(cap_.resetTerms)).apply(endMsg);
    // Only for a device that is not known: every object with a clock class is held against the
    // clock pins.
    if (!known_) {
        uint32_t clocks = 0;
        for (const ObjectFigures &f : objects_)
            clocks += f.object->clockClass() != 0;
        if (clocks > cap_.clockPins)
            m.msg(5501).apply(endMsg);
    }
}

void DesignRuleCheck::blockPinCheck(uint16_t b, const std::array<uint32_t, kKindCount> &pins) {
    // Kinds that need a pin but no input register; the others are added below according to the
    // device.
    uint32_t need = pins[1] + pins[3] + pins[4] + pins[5] + pins[6];
    for (uint16_t kind : {2, 7, 8}) {
        if (dev_.hasInputRegisters())
            need += pins[kind];
        else if (pins[kind] != 0)
            internalError(); // an input-register kind on a device without input registers
    }
    if (need > cap_.ioPinsPerBlock)
        msgSys()
            .msg(5511)
            .putChar(kBlockLetters[b - 1])
            .putUnsigned(u16(need))
            .putUnsigned(u16(cap_.ioPinsPerBlock))
            .apply(endMsg);
}

void DesignRuleCheck::blockPassAndChecks(uint16_t b) {
    std::array<uint32_t, kKindCount> pins{};
    uint32_t macrocells = 0, clusters = 0;
    lister inputs;
    for (const ObjectFigures &f : objects_) {
        // Each block rescans the whole table, so objects_ needs no sorting by block.
        if (f.object->block() != b)
            continue;
        if (inKinds(f.kind, 1, 8))
            ++pins[f.kind];
        if (inKinds(f.kind, 3, 9)) {
            ++macrocells;
            clusters += f.clusters;
        }
        // The lister keeps each signal once, so an input shared by several objects in the block
        // takes a single block input.
        if (const indexArray *in = f.object->inputs())
            for (uint16_t i = 0; i < in->count; ++i)
                inputs.addValue(in->items[i]);
    }
    MsgSys &m = msgSys();
    const char letter = kBlockLetters[b - 1];
    blockPinCheck(b, pins);
    if (macrocells > cap_.macrocellsPerBlock)
        m.msg(5512)
            .putChar(letter)
            .putUnsigned(u16(macrocells))
            .putUnsigned(u16(cap_.macrocellsPerBlock))
            .apply(endMsg);
    if (clusters > cap_.clustersPerBlock)
        m.msg(5513).putChar(letter).putUnsigned(u16(clusters)).putUnsigned(u16(cap_.clustersPerBlock)).apply(endMsg);
    if (inputs.count() > cap_.blockInputs)
        m.msg(5510).putChar(letter).putUnsigned(inputs.count()).putUnsigned(u16(cap_.blockInputs)).apply(endMsg);
    // The pairs were gathered in the device-wide pass, which may place an object by its
    // macrocell's node even when its own block is 0.
    if (known_ && blockPairs_[b].count > cap_.pairsPerBlock)
        m.msg(5529).putChar(letter).putUnsigned(u16(cap_.pairsPerBlock)).apply(endMsg);
    if (!known_)
        blockClockPolarityCheck(b);
}

// Devices without the known flag: a block cannot take one clock term with
// both polarities.
void DesignRuleCheck::blockClockPolarityCheck(uint16_t b) {
    lister clocks;
    for (const ObjectFigures &f : objects_) {
        const registerRec *mc = f.object->macrocell();
        if (f.object->block() == b && isRegister(mc) && mc->clockTerm() > kTermNone)
            clocks.addPair(mc->clockTerm(), mc->clockPolarity());
    }
    lister terms;
    for (uint16_t k = 1; k <= clocks.count(); ++k)
        if (!terms.addValue(clocks.pairFirstAt(k))) {
            msgSys().msg(5526).apply(endMsg);
            // One message per block is enough, however many clocks conflict.
            return;
        }
}

void DesignRuleCheck::productTermCheck(const ObjectFigures &f) {
    // Signed 64-bit, so that limit - 2 cannot wrap round when the limit is below 2.
    const int64_t limit = cap_.signalProductTerms;
    const int64_t terms = f.productTerms;
    if (terms <= limit)
        return;
    const std::string &name = nameOf(*f.object);
    // The clock's two terms come off both figures: with a limit of 20 and 21 terms in all, the
    // message shows 19 against 18.
    if (f.productTermClock)
        msgSys().msg(5528).putUnsigned(u16(terms - 2)).putString(name).putUnsigned(u16(limit - 2)).apply(endMsg);
    else
        msgSys().msg(5517).putUnsigned(u16(terms)).putString(name).putUnsigned(u16(limit)).apply(endMsg);
}

void DesignRuleCheck::signalChecks(const ObjectFigures &f) {
    const placeObj &p = *f.object;
    MsgSys &m = msgSys();
    const uint16_t n = p.number();
    // Concerns pins already assigned to a pure clock pin: where clock pins are not inputs, such a
    // signal may not feed logic, so any fanout is reported.
    if (!dev_.clockPinsAreInputs() && p.isPin() && n != 0 && dev_.isClockPin(n) && !dev_.isDedicatedInput(n) &&
        p.fanout() && p.fanout()->count != 0)
        m.msg(5532).putString(nameOf(p)).putUnsigned(n).apply(endMsg);
    // An object without an input list counts as having no inputs.
    const uint16_t inputs = p.inputs() ? p.inputs()->count : 0;
    if (inputs > cap_.blockInputs)
        m.msg(5524).putString(nameOf(p)).putUnsigned(inputs).putUnsigned(u16(cap_.blockInputs)).apply(endMsg);
    productTermCheck(f);
    registerChecks(f);
}

void DesignRuleCheck::registerChecks(const ObjectFigures &f) {
    const placeObj &p = *f.object;
    const registerRec *ir = p.inputReg();
    const registerRec *mc = p.macrocell();
    MsgSys &m = msgSys();
    for (const registerRec *reg : {ir, mc})
        if (reg && reg->setTerm() == reg->resetTerm() && takesTerm(reg->setTerm()))
            m.msg(5522).putString(registerName(p, *reg)).apply(endMsg);
    // Everything below, including the clock-term limit, applies to known devices only.
    if (!known_)
        return;
    // For an input register even a GND preset or reset is reported, since only "none" passes.
    if (ir && (ir->setTerm() != kTermNone || ir->resetTerm() != kTermNone))
        m.msg(5523).putString(registerName(p, *ir)).apply(endMsg);
    if (ir && ir->kind() == 3)
        m.msg(5530).putString(registerName(p, *ir)).apply(endMsg);
    if (mc) {
        const std::string &name = registerName(p, *mc);
        const bool presetAndReset = takesTerm(mc->setTerm()) && takesTerm(mc->resetTerm());
        // The product-term clock is tested first, so a register that is also asynchronous gets
        // only message 5516.
        if (presetAndReset && f.productTermClock)
            m.msg(5516).putString(name).apply(endMsg);
        else if (presetAndReset && mc->isAsync())
            m.msg(5117).putString(name).apply(endMsg);
        // An asynchronous macrocell has two terms fewer to use; signed, so a tiny limit goes
        // negative instead of becoming huge.
        const int64_t asyncLimit = int64_t(cap_.signalProductTerms) - 2;
        if (mc->isAsync() && int64_t(f.productTerms) > asyncLimit)
            m.msg(5118).putString(name).putUnsigned(u16(f.productTerms)).putUnsigned(u16(asyncLimit)).apply(endMsg);
        // A macrocell register must not sit on an input-register node; 0 means no node is assigned
        // yet.
        const uint16_t n = macrocellNumber(p);
        if (n != 0 && dev_.isInputRegisterNode(n))
            m.msg(5531).putString(name).putUnsigned(n).apply(endMsg);
    }
    for (const registerRec *reg : {ir, mc}) {
        if (!reg)
            continue;
        // The size of the clock term itself, checked for the input register and the macrocell
        // separately.
        const uint32_t clockTerms = termProductTerms(reg->clockTerm());
        if (clockTerms > cap_.clockTermProductTerms)
            m.msg(5521)
                .putUnsigned(u16(clockTerms))
                .putString(registerName(p, *reg))
                .putUnsigned(u16(cap_.clockTermProductTerms))
                .apply(endMsg);
    }
}

// Blocks that an input must reach so that its users fit: by their clusters,
// their pins, and the distinct preset, reset and output-enable terms they
// bring. A per-block limit of 0 sets no bound.
uint32_t DesignRuleCheck::blocksToReach(const std::vector<uint16_t> &users) {
    // Clusters and pins add up per user, while control terms go into listers because users in one
    // block can share them.
    uint32_t clusters = 0, pins = 0;
    lister presets, resets, enables;
    for (uint16_t u : users) {
        const ObjectFigures &f = objects_[u];
        const placeObj &p = *f.object;
        if (inKinds(f.kind, 3, 9))
            clusters += f.clusters;
        if (inKinds(f.kind, 3, 8))
            ++pins;
        for (const registerRec *reg : {p.inputReg(), p.macrocell()}) {
            if (!isRegister(reg))
                continue;
            if (reg->setTerm() != kTermNone)
                presets.addPair(reg->setTerm(), reg->setPolarity());
            if (reg->resetTerm() != kTermNone)
                resets.addPair(reg->resetTerm(), reg->resetPolarity());
        }
        if (p.oeTerm() != kTermNone)
            enables.addPair(p.oeTerm(), p.oePolarity());
    }
    // A block supplies all these resources at once, so the scarcest one decides: 20 clusters at 16
    // per block need 2 blocks, 17 pins at 8 per block need 3, and the result is 3.
    return std::max({ceilDiv(clusters, cap_.clustersPerBlock), ceilDiv(pins, cap_.ioPinsPerBlock),
                     ceilDiv(presets.count(), cap_.blockPresetTerms), ceilDiv(resets.count(), cap_.blockResetTerms),
                     ceilDiv(enables.count(), cap_.blockOeTerms)});
}

void DesignRuleCheck::switchMatrixEstimate() {
    // Every input symbol in first-seen order, with the objects (positions in
    // objects_, ascending) whose input lists hold it.
    lister symbols;
    std::vector<std::vector<uint16_t>> users;
    // Gives direct access from a symbol to its user list, so no search is needed for each input.
    std::vector<uint16_t> entryOfSymbol; // symbol -> entry + 1, 0 = not seen
    for (uint16_t o = 0; o < objects_.size(); ++o) {
        const indexArray *in = objects_[o].object->inputs();
        for (uint16_t i = 0; in && i < in->count; ++i) {
            const uint16_t s = in->items[i];
            // True only for a symbol not seen before, which keeps users and symbols the same
            // length.
            if (symbols.addValue(s)) {
                users.emplace_back();
                // Grows only when a larger symbol number appears; the new entries start at 0.
                if (entryOfSymbol.size() <= s)
                    entryOfSymbol.resize(size_t(s) + 1, 0);
                // The count already includes the new symbol, so it is the entry's position + 1,
                // and the lookup below takes the 1 off.
                entryOfSymbol[s] = symbols.count();
            }
            std::vector<uint16_t> &list = users[entryOfSymbol[s] - 1];
            // Objects arrive in ascending order, so comparing with the last entry is enough to
            // list an object once even if its inputs repeat a symbol.
            if (list.empty() || list.back() != o)
                list.push_back(o);
        }
    }
    // Each signal takes one block input in every block it must reach, so the sum is compared with
    // the block inputs of the whole device.
    uint32_t total = 0;
    for (const std::vector<uint16_t> &list : users)
        total += blocksToReach(list);
    if (total > cap_.deviceBlockInputs)
        msgSys().msg(5525).apply(endMsg);
}

} // namespace

// Returns how many errors this run added, not the total held by the message system.
int runDRC(logicalDsgn &dsgn, const device &dev, bool deviceKnown) {
    // A null stream flushes all open output streams, so earlier output is written before the check
    // starts.
    std::fflush(nullptr);
    MsgSys &m = msgSys();
    // Read before the trap below, so whatever that adds to the error count is part of the result.
    const uint16_t errorsBefore = m.errorCount();
    // An unknown device raises the trap, but if that returns the check still runs with the limits
    // for unknown devices.
    if (!deviceKnown)
        internalError();
    DesignRuleCheck(dsgn, dev, deviceKnown).run();
    m.logText("\n*** End of DRC. \n\n");
    return m.errorCount() - errorsBefore;
}

} // namespace vosk
