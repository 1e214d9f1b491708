// The checking heap: a chain of segments of at most 64 KB obtained from the
// extender, each cut into blocks with a size word and a back pointer and kept
// on an address-ordered free list, best fit first. Every entry checks what it
// is given and what it walks; a broken heap or a bad pointer stops the
// program with a register report and exit code 255 instead of corrupting
// memory further. With "-_" on the command line every entry first checks the
// whole heap.
//
// The heap serves what the fitter routes through it (the containers, the
// design records, the checked allocations); it does not replace the C
// library's allocator. Sizes are 16-bit quantities: a request of 0xFFF4
// bytes or more is refused with trap 17, whatever the width of the argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/segments.h"

namespace vosk::heap {

inline constexpr uint16_t kPreferredSegmentSize = 16384;

// The four entries. malloc, calloc and realloc give null when the extender
// refuses a segment (after the out-of-memory hook); free returns 1.
void *malloc(std::size_t size);
void *calloc(std::size_t count, std::size_t size);
void *realloc(void *block, std::size_t size);
int free(void *block);

// Start-up filter: removes the first "-_" after the program name from the
// vector (the count drops by one) and switches the heap checks on; notes
// whether YMALLOC_NO_PAUSE is set.
void ymallocArgFilter(int *argc, char **argv);

// The two hooks: "YMALLOC: Out of memory\n" on standard output; the register
// report of the recorded trap on the console and exit code 255.
void ymallocOutOfMemory();
[[noreturn]] void ymallocTrap();

// A snapshot of the allocator state, for checks and tests.
struct HeapInfo {
    uint16_t preferredSegmentSize = kPreferredSegmentSize;
    uint32_t bytesObtained = 0;
    uint32_t peakBytesObtained = 0;
    Selector firstSegment = 0;  // 0: the heap holds no segment
    uint32_t callCount = 0;     // entries completed
    bool heapCheck = false;     // "-_" was given
    bool noPause = false;       // YMALLOC_NO_PAUSE was set (the report never waits anyway)
    Selector recordSegment = 0; // the data segment holding the heap record
};
HeapInfo heapInfo();

// Blocks are only 2-byte aligned. Objects that need more are placed on the
// next aligned address inside a slightly larger block; the distance sits in
// the word just before the object, so freeAligned finds the block again.
void *allocAligned(std::size_t size, std::size_t alignment, bool zeroFill = false);
void freeAligned(void *object);

// Typed convenience: construct a T in the heap (null when memory is out),
// destroy it and give its block back.
template <class T, class... Args> T *create(Args &&...args) {
    void *memory = allocAligned(sizeof(T), alignof(T));
    if (!memory)
        return nullptr;
    if constexpr (sizeof...(Args) == 0)
        return new (memory) T;
    else
        return new (memory) T(std::forward<Args>(args)...);
}

template <class T> void destroy(T *object) {
    if (!object)
        return;
    object->~T();
    freeAligned(object);
}

} // namespace vosk::heap
