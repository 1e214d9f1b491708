// Pins and nodes that nothing uses are discarded, together with registers
// that feed nothing. Removing an object can leave what only it fed unused,
// so the passes repeat while a pass removed something in one of the cases
// that can cause that; each pass drops at least one object or ends, so the
// passes end after at most one per object. Then the discarded and idle
// declarations are listed.
#include <string>
#include <vector>

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/check_support.h"
#include "fitter/core/norm_checks/norm_checks.h"

namespace vosk {
namespace {

using namespace normchecks;

constexpr size_t kReportLineLimit = 60;

// Objects are judged by their fan-out lists. Removing one takes its index out of the lists that
// name it, which can leave their owners without readers for the next pass. The marks go into the
// parsed records, which outlive the objects, and the final report reads them from there.
class UnreferencedCheck {
public:
    explicit UnreferencedCheck(logicalDsgn &design) : design_(design) {}

    void run() {
        // Must come before the first pass, while the fan-out lists are still complete.
        collectHolders();
        do {
            removedAgain_ = false;
            forEachObject(design_, [&](uint16_t index, placeObj &p) { checkObject(index, p); });
            // From the second pass on, 5072 is held back. The objects it names stay in the design
            // and would otherwise be reported again in each pass.
            firstPass_ = false;
        } while (removedAgain_);
        if (!design_.design || design_.design->pins.isEmpty())
            return;
        // 5071 serves two lists: without an argument for idle nodes, with "- discarded" for those
        // dropped.
        if (idleNodes_ != 0)
            report(5071, nullptr, false, PinNode::kIdle);
        if (discardedPins_ != 0)
            report(5073, "- discarded ", true, PinNode::kDiscarded);
        if (discardedNodes_ != 0)
            report(5071, "- discarded ", false, PinNode::kDiscarded);
    }

private:
    const std::string &nameOf(uint16_t symbol) { return design_.symbolName(symbol); }
    void unusedWithFanout(uint16_t symbol) {
        if (firstPass_)
            msgSys().msg(5072).putString(nameOf(symbol)).apply(endMsg);
    }

    void markDiscarded(uint16_t pinNode) {
        if (PinNode *record = pinNodeAt(design_, pinNode))
            record->flags |= PinNode::kDiscarded;
    }

    // The register must exist. Its link to the parsed record is read before the release, since the
    // record is given up there.
    void dropRegister(placeObj &p, bool inputRegister) {
        registerRec *reg = inputRegister ? p.inputReg() : p.macrocell();
        markDiscarded(reg->pairLink());
        if (inputRegister)
            p.releaseInputReg();
        else
            p.releaseMacrocell();
        ++discardedNodes_;
    }

    static void removeFrom(registerRec *reg, uint16_t index) {
        if (reg && indexArrayHolds(reg->fanout(), index))
            reg->setFanout(without(*reg->fanout(), index));
    }
    // The list without the index; null once it is empty.
    static indexArray *without(const indexArray &list, uint16_t index) {
        // The shortened list is a new array. Removing 7 from {3, 7, 9} gives {3, 9}; removing 7
        // from {7} gives null, which hasFanout reads as unused.
        std::vector<uint16_t> kept;
        for (uint16_t i = 0; i < list.count; ++i)
            if (list.items[i] != index)
                kept.push_back(list.items[i]);
        if (kept.empty())
            return nullptr;
        indexArray *shorter = newIndexArray();
        setIndexItems(*shorter, kept.data(), uint16_t(kept.size()));
        return shorter;
    }

    // For every object, the objects whose fan-out lists (their own or their
    // registers') name it. Lists only shrink during the check, so this is
    // taken once and each use still looks at the list itself; removing an
    // object then touches only its holders, not every object.
    void collectHolders() {
        // One entry per index up to the last object, so an object's index finds its holders
        // directly.
        holders_.assign(design_.placeObjList.isEmpty() ? 0 : size_t(design_.placeObjList.lastIndex()) + 1, {});
        forEachObject(design_, [&](uint16_t q, placeObj &p) {
            for (const indexArray *list : {p.fanout(), p.inputReg() ? p.inputReg()->fanout() : nullptr,
                                           p.macrocell() ? p.macrocell()->fanout() : nullptr}) {
                for (uint16_t i = 0; list && list->items && i < list->count; ++i) {
                    const uint16_t held = list->items[i];
                    // Comparing with the last entry is enough to avoid duplicates, because the
                    // three lists of one object are walked in a row. If object 4 names 9 in its
                    // own list and in its macrocell's, holders_[9] gets 4 once. An index beyond
                    // the list is ignored.
                    if (held < holders_.size() && (holders_[held].empty() || holders_[held].back() != q))
                        holders_[held].push_back(q);
                }
            }
        });
    }

    // Deletes the object and everything that refers to it by index. With again set, a further pass
    // follows. The caller must not touch p or its registers afterwards.
    void removeObject(uint16_t index, placeObj &p, bool again) {
        ++(p.isPin() ? discardedPins_ : discardedNodes_);
        // The marks are set before the deletion because they need the links kept in the object and
        // its registers.
        markDiscarded(p.pinNodeIndex());
        for (registerRec *reg : {p.inputReg(), p.macrocell()})
            if (reg)
                markDiscarded(reg->pairLink());
        design_.placeObjList.deleteElement(index);
        // Joined with the old value, so that a removal that asks for no further pass does not
        // cancel an earlier request.
        removedAgain_ = removedAgain_ || again;
        if (index >= holders_.size())
            return;
        for (uint16_t qi : holders_[index]) {
            // A holder may have been removed since the holders were collected. An object that fed
            // itself also appears among its own holders and is already gone here.
            if (!design_.placeObjList.isValid(qi))
                continue;
            placeObj &q = design_.placeObjList[qi];
            if (indexArrayHolds(q.fanout(), index))
                q.setFanout(without(*q.fanout(), index));
            removeFrom(q.inputReg(), index);
            removeFrom(q.macrocell(), index);
        }
    }

    // Control terms hold symbols and not object indexes, so the search is by symbol. It visits
    // each object's registers, which is why checkPin asks for it last, after the cheap conditions.
    bool anyClockTermHolds(uint16_t symbol) {
        bool found = false;
        forEachObject(design_, [&](uint16_t, placeObj &q) {
            for (const registerRec *reg : {q.inputReg(), q.macrocell()}) {
                const controlTerm *term = reg ? design_.term(reg->clockTerm()) : nullptr;
                found = found || (term && indexArrayHolds(&term->signals(), symbol));
            }
        });
        return found;
    }

    void checkObject(uint16_t index, placeObj &p) {
        registerRec *cell = p.macrocell();
        // An unnamed macrocell does not count as used, even if it has a fan-out list.
        const bool cellUsed = cell && hasFanout(cell->fanout()) && cell->symbol() != kSymbolNoName;
        // An object of kind 0 that is no clock goes, unless its named macrocell still feeds
        // something. Then it stays and 5072 names the macrocell.
        if (p.kind() == 0 && p.clockClass() == 0) {
            if (cellUsed)
                unusedWithFanout(cell->symbol());
            else
                removeObject(index, p, true);
        } else if (p.isPin()) {
            checkPin(index, p);
        } else {
            checkNode(index, p);
        }
    }

    void checkPin(uint16_t index, placeObj &p) {
        const uint16_t k = p.kind(), c = p.clockClass();
        const bool used = hasFanout(p.fanout());
        registerRec *cell = p.macrocell();
        const bool cellUsed = cell && hasFanout(cell->fanout()) && cell->symbol() != kSymbolNoName;
        // A pin marked as global clock has no fan-out when it serves only as a clock, so the clock
        // terms are searched before it is dropped. This removal asks for no further pass.
        if ((k == 0 || k == 1) && !used && c == 1 && !anyClockTermHolds(p.symbol())) {
            removeObject(index, p, false);
        } else if (k == 1 && !used && c == 0) {
            // Issued before the removal, which ends the macrocell. Unlike an object of kind 0, the
            // pin goes even though its macrocell has readers.
            if (cellUsed)
                unusedWithFanout(cell->symbol());
            removeObject(index, p, true);
        } else if (k == 2 && (c == 0 || (p.inputReg() && hasFanout(p.inputReg()->fanout())))) {
            // A clock pin of kind 2 comes here only if its input register feeds something.
            // Otherwise the general rule drops the register and keeps the pin.
            checkInputRegisterPin(index, p);
        } else {
            generalRule(p);
        }
    }

    void checkInputRegisterPin(uint16_t index, placeObj &p) {
        if (registerRec *cell = p.macrocell()) {
            if (!hasFanout(cell->fanout()))
                dropRegister(p, false);
            else if (cell->symbol() != kSymbolNoName)
                unusedWithFanout(cell->symbol());
        }
        registerRec *reg = p.inputReg();
        if (reg && hasFanout(reg->fanout())) {
            if (reg->kind() == 0)
                unusedWithFanout(reg->symbol());
        } else if (p.clockClass() == 0) {
            if (!hasFanout(p.fanout())) {
                // removeObject marks the register's record but counts only the object, so the
                // register is counted here.
                if (reg)
                    ++discardedNodes_;
                removeObject(index, p, true);
            } else {
                if (reg)
                    dropRegister(p, true);
                // Without its register the pin is a plain input. Kind 1 is also what
                // buildInputReferences looks for later.
                p.setKind(1);
            }
        }
    }

    // Drops or renames registers but keeps the object, and asks for no further pass.
    void generalRule(placeObj &p) {
        if (registerRec *reg = p.inputReg()) {
            if (!hasFanout(reg->fanout()))
                dropRegister(p, true);
            else if (reg->kind() == 0)
                unusedWithFanout(reg->symbol());
        }
        registerRec *cell = p.macrocell();
        if (!cell || hasFanout(cell->fanout()) || cell->symbol() == kSymbolNoName)
            return;
        const bool hasEquation = p.primaryTerm() != kTermNone;
        // A numbered macrocell that feeds nothing goes if it has no equation. With one it stays
        // and is only marked idle; testing the mark first keeps repeated passes from counting it
        // again.
        if (cell->number() != 0) {
            if (!hasEquation) {
                dropRegister(p, false);
            } else if (PinNode *record = pinNodeAt(design_, cell->pairLink());
                       record && !(record->flags & PinNode::kIdle)) {
                record->flags |= PinNode::kIdle;
                ++idleNodes_;
            }
        } else if (cell->clocksRegister() == 0) {
            if (!hasEquation) {
                dropRegister(p, false);
            } else {
                // The equation still needs the macrocell, so it loses only its name. Later passes
                // leave at the unnamed test above, so it is counted once.
                markDiscarded(cell->pairLink());
                cell->setSymbol(kSymbolNoName);
                ++discardedNodes_;
            }
        }
    }

    void checkNode(uint16_t index, placeObj &p) {
        const bool used = hasFanout(p.fanout());
        // A node without an equation that others still read is kept and reported. With an equation
        // but no readers it goes, unless it is a clock.
        if (p.primaryTerm() == kTermNone) {
            if (!used)
                removeObject(index, p, true);
            else
                unusedWithFanout(p.symbol());
        } else if (!used && p.clockClass() == 0) {
            removeObject(index, p, true);
        }
    }

    // The declared pins or nodes that carry the mark, as lines of names that
    // break after 60 characters; the report's message heads the first line.
    void report(uint16_t number, const char *argument, bool pins, uint16_t mark) {
        PinNodeList &list = design_.design->pins;
        std::string line;
        bool headed = false;
        // The message is issued just before the first line, so a mark that no declared, named
        // record carries prints nothing, even if its counter is above 0.
        auto flush = [&] {
            line += "\n";
            if (!headed) {
                MsgSys &msg = msgSys().msg(number);
                if (argument)
                    msg.putText(argument);
                msg.apply(endMsg);
                headed = true;
            }
            msgSys().logText(line);
            line.clear();
        };
        // The wider counter lets the loop end even if the last index is the largest 16-bit value.
        for (uint32_t i = 0; i <= list.lastIndex(); ++i) {
            if (!list.isValid(uint16_t(i)))
                continue;
            const PinNode &record = list.at(uint16_t(i));
            const bool isPin = record.flags & PinNode::kPin;
            if (!(record.flags & PinNode::kDeclared) || isPin != pins || !(record.flags & mark) || !record.name)
                continue;
            line += std::string(record.name) + " ";
            // Tested after the name is added, so names are never split and a line can exceed 60. A
            // line of 58 characters plus "ABC " reaches 62 and is written.
            if (line.size() > kReportLineLimit)
                flush();
        }
        // Empty if the last name has just completed a line, so no blank line follows.
        if (!line.empty())
            flush();
    }

    logicalDsgn &design_;
    std::vector<std::vector<uint16_t>> holders_;
    bool firstPass_ = true;
    bool removedAgain_ = false;
    // The three counters only decide which reports are tried; the names come from the marks.
    uint16_t idleNodes_ = 0;
    uint16_t discardedPins_ = 0;
    uint16_t discardedNodes_ = 0;
};

} // namespace

void checkUnreferencedPinsAndNodes(logicalDsgn &design) {
    heading("Check unreferenced pins/nodes\n");
    UnreferencedCheck(design).run();
}

} // namespace vosk
