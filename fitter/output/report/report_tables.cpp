// The tabular information: the dedicated pins, every signal's fan-out
// ("Signals - Equations Where Used"), the per-block singular lists, the
// global clocks after a partitioning failure, and per block its clock
// multiplexer, logic macrocells, I/O pins and logic array fan-in. The
// lookups they share (block by design index, signal by name, pin name by
// clock pin) are built once per report.
#include <algorithm>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/report/report.h"

namespace vosk {

namespace {

// The name column of a row without a signal.
constexpr std::string_view kNoName = "................";

} // namespace

// Must run before any table is written. The order inside matters: blockOfPinNode_ is filled first
// because the fan-out pass below calls blockOfDesignIndex, which reads it.
void REPORT::buildTableLookups() {
    blockOfPinNode_.clear();
    for (const ReportSignal &s : *signals) {
        // The table grows on demand and -2 marks an index no signal has claimed. A first signal
        // with index 5 makes six entries, and 0 to 4 stay at -2.
        if (s.designIndex >= blockOfPinNode_.size())
            blockOfPinNode_.resize(size_t(s.designIndex) + 1, -2);
        // The first signal of a design index decides its block; later ones with the same index
        // change nothing.
        if (blockOfPinNode_[s.designIndex] == -2)
            blockOfPinNode_[s.designIndex] = s.block;
    }
    signalByName_.clear();
    for (size_t k = 0; k < signals->size(); ++k)
        signalByName_.emplace_back((*signals)[k].name, int(k));
    // The order compares names only. Stability keeps equal names in signal order, so signalOfName
    // finds the one with the lowest index.
    std::stable_sort(signalByName_.begin(), signalByName_.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    fanoutLists_.clear();
    logicalDsgn &d = *in.normalized;
    forEachObject(d, [&](uint16_t, placeObj &o) {
        // Turns one fan-out list into a FanoutList. A null list adds nothing, while an empty one
        // is still stored and later prints as a blank line.
        auto add = [&](const indexArray *list, uint16_t head) {
            if (!list)
                return;
            FanoutList l;
            l.head = head;
            // Indices that are not valid in placeObjList are dropped here, so the writers can
            // index with entries unchecked. The two vectors grow together: blocks[i] is the block
            // of entries[i], or -1.
            for (uint16_t i = 0; i < list->count; ++i)
                if (d.placeObjList.isValid(list->items[i])) {
                    l.entries.push_back(list->items[i]);
                    l.blocks.push_back(int16_t(blockOfDesignIndex(d.placeObjList[list->items[i]].pinNodeIndex())));
                }
            fanoutLists_.push_back(std::move(l));
        };
        // One object can give up to three lists: its own, its macrocell's and its input
        // register's, each headed by its own symbol.
        add(o.fanout(), o.symbol());
        if (o.macrocell())
            add(o.macrocell()->fanout(), o.macrocell()->symbol());
        if (o.inputReg())
            add(o.inputReg()->fanout(), o.inputReg()->symbol());
    });
    // One slot more than there are pins, so that a pin number counted from 1 is the index itself.
    nameOfClockPin_.assign(size_t(in.dev->pinCount()) + 1, nullptr);
    PLAdsgn &design = const_cast<PLAdsgn &>(*in.design);
    forEachObject(*in.normalized, [&](uint16_t, placeObj &o) {
        // The first pin object that supplies a name keeps the slot. The slot holds only a pointer
        // to the design's text, so the design must outlive these lookups.
        if (!o.isPin() || o.number() >= nameOfClockPin_.size() || nameOfClockPin_[o.number()])
            return;
        if (o.pinNodeIndex() != kNoIndex && design.pins.isValid(o.pinNodeIndex()))
            nameOfClockPin_[o.number()] = design.pins.at(o.pinNodeIndex()).name;
    });
}

// An index past the table and one still at -2 both give -1, so callers never see the -2 marker.
int REPORT::blockOfDesignIndex(uint16_t designIndex) const {
    if (designIndex >= blockOfPinNode_.size() || blockOfPinNode_[designIndex] == -2)
        return -1;
    return blockOfPinNode_[designIndex];
}

// Takes a pin number counted from 1. Zero, negative and too large numbers give null, as does a pin
// that no named pin object claimed.
const char *REPORT::clockPinSignalName(int pin) const {
    return pin > 0 && size_t(pin) < nameOfClockPin_.size() ? nameOfClockPin_[size_t(pin)] : nullptr;
}

// Goes through the design's clocks and keeps the first whose pin has this clock index. The walk
// cannot be stopped early, hence the test of name. The result points into the clock's own string
// and is null when none matches.
const char *REPORT::globalClockNameOfIndex(int clockIndex) const {
    const char *name = nullptr;
    forEachValid(const_cast<PLAdsgn &>(*in.design).clocks, [&](uint16_t, gclock &c) {
        if (!name && in.fit->findClockPinIndex(c.pinNumber()) == clockIndex)
            name = c.name.c_str();
    });
    return name;
}

// Binary search that relies on the sort in buildTableLookups. Gives an index into signals, or -1
// when the name is not there.
int REPORT::signalOfName(const std::string &name) const {
    auto it = std::lower_bound(signalByName_.begin(), signalByName_.end(), name,
                               [](const auto &entry, const std::string &n) { return entry.first < n; });
    return it != signalByName_.end() && it->first == name ? it->second : -1;
}

// Collects a record for every clock or input-only pin before writing, because the section is left
// out entirely when none of them carries a signal.
void REPORT::writeDedicatedPins() {
    const device &dev = *in.dev;
    struct Record {
        int pin = -1;
        std::string name;
        int type = -1;
        std::string logic, clock;
    };
    std::vector<Record> records;
    bool named = false;
    for (unsigned pin = 1; pin <= dev.pinCount(); ++pin) {
        const bool clockPin = dev.isClockPin(uint16_t(pin));
        if (!clockPin && !dev.isInputOnlyPin(uint16_t(pin)))
            continue;
        Record r;
        r.pin = int(pin);
        // An unused pin keeps these dots, one per block, in both fan-out columns.
        r.logic = r.clock = dotString(size_t(blockCount));
        // Pin numbers here count from 1, but pins and pinUsed count from 0: pin 1 is entry 0. A
        // pin past the end of the table counts as having no signal.
        const int k = pin - 1 < pins->size() ? (*pins)[pin - 1] : -1;
        if (in.fit->pinUsed(int(pin) - 1) && k >= 0 && size_t(k) < signals->size()) {
            const ReportSignal &s = (*signals)[size_t(k)];
            r.name = s.name;
            r.type = s.type;
            r.logic = fanoutLetters(s);
            // A used pin shows a dash for each block it does not clock, which sets it apart from
            // the dots of an unused pin.
            r.clock.assign(size_t(blockCount), '-');
            if ((s.type == CLOCK_SIG || s.type == CLK_INP_SIG) && clockPin) {
                const unsigned i = dev.clockPinIndex(uint16_t(pin));
                // Clock codes are read for the first four clock pins only. Codes 1 to 3 put the
                // block's letter at its own position; with four blocks and use in blocks 0 and 2,
                // the column reads letter, dash, letter, dash.
                for (int b = 0; b < blockCount && i < 4; ++b) {
                    const int16_t code = clockUseRecords[size_t(b)].clockCode[i];
                    if (code >= 1 && code <= 3)
                        r.clock[size_t(b)] = blockLetter(b);
                }
            }
            named = true;
        }
        records.push_back(std::move(r));
    }
    if (!named)
        return;
    std::string &out = rptStream;
    out += "\nDEDICATED PINS\n";
    out += "                                          Logic             Clock\n";
    out += "Pin           Signal        Type          Fanout            Fanout\n";
    out += "|---------------------------------------------------------------------|\n";
    for (const Record &r : records) {
        if (r.pin == -1) {
            out += "    ";
        } else {
            appendRight(out, long(r.pin), 3);
            out += ' ';
        }
        appendRight(out, r.name.empty() ? dotString(14) : r.name, 16);
        appendRight(out, pinTypeText(r.type, 2, -1), 12);
        appendRight(out, r.logic, 18);
        appendRight(out, r.clock, 18);
        out += '\n';
    }
}

// The letters are numbered over the valid entries only, so a skipped entry
// never costs a line its braces.
void REPORT::writeFanoutBlocks(const FanoutList &list) {
    std::string &out = rptStream;
    const size_t n = list.blocks.size();
    for (size_t j = 0; j < n; ++j) {
        // Forty blocks go to a line, in groups of four. Five entries give the brace, four letters,
        // a blank, the fifth letter and the closing brace. At the fortieth the first test below
        // wins, so no blank precedes the brace. An empty list writes nothing.
        const size_t col = j % 40;
        if (col == 0)
            appendRight(out, "{", 15);
        // A block of -1, an entry whose block is unknown, prints as a dot and still takes its
        // position in the group.
        out += list.blocks[j] >= 0 ? blockLetter(list.blocks[j]) : '.';
        if (j + 1 == n || col + 1 == 40)
            out += "}\n";
        else if ((col + 1) % 4 == 0)
            out += ' ';
    }
}

void REPORT::writeEquationsWhereUsed() {
    logicalDsgn &d = *in.normalized;
    std::string &out = rptStream;
    writeBoxedTitle(out, "Signals - Equations Where Used");
    out += "Signal Source :    Fanout List\n";
    out += "|---------------------------------------------------------------------------|\n";
    for (const FanoutList &list : fanoutLists_) {
        for (size_t i = 0; i < list.entries.size(); ++i) {
            // The head is written along with the first entry, so a list without entries shows no
            // name. It also resets the column count that list_ keeps between calls.
            if (i == 0)
                list_.writeListItem(out, true, d.symbolName(list.head));
            list_.writeListItem(out, false, d.symbolName(d.placeObjList[list.entries[i]].symbol()));
        }
        // Ends the wrapped name lines, so that the braces start on a line of their own.
        out += '\n';
        writeFanoutBlocks(list);
    }
}

// Lists the signals that feed this block through exactly one entry. A list with blocks 0, 1, 1
// appears for block 0 but not for block 1, where it counts two.
void REPORT::writeSingularList(int block) {
    logicalDsgn &d = *in.normalized;
    std::string &out = rptStream;
    bool headed = false;
    for (const FanoutList &list : fanoutLists_) {
        int count = 0;
        uint16_t only = 0;
        for (size_t i = 0; i < list.blocks.size(); ++i)
            if (list.blocks[i] == block) {
                ++count;
                // Holds the latest match, so it names the right entry only when the count ends at
                // 1.
                only = list.entries[i];
            }
        if (count != 1)
            continue;
        // The title waits for the first hit, so a block without singular signals prints nothing.
        if (!headed)
            out += formatText("\nBlock %c singular list\n", blockLetter(block));
        headed = true;
        list_.writeListItem(out, true, d.symbolName(list.head));
        list_.writeListItem(out, false, d.symbolName(d.placeObjList[only].symbol()));
        out += '\n';
    }
}

void REPORT::writeGlobalClocks() {
    bool first = true;
    forEachValid(const_cast<PLAdsgn &>(*in.design).clocks, [&](uint16_t, gclock &c) {
        // Pin number 0 means the clock has no pin to report. The test comes before the title, so a
        // design with only such clocks gets no section.
        if (c.pinNumber() == 0)
            return;
        if (first)
            writeBoxedTitle(rptStream, "Global Clocks");
        first = false;
        rptStream += formatText("Signal %s is placed at pin %u\n", c.name.c_str(), unsigned(c.pinNumber()));
    });
}

// Gives one record per clock pin of the device, from one of two sources depending on the report
// type. Records that nothing fills keep a null name, which writeClockMux prints as dots.
std::vector<REPORT::ClockMuxRecord> REPORT::collectClockMux(int block) const {
    const device &dev = *in.dev;
    std::vector<ClockMuxRecord> records(dev.clockPinCounts());
    if (type >= 2) {
        const auto &table = dev.clockPinTable();
        for (size_t i = 0; i < records.size() && i < 4 && i < table.size(); ++i) {
            const int code = clockUseRecords[size_t(block)].clockCode[i];
            const int pin = entryPinNumber(table[i]);
            const char *name = clockPinSignalName(pin);
            const size_t partner = i ^ 1;
            // Code 1 drives both lines of the pair, code 2 only its own with polarity 1, code 3
            // only the partner with polarity 0. For i = 2 and code 3, record 3 gets this pin and
            // prints L. A later pin overwrites what its partner left in its record.
            if (code == 1 || code == 2)
                records[i] = {int(i), name, pin, 1};
            if ((code == 1 || code == 3) && partner < records.size())
                records[partner] = {int(partner), name, pin, 0};
        }
        return records;
    }
    const FitView &fit = *in.fit;
    for (int i = 0; i < fit.clockPinCount() && size_t(i) < records.size(); ++i) {
        int pin = -1, polarity = -1;
        if (!fit.clockEntry(block, i, pin, polarity))
            continue;
        // The fit counts pins from 0 and the report from 1. The pin is stored even if no clock
        // name follows, but then the row still prints as dots.
        records[size_t(i)].pin = pin + 1;
        const int clockIndex = fit.clockIndexOfPin(pin);
        if (clockIndex == -1)
            continue;
        if (const char *name = globalClockNameOfIndex(clockIndex)) {
            records[size_t(i)].name = name;
            records[size_t(i)].polarity = polarity;
        }
    }
    return records;
}

void REPORT::writeClockMux(int block) {
    const std::vector<ClockMuxRecord> records = collectClockMux(block);
    if (std::none_of(records.begin(), records.end(), [](const ClockMuxRecord &r) { return r.name != nullptr; }))
        return;
    std::string &out = rptStream;
    out += formatText("\nBLOCK %c CLOCK MUX ", blockLetter(block));
    if (type == 1)
        out += "(may be incomplete!)";
    out += "\nBlock Clocks     Signal    Pin   Pol\n";
    out += "|-----------------------------------|\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const ClockMuxRecord &r = records[i];
        // Type 1 gives no line numbers, in keeping with the warning in its title.
        out += type == 1 ? std::string("Ck?") : "Ck" + std::to_string(i);
        out += "    ";
        if (r.name) {
            appendRight(out, r.name, 16);
            out += "    ";
            appendRight(out, long(r.pin), 3);
            out += "    ";
            out += r.polarity == 1 ? "H" : "L";
        } else {
            appendRight(out, "...", 16);
            out += "    ";
            appendRight(out, "..", 3);
            out += "    .";
        }
        out += '\n';
    }
}

void REPORT::writeLogicMacrocells(int block) {
    const auto &ofBlock = signalsOfBlock_[size_t(block)];
    // A block in which no signal occupies a cell gets no section, however many rows it has.
    if (std::none_of(ofBlock.begin(), ofBlock.end(), [&](int k) { return occupiesCell((*signals)[size_t(k)]); }))
        return;
    const bool inputRegisters = in.dev->hasInputRegisters();
    const std::vector<CellRow> &rows = cellRowsOf(block);
    std::string &out = rptStream;
    out += formatText("\n\nBLOCK %c LOGIC MACROCELLS ", blockLetter(block));
    if (inputRegisters)
        out += "& INPUT REGISTERS";
    out += "\n                                  PTS \n";
    out += "                             T   U   A\n";
    out += "L                            Y   S   V  X  P   C  S  R   P\n";
    out += "O                            P   E   A  O  O   L  E  E   I\n";
    out += "C     Node          Signal   E   D   L  R  L   K  T  S   N   Fanout\n";
    out += "|---------------------------------------------------------------------------|\n";
    // Rows come in the order cells, then as many rows as the block has I/O pins, then extras.
    // Extras are printed only when they hold a name, whereas the earlier ones show even when
    // empty.
    const size_t extra = size_t(cellsPerBlock + ioPinsPerBlock);
    static const char *const kClock[] = {"P", "Ck0", "Ck1", "Ck2", "Ck3"};
    static const char *const kControl[] = {"G", "P", "B0", "B1"};
    for (size_t i = 0; i < rows.size(); ++i) {
        const CellRow &r = rows[i];
        // Without input registers the table ends after the macrocells, so neither the I/O rows nor
        // the extras are reached.
        if (!inputRegisters && i >= size_t(cellsPerBlock))
            break;
        if (i >= extra && r.name.empty())
            continue;
        appendLeft(out, cellLocation(block, int(i), i < extra), 6);
        appendRightOr(out, r.node != -1, r.node, "..", 3);
        out += ' ';
        appendRight(out, textOr(r.name, kNoName), 16);
        out += ' ';
        // A combinatorial row has no use for clock, set or reset, so those columns show a dot
        // whatever the selectors hold.
        const bool combinatorial = r.registerKind == 1;
        if (r.name.empty()) {
            appendRight(out, "...", 4);
        } else {
            std::string kind = registerKindLetter(r.registerKind);
            kind += '/';
            // The part after the slash is a dot without a clock mode or for a combinatorial cell,
            // S for mode 21 and A for any other mode.
            kind += r.clockMode == -1 || combinatorial ? "." : r.clockMode == 21 ? "S" : "A";
            appendRight(out, kind, 4);
        }
        // A product term count of 0 prints as a dot, but in the next column 0 is a real value and
        // only -1 is hidden.
        appendRightOr(out, r.ptCount > 0, r.ptCount, ".", 3);
        appendRightOr(out, r.aval != -1, r.aval, ".", 4);
        appendRight(out, r.xorSel == 0 ? "P" : r.xorSel == 1 ? "G" : ".", 3);
        appendRight(out, r.polarity == 1 ? "H" : r.polarity == 0 ? "L" : ".", 3);
        // The range tests guard the array lookups: the clock selector has five names, 0 to 4, and
        // the control selectors four. Selector 3 prints Ck2, since 0 is P.
        appendRight(out, !combinatorial && r.clockSel >= 0 && r.clockSel <= 4 ? kClock[r.clockSel] : ".", 4);
        appendRight(out, !combinatorial && r.setSel >= 0 && r.setSel <= 3 ? kControl[r.setSel] : ".", 3);
        appendRight(out, !combinatorial && r.resetSel >= 0 && r.resetSel <= 3 ? kControl[r.resetSel] : ".", 3);
        appendRightOr(out, r.pin > 0, r.pin, "..", 4);
        appendRight(out, fanoutText(r.fanout), size_t(blockCount + 2));
        out += '\n';
    }
}

void REPORT::writeIoPins(int block) {
    // Sorted by pointer: the block's rows stay as the summary uses them.
    std::vector<const PinRow *> rows;
    rows.reserve(pinRowsOf(block).size());
    for (const PinRow &row : pinRowsOf(block))
        rows.push_back(&row);
    bool show = std::any_of(rows.begin(), rows.end(), [](const PinRow *r) { return !r->name.empty(); });
    // A block without any named row still gets its table when one of its signals needs an I/O pin
    // and has none, so that the failure shows.
    for (const int k : signalsOfBlock_[size_t(block)])
        show = show || (needsIoPin((*signals)[size_t(k)]) && in.fit->pinOfSignal(k) == -1);
    if (!show)
        return;
    // Only the rows of the block's real I/O pins are sorted by pin number. Those after them stay
    // at the end, and rows with pin -1 come first within the sorted part.
    const size_t first = std::min(rows.size(), size_t(ioPinsPerBlock));
    for (size_t i = 0; i < first; ++i)
        for (size_t j = i + 1; j < first; ++j)
            if (rows[j]->pin < rows[i]->pin)
                std::swap(rows[i], rows[j]);
    const bool inputRegisters = in.dev->hasInputRegisters();
    std::string &out = rptStream;
    out += formatText("\nBLOCK %c I/O PINS\n", blockLetter(block));
    out += std::string("Pin onode ") + (inputRegisters ? "inode" : "    ") + "           Signal     Type    Fanout\n";
    out += "|------------------------------------------------------------|\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const PinRow &r = *rows[i];
        if (i >= first && r.name.empty())
            continue;
        // Three cases: -1 prints dots, 0 a question mark, and anything else the pin number.
        if (r.pin == -1)
            out += "...";
        else
            appendRightOr(out, r.pin != 0, r.pin, "?", 3);
        out += "  ";
        if (r.onode == -1)
            out += "...";
        else
            appendRight(out, long(r.onode), 3);
        out += "   ";
        if (r.inode == -1) {
            // Both fillers are five wide, like a three-digit number and its two blanks, so the
            // signal column stays in line.
            out += inputRegisters ? "...  " : "     ";
        } else {
            appendRight(out, long(r.inode), 3);
            out += "  ";
        }
        appendRight(out, textOr(r.name, kNoName), 16);
        out += "   ";
        appendRight(out, pinTypeText(r.type, r.oeTerm, r.inode), 7);
        appendRight(out, fanoutText(r.fanout), size_t(blockCount + 2));
        out += '\n';
    }
}

// Says where a signal comes from, as a pin, an input register node or a macrocell. A question mark
// stands in for a place that the fit does not know.
std::string REPORT::faninSource(int k) const {
    const FitView &fit = *in.fit;
    const ReportSignal &s = (*signals)[size_t(k)];
    if (needsIoPin(s) || s.type == CLK_INP_SIG) {
        const int pin = fit.pinOfSignal(k);
        // The fit counts pins from 0, so 11 prints as "pin 12".
        return pin >= 0 ? "pin " + std::to_string(pin + 1) : "pin ?";
    }
    const int node = fit.nodeOfSignal(k);
    if (s.type == R_INP_SIG)
        return node > 1 ? "inode " + std::to_string(node) : "inode ?";
    std::string source = "mcell ";
    source += blockLetter(s.block);
    source += '-';
    // A node number must pass both tests before cellInBlock is asked. Cell 5 of a block with the
    // letter B reads "mcell B-5".
    if (node > 1 && in.dev->isMacrocellNode(uint16_t(node)))
        appendNumber(source, in.dev->cellInBlock(uint16_t(node)));
    else
        source += '?';
    return source;
}

// Gives one record per switch matrix output of the block. From type 4 on, the position in the list
// is the actual line; below that, the signals are merely packed from the front.
std::vector<REPORT::FaninRecord> REPORT::collectArrayFanin(int block) {
    const FitView &fit = *in.fit;
    const int width = in.dev->csmOutputsPerBlock();
    std::vector<FaninRecord> records(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        records[size_t(i)].line = i;
    if (type >= 4) {
        const std::vector<int> lines = fit.arrayInputSignals(block);
        for (size_t i = 0; i < lines.size() && i < records.size(); ++i) {
            const int k = lines[i];
            // A line without a valid signal keeps its empty name and prints as dots, so the lines
            // after it keep their numbers.
            if (k < 0 || size_t(k) >= signals->size())
                continue;
            records[i].name = (*signals)[size_t(k)].name;
            records[i].source = faninSource(k);
        }
        return records;
    }
    const int n = fit.faninCount(block);
    // More fan-in than outputs would run past the records. The message is issued and the unnamed
    // records are returned, which makes writeArrayFanin skip the section.
    if (n > width) {
        msgSys().msg(5048).putUnsigned(uint16_t(n)).apply(endMsg);
        return records;
    }
    for (int i = 0; i < n; ++i) {
        FaninRecord &r = records[size_t(i)];
        r.name = fit.pinNodeName(fit.faninSignalAt(block, i));
        // A name that matches no signal record gets no source.
        const int k = signalOfName(r.name);
        if (k >= 0)
            r.source = faninSource(k);
    }
    return records;
}

void REPORT::writeArrayFanin(int block) {
    const std::vector<FaninRecord> records = collectArrayFanin(block);
    if (std::none_of(records.begin(), records.end(), [](const FaninRecord &r) { return !r.name.empty(); }))
        return;
    std::string &out = rptStream;
    const char letter = blockLetter(block);
    out += formatText("\n\nBLOCK %c LOGIC ARRAY FANIN", letter);
    out += "\nCSM             Signal    Source        CSM             Signal    Source";
    out += "\n|----------------------------------|    |----------------------------------|";
    const size_t width = records.size(), half = (width + 1) / 2;
    for (size_t j = 0; j < width; ++j) {
        // The lines run down the left column and then down the right. Width 5 gives half = 3 and
        // the order 0, 3, 1, 4, 2; with an odd width the last row has only its left part.
        const FaninRecord &r = records[j / 2 + (j % 2 ? half : 0)];
        out += j % 2 ? "     " : "\n";
        std::string line = "mx";
        line += letter;
        // Only from type 4 on is the record's line number the real one, so earlier types print a
        // question mark for it.
        if (type >= 4)
            appendNumber(line, r.line);
        else
            line += '?';
        appendLeft(out, line, 5);
        appendRight(out, textOr(r.name, "..."), 16);
        appendRight(out, textOr(r.source, "..."), 14);
    }
    out += '\n';
}

} // namespace vosk
