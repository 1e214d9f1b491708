// Segmented containers: indexing edge cases, growth across blocks and
// directory nodes, the cursor over gaps, release of storage, owned records,
// and the two unrecoverable paths.
#include "fitter/core/containers/seg_array.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vosk {
namespace {

constexpr uint16_t kNone = SegArray0::kNone;

// Valid indexes in order, stopping at the last index so that 0xFFFE works.
std::vector<uint16_t> validIndexes(SegArray0 &a) {
    std::vector<uint16_t> out;
    // nextValid takes the index to start at and may return that same index, so each step has to
    // pass i + 1 to move on.
    for (uint16_t i = a.firstValid(); i != kNone; i = a.nextValid(uint16_t(i + 1))) {
        out.push_back(i);
        // 0xFFFF as a start index ends the program. With 0xFFFE as the last index, i + 1 would be
        // exactly that value, so the walk must break before it takes the step.
        if (i == a.lastIndex())
            break;
    }
    return out;
}

// Containers take all their storage from the checking heap; an empty heap
// after each test shows nothing leaked.
class ContainerTest : public ::testing::Test {
protected:
    // Runs after the test body, so containers local to the test are already destroyed when the
    // heap is asked for a segment.
    void TearDown() override { EXPECT_EQ(heap::heapInfo().firstSegment, 0) << "container storage left behind"; }
};

TEST_F(ContainerTest, FreshContainer) {
    SegArray<int> a;
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.lastIndex(), kNone);
    EXPECT_EQ(a.firstValid(), kNone);
    EXPECT_EQ(a.nextValid(0), kNone);
    EXPECT_EQ(a.isValid(0), 0);
}

TEST_F(ContainerTest, IndexSets) {
    struct Case {
        std::vector<uint16_t> indexes;
        uint16_t nodes;
        uint16_t blocks;
    };
    // The expected counts follow from 16 elements to a block and 256 indexes to a directory node.
    // Nodes are counted up to the highest index, blocks only where something was stored: 5000 /
    // 256 = 19, so nodes 0 to 19 exist, while 3, 17, 300 with 301, and 5000 lie in blocks 0, 1, 18
    // and 312.
    const Case cases[] = {
        {{1000}, 4, 1},
        {{0}, 1, 1},
        {{15, 16}, 1, 2},
        {{255, 256}, 2, 2},
        {{4095, 4096, 7}, 17, 3},
        {{65534}, 256, 1},
        {{3, 17, 300, 301, 5000}, 20, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.indexes));
        SegArray<uint32_t> a;
        for (uint16_t i : c.indexes)
            a[i] = i * 3u;
        std::set<uint16_t> expected(c.indexes.begin(), c.indexes.end());
        EXPECT_EQ(validIndexes(a), std::vector<uint16_t>(expected.begin(), expected.end()));
        EXPECT_EQ(a.lastIndex(), *expected.rbegin());
        EXPECT_EQ(a.firstValid(), *expected.begin());
        EXPECT_EQ(a.nodeCount(), c.nodes);
        EXPECT_EQ(a.blockCount(), c.blocks);
        // The counter is 32 bits wide because a 16-bit one would wrap when 97 is added near the
        // top and the loop would not end.
        for (uint32_t i = 0; i < 0xFFFF; i += (i < 1100 ? 1 : 97))
            EXPECT_EQ(a.isValid(uint16_t(i)), expected.count(uint16_t(i)) ? 1 : 0) << i;
        for (uint16_t i : c.indexes)
            EXPECT_EQ(a[i], i * 3u);
        EXPECT_EQ(a.nextValid(a.lastIndex()), a.lastIndex());
        // A last index of 0xFFFE has no legal start index after it.
        if (a.lastIndex() < 0xFFFE) {
            EXPECT_EQ(a.nextValid(uint16_t(a.lastIndex() + 1)), kNone);
        }
    }
}

TEST_F(ContainerTest, GrowthKeepsValuesAcrossBlocksAndNodes) {
    SegArray<uint16_t> a;
    for (uint16_t i = 0; i <= 600; ++i)
        a[i] = uint16_t(i ^ 0x5A5A);
    // 600 / 256 = 2 gives nodes 0 to 2, and 600 / 16 = 37 gives blocks 0 to 37.
    EXPECT_EQ(a.nodeCount(), 3);
    EXPECT_EQ(a.blockCount(), 38);
    for (uint16_t i = 600;; --i) { // backwards: the cursor walks back along the chain
        ASSERT_EQ(a[i], uint16_t(i ^ 0x5A5A)) << i;
        // Leaves before the unsigned index wraps from 0 to 65535.
        if (i == 0)
            break;
    }
    EXPECT_EQ(validIndexes(a).size(), 601u);
}

TEST_F(ContainerTest, CursorOverGaps) {
    SegArray<int> a;
    for (uint16_t i : {3, 17, 300, 301, 5000})
        a[i] = i;
    // Each pair is a start index and the answer. The order matters as the cursor keeps its place
    // between calls: after 5001 has run off the end, the start index 1 must still find 3 behind
    // it.
    const std::pair<uint16_t, uint16_t> steps[] = {{0, 3},      {4, 17},       {18, 300}, {301, 301},
                                                   {302, 5000}, {5001, kNone}, {1, 3},    {4999, 5000}};
    for (auto [from, expected] : steps)
        EXPECT_EQ(a.nextValid(from), expected) << from;
    EXPECT_EQ(a.isValid(3), 1);
    EXPECT_EQ(a.isValid(4), 0);
}

TEST_F(ContainerTest, InvalidatingReleasesStorage) {
    SegArray<int> a;
    a[40] = 1;
    a[70] = 2;
    EXPECT_EQ(a.blockCount(), 2);
    // Operation 1 invalidates and returns 0 when the element was valid, 1 when it was not. Index
    // 70 is alone in block 4, so that block goes and the last index falls back to 40 in block 2.
    EXPECT_EQ(a.elementOp(70, 1), 0);
    EXPECT_EQ(a.lastIndex(), 40);
    EXPECT_EQ(a.blockCount(), 1);
    EXPECT_EQ(a.elementOp(70, 1), 1) << "already invalid";
    // Operation 2 only asks: it returns 1 for a valid element and leaves it valid, as the next
    // line shows.
    EXPECT_EQ(a.elementOp(40, 2), 1);
    EXPECT_EQ(a.elementOp(40, 1), 0);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.blockCount(), 0);
    // isValid, then access with creation of the same index creates it.
    EXPECT_EQ(a.isValid(9), 0);
    a[9] = 5;
    EXPECT_EQ(a.isValid(9), 1);
    // The same with the cursor left on the index by isValid: creation must
    // not be skipped because the cursor did not move.
    EXPECT_EQ(a.isValid(4), 0);
    a[4] = 6;
    EXPECT_EQ(a.isValid(4), 1);
    EXPECT_EQ(a.firstValid(), 4);
    a.clear();
    EXPECT_EQ(a.nodeCount(), 0);
    a[300] = 7; // usable again from scratch
    EXPECT_EQ(validIndexes(a), std::vector<uint16_t>{300});
}

struct Counted {
    static inline int alive = 0;
    int value = 42;
    // Gives the record the alignment of a double, which the address check below relies on.
    double aligned = 0.0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

TEST_F(ContainerTest, RefArrayMakesOwnedRecordsOnFirstAccess) {
    {
        SegRefArray<Counted> a;
        EXPECT_EQ(a[5].value, 42);
        a[5].value = 7;
        EXPECT_EQ(a[5].value, 7) << "the same record again";
        a[700].value = 8;
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(validIndexes(a), (std::vector<uint16_t>{5, 700}));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&a[700]) % alignof(Counted), 0u);
        a.deleteElement(5);
        EXPECT_EQ(Counted::alive, 1);
        EXPECT_EQ(a.isValid(5), 0);
        a.deleteElement(6); // not valid: nothing happens
        EXPECT_EQ(a[5].value, 42) << "a fresh record";
        EXPECT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 0) << "the destructor deletes every record";
    SegPtrArray<Counted *> p;
    p[3] = heap::create<Counted>();
    // The highest legal index: deleteAll has to finish here without stepping on to 0xFFFF.
    p[65534] = heap::create<Counted>();
    p.deleteAll();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_TRUE(p.isEmpty());
}

TEST_F(ContainerTest, ZeroFilledPointerBlocks) {
    SegArrayZ<int *> z;
    // One write makes the whole block of indexes 16 to 31. The loop then validates its other
    // elements without writing them, and they must read as null.
    z[20] = nullptr;
    for (uint16_t i = 16; i < 32; ++i) {
        z.seek(i, true);
        EXPECT_EQ(z[i], nullptr);
    }
}

TEST(ContainerDeathTest, UnrecoverableAndOutOfMemory) {
    // This style starts the test binary afresh for each child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *unrecoverable = "^SegArray0: Unrecoverable error\nProgram abnormally terminating\n$";
    EXPECT_EXIT(SegArray<int>().seek(0xFFFF, true), ::testing::ExitedWithCode(1), unrecoverable);
    EXPECT_EXIT(SegArray<int>().nextValid(0xFFFF), ::testing::ExitedWithCode(1), unrecoverable);
    EXPECT_EXIT(SegArray<int>().elementOp(0, 3), ::testing::ExitedWithCode(1), unrecoverable);
    // The budget is lowered to the bytes in use at that moment, so the storage for element 3
    // cannot be had. This happens in the child process, so later tests keep their budget.
    EXPECT_EXIT(
        {
            heap::free(heap::malloc(2));
            setSegmentBudget(segmentBytesInUse());
            SegArray<int> a;
            a[3] = 1;
        },
        ::testing::ExitedWithCode(1), "^SegArray0: Out of memory\nProgram abnormally terminating\n$");
}

} // namespace
} // namespace vosk
