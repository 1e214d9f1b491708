// Nodes for what a design reads back: an input literal with a register
// suffix (".Q", ".L", ".FB", ...) reads a node of its own, an input-register
// node or a macrocell node paired with the pin, and a registered pin that
// feeds logic gets a buried macrocell node. Product terms are rewritten to
// read the node.
//
// Generated names never clash: when the usual name ("RN_<pin>", "<pin>_L",
// "<pin>_R") is already some pin's or node's, a counter name "RN_<n>_<n>"
// that nobody holds is taken instead. Only an unpaired node that the file
// declared as "RN_<pin>" is taken over as the pin's node, as designers
// write it to name that node themselves.
#include <string>

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/prep_util.h"
#include "fitter/core/reader/suffix_names.h"

namespace vosk {
namespace {

using namespace prep;

constexpr uint16_t kSuffixFb = 11;
constexpr const char *kComLogLine = "                   allowed for combinatorial only.\n";

// Both pair fields must be empty: makeMacrocellPartner overwrites nodePair, which would cut a
// paired node off from the pin it already belongs to.
bool isReusableNode(const PinNode &p) {
    return !isPin(p) && (p.flags & PinNode::kDeclared) && p.pinPair == kNoIndex && p.nodePair == kNoIndex;
}

bool nameTaken(PLAdsgn &d, const std::string &name) {
    return d.pins.find(name.c_str()) != kNoIndex;
}

// "RN_<n>_<n>" with the counter raised until the name is free.
std::string counterName(PLAdsgn &d, uint16_t &counter) {
    // The counter is 16 bits wide and wraps from 65535 to 0, so 65536 tries visit each value once
    // before the search gives up.
    for (uint32_t tries = 0; tries <= 0xFFFF; ++tries) {
        ++counter;
        std::string name = "RN_" + std::to_string(counter) + "_" + std::to_string(counter);
        if (!nameTaken(d, name))
            return name;
    }
    internalError();
    return "RN_";
}

// The usual name when it is free (or names a node to take over), else a
// counter name.
std::string freeName(PLAdsgn &d, const std::string &wanted, bool mayTakeOver, uint16_t &counter) {
    const uint16_t holder = d.pins.find(wanted.c_str());
    if (holder == kNoIndex || (mayTakeOver && isReusableNode(d.pins.at(holder))))
        return wanted;
    return counterName(d, counter);
}

// A new Signal (suffix 0) under a text of its own; its PinNode.
uint16_t newSignal(PLAdsgn &d, const std::string &name) {
    // keepName hands over a text that no other name shares, so a new Signal results even when a
    // declared node of that name is taken over. The result is the Signal's index; callers reach
    // the node through its pinNode.
    return d.signals.findOrAdd(d.pins, keepName(name), 0);
}

void reportCom(bool &reported) {
    if (reported)
        return;
    reported = true;
    msgSys().msg(5534).putText(".COM").apply(endMsg);
    msgSys().logText(kComLogLine);
}

// The pin's register type goes to the node before mergeControls runs. When only the node has a
// primary reference, as a taken-over node may, mergeControls copies the reference and the node's
// type to the pin, and by then that type is the pin's own.
void makeMacrocellPartner(PinNode &pin, uint16_t pinIndex, PinNode &node, uint16_t nodeIndex) {
    node.flags &= uint16_t(~PinNode::kPin);
    setPolarityCode(node, 1);
    setOutputPolarity(node, pin.outputPolarity());
    pin.nodePair = nodeIndex;
    node.nodePair = pinIndex;
    setRegisterType(node, pin.registerType());
    setFlag(node.controls[PinNode::kPrimary].flags, ControlRef::kPolarity,
            polarityBit(pin.controls[PinNode::kPrimary]));
    mergeControls(pin, node);
}

// Suffixed members of a pin go to handlePinMember, which finds or makes the partner node and then
// points the product terms at it; members of a node go to handleNodeMember, and only for foreign
// input. Nodes are added while the walk runs, so handlePinMember takes indexes and fetches its
// references again once the lists may have grown.
class BufferNodes {
public:
    explicit BufferNodes(PrepContext &ctx) : ctx_(ctx), d_(ctx.design) {}

    void run() {
        forEachValid(d_.pins, [&](uint16_t index, PinNode &p) {
            bool comReported = false;
            for (uint16_t m = 0; m < p.memberCount && m < PinNode::kMaxMembers; ++m) {
                const uint16_t s = p.members[m];
                if (d_.signals.isEmpty() || s > d_.signals.lastIndex() || !d_.signals.isValid(s))
                    continue;
                Signal &sig = d_.signals.at(s);
                // Suffix 0 already reads the PinNode itself. The Signals that newSignal makes have
                // suffix 0 too, so a node added during the walk would be passed over here.
                if (sig.inputKind() == 2 || sig.suffix == 0)
                    continue;
                if (isPin(p))
                    handlePinMember(index, s, comReported);
                else if (ctx_.foreignInput())
                    handleNodeMember(p, s, comReported);
            }
        });
    }

private:
    void handleNodeMember(PinNode &node, uint16_t s, bool &comReported) {
        Signal &sig = d_.signals.at(s);
        const std::string_view sfx = suffixName(sig.suffix);
        const bool q = equalsNoCase(sfx, ".Q"), com = equalsNoCase(sfx, ".COM");
        if (!q && !com)
            return;
        sig.suffix = 0; // the literal reads the node itself
        if (!(node.type & PinNode::kForeignPolarity))
            return;
        // Old and new signal are the same, so what remains is the inversion of mode 0: a term that
        // read the node complemented now reads it uncomplemented, and the reverse.
        if (q)
            redirectLiterals(d_, s, s, 0);
        else if (!isCombinatorialOutput(d_, node))
            reportCom(comReported);
    }

    void handlePinMember(uint16_t pinIndex, uint16_t s, bool &comReported) {
        PinNode &pin = d_.pins.at(pinIndex);
        Signal &sig = d_.signals.at(s);
        const std::string_view sfx = suffixName(sig.suffix);
        const bool latch = equalsNoCase(sfx, ".L");
        const bool q = equalsNoCase(sfx, ".Q");
        bool keepLiterals = false;
        // Kind 1 asks for an input-register node, linked through pinPair; kind 2 asks for a
        // macrocell node, linked through nodePair; 0 leaves the suffix alone. A pin can hold one
        // partner of each kind.
        int kind = 0;
        if (latch || equalsNoCase(sfx, ".R")) {
            kind = 1;
        } else if (q || equalsNoCase(sfx, ".X") || equalsNoCase(sfx, ".D") || equalsNoCase(sfx, ".FB")) {
            kind = 2;
        } else if (equalsNoCase(sfx, ".PIN")) {
            // The literals go on reading the pin, now without a suffix, yet a macrocell node is
            // still found or made if a term reads the signal.
            kind = 2;
            sig.suffix = 0;
            keepLiterals = true;
        } else if (equalsNoCase(sfx, ".COM")) {
            kind = 2;
            if (!isCombinatorialOutput(d_, pin))
                reportCom(comReported);
            // The suffix changes even when the pin was just reported or no term reads the signal,
            // because the test for readers comes later.
            sig.suffix = kSuffixFb;
        }
        if (kind == 0 || !isInputLiteral(d_, s))
            return;
        const uint16_t partnerIndex = kind == 1 ? pin.pinPair : pin.nodePair;
        const bool hasPartner = partnerIndex != kNoIndex && d_.pins.isValid(partnerIndex);
        // A later suffix of the same kind reuses the partner: after ".Q" has made "RN_A" for pin
        // A, ".FB" finds nodePair set and its literals go to the same node.
        const uint16_t nodeSignal = hasPartner ? d_.signals.findOrAdd(d_.pins, d_.pins.at(partnerIndex).name, 0)
                                               : newSignal(d_, generatedName(pin, kind, latch));
        const uint16_t nodeIndex = d_.signals.at(nodeSignal).pinNode;
        PinNode &pinRef = d_.pins.at(pinIndex); // the list may have grown
        int mode = 1;
        if (kind == 1) {
            makeInputRegister(pinRef, pinIndex, nodeIndex, nodeSignal, hasPartner, latch ? 4 : 2);
        } else {
            if (!hasPartner) {
                makeMacrocellPartner(pinRef, pinIndex, d_.pins.at(nodeIndex), nodeIndex);
                Signal &ns = d_.signals.at(nodeSignal);
                setFlag(ns.flags, Signal::kPhase, d_.signals.at(s).flags & Signal::kPhase);
            }
            if (q && ctx_.foreignInput() && (pinRef.type & PinNode::kForeignPolarity))
                mode = 0;
        }
        if (!keepLiterals)
            redirectLiterals(d_, s, nodeSignal, mode);
    }

    std::string generatedName(const PinNode &pin, int kind, bool latch) {
        const std::string name = pin.name ? pin.name : "";
        // A pin name of 16 characters can still give "RN_" plus the name, 19 in all; from 17 on a
        // counter name is used.
        if (name.size() >= 17)
            return counterName(d_, ctx_.suffixNameCounter);
        if (kind == 1)
            return freeName(d_, name + (latch ? "_L" : "_R"), false, ctx_.suffixNameCounter);
        return freeName(d_, "RN_" + name, true, ctx_.suffixNameCounter);
    }

    void makeInputRegister(PinNode &pin, uint16_t pinIndex, uint16_t nodeIndex, uint16_t nodeSignal, bool hasPartner,
                           unsigned type) {
        PinNode &node = d_.pins.at(nodeIndex);
        if (!hasPartner)
            node.flags &= uint16_t(~PinNode::kPin);
        // A pin read as ".R" and then as ".L" shows the case: the first call gives the node type
        // 2, the second asks for 4, draws the message and returns below, so type 2 stays.
        if (node.registerType() != 0 && node.registerType() != type)
            msgSys().msg(5533).putText(node.name).apply(endMsg);
        if (hasRef(node, PinNode::kPrimary))
            return;
        setRegisterType(node, type);
        setPolarityCode(node, 1);
        node.controls[PinNode::kPrimary].flags |= ControlRef::kPolarity;
        setOutputPolarity(node, 1);
        d_.signals.at(nodeSignal).flags |= Signal::kPhase;
        pin.pinPair = nodeIndex;
        node.pinPair = pinIndex;
        // Copies are taken because addProductTerm may add to the pin list, after which pin and
        // node may no longer refer to the right place; the last line fetches the node again for
        // the same reason.
        const char *pinName = pin.name;
        // A set complement bit stands for the true form, as the design-source dump shows by
        // writing such a literal without "/". The node's equation is therefore the pin itself.
        const uint8_t complement = 1, pinFlag = 1;
        const uint16_t number = pin.number;
        const uint16_t term = addProductTerm(d_, &pinName, &complement, &number, &pinFlag, 1);
        const uint16_t set = addProductTermSet(ctx_, pinName, term == kNoIndex ? -1 : int32_t(term));
        d_.pins.at(nodeIndex).controls[PinNode::kPrimary].value = set;
    }

    PrepContext &ctx_;
    PLAdsgn &d_;
};

// The first member that the design reads as an input, or none.
uint16_t fedBackMember(PLAdsgn &d, const PinNode &pin) {
    for (uint16_t m = 0; m < pin.memberCount && m < PinNode::kMaxMembers; ++m) {
        const uint16_t s = pin.members[m];
        if (d.signals.isEmpty() || s > d.signals.lastIndex() || !d.signals.isValid(s))
            continue;
        if (d.signals.at(s).inputKind() != 2 && isInputLiteral(d, s))
            return s;
    }
    return kNoIndex;
}

} // namespace

void addBufferNodes(PrepContext &ctx) {
    BufferNodes(ctx).run();
}

// Serves registered pins that have a primary reference and no partner of either kind yet, so a pin
// that addBufferNodes has paired is passed over.
void addBuriedRegisterNodes(PrepContext &ctx) {
    PLAdsgn &d = ctx.design;
    forEachValid(d.pins, [&](uint16_t pinIndex, PinNode &pin) {
        if (!isPin(pin) || !hasRef(pin, PinNode::kPrimary) || pin.pinPair != kNoIndex || pin.nodePair != kNoIndex ||
            (pin.flags & PinNode::kPairingDropped) || !isRegister(pin))
            return;
        const uint16_t fed = fedBackMember(d, pin);
        // A pin without members still gets its node; there are then no literals to redirect.
        if (pin.memberCount > 0 && fed == kNoIndex)
            return;
        // The counter goes up for each pin that gets a node, even when "RN_<pin>" is used. With
        // the counter at 4, a long pin name gives "RN_5_5", or "RN_6_6" when the first is taken
        // and the second free.
        ++ctx.buriedNameCounter;
        const std::string name = pin.name ? pin.name : "";
        std::string nodeName;
        if (name.size() < 37) {
            nodeName = freeName(d, "RN_" + name, true, ctx.buriedNameCounter);
        } else {
            nodeName = "RN_" + std::to_string(ctx.buriedNameCounter) + "_" + std::to_string(ctx.buriedNameCounter);
            if (nameTaken(d, nodeName))
                nodeName = counterName(d, ctx.buriedNameCounter);
        }
        const uint16_t signal = newSignal(d, nodeName);
        const uint16_t nodeIndex = d.signals.at(signal).pinNode;
        PinNode &pinRef = d.pins.at(pinIndex);
        makeMacrocellPartner(pinRef, pinIndex, d.pins.at(nodeIndex), nodeIndex);
        if (fed != kNoIndex) {
            Signal &ns = d.signals.at(signal);
            setFlag(ns.flags, Signal::kPhase, d.signals.at(fed).flags & Signal::kPhase);
            redirectLiterals(d, fed, signal, 1);
        }
    });
}

} // namespace vosk
