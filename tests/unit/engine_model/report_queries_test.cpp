/*
 * Checks the functions that answer questions about a placed design: where a signal sits, what a
 * block uses and what the device tables hold. A test adds signals, lets placeAndRoute() place them
 * or sets positions by hand, then compares the answers with the device's own records. fresh()
 * hands over the messages logged since its last call, so a call before the queries drops setup
 * messages and one after them shows what they reported. Refused queries are checked by return
 * value and by message.
 */
#include "fitter/placeroute/driver/detail_report.h"
#include "fitter/placeroute/driver/engine_queries.h"
#include "fitter/placeroute/driver/place_route.h"
#include "fitter/placeroute/driver/report_queries.h"
#include "model_fixture.h"
#include "platform/format.h"

namespace vosk::test {
namespace {

class ReportQueryTest : public PlacedChainTest {
protected:
    // Gives the position that the index-based queries take. A signal missing from the list yields
    // signals.size(), one past the end, not -1.
    int indexOf(const EqSignal *s) const {
        const auto &all = engine.device->signals;
        return static_cast<int>(std::find(all.begin(), all.end(), s) - all.begin());
    }
};

TEST_F(ReportQueryTest, PlacedSignalsAnswerWhereTheySitAndWhatTheyUse) {
    EqSignal *out = add("Q", OUT_SIG, 1, 0, 3);
    EqSignal *buried = add("N", INTR_SIG, 2, 0, 2);
    EqSignal *in = add("IN", INPUT_SIG, 9, -1, 0);
    in->fanoutBlocks[0] = 1;
    in->fanoutCount = 1;
    placeAndRoute(engine, head, count);
    ASSERT_GE(out->curNode, 0);
    // Read from the macrocell record, since placement and not the test picks the macrocell.
    const int16_t outPin = engine.device->blocks[0].macrocells[static_cast<size_t>(out->curNode)].pin;
    EXPECT_EQ(pinOfSignal(engine, out), outPin);
    EXPECT_EQ(pinOfSignalAt(engine, indexOf(out)), outPin);
    // For a signal in a block curNode is the macrocell index, and the nodes of block 0 start at 2,
    // so macrocell 3 would be node 5.
    EXPECT_EQ(nodeOfSignal(engine, out), 2 + out->curNode);
    EXPECT_EQ(macrocellOfSignal(engine, out), out->curNode);
    EXPECT_EQ(pinOfSignal(engine, buried), -1); // no partner: no pin
    // For an input curNode is the pin index itself, and there is no node to report.
    EXPECT_EQ(pinOfSignal(engine, in), in->curNode);
    EXPECT_EQ(nodeOfSignal(engine, in), -1);
    EXPECT_EQ(pinUsed(engine, outPin), 1);
    EXPECT_GE(usedPinsInBlock(engine, 0), 1);
    // Q and N take one macrocell each. IN takes a pin only and is the single array input counted
    // next.
    EXPECT_EQ(usedMacrocellsInBlock(engine, 0), 2);
    EXPECT_EQ(usedArrayInputsInBlock(engine, 0), 1);
    EXPECT_EQ(usedInputMuxesInBlock(engine, 1), 0); // nothing configured in an empty block
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ReportQueryTest, CopiesOwnTheirArraysAndPointAtEachOther) {
    EqSignal *pin = add("P", IO_SIG, 1, 0, 1);
    EqSignal *buried = add("N", INTR_SIG, 2, 0, 1);
    // Names the partner by signal number: P was added as 1. The partner pointer is not set here,
    // so finding one in the copy shows that the number was resolved.
    buried->pairNumber = 1;
    placeAndRoute(engine, head, count);
    copySignals(engine);
    const auto &copies = engine.device->signalCopies;
    ASSERT_EQ(copies.size(), engine.device->signals.size());
    const EqSignal &c = *copies[static_cast<size_t>(indexOf(buried))];
    EXPECT_STREQ(c.nameText(), "N");
    ASSERT_NE(c.partner, nullptr);
    // The copy of N must point at the copy of P, not at the live P, which is about to be released.
    EXPECT_EQ(c.partner, copies[static_cast<size_t>(indexOf(pin))].get());
    EXPECT_NE(c.fanoutBlocks.data(), buried->fanoutBlocks.data());
    int16_t cursor = 0;
    EXPECT_EQ(c.candidateList(cursor), nullptr);
    // Releasing the live records leaves nothing pointing into them.
    engine.device->releaseSignals(false);
    EXPECT_TRUE(engine.device->signalCopies.empty());
}

TEST_F(ReportQueryTest, AnEngineWithoutDeviceAnswersNone) {
    engine.device.reset();
    fresh();
    EXPECT_EQ(pinOfSignalAt(engine, 0), -1);
    EXPECT_EQ(nodeOfSignalAt(engine, 0), -1);
    EXPECT_EQ(usedPinsInBlock(engine, 0), 0);
    EXPECT_EQ(usedInputMuxesInBlock(engine, 0), 0);
    EXPECT_EQ(pinUsed(engine, 0), 0);
    copySignals(engine);
    // Five queries and copySignals() make six calls with one message each. Locations come back as
    // -1, counts as 0.
    EXPECT_EQ(fresh(), Lines(6, "7500 NMc"));
}

TEST_F(ReportQueryTest, IndexesAreRangeChecked) {
    add("Q", OUT_SIG, 1, 0, 1);
    placeAndRoute(engine, head, count);
    fresh();
    EXPECT_EQ(pinOfSignalAt(engine, 99), -1);
    EXPECT_EQ(nodeOfSignalAt(engine, -1), -1);
    EXPECT_EQ(pinUsed(engine, 9999), 0);
    EXPECT_EQ(inputRegistersInBlock(engine, 16), 0);
    const Lines messages = fresh();
    for (const char *tag : {"RPT1", "RPT2", "RPT0", "BRU"}) {
        bool seen = false;
        for (const std::string &m : messages)
            seen = seen || m.find(tag) != std::string::npos;
        EXPECT_TRUE(seen) << tag;
    }
}

TEST_F(ReportQueryTest, ABlockShortOfTermsCountsItsUnplacedSignal) {
    // Five signals of 20 terms ask block 0 for 100. Four are placed, which leaves the one counted
    // below.
    for (int16_t n = 1; n <= 5; ++n)
        add("BIG", OUT_SIG, n, 0, 20);
    EqSignal *in = add("IN", INPUT_SIG, 9, -1, 0);
    in->fanoutBlocks[0] = 1;
    in->fanoutCount = 1;
    placeAndRoute(engine, head, count);
    fresh();
    // Preset to -1, so the 1 and 0 expected later must have been written by the call.
    int32_t inputs = -1, placed = -1;
    refreshBlockCounters(engine, inputs, placed);
    const VOSK_Device &dev = *engine.device;
    ASSERT_EQ(dev.blockToPlace.size(), dev.blocks.size());
    EXPECT_EQ(dev.blockToPlace[0], 5);
    EXPECT_EQ(dev.blockUnplaced[0], 1);
    EXPECT_EQ(dev.blockToPlace[1], 0);
    EXPECT_EQ(dev.blockUnplaced[1], 0);
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(placed, 0); // the failed search left the input without a pin
    EXPECT_EQ(dev.signalCopies.size(), dev.signals.size());
    std::string listing;
    EXPECT_EQ(writeUnplaced(engine, dev.blocks[0], true, listing), 1);
    EXPECT_EQ(listing, "\n* OUT [           BIG](S)=[20] PTs/[ 0] XORs unplaced");
    // The 7502 text reads [value:low:limit] with the limit excluded, so the missing pin -1 fails
    // against 0 to 83.
    EXPECT_EQ(fresh(), (Lines{"7502 [-1:0:84]", "7501 InSig[IN:-1]"}));
}

TEST_F(ReportQueryTest, DeviceFiguresByKind) {
    const VOSK_Device &dev = *engine.device;
    fresh();
    const std::vector<int> figures{dev.info(0), dev.info(1), dev.info(3), dev.info(6), dev.info(8)};
    EXPECT_EQ(figures, (std::vector<int>{dev.pinCount(), dev.ioPinsPerBlock, dev.blockCount(), 0, 0}));
    EXPECT_EQ(dev.info(11), -1);
    // pinInfo() knows kind 11 although info() refuses it. pinCount() is the first index past the
    // last pin.
    EXPECT_EQ(dev.pinInfo(11, 0), dev.pins[0].regCell);
    EXPECT_EQ(dev.pinInfo(10, 0), -1);
    EXPECT_EQ(dev.pinInfo(11, dev.pinCount()), -1);
    const Lines messages = fresh();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "7500 DInf1");
    EXPECT_EQ(messages[1], "7500 DInf0");
    EXPECT_NE(messages[3].find("Mii"), std::string::npos) << messages[3];
}

} // namespace
} // namespace vosk::test

namespace vosk::test {
namespace {

using HandPlacedQueryTest = HandPlacedTest;

TEST_F(HandPlacedQueryTest, ABuriedNodeSitsOnItsPartnersPinAndAFixedRegisterNodeIsChecked) {
    EqSignal *io = add("P", IO_SIG, 1, 0, 1);
    EqSignal *buried = add("N", INTR_SIG, 2, 0, 1);
    EqSignal *in = add("I", INPUT_SIG, 3, 0, 0);
    EqSignal *reg = add("R", R_INP_SIG, 4, 0, 0);
    load();
    buried->partner = io;
    onMacrocell(io, 3, 2);
    onPin(in, 0, 5);
    reg->partner = in;
    fresh();
    // N was given no position of its own and answers with the pin of its partner P.
    EXPECT_EQ(pinOfSignal(engine, buried), pinOf(0, 2));
    buried->partner = nullptr;
    EXPECT_EQ(pinOfSignal(engine, buried), -1);
    const int16_t found = nodeOfSignal(engine, reg);
    EXPECT_GE(found, 0);
    EXPECT_EQ(fresh(), Lines{});
    // The node derived through the partner wins over the stored one: with 8 stored and 7 found,
    // the answer is 7 and the message shows both.
    reg->node = static_cast<int16_t>(found + 1);
    EXPECT_EQ(nodeOfSignal(engine, reg), found);
    EXPECT_EQ(fresh(), Lines{formatText("7500 Pin-inreg mismatch [Nd(%d):GET_ND(%d)]", found + 1, found)});
}

} // namespace
} // namespace vosk::test

namespace vosk::test {
namespace {

TEST_F(ReportQueryTest, FuseMapQueriesCheckTheirRangesAndAnswerWithoutDevice) {
    add("Q", OUT_SIG, 1, 0, 1);
    placeAndRoute(engine, head, count);
    fresh();
    int16_t a = 0, b = 0, c = 0, d = 0, e = 0;
    // A bad index still returns 1, with -1 as the signal; without a device the same query returns
    // 0.
    EXPECT_EQ(macrocellSignal(engine, 8, 0, a), 1);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(macrocellSignal(engine, 0, 16, a), 1);
    EXPECT_EQ(blockArrayInputCount(engine, -1, a), 0);
    EXPECT_EQ(blockArrayInput(engine, 8, 0, a, b, c, d, e), 0);
    EXPECT_EQ(blockArrayInput(engine, 0, 0, a, b, c, d, e), 0); // block A has no inputs
    // Each refusal logs two lines, the range check and then a tag for the query. Against a limit
    // of 0 even index 0 is refused.
    EXPECT_EQ(fresh(), (Lines{"7502 [8:0:8]", "7500 st>d", "7502 [16:0:16]", "7500 nd>m", "7502 [-1:0:8]", "7500 BkM",
                              "7502 [8:0:8]", "7500 CSM", "7502 [0:0:0]", "7500 RGx"}));
    // A block whose multiplexer type lies outside the device's.
    const int16_t types = static_cast<int16_t>(engine.device->muxTypes.size());
    // The table size is the first index past its end, so it is the smallest type that must be
    // refused.
    engine.device->blocks[0].muxType = types;
    EXPECT_EQ(engine.device->lineSource(0, 0, a, b, c, d, e), 0);
    EXPECT_EQ(fresh(), (Lines{formatText("7502 [%d:0:%d]", types, types), "7500 MxC"}));
    engine.device.reset();
    a = b = c = 7;
    EXPECT_EQ(signalLocation(engine, "Q", a, b, c), 0);
    EXPECT_EQ(a + b + c, 21); // the outputs as preset
    EXPECT_EQ(macrocellSignal(engine, 0, 0, a), 0);
    EXPECT_EQ(blockArrayInputCount(engine, 0, a), 0);
    EXPECT_EQ(fresh(), Lines(3, "7500 NMc"));
}

} // namespace
} // namespace vosk::test
