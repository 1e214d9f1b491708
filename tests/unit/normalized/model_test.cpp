// The normalized design's records: defaults, the packed fields, ownership.
#include <gtest/gtest.h>

#include "normalized_test_support.h"

namespace vosk {
namespace {

TEST(NormalizedRecords, FreshRecords) {
    // The unset resultIndex reads 1000 in both record types, so a zero-filled record would not
    // pass as a fresh one.
    prep_dat p;
    EXPECT_EQ(p.number(), 0);
    EXPECT_EQ(p.block(), 0);
    EXPECT_EQ(p.resultIndex(), 1000);
    EXPECT_EQ(p.propertyBits(), 0);

    placeObj o;
    EXPECT_EQ(o.symbol(), kSymbolNoName);
    EXPECT_EQ(o.pinNodeIndex(), kNoIndex);
    EXPECT_EQ(o.primaryTerm(), kTermNone);
    EXPECT_EQ(o.xorTerm(), kTermNone);
    EXPECT_EQ(o.oeTerm(), kTermNone);
    EXPECT_TRUE(o.isPin());
    EXPECT_EQ(o.inputReg(), nullptr);
    EXPECT_EQ(o.macrocell(), nullptr);
    EXPECT_EQ(o.inputs(), nullptr);
    EXPECT_EQ(o.fanout(), nullptr);
    EXPECT_EQ(o.resultIndex(), 1000);
}

// Each packed field is written without disturbing its neighbours.
TEST(NormalizedRecords, PackedFields) {
    prep_dat p;
    // The property bits are set first, so the full-width writes after them would show up here if
    // they spilled over. The values fill 3, 10, 6 and 13 bits in the order written.
    p.setPropertyBits(7);
    p.setNumber(0x3FF);
    p.setBlock(0x3F);
    p.setResultIndex(0x1FFF);
    EXPECT_EQ(p.number(), 0x3FF);
    EXPECT_EQ(p.block(), 0x3F);
    EXPECT_EQ(p.propertyBits(), 7);
    p.setNumber(0x400 | 5); // wider values keep only the field's bits
    p.setBlock(2);
    p.setResultIndex(3);
    EXPECT_EQ(p.number(), 5);
    EXPECT_EQ(p.block(), 2);
    EXPECT_EQ(p.resultIndex(), 3);
    EXPECT_EQ(p.propertyBits(), 7);

    placeObj o;
    // Strength depends on the reason value: 16 counts as strong, while the 8 set further down does
    // not.
    o.setGlobalReasons(16);
    EXPECT_TRUE(o.globalMark()) << "a reason marks the object global";
    EXPECT_TRUE(o.hasStrongGlobalReason());
    o.setMultiLiteralClock(true);
    // The new reason replaces the old one. If 8 were merged into 16, the strong test would still
    // hold. The flag set in between must survive the change.
    o.setGlobalReasons(8);
    EXPECT_FALSE(o.hasStrongGlobalReason());
    EXPECT_TRUE(o.multiLiteralClock());
    // The reasons sit above the low four flag bits, so reason 8 adds 8 << 4 = 128 to the two
    // marks.
    EXPECT_EQ(o.clockFlags(), placeObj::kGlobalMark | placeObj::kMultiLiteralClock | (8 << 4));

    struct Case {
        uint16_t term;
        bool hasXor, isVcc;
    } cases[] = {{0, false, false}, {1, false, true}, {2, false, false}, {3, true, false}};
    // Values 0 to 2 are not real terms, and 1 alone stands for constant VCC. A term index
    // therefore counts from 3 upwards.
    for (const Case &c : cases) {
        o.setXorTerm(c.term);
        EXPECT_EQ(o.hasXorTerm(), c.hasXor) << c.term;
        EXPECT_EQ(o.xorIsVcc(), c.isVcc) << c.term;
    }

    logicalDsgn d;
    d.setDefaultClockPin(0x3FF);
    // 0x1F needs five bits and the field keeps four, so 0xF is read back. The dropped bit must not
    // reach the clock pin next to it.
    d.setGlobalClockCount(0x1F);
    EXPECT_EQ(d.defaultClockPin(), 0x3FF);
    EXPECT_EQ(d.globalClockCount(), 0xF);
    d.setDefaultClockPin(3);
    EXPECT_EQ(d.globalClockCount(), 0xF);
}

// Removing an object frees its registers and lists; replacing a record frees
// the old one. The heap must be empty again afterwards.
TEST(NormalizedRecords, ObjectsOwnTheirRecords) {
    {
        // The inner scope destroys the design before the heap is examined. With the design still
        // alive, the check at the end would find its storage.
        logicalDsgn d;
        placeObj &o = d.placeObjList[0];
        o.setMacrocell(newRegisterRec());
        o.macrocell()->setFanout(newIndexArray());
        o.setInputReg(newRegisterRec());
        // The second record replaces the first, which the object must free itself because no
        // pointer to it is left here.
        o.setInputReg(newRegisterRec());
        const uint16_t two[] = {1, 2};
        indexArray *list = newIndexArray();
        setIndexItems(*list, two, 2);
        o.setFanout(list);
        // A setter that freed the old list without comparing pointers would leave the object with
        // a freed list, and the count read next would come from released memory.
        o.setFanout(list); // the same list again is kept
        EXPECT_EQ(o.fanout()->count, 2);
        o.releaseInputReg();
        EXPECT_EQ(o.inputReg(), nullptr);
        d.placeObjList[1].setInputs(newIndexArray());
        // The element still holds an inputs list when it is deleted, so deletion has to release
        // what the element owns as well as the slot.
        d.placeObjList.deleteElement(1);
        d.findOrAddSymbol("GND");
        d.inpRefList[0].objectIndex = 0;
    }
    // A first segment of 0 means the heap holds nothing, so one record or list left over from the
    // block above fails the test.
    EXPECT_EQ(heap::heapInfo().firstSegment, 0);
}

// Indexes follow the order of first appearance from 0, and a repeated text returns its earlier
// index. Index 7 lies past the three stored names and yields an empty string.
TEST(NormalizedRecords, SymbolsMatchByExactText) {
    logicalDsgn d;
    EXPECT_EQ(d.findOrAddSymbol("GND"), 0);
    EXPECT_EQ(d.findOrAddSymbol("abc"), 1);
    EXPECT_EQ(d.findOrAddSymbol("ABC"), 2) << "case counts";
    EXPECT_EQ(d.findOrAddSymbol("abc"), 1);
    EXPECT_EQ(d.symbolName(2), "ABC");
    EXPECT_EQ(d.symbolName(7), "");
}

} // namespace
} // namespace vosk
