// The placement file records where every signal went, in the form the "+P"
// reader takes back as preplacement; the same pass writes the JEDEC file's
// NOTE tables of pin and node names and numbers.

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/jedec/jedec_writer.h"
#include "platform/clock.h"
#include "platform/text_file.h"

namespace vosk {

namespace {

// Builds two texts from one walk over the design's placement objects: the placement file in
// memory, and NOTE records appended straight to the caller's JEDEC string. The entry function puts
// down the header, then runs the pin table, the node table and the list of discarded declarations
// in that order. Both tables feed their entries through noteEntry and closeNote, which share one
// pending record and its open flag, so each table clears the flag first and flushes what is left
// at its end. Placement rows end in a bare '\n' until the final conversion, while NOTE records get
// their CR LF at once.
constexpr size_t kNoteWidth = 55;

class PlacementWriter {
public:
    // Follows form.design and its parsed design here, so both pointers must be set, and the form
    // and the JEDEC string must outlive the writer.
    PlacementWriter(std::string &jedec, asm_fuse_form &form)
        : jedec_(jedec), form_(form), dev_(form.dev()), design_(*form.design), parsed_(*form.design->design) {}

    void writePinTable();
    void writeNodeTable();
    void writeUnusedList();

    std::string text; // the placement file, with '\n' line ends

private:
    // Gives null for kNoIndex and for an index the parsed table does not hold; callers then write
    // no entry for the object.
    const PinNode *declaration(uint16_t index) {
        return index != kNoIndex && parsed_.pins.isValid(index) ? &parsed_.pins.at(index) : nullptr;
    }
    static bool unmarked(const PinNode &d) { return d.polarityCode() == 0; }
    static std::string name(const PinNode &d) { return d.name ? d.name : ""; }
    // The opening words are used only when no record is pending; otherwise the entry joins the
    // current one.
    void noteEntry(const char *opening, const std::string &entry) {
        if (!noteOpen_) {
            note_ = opening;
            noteOpen_ = true;
        }
        note_ += entry;
    }
    // The text stays in note_ after closing. Only noteOpen_ says whether it is still pending, and
    // the next noteEntry overwrites it.
    void closeNote() {
        jedec_ += note_ + "*\r\n";
        noteOpen_ = false;
    }
    static const char *kindText(const registerRec &r) {
        switch (r.kind()) {
        case 2:
        case 3:
            return " Reg  ;";
        case 4:
            return " Lat  ;";
        case 1:
            return " Comb ;";
        default:
            return "";
        }
    }
    // Each fuse value must be a single digit, since it is added to '0'. Callers skip node 0 before
    // asking.
    std::string cellBits(uint16_t node) {
        const CellState &s = form_.cell(dev_.blockOfNode(node), dev_.cellInBlock(node));
        return std::string(" S6=") + char('0' + s.fuseD) + " " + " S9=" + char('0' + s.fuseC) + " ";
    }

    std::string &jedec_;
    asm_fuse_form &form_;
    const device &dev_;
    logicalDsgn &design_;
    PLAdsgn &parsed_;
    std::string note_;
    bool noteOpen_ = false;
};

void PlacementWriter::writePinTable() {
    jedec_ += "NOTE Table of pin names and numbers*\r\n";
    noteOpen_ = false;
    forEachObject(design_, [&](uint16_t, placeObj &p) {
        const PinNode *d = p.isPin() ? declaration(p.pinNodeIndex()) : nullptr;
        if (!d)
            return;
        const std::string n = std::to_string(p.number());
        // The two files mark the same signal differently. For a signal A on pin 3 with the XOR
        // polarity flag clear and polarity code 0, the note gets "$A-:3" and the row "Pin   3
        // /A".
        noteEntry("NOTE PINS ", std::string(d->controls[PinNode::kXor].flags & ControlRef::kPolarity ? "" : "$") +
                                    name(*d) + (unmarked(*d) ? "-" : "") + ":" + n);
        std::string row = "Pin   " + n + "  " + (unmarked(*d) ? "/" : "") + name(*d);
        if (const registerRec *m = p.macrocell()) {
            row += kindText(*m);
            if (m->number() != 0) {
                // Extends the entry just added, so a macrocell 12 turns "$A-:3" into "$A-:3:12".
                note_ += ":" + std::to_string(m->number());
                row += cellBits(m->number()) + " Pair " + std::to_string(m->number());
            }
        }
        if (const registerRec *i = p.inputReg())
            row += " ;  IPair " + std::to_string(i->number());
        text += row + "\n";
        // The width is tested after the whole entry is in, so names are never split and a record
        // may run past the limit: 55 characters stay open, 56 close it.
        if (note_.size() > kNoteWidth)
            closeNote();
        else
            note_ += " ";
    });
    if (noteOpen_)
        closeNote();
}

void PlacementWriter::writeNodeTable() {
    jedec_ += "NOTE Table of node names and numbers*\r\n";
    noteOpen_ = false;
    // Writes the node paired with a pin: the name comes from the linked declaration, the number
    // from the register. The cell argument is false for input registers, which leaves out the S6
    // and S9 bits.
    auto pairedLine = [&](const PinNode &e, uint16_t number, const std::string &kind, bool cell) {
        const std::string n = std::to_string(number);
        noteEntry("NOTE NODES ", name(e) + (unmarked(e) ? "-" : "") + ":" + n + " ");
        std::string row = "Node  " + n + "  " + (unmarked(e) ? "/" : "") + name(e) + kind;
        if (cell && number != 0)
            row += cellBits(number);
        text += row + "\n";
    };
    forEachObject(design_, [&](uint16_t, placeObj &p) {
        const registerRec *m = p.macrocell(), *i = p.inputReg();
        // An object that is not a pin gives at most one line. A pin gives up to two, the input
        // register's before the macrocell's.
        if (!p.isPin()) {
            if (const PinNode *d = declaration(p.pinNodeIndex())) {
                // Here "$" depends on the primary control, which must have a value and a clear
                // polarity flag; the pin table looks at the XOR control instead.
                const ControlRef &primary = d->controls[PinNode::kPrimary];
                const std::string n = std::to_string(p.number());
                noteEntry("NOTE NODES ",
                          std::string(primary.value != ControlRef::kNone && !(primary.flags & ControlRef::kPolarity)
                                          ? "$"
                                          : "") +
                              name(*d) + (unmarked(*d) ? "-" : "") + ":" + n + " ");
                std::string row = "Node  " + n + "  " + (unmarked(*d) ? "/" : "") + name(*d);
                if (m) {
                    row += kindText(*m);
                    if (p.number() != 0)
                        row += cellBits(p.number());
                }
                text += row + "\n";
            }
        } else {
            if (i && i->pairLink() != kNoIndex)
                if (const PinNode *e = declaration(i->pairLink()))
                    pairedLine(*e, i->number(), i->kind() == 4 ? " Lat ;" : " Reg ;", false);
            if (m && m->pairLink() != kNoIndex)
                if (const PinNode *e = declaration(m->pairLink()))
                    pairedLine(*e, m->number(), kindText(*m), true);
        }
        // The open flag must be tested too: an object may have added nothing, and note_ may still
        // hold a long record already closed, which would be written twice.
        if (noteOpen_ && note_.size() > kNoteWidth)
            closeNote();
    });
    if (noteOpen_)
        closeNote();
}

void PlacementWriter::writeUnusedList() {
    text += "; Unused Pins & Nodes\n";
    std::string row = "; ";
    bool any = false;
    forEachValid(parsed_.pins, [&](uint16_t, PinNode &d) {
        if ((d.flags & PinNode::kDeclared) && (d.flags & PinNode::kDiscarded)) {
            any = true;
            row += name(d) + " ";
            if (row.size() > kNoteWidth) {
                text += row + "\n";
                row = "; ";
            }
        }
    });
    // A length of 2 is the bare "; " prefix, so no empty comment line follows a wrap that fell on
    // the last name.
    if (row.size() > 2)
        text += row + "\n";
    // The row cannot answer this, because a wrap resets it to the prefix even when names were
    // written.
    if (!any)
        text += "; -> None Found.\n";
}

} // namespace

std::string writePlacementFile(std::string &jedec, asm_fuse_form &form, const std::string &banner, FieldTexts &texts) {
    PlacementWriter w(jedec, form);
    const PLAdsgn &parsed = *form.design->design;
    const char *deviceText = parsed.header(PLAdsgn::kDeviceName);
    // Assigns rather than appends, so it has to come before the other header lines.
    w.text = banner;
    w.text += "; Source file " + texts.outside(placementSourceName(parsed).c_str()) + "\n";
    w.text += "; FITTER-generated Placements.\n";
    w.text += "; DEVICE   " + texts.outside(deviceText ? deviceText : "") + "\n";
    w.text += "; DATE     " + placementDate(localNow()) + "\n\n\n";
    w.writePinTable();
    w.writeNodeTable();
    w.writeUnusedList();
    return withCrLf(w.text);
}

} // namespace vosk
