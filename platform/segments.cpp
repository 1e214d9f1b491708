// Segment table of the extender stand-in. Selectors are built like the
// protected-mode ones of a local descriptor table (index << 3, table bit,
// privilege 3), so they are never 0 and a freed one can be handed out again.
// Buffers are real allocations, so tools that watch memory see every segment.
#include "platform/segments.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

namespace vosk {
namespace {

struct Descriptor {
    uint8_t *base = nullptr; // null: not present
    uint32_t size = 0;
};

// Each present descriptor has one entry in byAddress, keyed by its buffer's base, and its size
// counted in bytesInUse; allocating, freeing and resizing must keep the three in step. A budget of
// 0 means no limit.
struct SegmentTable {
    std::vector<Descriptor> descriptors{1}; // index 0 stands for the null selector
    std::map<uintptr_t, Selector> byAddress;
    uint32_t bytesInUse = 0;
    uint32_t budget = 0;
};

// Never destroyed: segments live until the process ends, as under the extender.
SegmentTable &table() {
    static SegmentTable *t = new SegmentTable;
    return *t;
}

// Index 1 gives 0x000F and index 2 gives 0x0017; the last index allowed, 0x1FFF, gives 0xFFFF.
Selector selectorFor(size_t index) {
    return static_cast<Selector>((index << 3) | 7);
}

// Null for a selector that is 0, lacks the three low bits, lies past the table or was freed. The
// result points into a vector, so it goes stale when dosAllocSeg grows the table.
Descriptor *descriptorOf(Selector selector) {
    SegmentTable &t = table();
    size_t index = selector >> 3;
    if (selector == 0 || (selector & 7) != 7 || index >= t.descriptors.size())
        return nullptr;
    Descriptor &d = t.descriptors[index];
    return d.base ? &d : nullptr;
}

bool withinBudget(uint32_t extra) {
    const SegmentTable &t = table();
    return t.budget == 0 || t.bytesInUse + extra <= t.budget;
}

} // namespace

// Takes the lowest free index, so after 0x000F is freed the next successful call returns it again.
// On failure *selector is left as it was.
uint16_t dosAllocSeg(uint32_t size, Selector *selector) {
    SegmentTable &t = table();
    if (size == 0 || size > kMaxSegmentSize)
        return kSegInvalidParameter;
    if (!withinBudget(size))
        return kSegNotEnoughMemory;
    size_t index = 1;
    while (index < t.descriptors.size() && t.descriptors[index].base)
        ++index;
    if (index > 0x1FFF) // a descriptor table holds 8192 entries
        return kSegNotEnoughMemory;
    auto *base = static_cast<uint8_t *>(std::malloc(size));
    if (!base)
        return kSegNotEnoughMemory;
    // The scan met no freed entry, so the table grows by one.
    if (index == t.descriptors.size())
        t.descriptors.emplace_back();
    t.descriptors[index] = {base, size};
    t.byAddress[reinterpret_cast<uintptr_t>(base)] = selectorFor(index);
    t.bytesInUse += size;
    *selector = selectorFor(index);
    return kSegOk;
}

uint16_t dosFreeSeg(Selector selector) {
    Descriptor *d = descriptorOf(selector);
    if (!d)
        return kSegInvalidSelector;
    SegmentTable &t = table();
    // The map entry and byte count come off while d still holds the base and size.
    t.byAddress.erase(reinterpret_cast<uintptr_t>(d->base));
    t.bytesInUse -= d->size;
    std::free(d->base);
    *d = {};
    return kSegOk;
}

// The selector stays the same but the buffer moves, even when shrinking, so pointers taken from
// segmentBase before the call go stale. The old buffer is freed only after the copy, so a failed
// call leaves the segment intact.
uint16_t dosReallocHuge(uint16_t extraSegments, uint32_t size, Selector selector) {
    Descriptor *d = descriptorOf(selector);
    if (!d)
        return kSegInvalidSelector;
    if (extraSegments != 0 || size == 0 || size > kMaxSegmentSize)
        return kSegInvalidParameter;
    // Only growth is charged: going from 100 to 160 bytes asks the budget for 60.
    if (size > d->size && !withinBudget(size - d->size))
        return kSegNotEnoughMemory;
    auto *base = static_cast<uint8_t *>(std::malloc(size));
    if (!base)
        return kSegNotEnoughMemory;
    std::memcpy(base, d->base, size < d->size ? size : d->size);
    SegmentTable &t = table();
    t.byAddress.erase(reinterpret_cast<uintptr_t>(d->base));
    std::free(d->base);
    t.bytesInUse = t.bytesInUse - d->size + size;
    *d = {base, size};
    t.byAddress[reinterpret_cast<uintptr_t>(base)] = selector;
    return kSegOk;
}

bool verifyWrite(Selector selector) {
    return descriptorOf(selector) != nullptr;
}

// The limit is the last valid offset, so 256 bytes give 255. Sizes of 0 are refused on allocation
// and resize, so the subtraction cannot wrap.
bool loadSegmentLimit(Selector selector, uint32_t *limit) {
    Descriptor *d = descriptorOf(selector);
    if (!d)
        return false;
    *limit = d->size - 1;
    return true;
}

uint8_t *segmentBase(Selector selector) {
    Descriptor *d = descriptorOf(selector);
    return d ? d->base : nullptr;
}

bool describeSegment(Selector selector, uint8_t **base, uint32_t *limit) {
    Descriptor *d = descriptorOf(selector);
    if (!d)
        return false;
    *base = d->base;
    *limit = d->size - 1;
    return true;
}

Selector farPointerOf(const void *p, uint16_t *offset) {
    *offset = 0;
    SegmentTable &t = table();
    auto address = reinterpret_cast<uintptr_t>(p);
    // upper_bound gives the first base above the address, so the entry before it is the only
    // candidate. With base 0x1000 and size 0x100, 0x10FF yields offset 0xFF, while 0x1100 belongs
    // to no segment.
    auto it = t.byAddress.upper_bound(address);
    if (p == nullptr || it == t.byAddress.begin())
        return 0;
    it = std::prev(it);
    const Descriptor *d = descriptorOf(it->second);
    if (!d || address - it->first >= d->size)
        return 0;
    *offset = static_cast<uint16_t>(address - it->first);
    return it->second;
}

// Checked only by later requests; a budget below the bytes in use frees nothing.
void setSegmentBudget(uint32_t bytes) {
    table().budget = bytes;
}

uint32_t segmentBytesInUse() {
    return table().bytesInUse;
}

} // namespace vosk
