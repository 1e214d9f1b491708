// Find-or-add rules of the parsed design's lists. Records are appended after
// the last valid index and never removed, so an index stays valid for the
// whole run. Searches go through name indexes that take in the records
// appended since the last search, so declaring n names costs O(n).
#include "fitter/core/design/pla_design.h"

#include <algorithm>
#include <cstring>

#include "fitter/core/messages/msgsys.h"
#include "platform/text.h"

namespace vosk {
namespace {

bool sameName(const char *a, const char *b) {
    return a == b || (a && b && equalsNoCase(a, b));
}

bool isSupplyName(const char *name) {
    return name && (equalsNoCase(name, "VCC") || equalsNoCase(name, "GND"));
}

uint16_t nextIndex(const SegArray0 &list) {
    return list.isEmpty() ? 0 : uint16_t(list.lastIndex() + 1);
}

// A name that no PIN or NODE line declared is worth a message, unless it is
// one the fitter makes itself or the left/right half of a split signal.
bool undeclaredNameNeedsMessage(std::string_view name) {
    if (name.starts_with("RN_") || name.starts_with("DEF_"))
        return false;
    return name.size() < 3 || !(endsWithNoCase(name, "_L") || endsWithNoCase(name, "_R"));
}

// The index key of a name: its letters upper-cased, as names compare.
std::string nameKey(const char *name) {
    std::string key = name;
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return key;
}

} // namespace

uint16_t *countedWordAt(indexArray &array, uint16_t index) {
    if (index < array.count && array.items)
        return &array.items[index];
    reportBadValue(index);
    if (array.count != 0 && array.items)
        return &array.items[0];
    static uint16_t scratch;
    scratch = kNoIndex;
    return &scratch;
}

int PinNode::addMember(uint16_t signal) {
    if (memberCount >= kMaxMembers)
        return 1;
    members[memberCount++] = signal;
    return 0;
}

// A record still without a name is looked at again next time, in case its
// maker names it after making it.
void PinNodeList::catchUp() {
    const uint32_t end = isEmpty() ? 0 : uint32_t(lastIndex()) + 1;
    if (end < indexed_) { // emptied and refilled: start over
        byName_.clear();
        indexed_ = 0;
    }
    uint32_t resume = end;
    for (uint32_t i = indexed_; i < end; ++i) {
        if (!isValid(uint16_t(i)))
            continue;
        const char *name = at(uint16_t(i)).name;
        if (!name)
            resume = std::min(resume, i);
        else if (!isSupplyName(name))
            byName_.emplace(nameKey(name), uint16_t(i));
    }
    indexed_ = resume;
}

uint16_t PinNodeList::find(const char *name, PinNode **record) {
    if (isEmpty() || isSupplyName(name))
        return kNoIndex;
    auto found = [&](uint16_t i) {
        if (record)
            *record = &at(i);
        return i;
    };
    if (!name) { // only a record made without a name matches
        for (uint32_t i = 0; i <= lastIndex(); ++i)
            if (isValid(uint16_t(i)) && !at(uint16_t(i)).name)
                return found(uint16_t(i));
        return kNoIndex;
    }
    catchUp();
    const std::string key = nameKey(name);
    auto it = byName_.find(key);
    if (it != byName_.end() && !(isValid(it->second) && sameName(at(it->second).name, name))) {
        byName_.clear();
        indexed_ = 0;
        catchUp();
        it = byName_.find(key);
    }
    return it == byName_.end() ? kNoIndex : found(it->second);
}

uint16_t PinNodeList::findOrAdd(const char *name, PinNode **record, bool *created) {
    uint16_t index = find(name, record);
    if (created)
        *created = index == kNoIndex;
    if (index != kNoIndex)
        return index;
    index = nextIndex(*this);
    PinNode &p = at(index);
    p.name = name;
    if (record)
        *record = &p;
    return index;
}

void SignalList::catchUp(PinNodeList &pins) {
    const uint32_t end = isEmpty() ? 0 : uint32_t(lastIndex()) + 1;
    if (end < indexed_) {
        byName_.clear();
        indexed_ = 0;
    }
    uint32_t resume = end;
    for (uint32_t i = indexed_; i < end; ++i) {
        if (!isValid(uint16_t(i)))
            continue;
        const Signal &s = at(uint16_t(i));
        if (s.pinNode == kNoIndex || !pins.isValid(s.pinNode)) {
            resume = std::min(resume, i);
            continue;
        }
        std::vector<uint16_t> &group = byName_[pins.at(s.pinNode).name];
        if (group.empty() || group.back() < i)
            group.push_back(uint16_t(i));
    }
    indexed_ = resume;
}

uint16_t SignalList::findOrAdd(PinNodeList &pins, const char *name, uint16_t suffix, Signal **record) {
    catchUp(pins);
    if (auto it = byName_.find(name); it != byName_.end()) {
        for (uint16_t i : it->second) {
            if (!isValid(i))
                continue;
            Signal &s = at(i);
            if (s.suffix == suffix && s.pinNode != kNoIndex && pins.isValid(s.pinNode) &&
                pins.at(s.pinNode).name == name) {
                if (record)
                    *record = &s;
                return i;
            }
        }
    }
    uint16_t index = nextIndex(*this);
    Signal &s = at(index);
    s.suffix = suffix;
    bool created = false;
    s.pinNode = pins.findOrAdd(name, nullptr, &created);
    if (created && name && undeclaredNameNeedsMessage(name))
        msgSys().msg(6000).putText(name).apply(endMsg);
    if (record)
        *record = &s;
    return index;
}

uint16_t gclockList::findOrAdd(const char *name, gclock **record) {
    const std::string_view wanted = name ? name : "";
    if (!isEmpty()) {
        for (uint32_t i = 0; i <= lastIndex(); ++i) {
            if (!isValid(uint16_t(i)))
                continue;
            gclock &g = at(uint16_t(i));
            if (g.name == wanted) {
                if (record)
                    *record = &g;
                return uint16_t(i);
            }
        }
    }
    uint16_t index = nextIndex(*this);
    gclock &g = at(index);
    g.name = wanted;
    if (record)
        *record = &g;
    return index;
}

uint16_t INDEXlist::addUnique(uint16_t value) {
    const uint32_t end = isEmpty() ? 0 : uint32_t(lastIndex()) + 1;
    if (end < indexed_) {
        firstOf_.clear();
        indexed_ = 0;
    }
    for (; indexed_ < end; ++indexed_)
        if (isValid(uint16_t(indexed_)))
            firstOf_.emplace((*this)[uint16_t(indexed_)], uint16_t(indexed_));
    if (auto it = firstOf_.find(value); it != firstOf_.end() && isValid(it->second) && (*this)[it->second] == value)
        return it->second;
    uint16_t index = nextIndex(*this);
    (*this)[index] = value;
    return index;
}

void *INDEXlist::newBlock(uint16_t count) {
    void *block = heap::allocAligned(sizeof(uint16_t) * count, alignof(uint16_t));
    if (block)
        std::memset(block, 0xFF, sizeof(uint16_t) * count);
    return block;
}

} // namespace vosk
