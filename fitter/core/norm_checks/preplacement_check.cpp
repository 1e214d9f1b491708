// Preplaced pin and node numbers that the device cannot take are dropped
// (or reported), numbers used twice are reported, and a pin on a dedicated
// input loses what such a pin cannot have: its input register, its
// macrocell, its output enable. One pass over the objects.
#include <vector>

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/check_support.h"
#include "fitter/core/norm_checks/norm_checks.h"

namespace vosk {
namespace {

using namespace normchecks;

constexpr uint16_t kNumberFieldMax = 0x3FF; // the placement record keeps 10 bits

// Holds a use count per pin and node number, which grows as the objects are walked. A number used
// twice is therefore reported at the later objects, not at the first.
class PreplacementCheck {
public:
    explicit PreplacementCheck(logicalDsgn &design) : design_(design), dev_(*design.targetDevice) {
        // Rules 0, 1 and 2 are always on here: stripping dedicated inputs, dropping numbers beyond
        // the device, and reporting double use. Rule 10 needs a known device.
        for (unsigned bit : {0u, 1u, 2u})
            rules_.set(bit);
        if (design.deviceKnown)
            rules_.set(10);
        // With first node number 45 and 64 nodes the bound is 45 - 1 + 64 = 108.
        nodeBound_ = uint16_t(dev_.firstNodeNumber() - 1 + dev_.nodeCount());
        // One extra entry lets the number be the index; entry 0 stays unused because 0 means not
        // placed.
        pinUses_.assign(dev_.pinCount() + 1u, 0);
        nodeUses_.assign(nodeBound_ + 1u, 0);
    }

    void run() {
        forEachObject(design_, [&](uint16_t, placeObj &p) {
            // Has to run before the range checks, which see only the 10 bits that were kept. A
            // declared 1029 would arrive there as 5 and pass for a real pin.
            refuseUnfitNumbers(p);
            if (!p.isPin())
                checkNode(p);
            else
                checkPin(p);
        });
    }

private:
    const std::string &nameOf(uint16_t symbol) { return design_.symbolName(symbol); }
    void message(uint16_t number, const std::string &name) { msgSys().msg(number).putString(name).apply(endMsg); }

    // A declared number beyond the placement record's field would come out
    // cut to another, valid-looking number.
    bool numberFits(uint16_t pinNode) {
        const PinNode *declared = pinNodeAt(design_, pinNode);
        return !declared || declared->number <= kNumberFieldMax;
    }
    void refuseUnfitNumbers(placeObj &p) {
        if (!numberFits(p.pinNodeIndex())) {
            message(5042, nameOf(p.symbol()));
            p.setNumber(0);
        }
        // Registers carry numbers of their own, so they are checked against their own parsed
        // records. An unnamed macrocell has no such link and is skipped.
        for (registerRec *reg : {p.inputReg(), p.macrocell()})
            if (reg && reg->pairLink() != kNoIndex && !numberFits(reg->pairLink())) {
                message(5042, nameOf(reg->symbol()));
                reg->setNumber(0);
            }
    }

    void checkNode(placeObj &p) {
        const uint16_t n = p.number();
        if (n > nodeBound_) {
            if (rules_.test(1)) {
                message(5042, nameOf(p.symbol()));
                p.setNumber(0);
            }
            return;
        }
        if (n == 0)
            return;
        // The count is raised after the comparison, so the second and each later user gets 5074.
        // All of them keep the number. The bound test above keeps the index inside the vector.
        if (nodeUses_[n]++ != 0 && rules_.test(2))
            message(5074, nameOf(p.symbol()));
        if (dev_.isInputRegisterNode(n) && p.oeTerm() != kTermNone && rules_.test(10))
            message(5075, nameOf(p.symbol()));
    }

    void checkPin(placeObj &p) {
        const uint16_t n = p.number();
        if (n > dev_.pinCount()) {
            if (rules_.test(1)) {
                message(5042, nameOf(p.symbol()));
                p.setNumber(0);
            }
        } else if (n != 0) {
            // Counted before the kind check, so a pin that loses its number there still counts as
            // a user of it.
            if (pinUses_[n]++ != 0 && rules_.test(2))
                message(5074, nameOf(p.symbol()));
            checkPinKind(p);
        }
        // The number is read again because the steps above may have set it to 0. The local n would
        // still hold the old one.
        if (p.number() != 0 && dev_.isDedicatedInput(p.number()) && rules_.test(0))
            stripDedicatedInput(p);
    }

    void checkPinKind(placeObj &p) {
        const uint16_t n = p.number();
        const uint16_t type = dev_.pinKind(n);
        // Only pin kind 3 can take an output enable. Returning here keeps the same pin from
        // getting a second message for its kind.
        if (type != 3 && p.oeTerm() != kTermNone) {
            message(5110, nameOf(p.symbol()));
            p.setNumber(0);
            return;
        }
        // The rest concerns pins that have no primary term, which are kinds 1 and 2.
        if (p.kind() != 1 && p.kind() != 2)
            return;
        // On a device whose clock pins are not inputs, an object with use count 0 loses its type 6
        // pin. The loss is reported only when something reads the pin.
        if (!dev_.clockPinsAreInputs() && p.useCount() == 0 && type == 6) {
            p.setNumber(0);
            if (hasFanout(p.fanout()))
                msgSys().msg(5111).apply(endMsg);
        } else if (type != 3 && type != 4 && type != 6) {
            msgSys().msg(5111).apply(endMsg);
            p.setNumber(0);
        }
    }

    void stripDedicatedInput(placeObj &p) {
        const std::string &name = nameOf(p.symbol());
        if (registerRec *reg = p.inputReg()) {
            // The register's name is taken before the release, which gives up the record.
            message(5076, nameOf(reg->symbol()));
            p.releaseInputReg();
        }
        if (p.oeTerm() != kTermNone)
            message(5075, name);
        // The terms are read before the macrocell is released. One cell can give up to three
        // messages, each under the pin's name.
        if (registerRec *cell = p.macrocell()) {
            if (cell->resetTerm() != kTermNone)
                message(5092, name);
            if (cell->setTerm() != kTermNone)
                message(5091, name);
            if (cell->clockTerm() != kTermNone)
                message(5093, name);
            p.releaseMacrocell();
        }
    }

    logicalDsgn &design_;
    const device &dev_;
    ruleFlags rules_;
    uint16_t nodeBound_ = 0; // highest node number of the device
    std::vector<uint16_t> pinUses_;
    std::vector<uint16_t> nodeUses_;
};

} // namespace

void checkPreplacedPinsAndNodes(logicalDsgn &design) {
    heading("Check preplaced pins/nodes\n");
    PreplacementCheck(design).run();
}

} // namespace vosk
