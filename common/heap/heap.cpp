// The checking heap's four entries over the extender's segments.
//
// Segment layout (offsets within the segment): 0 next selector, 2 last
// offset (size - 1), 4 check word, 6 first free block, 8 the first block.
// Block: size word (bit 0 = in use), back pointer to the block before it,
// then the user data; a free block's first data word links to the next free
// block. Allocation searches every free list for the best fit (an exact fit
// ends the search), splits surplus of 10 bytes or more, and makes a new
// segment only when nothing fits; release merges with free neighbours and
// gives a segment back as soon as it is empty. Every word read or written
// stays within the segment's limit: a wild offset stops the program with
// trap 13, as the processor's protection fault would.
#include "common/heap/heap.h"
#include "platform/whole_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vosk::heap {
namespace {

using Off = int32_t; // offsets and sizes, wide enough that no sum wraps

constexpr uint16_t kCheckSalt = 0xFACE;
constexpr Off kFirstBlock = 8;
constexpr Off kMinimumSegment = 32;
constexpr size_t kRequestLimit = 0xFFF4;
constexpr uint32_t kSegmentLimitBound = 0x10000;

// The heap record, kept in a data segment of its own like the program's data.
struct ymallocHeap {
    uint16_t preferredSize;
    uint32_t bytesObtained;
    uint32_t peak;
    Selector firstSegment;
};

struct TrapRecord {
    uint16_t code = 0;
    uint16_t bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// A visited segment: its selector, base and limit, and the recorded last offset.
struct Segment {
    Selector sel = 0;
    uint8_t *base = nullptr;
    uint32_t limit = 0;
    Off last = 0;
    Off end() const { return last + 1; }
    Off lastUsable() const { return last - 5; }
};

// A free block chosen by a search, with its predecessor on the free list
// (0: the list head in the segment header).
struct Fit {
    Segment seg;
    Off block = 0;
    Off prevFree = 0;
};

// A pointer given to free or realloc, after its check.
struct Checked {
    Segment seg;
    Off block = 0;
};

struct AllocatorState {
    uint32_t calls = 0;
    bool heapCheck = false;
    bool noPause = false;
    bool initialised = false;
    Selector recordSel = 0;
    uint16_t recordOff = 0;
    TrapRecord trap;
    void (*outOfMemoryHook)() = ymallocOutOfMemory;
    void (*trapHook)() = ymallocTrap;
};

AllocatorState &state() {
    static AllocatorState s;
    return s;
}

[[noreturn]] void trap(uint16_t code, Off bx = 0, Off cx = 0, Off dx = 0, Off si = 0, Off di = 0) {
    AllocatorState &a = state();
    a.trap = {code, uint16_t(bx), uint16_t(cx), uint16_t(dx), uint16_t(si), uint16_t(di)};
    // The exit handlers do not run after the trap, so no half-written output stays.
    removePendingOutputFiles();
    a.trapHook();
    _exit(255); // a trap hook must not return into a broken heap
}

uint16_t rd(const Segment &s, Off off) {
    if (off < 0 || uint32_t(off) + 1 > s.limit)
        trap(13, off, Off(s.limit), s.sel);
    uint16_t v;
    std::memcpy(&v, s.base + off, 2);
    return v;
}

void wr(const Segment &s, Off off, Off value) {
    if (off < 0 || uint32_t(off) + 1 > s.limit)
        trap(13, off, Off(s.limit), s.sel);
    uint16_t v = uint16_t(value);
    std::memcpy(s.base + off, &v, 2);
}

uint16_t checkWord(Selector sel, Off next, Off last) {
    return uint16_t(sel ^ next ^ last ^ kCheckSalt);
}

// A present, writable data segment below 64 KB.
bool validDataSegment(Selector sel, uint32_t *limit) {
    return verifyWrite(sel) && loadSegmentLimit(sel, limit) && *limit < kSegmentLimitBound;
}

// Every allocation visits every segment of the chain, so the selector's
// checks are taken in one look at its descriptor.
Segment visit(Selector sel) {
    Segment s;
    if (!describeSegment(sel, &s.base, &s.limit) || s.limit >= kSegmentLimitBound)
        trap(13, 0, 0, sel);
    s.sel = sel;
    s.last = rd(s, 2);
    if (uint32_t(s.last) > s.limit)
        trap(18, s.last, Off(s.limit), sel);
    return s;
}

void initialise() {
    AllocatorState &a = state();
    a.initialised = true;
    if (dosAllocSeg(sizeof(ymallocHeap), &a.recordSel) != kSegOk)
        a.recordSel = 0; // the record check below stops the entry
    a.recordOff = 0;
    if (uint8_t *base = segmentBase(a.recordSel))
        new (base) ymallocHeap{kPreferredSegmentSize, 0, 0, 0};
}

// Common first steps of every entry: initialise once, check the record pointer.
ymallocHeap &enter() {
    AllocatorState &a = state();
    if (!a.initialised)
        initialise();
    uint32_t limit;
    if (!validDataSegment(a.recordSel, &limit))
        trap(107, a.recordOff, 0, a.recordSel);
    if (a.recordOff + sizeof(ymallocHeap) - 1 > limit)
        trap(106, a.recordOff, Off(limit), a.recordSel);
    return *reinterpret_cast<ymallocHeap *>(segmentBase(a.recordSel) + a.recordOff);
}

template <class T> T leave(T result) {
    ++state().calls;
    return result;
}

Off blockSizeFor(size_t n) {
    return Off((n + 4 + 1) & ~size_t(1));
}

void checkRequest(size_t n) {
    if (n == 0)
        trap(21);
    if (n >= kRequestLimit)
        trap(17, Off(n));
}

bool grant(uint32_t size, Selector *sel, uint32_t *limit) {
    return dosAllocSeg(size, sel) == kSegOk && *sel != 0 && validDataSegment(*sel, limit);
}

// Makes a segment for block size b the first of the chain; false (after the
// out-of-memory hook) when the extender refuses one.
bool newSegment(ymallocHeap &h, Off b) {
    uint32_t r = uint32_t(b) + 12;
    bool preferred = h.preferredSize > r;
    uint32_t ask = preferred ? std::max<uint32_t>(h.preferredSize, kMinimumSegment) : r;
    Selector sel = 0;
    uint32_t limit = 0;
    bool ok = r <= kMaxSegmentSize && grant(ask, &sel, &limit);
    if (ok && preferred && limit < ask - 1) // a short segment stays allocated, unused
        ok = grant(r, &sel, &limit) && limit >= r - 1;
    if (!ok) {
        state().outOfMemoryHook();
        return false;
    }
    h.bytesObtained += limit + 1;
    h.peak = std::max(h.peak, h.bytesObtained);
    Segment s{sel, segmentBase(sel), limit, Off(limit)};
    wr(s, 0, h.firstSegment);
    wr(s, 2, s.last);
    wr(s, 6, kFirstBlock);
    wr(s, kFirstBlock, s.end() - kFirstBlock);
    wr(s, kFirstBlock + 2, 0);
    wr(s, kFirstBlock + 4, 0);
    wr(s, 4, checkWord(sel, h.firstSegment, s.last));
    h.firstSegment = sel;
    return true;
}

// Best fit for block size b over the whole chain, making segments as needed.
bool bestFit(ymallocHeap &h, Off b, Fit &out) {
    for (;;) {
        Fit best;
        Off bestSize = 0x10000;
        for (Selector sel = h.firstSegment; sel != 0;) {
            Segment s = visit(sel);
            Off prev = 0, floor = kFirstBlock - 1;
            for (Off e = rd(s, 6); e != 0; e = rd(s, e + 4)) {
                if (e <= floor)
                    trap(4, e, floor, sel);
                if (e > s.lastUsable())
                    trap(20, e, s.last, sel);
                Off size = rd(s, e);
                if (size == b) {
                    out = {s, e, prev};
                    return true;
                }
                if (size & 1)
                    trap(14, e, size, sel);
                if (size > b && size <= bestSize) {
                    best = {s, e, prev};
                    bestSize = size;
                }
                prev = floor = e;
            }
            sel = rd(s, 0);
        }
        if (best.block != 0) {
            out = best;
            return true;
        }
        if (!newSegment(h, b))
            return false;
    }
}

void setFreeLink(const Segment &s, Off prevFree, Off target) {
    wr(s, prevFree == 0 ? 6 : prevFree + 4, target);
}

// Takes the chosen free block: unlink, split off a surplus of 10 bytes or
// more, mark it used. link is the block's free-list link, read before any
// copy into the block.
void *take(const Fit &fit, Off b, Off link) {
    const Segment &s = fit.seg;
    Off blk = fit.block;
    Off size = rd(s, blk);
    Off successor = link;
    if (size >= b + 10) {
        Off rem = blk + b, remEnd = blk + size;
        if (remEnd != s.end() && remEnd + 10 > s.end())
            trap(25, remEnd, s.end(), s.sel, rem);
        wr(s, blk, b);
        wr(s, rem, size - b);
        wr(s, rem + 2, blk);
        wr(s, rem + 4, link);
        if (remEnd != s.end())
            wr(s, remEnd + 2, rem);
        successor = rem;
    }
    setFreeLink(s, fit.prevFree, successor);
    wr(s, blk, rd(s, blk) | 1);
    return s.base + blk + 4;
}

// Gives a block back: clears its mark, merges it with free neighbours and
// links the result into the free list in address order.
void release(const Segment &s, Off blk) {
    Off size = rd(s, blk) & ~1;
    wr(s, blk, size);
    Off back = rd(s, blk + 2);
    Off res = blk;
    bool listed = false;
    if (back == 0) {
        wr(s, blk + 4, rd(s, 6));
        wr(s, 6, blk);
        listed = true;
    } else {
        if (back < kFirstBlock || back >= blk)
            trap(1, blk, back, s.sel);
        Off prevSize = rd(s, back);
        if (!(prevSize & 1)) {
            wr(s, back, prevSize + size);
            res = back;
            listed = true;
        }
    }
    Off resEnd = res + rd(s, res);
    bool absorbed = false;
    if (resEnd != s.end()) {
        if (resEnd >= s.lastUsable())
            trap(24, resEnd, s.lastUsable(), s.sel, res);
        Off nextSize = rd(s, resEnd);
        if (!(nextSize & 1)) {
            wr(s, res + 4, rd(s, resEnd + 4)); // the result takes over its link
            wr(s, res, rd(s, res) + nextSize);
            resEnd += nextSize;
            absorbed = true;
        }
    }
    if (resEnd != s.end()) {
        if (resEnd >= s.lastUsable())
            trap(24, resEnd, s.lastUsable(), s.sel, res);
        wr(s, resEnd + 2, res);
    }
    if (listed)
        return;
    Off prevFree = 0, e = rd(s, 6);
    for (; e != 0 && e < res; e = rd(s, e + 4)) {
        if (e >= s.lastUsable())
            trap(24, e, s.lastUsable(), s.sel, res);
        prevFree = e;
    }
    if (!absorbed) // an absorbed block was the entry e; its link is already ours
        wr(s, res + 4, e);
    setFreeLink(s, prevFree, res);
}

// Returns the segment to the extender when its only block is free.
void releaseSegmentIfEmpty(ymallocHeap &h, const Segment &s) {
    Off first = rd(s, kFirstBlock);
    Off room = s.last - 7;
    if (first & 1)
        return;
    if (first > room)
        trap(15, first, room, s.sel);
    if (first < room)
        return;
    Segment prev;
    for (Selector sel = h.firstSegment;;) {
        if (sel == 0)
            trap(19, 0, 0, s.sel);
        Segment v = visit(sel);
        if (sel == s.sel)
            break;
        prev = v;
        sel = rd(v, 0);
    }
    Off next = rd(s, 0);
    if (prev.sel != 0) {
        wr(prev, 0, next);
        wr(prev, 4, checkWord(prev.sel, next, prev.last));
    } else {
        h.firstSegment = Selector(next);
    }
    h.bytesObtained -= uint32_t(s.end());
    dosFreeSeg(s.sel);
}

// The check of a pointer given to free or realloc.
Checked checkPointer(const void *p) {
    uint16_t off = 0;
    Selector sel = farPointerOf(p, &off);
    Checked c;
    if (!validDataSegment(sel, &c.seg.limit))
        trap(105, off, 0, sel);
    c.seg.sel = sel;
    c.seg.base = segmentBase(sel);
    c.seg.last = rd(c.seg, 2);
    if (uint32_t(c.seg.last) > c.seg.limit)
        trap(18, c.seg.last, Off(c.seg.limit), sel);
    if ((off & 1) || off < 12 || off >= c.seg.limit)
        trap(104, off, Off(c.seg.limit), sel);
    c.block = off - 4;
    Off size = rd(c.seg, c.block);
    if (!(size & 1))
        trap(16, c.block, size, sel);
    return c;
}

// Checks every segment of the chain and every block in it.
void heapWalk(const ymallocHeap &h) {
    for (Selector sel = h.firstSegment; sel != 0;) {
        Segment s = visit(sel);
        Off next = rd(s, 0);
        if (s.end() < kMinimumSegment || rd(s, 4) != checkWord(sel, next, s.last))
            trap(7, s.last, rd(s, 4), sel);
        Off freePos = rd(s, 6);
        for (Off blk = kFirstBlock, prev = 0;;) {
            Off size = rd(s, blk), back = rd(s, blk + 2);
            if (blk == kFirstBlock ? back != 0 : back != prev)
                trap(blk == kFirstBlock ? 27 : 2, blk, back, sel, prev);
            if (size & 1) {
                if (blk == freePos)
                    trap(5, blk, size, sel, freePos);
            } else {
                if (blk != freePos)
                    trap(5, blk, size, sel, freePos);
                freePos = rd(s, blk + 4);
            }
            Off blkEnd = blk + (size & ~1);
            if (blkEnd == s.end())
                break;
            // A block shorter than its header would never move the walk on.
            if (blkEnd + 7 > s.end() || (size & ~1) < 4)
                trap(6, blk, size, sel, s.end());
            prev = blk;
            blk = blkEnd;
        }
        if (freePos != 0)
            trap(3, freePos, 0, sel);
        sel = next;
    }
}

// Finds a checked pointer's block among the heap's blocks (after heapWalk).
void lookUp(const ymallocHeap &h, const Checked &c) {
    Segment s;
    for (Selector sel = h.firstSegment;; sel = rd(s, 0)) {
        if (sel == 0)
            trap(105, c.block + 4, 0, c.seg.sel);
        s = visit(sel);
        if (sel == c.seg.sel)
            break;
    }
    if (s.end() < kMinimumSegment)
        trap(7, s.last, 0, s.sel);
    Off blk = c.block;
    if (blk > s.lastUsable())
        trap(104, blk, s.lastUsable(), s.sel);
    if (!(rd(s, blk) & 1))
        trap(9, blk, rd(s, blk), s.sel);
    Off below = 0;
    for (Off e = rd(s, 6); e != 0 && e <= blk; e = rd(s, e + 4)) {
        if (e >= s.lastUsable())
            trap(20, e, s.lastUsable(), s.sel, blk);
        if (e == blk)
            trap(8, e, 0, s.sel, blk);
        if (rd(s, e) & 1)
            trap(12, e, rd(s, e), s.sel, blk);
        below = e;
    }
    Off x = below != 0 ? below + rd(s, below) : kFirstBlock;
    while (x < blk) {
        if (x >= s.lastUsable())
            trap(20, x, s.lastUsable(), s.sel, blk);
        Off size = rd(s, x);
        if (!(size & 1))
            trap(10, x, size, s.sel, blk);
        if ((size & ~1) < 4)
            trap(104, x, size, s.sel, blk);
        x += size & ~1;
    }
    if (x != blk)
        trap(104, x, 0, s.sel, blk);
}

void *allocate(ymallocHeap &h, size_t n) {
    checkRequest(n);
    Off b = blockSizeFor(n);
    Fit fit;
    if (!bestFit(h, b, fit))
        return nullptr;
    return take(fit, b, rd(fit.seg, fit.block + 4));
}

// The smallest free entry of at least b bytes in one segment, after the old
// block's release may have changed its list.
Fit refit(const Segment &s, Off b) {
    Fit best{s, 0, 0};
    Off bestSize = 0x10000, prev = 0;
    for (Off e = rd(s, 6); e != 0; e = rd(s, e + 4)) {
        Off size = rd(s, e);
        if (size & 1)
            trap(14, e, size, s.sel);
        if (size >= b && size <= bestSize) {
            best = {s, e, prev};
            bestSize = size;
        }
        prev = e;
    }
    if (best.block == 0)
        trap(23, b, 0, s.sel);
    return best;
}

void *reallocate(ymallocHeap &h, void *p, size_t request) {
    checkRequest(request);
    Off n = Off((request + 1) & ~size_t(1));
    Checked c = checkPointer(p);
    if (state().heapCheck) {
        heapWalk(h);
        lookUp(h, c);
    }
    const Segment &old = c.seg;
    Off oldBlk = c.block;
    Off oldSize = rd(old, oldBlk) & ~1;
    Off oldData = oldSize - 4;
    Off copyLength = std::min(oldData, n);
    Off b = n + 4;
    Off room = oldData;
    Off nextBlk = oldBlk + oldSize;
    if (nextBlk + 6 < old.last && !(rd(old, nextBlk) & 1))
        room += rd(old, nextBlk);
    Off back = rd(old, oldBlk + 2);
    if (back >= kFirstBlock && back < oldBlk && !(rd(old, back) & 1))
        room += rd(old, back);

    Fit fit;
    uint16_t noted; // the first data word; the release writes a free-list link over it
    if (room >= n) {
        noted = rd(old, oldBlk + 4);
        release(old, oldBlk);
        bestFit(h, b, fit); // cannot fail: the freed room fits
    } else {
        if (!bestFit(h, b, fit))
            return nullptr; // the old block is untouched
        noted = rd(old, oldBlk + 4);
        release(old, oldBlk);
        fit = refit(fit.seg, b);
    }
    Off link = rd(fit.seg, fit.block + 4);
    uint8_t *to = fit.seg.base + fit.block + 4;
    const uint8_t *from = old.base + oldBlk + 4;
    std::memmove(to + 2, from + 2, size_t(copyLength - 2));
    std::memcpy(to, &noted, 2);
    void *result = take(fit, b, link);
    releaseSegmentIfEmpty(h, old);
    return result;
}

} // namespace

void *malloc(size_t size) {
    ymallocHeap &h = enter();
    if (state().heapCheck)
        heapWalk(h);
    return leave(allocate(h, size));
}

void *calloc(size_t count, size_t size) {
    ymallocHeap &h = enter();
    if (count > 0xFFFF || size > 0xFFFF || count * size > 0xFFFF)
        trap(11, Off(count), Off(size));
    size_t n = count * size;
    if (state().heapCheck)
        heapWalk(h);
    void *p = allocate(h, n);
    if (p)
        std::memset(p, 0, (n + 1) & ~size_t(1));
    return leave(p);
}

void *realloc(void *block, size_t size) {
    ymallocHeap &h = enter();
    return leave(reallocate(h, block, size));
}

int free(void *block) {
    ymallocHeap &h = enter();
    Checked c = checkPointer(block);
    if (state().heapCheck) {
        heapWalk(h);
        lookUp(h, c);
    }
    release(c.seg, c.block);
    releaseSegmentIfEmpty(h, c.seg);
    return leave(1);
}

void ymallocArgFilter(int *argc, char **argv) {
    AllocatorState &a = state();
    a.noPause = std::getenv("YMALLOC_NO_PAUSE") != nullptr;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "-_") != 0)
            continue;
        a.heapCheck = true;
        for (int j = i; j < *argc; ++j) // moves the terminating null down too
            argv[j] = argv[j + 1];
        --*argc;
        return;
    }
}

void ymallocOutOfMemory() {
    std::fputs("YMALLOC: Out of memory\n", stdout);
    std::fflush(stdout);
}

void ymallocTrap() {
    const AllocatorState &a = state();
    const TrapRecord &t = a.trap;
    char text[160];
    int length = std::snprintf(text, sizeof text,
                               "YMALLOC: Application error trapped: code: %5u, count: %04X\n\r"
                               "BX=%04X, CX=%04X, DX=%04X, SI=%04X, DI=%04X\n\r",
                               unsigned(t.code), unsigned(a.calls & 0xFFFF), unsigned(t.bx), unsigned(t.cx),
                               unsigned(t.dx), unsigned(t.si), unsigned(t.di));
    // Straight to the console: the program's streams may sit on the broken heap.
    for (const char *p = text; length > 0;) {
        ssize_t written = ::write(STDOUT_FILENO, p, size_t(length));
        if (written <= 0)
            break;
        p += written;
        length -= int(written);
    }
    _exit(255);
}

HeapInfo heapInfo() {
    const AllocatorState &a = state();
    HeapInfo info;
    info.callCount = a.calls;
    info.heapCheck = a.heapCheck;
    info.noPause = a.noPause;
    info.recordSegment = a.recordSel;
    uint32_t limit;
    if (a.initialised && validDataSegment(a.recordSel, &limit) && a.recordOff + sizeof(ymallocHeap) - 1 <= limit) {
        const auto &h = *reinterpret_cast<const ymallocHeap *>(segmentBase(a.recordSel) + a.recordOff);
        info.preferredSegmentSize = h.preferredSize;
        info.bytesObtained = h.bytesObtained;
        info.peakBytesObtained = h.peak;
        info.firstSegment = h.firstSegment;
    }
    return info;
}

void *allocAligned(size_t size, size_t alignment, bool zeroFill) {
    alignment = std::max<size_t>(alignment, 2);
    size_t total = size + alignment;
    auto *block = static_cast<uint8_t *>(zeroFill ? heap::calloc(total, 1) : heap::malloc(total));
    if (!block)
        return nullptr;
    auto address = reinterpret_cast<uintptr_t>(block) + 2;
    address = (address + alignment - 1) & ~uintptr_t(alignment - 1);
    auto *object = reinterpret_cast<uint8_t *>(address);
    uint16_t distance = uint16_t(object - block);
    std::memcpy(object - 2, &distance, 2);
    return object;
}

void freeAligned(void *object) {
    if (!object) {
        heap::free(object); // a null pointer is the caller's fault: trap 105
        return;
    }
    auto *p = static_cast<uint8_t *>(object);
    uint16_t distance;
    std::memcpy(&distance, p - 2, 2);
    heap::free(p - distance);
}

} // namespace vosk::heap
