// The checking heap: block layout, best fit, split and merge, segment
// release, realloc, and the register report of every reachable trap.
#include "common/heap/heap.h"
#include "platform/whole_file.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vosk {
namespace {

// Reads a heap word relative to a pointer. delta may be negative: a block's size word is at -4 and
// its back pointer at -2 from the address handed out. memcpy avoids any demand on alignment.
uint16_t word(const void *p, int delta) {
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(p) + delta, 2);
    return v;
}

// The counterpart of word(), used by the trap cases to damage heap structures on purpose.
void setWord(void *p, int delta, uint16_t v) {
    std::memcpy(static_cast<uint8_t *>(p) + delta, &v, 2);
}

// Offset within the segment. The first block of a segment has its header at 8 and its data at 12.
uint16_t offsetOf(const void *p) {
    uint16_t off = 0;
    farPointerOf(p, &off);
    return off;
}

// Start of the segment holding p, from where the segment header can be read: the link to the next
// segment at 0, the last offset at 2, the check word at 4, the free list head at 6.
uint8_t *segmentOf(const void *p) {
    uint16_t off = 0;
    return segmentBase(farPointerOf(p, &off));
}

// Every test starts and ends with an empty heap, so layouts are predictable
// and nothing leaks between tests.
class HeapTest : public ::testing::Test {
protected:
    // First segment 0 means that the heap holds no segment. A fatal failure here keeps the test
    // body from running on a layout it does not expect.
    void SetUp() override { ASSERT_EQ(heap::heapInfo().firstSegment, 0); }
    void TearDown() override { EXPECT_EQ(heap::heapInfo().firstSegment, 0) << "blocks left in the heap"; }
};

// Pins down the layout the other tests calculate with: 8 bytes of segment header, then blocks with
// a 4-byte header of size and back pointer, bit 0 of the size marking a block in use.
TEST_F(HeapTest, FirstBlockLayoutAndSegmentRelease) {
    uint32_t before = heap::heapInfo().bytesObtained;
    void *p = heap::malloc(10);
    uint8_t *seg = segmentOf(p);
    EXPECT_EQ(offsetOf(p), 12);
    EXPECT_EQ(word(seg, 2), 16383);           // last offset
    EXPECT_EQ(word(seg, 6), 8 + 14);          // the remainder heads the free list
    EXPECT_EQ(word(p, -4), 14 | 1);           // 10 + 4, in use
    EXPECT_EQ(word(p, -2), 0);                // first block
    // 16384 bytes less the segment header leave 16376, and the block took 14 of them.
    EXPECT_EQ(word(seg, 8 + 14), 16376 - 14); // remainder size
    // A back pointer holds the offset of the header of the block before, or 0 for the first block,
    // as seen above.
    EXPECT_EQ(word(seg, 8 + 14 + 2), 8);      // its back pointer
    EXPECT_EQ(heap::heapInfo().bytesObtained, before + 16384);
    uint32_t peak = heap::heapInfo().peakBytesObtained;
    // Freeing the last used block gives the whole segment back, so the obtained bytes drop to the
    // old value while the peak stays.
    EXPECT_EQ(heap::free(p), 1);
    EXPECT_EQ(heap::heapInfo().bytesObtained, before);
    EXPECT_EQ(heap::heapInfo().peakBytesObtained, peak);
}

// A free block is split when at least 10 bytes would be left over. Request 92 needs 96 of the 104,
// and the surplus of 8 stays with the block; request 90 needs 94, and the 10 left become a free
// block. 89 is rounded up to 90 first.
TEST_F(HeapTest, SplitNeedsTenBytesOfSurplus) {
    struct Case {
        size_t request;
        uint16_t takenSize; // size word of the block handed out, without the in-use bit
    };
    // A free block of 104 bytes at offset 8, a used block behind it.
    const Case cases[] = {{100, 104}, {96, 104}, {92, 104}, {90, 94}, {89, 94}, {10, 14}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        void *hole = heap::malloc(100);
        // Without this used block the hole would merge with the tail when it is freed, and its
        // size would no longer be 104.
        void *guard = heap::malloc(10);
        heap::free(hole);
        void *p = heap::malloc(c.request);
        EXPECT_EQ(offsetOf(p), 12);
        EXPECT_EQ(word(p, -4), c.takenSize | 1);
        if (c.takenSize != 104) {
            // p is 4 past its own header, so the next header lies at p + takenSize - 4. Its size
            // word has no in-use bit.
            EXPECT_EQ(word(p, c.takenSize - 4), 104 - c.takenSize); // the split-off free block
            EXPECT_EQ(word(p, c.takenSize - 2), 8);
            // The block behind the hole must now point back to the split-off part: for a taken
            // size of 94 that is offset 102.
            EXPECT_EQ(word(guard, -2), 8 + c.takenSize);
        }
        heap::free(p);
        heap::free(guard);
    }
}

TEST_F(HeapTest, BestFitOrder) {
    // Free blocks in address order: 60, 80, 60, 80, then the large tail.
    std::vector<void *> blocks, guards;
    // The header adds 4 to each request. The small used blocks between them keep the free ones
    // from merging.
    for (size_t n : {56, 76, 56, 76}) {
        blocks.push_back(heap::malloc(n));
        guards.push_back(heap::malloc(10));
    }
    for (void *b : blocks)
        heap::free(b);
    void *exact = heap::malloc(56);
    EXPECT_EQ(exact, blocks[0]) << "an exact fit takes the first one met";
    // Needs 70 bytes. After the exact fit, two blocks of 80 and the tail are large enough, and of
    // the two equal ones the later is taken.
    void *larger = heap::malloc(66);
    EXPECT_EQ(larger, blocks[3]) << "the smallest larger fit, the last one met among equals";
    heap::free(exact);
    heap::free(larger);
    for (void *g : guards)
        heap::free(g);
}

TEST_F(HeapTest, ReleaseMergesNeighboursInAnyOrder) {
    // All six orders of freeing three neighbours, so merging with the block before, the block
    // behind and both at once is covered.
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}};
    for (const auto &order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        void *b[3] = {heap::malloc(20), heap::malloc(30), heap::malloc(40)};
        // Separates the three from the tail, so the merged size stays 102 bytes.
        void *guard = heap::malloc(10);
        uint8_t *seg = segmentOf(guard);
        for (int i : order)
            heap::free(b[i]);
        const uint16_t merged = 24 + 34 + 44;
        EXPECT_EQ(word(seg, 6), 8);
        EXPECT_EQ(word(seg, 8), merged);
        // A free block keeps the offset of the next free one in the first word of its data, here
        // at 12. The tail begins behind the 14-byte guard, at 8 + 102 + 14 = 124.
        EXPECT_EQ(word(seg, 12), 8 + merged + 14) << "links on to the tail";
        EXPECT_EQ(word(guard, -2), 8);
        // A request of 98 needs exactly the 102 merged bytes, which shows that they are usable as
        // one block.
        void *again = heap::malloc(merged - 4);
        EXPECT_EQ(offsetOf(again), 12);
        heap::free(again);
        heap::free(guard);
    }
}

TEST_F(HeapTest, SegmentSizeForLargeRequests) {
    struct Case {
        size_t request;
        uint32_t segmentSize;
    };
    // The sizes equal the request, rounded up to even, plus 16, and are at least 16384. So 16367
    // gives 16368 + 16 = 16384 and just fits the standard size, while 16400 gives 16416.
    const Case cases[] = {{16366, 16384}, {16367, 16384}, {16400, 16416}, {60000, 60016}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        uint32_t before = heap::heapInfo().bytesObtained;
        void *p = heap::malloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heap::heapInfo().bytesObtained - before, c.segmentSize);
        // Writing to the last requested byte shows that the segment really covers the block.
        std::memset(p, 0x5A, c.request);
        heap::free(p);
    }
}

TEST_F(HeapTest, BlocksTooLargeForAnySegmentAreRefused) {
    testing::internal::CaptureStdout();
    // Rounded to 65522 and with 16 added this would be 65538, more than the 65536 a segment can
    // hold. The refusal is a null result and a message, not a trap.
    EXPECT_EQ(heap::malloc(65521), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "YMALLOC: Out of memory\n");
    void *p = heap::malloc(65520); // a segment of exactly 64 KB
    ASSERT_NE(p, nullptr);
    heap::free(p);
}

TEST_F(HeapTest, NewSegmentsJoinTheHeadOfTheChain) {
    void *a = heap::malloc(16000);
    void *b = heap::malloc(16000); // does not fit the first segment's remainder
    EXPECT_NE(segmentOf(a), segmentOf(b));
    uint16_t off;
    // The chain begins with the newest segment.
    EXPECT_EQ(heap::heapInfo().firstSegment, farPointerOf(b, &off));
    // Both segments have 16376 - 16004 = 372 bytes left and the request needs 304. Among equal
    // fits the last one met wins, and the search meets the older segment last.
    void *c = heap::malloc(300); // fits the older segment's remainder best
    EXPECT_EQ(segmentOf(c), segmentOf(a));
    heap::free(a);
    heap::free(b);
    heap::free(c);
}

// The values 3, 10, 17 and so on do not repeat within 256 bytes, so contents copied from a wrong
// offset cannot compare equal.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + 3);
    return v;
}

TEST_F(HeapTest, ReallocInPlaceMovedAndShrunk) {
    const auto data = pattern(200);
    { // Grows into the free tail: the block stays where it is.
        void *p = heap::malloc(20);
        std::memcpy(p, data.data(), 20);
        void *q = heap::realloc(p, 100);
        EXPECT_EQ(q, p);
        EXPECT_EQ(std::memcmp(q, data.data(), 20), 0);
        heap::free(q);
    }
    { // A used block behind it: the block moves.
        void *p = heap::malloc(20);
        void *guard = heap::malloc(10);
        std::memcpy(p, data.data(), 20);
        void *q = heap::realloc(p, 100);
        EXPECT_NE(q, p);
        EXPECT_EQ(std::memcmp(q, data.data(), 20), 0);
        // 24 without the in-use bit: 20 bytes of data and the header, now free.
        EXPECT_EQ(word(p, -4), 24) << "the old block is free";
        heap::free(q);
        heap::free(guard);
    }
    { // Shrinking can move the block into a smaller hole elsewhere.
        void *big = heap::malloc(200);
        void *g1 = heap::malloc(10);
        void *small = heap::malloc(20);
        void *g2 = heap::malloc(10);
        heap::free(small);
        std::memcpy(big, data.data(), 200);
        // Needs 20 bytes. The freed hole of 24 is a tighter fit than the block's own 204, so the
        // data moves although it could have stayed.
        void *q = heap::realloc(big, 16);
        EXPECT_EQ(q, small);
        EXPECT_EQ(std::memcmp(q, data.data(), 16), 0);
        heap::free(q);
        heap::free(g1);
        heap::free(g2);
    }
    { // Growing into a free block before it: the contents slide down.
        void *before = heap::malloc(40);
        void *p = heap::malloc(40);
        void *guard = heap::malloc(10);
        heap::free(before);
        std::memcpy(p, data.data(), 40);
        // The two blocks make 88 bytes and 74 are needed. The 14 left over start at offset 82,
        // inside the old data at 56 to 95, so the contents must be brought over before a header is
        // written there.
        void *q = heap::realloc(p, 70);
        EXPECT_EQ(q, before);
        EXPECT_EQ(std::memcmp(q, data.data(), 40), 0);
        heap::free(q);
        heap::free(guard);
    }
}

TEST_F(HeapTest, ReallocOutOfMemoryLeavesTheBlockAlone) {
    const auto data = pattern(20);
    void *p = heap::malloc(20);
    void *guard = heap::malloc(10);
    std::memcpy(p, data.data(), 20);
    // With the budget equal to what is in use, no further segment can be had, and 30000 bytes do
    // not fit the present one.
    setSegmentBudget(segmentBytesInUse());
    testing::internal::CaptureStdout();
    void *q = heap::realloc(p, 30000);
    std::string out = testing::internal::GetCapturedStdout();
    // A budget of 0 lifts the limit again for the tests that follow.
    setSegmentBudget(0);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(out, "YMALLOC: Out of memory\n");
    // The block is still marked in use at its old size, so the caller keeps a valid pointer after
    // the failure.
    EXPECT_EQ(word(p, -4), 24 | 1);
    EXPECT_EQ(std::memcmp(p, data.data(), 20), 0);
    heap::free(p);
    heap::free(guard);
}

TEST_F(HeapTest, CallocClearsReusedMemory) {
    void *p = heap::malloc(21);
    void *guard = heap::malloc(10);
    // Fills the block with a value other than zero, so that cleared bytes can be told from
    // untouched ones.
    std::memset(p, 0xAB, 21);
    heap::free(p);
    auto *z = static_cast<uint8_t *>(heap::calloc(7, 3));
    // The loop below proves something about clearing only if the same memory was handed out again.
    // 7 * 3 is 21 bytes as before, hence an exact fit.
    ASSERT_EQ(static_cast<void *>(z), p);
    for (int i = 0; i < 22; ++i) // rounded up to whole words
        EXPECT_EQ(z[i], 0) << i;
    heap::free(z);
    heap::free(guard);
}

TEST_F(HeapTest, AlignedObjectsAndTypedHelpers) {
    struct Record {
        double value = 1.5;
        void *link = nullptr;
    };
    std::vector<Record *> records;
    std::vector<void *> fillers;
    for (int i = 0; i < 9; ++i) {
        // The requests run through 1, 3 and 5 bytes, which shifts the start of the following
        // record.
        fillers.push_back(heap::malloc(1 + i % 3 * 2)); // records land at varying offsets
        records.push_back(heap::create<Record>());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(records.back()) % alignof(Record), 0u);
        EXPECT_EQ(records.back()->value, 1.5);
    }
    // 64 bytes are the eight words checked below, and the last argument asks for zeroed memory.
    // Such blocks go back through freeAligned, as created records do through destroy.
    auto *zero = static_cast<uint64_t *>(heap::allocAligned(64, 16, true));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zero) % 16, 0u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(zero[i], 0u);
    heap::freeAligned(zero);
    for (Record *r : records)
        heap::destroy(r);
    for (void *f : fillers)
        heap::free(f);
}

TEST(HeapArgFilter, RemovesTheFirstSwitchOnly) {
    setenv("YMALLOC_NO_PAUSE", "1", 1);
    std::string words[] = {"VOSKFITR", "x.pla", "-_", "+r", "-_"};
    // The filter shifts entries within this array, so it needs writable strings and the closing
    // null, which moves from index 5 to 4.
    char *argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), words[4].data(), nullptr};
    int argc = 5;
    heap::ymallocArgFilter(&argc, argv);
    unsetenv("YMALLOC_NO_PAUSE");
    ASSERT_EQ(argc, 4);
    EXPECT_STREQ(argv[1], "x.pla");
    EXPECT_STREQ(argv[2], "+r");
    EXPECT_STREQ(argv[3], "-_");
    EXPECT_EQ(argv[4], nullptr);
    // Both settings are state of the whole process. Nothing here switches the checks off again, so
    // later heap calls in this process run with them.
    EXPECT_TRUE(heap::heapInfo().heapCheck);
    EXPECT_TRUE(heap::heapInfo().noPause);
    // With the checks on, the heap still works.
    void *p = heap::malloc(30);
    p = heap::realloc(p, 300);
    heap::free(p);
}

// Exercises the segment layer under the heap: allocation, limits, resizing, release and the byte
// budget.
TEST(SegmentStandIn, SelectorsLimitsAndFarPointers) {
    Selector sel = 0;
    ASSERT_EQ(dosAllocSeg(100, &sel), kSegOk);
    uint32_t limit = 0;
    EXPECT_TRUE(verifyWrite(sel));
    EXPECT_TRUE(loadSegmentLimit(sel, &limit));
    // A limit is the last valid offset, one less than the size.
    EXPECT_EQ(limit, 99u);
    uint8_t *base = segmentBase(sel);
    base[0] = 42;
    uint16_t off = 0;
    EXPECT_EQ(farPointerOf(base + 99, &off), sel);
    EXPECT_EQ(off, 99);
    EXPECT_EQ(farPointerOf(base + 100, &off), 0) << "one past the end is in no segment";
    // The selector and the old contents survive the resizing. The base is looked up again
    // afterwards, since the address taken before may no longer hold.
    EXPECT_EQ(dosReallocHuge(0, 300, sel), kSegOk);
    EXPECT_TRUE(loadSegmentLimit(sel, &limit));
    EXPECT_EQ(limit, 299u);
    EXPECT_EQ(segmentBase(sel)[0], 42);
    EXPECT_EQ(dosFreeSeg(sel), kSegOk);
    EXPECT_FALSE(verifyWrite(sel));
    EXPECT_FALSE(loadSegmentLimit(sel, &limit));
    // Releasing a selector twice is an error code here, not a trap.
    EXPECT_EQ(dosFreeSeg(sel), kSegInvalidSelector);
    // One byte more than 64 KB.
    EXPECT_EQ(dosAllocSeg(0x10001, &sel), kSegInvalidParameter);
    uint32_t inUse = segmentBytesInUse();
    setSegmentBudget(inUse + 10);
    // The budget covers all segments together, so 11 bytes fail when 10 are left.
    EXPECT_EQ(dosAllocSeg(11, &sel), kSegNotEnoughMemory);
    setSegmentBudget(0);
}

// ---- Traps -----------------------------------------------------------------

// The register report of a trap whose diagnostic words are not pinned down.
std::string reportPattern(unsigned code) {
    // The code is padded to five places, so 21 appears with three blanks before it. The anchors
    // demand that the report is the whole output.
    char head[64];
    std::snprintf(head, sizeof head, "YMALLOC: Application error trapped: code: %5u, count: ", code);
    return std::string("^") + head + "[0-9A-F]{4}\n\rBX=[0-9A-F]{4}, CX=[0-9A-F]{4}, DX=[0-9A-F]{4}, " +
           "SI=[0-9A-F]{4}, DI=[0-9A-F]{4}\n\r$";
}

// Runs the argument filter on a made-up command line. The shortened argument list is thrown away;
// what counts is the heap check it leaves switched on.
void switchChecksOn() {
    std::string words[] = {"VOSKFITR", "-_"};
    char *argv[] = {words[0].data(), words[1].data(), nullptr};
    int argc = 2;
    heap::ymallocArgFilter(&argc, argv);
}

// One way to make the heap stop. run does the damage and the call that must notice it, in a
// process of its own.
struct TrapCase {
    const char *what;
    unsigned code;
    std::function<void()> run;
    // If this stays null, just the code and the form of the report are compared.
    const char *exactReport = nullptr; // when the whole text is fixed
};

// The first entry is also used by TrapRemovesPendingOutputFiles, so it must trap on a fresh heap
// without preparation.
const std::vector<TrapCase> &trapCases() {
    static const std::vector<TrapCase> cases = {
        {"malloc(0)", 21, [] { heap::malloc(0); },
         "YMALLOC: Application error trapped: code:    21, count: 0000\n\r"
         "BX=0000, CX=0000, DX=0000, SI=0000, DI=0000\n\r"},
        {"free(null)", 105, [] { heap::free(nullptr); },
         "YMALLOC: Application error trapped: code:   105, count: 0000\n\r"
         "BX=0000, CX=0000, DX=0000, SI=0000, DI=0000\n\r"},
        {"double free", 16,
         [] {
             // Two allocations and one release are complete when the second release traps, hence
             // count 3. The report shows the block's offset 8 and its size 14, now without the
             // in-use bit.
             void *a = heap::malloc(10);
             heap::malloc(10);
             heap::free(a);
             heap::free(a);
         },
         "YMALLOC: Application error trapped: code:    16, count: 0003\n\r"
         "BX=0008, CX=000E, DX=0017, SI=0000, DI=0000\n\r"},
        {"calloc(300, 300)", 11, [] { heap::calloc(300, 300); },
         "YMALLOC: Application error trapped: code:    11, count: 0000\n\r"
         "BX=012C, CX=012C, DX=0000, SI=0000, DI=0000\n\r"},
        {"count wraps at 65536", 21,
         [] {
             // 70000 calls come before the failing one, and 70000 - 65536 = 4464 is 1170 in
             // hexadecimal.
             for (int i = 0; i < 35000; ++i)
                 heap::free(heap::malloc(8));
             heap::malloc(0);
         },
         "YMALLOC: Application error trapped: code:    21, count: 1170\n\r"
         "BX=0000, CX=0000, DX=0000, SI=0000, DI=0000\n\r"},
        {"malloc(65524)", 17, [] { heap::malloc(65524); }},
        {"calloc(0, 5)", 21, [] { heap::calloc(0, 5); }},
        {"realloc(p, 0)", 21, [] { heap::realloc(heap::malloc(4), 0); }},
        {"realloc(p, 65524)", 17, [] { heap::realloc(heap::malloc(4), 65524); }},
        {"realloc(null)", 105, [] { heap::realloc(nullptr, 4); }},
        {"free of memory outside the heap", 105,
         [] {
             static char elsewhere[16];
             // The pointer is even and has room for a header before it, but it lies in none of the
             // heap's segments.
             heap::free(elsewhere + 12);
         }},
        {"free two bytes into a block", 16, [] { heap::free(static_cast<char *>(heap::malloc(10)) + 2); }},
        {"free an odd pointer", 104, [] { heap::free(static_cast<char *>(heap::malloc(10)) + 1); }},
        {"free below the first block", 104, [] { heap::free(static_cast<char *>(heap::malloc(10)) - 2); }},
        {"bad back pointer", 1,
         [] {
             heap::malloc(10);
             void *b = heap::malloc(10);
             // The right value is 8, the offset of the first block; 4 lies within the segment
             // header.
             setWord(b, -2, 4);
             heap::free(b);
         }},
        {"block runs into the segment's end", 24,
         [] {
             void *p = heap::malloc(10);
             // The block would end at 8 + 16372 = 16380, and the 4 bytes behind it cannot hold
             // another block.
             setWord(p, -4, 16372 | 1);
             heap::free(p);
         }},
        {"first block larger than the segment", 15,
         [] {
             void *a = heap::malloc(10);
             heap::malloc(10);
             void *b = heap::malloc(10);
             heap::malloc(10);
             heap::free(a);
             // A segment has 16376 bytes for blocks, so this is 2 more than the largest possible
             // size. The in-use bit stays clear because the block is free.
             setWord(a, -4, 16376 + 2);
             heap::free(b);
         }},
        {"segment missing from the chain", 19,
         [] {
             void *a = heap::malloc(16000);
             void *b = heap::malloc(16000);
             // b's segment is the newer one and heads the chain. Clearing its link cuts off the
             // segment that holds a.
             setWord(segmentOf(b), 0, 0);
             heap::free(a);
         }},
        {"chain names a missing segment", 13,
         [] {
             void *a = heap::malloc(10);
             setWord(segmentOf(a), 0, 0x00FF);
             heap::malloc(10);
         }},
        {"recorded size beyond the limit", 18,
         [] {
             void *a = heap::malloc(10);
             // The real last offset is 16383, so the recorded one exceeds the limit of the
             // segment.
             setWord(segmentOf(a), 2, 0xFFFF);
             heap::malloc(10);
         }},
        {"free list out of order", 4,
         [] {
             void *a = heap::malloc(10);
             heap::malloc(10);
             heap::free(a);
             // Makes the free block at 8 link to itself, where links must ascend. The request of
             // 100 does not fit its 14 bytes, so the search has to follow the link.
             setWord(a, 0, 8);
             heap::malloc(100);
         }},
        {"free list entry past the end", 20,
         [] {
             void *a = heap::malloc(10);
             heap::malloc(10);
             heap::free(a);
             setWord(a, 0, 16380);
             heap::malloc(100);
         }},
        {"free list entry marked in use", 14,
         [] {
             void *a = heap::malloc(10);
             heap::malloc(10);
             heap::free(a);
             setWord(a, -4, 14 | 1);
             heap::malloc(100);
         }},
        {"split remainder too close to the end", 25,
         [] {
             void *p = heap::malloc(16000);
             // Needs 364 of the 372 bytes left. The surplus of 8 is too small to split off, so no
             // free tail remains and the block freed next is the sole entry in the list.
             heap::malloc(360); // takes the whole tail
             heap::free(p);
             setWord(p, -4, 16372);
             heap::malloc(100);
         }},
        {"heap record segment gone", 107,
         [] {
             // A first allocation makes sure that the heap's record segment exists before it is
             // taken away.
             heap::free(heap::malloc(10));
             dosFreeSeg(heap::heapInfo().recordSegment);
             heap::malloc(10);
         }},
        {"heap record outside its segment", 106,
         [] {
             heap::free(heap::malloc(10));
             // Shrinks the segment to 4 bytes, so that it still exists but no longer covers the
             // record.
             dosReallocHuge(0, 4, heap::heapInfo().recordSegment);
             heap::malloc(10);
         }},
        // The heap walk, with "-_".
        {"check word", 7,
         [] {
             switchChecksOn();
             void *a = heap::malloc(10);
             setWord(segmentOf(a), 4, 0);
             heap::malloc(10);
         }},
        {"first back pointer", 27,
         [] {
             switchChecksOn();
             void *a = heap::malloc(10);
             setWord(a, -2, 2);
             heap::malloc(10);
         }},
        {"later back pointer", 2,
         [] {
             switchChecksOn();
             heap::malloc(10);
             void *b = heap::malloc(10);
             // One word past the right value of 8.
             setWord(b, -2, 10);
             heap::malloc(10);
         }},
        {"used block on the free list", 5,
         [] {
             switchChecksOn();
             void *a = heap::malloc(10);
             heap::malloc(10);
             heap::free(a);
             // The same damage as in the case with code 14; with the checks on, the walk finds it
             // and reports 5.
             setWord(a, -4, 14 | 1);
             heap::free(heap::malloc(10));
         }},
        {"block ends just short of the segment", 6,
         [] {
             switchChecksOn();
             void *a = heap::malloc(10);
             // The same damage as in the case with code 24, met by the walk as code 6 before any
             // release.
             setWord(a, -4, 16372 | 1);
             heap::malloc(10);
         }},
        {"free list entries left over", 3,
         [] {
             switchChecksOn();
             void *a = heap::malloc(10);
             // 8 + 14 is the header of the free tail and 4 more its link. Nothing begins at offset
             // 100, so the walk ends with this entry still unmet.
             setWord(segmentOf(a), 8 + 14 + 4, 100);
             heap::malloc(10);
         }},
        {"free of a segment not in the chain", 105,
         [] {
             switchChecksOn();
             heap::free(heap::malloc(10));
             Selector sel = 0;
             dosAllocSeg(64, &sel);
             uint8_t *fake = segmentBase(sel);
             // Gives the foreign segment a plausible last offset and one used block of 20 bytes at
             // 8, so that its absence from the chain is what gives it away.
             setWord(fake, 2, 63);
             setWord(fake, 8, 20 | 1);
             heap::free(fake + 12);
         }},
        {"free inside a block's data", 104,
         [] {
             switchChecksOn();
             auto *p = static_cast<uint8_t *>(heap::malloc(40));
             // Plants a false header in the data, 4 bytes before the pointer freed: 0x11 is size
             // 16 with the in-use bit. The word alone looks valid, but no block begins there.
             setWord(p, 8, 0x11);
             heap::free(p + 12);
         }},
    };
    return cases;
}

TEST(HeapTrapDeathTest, EveryTrapEndsWithItsReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh heap in every child
    for (const TrapCase &c : trapCases()) {
        SCOPED_TRACE(c.what);
        std::string expected = c.exactReport ? std::string("^") + c.exactReport + "$" : reportPattern(c.code);
        // A death test compares the child's standard error, so the report on standard output is
        // redirected there. A case that does not trap exits with 0 and fails on the status.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO); // the report goes to the console
                c.run();
                std::fputs("no trap\n", stderr);
                std::exit(0);
            },
            ::testing::ExitedWithCode(255), expected);
    }
}

// The trap ends with _exit, past the exit handlers: a half-written output
// must not stay behind.
TEST(HeapTrapDeathTest, TrapRemovesPendingOutputFiles) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child sees the parent's directory
    test::ScratchDir dir;
    // The flush puts "half" on disk, so there is a partial file to remove. The trap ends the child
    // inside the block, where the writer's destructor cannot run.
    EXPECT_EXIT(
        {
            WholeFileWriter out(dir / "design.JED");
            std::fputs("half", out.stream());
            std::fflush(out.stream());
            dup2(STDERR_FILENO, STDOUT_FILENO);
            trapCases().front().run();
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "YMALLOC");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
} // namespace vosk
