// Find-or-add rules of the parsed design's lists. Records are appended after
// the last valid index and never removed, so an index stays valid for the
// whole run. The searches are linear, as the lists are built once per file.
#include "fitter/core/design/pla_design.h"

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

uint16_t PinNodeList::find(const char *name, PinNode **record) {
    if (isEmpty() || isSupplyName(name))
        return kNoIndex;
    for (uint32_t i = 0; i <= lastIndex(); ++i) {
        if (!isValid(uint16_t(i)))
            continue;
        PinNode &p = at(uint16_t(i));
        if (sameName(p.name, name)) {
            if (record)
                *record = &p;
            return uint16_t(i);
        }
    }
    return kNoIndex;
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

uint16_t SignalList::findOrAdd(PinNodeList &pins, const char *name, uint16_t suffix, Signal **record) {
    if (!isEmpty()) {
        for (uint32_t i = 0; i <= lastIndex(); ++i) {
            if (!isValid(uint16_t(i)))
                continue;
            Signal &s = at(uint16_t(i));
            if (s.suffix == suffix && s.pinNode != kNoIndex && pins.isValid(s.pinNode) &&
                pins.at(s.pinNode).name == name) {
                if (record)
                    *record = &s;
                return uint16_t(i);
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
    if (!isEmpty()) {
        for (uint32_t i = 0; i <= lastIndex(); ++i)
            if (isValid(uint16_t(i)) && (*this)[uint16_t(i)] == value)
                return uint16_t(i);
    }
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
