/*
 * Pins down what the engine's reporter does with a message: the number put before its text,
 * whether it is counted and which bit it adds to the status word. The tests drive the reporter
 * held by the fixture, then compare the lines that `fresh()` returns as new since its last call.
 * Failed range and pointer checks show up as the same numbered lines, so they are tested the same
 * way.
 */
#include "tests/support/engine_fixture.h"

namespace vosk::test {
namespace {

class ReporterTest : public EngineRecordsTest {};

TEST_F(ReporterTest, LevelsChooseTheMessageTheCountAndTheAbortFlag) {
    struct Case {
        int level;
        const char *message;
        uint32_t count;
        uint16_t status;
    };
    const Case cases[] = {
        {3, "7500 tag3", 1, 2},
        {4, "7501 tag4", 1, 0},
        {5, "7502 tag5", 0, 0},
        {6, "7501 tag6", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        reporter.reset(&status);
        // Set after the reset and to an unrelated bit, so that 0x0102 at level 3 proves the error
        // bit is ORed in and the rest is kept.
        status = 0x0100;
        const std::string tag = "tag" + std::to_string(c.level);
        reporter.engineMessage(c.level, tag);
        EXPECT_EQ(fresh(), Lines{c.message});
        EXPECT_EQ(reporter.engineMessageCount(), c.count);
        EXPECT_EQ(status, 0x0100 | c.status);
        EXPECT_EQ(reporter.lastText(), tag);
    }
}

TEST_F(ReporterTest, ResetClearsTheCountAndAnErrorWithoutStatusWordStillCounts) {
    reporter.engineMessage(ENGINE_WARNING, "w");
    reporter.reset(nullptr);
    EXPECT_EQ(reporter.engineMessageCount(), 0u);
    reporter.engineMessagef(ENGINE_ERROR, "Setfld[%d=%d][%s]", 99, 5, "A");
    EXPECT_EQ(reporter.engineMessageCount(), 1u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fresh(), (Lines{"7501 w", "7500 Setfld[99=5][A]"}));
}

TEST_F(ReporterTest, RangeCheckBoundsAndItsThreeWaysOfFailing) {
    EXPECT_FALSE(reporter.rangeCheck(true, 0, 0, 5, ENGINE_ERROR, "T"));
    EXPECT_FALSE(reporter.rangeCheck(true, 4, 0, 5, ENGINE_ERROR, "T"));
    // A false first argument fails without a line, although 5 is also outside the accepted 0 to 4.
    EXPECT_TRUE(reporter.rangeCheck(false, 5, 0, 5, ENGINE_ERROR, "T"));
    EXPECT_EQ(fresh(), Lines{});

    EXPECT_TRUE(reporter.rangeCheck(true, 5, 0, 5, ENGINE_ERROR, "HIGH"));
    EXPECT_TRUE(reporter.rangeCheck(true, -1, 0, 5, ENGINE_WARNING, "LOW"));
    EXPECT_EQ(fresh(), (Lines{"7502 [5:0:5]", "7500 HIGH", "7502 [-1:0:5]", "7501 LOW"}));
    // Four lines but a count of two, since the 7502 lines with value and bounds are not counted.
    EXPECT_EQ(reporter.engineMessageCount(), 2u);

    reporter.setTagOnlyRangeChecks(true);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(reporter.rangeCheck(true, 7, 0, 5, ENGINE_ERROR, "QUIET"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[QUIET]\n");
    EXPECT_EQ(fresh(), Lines{});
}

TEST_F(ReporterTest, PointerChecks) {
    int x = 0;
    EXPECT_TRUE(reporter.engineCheckAlloc(&x));
    EXPECT_FALSE(reporter.engineCheckAlloc(nullptr));
    EXPECT_EQ(reporter.engineCheckPtr(&x, "P"), &x);
    EXPECT_EQ(reporter.engineCheckPtr<int>(nullptr, "NULLTAG"), nullptr);
    EXPECT_EQ(fresh(), (Lines{"7500 Out of memory", "7500 NULLTAG"}));
}

} // namespace
} // namespace vosk::test
