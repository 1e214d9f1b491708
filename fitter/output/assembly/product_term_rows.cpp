// Product-term rows, clusters and the switch matrix of one block: the input
// lines are connected to the switch matrix, the clusters steered to the
// macrocells that use them, and the rows programmed with the placed
// signals' terms. A fuse value 1 disconnects an input from a row, so an
// untouched row is a product term that is always false.

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/assembly/asm_fuse_form.h"

namespace vosk {

// The values follow the order the message expects: block letter, cell, term, object. They come
// from the current state, so callers must have set curCell, curCode and curIndex.
void asm_fuse_form::reportRow(uint16_t number) {
    msgSys()
        .msg(number)
        .putChar(char('A' + curBlock))
        .putUnsigned(curCell)
        .putUnsigned(curCode)
        .putUnsigned(curIndex)
        .apply(endMsg);
}

void asm_fuse_form::setSwitchMatrix() {
    if (!curInputs)
        return;
    // programRowLiterals() later addresses the array by the same e.line, so line and choice must
    // not change between the two.
    forEachValid(*curInputs, [&](uint16_t, array_input &e) { connectCsm(curBlock, e.line, e.choice); });
}

// The first row of cluster i: groups of pinGroupRows rows, one group per two
// macrocells, behind the group's leading rows.
uint16_t asm_fuse_form::clusterRowOwnerBase(uint16_t i) const {
    // Row 0 is always left out, which lets nextFreeClusterRow() use 0 for "none". With
    // pinGroupRows 12 and base 3, cluster 3 starts at 1 * 12 + 6 + 3 = 21.
    const uint16_t base = uint16_t(1 + (dev().phyPairCount() ? 1 : 0) + (layout.sharedRowA <= 5 ? 1 : 0) +
                                   (layout.sharedRowB <= 5 ? 1 : 0));
    return uint16_t((i / 2) * layout.pinGroupRows + (i % 2 ? layout.pinGroupRows / 2 : 0) + base);
}

// Gives the rows of a cluster to the macrocell the cluster is steered to. All owners are reset
// first, so this must run before any step that marks rows as used or withdrawn.
void asm_fuse_form::setClusterSteering() {
    std::fill(rowTermA.begin(), rowTermA.end(), kNone);
    const uint16_t cells = dev().macrocellsPerBlock();
    for (uint16_t i = 0; i < cells; ++i) {
        const uint16_t e = curMcTable ? (*curMcTable)[i] : kNone;
        if (e < kNone) {
            // The distance is signed: cluster 5 owned by macrocell 3 gives -2, which is allowed
            // when steerBelow() is at least 2. A cluster out of reach is reported and its rows
            // stay without owner.
            const int d = int(e) - int(i);
            if (d + int(dev().steerBelow()) < 0 || d > int(dev().steerAbove())) {
                msgSys().msg(4528).apply(endMsg);
                continue;
            }
            // An owner past the block's last macrocell does not exist.
            if (e >= cells) {
                internalError();
                return;
            }
            setSteering(curBlock, i, int16_t(d));
        }
        // Owners are entered by row, so a macrocell with several clusters finds all their rows by
        // searching for its own number.
        for (uint16_t j = 0; j < layout.ptsPerCell; ++j) {
            const uint16_t row = uint16_t(clusterRowOwnerBase(i) + j);
            if (row < layout.ptRows)
                rowTermA[row] = e;
        }
    }
}

// With clear at 0 the fuses become 1, which disconnects all inputs and makes the row true; a
// nonzero clear connects them all and makes it false.
void asm_fuse_form::fillRow(uint16_t row, uint16_t clear) {
    if (row >= layout.ptRows) {
        internalError();
        return;
    }
    const uint32_t first = arrayFuse(curBlock, row, 0, 0);
    // There are two fuses per input line, one for either phase of the signal.
    const uint32_t n = 2u * dev().csmOutputsPerBlock();
    clear ? clearFuses(first, n) : setFuses(first, n);
}

// Programs a row that can hold a single product term: output enable, shared control, clock,
// set/reset or first row. curCell and curCode must be set before the call.
void asm_fuse_form::programRow(uint16_t row) {
    if (row >= layout.ptRows) {
        internalError();
        return;
    }
    // Owner and term are noted before the constants return, so that a kTermGnd row also counts as
    // occupied although no fuse changes.
    rowTermA[row] = curCell;
    rowTermB[row] = curCode;
    if (curCode == kTermGnd)
        return;
    if (curCode == kTermVcc) {
        fillRow(row, 0);
        return;
    }
    if (curCode == kTermNone) {
        internalError();
        return;
    }
    if (!literalIter.start(curCode))
        return;
    programRowLiterals(row);
    // The first product term is already in the row; a second one has no place here and is
    // reported.
    if (literalIter.nextTerm())
        msgSys().msg(4525).apply(endMsg);
}

// Expects the iterator on the first literal of a product term, as start() or nextTerm() leaves it.
// The row is first made true, then each literal found connects one input and narrows it.
void asm_fuse_form::programRowLiterals(uint16_t row) {
    fillRow(row, 0);
    do {
        const int32_t k = curInputs ? literalIter.findInput(*curInputs) : -1;
        if (k < 0) {
            reportRow(4512);
            return;
        }
        // Clearing the fuse connects the input: column 0 for a literal with bit 15 set, column 1
        // for one without.
        clearFuse(arrayFuse(curBlock, row, (*curInputs)[uint16_t(k)].line, literalIter.isTrue ? 0 : 1));
    } while (literalIter.nextLiteral());
}

// Returns a row that belongs to curCell, has no special use and holds no term yet; 0 means that
// none is left, which is reported.
uint16_t asm_fuse_form::nextFreeClusterRow(uint16_t start) {
    if (curCell >= dev().macrocellsPerBlock() || start >= layout.ptRows)
        return uint16_t(internalError());
    for (uint16_t r = start; r < layout.ptRows; ++r)
        if (rowTermA[r] == curCell && !isSpecialRow(r) && rowTermB[r] == kNone)
            return r;
    reportRow(4511);
    return 0;
}

void asm_fuse_form::placeTermInCluster() {
    if (curCode == kTermNone)
        return;
    // A constant still takes up one row. For kTermGnd it is only marked as used, since an
    // untouched row is already false.
    if (curCode == kTermGnd || curCode == kTermVcc) {
        const uint16_t r = nextFreeClusterRow(0);
        if (r == 0)
            return;
        if (curCode == kTermVcc)
            fillRow(r, 0);
        rowTermA[r] = curCell;
        rowTermB[r] = curCode;
        return;
    }
    if (!literalIter.start(curCode))
        return;
    uint16_t r = 0;
    do {
        // The search goes on behind the last row used, so a term of three product terms with rows
        // 4, 5 and 16 free takes them in that order. If the rows run out, those already programmed
        // stay.
        r = nextFreeClusterRow(uint16_t(r + 1));
        if (r == 0)
            return;
        programRowLiterals(r);
        rowTermA[r] = curCell;
        rowTermB[r] = curCode;
    } while (literalIter.nextTerm());
}

void asm_fuse_form::programFirstRow() {
    programRow(clusterRow(curCell, 0));
    writeCellFuseA(curBlock, curCell, 0);
}

void asm_fuse_form::programClockRow() {
    const uint16_t r = clusterRow(curCell, 1);
    programRow(r);
    // programRow() has made curCell the owner; removing it keeps the clock row out of the
    // macrocell's logic rows. The range test is needed because programRow() returns normally after
    // reporting a bad row.
    if (r < layout.ptRows)
        rowTermA[r] = kNone;
}

void asm_fuse_form::programControlRow() {
    const uint16_t r = clusterRow(curCell, 2);
    programRow(r);
    // The flag now describes the macrocell's own control row instead of the block's shared term A.
    if (curCell < dev().macrocellsPerBlock())
        cell(curBlock, curCell).sharedTermAUsed = curCode != kTermGnd;
    if (r < layout.ptRows)
        rowTermA[r] = kNone;
}

int asm_fuse_form::cellUsesCluster(uint16_t c) const {
    if (!curMcTable)
        return 0;
    for (uint16_t owner : *curMcTable)
        if (owner == c)
            return 1;
    return 0;
}

// Puts a term of one product term into the macrocell's own first row when no cluster is steered to
// it and the row is not needed for an XOR term.
void asm_fuse_form::placeSingleTerm() {
    if (!curObject || !design)
        return;
    curCode = curObject->primaryTerm();
    const controlTerm *term = design->term(curCode);
    if (term && term->ptCount() == 1 && !curObject->hasXorTerm() && !cellUsesCluster(curCell)) {
        if (curObject->xorIsVcc())
            setCellFuseB(curBlock, curCell);
        programFirstRow();
        // Removing the object keeps allocateClusterTerms() from placing the same term again, so
        // this step has to come first.
        removeBlockObject(curIndex);
    }
}

void asm_fuse_form::setXorTerm() {
    if (!curObject || !design)
        return;
    curCode = curObject->xorTerm();
    if (curCode == kTermNone) {
        msgSys().msg(4527).apply(endMsg);
        return;
    }
    if (curCode == kTermVcc) {
        setCellFuseB(curBlock, curCell);
    } else if (curCode != kTermGnd) {
        // The XOR input is a real term, so fuse B follows from the polarity of the parsed pin
        // instead.
        PLAdsgn *parsed = design->design;
        const uint16_t index = curObject->pinNodeIndex();
        if (!parsed || index == kNoIndex || !parsed->pins.isValid(index)) {
            internalError();
        } else {
            const unsigned polarity = parsed->pins.at(index).outputPolarity();
            const registerRec *reg = curObject->macrocell();
            if (curObject->kind() == 9) {
                if (polarity == 0)
                    setCellFuseB(curBlock, curCell);
            } else if (unsigned(curObject->xorPolarity()) != polarity && reg && reg->kind() != 3) {
                setCellFuseB(curBlock, curCell);
            } else if (polarity == 0 && reg && reg->kind() == 3) {
                setCellFuseB(curBlock, curCell);
            }
        }
    }
    if (curObject->hasXorTerm())
        programFirstRow();
}

void asm_fuse_form::allocateClusterTerms() {
    if (blockObjects.isEmpty() || !design)
        return;
    const uint16_t last = blockObjects.lastIndex();
    // The wide counter lets the loop end even when the last index is 65535.
    for (uint32_t i = 0; i <= last; ++i) {
        if (!blockObjects.isValid(uint16_t(i)))
            continue;
        curIndex = uint16_t(i);
        curObject = blockObject(curIndex);
        curRegister = curObject ? curObject->macrocell() : nullptr;
        if (!curRegister || curObject->primaryTerm() == kTermNone) {
            // An object without register or primary term ends the whole pass; the objects after it
            // are not placed.
            msgSys().msg(4526).apply(endMsg);
            return;
        }
        curCell = dev().cellInBlock(curObject->kind() == 9 ? curObject->number() : curRegister->number());
        curCode = curObject->primaryTerm();
        placeTermInCluster();
    }
}

} // namespace vosk
