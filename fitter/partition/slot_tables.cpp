// The block slot tables and the literal-containment test of two terms.
#include "fitter/partition/slot_tables.h"

#include <algorithm>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/partition/partition.h"

namespace vosk {

// Clamps the capacity to the number of entries made by create: after create(4), reset(6) gives 4
// and reset(2) makes the searches stop after two entries. The entries beyond the new capacity are
// cleared too, because the defaulted equality compares the whole vector.
void slotTable::reset(uint16_t n) {
    capacity_ = std::min<uint16_t>(n, uint16_t(entries_.size()));
    std::fill(entries_.begin(), entries_.end(), block_eqn{});
}

// A full table still has room for an id it already holds, since add then only raises that entry's
// count.
bool slotTable::hasRoom(int16_t id) const {
    for (uint16_t i = 0; i < capacity_; ++i)
        if (entries_[i].id == -1 || entries_[i].id == id)
            return true;
    return false;
}

bool slotTable::add(int16_t id) {
    for (uint16_t i = 0; i < capacity_; ++i) {
        block_eqn &e = entries_[i];
        // The first free or matching entry wins, whichever comes first. With 5 at index 0 and 7 at
        // index 1, removing the last use of 5 and then adding 7 puts a second entry for 7 at index
        // 0 with count 1.
        if (e.id == -1 || e.id == id) {
            e.id = id;
            ++e.count;
            return true;
        }
    }
    return false;
}

bool slotTable::remove(int16_t id) {
    for (uint16_t i = 0; i < capacity_; ++i) {
        block_eqn &e = entries_[i];
        if (e.id != id)
            continue;
        if (e.count)
            --e.count;
        // An entry is freed in place and later ones are not moved down, so a free entry can stand
        // before used ones.
        if (e.count == 0)
            e = block_eqn{};
        return true;
    }
    return false;
}

bool slotTable::empty() const {
    for (uint16_t i = 0; i < capacity_; ++i)
        if (entries_[i].id != -1)
            return false;
    return true;
}

// Counts the entries that would still be taken by other terms. An entry of b is left out because b
// can share it, and one of a is left out when its last use goes. With capacity 2 and entries a
// (count 1) and c, k is 1 and there is room; with a at count 2, k is 2 and there is none.
bool slotTable::roomAfterExchange(int16_t a, int16_t b) const {
    uint16_t k = 0;
    for (uint16_t i = 0; i < capacity_; ++i) {
        const block_eqn &e = entries_[i];
        if (e.id == -1 || e.id == b)
            continue;
        if (e.id == a && e.count < 2)
            continue;
        ++k;
    }
    return k < capacity_;
}

bool slotTable::holdsContaining(partition_struct &partition, int16_t t) const {
    for (uint16_t i = 0; i < capacity_ && entries_[i].id != -1; ++i)
        if (termsContain(partition, entries_[i].id, t))
            return true;
    return false;
}

void clockSlotTable::reset(uint16_t n) {
    capacity_ = std::min<uint16_t>(n, uint16_t(entries_.size()));
    std::fill(entries_.begin(), entries_.end(), block_eqn_rhs{});
}

bool clockSlotTable::hasRoom(int16_t id) const {
    for (uint16_t i = 0; i < capacity_; ++i)
        if (entries_[i].id == -1 || entries_[i].id == id)
            return true;
    return false;
}

bool clockSlotTable::holdsPinPolarity(int16_t pin, uint16_t polarity) const {
    // The id test keeps free entries out: they carry pin -1 and polarity 2, which a query for an
    // unbound pin could otherwise match.
    for (uint16_t i = 0; i < capacity_; ++i)
        if (entries_[i].id != -1 && entries_[i].pin == pin && entries_[i].polarity == polarity)
            return true;
    return false;
}

bool clockSlotTable::add(const block_eqn_rhs &equation) {
    for (uint16_t i = 0; i < capacity_; ++i) {
        block_eqn_rhs &e = entries_[i];
        if (e.id == -1) {
            // The whole equation is copied, with its signal and bound pin, but the count restarts
            // at 1 whatever the caller's record holds.
            e = equation;
            e.count = 1;
            return true;
        }
        // The same term with another polarity needs an entry of its own. On a match the stored
        // signal and pin stay as they were.
        if (e.id == equation.id && e.polarity == equation.polarity) {
            ++e.count;
            return true;
        }
    }
    return false;
}

bool clockSlotTable::remove(const block_eqn_rhs &equation) {
    for (uint16_t i = 0; i < capacity_; ++i) {
        block_eqn_rhs &e = entries_[i];
        if (e.id == -1 || e.id != equation.id || e.polarity != equation.polarity)
            continue;
        if (e.count)
            --e.count;
        if (e.count == 0)
            e = block_eqn_rhs{};
        return true;
    }
    return false;
}

void clockSlotTable::entryAt(uint16_t j, int16_t &pin, uint16_t &polarity) const {
    if (j >= capacity_) {
        pin = -1;
        polarity = 2;
        return;
    }
    // A free entry within the capacity gives the same -1 and 2 as an index beyond it.
    pin = entries_[j].pin;
    polarity = entries_[j].polarity;
}

bool clockSlotTable::roomAfterExchange(int16_t a, int16_t b) const {
    uint16_t k = 0;
    for (uint16_t i = 0; i < capacity_; ++i) {
        const block_eqn_rhs &e = entries_[i];
        if (e.id == -1 || e.id == b)
            continue;
        if (e.id == a && e.count < 2)
            continue;
        ++k;
    }
    return k < capacity_;
}

bool clockSlotTable::holdsAfterExchange(const block_eqn_rhs &leaving, int16_t pin, uint16_t polarity) const {
    for (uint16_t i = 0; i < capacity_; ++i) {
        const block_eqn_rhs &e = entries_[i];
        if (e.id == -1)
            continue;
        // The leaving equation's entry is passed over only if this was its last use; with a count
        // of 2 its pin and polarity stay bound after the exchange.
        if (e.id == leaving.id && e.polarity == leaving.polarity && e.count < 2)
            continue;
        if (e.pin == pin && e.polarity == polarity)
            return true;
    }
    return false;
}

// Compares field by field because the equality that block_eqn_rhs inherits from block_eqn looks at
// count and id only.
bool clockSlotTable::operator==(const clockSlotTable &other) const {
    if (capacity_ != other.capacity_ || entries_.size() != other.entries_.size())
        return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const block_eqn_rhs &a = entries_[i], &b = other.entries_[i];
        if (a.count != b.count || a.id != b.id || a.polarity != b.polarity || a.signal != b.signal || a.pin != b.pin)
            return false;
    }
    return true;
}

namespace {

// The single product term of a term's group; null (after 5048 for a bad
// index) when the group has none or more than one.
const ProductTerm *singleProduct(partition_struct &partition, int16_t term) {
    const controlTerm *t = partition.design->term(uint16_t(term));
    if (!t)
        return reportBadValue(uint16_t(term)), nullptr;
    const PLAdsgn &d = *partition.parsed;
    if (t->group() >= d.setCount || !d.sets || !d.sets[t->group()])
        return reportBadValue(t->group()), nullptr;
    // The first word of a set is its number of product terms, so set[1] is read as an index only
    // once that number is known to be 1.
    const uint16_t *set = d.sets[t->group()];
    if (set[0] != 1)
        return nullptr;
    if (set[1] >= d.productTermCount || !d.productTerms)
        return reportBadValue(set[1]), nullptr;
    return &d.productTerms[set[1]];
}

} // namespace

bool termsContain(partition_struct &partition, int16_t a, int16_t b) {
    if (a <= 2 || b <= 2)
        return false;
    const ProductTerm *pa = singleProduct(partition, a);
    const ProductTerm *pb = singleProduct(partition, b);
    if (!pa || !pb)
        return false;
    // The term with fewer literals is searched for in the other, so the order of a and b does not
    // matter. Literals {4, 9} against {4, 7, 9} give true, {4, 8} against the same give false, and
    // a term without literals is contained in any other.
    const ProductTerm &p = pa->literalCount <= pb->literalCount ? *pa : *pb;
    const ProductTerm &q = &p == pa ? *pb : *pa;
    for (uint16_t i = 0; i < p.literalCount; ++i) {
        bool found = false;
        for (uint16_t j = 0; j < q.literalCount && !found; ++j)
            found = p.literals[i] == q.literals[j];
        if (!found)
            return false;
    }
    return true;
}

} // namespace vosk
