/*
 * Builds the text tables of the place and route report by appending to the caller's string. The
 * block tables first ask blockHasContent whether there is anything to show, then write a title, a
 * heading, one row per line, pin or macrocell, and a closing rule. Places come from the report
 * queries and from translatePin, while column separators are read from the engine, so
 * setReportSeparators has to run beforehand for its bars to appear. Fan-in output also has a side
 * effect: it sets fanoutMarks on the signals of unrouted entries.
 */
#include "fitter/placeroute/driver/report_tables.h"

#include "fitter/placeroute/driver/report_queries.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/format.h"

namespace vosk {

namespace {

// Blocks 0 to 15 print as A to P; a negative or larger index prints as '?', so a bad block still
// keeps the column width.
char letter(int block) {
    return block >= 0 && block < 16 ? static_cast<char>('A' + block) : '?';
}

void closingRule(std::string &out) {
    out += '\n';
    repeatChar(out, '-', 75);
}

// A set node wins over curNode, the same choice that the queries make, so the cell shown here
// agrees with theirs.
int16_t placedCell(const EqSignal &s) {
    return s.node >= 0 ? s.node : s.curNode;
}

// The array input line's signal through index list 102; null for a free
// line, and for a set entry without a record (warned when warn is set).
EqSignal *lineSignal(PlaceRouteEngine &engine, const PLD_BLK &block, int line, bool warn, bool &free) {
    const int16_t index = block.lineTables[2][static_cast<size_t>(line)];
    // The flag lets a caller tell a free line from a set entry without a record, as both return
    // null.
    free = index < 0;
    if (free)
        return nullptr;
    EqSignal *s =
        static_cast<size_t>(index) < block.lineSignals.size() ? block.lineSignals[static_cast<size_t>(index)] : nullptr;
    if (s == nullptr && warn)
        engine.reporter.engineMessagef(ENGINE_WARNING, "No rte sig info [%d]", line);
    return s;
}

// Guards the code that indexes lineTables 0 to 3 by line number: each table must be at least
// lineCount long. Longer tables are accepted, while an empty lineSignals counts as having no
// routing.
bool hasRoutingLists(const PLD_BLK &block) {
    if (block.lineSignals.empty())
        return false;
    for (int code = 0; code < 4; ++code)
        if (block.lineTables[static_cast<size_t>(code)].size() < static_cast<size_t>(block.lineCount))
            return false;
    return true;
}

// An entry is unrouted when table 0 holds something for it and table 3 still holds -1. An entry
// with -1 in table 0 is unused and does not count. Call it only after hasRoutingLists, since
// neither index is checked here.
bool unroutedLine(const PLD_BLK &block, int line) {
    return block.lineTables[0][static_cast<size_t>(line)] != -1 && block.lineTables[3][static_cast<size_t>(line)] == -1;
}

// The signal of an unrouted entry: the entry's own, not the one that the
// line of the same number carries (that line may be free or another's).
EqSignal *unroutedSignal(const PLD_BLK &block, int line) {
    return static_cast<size_t>(line) < block.lineSignals.size() ? block.lineSignals[static_cast<size_t>(line)]
                                                                : nullptr;
}

// The device pin of the block's I/O position, range-checked with the two
// tags (position, device pin); -1 when a check fails.
int16_t ioPinOf(PlaceRouteEngine &engine, const PLD_BLK &block, int blockIndex, int position, const char *positionTag,
                const char *pinTag) {
    // The engine must have a device by now; callers test that first.
    VOSK_Device &dev = *engine.device;
    if (engine.reporter.rangeCheck(true, position, 0, block.outputCount, ENGINE_ERROR, [&] {
            return formatText(positionTag, position, static_cast<int>(block.outputCount));
        }))
        return -1;
    // translatePin takes its arguments by reference, hence the local copies; devicePin receives
    // the answer and then gets its own check before anyone indexes with it.
    int16_t pos = static_cast<int16_t>(position), blk = static_cast<int16_t>(blockIndex), devicePin = -1;
    engine.translatePin(1, pos, blk, devicePin);
    if (engine.reporter.rangeCheck(true, devicePin, 0, dev.pinCount(), ENGINE_ERROR,
                                   [&] { return formatText(pinTag, devicePin, dev.pinCount()); }))
        return -1;
    return devicePin;
}

// "IO Pin", the block letter and the block pin of a device pin (noBlock when
// the pin belongs to no block), then the separator and the pin number or,
// when given, the node.
void pinSource(PlaceRouteEngine &engine, std::string &out, const char *label, int16_t devicePin, const char *noBlock,
               const int16_t *node) {
    const char sep = engine.separators.first;
    // Mode 2 is the reverse lookup, from device pin to block and position. Starting block at -1
    // leaves "no block" in place if the lookup sets nothing.
    int16_t position = -1, block = -1, pin = devicePin;
    engine.translatePin(2, position, block, pin);
    if (block < 0)
        out += noBlock;
    else
        appendFormat(out, "%6s %c%3d", label, letter(block), position);
    // Pins are held from 0 and printed from 1, so device pin 23 appears as 24. A node is printed
    // as it is, and a negative one becomes " ? ".
    if (node == nullptr)
        appendFormat(out, " %c %4d", sep, devicePin + 1);
    else if (*node < 0)
        appendFormat(out, " %c %4s", sep, " ? ");
    else
        appendFormat(out, " %c %4d", sep, *node);
}

// The macrocell columns: " ", block letter, macrocell, the separator and the
// device node (" ? " when none).
void cellSource(PlaceRouteEngine &engine, std::string &out, int block, int cell, int16_t node) {
    appendFormat(out, " %c%3d %c ", letter(block), cell, engine.separators.first);
    if (node < 0)
        appendFormat(out, "%4s", " ? ");
    else
        appendFormat(out, "%4d", node);
}

// Appends the source columns of one fan-in row, chosen by signal type: a macrocell with its node,
// or an I/O pin with its number. Unplaced signals get filler text instead of numbers. The row's
// newline was written by the caller, and the device must exist.
void lineSourceColumns(PlaceRouteEngine &engine, std::string &out, EqSignal &s) {
    VOSK_Device &dev = *engine.device;
    const char sep = engine.separators.first;
    switch (s.type) {
    case OUT_SIG: {
        appendFormat(out, "%6s", s.block >= 0 ? "Mcell" : "...");
        // The same text goes to the reporter as a warning and into the row, so the table itself
        // shows the wrong class.
        const std::string text = formatText("OUT[%s] should be classified as IO", s.nameText());
        engine.reporter.engineMessage(ENGINE_WARNING, text);
        out += text;
        break;
    }
    case INTR_SIG:
    case IO_NDfdbk: {
        if (s.block < 0) {
            out += "   ...      ";
            out += sep;
            break;
        }
        appendFormat(out, "%6s", "Mcell");
        // A buried signal with a partner sits in the partner's macrocell, so block and cell come
        // from there. The node is still asked for s, because nodeOfSignal does its own lookup of
        // the record.
        const EqSignal &r = s.type == INTR_SIG && s.partner != nullptr ? *s.partner : s;
        if (placedCell(r) < 0)
            out += "unplaced!";
        else
            cellSource(engine, out, r.block, placedCell(r), nodeOfSignal(engine, &s));
        break;
    }
    case IO_SIG:
    case IO_PNfdbk: {
        // These two types are shown by their pin, whereas IO_NDfdbk above is shown by its
        // macrocell.
        const int16_t pin = pinOfSignal(engine, &s);
        if (pin < 0) {
            out += " unplaced...";
            out += sep;
        } else {
            pinSource(engine, out, "IO Pin", pin, "?Input Pin?", nullptr);
        }
        break;
    }
    case R_INP_SIG: {
        const EqSignal *p = s.partner;
        if (p == nullptr) {
            out += "RegInp unpaired ";
            break;
        }
        // Fetched before the branches because both the macrocell form and the pin form print the
        // register's node.
        const int16_t node = nodeOfSignal(engine, &s);
        // The register is shown as a macrocell when its partner is an IN2_SIG, or when the device
        // keeps input registers on nodes and the partner links back through regPartner. Otherwise
        // it is shown by the partner's pin.
        if (p->type == IN2_SIG || (dev.inputRegistersOnNodes == 1 && p->regPartner != nullptr)) {
            appendFormat(out, "%6s", "Mcell");
            int cell = placedCell(*p);
            // Cell and block are checked together here because the block is used as an index just
            // below.
            if (cell < 0 || p->block < 0 || p->block >= dev.blockCount()) {
                out += "unplaced!";
                break;
            }
            // For an output partner the cell to print is not the one that drives the pin. The
            // steps go from the partner's cell to the pin it drives, and pinInfo(11, ...) gives
            // the cell for that pin. A cell beyond the block's count passes -1 as the pin.
            if (p->type == OUT_SIG || (p->type >= IO_SIG && p->type <= IO_PNfdbk)) {
                const PLD_BLK &owner = dev.blocks[static_cast<size_t>(p->block)];
                const int16_t drivenPin =
                    cell < owner.macrocellCount() ? owner.macrocells[static_cast<size_t>(cell)].pin : -1;
                cell = dev.pinInfo(11, drivenPin);
            }
            cellSource(engine, out, p->block, cell, node);
            break;
        }
        // The pin is the partner's, but the number after the separator is the register's node,
        // since node is passed along instead of null.
        const int16_t pin = pinOfSignal(engine, p);
        if (pin < 0) {
            out += " unplaced...";
            out += sep;
        } else {
            pinSource(engine, out, "RegInp", pin, "?Input Pin*", &node);
        }
        break;
    }
    case INPUT_SIG:
    case CLOCK_SIG:
    case CLK_INP_SIG:
    case IN2_SIG: {
        const int16_t pin = pinOfSignal(engine, &s);
        if (pin < 0) {
            out += " unplaced...";
            out += sep;
        } else if (s.type == CLOCK_SIG) {
            // A clock pin is printed without block letter or position, so it does not go through
            // pinSource.
            appendFormat(out, " Clock Pin  %c %4d", sep, pin + 1);
        } else {
            pinSource(engine, out, "IO Pin", pin, " Input Pin ", nullptr);
        }
        break;
    }
    // An unexpected type is only reported; the source columns of that row stay empty.
    default:
        engine.reporter.engineMessagef(ENGINE_WARNING, "bfi[%d]", s.type);
        break;
    }
}

// The first columns of a row of the two I/O tables; null signal: a free pin.
void ioRowHead(const PlaceRouteEngine &engine, std::string &out, int position, const EqSignal *s, int16_t devicePin) {
    const char sep = engine.separators.first;
    appendFormat(out, "\n%2d%c%14s%c%3s%c%c%c%3d%c => %c", position, sep, s ? s->nameText() : " ", sep,
                 s ? EqSignal::typeName(s->type) : "? ", sep, s && s->pin >= 0 ? '*' : ' ', sep, devicePin + 1, sep,
                 sep);
}

// The top of the heading that both I/O tables share; each adds its own last two lines beneath it.
const char *const kIoHeader = "\n +- Block IO Pin"
                              "\n |  Device Pin No.--------+"
                              "\n |    Pin Fixed(*)----+   |"
                              "\n |       Sig Type--+  |   |     |";

} // namespace

// Cuts at the first dot of the file name and keeps the directory. The search starts behind the
// last slash so that a dot in a directory name does no harm: "a.b/m4.x.dev" gives "a.b/m4".
// Without a dot, find returns npos and the whole path comes back.
std::string devFileBase(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
    return path.substr(0, dot);
}

// Changes engine state that the table writers read as they go, so a call between two tables
// affects only the later ones.
void setReportSeparators(PlaceRouteEngine &engine) {
    engine.ruleChar = '=';
    engine.separators = ReportSeparators{'|', '|'};
}

// Returns 1 at the first sign of use: kind 0 looks for a macrocell with a signal, kind 1 for an
// I/O pin with one, kind 2 for an array input line that is set. Only kind 1 needs the device and
// blockIndex. An unknown kind is reported and counts as empty.
int blockHasContent(PlaceRouteEngine &engine, const PLD_BLK &block, int kind, int blockIndex) {
    switch (kind) {
    case 0:
        for (const MacrocellSlot &slot : block.macrocells)
            if (slot.signal != nullptr)
                return 1;
        return 0;
    case 1: {
        VOSK_Device *dev = engine.device.get();
        if (dev == nullptr || dev->pins.empty()) {
            engine.reporter.engineMessage(ENGINE_ERROR, "RPDNull");
            return 0;
        }
        for (int p = 0; p < block.outputCount; ++p) {
            // A position that fails its check has been reported by ioPinOf and is passed over, so
            // one bad pin does not hide the others.
            const int16_t pin = ioPinOf(engine, block, blockIndex, p, "rBioM [%d:%d]", "rBioD [%d:%d]");
            if (pin >= 0 && dev->pins[static_cast<size_t>(pin)].signal != nullptr)
                return 1;
        }
        return 0;
    }
    case 2:
        // The table's own size limits the loop too, because this runs before hasRoutingLists has
        // confirmed the lengths.
        for (int line = 0; line < block.lineCount && static_cast<size_t>(line) < block.lineTables[2].size(); ++line)
            if (block.lineTables[2][static_cast<size_t>(line)] >= 0)
                return 1;
        return 0;
    default:
        engine.reporter.engineMessage(ENGINE_ERROR, "RES_U");
        return 0;
    }
}

void writeOptionsLine(const PlaceRouteEngine &engine, std::string &out) {
    appendFormat(out, "\n* Place/Route options (keycode = %u)", static_cast<unsigned>(engine.keyCode));
    appendFormat(out, "\n\t= Spread Placement:\t%8s\n", engine.switches.on(19) ? "ON" : "OFF");
}

// Lists the whole device in pin order rather than block by block; without a device nothing is
// written.
void writeDevicePinTable(PlaceRouteEngine &engine, std::string &out) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return;
    const char sep = engine.separators.first;
    reportTitle(engine, out, formatText("< %s Device Pin Assignments >", devFileBase(engine.devFileName).c_str()));
    out += "\n    +- Device Pin No"
           "\n    |     +- Pin Type"
           "\n    |     |          Signal Fixed (*)-+"
           "\n    |     |           Signal Name     |"
           "\n____|_____|___________________________|____________________________________";
    for (int p = 0; p < dev->pinCount(); ++p) {
        const Dev_Pin &pin = dev->pins[static_cast<size_t>(p)];
        appendFormat(out, "\n%5d %c %4s %c", p + 1, sep, Dev_Pin::typeName(pin.type), sep);
        int16_t position = -1, block = -1, devicePin = static_cast<int16_t>(p);
        engine.translatePin(2, position, block, devicePin);
        // Three blanks take the place of letter and two-digit position, such as "C07", so pins
        // outside the blocks stay aligned.
        if (block < 0)
            out += "   ";
        else
            appendFormat(out, "%c%02d", letter(block), position);
        out += sep;
        // A signal's name comes first; only a pin without one is labelled by its type, with types
        // 1, 2 and 9 shown as "(pwr/test) ".
        const char *name = pin.signal != nullptr                             ? pin.signal->nameText()
                           : pin.type == 1 || pin.type == 2 || pin.type == 9 ? "(pwr/test) "
                                                                             : " - ";
        appendFormat(out, "%18s %c%c%c", name, sep, pin.signal != nullptr && pin.signal->pin >= 0 ? '*' : ' ', sep);
    }
    closingRule(out);
}

// Walks the entries that unroutedLine accepts, sets fanoutMarks for this block on their signals
// and returns how many there were. For block 2, an unrouted entry 5 sets fanoutMarks[2] of
// lineSignals[5] to 1. Marks are set and never added up, so running it again, as writeFaninTable
// may after markAllRoutedFanout, leaves the same marks.
int16_t markRoutedFanout(PlaceRouteEngine &engine, PLD_BLK &block, int blockIndex) {
    if (!hasRoutingLists(block)) {
        engine.reporter.engineMessagef(ENGINE_WARNING, "MRtn[%d]", blockIndex);
        return 0;
    }
    int16_t marked = 0;
    for (int line = 0; line < block.lineCount; ++line) {
        if (!unroutedLine(block, line))
            continue;
        EqSignal *s = unroutedSignal(block, line);
        // Counted before the null test, so the total includes entries without a signal record and
        // can exceed the number of names listed.
        ++marked;
        if (s == nullptr)
            continue;
        // Empty marks are an error, while a block index beyond the marks is skipped without a
        // message.
        if (s->fanoutMarks.empty())
            engine.reporter.engineMessagef(ENGINE_ERROR, "FUR[%s]", s->nameText());
        else if (blockIndex >= 0 && static_cast<size_t>(blockIndex) < s->fanoutMarks.size())
            s->fanoutMarks[static_cast<size_t>(blockIndex)] = 1;
    }
    return marked;
}

void markAllRoutedFanout(PlaceRouteEngine &engine) {
    VOSK_Device *dev = engine.device.get();
    if (dev == nullptr)
        return;
    for (int b = 0; b < dev->blockCount(); ++b)
        markRoutedFanout(engine, dev->blocks[static_cast<size_t>(b)], b);
}

void writeFaninTable(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex) {
    // Testing for content before the title means that an unused block leaves no trace in the
    // report.
    if (engine.device == nullptr || !blockHasContent(engine, block, 2, blockIndex))
        return;
    const char sep = engine.separators.first;
    reportTitle(engine, out, formatText("< Block [%c] >\tLogic Array Fan-in", letter(blockIndex)));
    out += '\n';
    // From here on the tables are indexed by line without further checks, so a block with short
    // lists has to stop at this note.
    if (!hasRoutingLists(block)) {
        engine.reporter.engineMessage(ENGINE_WARNING, "RtN");
        out += "\n ### No routing information ###";
        return;
    }
    // This both marks the signals and supplies the count for the heading; the loop below repeats
    // the same test to print the names.
    const int16_t unrouted = markRoutedFanout(engine, block, blockIndex);
    if (unrouted > 0) {
        appendFormat(out, "*** [%2d] Unrouted Signals\n", unrouted);
        for (int line = 0; line < block.lineCount; ++line) {
            const EqSignal *s = unroutedLine(block, line) ? unroutedSignal(block, line) : nullptr;
            if (s != nullptr)
                appendFormat(out, "\t[%s]\n", s->nameText());
        }
    }
    out += "\n  +- Central Switch Matrix No."
           "\n  |          Signal       Source     VOSKAN Node/Pin Numbers"
           "\n--|--|-----------------------------|---------------------------------------";
    for (int line = 0; line < block.lineCount; ++line) {
        bool free = false;
        EqSignal *s = lineSignal(engine, block, line, true, free);
        appendFormat(out, "\nMux%02d%c %14s  ", line, sep, s != nullptr ? s->nameText() : "...");
        // A free line and one whose record is missing look the same in the table; the second has
        // been warned about by lineSignal.
        if (s == nullptr) {
            appendFormat(out, "%12s%c", "  ...  ", sep);
            continue;
        }
        lineSourceColumns(engine, out, *s);
    }
    closingRule(out);
}

void writeImxTable(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex) {
    // Either a used macrocell or a used I/O pin is enough. The pin test, which may report range
    // errors, runs only when no macrocell is in use.
    if (engine.device == nullptr ||
        (!blockHasContent(engine, block, 0, blockIndex) && !blockHasContent(engine, block, 1, blockIndex)))
        return;
    reportTitle(engine, out, formatText("< Block [%c] >\tInput Multiplexer (IMX) Assignments", letter(blockIndex)));
    // These messages do not stop the table: the headings and closing rule are written regardless.
    // The emptiness test must come first, since front() needs an element.
    if (block.imx.empty())
        engine.reporter.engineMessagef(ENGINE_ERROR, "IMX0[%d]", blockIndex);
    else if (block.imx.front().choices.empty())
        engine.reporter.engineMessagef(ENGINE_ERROR, "IMXi0[%d]", blockIndex);
    out += "\n           +----- IO pin/Input Register, or Macrocell"
           "\nIMX No.    |    +---- Block IO Pin or Macrocell Number"
           "\n   |       |    |  VOSKAN Node/    +-- Signal using the Pin or Macrocell"
           "\n   |       |    |  Pin Number      |      +- Signal Fixed (*) to Pin/Mcell"
           "\n   |       |    |   |  Sig Type    |      | +- Feedback Required"
           "\n---|-------|----|---|---|----------|------|-|------------------------------";
    for (int g = 0; g < block.imxCount(); ++g) {
        if (g > 0)
            out += '\n';
        // The group writes its own rows; the device and block are handed over because the listing
        // is made outside this function.
        block.imx[static_cast<size_t>(g)].writeListing(out, g, *engine.device, block);
    }
    closingRule(out);
}

// Writes two tables over the same I/O pins: first the macrocells each pin can be connected to,
// then the signals paired with the pin's signal. A position that fails its check is left out of
// both.
void writeIoNodeTables(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex) {
    if (engine.device == nullptr || !blockHasContent(engine, block, 1, blockIndex))
        return;
    VOSK_Device &dev = *engine.device;
    const int lists = static_cast<int>(dev.outputSwitchLists.size());

    reportTitle(engine, out, formatText("< Block [%c] >\tIO-to-Node Pin Mapping", letter(blockIndex)));
    out += kIoHeader;
    out += "\n |     Signal Name |  |   |     |  Node Destinations Via Output Matrix"
           "\n_|_________________|__|___|_____|___________________________________________";
    for (int p = 0; p < block.outputCount; ++p) {
        const int16_t devicePin = ioPinOf(engine, block, blockIndex, p, "BioM [%d:%d]", "BioD [%d:%d]");
        if (devicePin < 0)
            continue;
        const Dev_Pin &pin = dev.pins[static_cast<size_t>(devicePin)];
        const EqSignal *s = pin.signal;
        ioRowHead(engine, out, p, s, devicePin);
        // The row head is already out, so a failed check leaves a row without destinations.
        // Passing it makes outputSwitch a valid index into the lists.
        if (engine.reporter.rangeCheck(true, pin.outputSwitch, 0, lists, ENGINE_ERROR,
                                       [&] { return formatText("BMD [%d:%d]", pin.outputSwitch, lists); }))
            continue;
        // The macrocell that holds this pin's signal, to be put in brackets below. It is -1 for a
        // free pin or a pin-only signal.
        const int16_t own = s != nullptr && !EqSignal::isPinOnlyType(s->type) ? macrocellOfSignal(engine, s) : -1;
        // Both formats are five characters wide for cells up to 99, so brackets do not shift the
        // columns: with own 5, a list of 3, 5, 7 shows 5 as "( 5)".
        for (int16_t cell : dev.outputSwitchLists[static_cast<size_t>(pin.outputSwitch)].values()) {
            if (cell == own)
                appendFormat(out, " (%2d)", cell);
            else
                appendFormat(out, "  %2d ", cell);
        }
    }
    closingRule(out);

    reportTitle(engine, out,
                formatText("< Block [%c] >\tIO/Node and IO/Input Macrocell Pairing Table", letter(blockIndex)));
    out += kIoHeader;
    out += "\n |     Signal Name |  |   |     |  Input Macrocell and Node Pairs"
           "\n_|_________________|__|___|_____|__________________________________________";
    for (int p = 0; p < block.outputCount; ++p) {
        const int16_t devicePin = ioPinOf(engine, block, blockIndex, p, "BioM [%d:%d]", "BioD [%d:%d]");
        if (devicePin < 0)
            continue;
        const EqSignal *s = dev.pins[static_cast<size_t>(devicePin)].signal;
        ioRowHead(engine, out, p, s, devicePin);
        // The regPartner is always given a place in the row, with "-" for none; the partner gets
        // an extra line only when there is one.
        appendFormat(out, " Input macrocell   [%14s]",
                     s != nullptr && s->regPartner != nullptr ? s->regPartner->nameText() : "-");
        if (s != nullptr && s->partner != nullptr)
            appendFormat(out, "\n  |              |   | |   |    | IO paired w/ node [%14s]", s->partner->nameText());
    }
    closingRule(out);
}

void writeNodePinTable(PlaceRouteEngine &engine, PLD_BLK &block, std::string &out, int blockIndex) {
    if (engine.device == nullptr || !blockHasContent(engine, block, 0, blockIndex))
        return;
    VOSK_Device &dev = *engine.device;
    // The lists are needed for every row that leads to pins, so without them the table is dropped
    // before its title is written.
    if (dev.outputSwitchLists.empty()) {
        engine.reporter.engineMessage(ENGINE_ERROR, "NullNPY");
        return;
    }
    const char sep = engine.separators.first;
    const int lists = static_cast<int>(dev.outputSwitchLists.size());
    reportTitle(engine, out, formatText("< Block [%c] >\tNode-Pin Assignments", letter(blockIndex)));
    appendFormat(out,
                 "\n + Macrocell Number"
                 "\n | Node Fixed(*)------+"
                 "\n |      Sig Type---+  |  to |  Block [%c] IO Pin  |   Device Pin"
                 "\n |  Signal Name    |  | pin |      Numbers       |     Numbers"
                 "\n_|_________________|__|_____|____________________|________________________",
                 letter(blockIndex));
    for (int m = 0; m < block.macrocellCount(); ++m) {
        const MacrocellSlot &slot = block.macrocells[static_cast<size_t>(m)];
        const EqSignal *s = slot.signal;
        appendFormat(out, "\n%2d%c%14s%c%3s%c%c%c => %c", m, sep, s ? s->nameText() : " ", sep,
                     s ? EqSignal::typeName(s->type) : "? ", sep, s && s->node >= 0 ? '*' : ' ', sep, sep);
        // Class -1 marks a macrocell with no way to a pin; it must be handled before the range
        // check, which would report it as an error.
        if (slot.outputClass == -1) {
            out += "\t(internal node)";
            continue;
        }
        if (engine.reporter.rangeCheck(true, slot.outputClass, 0, lists, ENGINE_ERROR,
                                       [&] { return formatText("NdPRPT [%d]", slot.outputClass); }))
            continue;
        // A macrocell that drives no pin yet has nothing to check.
        if (slot.pin != -1 && !engine.reporter.rangeCheck(true, slot.pin, 0, dev.pinCount(), ENGINE_ERROR,
                                                          [&] { return formatText("MXP [%d]", slot.pin); })) {
            // Looks up which block owns the driven pin. A pin in another block is reported, but
            // the row is still completed.
            int16_t position = -1, other = -1, pin = slot.pin;
            engine.translatePin(2, position, other, pin);
            if (other != blockIndex)
                engine.reporter.engineMessagef(ENGINE_ERROR, "MPD[%d:%d:%d]", slot.pin, blockIndex, other);
        }
        const std::vector<int16_t> &positions = dev.outputSwitchLists[static_cast<size_t>(slot.outputClass)].values();
        // The row shows the same list twice, as block positions and then as device pins. The first
        // pass keeps the translated pins so that the second can print them after the separator
        // without translating again.
        std::vector<int16_t> devicePins;
        for (int16_t position : positions) {
            int16_t pos = position, blk = static_cast<int16_t>(blockIndex), devicePin = -1;
            engine.translatePin(1, pos, blk, devicePin);
            devicePins.push_back(devicePin);
            // The test against -1 is needed because devicePin also starts at -1: an undriven
            // macrocell would otherwise match a position that was not translated.
            const bool driven = slot.pin != -1 && devicePin == slot.pin;
            appendFormat(out, driven ? "(%3d)" : " %3d ", position);
        }
        out += sep;
        for (size_t i = 0; i < positions.size(); ++i) {
            const int16_t devicePin = devicePins[i];
            // The result is ignored on purpose of layout: a bad pin is reported but still printed,
            // so both halves of the row keep the same number of entries. A pin left at -1 shows as
            // 0.
            engine.reporter.rangeCheck(true, devicePin, 0, dev.pinCount(), ENGINE_ERROR,
                                       [&] { return formatText("MXP [%d:%d]", positions[i], devicePin); });
            const bool driven = slot.pin != -1 && devicePin == slot.pin;
            appendFormat(out, driven ? "(%3d)" : " %3d ", devicePin + 1);
        }
    }
    closingRule(out);
}

// Gives direct access to one of the device's per-block arrays: kind 9, 10 or 11. The device keeps
// ownership, so the pointer must not outlive it. With no device or another kind the result is null
// and count is 0, after an error.
const std::vector<int16_t> *blockCounters(PlaceRouteEngine &engine, int kind, int16_t &count) {
    count = 0;
    VOSK_Device *dev = engine.device.get();
    const std::vector<int16_t> *array = nullptr;
    if (dev != nullptr) {
        switch (kind) {
        case 9:
            array = &dev->blockSearchState;
            break;
        case 10:
            array = &dev->blockToPlace;
            break;
        case 11:
            array = &dev->blockUnplaced;
            break;
        default:
            break;
        }
    }
    if (array == nullptr) {
        engine.reporter.engineMessagef(ENGINE_ERROR, "SRY[%d]", kind);
        return nullptr;
    }
    // The count is the number of blocks, not the array's size, so a caller that loops up to it
    // relies on the array having an entry for each block.
    count = static_cast<int16_t>(dev->blockCount());
    return array;
}

} // namespace vosk
