// The partition export: one engine signal record per pin, buried node and
// input register of every unit, with its block, kind, pair and fan-out
// blocks; the clock use of every block's registers; the group file that
// lists each block's signals. And the partition's queries for the fuse map
// and the report.
#include "fitter/partition/partition_export.h"

#include <algorithm>
#include <cstdio>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/partition/engine_feedback.h"
#include "fitter/partition/partition.h"
#include "fitter/placeroute/records/signal_records.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk {

namespace {

// Turns the partitioned units into a chain of records and, in the same walk, counts the placed
// records and notes per block which clock pins its registers use with which polarity.
// exportSignals drives this and then writes the group file from the finished chain, so the block
// numbers in both agree. blockClockUse later combines a block's own clock table with the noted use
// through mergeClockPair, so it relies on an export having run before it. The remaining functions
// answer queries by name or block, or lower a block's saved limit for the next partitioning.
class Exporter {
public:
    Exporter(partition_struct &p, EngineReporter &reporter) : p_(p), t_(*p.pinTable), reporter_(reporter) {}

    // The first record goes into the caller's own link; a new link is allocated only from the
    // second record on. With no entry to export, first stays untouched and count stays 0, which
    // keeps exportSignals from writing a group file.
    void run(EqNode &first, uint16_t &count) {
        count = 0;
        p_.placedCount = 0;
        // In both tables -1 means not seen. noteClockUse writes only the clocks it meets and
        // mergeClockPair tests for -1, so values of an earlier export have to be wiped here.
        for (auto &row : p_.exportClockSources)
            std::fill(std::begin(row), std::end(row), int16_t(-1));
        for (auto &row : p_.exportClockPolarity)
            std::fill(std::begin(row), std::end(row), int16_t(-1));
        EqNode *tail = &first;
        for (const eqnset_struct &u : p_.signals->units()) {
            // The order must match Kind, because the array index is handed to fill as the kind.
            const int16_t entries[3] = {u.pin, u.buriedNode, u.inputRegisterNode};
            for (int kind = 0; kind < 3; ++kind) {
                if (entries[kind] == -1)
                    continue;
                if (count != 0) {
                    tail->next = new EqNode;
                    tail = tail->next;
                }
                ++count;
                auto *r = new EqSignal(reporter_);
                tail->signal = r;
                r->setField(15, p_.blockCount);
                fill(*r, u, entries[kind], kind);
            }
        }
    }

private:
    enum Kind { kPin, kNode, kInputRegister };

    int16_t deviceIndex(int16_t e) const { return t_.isDevicePinOrNode(e) ? e : int16_t(-1); }

    void fill(EqSignal &r, const eqnset_struct &u, int16_t e, int kind) {
        r.number = e;
        r.designIndex = t_.designIndex(e);
        r.name = t_.name(e);
        if (kind != kInputRegister) {
            r.oeKey = -1;
            if (u.control && u.term(pe_struct::kEquation) != -1)
                r.ptCount = int16_t(equationPtCount(p_, u));
            // A constant XOR leaves the flag at 0, just as a missing one does.
            const ControlRefP x = u.control ? u.control->ref(pe_struct::kXor) : ControlRefP{};
            r.xorFlag = x.present() && !x.constant() ? 1 : 0;
        }
        if (kind == kPin) {
            // Output enable terms 0 to 2 leave oeKey at -1, as a missing term does; only terms
            // from 3 up become a key.
            if (u.term(pe_struct::kOutputEnable) > 2)
                r.oeKey = u.term(pe_struct::kOutputEnable);
            // The type is settled by overriding, so the order matters: the clock test replaces the
            // input or output type, and the pair test after it replaces both. IO_SIG needs fan-out
            // on the pin and on its buried node.
            r.type = u.inputOnly() ? INPUT_SIG : OUT_SIG;
            if (t_.usedAsGlobalClock(e))
                r.type = p_.dev->clockPinsAreInputs() ? CLK_INP_SIG : CLOCK_SIG;
            if (u.buriedNode != -1 && t_.fanoutCount(e) && t_.fanoutCount(u.buriedNode))
                r.type = IO_SIG;
            r.pin = deviceIndex(e);
            // A global clock that is no device pin entry itself takes the pin belonging to its
            // clock number.
            if (r.pin == -1 && t_.usedAsGlobalClock(e))
                r.pin = p_.dbase->clockPinAt(uint16_t(p_.dbase->clockOfSignal(e)));
            if (u.buriedNode != -1) {
                r.node = deviceIndex(u.buriedNode);
                r.pairNumber = u.buriedNode;
                r.pairDesignIndex = t_.designIndex(u.buriedNode);
            }
        } else {
            r.type = kind == kNode ? INTR_SIG : R_INP_SIG;
            // Pairing is not symmetric for input registers: they name the unit's pin as their
            // pair, while the pin's record can name only the buried node.
            if (u.pin != -1) {
                r.pin = deviceIndex(u.pin);
                r.pairNumber = u.pin;
                r.pairDesignIndex = t_.designIndex(u.pin);
            }
            r.node = deviceIndex(e);
        }
        // Fan-out: the blocks that read the entry.
        for (uint16_t b = 0; b < p_.blockCount; ++b)
            if (p_.blocks[b].faninList.contains(e)) {
                // A block counts once however many of its signals read the entry, so fanoutCount
                // is a number of blocks and not of readers.
                r.fanoutBlocks[b] = 1;
                ++r.fanoutCount;
            }
        // Block: the last block that holds the entry as a member.
        int16_t block = -1;
        // The style turns from 21 to 20 as soon as one holding block reports the entry as
        // asynchronous, and no later block turns it back.
        int16_t style = 21;
        for (uint16_t b = 0; b < p_.blockCount; ++b) {
            int column = 0;
            if (p_.blocks[b].members.findAny(e, column) == -1)
                continue;
            block = int16_t(b);
            if (p_.blocks[b].members.asyncOfPinNode(e))
                style = 20;
        }
        // The signal that ended the search is exported as unplaced even if a block still lists it.
        // failingSignal holds a design index, so it is compared with designIndex and not with the
        // entry e.
        if (kind != kInputRegister && r.designIndex == p_.failingSignal)
            block = -1;
        r.block = block;
        r.blockStyle = style;
        if (block != -1)
            ++p_.placedCount;
        // Clock use of the placed registers.
        if (block != -1 && u.clockEqns) {
            const bool registerClock = (u.flags & eqnset_struct::kClocked) && u.control->nonGlobalClock == 0;
            // The macrocell clock belongs to the unit, so it is noted with the pin's record, or
            // with the node's when the unit has no pin. The input register has its own clock
            // equation, noted with its own record.
            if (registerClock && u.clockEqns->macrocell && (kind == kPin || (kind == kNode && u.pin == -1)))
                noteClockUse(*u.clockEqns->macrocell, block);
            if (kind == kInputRegister && (u.flags & eqnset_struct::kInputRegisterClock) && u.clockEqns->inputRegister)
                noteClockUse(*u.clockEqns->inputRegister, block);
        }
        // An input left without a block keeps its preplaced one.
        if (block == -1 && r.type == INPUT_SIG && !p_.parsed->options.mOption()) {
            const int16_t fixed = t_.fixedBlock(e);
            // A fixed block outside the device's blocks is ignored and the input stays at -1. Only
            // records still without a block get here, so none is counted twice.
            if (fixed >= 0 && fixed < int16_t(p_.blockCount)) {
                r.block = fixed;
                ++p_.placedCount;
            }
        }
    }

    // Codes as the fuse map reads them: 2 polarity 1 only, 3 polarity 0 only,
    // 1 both.
    void noteClockUse(const eqn_literal_struct &equation, int16_t block) {
        // The equation's pin is zero-based and the device numbers pins from one, hence pin + 1.
        // The bounds on block and clock index keep the writes below within 16 blocks and 4 clocks.
        const int16_t pin = equation.rhs.pin;
        if (pin <= 0 || block < 0 || block >= 16 || pin + 1 > p_.dev->pinCount() ||
            !p_.dev->isClockPin(uint16_t(pin + 1)))
            return;
        const int16_t c = findClockPinIndex(*p_.dev, uint16_t(pin + 1));
        if (c < 0 || c >= 4)
            return;
        int16_t &source = p_.exportClockSources[block][c];
        if (source == -1)
            source = static_cast<const dbase_830 &>(*p_.dbase).clockTable().sourceOf(uint16_t(c));
        const uint16_t polarity = equation.rhs.polarity;
        if (polarity > 1)
            return;
        // The codes 2 and 3 add up to 5, so 5 - code is the opposite polarity. A block that uses a
        // clock with polarity 1 and then 0 goes from -1 to 2 to 1; once at 1 it stays there, since
        // 5 - code is never 1.
        const int16_t code = polarity == 1 ? 2 : 3;
        int16_t &use = p_.exportClockPolarity[block][c];
        if (use == -1)
            use = code;
        else if (use == 5 - code)
            use = 1;
    }

    partition_struct &p_;
    const pinlist_struct &t_;
    EngineReporter &reporter_;
};

void writeGroupFile(partition_struct &p, const EqNode &first) {
    const std::string name = groupFileName(p);
    if (name.empty())
        return;
    std::string out;
    // The chain is walked once per block, which groups the names by block while keeping chain
    // order. Records with block -1 match no block and are left out.
    for (uint16_t b = 0; b < p.blockCount; ++b) {
        int counter = 0;
        bool opened = false;
        for (const EqNode *link = &first; link; link = link->next) {
            const EqSignal *r = link->signal;
            if (!r || r->block != int16_t(b))
                continue;
            // The header waits for the first signal, so a block without signals produces no group.
            if (!opened) {
                char head[32];
                std::snprintf(head, sizeof head, "\nGROUP VOSK_SEG_%c ", 'A' + b);
                out += head;
                opened = true;
            }
            // The counter restarts at 0 with the name that opens a new line, so the first line
            // holds six names and later lines seven: breaks come before the 7th, 14th and 21st
            // name.
            if (++counter == 7) {
                out += "\n     ";
                counter = 0;
            }
            out += r->nameText();
            out += ' ';
        }
    }
    // A failed write is reported as a warning only; the exported chain remains usable.
    if (!writeWholeFile(name, withCrLf(out)))
        msgSys().overrideSeverity(SEV_WARNING).msg(6028).putString(name).apply(endMsg);
}

} // namespace

std::string groupFileName(const partition_struct &p) {
    return p.parsed ? p.parsed->outputFileName(".grp") : "";
}

void exportSignals(partition_struct &partition, EqNode &first, uint16_t &count, EngineReporter &reporter) {
    Exporter(partition, reporter).run(first, count);
    if (count != 0)
        writeGroupFile(partition, first);
}

void blockClockUse(partition_struct &p, std::vector<BlockClockUse> &uses) {
    // Records already in the vector keep their contents, and the merging below takes a clockCode
    // of 0 as unused. controlChoice is written only where a term exists.
    uses.resize(p.blockCount);
    for (uint16_t i = 0; i < p.blockCount; ++i) {
        const block_835_struct &b = p.blocks[i];
        BlockClockUse &use = uses[i];
        const int16_t first = b.firstResetTerm(), second = b.firstSetTerm();
        if (first != -1)
            use.controlChoice[0] = first;
        // A set term equal to the reset term is recorded only under the implicit GND option;
        // otherwise the second choice stays as it was.
        if (second != -1 && (p.parsed->options.implicitSetResetGnd() || second != first))
            use.controlChoice[1] = second;
        for (uint16_t j = 0; j < p.dbase->clockPinCount(); ++j) {
            int16_t pin;
            uint16_t polarity;
            b.clockEntry(j, pin, polarity);
            const int16_t c = p.dbase->clockIndexOfPin(pin);
            if (c < 0 || c >= 4)
                continue;
            // The codes are those of noteClockUse, but here 0 and not -1 means unused. An entry
            // with polarity 0 gives 3, and a second one on the same clock with polarity 1 makes it
            // 1.
            int16_t &k = use.clockCode[c];
            if (k == 0)
                k = polarity == 1 ? 2 : 3;
            else if ((k == 2 && polarity == 0) || (k == 3 && polarity == 1))
                k = 1;
        }
        // Merging waits until the block's whole clock table is read, because it acts on the codes
        // that are still 0.
        mergeClockPair(p, i, 0, uses);
        mergeClockPair(p, i, 1, uses);
    }
}

void mergeClockPair(partition_struct &p, uint16_t i, uint16_t pair, std::vector<BlockClockUse> &uses) {
    if (i >= 16 || i >= uses.size())
        return;
    const auto &table = static_cast<const dbase_830 &>(*p.dbase).clockTable();
    int16_t *code = uses[i].clockCode;
    const uint16_t k = uint16_t(2 * pair), k1 = uint16_t(k + 1);
    auto seen = [&](uint16_t c) { return p.exportClockSources[i][c] != -1; };
    auto driven = [&](uint16_t c) { return table.sourceOf(c) != -1; };
    const int16_t *polarity = p.exportClockPolarity[i];
    auto single = [](int16_t v) { return v == 2 || v == 3; };
    // With no code in either half, the export's codes are taken over for clocks that have a source
    // and were seen. If only one half has a single-polarity code, a seen and driven partner copies
    // it, so 0 and 2 become 2 and 2. If the partner was not seen but the export found both
    // polarities on the coded clock, that clock widens to 1. Other combinations stay as they are.
    if (code[k] == 0 && code[k1] == 0) {
        for (uint16_t c : {k, k1})
            if (driven(c) && seen(c))
                code[c] = polarity[c];
    } else if (code[k] == 0 && single(code[k1])) {
        if (driven(k) && seen(k))
            code[k] = code[k1];
        else if (!seen(k) && polarity[k1] == 1)
            code[k1] = 1;
    } else if (code[k1] == 0 && single(code[k])) {
        if (driven(k1) && seen(k1))
            code[k1] = code[k];
        else if (!seen(k1) && polarity[k] == 1)
            code[k] = 1;
    }
}

void failureInfo(const partition_struct &p, int16_t &failingSignal, std::vector<uint16_t> &conflicts) {
    failingSignal = p.failingSignal;
    conflicts.clear();
    for (const block_835_struct &b : p.blocks)
        conflicts.push_back(b.conflicts);
}

uint16_t clustersRequired(partition_struct &p, const char *name) {
    if (!name || !p.signals)
        return 0;
    const pinlist_struct &t = *p.pinTable;
    // Entries may have no name, so the pointer is tested before a string is made from it.
    auto named = [&](int16_t e) { return e != -1 && t.name(e) && std::string(t.name(e)) == name; };
    for (const eqnset_struct &u : p.signals->units()) {
        if (!named(u.pin) && !named(u.buriedNode) && !named(u.inputRegisterNode))
            continue;
        const uint16_t a = u.syncPts ? uint16_t(u.syncPts->clusters) : 0;
        const uint16_t b = u.asyncPts ? uint16_t(u.asyncPts->clusters) : 0;
        const bool lacksControl = !(u.flags & eqnset_struct::kHasSet) || !(u.flags & eqnset_struct::kHasReset) ||
                                  u.term(pe_struct::kSet) == 0 || u.term(pe_struct::kReset) == 0;
        // The synchronous count is the answer unless the unit has mode 0, lacks a set or reset or
        // has one at term 0, and needs more clusters asynchronously. With 2 synchronous and 3
        // asynchronous clusters such a unit needs 3, any other 2.
        return u.mode == 0 && lacksControl && a < b ? b : a;
    }
    return 0;
}

bool lowerBlockFaninLimit(partition_struct &p, int16_t block, uint16_t limit) {
    if (!p.parsed || !p.parsed->options.retryPartitioning() || block < 0 || block >= int16_t(p.blocks.size()))
        return false;
    p.feedbackPresent = true;
    const uint16_t before = p.blocks[block].savedFaninLimit;
    // The limit is stored in nine bits: 33 becomes 32, while 0 wraps to 511. The return value
    // therefore compares with the old limit and does not assume a decrease.
    p.blocks[block].savedFaninLimit = uint16_t((limit - 1) & 0x1FF);
    return p.blocks[block].savedFaninLimit < before;
}

bool lowerBlockClusterLimit(partition_struct &p, int16_t block) {
    // A limits file takes precedence over saved limits in setBlockLimits, so a lowered limit would
    // have no effect there.
    if (!p.parsed || !p.parsed->options.retryPartitioning() || p.limitsFileApplied || block < 0 ||
        block >= int16_t(p.blocks.size()))
        return false;
    block_835_struct &b = p.blocks[block];
    // maxCluster is what remains of the limit, so held is what the block's members use. With a
    // limit of 20 and 4 remaining, held is 16 and the next limit would be 15.
    const int held = int(b.savedClusterLimit) - b.maxCluster;
    int fixed = 0, smallest = 0;
    for (const memberList::Entry &e : b.members.entries()) {
        fixed += e.kept ? e.clusters : 0;
        // Members without clusters are passed over, since moving them out would free none. If
        // smallest stays 0, nothing can leave the block and the request is refused.
        if (!e.kept && e.clusters > 0 && (smallest == 0 || e.clusters < smallest))
            smallest = e.clusters;
    }
    // Below what the signals fixed to the block take, or with no other block
    // that has room for the smallest signal that could leave it, no
    // partition is left.
    const bool room = std::any_of(p.blocks.begin(), p.blocks.end(), [&](const block_835_struct &o) {
        return &o != &b && o.maxCluster >= smallest && o.macrocellsFree > 0 && o.maxSignal > 0;
    });
    if (held - 1 < fixed || held - 1 >= int(b.savedClusterLimit) || smallest == 0 || !room)
        return false;
    // This flag makes the next setBlockLimits load the saved limits instead of overwriting them
    // with the device's.
    p.feedbackPresent = true;
    b.savedClusterLimit = uint16_t(held - 1);
    return true;
}

} // namespace vosk
