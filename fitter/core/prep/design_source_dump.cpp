// The design-source dump "<design>.pds": the design as signal typing left
// it, written as a design-source file (header, pin and node declarations,
// block groups, the equations of every output) for debugging. Nothing reads
// it back. The text is built whole and written by the whole-file writer, so
// a failed write leaves no partial dump.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/prep_util.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk {
namespace {

using namespace prep;

constexpr size_t kWrapWidth = 72;
constexpr int kNamesPerGroupLine = 6;
constexpr const char *kIndent13 = "             ";

// The first snprintf measures the text and the second writes it; the extra byte in its size is for
// the terminator, which falls on the string's own. A format with a single %s ignores b.
std::string format(const char *fmt, const std::string &a, const std::string &b = "") {
    const int n = std::snprintf(nullptr, 0, fmt, a.c_str(), b.c_str());
    std::string out(size_t(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, a.c_str(), b.c_str());
    return out;
}

// "PIN  %3d   %12s " and its node form: number (or "?") and name.
std::string declaration(const char *keyword, uint16_t number, int nameWidth, const std::string &name) {
    char head[32];
    if (number)
        std::snprintf(head, sizeof head, "%-4s %3d   ", keyword, unsigned(number));
    else
        std::snprintf(head, sizeof head, "%-4s   ?   ", keyword);
    // "A1" in width 12 gets ten blanks in front; a name as long as the width or longer is written
    // whole with none.
    const std::string pad = name.size() < size_t(nameWidth) ? std::string(nameWidth - name.size(), ' ') : "";
    return head + pad + name + " ";
}

// The section writers append to text_ through writeSourceLine, and build calls them in the order
// of the dump: header, declarations, groups, equations. text_ is not cleared, so a second build on
// the same writer would repeat the dump behind the first.
class DesignSourceWriter {
public:
    // The walks hand out PinNode references that are not const, which calls for the cast; the
    // class's own code assigns nothing in the design.
    explicit DesignSourceWriter(const PLAdsgn &design) : d_(const_cast<PLAdsgn &>(design)) {}

    std::string build() {
        writeHeader();
        writeDeclarations();
        writeGroups();
        writeSourceLine("\n");
        writeSourceLine("EQUATIONS\n");
        writeSourceLine("\n");
        // A PinNode of register type 0 gets no equations, even if it holds control references.
        forEachValid(d_.pins, [&](uint16_t, PinNode &p) {
            if (p.registerType() != 0)
                writeEquations(p);
        });
        return text_;
    }

private:
    // Every piece passes here. A piece with "=" early in it is realigned so
    // the character before the "=" stands in column 14 and the "=" in 15.
    void writeSourceLine(const std::string &piece) {
        // Columns count from 0 and within the piece, so a left side has to arrive as one piece
        // that starts a line. "Q1 := " has its "=" at 4: "Q1 " is kept, 11 blanks follow, and ":"
        // lands at 14. An "=" at 14 or later leaves the piece as it is.
        const size_t p = piece.find('=');
        if (p == std::string::npos || p < 1 || p >= 14) {
            text_ += piece;
            return;
        }
        text_ += piece.substr(0, p - 1);
        text_ += std::string(14 - (p - 1), ' ');
        text_ += piece.substr(p - 1);
    }

    std::string headerOr(PLAdsgn::Header h, const char *fallback) const {
        const char *t = d_.header(h);
        return t ? t : fallback;
    }

    void writeHeader() {
        writeSourceLine(format("TITLE    FILE %s\n", headerOr(PLAdsgn::kTitle, "unspecified")));
        writeSourceLine(format("PATTERN  %s\n", headerOr(PLAdsgn::kPattern, "unspecified")));
        writeSourceLine(format("AUTHOR   %s\n", headerOr(PLAdsgn::kAuthor, "unspecified")));
        writeSourceLine("REVISION Created from PLA file \n");
        writeSourceLine(format("COMPANY  %s\n", headerOr(PLAdsgn::kCompany, "unspecified")));
        const std::tm local = localTime(now());
        char date[64];
        // The format ends in a newline of its own, so an empty line follows the DATE line.
        std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y\n", &local); // the ctime form
        writeSourceLine(format("DATE     %s\n", date));
        writeSourceLine(format("CHIP     %s ", headerOr(PLAdsgn::kChip, "unspecified")));
        writeSourceLine(headerOr(PLAdsgn::kDeviceName, ""));
        writeSourceLine("\n");
    }

    static const char *registerMark(const PinNode &p) {
        const unsigned t = p.registerType();
        return t == 2 || t == 3 ? " REG ;" : t == 4 ? " LAT ;" : "";
    }

    std::string nameOf(uint16_t index) {
        if (index == kNoIndex || !d_.pins.isValid(index) || !d_.pins.at(index).name)
            return "";
        return d_.pins.at(index).name;
    }

    void writeDeclarations() {
        forEachValid(d_.pins, [&](uint16_t, PinNode &p) {
            if (!isPin(p))
                return;
            const std::string name = std::string(p.polarityCode() == 0 ? "/" : "") + (p.name ? p.name : "");
            writeSourceLine(declaration("PIN", p.number, 12, name));
            // A pin's line names its pinPair partner and a node's line its nodePair partner, so an
            // input-register pair shows at the pin and a macrocell pair at the node.
            writeLineEnd(p, p.pinPair);
        });
        forEachValid(d_.pins, [&](uint16_t, PinNode &p) {
            if (isPin(p))
                return;
            const std::string name = p.name ? p.name : "";
            writeSourceLine(declaration("NODE", p.number, 14, name));
            writeLineEnd(p, p.nodePair);
        });
    }

    void writeLineEnd(const PinNode &p, uint16_t partner) {
        if (partner != kNoIndex)
            writeSourceLine("PAIR " + nameOf(partner));
        writeSourceLine(registerMark(p));
        writeSourceLine("\n");
    }

    void writeGroups() {
        unsigned highest = 0;
        forEachValid(d_.pins, [&](uint16_t, PinNode &p) { highest = std::max<unsigned>(highest, p.block); });
        // Letters start at 1, so a PinNode with block 0 appears in no group; block 1 is written as
        // "VOSK_SEG_A".
        for (unsigned letter = 1; letter <= highest; ++letter) {
            int onLine = 0;
            forEachValid(d_.pins, [&](uint16_t, PinNode &p) {
                if (p.block != letter)
                    return;
                if (onLine == 0)
                    writeSourceLine(std::string("GROUP VOSK_SEG_") + char('A' + letter - 1) + " ");
                writeSourceLine(std::string(p.name ? p.name : "") + " ");
                // With onLine back at 0 the next name opens a new GROUP line: eight names in one
                // block give a line of six and a line of two, while exactly six leave no empty
                // line behind.
                if (++onLine == kNamesPerGroupLine) {
                    writeSourceLine("\n");
                    onLine = 0;
                }
            });
            if (onLine > 0)
                writeSourceLine("\n");
        }
        if (highest > 0)
            writeSourceLine("\n");
    }

    std::string literalText(uint16_t literal) {
        const PinNode *p = pinNodeOfSignal(d_, literalSignal(literal));
        // The complement bit marks the true form, so it is the literal without the bit that gets
        // the slash.
        return std::string(literalComplement(literal) ? "" : "/") + (p && p->name ? p->name : "");
    }

    void writeProductTerm(uint16_t index) {
        const ProductTerm *t = productTerm(d_, index);
        if (!t) {
            // A bad index is reported and adds no text; the rest of the set is still written.
            reportBadValue(index);
            return;
        }
        if (t->literalCount == 0 || !t->literals)
            return;
        std::string buffer = literalText(t->literals[0]);
        for (uint16_t l = 1; l < t->literalCount; ++l) {
            buffer += " * ";
            // The break comes after the operator and once the text is past the width, so a line
            // can run longer than 72: at 72 characters another literal still joins, at 73 the line
            // ends. The left side, written before, is not counted.
            if (buffer.size() > kWrapWidth) {
                buffer += "\n";
                writeSourceLine(buffer);
                buffer = kIndent13;
            }
            buffer += literalText(t->literals[l]);
        }
        writeSourceLine(buffer);
    }

    void writeTermSet(uint16_t value) {
        // GND and VCC are codes above the set indexes, so they are tested before the range check.
        // None has no branch here and would be reported as a bad value, which is why the callers
        // test for it first.
        if (value == ControlRef::kVcc) {
            writeSourceLine("VCC\n");
            return;
        }
        if (value == ControlRef::kGnd) {
            writeSourceLine("GND\n");
            return;
        }
        if (value >= d_.setCount) {
            reportBadValue(value);
            return;
        }
        SetView v = setView(d_, value);
        for (uint16_t i = 0; i < v.count; ++i) {
            writeProductTerm(v.terms[i]);
            writeSourceLine(i + 1 < v.count ? "\n               + " : "\n");
        }
    }

    void writePrimaryAndXor(const PinNode &p, const std::string &name) {
        const ControlRef &primary = p.controls[PinNode::kPrimary];
        const std::string slash = polarityBit(primary) ? "" : "/";
        const unsigned t = p.registerType();
        const char *fmt = t == 4 ? "%s%s *= " : t == 3 ? "%s%s.T = " : t == 2 ? "%s%s := " : "%s%s = ";
        writeSourceLine(format(fmt, slash, name));
        writeTermSet(primary.value);
        const uint16_t x = p.controls[PinNode::kXor].value;
        // An XOR with GND changes nothing, so it is treated like a missing one. What is left to
        // state is an output polarity of 0, written as an XOR with VCC because that inverts.
        if (x == ControlRef::kNone || x == ControlRef::kGnd) {
            writeSourceLine(p.outputPolarity() == 0 ? "               :+: VCC\n\n" : "\n");
        } else if (x == ControlRef::kVcc) {
            writeSourceLine("               :+: ");
            if (p.outputPolarity() == 1)
                writeSourceLine(" VCC\n");
        } else {
            // Polarity 0 adds its inverting VCC in front of the XOR set, so both stand in one
            // chain.
            writeSourceLine(p.outputPolarity() == 0 ? "              :+: VCC :+: " : "               :+: ");
            writeTermSet(x);
            writeSourceLine("\n");
        }
    }

    // ".SETF", ".RSTF", ".TRST": GND and VCC spelled out, else the set.
    void writeControl(const std::string &name, const char *what, uint16_t value) {
        // The head goes out in one piece up to its "=" so that it can be aligned: in "Q1.SETF  = "
        // the "=" moves from 9 to 15. A name of seven characters or more puts it at 14 or beyond,
        // where it stays.
        const std::string head = name + what + "  = ";
        if (value == ControlRef::kGnd || value == ControlRef::kVcc) {
            writeSourceLine(head + (value == ControlRef::kGnd ? "GND\n" : "VCC\n"));
            return;
        }
        writeSourceLine(head);
        writeTermSet(value);
        writeSourceLine("\n");
    }

    void writeEquations(const PinNode &p) {
        const std::string name = p.name ? p.name : "";
        if (hasRef(p, PinNode::kPrimary))
            writePrimaryAndXor(p, name);
        const uint16_t oe = p.controls[PinNode::kOutputEnable].value;
        // An output enable of VCC is left unstated like a missing one, while GND is written out.
        if (oe != ControlRef::kNone && oe != ControlRef::kVcc)
            writeControl(name, ".TRST", oe);
        if (hasRef(p, PinNode::kPreset))
            writeControl(name, ".SETF", p.controls[PinNode::kPreset].value);
        if (hasRef(p, PinNode::kReset))
            writeControl(name, ".RSTF", p.controls[PinNode::kReset].value);
        const ControlRef &clock = p.controls[PinNode::kClock];
        if (clock.value == ControlRef::kNone)
            return;
        const std::string head = format("%s%s.CLKF  = ", polarityBit(clock) ? "" : "/", name);
        // VCC needs no branch of its own, since writeTermSet spells it out.
        if (clock.value == ControlRef::kGnd) {
            writeSourceLine(head + "GND\n");
            return;
        }
        writeSourceLine(head);
        writeTermSet(clock.value);
        writeSourceLine("\n");
    }

    PLAdsgn &d_;
    std::string text_;
};

} // namespace

std::string designSourceFileName(const PLAdsgn &design) {
    return design.outputFileName(".pds");
}

void writeDesignSource(const PLAdsgn &design) {
    const std::string name = designSourceFileName(design);
    if (name.empty())
        return;
    // One file whatever the letter case, as every other name of the run; a
    // design named like its own dump ("x.pds") is never written over.
    const std::string path = findCaseInsensitive(name);
    // Given an error code, equivalent returns false instead of throwing, for instance when neither
    // file can be found, and the dump is then written.
    std::error_code ec;
    const char *input = design.header(PLAdsgn::kInputFileName);
    const std::optional<std::string> inputPath = input ? dosToHostPath(input) : std::nullopt;
    if (inputPath && std::filesystem::equivalent(path, *inputPath, ec)) {
        msgSys().msg(5057).putString(name).apply(endMsg);
        return;
    }
    const std::string text = DesignSourceWriter(design).build();
    // A failed write draws a message and the run goes on.
    if (!writeWholeFile(path, withCrLf(text)))
        msgSys().msg(5050).putString(name).apply(endMsg);
}

} // namespace vosk
