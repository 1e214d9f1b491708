/*
 * Runs place and route on 36 random signal chains, twelve for each of three devices, with a new
 * engine per round. The checks cover how a run ends and how long it takes, not which routing it
 * finds. One generator with a fixed seed serves all rounds, so a chain depends on every draw
 * before it: an added or removed draw changes all the chains that follow.
 */
#include <chrono>
#include <random>

#include "fitter/placeroute/driver/place_route.h"
#include "model_fixture.h"
#include "platform/clock.h"

namespace vosk::test {
namespace {

// Generated partitions of every kind of record, fitting or not, through the
// whole of place and route: every call must end, quickly, with the chain
// taken over and nothing outside the arrays touched (the sanitizer build).
TEST(SearchRobustness, GeneratedPartitionsEndAndLeaveNoChain) {
    std::mt19937 random(5);
    for (const char *device : {"VOSK835", "VOSK865", "VOSK755"}) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::string(device) + " round " + std::to_string(round));
            MessageLog log;
            PlaceRouteEngine engine;
            uint16_t status = 0;
            log.keepRunningOnFatal();
            ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, 0, 0, device, "t.pla", &status, 2), EngineSetup::Ready);
            const int blocks = engine.device->blockCount();
            const int cells = blocks * engine.device->blocks[0].macrocellCount();
            EqNode *head = nullptr;
            EqNode **tail = &head;
            const int count = 5 + static_cast<int>(random() % 40);
            static const int16_t kTypes[] = {OUT_SIG,   OUT_SIG,   OUT_SIG,  INPUT_SIG,
                                             INPUT_SIG, CLOCK_SIG, INTR_SIG, R_INP_SIG};
            for (int i = 0; i < count; ++i) {
                auto *s = new EqSignal(engine.reporter);
                s->name = "S";
                s->number = static_cast<int16_t>(i);
                s->type = kTypes[random() % 8];
                // The cast to int comes before the subtraction, so that a draw of 0 gives -1, no
                // block, and not a huge unsigned value; the highest result is the last block.
                s->block = static_cast<int16_t>(static_cast<int>(random() % (blocks + 1)) - 1);
                s->ptCount = static_cast<int16_t>(random() % 24);
                s->xorFlag = static_cast<int16_t>(random() % 3 == 0);
                s->blockStyle = random() % 4 ? 21 : 20;
                s->setField(15, blocks);
                for (int b = 0; b < blocks; ++b)
                    if (random() % 4 == 0) {
                        s->fanoutBlocks[static_cast<size_t>(b)] = 1;
                        ++s->fanoutCount;
                    }
                // The partner number names a record of this chain, but it can be the record itself
                // or one that does not point back.
                if (random() % 6 == 0)
                    s->pairNumber = static_cast<int16_t>(random() % count);
                if (random() % 8 == 0)
                    s->pin = static_cast<int16_t>(random() % engine.device->pinCount());
                // Macrocell nodes are numbered from 2 and indexed behind the pins: with 84 pins
                // the first has index 84 - 1 + 2 = 85, and the last is cells - 1 further on.
                if (random() % 8 == 0)
                    s->node = static_cast<int16_t>(engine.device->pinCount() - 1 + 2 + random() % cells);
                auto *link = new EqNode;
                link->signal = s;
                *tail = link;
                tail = &link->next;
            }
            // A partition that does not fit makes the search walk every
            // combination: the run-time limit ends it.
            engine.deadline = monotonicSeconds() + 0.2;
            const auto start = std::chrono::steady_clock::now();
            const PlaceRouteResult r = placeAndRoute(engine, head, static_cast<int16_t>(count));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(head, nullptr);
            // Status 4 is a full routing and 2 an incomplete one; a partition that cannot fit must
            // still end with 2.
            EXPECT_TRUE(r.runStatus == 2 || r.runStatus == 4) << r.runStatus;
            // The bound is ten times the 0.2 second deadline, which leaves room for a slow build
            // but still catches a search that ignores its limit.
            EXPECT_LT(seconds, 2.0);
            resetPlacement(engine);
        }
    }
}

} // namespace
} // namespace vosk::test
