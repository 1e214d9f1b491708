// Building the partition signal table from the pin/node table, the fan-in of
// a unit's equations and clocks, and the order of the units.
#include "fitter/partition/signal_table.h"

#include <algorithm>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/partition/partition.h"

namespace vosk {

// Creates the partitioner's units from the pin/node table and links each to the signals its
// equations read. build makes a unit per driven or read entry, has device_dbase analyse it, and
// that analysis calls back into the fan-in functions here. These functions follow a control term
// to its group, its product-term rows and their literals through TermWalk, then map each literal
// to a table index. Fan-in and fan-out grow together, so the fan-out sums used for sorting are
// taken only after the last unit exists. Clock equations are then collected, assigned and bound,
// in that order.
eqnset_struct::eqnset_struct()
    : fanin(std::make_unique<nam_list>(34)), control(std::make_unique<pe_struct>()),
      syncPts(std::make_unique<prdterm_struct>()) {}

// Orders by higher priority first, then by smaller fan-out sum, then by lower table index. For
// example, sort1 of 900 goes ahead of 450 whatever the other keys hold.
int compareSortKeys(const eqnset_struct &a, const eqnset_struct &b) {
    if (a.sort.sort1 != b.sort.sort1)
        return a.sort.sort1 > b.sort.sort1 ? -1 : 1;
    if (a.sort.sort2 != b.sort.sort2)
        return a.sort.sort2 < b.sort.sort2 ? -1 : 1;
    if (a.sort.key != b.sort.key)
        return a.sort.key < b.sort.key ? -1 : 1;
    return 0;
}

eqnset_struct &eqntbl_struct::addUnit() {
    eqnset_struct &u = units_.emplace_back();
    // The id is the unit's position when added; sorting moves the unit without renumbering it.
    u.id = static_cast<uint16_t>(units_.size() - 1);
    return u;
}

void eqntbl_struct::sort() {
    std::stable_sort(units_.begin(), units_.end(),
                     [](const eqnset_struct &a, const eqnset_struct &b) { return compareSortKeys(a, b) < 0; });
}

namespace {

// The product terms of a control term's group, each a literal count and the
// literals; empty for GND, VCC, none or a term without a group.
struct TermWalk {
    const PLAdsgn &design;
    const logicalDsgn &dsgn;

    // The term's group and rows are whole: a walk reports nothing.
    bool whole(int16_t term) const {
        // Terms below 3 are never walked, which covers none, GND, VCC and also term 2.
        if (term < 3)
            return true;
        // A term that does not exist counts as whole because the walk has nothing to visit or
        // report for it.
        const controlTerm *t = dsgn.term(uint16_t(term));
        if (!t)
            return true;
        if (t->group() >= design.setCount || !design.sets || !design.sets[t->group()])
            return false;
        const uint16_t *set = design.sets[t->group()];
        // Element 0 of a set holds the row count and the row numbers follow from element 1.
        for (uint16_t k = 1; k <= set[0]; ++k)
            if (set[k] >= design.productTermCount || !design.productTerms)
                return false;
        return true;
    }

    template <class F> void forEachProductTerm(int16_t term, F f) const {
        if (term < 3)
            return;
        const controlTerm *t = dsgn.term(uint16_t(term));
        if (!t || t->group() >= design.setCount || !design.sets || !design.sets[t->group()]) {
            if (t)
                reportBadValue(t->group());
            return;
        }
        const uint16_t *set = design.sets[t->group()];
        for (uint16_t k = 1; k <= set[0]; ++k) {
            const uint16_t row = set[k];
            // A bad row is reported and skipped, and the rows after it are still visited.
            if (row >= design.productTermCount || !design.productTerms) {
                reportBadValue(row);
                continue;
            }
            f(design.productTerms[row]);
        }
    }
};

// The PinNode index of a literal's signal; kNoIndex when there is none.
uint16_t pinNodeOfLiteral(PLAdsgn &design, uint16_t literal) {
    // The top bit of a literal is not part of the signal number and must be masked off before the
    // index check.
    const uint16_t signal = literal & 0x7FFF;
    if (!design.signals.isValid(signal))
        return kNoIndex;
    return design.signals.at(signal).pinNode;
}

void addFaninOf(partition_struct &partition, eqnset_struct &unit, int16_t e) {
    // A signal read by several equations of the unit is entered once, so it also counts once in
    // the fan-in weight.
    if (unit.fanin->contains(e))
        return;
    // When the fan-in cannot take the entry, the fan-out is left alone too, so no entry lists a
    // reader that lacks it.
    if (partition.appendReported(*unit.fanin, e) < 0)
        return;
    // The fan-out stores the unit's main index, so its pin or buried node must be set before the
    // unit is analysed.
    if (!partition.pinTable->addFanout(e, unit.mainIndex())) {
        const pininfo_struct *info = partition.pinTable->info(e);
        partition.reportListOverflow(unit.mainIndex(), info->fanout->capacity(), &info->fanout->items());
    }
}

} // namespace

void addEquationFanin(partition_struct &partition, eqnset_struct &unit, int16_t term) {
    if (term == 0 || term == 1 || term == -1)
        return;
    PLAdsgn &design = *partition.parsed;
    TermWalk{design, *partition.design}.forEachProductTerm(term, [&](const ProductTerm &pt) {
        for (uint16_t l = 0; l < pt.literalCount; ++l) {
            const uint16_t pinNode = pinNodeOfLiteral(design, pt.literals[l]);
            if (pinNode == kNoIndex || !design.pins.isValid(pinNode))
                continue;
            if (isSupplyOrUnconnectedName(design.pins.at(pinNode).name))
                continue;
            const int16_t e = partition.pinTable->indexOfPinNode(pinNode);
            if (e != -1)
                addFaninOf(partition, unit, e);
        }
    });
}

// Returns 0 when there is nothing to walk, the literal count of the first product with more than
// one literal, or else the number of products plus one. Products of 1 and 1 literals give 3;
// products of 1 and 4 literals give 4, and the fan-in from the first one stays.
uint16_t addClockFanin(partition_struct &partition, eqnset_struct &unit, int16_t term, bool alsoGlobal) {
    if (partition.parsed->options.clockPinsUnroutable() || term == 0 || term == 1 || term == -1)
        return 0;
    PLAdsgn &design = *partition.parsed;
    uint16_t products = 0, ended = 0;
    TermWalk{design, *partition.design}.forEachProductTerm(term, [&](const ProductTerm &pt) {
        // The walk cannot be broken off from inside the callback, so later products are passed
        // over here.
        if (ended)
            return;
        if (pt.literalCount > 1) {
            ended = pt.literalCount;
            return;
        }
        ++products;
        if (pt.literalCount == 0)
            return;
        const uint16_t pinNode = pinNodeOfLiteral(design, pt.literals[0]);
        const int16_t g = pinNode == kNoIndex ? int16_t(-1) : partition.pinTable->indexOfPinNode(pinNode);
        if (g == -1)
            return;
        const int16_t d = partition.dbase->clockOfSignal(g);
        // Signals on clocks 0 and 1 are taken only on request. Those on clocks 2 and 3 are left
        // out only while the partition state is 0.
        if (!alsoGlobal && (d == 0 || d == 1))
            return;
        if ((partition.state != 0 || (d != 2 && d != 3)) && !isSupplyOrUnconnectedName(design.pins.at(pinNode).name) &&
            !unit.fanin->contains(g))
            addFaninOf(partition, unit, g);
    });
    return ended ? ended : uint16_t(products + 1);
}

// Gives a clock only for a term made of exactly one product with exactly one literal; two
// products, or one product of two literals, give -1. The literal's polarity plays no part.
int16_t singleClockOf(partition_struct &partition, int16_t term) {
    if (term < 3)
        return -1;
    PLAdsgn &design = *partition.parsed;
    int16_t products = 0, index = -1;
    bool single = true;
    TermWalk{design, *partition.design}.forEachProductTerm(term, [&](const ProductTerm &pt) {
        ++products;
        if (pt.literalCount != 1) {
            single = false;
            return;
        }
        const uint16_t pinNode = pinNodeOfLiteral(design, pt.literals[0]);
        index = pinNode == kNoIndex ? int16_t(-1) : partition.pinTable->indexOfPinNode(pinNode);
    });
    if (products != 1 || !single)
        return -1;
    return partition.dbase->clockOfSignal(index);
}

bool clockTermFacts(partition_struct &partition, int16_t term, ClockTermFacts &facts) {
    PLAdsgn &design = *partition.parsed;
    const TermWalk walk{design, *partition.design};
    // Checked first because the walks below would report a bad group or row, while this query
    // fails quietly and leaves facts untouched.
    if (!walk.whole(term))
        return false;
    facts.singleClock = singleClockOf(partition, term);
    // addClockFanin's walk: single-literal products up to the first longer one.
    facts.faninBound = 0;
    if (partition.parsed->options.clockPinsUnroutable() || term == 0 || term == 1 || term == -1)
        return true;
    bool ended = false;
    walk.forEachProductTerm(term, [&](const ProductTerm &pt) {
        // Counts without looking at names, repeats or clock numbers, so the result is an upper
        // limit on what addClockFanin adds. Products of 1, 1, 3 and 1 literals give 2.
        ended = ended || pt.literalCount > 1;
        if (!ended && pt.literalCount == 1)
            ++facts.faninBound;
    });
    return true;
}

uint16_t equationPtCount(partition_struct &partition, const eqnset_struct &unit) {
    const int16_t t = unit.term(pe_struct::kEquation);
    // No equation counts as 0 product terms and a constant as 1. With 0 the table lookups return 0
    // without failing.
    if (t == -1)
        return 0;
    if (t == 0 || t == 1)
        return 1;
    const controlTerm *term = partition.design->term(uint16_t(t));
    return term ? term->ptCount() : 0;
}

void recordControlLiteral(partition_struct &partition, block_eqn_rhs &rhs, int16_t term, uint16_t polarity,
                          const char *name) {
    // For a constant or absent term rhs keeps whatever the caller put there.
    if (term == 0 || term == 1 || term == -1)
        return;
    rhs.id = term;
    PLAdsgn &design = *partition.parsed;
    TermWalk{design, *partition.design}.forEachProductTerm(term, [&](const ProductTerm &pt) {
        for (uint16_t l = 0; l < pt.literalCount; ++l) {
            const uint16_t lit = pt.literals[l];
            const uint16_t complement = (lit & ProductTerm::kComplemented) ? 1 : 0;
            // The result is 1 when the requested polarity equals the literal's complement bit:
            // polarity 0 with a plain literal gives 1, with a complemented one 0. An unset
            // polarity of 2 matches neither.
            rhs.polarity = polarity == complement ? 1 : 0;
            const uint16_t pinNode = pinNodeOfLiteral(design, lit);
            // Each literal overwrites the one before, so rhs ends with the last literal walked.
            rhs.signal = pinNode == kNoIndex ? int16_t(-1) : partition.pinTable->indexOfPinNode(pinNode);
        }
        // A caller that passes a name demands a single literal per product, and a longer product
        // aborts the partitioning. With a null name it is accepted silently.
        if (pt.literalCount > 1 && name) {
            partition.setAbort();
            msgSys().msg(8002).putText(name).apply(endMsg);
        }
    });
}

int16_t setFixedBlock(partition_struct &partition, eqnset_struct &unit) {
    int16_t b = partition.pinTable->fixedBlock(unit.pin);
    // A block fixed on the pin takes precedence; the buried node's is used only when the pin has
    // none.
    if (b == -1)
        b = partition.pinTable->fixedBlock(unit.buriedNode);
    unit.fixedBlock = b;
    return b;
}

void makeInputRegisterControls(partition_struct &partition, eqnset_struct &unit, int16_t node) {
    // The controls stay null for a node that drives no equation, which classifyControls tests
    // before it reads the clock.
    if (partition.pinTable->useCount(node) == 0)
        return;
    unit.inputRegisterControls = std::make_unique<pe_func_struct>();
    const pe_struct *c = partition.pinTable->control(node);
    if (!c)
        return;
    // Only present references are copied, so an absent one keeps the default polarity of 2
    // whatever the node's block holds.
    if (c->ref(pe_struct::kClock).term != -1)
        unit.inputRegisterControls->clock = c->ref(pe_struct::kClock);
    if (c->ref(pe_struct::kSet).term != -1)
        unit.inputRegisterControls->set = c->ref(pe_struct::kSet);
    if (c->ref(pe_struct::kReset).term != -1)
        unit.inputRegisterControls->reset = c->ref(pe_struct::kReset);
}

void eqntbl_struct::build(partition_struct &partition) {
    pinlist_struct &table = *partition.pinTable;
    device_dbase &dbase = *partition.dbase;
    auto copyControl = [&](eqnset_struct &u, int16_t index) {
        if (const pe_struct *c = table.control(index))
            *u.control = *c;
    };
    for (int16_t a = 0; a < int16_t(table.entryCount()); ++a) {
        const pininfo_struct *info = table.info(a);
        if (!info)
            continue;
        // A count below zero marks an entry merged into its pair. It gets no unit of its own from
        // the equation cases and can only reach the input case at the end.
        const int16_t use = table.useCount(a);
        const uint16_t cls = info->cls;
        const bool pin = cls == pininfo_struct::kDevicePin || cls == pininfo_struct::kFreePin;
        const bool node = cls == pininfo_struct::kDeviceNode || cls == pininfo_struct::kFreeNode;
        if (use > 0 && pin) {
            eqnset_struct &u = addUnit();
            copyControl(u, a);
            u.pin = a;
            u.buriedNode = info->pairPartner;
            // When the buried node drives equations, its control block replaces the one just
            // copied from the pin. If the partner is not a node, the message is given and the
            // pin's block stays.
            if (u.buriedNode != -1 && table.useCount(u.buriedNode) > 0) {
                const uint16_t pc = table.entryClass(u.buriedNode);
                if (pc == pininfo_struct::kDeviceNode || pc == pininfo_struct::kFreeNode)
                    copyControl(u, u.buriedNode);
                else
                    msgSys().msg(8000).putText(table.name(a)).putText(table.name(u.buriedNode)).apply(endMsg);
            }
            u.inputRegisterNode = info->inputRegister;
            // Must come before analyseSignal, which sets the input register clock flag from these
            // controls.
            if (u.inputRegisterNode != -1)
                makeInputRegisterControls(partition, u, u.inputRegisterNode);
            dbase.analyseSignal(units_.back());
        } else if (use > 0 && node) {
            // The global node gets no unit even when it drives equations.
            if (a == table.globalNodeIndex())
                continue;
            eqnset_struct &u = addUnit();
            copyControl(u, a);
            u.buriedNode = a;
            dbase.analyseSignal(units_.back());
        } else if (use == 0 && info->inputRegister != -1 && (pin || node)) {
            // The link is held on both sides, so the node is passed over and the unit is made from
            // its pin.
            if (node)
                continue;
            eqnset_struct &u = addUnit();
            u.pin = a;
            u.inputRegisterNode = info->inputRegister;
            makeInputRegisterControls(partition, u, u.inputRegisterNode);
            dbase.analyseSignal(units_.back());
        } else if (info->usedAsInput) {
            // An entry that is only read has no equations to analyse, so it keeps an empty fan-in.
            eqnset_struct &u = addUnit();
            u.pin = a;
            u.flags = eqnset_struct::kInputOnly;
        }
    }
    // Needs a pass of its own, because a fan-out list is complete only once all units have been
    // analysed. Fan-ins read by 3 and 5 units add 8 to sort2, and the sum wraps at 16 bits.
    for (eqnset_struct &u : units_) {
        for (int16_t e : u.fanin->items())
            u.sort.sort2 = uint16_t(u.sort.sort2 + table.fanoutCount(e));
        u.sort.key = uint16_t(u.mainIndex());
        u.fanin->sortAscending();
    }
    // Clock equations: collected, assigned to pins, then bound in the same order.
    auto forEachClockEquation = [&](auto f) {
        // Both passes go through this one filter, so the equations bound are the same ones, in the
        // same order, as those collected. Within a unit the macrocell clock precedes the input
        // register clock.
        for (eqnset_struct &u : units_) {
            if (!u.clockEqns)
                continue;
            if ((u.flags & eqnset_struct::kClocked) && u.control->nonGlobalClock == 0 && u.clockEqns->macrocell)
                f(*u.clockEqns->macrocell);
            if ((u.flags & eqnset_struct::kInputRegisterClock) && u.clockEqns->inputRegister)
                f(*u.clockEqns->inputRegister);
        }
    };
    forEachClockEquation([&](eqn_literal_struct &e) { dbase.addClockEquation(e); });
    // Runs between the passes because it needs all equations collected, and binding needs its
    // assignment. One equation that cannot be bound stops the partitioning.
    dbase.assignGlobalClocks();
    forEachClockEquation([&](eqn_literal_struct &e) {
        if (!dbase.bindClockPin(e))
            throw PartitionStop{};
    });
}

} // namespace vosk
