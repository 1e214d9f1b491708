// Pin rows and macrocell rows: the records from which the signal summary and
// the per-block tables print every signal. A row joins an engine signal copy
// with the device's pin and node numbering, the normalized design's
// placement object and, after a complete fit, the fuse form's cell state.
#include <algorithm>
#include <deque>

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/report/report.h"

namespace vosk {

// Text of the Type column. The partner node matters only for OUT_SIG and the output enable only
// for the three IO types; other types depend on the type alone.
const char *pinTypeText(int type, int oeTerm, int inode) {
    switch (type) {
    case OUT_SIG:
        return inode < 0 ? "output" : "i/o pin";
    case INPUT_SIG:
        return "input";
    case CLOCK_SIG:
        return "clock";
    case INTR_SIG:
        return "opair";
    case IO_SIG:
    case IO_NDfdbk:
    case IO_PNfdbk:
        switch (oeTerm) {
        case 0:
            return "input";
        case 1:
            return "output";
        case 2:
            return "???";
        default:
            return "i/o pin";
        }
    case R_INP_SIG:
        return "ipair";
    case CLK_INP_SIG:
        return "clk/inp";
    default:
        return "..";
    }
}

// A kind outside 1 to 4 prints a dot. That includes the 0 which buildLookups records for an object
// without a macrocell.
const char *registerKindLetter(int kind) {
    switch (kind) {
    case 1:
        return "C";
    case 2:
        return "D";
    case 3:
        return "T";
    case 4:
        return "L";
    default:
        return ".";
    }
}

// Looks an index up in the tables made by buildLookups. An index past their end, or one that no
// object carries, gives an empty reference, so callers test ref.object before using it.
REPORT::DesignRef REPORT::designIndexOf(uint16_t designIndex) const {
    if (designIndex >= objectOfPinNode_.size() || !objectOfPinNode_[designIndex])
        return {};
    return {objectOfPinNode_[designIndex], kindOfPinNode_[designIndex]};
}

// One character per block: the block's letter where the signal has fanout, a dash elsewhere. If
// the letters run from A, a fanout of {1, 0, 3, 0} on four blocks gives "A-C-". Blocks beyond the
// end of the fanout list count as having none.
std::string REPORT::fanoutLetters(const ReportSignal &s) const {
    std::string letters(size_t(blockCount), '-');
    for (int b = 0; b < blockCount; ++b)
        if (size_t(b) < s.fanout.size() && s.fanout[size_t(b)] != 0)
            letters[size_t(b)] = blockLetter(b);
    return letters;
}

// Positions run through the macrocells first and then the input registers. With 16 macrocells per
// block, position 5 gives the block letter and "5", while position 18 gives the letter and "ir-2".
// A signal on no cell gets the letter and a question mark, whatever its position.
std::string REPORT::cellLocation(int block, int position, bool placed) const {
    std::string text(1, blockLetter(block));
    if (!placed) {
        text += '?';
        return text;
    }
    if (position >= cellsPerBlock) {
        text += "ir-";
        position -= cellsPerBlock;
    }
    appendNumber(text, position);
    return text;
}

// Fills everything but row.block, which is left to the caller.
void REPORT::fillPinRow(PinRow &row, int signal) {
    const FitView &fit = *in.fit;
    const ReportSignal &s = (*signals)[size_t(signal)];
    // The engine counts pins from 0 and the report from 1. A signal on no pin has -1 there and so
    // gets 0 here, which the summary prints as "?".
    row.pin = int16_t(fit.pinOfSignal(signal) + 1);
    row.onode = int16_t(fit.nodeOfSignal(signal));
    // Stays -1 without an input partner; pinTypeText uses this to tell "output" from "i/o pin".
    row.inode = s.inputPartner >= 0 ? int16_t(fit.nodeOfSignal(s.inputPartner)) : -1;
    row.name = s.name;
    row.ptCount = s.ptCount;
    row.type = s.type;
    const DesignRef ref = designIndexOf(s.designIndex);
    row.oeTerm = ref.object ? int16_t(ref.object->oeTerm()) : 2;
    row.fanout = fanoutLetters(s);
}

// A row per pin of the block, then one per pin signal on no pin.
std::vector<PinRow> REPORT::collectPinRows(int block) {
    // The leading rows stand for the block's own pins in the order of pinsOfBlock_. A pin without
    // a signal keeps an empty name, and the signal summary passes over such rows.
    std::vector<PinRow> rows(static_cast<size_t>(ioPinsPerBlock));
    for (PinRow &row : rows)
        row.block = int16_t(block);
    const std::vector<uint16_t> &blockPins = pinsOfBlock_[size_t(block)];
    for (size_t i = 0; i < blockPins.size() && i < rows.size(); ++i)
        rows[i].pin = int16_t(blockPins[i]);

    // Counts the signals that need a pin, placed or not, before any row is filled.
    int n = 0;
    for (const int k : signalsOfBlock_[size_t(block)])
        n += needsIoPin((*signals)[size_t(k)]);
    // With more pin signals than pins, the block's rows go back with pin numbers but no names, so
    // none of its pin signals reach the summary from here.
    if (n > ioPinsPerBlock) {
        msgSys()
            .msg(9001)
            .putChar(blockLetter(block))
            .putUnsigned(uint16_t(n))
            .putUnsigned(uint16_t(ioPinsPerBlock))
            .apply(endMsg);
        return rows;
    }
    for (size_t i = 0; i < blockPins.size() && i < rows.size(); ++i) {
        // Pin numbers start at 1 and the pin table at 0. An entry is used only if it is a valid
        // signal index; a negative one means that no signal sits on the pin.
        const size_t at = size_t(blockPins[i]) - 1;
        if (at < pins->size() && (*pins)[at] >= 0 && size_t((*pins)[at]) < signals->size())
            fillPinRow(rows[i], (*pins)[at]);
    }
    // Never more of them than the block has pins (n above).
    for (const int k : signalsOfBlock_[size_t(block)])
        if (needsIoPin((*signals)[size_t(k)]) && in.fit->pinOfSignal(k) == -1) {
            // The reference is used at once because the next emplace_back may move the rows.
            PinRow &row = rows.emplace_back();
            row.block = int16_t(block);
            fillPinRow(row, k);
        }
    return rows;
}

// row.block and row.placed must be set before the call when fuse state is wanted, since the
// decoding below depends on both. The first half comes from the signal and its placement object,
// the second from the fuse form.
void REPORT::fillCellRow(CellRow &row, int signal) {
    const FitView &fit = *in.fit;
    const device &dev = *in.dev;
    const ReportSignal &s = (*signals)[size_t(signal)];
    const int node = fit.nodeOfSignal(signal);
    row.node = int16_t(node);
    row.signal = int16_t(signal);
    row.pin = int16_t(fit.pinOfSignal(signal) + 1);
    row.name = s.name;
    const DesignRef ref = designIndexOf(s.designIndex);
    row.registerKind = ref.registerKind;
    row.ptCount = s.ptCount;
    row.clockMode = s.mode;
    // Without a placement object the polarity is taken as 1.
    row.polarity = ref.object ? int16_t(ref.object->xorPolarity()) : 1;
    row.fanout = fanoutLetters(s);
    // The fuse form's state exists only for a cell the signal sits on.
    if (type != 5 || !row.placed || row.block < 0 || node < 2)
        return;
    const bool inputRegister = dev.isInputRegisterNode(uint16_t(node));
    if (!inputRegister && !dev.isMacrocellNode(uint16_t(node)))
        return;
    const int position = inputRegister ? dev.inputRegisterPosition(uint16_t(node)) : dev.cellInBlock(uint16_t(node));
    // States are numbered through all blocks: with 16 cells per block, cell 5 of block 2 is state
    // 37. An input register is looked up by its own position, without the offset that
    // collectCellRows adds for its row, so it shares a state word with the macrocell of the same
    // position.
    const uint32_t state = fit.cellState(position + cellsPerBlock * row.block);
    // An input register uses bits 6 to 9 of the word for its clock; the macrocell's clock lies in
    // bits 2 to 5.
    if (inputRegister) {
        row.clockSel = int16_t((state >> 6) & 0xF);
        return;
    }
    // For example, state 0x1040E has 2 in its low two bits, 3 in bits 2 to 5, and bits 10 and 16
    // set. That gives clockSel 3 and xorSel 1, then setSel 2 and resetSel 0 in case 2 below.
    row.clockSel = int16_t((state >> 2) & 0xF);
    row.xorSel = int16_t((state >> 10) & 1);
    const bool bit16 = state & (1u << 16), bit17 = state & (1u << 17);
    // The low two bits decide what bits 16 and 17 mean. Cases 3 and 2 use both bits, with set and
    // reset exchanged. Case 1 has only a reset and case 0 only a set, both controlled by bit 16,
    // and bit 17 is ignored. A selector of 0 means that its bit is clear or that the case has no
    // such control.
    switch (state & 3) {
    case 3:
        row.setSel = bit17 ? 3 : 0;
        row.resetSel = bit16 ? 2 : 0;
        break;
    case 2:
        row.setSel = bit16 ? 2 : 0;
        row.resetSel = bit17 ? 3 : 0;
        break;
    case 1:
        row.setSel = 0;
        row.resetSel = bit16 ? 1 : 0;
        break;
    default:
        row.setSel = bit16 ? 1 : 0;
        row.resetSel = 0;
        break;
    }
}

// Gives the fixed rows of the block, indexed by position, with signals that have no cell after
// them. Signals go in first, because the available product terms worked out later depend on each
// row's name and count.
std::vector<CellRow> REPORT::collectCellRows(int block) {
    const FitView &fit = *in.fit;
    const device &dev = *in.dev;
    // A row per macrocell and input register; the cell signals on no cell
    // follow in rows of their own.
    std::vector<CellRow> rows(size_t(cellsPerBlock + ioPinsPerBlock));
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].block = int16_t(block);
        rows[i].position = int16_t(i);
    }
    for (const int k : signalsOfBlock_[size_t(block)]) {
        const ReportSignal &s = (*signals)[size_t(k)];
        if (!occupiesCell(s))
            continue;
        const int node = fit.nodeOfSignal(k);
        int position = -1;
        // Node numbers below 2 are not cells. A signal with a partner takes the cell's row only if
        // it also has a pin; without one it is listed as unplaced.
        if (node >= 2 && (s.partner < 0 || fit.pinOfSignal(k) != -1)) {
            if (dev.isInputRegisterNode(uint16_t(node)))
                position = dev.inputRegisterPosition(uint16_t(node)) + cellsPerBlock;
            else if (dev.isMacrocellNode(uint16_t(node)))
                position = dev.cellInBlock(uint16_t(node));
        }
        CellRow *row;
        // The test keeps a position outside the fixed rows from being used as an index.
        if (position >= 0 && size_t(position) < size_t(cellsPerBlock + ioPinsPerBlock)) {
            row = &rows[size_t(position)];
            row->placed = 1;
        } else {
            // The row's position is its index past the fixed rows, but placed is 0, so
            // cellLocation prints a question mark instead. Appending may move the vector, which is
            // why the row pointer is fetched anew for each signal.
            row = &rows.emplace_back();
            row->block = int16_t(block);
            row->position = int16_t(rows.size() - 1);
            row->placed = 0;
        }
        fillCellRow(*row, k);
    }
    // The smaller count keeps the loop within the macrocell rows, away from the input register
    // rows behind them.
    const int slots = std::min(fit.macrocellSlotCount(block), cellsPerBlock);
    for (int i = 0; i < slots; ++i) {
        CellRow &row = rows[size_t(i)];
        row.node = int16_t(dev.macrocellNode(uint16_t(block), uint16_t(i)));
        const int capacity = slotCapacity(block, i);
        // A signal with 3 product terms in a slot of capacity 5 leaves 2; one with 6 leaves 0 and
        // not -1. An empty slot offers its whole capacity.
        if (!row.name.empty())
            row.aval = int16_t(row.ptCount < capacity ? capacity - row.ptCount : 0);
        else
            row.aval = int16_t(capacity);
    }
    // Numbers every input register row, whether or not a signal uses it.
    if (dev.hasInputRegisters())
        for (int j = 0; j < ioPinsPerBlock; ++j)
            rows[size_t(cellsPerBlock + j)].node = int16_t(dev.inputRegisterNode(uint16_t(block), uint16_t(j)));
    return rows;
}

namespace {

// Named rows ascending by bytes; ties keep their order.
template <class Row> void sortByName(std::vector<const Row *> &rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row *a, const Row *b) { return a->name < b->name; });
}

} // namespace

// The column widths follow the heading written by writeSignalSummary, so a change to one needs the
// same change in the other.
void REPORT::writeSummaryPinRow(const PinRow &row) {
    std::string &out = rptStream;
    appendRight(out, row.name, 16);
    appendRight(out, "Pin", 7);
    appendRight(out, " ", 5);
    out += blockLetter(row.block);
    // A pin of -1 prints "." and a pin of 0, a signal without a pin, prints "?".
    appendRightOr(out, row.pin != -1 && row.pin != 0, row.pin, row.pin == -1 ? "." : "?", 6);
    appendRightOr(out, row.ptCount > 0, row.ptCount, ".", 3);
    appendRight(out, ".", 4);
    appendRight(out, pinTypeText(row.type, row.oeTerm, row.inode), 9);
    appendRight(out, fanoutText(row.fanout), size_t(blockCount + 2));
    out += '\n';
}

// Uses the same widths as the pin row, so both kinds line up under one heading.
void REPORT::writeSummaryNodeRow(const CellRow &row) {
    std::string &out = rptStream;
    const ReportSignal *s = row.signal >= 0 ? &(*signals)[size_t(row.signal)] : nullptr;
    appendRight(out, row.name, 16);
    appendRight(out, "Node", 7);
    appendRight(out, " ", 5);
    out += blockLetter(row.block);
    // The block is tested first because a signal in no block has no letter from which to build a
    // location.
    appendRight(out, row.block < 0 ? "??" : cellLocation(row.block, row.position, row.placed), 6);
    appendRightOr(out, row.ptCount > 0, row.ptCount, ".", 3);
    appendRight(out, row.xorSel == 0 ? "P" : row.xorSel == 1 ? "G" : ".", 4);
    // The tests run in order and the first match wins. An INTR_SIG with a partner falls through to
    // the third, where its name decides: "Q0" gives "opair", while "RN_Q0" stays "implied".
    const char *kind = "implied";
    if (s && s->type == R_INP_SIG)
        kind = "ipair";
    else if (s && s->type == INTR_SIG && s->partner < 0)
        kind = "buried";
    else if (s && s->type != OUT_SIG && s->type != IO_SIG && s->name.compare(0, 3, "RN_") != 0)
        kind = "opair";
    appendRight(out, kind, 9);
    appendRight(out, fanoutText(row.fanout), size_t(blockCount + 2));
    out += '\n';
}

void REPORT::writeSignalSummary() {
    // The named rows only (the others are not written), by pointer, and the
    // rows of signals no block holds beside them.
    std::vector<const PinRow *> pinRows;
    std::vector<const CellRow *> cellRows;
    // A deque keeps its elements in place when it grows at the end. A vector could move them and
    // leave the pointers collected below dangling.
    std::deque<PinRow> unplacedPins;
    std::deque<CellRow> unplacedCells;
    // The pointers lead into the cached rows, which stay in place until buildLookups runs again.
    for (int b = 0; b < blockCount; ++b)
        for (const PinRow &row : pinRowsOf(b))
            if (!row.name.empty())
                pinRows.push_back(&row);
    // After a type 1 run some signals may belong to no block. buildLookups leaves them out of the
    // per-block lists, so the cached rows cannot contain them.
    if (type == 1)
        for (size_t k = 0; k < signals->size(); ++k)
            if (needsIoPin((*signals)[k]) && (*signals)[k].block < 0) {
                PinRow &row = unplacedPins.emplace_back();
                fillPinRow(row, int(k));
                if (!row.name.empty())
                    pinRows.push_back(&row);
            }
    // Pins and nodes are sorted apart because all pins are printed before the first node.
    sortByName(pinRows);
    for (int b = 0; b < blockCount; ++b)
        for (const CellRow &row : cellRowsOf(b))
            if (!row.name.empty())
                cellRows.push_back(&row);
    // The same for signals that need a cell. fillCellRow stops before the fuse state here, as that
    // requires type 5.
    if (type == 1)
        for (size_t k = 0; k < signals->size(); ++k)
            if (occupiesCell((*signals)[k]) && (*signals)[k].block < 0) {
                CellRow &row = unplacedCells.emplace_back();
                fillCellRow(row, int(k));
                if (!row.name.empty())
                    cellRows.push_back(&row);
            }
    sortByName(cellRows);

    writeBoxedTitle(rptStream, "SIGNAL SUMMARY");
    rptStream += "         Signals Pin/Node Block Loc PTs XOR   Type    Fanout\n";
    rptStream += "|---------------------------------------------------------------------|\n";
    for (const PinRow *row : pinRows)
        writeSummaryPinRow(*row);
    for (const CellRow *row : cellRows)
        writeSummaryNodeRow(*row);
}

} // namespace vosk
