// Timing analysis. Each named signal is a root; a depth-first search walks
// back from it through the inputs of its equation (primary term, then XOR
// term), passing through combinatorial signals and adding one switch-matrix
// pass per level, and records the depth at which it meets pins and
// registers. A signal already on the path is not entered again, so loops
// end; a root that visits more than 1000 inputs per input of the term being
// scanned marks the design recursive, and then no table is written.
//
// Every lookup the search makes (a symbol's owning object, its class, its
// first entry, the owner of a macrocell register symbol, whether it is on
// the path) is a dense table by symbol built once, so one visit costs O(1).
// The search runs on its own stack of frames, not on the call stack.
#include "fitter/output/report/timing_analysis.h"

#include <algorithm>
#include <array>
#include <vector>

#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/report/report_text.h"

namespace vosk {
namespace {

struct TimingEntry {
    std::string name;
    uint16_t symbol = 0;
    // TSU, TCO, TPD, TCR, each min then max; -1 no such path.
    std::array<int16_t, 8> figures{-1, -1, -1, -1, -1, -1, -1, -1};

    int16_t worst() const { return std::max({figures[1], figures[3], figures[5], figures[7]}); }
};

enum Figure { kTsu = 0, kTco = 2, kTpd = 4, kTcr = 6 };

// Class bits of a signal.
constexpr uint16_t kCombinatorial = 1, kClocked = 2, kUnregistered = 4, kFromPin = 8, kDrivesPin = 16,
                   kInputRegister = 32;

bool isClockedRegister(const registerRec *reg) {
    return reg && (reg->kind() == 2 || reg->kind() == 3 || reg->kind() == 4);
}

class TimingAnalysis {
public:
    explicit TimingAnalysis(logicalDsgn &design) : d_(design) {
        const size_t symbols = d_.symbolList.isEmpty() ? 0 : size_t(d_.symbolList.lastIndex()) + 1;
        owner_.assign(symbols, nullptr);
        class_.assign(symbols, 0);
        classKnown_.assign(symbols, false);
        firstEntry_.assign(symbols, -1);
        macrocellOwner_.assign(symbols, kSymbolNoName);
        onPath_.assign(symbols, 0);
        searched_.assign(symbols, false);
        buildLookups();
        buildTable();
    }

    void run(std::string &out, const std::string &designName, int16_t lower, int16_t upper);

private:
    struct Frame {
        uint16_t symbol;
        int16_t depth;
        uint8_t round = 0;    // 0 primary term, 1 XOR term, 2 done
        uint16_t next = 0;    // next input of the round's list
        bool pending = false; // an input was entered and waits to be recorded
        uint16_t pendingSymbol = 0;
        uint16_t pendingClass = 0;
    };

    bool valid(uint16_t s) const { return s < class_.size(); }
    uint16_t timingClass(uint16_t s) const { return valid(s) ? class_[s] : 0; }
    int timingEntryOf(uint16_t s) const { return valid(s) && s > kSymbolNoName ? firstEntry_[s] : -1; }
    uint16_t ownerSymbolOfMacrocell(uint16_t s) const { return valid(s) ? macrocellOwner_[s] : kSymbolNoName; }

    // The per-symbol tables, each from the first object (index order) that
    // names the symbol.
    void buildLookups() {
        forEachObject(d_, [&](uint16_t, placeObj &o) {
            const registerRec *mc = o.macrocell();
            const registerRec *ir = o.inputReg();
            const uint16_t m = !mc ? 0 : isClockedRegister(mc) ? 2 : 1;
            auto own = [&](uint16_t s) {
                if (!valid(s))
                    return;
                if (!owner_[s])
                    owner_[s] = &o;
                if (classKnown_[s])
                    return;
                classKnown_[s] = true;
                switch (o.kind()) {
                case 1:
                    class_[s] = 12;
                    break;
                case 2:
                    class_[s] = 2;
                    break;
                case 3:
                case 7:
                    class_[s] = m + 20;
                    break;
                case 4:
                case 6:
                case 8:
                    class_[s] = m + 16;
                    break;
                case 5:
                    class_[s] = m + 28;
                    break;
                case 9:
                    class_[s] = m == 2 ? 66 : 69;
                    break;
                default:
                    class_[s] = 0;
                    break;
                }
            };
            auto reg = [&](const registerRec *r, uint16_t clocked, uint16_t plain) {
                if (!r || !valid(r->symbol()))
                    return;
                const uint16_t s = r->symbol();
                if (!owner_[s])
                    owner_[s] = &o;
                if (!classKnown_[s]) {
                    classKnown_[s] = true;
                    class_[s] = isClockedRegister(r) ? clocked : plain;
                }
            };
            own(o.symbol());
            reg(ir, 34, 12);
            reg(mc, 18, 20);
            if (mc && valid(mc->symbol()) && macrocellOwner_[mc->symbol()] == kSymbolNoName)
                macrocellOwner_[mc->symbol()] = o.symbol();
        });
    }

    void addEntry(uint16_t s) {
        TimingEntry e;
        e.name = d_.symbolName(s);
        e.symbol = s;
        if (valid(s) && firstEntry_[s] < 0)
            firstEntry_[s] = int(entries_.size());
        entries_.push_back(std::move(e));
    }

    void buildTable() {
        forEachObject(d_, [&](uint16_t, placeObj &o) {
            if (o.kind() >= 3 && o.kind() <= 9)
                addEntry(o.symbol());
            if (o.macrocell() && o.macrocell()->symbol() != kSymbolNoName)
                addEntry(o.macrocell()->symbol());
            if (o.inputReg() && o.inputReg()->symbol() != kSymbolNoName)
                addEntry(o.inputReg()->symbol());
        });
    }

    void record(int entry, Figure f, int16_t d) {
        if (entry < 0)
            return;
        int16_t &min = entries_[size_t(entry)].figures[f];
        int16_t &max = entries_[size_t(entry)].figures[f + 1];
        if (max == -1 || max < d)
            max = d;
        min = min == -1 ? d : std::min(min, d);
    }

    // Step 4 of the search: what meeting input s at depth d means for the root.
    void recordInput(uint16_t s, uint16_t c, int16_t d) {
        const uint16_t rc = rootClass_;
        if ((c & (kUnregistered | kFromPin)) == (kUnregistered | kFromPin)) {
            if ((rc & (kCombinatorial | kUnregistered)) == (kCombinatorial | kUnregistered))
                record(timingEntryOf(root_), kTpd, d);
            else if ((rc & kClocked) && !(rc & kInputRegister))
                record(timingEntryOf(root_), kTsu, d);
        } else if (c & kClocked) {
            Figure f;
            if ((rc & (kDrivesPin | kCombinatorial)) == (kDrivesPin | kCombinatorial))
                f = kTco;
            else if (rc & kClocked)
                f = kTcr;
            else
                return;
            record(timingEntryOf(s), f, d);
            const uint16_t owner = ownerSymbolOfMacrocell(s);
            if (owner != kSymbolNoName)
                record(timingEntryOf(owner), f, d);
        }
    }

    // The input list of the frame's current round, null when the round has
    // none. The constant terms GND and VCC are skipped as well: their one
    // "input" names no signal and lies on no path, and counting it against
    // a limit of 1000 x 1 visits would cut off every search of more than a
    // thousand visits, as an equation without XOR has the XOR term GND.
    const indexArray *roundList(Frame &f) const {
        const placeObj *o = valid(f.symbol) ? owner_[f.symbol] : nullptr;
        const uint16_t term = f.round == 0 ? (o ? o->primaryTerm() : kTermGnd) : (o ? o->xorTerm() : kTermGnd);
        if (term == kTermNone || term == kTermGnd || term == kTermVcc)
            return nullptr;
        const controlTerm *t = d_.term(term);
        return t ? &t->signals() : nullptr;
    }

    void timingFromRoot(uint16_t root);

    logicalDsgn &d_;
    std::vector<TimingEntry> entries_;
    std::vector<const placeObj *> owner_;
    std::vector<uint16_t> class_;
    std::vector<bool> classKnown_;
    std::vector<int> firstEntry_;
    std::vector<uint16_t> macrocellOwner_;
    std::vector<uint16_t> onPath_; // frames on the stack per symbol
    std::vector<bool> searched_;
    std::vector<Frame> stack_;
    bool recursive_ = false;
    uint32_t visits_ = 0; // 32-bit: a 16-bit count and limit would wrap
    uint16_t root_ = 0;
    uint16_t rootClass_ = 0;
};

void TimingAnalysis::timingFromRoot(uint16_t root) {
    root_ = root;
    rootClass_ = timingClass(root);
    visits_ = 0;
    stack_.clear();
    stack_.push_back({root, 1});
    if (valid(root))
        ++onPath_[root];
    while (!stack_.empty() && !recursive_) {
        Frame &f = stack_.back();
        if (f.pending) {
            f.pending = false;
            recordInput(f.pendingSymbol, f.pendingClass, f.depth);
        }
        if (f.round >= 2) {
            if (valid(f.symbol))
                --onPath_[f.symbol];
            stack_.pop_back();
            continue;
        }
        const indexArray *list = roundList(f);
        if (!list || f.next >= list->count) {
            ++f.round;
            f.next = 0;
            continue;
        }
        const uint16_t s = list->items[f.next++];
        if (++visits_ > 1000u * list->count) {
            // Nothing after this reaches the file: the search may end here.
            recursive_ = true;
            break;
        }
        if (s == root || (valid(s) && onPath_[s]))
            continue;
        const uint16_t c = timingClass(s);
        if (c & kCombinatorial) {
            f.pending = true;
            f.pendingSymbol = s;
            f.pendingClass = c;
            const int16_t depth = int16_t(f.depth + 1);
            stack_.push_back({s, depth});
            ++onPath_[s];
            continue;
        }
        recordInput(s, c, f.depth);
    }
    for (const Frame &f : stack_)
        if (valid(f.symbol))
            --onPath_[f.symbol];
    stack_.clear();
}

void TimingAnalysis::run(std::string &out, const std::string &designName, int16_t lower, int16_t upper) {
    writeBoxedTitle(out, "Design Name = %s", designName.c_str());
    if (upper < lower || upper < 1) {
        lower = 0;
        upper = 50;
    }
    for (TimingEntry &e : entries_) {
        const uint16_t c = timingClass(e.symbol);
        if ((c & kClocked) && (c & kDrivesPin))
            e.figures[kTco] = e.figures[kTco + 1] = 0;
        if (c & kInputRegister)
            e.figures[kTsu] = e.figures[kTsu + 1] = 0;
    }
    for (const TimingEntry &e : entries_) {
        if (recursive_)
            break;
        // A symbol met again as a root finds what it found before.
        if (valid(e.symbol)) {
            if (searched_[e.symbol])
                continue;
            searched_[e.symbol] = true;
        }
        timingFromRoot(e.symbol);
    }

    // Rows by worst figure, highest first, table order within one figure.
    std::vector<const TimingEntry *> rows;
    for (const TimingEntry &e : entries_)
        if (e.worst() > lower && e.worst() <= upper)
            rows.push_back(&e);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TimingEntry *a, const TimingEntry *b) { return a->worst() > b->worst(); });

    out += "\n\n*******************";
    out += "\n* TIMING ANALYSIS *";
    out += "\n*******************";
    const char *passes = "     represents the number of switch matrix passes between\n     ";
    for (const char *line : {"\n\nTiming Analysis KEY:\n",
                             "One unit of delay time is equivalent to one pass \n",
                             "     through the Central Switch Matrix.\n",
                             "..   Delay ( in this column ) not applicable to the indicated signal.\n",
                             "TSU, Set-Up Time ( 0 for input-paired signals ),\n",
                             passes,
                             "an input pin and a register setup before clock.\n",
                             "     TSU is reported on the register.\n",
                             "TCO, Clocked Output-to-Pin Time ( 0 for output-paired signals ),\n",
                             passes,
                             "a clocked register and an output pin.\n",
                             "     TCO is reported on the register.\n",
                             "TPD, Propagation Delay Time ( calculated only for combinatorial eqns.),\n",
                             passes,
                             "an input pin and an output pin.\n",
                             "     TPD is reported on the output pin.\n",
                             "TCR, Clocked Output-to-Register Time,\n",
                             passes,
                             "a clocked register and the register it drives ( before clock ).\n",
                             "     TCR is reported on the driving register.\n"})
        out += line;
    if (recursive_) {
        out += "\nDesign contains recursive combinatorial paths of indeterminate timing.\n\n";
        return;
    }
    out += "\n                    TSU       TCO       TPD       TCR";
    out += "\n                  #passes   #passes   #passes   #passes";
    out += "\nSIGNAL NAME       min  max  min  max  min  max  min  max";
    if (rows.empty()) {
        out += "\n*** NO DELAYS ****";
        return;
    }
    for (const TimingEntry *e : rows) {
        out += '\n';
        appendRight(out, e->name, 16);
        out += "  ";
        for (const int16_t figure : e->figures) {
            if (figure == -1) {
                out += "..   ";
            } else {
                appendRight(out, long(figure), 2);
                out += "   ";
            }
        }
    }
}

} // namespace

void writeTimingAnalysis(std::string &out, const std::string &designName, logicalDsgn &design, int16_t lower,
                         int16_t upper) {
    TimingAnalysis(design).run(out, designName, lower, upper);
}

} // namespace vosk
