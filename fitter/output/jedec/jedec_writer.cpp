// The JEDEC writer composes the whole file in memory: banner and header,
// the design-identification text from STX, the option NOTE lines, the pin
// and node tables, the fuse body along the fuse form's row walk, the E, C
// and U fields, ETX and the transmission checksum over the bytes as
// composed. Only then are the JEDEC file and the placement file written,
// each whole under a temporary name, and renamed into place; the placement
// file also where the JEDEC file is not kept.

#include "fitter/output/jedec/jedec_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk {

namespace {

constexpr char kStx = 2, kEtx = 3;
const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string dateText(const std::tm &t, const char *dayFormat) {
    char day[8], rest[32];
    std::snprintf(day, sizeof day, dayFormat, t.tm_mday);
    std::snprintf(rest, sizeof rest, "%02d:%02d:%02d %04d", t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return std::string(kDays[(t.tm_wday % 7 + 7) % 7]) + " " + kMonths[(t.tm_mon % 12 + 12) % 12] + " " + day + " " +
           rest;
}

// Removes a regular file of that name; the name comes spelled as on disk
// (dosToHostPath and findCaseInsensitive find its letter case).
void removeOldFile(const std::string &hostPath) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(hostPath, ignored))
        std::filesystem::remove(hostPath, ignored);
}

// Writes the text into the writer's temporary and renames it into place.
enum class WriteResult { kDone, kWriteFailed, kRenameFailed };
WriteResult writeAndCommit(WholeFileWriter &writer, const std::string &text) {
    if (std::fwrite(text.data(), 1, text.size(), writer.stream()) != text.size() || std::fflush(writer.stream()) != 0)
        return WriteResult::kWriteFailed;
    return writer.commit() ? WriteResult::kDone : WriteResult::kRenameFailed;
}

class JedecWriter {
public:
    JedecWriter(asm_fuse_form &form, const std::string &banner)
        : form_(form), dev_(form.dev()), parsed_(*form.design->design), banner_(banner) {}

    bool run();

private:
    void line(const std::string &text) { out_ += text + "\r\n"; }
    std::string header(PLAdsgn::Header which, bool inside);
    void writeJedecHeader();
    void writeOptionNotes();
    void copyCellFuses();
    void writeBlockHeading(const char *leading, uint16_t block);
    void writeFuseRows(uint16_t count, uint16_t width, uint8_t form);
    char *grow(size_t n);
    static size_t fuseNumberDigits(uint32_t fuse);
    static char *putFuseNumber(char *to, uint32_t fuse);
    void composeFuseText();
    char *putFuseText(char *to, uint32_t first, uint16_t width);
    void writeBody();
    void writeEField();
    void writeChecksums();
    bool writePlacement(const std::string &plcName);
    bool keep(const std::string &plcName);

    asm_fuse_form &form_;
    const device &dev_;
    PLAdsgn &parsed_;
    const std::string &banner_;
    FieldTexts texts_;
    std::string out_;
    std::string fuseText_; // fuse f is character f
    size_t stxAt_ = 0;
    std::string placement_;
    std::string jedecPath_, placementPath_;
    void removeJedecFile() {
        removeOldFile(jedecPath_);
        removeDescription();
    }
    // An older description would describe another fuse map.
    void removeDescription() {
        if (const std::optional<std::string> bsd = dosToHostPath(outputFileName(form_.jedecName, ".BSD")))
            removeOldFile(*bsd);
    }
    std::optional<WholeFileWriter> jedecFile_, placementFile_;
};

std::string JedecWriter::header(PLAdsgn::Header which, bool inside) {
    const char *text = parsed_.header(which);
    if (!text || !*text)
        return " ";
    return inside ? texts_.inside(text) : texts_.outside(text);
}

void JedecWriter::writeJedecHeader() {
    if (form_.hasUserCodeText)
        form_.userCodeText = texts_.inside(form_.userCodeText.c_str());
    out_ += withCrLf(banner_);
    line("TITLE:    " + header(PLAdsgn::kTitle, false));
    line("AUTHOR:   " + header(PLAdsgn::kAuthor, false));
    line("PATTERN:  " + header(PLAdsgn::kPattern, false));
    line("COMPANY:  " + header(PLAdsgn::kCompany, false));
    line("REVISION: " + header(PLAdsgn::kRevision, false));
    line("DATE:     " + jedecDate(localNow()));
    line("");
    stxAt_ = out_.size();
    line(std::string(1, kStx) + header(PLAdsgn::kDeviceName, true));
    line(header(PLAdsgn::kChip, true) + "*");
    line("QP" + std::to_string(dev_.pinCount()) + "*");
    line("QF" + std::to_string(form_.layout.fuseCount) + "*");
    line("G0*F0*");
    writeOptionNotes();
}

void JedecWriter::writeOptionNotes() {
    const OptionBlock &o = parsed_.options;
    auto yn = [](bool yes) { return std::string(yes ? "Y" : "N"); };
    line(std::string("NOTE  Handling of Preplacements  ") + o.unplaceText() + " *");
    line("NOTE  Use placement data from  " + texts_.inside(o.placementSourceText().c_str()) + " *");
    if (dev_.clockPinsAreInputs())
        line("NOTE  Global clocks routable as PT clocks?  " + yn(!o.clockPinsUnroutable()) + " *");
    line("NOTE  22V10/VOSK5XX/6XX S/R Compatibility?  " + yn(o.setResetCompatible()) + " *");
    line("NOTE  SET/RESET treated as DONT_CARE?  " + yn(!o.implicitSetResetGnd()) + " *");
    const unsigned j = o.globalClockReduction();
    line("NOTE  Reduce Unforced Global Clocks?  " +
         (j == 1 || j == 2 ? "Y ( " + std::to_string(j) + " ) " : std::string("N ")) + "*");
    line("NOTE  Iterate between partitioning and place/route?  " + yn(o.retryPartitioning()) + " *");
    line("NOTE  Reduce Routes Per Placement?  " + yn(o.keyCode & (1u << 14)) + " *");
    line("NOTE  Run Time Upper Bound in 15 minutes  " + std::to_string(o.runTimeLimit()) + " *");
    if (dev_.eFieldFuse() != 0) {
        const std::string hold = "Zero Hold Time For Input Registers?  " + yn(o.inputRegisterHold()) + " *";
        msgSys().msg(5107).putString(hold).apply(endMsg);
        line("NOTE  " + hold);
    }
    if (dev_.firstNodeNumber() != 2)
        line("NOTE FIRSTNONGLOBALNODE " + std::to_string(dev_.firstNodeNumber()) + " *");
}

void JedecWriter::copyCellFuses() {
    const FuseLayout &l = form_.layout;
    for (uint16_t b = 0; b < dev_.blockCount(); ++b)
        for (uint16_t c = 0; c < dev_.macrocellsPerBlock(); ++c) {
            CellState &s = form_.cell(b, c);
            s.fuseD = uint8_t(form_.testFuse(form_.cellFuse(l.cellFuseD, b, c)));
            s.fuseC = uint8_t(form_.testFuse(form_.cellFuse(l.cellFuseC, b, c)));
            s.fuseA = uint8_t(form_.testFuse(form_.cellFuse(l.cellFuseA, b, c)));
            s.fuseB = uint8_t(form_.testFuse(form_.cellFuse(l.cellFuseB, b, c)));
        }
}

void JedecWriter::writeBlockHeading(const char *leading, uint16_t block) {
    out_ += leading;
    out_ += "BLOCK ";
    out_ += char('A' + block);
    out_ += " *\r\n";
}

// Each row is composed in place at the end of the text: in line form "L",
// its first fuse's number and a blank before the fuses and "*" behind them;
// in block form seven blanks, "*" behind the last row only. The rows'
// length is worked out first, so that the text grows once for them all.
void JedecWriter::writeFuseRows(uint16_t count, uint16_t width, uint8_t form) {
    size_t length = form == 1 ? 1 + fuseNumberDigits(form_.rowCursor) + 2 : 0;
    uint32_t fuse = form_.rowCursor;
    for (uint16_t r = 0; r < count; ++r, fuse += width)
        length += (form == 0 ? 1 + fuseNumberDigits(fuse) + 1 : 7) + width + (form == 0 || r + 1 == count ? 3 : 2);
    char *to = grow(length);
    if (form == 1) {
        to = putFuseNumber(to, form_.rowCursor);
        to = std::copy_n("\r\n", 2, to);
    }
    for (uint16_t r = 0; r < count; ++r) {
        if (form_.rowCursor >= form_.layout.fuseCount) {
            out_.resize(size_t(to - out_.data()));
            internalError();
            return;
        }
        if (form == 0) {
            to = putFuseNumber(to, form_.rowCursor);
            *to++ = ' ';
        } else {
            to = std::fill_n(to, 7, ' ');
        }
        to = putFuseText(to, form_.rowCursor, width);
        if (form == 0 || r + 1 == count)
            *to++ = '*';
        to = std::copy_n("\r\n", 2, to);
        form_.rowCursor += width;
    }
}

// n characters more at the end of the text, to be written in place.
char *JedecWriter::grow(size_t n) {
    const size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
}

// A fuse number takes five digits at least.
size_t JedecWriter::fuseNumberDigits(uint32_t fuse) {
    size_t digits = 5;
    for (uint32_t rest = fuse / 100000; rest != 0; rest /= 10)
        ++digits;
    return digits;
}

// "L" and the fuse number; the end of what was written.
char *JedecWriter::putFuseNumber(char *to, uint32_t fuse) {
    const size_t digits = fuseNumberDigits(fuse);
    to[0] = 'L';
    for (char *d = to + digits; d != to; --d, fuse /= 10)
        *d = char('0' + fuse % 10);
    return to + 1 + digits;
}

// The fuse list as text, one character a fuse, eight fuses at a time
// through a table.
void JedecWriter::composeFuseText() {
    static const auto byteText = [] {
        std::array<std::array<char, 8>, 256> t{};
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned k = 0; k < 8; ++k)
                t[b][k] = (b >> (7 - k)) & 1 ? '1' : '0';
        return t;
    }();
    fuseText_.resize(16 * form_.fuseBits.size());
    char *to = fuseText_.data();
    for (const uint16_t word : form_.fuseBits) {
        std::memcpy(to, byteText[word >> 8].data(), 8);
        std::memcpy(to + 8, byteText[word & 0xFF].data(), 8);
        to += 16;
    }
    fuseText_.resize(form_.totalFuses);
}

// The fuses first to first + width - 1; the end of what was written.
char *JedecWriter::putFuseText(char *to, uint32_t first, uint16_t width) {
    if (uint64_t(first) + width <= fuseText_.size())
        return std::copy_n(fuseText_.data() + first, width, to);
    // Past the fuses: each one outside raises its error.
    for (uint16_t k = 0; k < width; ++k)
        *to++ = form_.testFuse(first + k) ? '1' : '0';
    return to;
}

void JedecWriter::writeBody() {
    composeFuseText();
    form_.rowCursor = 0;
    for (const FuseRowGroup &g : form_.rowWalk()) {
        switch (g.heading) {
        case FuseRowGroup::kBlockHeading:
            writeBlockHeading("NOTE  ", g.headingBlocks[0]);
            break;
        case FuseRowGroup::kPairHeading:
            out_ += "NOTE  Interleaved Central Switch Matrices for BLOCKS ";
            out_ += char('A' + g.headingBlocks[0]);
            out_ += " and ";
            out_ += char('A' + g.headingBlocks[1]);
            out_ += " *\r\n";
            break;
        case FuseRowGroup::kNonCsmHeading:
            out_ += "NOTE  Non-CSM fuses for";
            writeBlockHeading(" ", g.headingBlocks[0]);
            break;
        case FuseRowGroup::kNoHeading:
            writeFuseRows(g.rows, g.width, g.form);
            break;
        }
    }
}

void JedecWriter::writeEField() {
    const uint32_t fuse = dev_.eFieldFuse();
    const bool hold = parsed_.options.inputRegisterHold();
    hold ? form_.setFuse(fuse) : form_.clearFuse(fuse);
    line(std::string("E") + (hold ? "1" : "0") + "*");
}

// The low seven bits of every byte, summed; eight bytes at a time in four
// 16-bit lanes, each of which takes 256 steps of at most 254.
uint16_t transmissionSum(std::string_view text) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kEven = 0x00FF00FF00FF00FFull;
    constexpr size_t kSteps = 256 * 8;
    uint32_t sum = 0;
    const char *at = text.data(), *const end = at + text.size(), *const wordsEnd = at + text.size() / 8 * 8;
    while (at != wordsEnd) {
        const char *const stop = at + std::min(kSteps, size_t(wordsEnd - at));
        uint64_t lanes = 0;
        for (; at != stop; at += 8) {
            uint64_t x;
            std::memcpy(&x, at, 8);
            x &= kLow7;
            lanes += (x & kEven) + ((x >> 8) & kEven);
        }
        sum += uint32_t((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
    }
    for (; at != end; ++at)
        sum += static_cast<unsigned char>(*at) & 0x7F;
    return uint16_t(sum);
}

// The fuse checksum sums the bytes of the fuse list alone, fuse 8k as the
// least significant bit of byte k, the last byte padded with 0.
void JedecWriter::writeChecksums() {
    if (form_.rowCursor != form_.layout.fuseCount)
        msgSys().msg(4504).apply(endMsg);
    // A fuse word holds two bytes of the list, each bit reversed.
    static const auto reversed = [] {
        std::array<uint8_t, 256> t{};
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned k = 0; k < 8; ++k)
                t[b] |= uint8_t(((b >> k) & 1) << (7 - k));
        return t;
    }();
    const uint32_t fuses = std::min(form_.layout.fuseCount, form_.totalFuses);
    uint32_t total = 0;
    auto add = [&](uint16_t word) { total += reversed[word >> 8] + reversed[word & 0xFF]; };
    for (uint32_t w = 0; w < fuses / 16; ++w)
        add(form_.fuseBits[w]);
    if (fuses % 16 != 0) // only the fuses of the list
        add(uint16_t(form_.fuseBits[fuses / 16] & ~(0xFFFFu >> (fuses % 16))));
    const uint16_t sum = uint16_t(total);
    char text[16];
    std::snprintf(text, sizeof text, "C%04X*", sum);
    line(text);
    if (form_.userCodeBits)
        line(writeUserCode(form_));
    out_ += kEtx;
    const uint16_t transmission = transmissionSum(std::string_view(out_).substr(stxAt_));
    std::snprintf(text, sizeof text, "%04X", transmission);
    line(text);
}

// The placement file is complete once it is composed, with the header: it is
// written whatever becomes of the JEDEC file, which a failed write, a counted
// error or a device without JEDEC output deletes; only a JEDEC file that
// cannot take the place of its name (the open of the original) comes before
// the placement file. One that cannot be written takes the JEDEC file with it.
bool JedecWriter::writePlacement(const std::string &plcName) {
    if (writeAndCommit(*placementFile_, placement_) == WriteResult::kDone)
        return true;
    removeJedecFile();
    msgSys().overrideSeverity(SEV_FATAL).msg(5047).putString(plcName).apply(endMsg);
    return false;
}

bool JedecWriter::keep(const std::string &plcName) {
    const WriteResult jedec = writeAndCommit(*jedecFile_, out_);
    if (jedec != WriteResult::kDone) {
        msgSys().msg(jedec == WriteResult::kWriteFailed ? 4508 : 4503).apply(endMsg);
        removeJedecFile();
        if (jedec == WriteResult::kWriteFailed)
            writePlacement(plcName);
        return false;
    }
    if (!writePlacement(plcName))
        return false;
    msgSys().msg(4534).putString(form_.jedecName).apply(endMsg);
    if (!writeBsdFile(form_))
        removeDescription();
    return true;
}

bool JedecWriter::run() {
    if (dev_.is615Class()) {
        form_.checkSwitchMatrix();
        form_.checkOutputRouting();
    }
    if (form_.jedecName.empty()) {
        msgSys().msg(4532).apply(endMsg);
        return false;
    }
    const std::optional<std::string> host = dosToHostPath(form_.jedecName);
    if (host) {
        jedecPath_ = findCaseInsensitive(*host);
        jedecFile_.emplace(jedecPath_);
    }
    if (!host || !jedecFile_->isOpen()) {
        msgSys().msg(4503).apply(endMsg);
        if (host)
            removeJedecFile();
        return false;
    }
    // About a character a fuse, and the row and table lines.
    out_.reserve(size_t(form_.layout.fuseCount) * 5 / 4 + 16384);
    writeJedecHeader();
    copyCellFuses();
    const std::string plcName = parsed_.outputFileName(".plc");
    const std::optional<std::string> plcHost = dosToHostPath(plcName);
    if (plcHost) {
        placementPath_ = findCaseInsensitive(*plcHost);
        placementFile_.emplace(placementPath_);
    }
    if (!plcHost || !placementFile_->isOpen()) {
        jedecFile_.reset();
        removeJedecFile();
        msgSys().overrideSeverity(SEV_FATAL).msg(5047).putString(plcName).apply(endMsg);
        return false;
    }
    placement_ = writePlacementFile(out_, form_, banner_, texts_);
    writeBody();
    if (dev_.eFieldFuse() != 0)
        writeEField();
    writeChecksums();
    if (msgSys().errorCount() == 0 && dev_.phyLastValue() != 0)
        return keep(plcName);
    jedecFile_.reset();
    removeJedecFile();
    if (writePlacement(plcName))
        msgSys().msg(dev_.phyLastValue() == 0 ? 4551 : 4531).apply(endMsg);
    return false;
}

} // namespace

std::string jedecDate(const std::tm &t) {
    return dateText(t, "%02d");
}

std::string placementDate(const std::tm &t) {
    return dateText(t, "%2d");
}

std::string FieldTexts::clean(const char *text, bool insideTransmission) {
    std::string s = text ? text : "";
    bool changed = false;
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 32 || (insideTransmission && c == '*')) {
            c = ' ';
            changed = true;
        }
    if (changed && reported_.insert(text).second)
        msgSys().msg(4564).putText(text).apply(endMsg);
    return s;
}

std::string placementSourceName(const PLAdsgn &parsed) {
    const char *name = parsed.header(PLAdsgn::kDesignFileName);
    if (!name || !*name)
        name = parsed.header(PLAdsgn::kInputFileName);
    return name ? name : "";
}

void removeJedecFiles(const asm_fuse_form &form) {
    if (form.jedecName.empty())
        return;
    if (const std::optional<std::string> host = dosToHostPath(form.jedecName))
        removeOldFile(*host);
    if (const std::optional<std::string> bsd = dosToHostPath(outputFileName(form.jedecName, ".BSD")))
        removeOldFile(*bsd);
}

bool writeJedecFile(asm_fuse_form &form, const std::string &banner) {
    if (!form.valid() || !form.design || !form.design->design) {
        internalError();
        return false;
    }
    return JedecWriter(form, banner).run();
}

} // namespace vosk
