// The boundary-scan model's reader and the cell recorder. The reader finds
// where each dedicated input's and clock pin's cell lies among the blocks'
// I/O cells; the recorder marks the cells the design's pins use, so the
// description writer can make every other cell internal. A model that names
// a pin the device does not have in that role is malformed (9502): nothing
// is then marked and no description written, so an outside side file never
// costs the fuse map an internal error.

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/assembly/scan_model_text.h"
#include "platform/dos_path.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace vosk {

// Splits off one more word each time it is called, so a line is cut only as far as its words are
// asked for. It returns false once kMost words are held or only blanks remain.
bool ModelLine::findNext() {
    if (count_ == kMost)
        return false;
    const char *at = rest_.data(), *const end = at + rest_.size();
    while (at != end && (*at == ' ' || *at == '\t'))
        ++at;
    const char *const start = at;
    while (at != end && *at != ' ' && *at != '\t')
        ++at;
    // The remainder is stored before the test for an empty word, so trailing blanks are consumed
    // and a further call ends at once.
    rest_ = std::string_view(at, size_t(end - at));
    if (at == start)
        return false;
    words_[count_++] = std::string_view(start, size_t(at - start));
    return true;
}

// Reads the leading digits only and reports in used how many were taken, so the caller can go on
// behind them: "12,14" gives value 12 and used 2. On failure value keeps what it held.
bool parseModelNumber(std::string_view text, uint16_t &value, size_t &used) {
    uint32_t v = 0;
    used = 0;
    // Stopping once v passes 0xFFFF keeps the 32-bit sum from overflowing: the largest v that is
    // still multiplied is 65535, which gives at most 655359.
    while (used < text.size() && text[used] >= '0' && text[used] <= '9' && v <= 0xFFFF)
        v = v * 10 + uint32_t(text[used++] - '0');
    if (used == 0 || v > 0xFFFF)
        return false;
    value = uint16_t(v);
    return true;
}

std::string asm_fuse_form::scanModelName() const {
    return "VOSK" + std::to_string(dev().number()) + ".BSM";
}

std::string asm_fuse_form::scanModelPath() const {
    return findCaseInsensitive(programDirectory + scanModelName());
}

uint16_t asm_fuse_form::scanBlockPosition(uint16_t b) const {
    // Clearing the low bit gives the first position of the pair, to which the block's own fuse
    // units are added: block 3 with 0 units gets position 2.
    return interleaved ? uint16_t((b & ~1u) + dev().blockFuseUnits(b)) : b;
}

namespace {

// One reading of the model; any fault ends it with message 9502.
class ScanModelReader {
public:
    explicit ScanModelReader(asm_fuse_form &form) : form_(form), dev_(form.dev()) {}

    // The lines are read once, front to back, so the clock list, the dedicated-input list and the
    // cells must follow the pin map heading in that order. The lists come first because readCells
    // finds its records by the list positions they store.
    uint16_t read(ModelLines &in) {
        ModelLine *line = in.next();
        while (line && (*line)[3] != "PIN_MAP_STRING")
            line = in.next();
        // The clock list is looked for only when the device has clock pins beyond its dedicated
        // inputs.
        if (!line || (!form_.clkScan.empty() && !readClockList(in)) || !readDedicatedList(in) || !readCells(in))
            return fail();
        return firstPin_;
    }

private:
    uint16_t fail() {
        msgSys().msg(9502).apply(endMsg);
        // Records filled before the fault was met are reset, but the vectors keep their size, so a
        // lookup by device index stays in range.
        form_.dedScan.assign(form_.dedScan.size(), ScanRecord{});
        form_.clkScan.assign(form_.clkScan.size(), ScanRecord{});
        form_.modelFaulty = 1;
        return 0;
    }

    // The whole clock list has to stand in the first word of the next line, with one pin for each
    // record of clkScan.
    bool readClockList(ModelLines &in) {
        ModelLine *line = in.next();
        if (!line)
            return false;
        const std::string_view word = (*line)[0];
        if (!startsWithNoCase(word, "\"CLK:("))
            return false;
        // Skips the six characters of the opening "CLK:( with its quote, so at stands on the first
        // digit.
        size_t at = 6;
        for (uint16_t k = 0; k < form_.clkScan.size(); ++k) {
            uint16_t pin = 0;
            size_t used = 0;
            // The clock index is checked against the size of clkScan because it subscripts that
            // vector just below.
            if (!parseModelNumber(word.substr(std::min(at, word.size())), pin, used) || pin == 0 ||
                pin > dev_.pinCount() || !dev_.isClockPin(pin) || dev_.clockPinIndex(pin) >= form_.clkScan.size())
                return false;
            form_.clkScan[dev_.clockPinIndex(pin)].listPosition = k;
            at += used;
            // A comma is required between pins but not after the last one; what follows the last
            // pin is not looked at.
            if (size_t(k) + 1 < form_.clkScan.size()) {
                const size_t comma = word.find(',', at);
                if (comma == std::string_view::npos)
                    return false;
                at = comma + 1;
            }
        }
        return true;
    }

    // The dedicated-input list may run over several lines, so lines are taken until every record
    // is accounted for. With no dedicated inputs no line is consumed.
    bool readDedicatedList(ModelLines &in) {
        const size_t due = form_.dedScan.size();
        size_t listed = 0;
        for (bool first = true; listed < due; first = false) {
            ModelLine *line = in.next();
            if (!line)
                return false;
            const std::string_view word = (*line)[0];
            if (first && !startsWithNoCase(word, "\"DED_IN:("))
                return false;
            // The first line's opening text is nine characters long with its quote; a continuation
            // line has only the quote to skip.
            size_t at = first ? 9 : 1;
            while (listed < due && at < word.size()) {
                uint16_t pin = 0;
                size_t used = 0;
                if (!parseModelNumber(word.substr(at), pin, used))
                    break;
                if (!dev_.isDedicatedInput(pin))
                    return false;
                form_.dedScan[dev_.dedicatedInputIndex(pin)].listPosition = uint16_t(listed++);
                at += used;
                // A number without a comma right behind it ends this line's share, and the outer
                // loop fetches the next line if pins are still due.
                if (at >= word.size() || word[at] != ',')
                    break;
                ++at;
            }
        }
        return true;
    }

    // The record whose list position is p; null when none.
    static ScanRecord *listed(std::vector<ScanRecord> &records, uint16_t p, size_t &index) {
        // The index is a result too: it is the record's place in the device's pin table, from
        // which readCells takes the pin number.
        for (index = 0; index < records.size(); ++index)
            if (records[index].listPosition == p)
                return &records[index];
        return nullptr;
    }

    // Walks the cells in model order. The ordinal counts the dedicated and clock cells met so far,
    // and blocks holds one more than the position of the block whose I/O cell came last.
    bool readCells(ModelLines &in) {
        uint16_t ordinal = 0, blocks = 0;
        bool firstCell = true;
        while (ModelLine *line = in.next()) {
            ModelLine &w = *line;
            if (!isCellLine(w) || w[3].empty())
                continue;
            const std::string_view port = w[3];
            uint16_t number = 0, pin = 0;
            size_t used = 0, index = 0;
            if (startsWithNoCase(port, "DED") || startsWithNoCase(port, "CLK")) {
                const bool dedicated = startsWithNoCase(port, "DED");
                // Length of the port name with its parenthesis: the number in DED_IN(2) starts at
                // 7, in CLK(2) at 4.
                const size_t at = dedicated ? 7 : 4;
                if (port.size() <= at || !parseModelNumber(port.substr(at), number, used))
                    return false;
                // The number in the port is a place in the model's own list, not a pin number, so
                // it is looked up through the stored list positions.
                ScanRecord *r = listed(dedicated ? form_.dedScan : form_.clkScan, number, index);
                if (!r)
                    return false;
                r->cellOrdinal = ordinal++;
                r->blocksBefore = blocks;
                pin = dedicated ? entryPinNumber(dev_.dedicatedInputTable()[index])
                                : entryPinNumber(dev_.clockPinTable()[index]);
            } else if (startsWithNoCase(port, "IO")) {
                if (port.size() <= 3 || !parseModelNumber(port.substr(3), number, used) || number >= dev_.ioPinCount())
                    return false;
                pin = dev_.ioIndexPin(number);
                // After an I/O cell of the block at position 1, blocks is 2, and a dedicated cell
                // that follows is recorded with two blocks before it.
                blocks = uint16_t(form_.scanBlockPosition(dev_.blockOfIoPin(pin)) + 1);
            } else {
                // Cells of other ports are passed over and do not count as the first cell.
                continue;
            }
            if (firstCell)
                firstPin_ = pin;
            firstCell = false;
        }
        return true;
    }

    asm_fuse_form &form_;
    const device &dev_;
    uint16_t firstPin_ = 0;
};

} // namespace

bool ScanModel::read(const std::string &hostPath) {
    TextLineReader file(hostPath);
    if (!file.isOpen())
        return false;
    std::vector<size_t> ends; // of the lines in the text, before their CR LF
    std::string line;
    // The whole text is gathered before any line is cut from it, because growing the string can
    // move its characters and would leave earlier views dangling.
    while (file.readLine(line)) {
        text += line;
        ends.push_back(text.size());
        text += "\r\n";
    }
    lines.reserve(ends.size());
    size_t start = 0;
    for (const size_t end : ends) {
        lines.emplace_back(std::string_view(text).substr(start, end - start));
        // Steps over the CR LF added behind each line.
        start = end + 2;
    }
    return true;
}

// Both record vectors must have their final size beforehand, since the reader takes from them how
// many pins each list has to name. A missing file gives no message, just 0.
uint16_t asm_fuse_form::bsdlReadModel() {
    textBuffer = "VOSK" + std::to_string(dev().number());
    hasScanModel = scanModel.read(scanModelPath());
    if (!hasScanModel)
        return 0;
    ModelLines in(scanModel);
    return ScanModelReader(*this).read(in);
}

void asm_fuse_form::markScanCell(uint16_t index) {
    if (index >= scanCells) {
        internalError();
        return;
    }
    // Bits are counted from the top of each word: index 18 falls in word 1 and sets 0x8000 >> 2,
    // which is 0x2000.
    usedCells[index / 16] = uint16_t(usedCells[index / 16] | (0x8000u >> (index % 16)));
}

uint16_t asm_fuse_form::bsdlCellOfInput(uint16_t pin) {
    // The model's first cell has index 0 whatever its records say.
    if (pin == firstScanPin)
        return 0;
    const ScanRecord *r = nullptr;
    if (dev().isDedicatedInput(pin))
        r = &dedScan[dev().dedicatedInputIndex(pin)];
    else if (dev().isClockPin(pin) && dev().clockPinIndex(pin) < clkScan.size())
        r = &clkScan[dev().clockPinIndex(pin)];
    if (!r) {
        scanError = 1;
        return 0;
    }
    // Each I/O pin takes three cells. With 8 I/O pins per block, a cell with ordinal 1 behind two
    // blocks has index 1 + 2 * 3 * 8 = 49.
    return uint16_t(r->cellOrdinal + r->blocksBefore * 3 * dev().ioPinsPerBlock());
}

uint16_t asm_fuse_form::bsdlCellOfIoPin(uint16_t pin) {
    if (pin == 0 || pin > dev().pinCount() || !dev().isIoPin(pin)) {
        scanError = 1;
        return 0;
    }
    const uint16_t position = scanBlockPosition(dev().blockOfIoPin(pin));
    uint16_t before = 0;
    for (const auto *records : {&dedScan, &clkScan})
        for (const ScanRecord &r : *records)
            before = uint16_t(before + (r.blocksBefore <= position));
    // With two such cells, 8 I/O pins per block, block position 1 and pin position 2, the index is
    // 2 + 3 * (8 + 2) = 32.
    return uint16_t(before + 3 * (position * dev().ioPinsPerBlock() + dev().ioPinPosition(pin)));
}

// Needs curObject set and the model already read, because the cell indexes rest on the scan
// records. Objects whose number is 0 or beyond the device's pins are passed over.
void asm_fuse_form::bsdlRecordPin() {
    if (!userCodeBits || modelFaulty || !curObject || curObject->kind() == 9)
        return;
    const uint16_t n = curObject->number();
    if (n == 0 || n > dev().pinCount())
        return;
    if (dev().isDedicatedInput(n) || (dev().extraClockPinCount() && dev().isClockPin(n))) {
        markScanCell(bsdlCellOfInput(n));
        return;
    }
    if (!dev().isIoPin(n))
        return;
    const uint16_t first = bsdlCellOfIoPin(n), kind = curObject->kind();
    // Kinds 3 and 4 mark only the second of the pin's three cells, and only with a primary term; a
    // kind above 4 that has one marks the first two.
    if (kind == 1 || kind == 2 || kind > 4)
        markScanCell(first);
    if (kind >= 3 && curObject->primaryTerm() != kTermNone)
        markScanCell(uint16_t(first + 1));
}

} // namespace vosk
