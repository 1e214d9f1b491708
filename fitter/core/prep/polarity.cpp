// The polarity conversions of preparation. The input file states polarity
// as declaration marks, column marks and literal complements; the fitter
// wants each reference's polarity bit and an XOR term on every output, so
// these passes rewrite the codes once before typing (normalizePolarity),
// settle XOR and output polarity after pairing (resolveXorAndPolarity) and
// finally fix each literal's complement bit (correctLiteralPolarity).
#include <vector>

#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/prep_util.h"

namespace vosk {
namespace {

using namespace prep;

// 1 -> 0, anything else -> 1.
unsigned flipCode(unsigned code) {
    return code == 1 ? 0 : 1;
}

// 2 -> 0, 0 -> 2, 1 and 3 -> 1.
unsigned normalKind(unsigned kind) {
    return kind == 2 ? 0 : kind == 0 ? 2 : 1;
}

// Passes each literal by reference so that f can rewrite it in place. The walk goes over the term
// table itself, so a term is visited once however many controls use it; a null table or literal
// list is skipped.
template <class F> void forEachLiteral(PLAdsgn &d, F f) {
    for (uint32_t t = 0; t < d.productTermCount && d.productTerms; ++t) {
        ProductTerm &term = d.productTerms[t];
        for (uint16_t l = 0; l < term.literalCount && term.literals; ++l)
            f(term.literals[l]);
    }
}

// Keeps the two constant marks in step with the value, so code that changes a constant goes
// through here; the polarity flag stays as it was.
void setConstant(ControlRef &r, uint16_t value) {
    r.value = value;
    setFlag(r.flags, ControlRef::kVccMark, value == ControlRef::kVcc);
    setFlag(r.flags, ControlRef::kGndMark, value == ControlRef::kGnd);
}

bool isNoneOrGnd(uint16_t v) {
    return v == ControlRef::kNone || v == ControlRef::kGnd;
}

} // namespace

// Not repeatable: a second run would turn codes 0 and 1 back and undo every literal inversion.
void normalizePolarity(PLAdsgn &design) {
    const size_t signalCount = design.signals.isEmpty() ? 0 : size_t(design.signals.lastIndex()) + 1;
    std::vector<uint16_t> visited(signalCount, 0);
    forEachValid(design.pins, [&](uint16_t, PinNode &p) {
        setPolarityCode(p, flipCode(p.polarityCode()));
        setOutputPolarity(p, flipCode(p.outputPolarity()));
        for (uint16_t m = 0; m < p.memberCount && m < PinNode::kMaxMembers; ++m) {
            const uint16_t index = p.members[m];
            if (index >= signalCount || visited[index] || !design.signals.isValid(index))
                continue;
            // A signal can be a member of several PinNodes, and a second conversion would undo the
            // first (kind 0 becomes 2, then 0 again).
            visited[index] = 1;
            Signal &s = design.signals.at(index);
            const unsigned in = normalKind(s.inputKind()), out = normalKind(s.outputKind());
            s.flags = uint8_t((s.flags & ~0x0Fu) | (in << Signal::kInputKindShift) | (out << Signal::kOutputKindShift));
        }
    });
    forEachLiteral(design, [](uint16_t &literal) { literal ^= ProductTerm::kComplemented; });
}

// Runs after resolveXorAndPolarity because the second pass reads the primary polarity bits that it
// may change. A node with a pin pair, no keep flag and a clear primary bit has its literals
// inverted twice, so they end unchanged; with the bit set they are inverted once.
void correctLiteralPolarity(PLAdsgn &design) {
    // Two passes, so a literal that meets both tests is inverted twice.
    forEachLiteral(design, [&](uint16_t &literal) {
        const PinNode *p = pinNodeOfSignal(design, literalSignal(literal));
        if (p && !isPin(*p) && p->pinPair != kNoIndex && !(p->flags & PinNode::kKeepPolarity))
            literal ^= ProductTerm::kComplemented;
    });
    forEachLiteral(design, [&](uint16_t &literal) {
        const PinNode *p = pinNodeOfSignal(design, literalSignal(literal));
        if (!p)
            return;
        if (isPin(*p) ? p->polarityCode() == 0 : !polarityBit(p->controls[PinNode::kPrimary]))
            literal ^= ProductTerm::kComplemented;
    });
}

namespace {

// When the primary's polarity bit equals the pin's code, the XOR value stands, with none becoming
// GND. Otherwise the XOR polarity flag is cleared and a constant is exchanged: bit 1, code 0 and
// XOR GND give VCC. Register type 3 keeps its constant, and an XOR fed by a set changes only in
// its flag.
void resolvePin(PinNode &p) {
    ControlRef &primary = p.controls[PinNode::kPrimary];
    ControlRef &x = p.controls[PinNode::kXor];
    if (unsigned(polarityBit(primary)) == p.polarityCode()) {
        if (x.value == ControlRef::kNone)
            setConstant(x, ControlRef::kGnd);
        x.flags |= ControlRef::kPolarity;
        return;
    }
    x.flags &= uint8_t(~ControlRef::kPolarity);
    const bool tType = p.registerType() == 3;
    // The two tests must stay exclusive, or a GND just turned into VCC would be turned back.
    if (isNoneOrGnd(x.value))
        setConstant(x, tType ? ControlRef::kGnd : ControlRef::kVcc);
    else if (x.value == ControlRef::kVcc)
        setConstant(x, tType ? ControlRef::kVcc : ControlRef::kGnd);
}

void resolveFirstPass(PrepContext &ctx, PinNode &p) {
    ControlRef &primary = p.controls[PinNode::kPrimary];
    ControlRef &x = p.controls[PinNode::kXor];
    PLAdsgn &d = ctx.design;
    if (ctx.foreignInput() && isSetValue(x.value) && isSetValue(primary.value) &&
        setView(d, primary.value).count == 1 && setView(d, x.value).count > 1) {
        // The exchange leaves the larger set on the primary, for example 1 and 4 terms become 4
        // and 1. Flags travel with the references, so the primary's old polarity bit is put back
        // for resolvePin to compare.
        const bool oldPolarity = polarityBit(primary);
        std::swap(primary, x);
        setFlag(primary.flags, ControlRef::kPolarity, oldPolarity);
    }
    if (p.outputPolarity() == 0) {
        if (isNoneOrGnd(x.value))
            setConstant(x, ControlRef::kVcc);
        else if (x.value == ControlRef::kVcc)
            setConstant(x, ControlRef::kGnd);
    }
    // A node that has a node pair keeps an XOR of none here, since resolveNodePair settles it
    // against the partner.
    if (isPin(p))
        resolvePin(p);
    else if (p.pinPair == kNoIndex && p.nodePair == kNoIndex && x.value == ControlRef::kNone)
        setConstant(x, ControlRef::kGnd);
}

void resolveNodePair(PinNode &node, const PinNode &partner) {
    ControlRef &primary = node.controls[PinNode::kPrimary];
    ControlRef &x = node.controls[PinNode::kXor];
    const ControlRef &px = partner.controls[PinNode::kXor];
    if (x.value == ControlRef::kNone)
        setConstant(x, ControlRef::kGnd);
    // Differing XOR values are made equal by taking the partner's and inverting the primary: node
    // GND and partner VCC give VCC and a toggled polarity bit. Register type 3 keeps its own XOR
    // and follows only the partner's XOR polarity flag.
    if (node.registerType() != 3) {
        if (x.value != px.value) {
            primary.flags ^= ControlRef::kPolarity;
            x.value = px.value;
            const uint8_t marks = ControlRef::kVccMark | ControlRef::kGndMark;
            x.flags = uint8_t((x.flags & ~marks) | (px.flags & marks));
            return;
        }
        if (!isSetValue(x.value))
            return;
    }
    if (!polarityBit(px))
        primary.flags ^= ControlRef::kPolarity;
}

} // namespace

void resolveXorAndPolarity(PrepContext &ctx) {
    PLAdsgn &d = ctx.design;
    forEachValid(d.pins, [&](uint16_t, PinNode &p) {
        if (hasRef(p, PinNode::kPrimary))
            resolveFirstPass(ctx, p);
    });
    // A separate walk, because a node reads its partner's XOR value and flag; in a single walk a
    // node with a lower index than its partner would see them unsettled.
    forEachValid(d.pins, [&](uint16_t, PinNode &p) {
        if (isPin(p) || !hasRef(p, PinNode::kPrimary) || p.nodePair == kNoIndex || !d.pins.isValid(p.nodePair))
            return;
        resolveNodePair(p, d.pins.at(p.nodePair));
    });
}

} // namespace vosk
