// Stand-in for the DOS extender's segment services and for the processor's
// selector checks. A segment is a real buffer of 1 to 65536 bytes named by a
// 16-bit selector; a far pointer is selector:offset. The table keeps each
// buffer's address, so a flat pointer into a segment can be turned back into
// its far form, and a pointer into no segment yields the null selector.
#pragma once

#include <cstdint>

namespace vosk {

using Selector = uint16_t; // 0 is the null selector

// Result codes of the segment services (0 = done).
inline constexpr uint16_t kSegOk = 0;
inline constexpr uint16_t kSegNotEnoughMemory = 8;
inline constexpr uint16_t kSegInvalidSelector = 6;
inline constexpr uint16_t kSegInvalidParameter = 87;

inline constexpr uint32_t kMaxSegmentSize = 0x10000;

// DOSALLOCSEG: a new writable data segment of size bytes (1..65536).
uint16_t dosAllocSeg(uint32_t size, Selector *selector);
// DOSFREESEG: releases the segment; its selector stops being present.
uint16_t dosFreeSeg(Selector selector);
// DOSREALLOCHUGE for a single segment (no further huge segments): resizes
// it to size bytes (1..65536) keeping the selector and the contents that fit.
uint16_t dosReallocHuge(uint16_t extraSegments, uint32_t size, Selector selector);

// The processor's checks. verifyWrite: present, writable data segment.
// loadSegmentLimit: false when the selector is not present; else the limit
// (size - 1) in *limit.
bool verifyWrite(Selector selector);
bool loadSegmentLimit(Selector selector, uint32_t *limit);

// Base address of a present segment, null otherwise.
uint8_t *segmentBase(Selector selector);
// The three together, for a caller that checks a segment on every visit:
// false when the selector is not a present, writable data segment.
bool describeSegment(Selector selector, uint8_t **base, uint32_t *limit);
// The far form of a flat pointer: the segment holding it and the offset
// within, or the null selector (offset 0) when no segment holds it.
Selector farPointerOf(const void *p, uint16_t *offset);

// Caps the total size of the segments granted at once (tests of exhausted
// memory); 0 removes the cap.
void setSegmentBudget(uint32_t bytes);
// Total size of the segments granted now.
uint32_t segmentBytesInUse();

} // namespace vosk
