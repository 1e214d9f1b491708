// Macrocell clocks, controls, polarity and I/O cells of the current block
// and placement object: the block's clock generator and shared control
// terms, each macrocell's clock choice, whether it needs individual product-
// term controls, how set and reset connect, the output-enable term, the I/O
// cell's feedback and input register, and the macrocell's link to its pin.

#include <cstdio>

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/assembly/control_term_pin.h"

namespace vosk {

namespace {

// Codes 1 and 2 are the ones with which blockClockIndex() offers a clock pin at polarity 1, so
// this is the same test for users of the default clock.
bool oneOrTwo(uint16_t code) {
    return code == 1 || code == 2;
}

} // namespace

// The four codes go out in pairs, 0 with 1 and 2 with 3, matching the pairs from which
// blockClockIndex() works out its line numbers.
void asm_fuse_form::setBlockClockFuses() {
    if (!curClockUse)
        return;
    const BlockClockUse &use = *curClockUse;
    setBlockClocks(curBlock, 0, uint16_t(use[0]), 1, uint16_t(use[1]));
    setBlockClocks(curBlock, 2, uint16_t(use[2]), 3, uint16_t(use[3]));
}

// Stores the block's two shared set/reset terms and programs their rows. checkSharedSetReset() and
// chooseSetResetPolarity() compare against the stored terms, so this has to run before them.
void asm_fuse_form::setSharedControls() {
    uint16_t terms[2] = {0, 0};
    for (int k = 0; k < 2 && curClockUse; ++k) {
        terms[k] = uint16_t((*curClockUse)[kSharedTermSlot + k]);
        // A constant-true shared term is reported but kept. An absent one becomes kTermGnd,
        // because programRow() treats kTermNone as an internal error while kTermGnd leaves the row
        // untouched and so false.
        if (terms[k] == kTermVcc)
            msgSys().msg(4538).apply(endMsg);
        else if (terms[k] == kTermNone)
            terms[k] = kTermGnd;
    }
    sharedTermA = terms[0];
    sharedTermB = terms[1];
    // The shared rows belong to no object and no macrocell. With kNone as owner,
    // nextFreeClusterRow() cannot take them for a macrocell's logic.
    curIndex = kNone;
    curCode = sharedTermA, curCell = kNone;
    programRow(layout.sharedRowA);
    curCode = sharedTermB, curCell = kNone;
    programRow(layout.sharedRowB);
    // These are the block-wide values; programControlRow() later replaces the first flag for a
    // macrocell that has its own control row, so the order matters.
    for (uint16_t c = 0; c < dev().macrocellsPerBlock(); ++c) {
        cell(curBlock, c).sharedTermAUsed = sharedTermA != kTermGnd;
        cell(curBlock, c).sharedTermBUsed = sharedTermB != kTermGnd;
    }
}

// Each pair of clock pins feeds two block clock lines: a pin reaches the line
// of its own parity with polarity 1 and the other line with polarity 0.
uint16_t asm_fuse_form::blockClockIndex(uint16_t pin, uint16_t polarity) {
    if (polarity > 1)
        return uint16_t(internalError() + kNone);
    const uint16_t c = dev().clockPinIndex(pin);
    if (c > 3)
        return uint16_t(internalError() + kNone);
    // A clock pin without a global clock object is no error here; callers compare the result with
    // blockClockCount() and look for another way or report it.
    if (globalClockObject[c] == -1)
        return kNone;
    // The use code tells which polarities the block takes from this pin: 1 both, 2 only polarity
    // 1, 3 only polarity 0, and other codes neither.
    const uint16_t u = curClockUse ? uint16_t((*curClockUse)[c]) : 0;
    const bool offered = polarity == 0 ? (u == 1 || u == 3) : (u == 1 || u == 2);
    if (!offered)
        return kNone;
    return uint16_t(2 * (c / 2) + (1 - polarity + c % 2) % 2);
}

// Pins count from 1; 0 stands for "no pin", which is also what controlTermPin() returns when it
// finds none.
bool asm_fuse_form::isDevicePin(uint16_t n) const {
    return n != 0 && n <= dev().pinCount();
}

// Results 0 to 2 are written as the feedback choice, 3 and kNoResult leave the I/O cell as it is,
// and other values are internal errors.
void asm_fuse_form::setPinFeedback() {
    const uint16_t v = curObject->resultIndex();
    if (v == 3 || v == prep_dat::kNoResult)
        return;
    if (v > 3) {
        internalError();
        return;
    }
    const uint16_t n = curObject->number();
    // An object of kind 9 is numbered by macrocell node, so its position comes from cellInBlock();
    // the others are numbered by pin and use ioPinPosition(). The last argument of setIoFeedback()
    // tells the two cases apart.
    if (curObject->kind() == 9) {
        if (dev().ioCellsPerPin() == 2)
            return;
        if (!dev().isMacrocellNode(n)) {
            internalError();
            return;
        }
        setIoFeedback(curBlock, dev().cellInBlock(n), v, 1);
        return;
    }
    if (!isDevicePin(n) || !dev().isIoPin(n))
        return;
    setIoFeedback(curBlock, dev().ioPinPosition(n), v, 0);
}

// Handles the register behind a pin object, which setPinFeedback() does not look at. Here result 0
// is skipped as well, so a choice written for the pin is not overwritten by it.
void asm_fuse_form::setNodeFeedback() {
    if (curObject->kind() == 9 || dev().ioCellsPerPin() > 1 || !curRegister)
        return;
    const uint16_t v = curRegister->resultIndex();
    if (v == 0 || v == 3 || v == prep_dat::kNoResult)
        return;
    if (v > 3 || !dev().isMacrocellNode(curRegister->number())) {
        internalError();
        return;
    }
    setIoFeedback(curBlock, dev().cellInBlock(curRegister->number()), v, 1);
}

void asm_fuse_form::setInputRegister() {
    const registerRec *reg = curObject->inputReg();
    if (!dev().hasInputRegisters() || !reg)
        return;
    const uint16_t n = curObject->number();
    if (!isDevicePin(n) || !dev().isIoPin(n)) {
        internalError();
        return;
    }
    const uint16_t p = dev().ioPinPosition(n);
    setInputRegKind(curBlock, p, reg->kind());
    // The register's polarity is only a starting value: controlTermPin() inverts workWord when the
    // clock literal has its complement bit clear, and blockClockIndex() needs the value after
    // that.
    workWord = reg->clockPolarity();
    if (reg->clockTerm() == kTermNone) {
        if (workWord == 0 || defaultClock == 0)
            msgSys().msg(4524).apply(endMsg);
        else
            setInputRegClock(curBlock, p, 0, 1);
        return;
    }
    const uint16_t pin = controlTermPin(*design, workWord, reg->clockTerm());
    if (pin == 0 || !dev().isClockPin(pin)) {
        msgSys().msg(4518).apply(endMsg);
        return;
    }
    const uint16_t k = blockClockIndex(pin, workWord);
    // The pin is a clock pin, but this block does not take it at the needed polarity.
    if (k >= dev().blockClockCount()) {
        msgSys().msg(4552).apply(endMsg);
        return;
    }
    setInputRegClock(curBlock, p, k, 1);
}

// Finds the I/O pin and its enable term, then programs the output-enable row of that pin's
// position.
void asm_fuse_form::setOutputEnable() {
    uint16_t pin;
    if (curObject->kind() == 9) {
        // For kind 9 the pin is found through the linked macrocell record; number 0 means there is
        // no pin to enable. The output is then enabled permanently with kTermVcc.
        pin = curObject->macrocell() ? curObject->macrocell()->number() : 0;
        if (pin == 0)
            return;
        if (!isDevicePin(pin) || !dev().isIoPin(pin)) {
            internalError();
            return;
        }
        curCode = kTermVcc;
    } else {
        pin = curObject->number();
        if (!isDevicePin(pin) || !dev().isIoPin(pin)) {
            // A pin that is not an I/O pin has no output-enable row, so it is an error only if the
            // design gives it an enable term.
            if (curObject->oeTerm() != kTermNone)
                msgSys().msg(4521).apply(endMsg);
            return;
        }
        // With kTermGnd the row stays untouched and therefore false, so the output of these kinds
        // stays off.
        if (curObject->kind() == 1 || curObject->kind() == 2) {
            curCode = kTermGnd;
        } else {
            curCode = curObject->oeTerm();
            if (curCode == kTermNone) {
                internalError();
                return;
            }
        }
    }
    // From here curCell is the position of the I/O pin, not that of the macrocell; callers must
    // not rely on its earlier value.
    curCell = dev().ioPinPosition(pin);
    const uint16_t r = oeRow(curCell);
    rowTermA[r] = curCell;
    rowTermB[r] = curCode;
    programRow(r);
}

// Raises the flag when the two shared terms cannot serve this register's set and reset. It never
// clears the flag, so the results of several checks add up.
void asm_fuse_form::checkSharedSetReset(uint16_t &individual) {
    const uint16_t s = curRegister->setTerm(), r = curRegister->resetTerm();
    auto shared = [&](uint16_t t) { return t == sharedTermA || t == sharedTermB; };
    if (s == kTermNone && r == kTermNone)
        return;
    if (s == kTermNone || r == kTermNone) {
        if (!shared(s == kTermNone ? r : s))
            individual = 1;
        return;
    }
    // With both present, they must be the two shared terms, in either order. If A is term 7 and B
    // is term 12, set 12 with reset 7 passes, while set 12 with reset 9 needs individual control.
    if (!((s == sharedTermA && r == sharedTermB) || (r == sharedTermA && s == sharedTermB)))
        individual = 1;
}

// Raises the flag when the register's clock cannot come over one of the block clock lines.
void asm_fuse_form::checkBlockClock(uint16_t &individual) {
    workWord = curRegister->clockPolarity();
    curCode = curRegister->clockTerm();
    if (curCode == kTermNone) {
        // Clock kind 1 without a term means the default clock, which is usable only if the block
        // takes clock pin 0 at polarity 1.
        if (design->clockKind(*curRegister) == 1 &&
            !(defaultClock == 1 && curClockUse && oneOrTwo(uint16_t((*curClockUse)[0]))))
            individual = 1;
        return;
    }
    const controlTerm *term = design->term(curCode);
    // Block lines carry single pins, so a constant or a term of several signals needs a
    // product-term row.
    if (!term || term->signals().count > 1 || curCode == kTermGnd || curCode == kTermVcc) {
        individual = 1;
        return;
    }
    const uint16_t pin = controlTermPin(*design, workWord, curCode);
    if (pin == 0 || !dev().isClockPin(pin) || blockClockIndex(pin, workWord) >= dev().blockClockCount())
        individual = 1;
}

// Decides on individual control and stores it in the register, where chooseCellClock() and
// chooseSetResetPolarity() read it; it has to run before both.
void asm_fuse_form::checkIndividualControl() {
    uint16_t individual = 0;
    if (curRegister->propertyBits() & prep_dat::kAsync) {
        individual = 1;
    } else {
        if (curRegister->kind() != 0 && curRegister->kind() != 1) {
            checkSharedSetReset(individual);
            checkBlockClock(individual);
        }
        // A register that must be synchronous is reported by name, but the flag is still stored as
        // computed.
        if ((curRegister->propertyBits() & prep_dat::kSync) && individual)
            msgSys().msg(4562).putString(design->symbolName(curRegister->symbol())).apply(endMsg);
    }
    curRegister->setIndividualControl(individual);
    if (individual) {
        clearCellFuseC(curBlock, curCell);
        // Takes the clock row away from the cluster so that nextFreeClusterRow() does not give it
        // to logic. This must follow setClusterSteering(), which resets the row owners, and
        // precede allocateClusterTerms().
        rowTermA[clusterRow(curCell, 1)] = kNone;
    }
}

// cellUse goes from 0 (free) to 1 (taken), and to 2 once the macrocell is routed to a pin.
void asm_fuse_form::linkCellToPin() {
    const bool node = curObject->kind() == 9;
    CellState &c = cell(curBlock, curCell);
    if (c.cellUse != 0)
        msgSys().msg(4537).putUnsigned(node ? curObject->number() : curRegister->number()).apply(endMsg);
    c.cellUse = 1;
    // For kind 9 the object holds the node number and the register the pin number; for the others
    // it is the other way round. A pin number of 0 leaves the macrocell taken but without a pin.
    const uint16_t pin = node ? curRegister->number() : curObject->number();
    if (pin == 0)
        return;
    if (!isDevicePin(pin) || !dev().isIoPin(pin)) {
        internalError();
        return;
    }
    const uint16_t p = dev().ioPinPosition(pin);
    // pinUse is kept in the record at the pin's position p, which need not be the macrocell's own
    // record.
    if (cell(curBlock, p).pinUse != 0)
        msgSys().msg(4536).putUnsigned(p).apply(endMsg);
    cell(curBlock, p).pinUse = 2;
    c.cellUse = 2;
    setOutputRoute(curBlock, curCell, p);
}

// A pin whose clock takes a product term is reported once per block.
void asm_fuse_form::reportClockPin(uint16_t pin, bool clockPin) {
    // addOnce() also returns nonzero when the list is full, so further pins then go unreported.
    if (addOnce(reportedClockPins.data(), uint16_t(reportedClockPins.size()), pin) != 0)
        return;
    char text[160];
    std::snprintf(text, sizeof text,
                  clockPin ? "in block %c. Clock is %s (Pin %d). " : "in block %c. Clock is %s (Pin %d).",
                  char('A' + curBlock), pinSignalName(*design, pin).c_str(), pin);
    textBuffer = text;
    const uint16_t number = clockPin && !dev().clockPinsAreInputs() ? 5100 : 5088;
    msgSys().msg(number).putString(textBuffer).apply(endMsg);
}

void asm_fuse_form::programTermClock() {
    programClockRow();
    // The choice is 2 or 3 by the register's own polarity. The value controlTermPin() may have
    // inverted in workWord must not be used, since the programmed row already reflects the
    // literal's complement bit.
    setCellClock(curBlock, curCell, uint16_t(2 + (curRegister->clockPolarity() ? 1 : 0)), 0);
    cell(curBlock, curCell).clockChoice = 0;
}

// Tries a block clock line first and falls back to the product-term clock only for registers with
// individual control; without it, a clock that no line can carry is reported.
void asm_fuse_form::chooseCellClock() {
    const uint16_t kind = curRegister->kind();
    const bool combinatorial = kind == 0 || kind == 1;
    const bool individual = curRegister->individualControl() != 0;
    curCode = curRegister->clockTerm();
    if (curCode == kTermNone) {
        if (design->clockKind(*curRegister) == 1) {
            if (!curRegister->clockPolarity() || defaultClock == 0 || !curClockUse ||
                !oneOrTwo(uint16_t((*curClockUse)[0])))
                msgSys().msg(4524).apply(endMsg);
            else if (combinatorial)
                msgSys().msg(4542).apply(endMsg);
            else
                setCellClock(curBlock, curCell, 0, 1);
        } else if (!combinatorial) {
            msgSys().msg(4520).apply(endMsg);
        }
        return;
    }
    if (combinatorial) {
        msgSys().msg(4542).apply(endMsg);
        return;
    }
    workWord = curRegister->clockPolarity();
    const uint16_t pin = controlTermPin(*design, workWord, curCode);
    // No single pin carries the clock, so only the macrocell's own clock row can form it.
    if (pin == 0 || !isDevicePin(pin)) {
        if (!individual)
            msgSys().msg(4516).apply(endMsg);
        else
            programTermClock();
        return;
    }
    if (!dev().isClockPin(pin)) {
        if (!individual) {
            msgSys().msg(4516).apply(endMsg);
            return;
        }
        reportClockPin(pin, false);
        programTermClock();
        return;
    }
    const uint16_t k = blockClockIndex(pin, workWord);
    if (k >= dev().blockClockCount() && !individual) {
        msgSys().msg(4516).apply(endMsg);
    } else if (k > 1 && individual) {
        reportClockPin(pin, true);
        programTermClock();
    } else {
        setCellClock(curBlock, curCell, k, 1);
    }
}

// The local f collects whether fuse D is set. Before the final inversion, true means reset on the
// individual row or on shared term A, false means set there.
void asm_fuse_form::chooseSetResetPolarity() {
    uint16_t s = curRegister->setTerm(), r = curRegister->resetTerm();
    bool f = false;
    if (curRegister->individualControl()) {
        // Only one row is available for individual control, so one of set and reset must be
        // constant false or absent; the other goes into the row.
        if (s == kTermGnd || r == kTermGnd) {
            if (s == kTermGnd)
                curCode = r, f = true;
            if (r == kTermGnd)
                curCode = s, f = false;
        } else if (s == kTermNone || r == kTermNone) {
            if (s == kTermNone)
                curCode = r, f = true;
            else
                curCode = s, f = false;
        } else {
            msgSys().msg(4515).apply(endMsg);
            return;
        }
        // If neither is really used, the branches above may leave either value in f; this settles
        // on a false row with f true.
        if (curCode == kTermGnd || curCode == kTermNone)
            curCode = kTermGnd, f = true;
        programControlRow();
    } else {
        const uint16_t a = sharedTermA, b = sharedTermB;
        // With set on B and reset on A, f is true; with set on A and reset on B it is false. One
        // term alone follows the same assignment, and a term that is neither shared one is
        // reported.
        if (s == kTermNone && r == kTermNone) {
            f = true;
        } else if (s == kTermNone) {
            if (r == a)
                f = true;
            else if (r == b)
                f = false;
            else
                return void(msgSys().msg(4514).apply(endMsg));
        } else if (r == kTermNone) {
            if (s == a)
                f = false;
            else if (s == b)
                f = true;
            else
                return void(msgSys().msg(4514).apply(endMsg));
        } else if (r == a && s == b) {
            f = true;
        } else if (r == b && s == a) {
            f = false;
        } else {
            return void(msgSys().msg(4514).apply(endMsg));
        }
        if (a == kTermGnd && b == kTermGnd)
            f = true;
    }
    const bool compatible = design->design && design->design->options.setResetCompatible();
    // The set-reset-compatible option or register kind 3 swaps the two roles, but only for a
    // non-kind-9 object with xorPolarity clear. This has to come last, since it inverts the
    // finished choice.
    if ((compatible || curRegister->kind() == 3) && !curObject->xorPolarity() && curObject->kind() != 9)
        f = !f;
    if (f)
        setCellFuseD(curBlock, curCell);
}

} // namespace vosk
