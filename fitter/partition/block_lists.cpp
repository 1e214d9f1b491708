// A block's fan-in list and member list.
#include <algorithm>

#include "fitter/core/messages/msgsys.h"
#include "fitter/partition/block.h"
#include "fitter/partition/partition.h"

namespace vosk {

// Negative signals are accepted and store nothing. A signal already held gains a use, even when
// the list is full, because the capacity test comes later and concerns distinct signals. Returns
// false when a new signal finds no place. The version is left alone here; addUses renews it once
// after its batch.
bool in_nam_list::addUse(partition_struct &partition, int16_t signal) {
    if (signal < 0)
        return true;
    if (contains(signal)) {
        ++uses_[size_t(signal)];
        return true;
    }
    // Tested before the table grows, so a refused signal changes neither uses_ nor count_.
    if (count_ >= partition.faninCapacity) {
        const std::vector<int16_t> contents = signals();
        partition.reportListOverflow(signal, partition.faninCapacity, &contents);
        return false;
    }
    // Growing straight to the pin table's entry count spares a resize for each higher signal. With
    // 200 entries, signal 40 gives a table of 200; without a pin table it gives 41.
    if (size_t(signal) >= uses_.size())
        uses_.resize(std::max<size_t>(size_t(signal) + 1, partition.pinTable ? partition.pinTable->entryCount() : 0));
    uses_[size_t(signal)] = 1;
    ++count_;
    return true;
}

// A signal that addUse refuses is reported there and left out; the rest of the batch still goes
// in.
void in_nam_list::addUses(partition_struct &partition, std::span<const int16_t> signals) {
    for (int16_t s : signals)
        addUse(partition, s);
    // FaninJoining::held compares versions to decide whether its stored count still holds, so a
    // changed list needs a new one.
    version_ = nextListVersion();
}

// Reverses addUses. A signal leaves the count only with its last use: from 2 uses, one removal
// leaves 1 and count_ stays. The table keeps its size.
void in_nam_list::removeUses(std::span<const int16_t> signals) {
    for (int16_t s : signals)
        if (contains(s) && --uses_[size_t(s)] == 0)
            --count_;
    version_ = nextListVersion();
}

// Counts the unit's signals that the block already brings in. The empty test is needed because the
// loop reads entry 0 for signals outside the table.
uint16_t in_nam_list::sharedCount(const nam_list &unitFanin) const {
    if (uses_.empty())
        return 0;
    // Without branches: an index past the table (-1 wraps) reads entry 0 and
    // counts nothing.
    const uint16_t *uses = uses_.data();
    const size_t size = uses_.size();
    unsigned n = 0;
    for (int16_t s : unitFanin.items()) {
        const bool inside = size_t(s) < size;
        // Both operands are 0 or 1, so the bitwise and yields the amount to add.
        n += unsigned(inside) & unsigned(uses[inside ? size_t(s) : 0] != 0);
    }
    return uint16_t(n);
}

// Tells whether more than room of the unit's signals are new to the list, and stops as soon as
// that is settled. On true, shared covers just the items scanned: with room 1 and the last two
// items both new, it returns with shared 0, whatever the earlier items are. On false, shared is
// complete.
bool in_nam_list::lacksMoreThan(const nam_list &unitFanin, int room, uint16_t &shared) const {
    const uint16_t *uses = uses_.data();
    const size_t size = uses_.size();
    int missing = 0, seen = 0;
    // From the last: the signals the units share most come first.
    const std::vector<int16_t> &items = unitFanin.items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const int16_t s = *it;
        ++seen;
        // With an empty table size is 0, so the first test settles it and the data pointer is not
        // read.
        missing += size_t(s) >= size || uses[size_t(s)] == 0;
        if (missing > room) {
            shared = uint16_t(seen - missing);
            return true;
        }
    }
    shared = uint16_t(seen - missing);
    // A list already above its room refuses even a unit without signals.
    return missing > room;
}

// Walks the table by index, so the signals come out in ascending order, once each whatever their
// use count.
std::vector<int16_t> in_nam_list::signals() const {
    std::vector<int16_t> out;
    out.reserve(count_);
    for (size_t i = 0; i < uses_.size(); ++i)
        if (uses_[i])
            out.push_back(int16_t(i));
    return out;
}

// Equal means the same signals with the same use counts. Versions are not compared.
bool in_nam_list::operator==(const in_nam_list &other) const {
    if (count_ != other.count_)
        return false;
    const size_t n = std::max(uses_.size(), other.uses_.size());
    for (size_t i = 0; i < n; ++i) {
        // Entries past the end of the shorter table read as 0, so tables that grew differently can
        // still be equal.
        const uint16_t a = i < uses_.size() ? uses_[i] : 0, b = i < other.uses_.size() ? other.uses_[i] : 0;
        if (a != b)
            return false;
    }
    return true;
}

// Works out the list's signal count once the first released items of leaving are gone. released
// must not exceed the number of those items.
void FaninAfterLeaving::workOut(const in_nam_list &list, const nam_list &leaving, size_t released) {
    if (gone_.empty())
        gone_.assign(0x10000, 0);
    // Only the flags set last time are cleared, which avoids wiping all 65536 entries on each
    // call.
    for (int16_t s : marked_)
        gone_[uint16_t(s)] = 0;
    marked_.clear();
    // Pointers, versions and released record which inputs the result belongs to.
    list_ = &list;
    listVersion_ = list.version();
    leaving_ = &leaving;
    leavingVersion_ = leaving.version();
    released_ = released;
    // Signals with one use vanish with it.
    after_ = list.count();
    for (size_t i = 0; i < released; ++i) {
        const int16_t s = leaving.items()[i];
        // The gone_ test keeps a signal that occurs twice from being subtracted twice. From 10
        // signals, releasing three with 1, 2 and 1 uses leaves 8.
        if (list.usesOf(s) == 1 && !gone_[uint16_t(s)]) {
            gone_[uint16_t(s)] = 1;
            marked_.push_back(s);
            --after_;
        }
    }
}

// Returns how many entering signals the block holds, recounting only when the entering list, its
// version, the number of blocks or the block's own version has changed.
int FaninJoining::held(size_t blocks, size_t block, const in_nam_list &list, const nam_list &entering) {
    if (entering_ != &entering || enteringVersion_ != entering.version() || heldVersion_.size() != blocks) {
        // The marks belong to the previous entering list and must go before exceeds marks the new
        // one.
        for (int16_t s : joined_)
            joins_[uint16_t(s)] = 0;
        joined_.clear();
        marked_ = false;
        entering_ = &entering;
        enteringVersion_ = entering.version();
        heldVersion_.assign(blocks, 0);
        held_.assign(blocks, 0);
    }
    if (heldVersion_[block] != list.version()) {
        heldVersion_[block] = list.version();
        held_[block] = list.sharedCount(entering);
    }
    return held_[block];
}

// Tells whether the block would pass limit after the exchange. The first test ignores the leaving
// signals: removing them never raises the total, so a unit that fits without the exchange needs no
// more work.
bool FaninJoining::exceeds(size_t blocks, size_t block, const in_nam_list &list, const nam_list &leaving,
                           size_t released, const nam_list &entering, int limit) {
    // held must run first: it drops stale marks and fills held_[block], which is read again below.
    const int outside = entering.count() - held(blocks, block, list, entering);
    if (outside <= limit - list.count())
        return false;
    // Marked once per entering list, and only when the quick test fails.
    if (!marked_) {
        if (joins_.empty())
            joins_.assign(0x10000, 0);
        for (int16_t s : entering.items()) {
            joins_[uint16_t(s)] = 1;
            joined_.push_back(s);
        }
        marked_ = true;
    }
    // The leaving signals with one use vanish, from the block and from what
    // the unit shares with it.
    int vanish = 0, vanishShared = 0;
    for (size_t i = 0; i < released; ++i) {
        const int16_t s = leaving.items()[i];
        if (list.usesOf(s) == 1) {
            ++vanish;
            vanishShared += joins_[uint16_t(s)];
        }
    }
    // With 30 signals, 4 vanishing and 1 of those shared, 26 remain. An entering unit of 10 that
    // shared 3 now shares 2, so the total is 26 + 8 = 34, above a limit of 33.
    const int after = list.count() - vanish, shared = held_[block] - vanishShared;
    return after + (entering.count() - shared) > limit;
}

int16_t memberList::find(uint16_t unit) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].unit == unit)
            return int16_t(i);
    return -1;
}

// Returns the unit's index. A unit already present keeps its entry unchanged. A full list reports
// the overflow and returns the entry count, which is one past the last index.
int16_t memberList::add(partition_struct &partition, int16_t pin, int16_t node, int16_t inputRegister, int16_t clusters,
                        uint16_t unit) {
    if (const int16_t at = find(unit); at != -1)
        return at;
    if (entries_.size() >= partition.faninCapacity) {
        partition.reportListOverflow(pin != -1 ? pin : node, partition.faninCapacity, nullptr);
        return int16_t(entries_.size());
    }
    Entry e;
    e.unit = unit;
    e.pin = pin;
    e.node = node;
    e.inputRegister = inputRegister;
    e.clusters = clusters;
    entries_.push_back(e);
    return int16_t(entries_.size() - 1);
}

// An absent unit is reported if the list is full, since add may have refused it, and is otherwise
// ignored.
void memberList::markKept(partition_struct &partition, uint16_t unit) {
    if (const int16_t at = find(unit); at != -1)
        entries_[at].kept = 1;
    else if (entries_.size() >= partition.faninCapacity)
        partition.reportListOverflow(-1, partition.faninCapacity, nullptr);
}

void memberList::markAsync(partition_struct &partition, uint16_t unit) {
    if (const int16_t at = find(unit); at != -1)
        entries_[at].async = 1;
    else if (entries_.size() >= partition.faninCapacity)
        partition.reportListOverflow(-1, partition.faninCapacity, nullptr);
}

bool memberList::isAsync(uint16_t unit) const {
    const int16_t at = find(unit);
    return at != -1 && entries_[at].async;
}

// The first entry with this pin or node decides.
bool memberList::asyncOfPinNode(int16_t index) const {
    for (const Entry &e : entries_)
        if (e.pin == index || e.node == index)
            return e.async;
    return false;
}

// Column 1 is the pin, 2 the node, any other value the input register.
int16_t memberList::findPinNode(int16_t index, int column) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry &e = entries_[i];
        const int16_t v = column == 1 ? e.pin : column == 2 ? e.node : e.inputRegister;
        if (v == index)
            return int16_t(i);
    }
    return -1;
}

// Tries pins, then nodes, then input registers over the whole list; column tells which matched, 0
// for none.
int16_t memberList::findAny(int16_t index, int &column) const {
    for (column = 1; column <= 3; ++column)
        if (const int16_t at = findPinNode(index, column); at != -1)
            return at;
    column = 0;
    return -1;
}

// A given pin decides alone: if it is not found, the node is not tried.
int16_t memberList::findPinOrNode(int16_t pin, int16_t node) const {
    if (pin != -1)
        return findPinNode(pin, 1);
    if (node != -1)
        return findPinNode(node, 2);
    return -1;
}

bool memberList::remove(uint16_t unit) {
    const int16_t at = find(unit);
    if (at == -1) {
        msgSys().msg(8010).putUnsigned(unit).apply(endMsg);
        return false;
    }
    // Later entries move down by one, so indexes obtained earlier no longer hold.
    entries_.erase(entries_.begin() + at);
    return true;
}

// The unsigned comparison turns -1 into 65535, so entries without a pin come last: 3, -1, 7
// becomes 3, 7, -1.
void memberList::sortByPinThenNode() {
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) {
        if (a.pin != b.pin)
            return uint16_t(a.pin) < uint16_t(b.pin);
        return uint16_t(a.node) < uint16_t(b.node);
    });
}

} // namespace vosk
