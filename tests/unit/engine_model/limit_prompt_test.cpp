// The abort poll and the question for more time, with a hand-set clock, a
// scripted console and the figures of a partly routed design.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tests/support/scripted_console.h"
#include "tests/unit/engine_model/model_fixture.h"

namespace vosk::test {
namespace {

// Drives engine.abortPoll() through time, keys and typed answers, and checks its result: 2 lets
// place and route go on, 1 ends it. A test calls setUp first, which prepares the engine and
// attaches the scripted console. It then moves the clock or queues keys and answers, polls, and
// reads back the recorded questions, engine.deadline and engine.limitPromptState. Further on, a
// whole place and route run meets its deadline just as the routing completes, and a last test
// covers the console colour codes.
constexpr uint32_t kNoPrompt = 1u << 1;
constexpr uint32_t kStream = 1u << 10;
constexpr uint32_t kScreen = 1u << 11;
// The code alone does not decide: 3 counts only with the Ctrl flag set, and 27 only without it, as
// the table of cases below checks.
const KeyPress kEscKey{27, false};
const KeyPress kCtrlCKey{3, true};

class AbortPollTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The lambda reads the member at each call, so a test moves time simply by changing clock.
        setMonotonicClockForTest([this] { return clock; });
    }
    void TearDown() override {
        // The installed lambda holds this fixture's address, so it must go before the fixture
        // does; a later clock reading would otherwise use a destroyed object.
        setMonotonicClockForTest({});
        ModelTest::TearDown();
    }
    // The engine set up with a key code and a limit in quarter hours; 6 of
    // 10 signals routed.
    void setUp(uint32_t keyCode, uint16_t limit = 0) {
        // A failed ASSERT leaves only this helper, not the calling test. The limit counts from the
        // clock at this call: at 1000 with limit 1 the deadline is 1000 + 900 = 1900.
        ASSERT_EQ(initPlaceRoute(engine, VOSK_RUN_DIR, keyCode, limit, "VOSK835", "t.pla", &status, 2),
                  EngineSetup::Ready);
        engine.console = &console;
        engine.device->signalsToRoute = 10;
        engine.device->unroutedSignals = 4;
        engine.device->routedPercent = 60;
    }

    double clock = 1000.0;
    ScriptedConsole console;
};

TEST_F(AbortPollTest, WithoutDeadlineOrKeysThePollNeverStops) {
    setUp(kStream);
    for (int i = 0; i < 1000; ++i, clock += 3600.0)
        ASSERT_EQ(engine.abortPoll(), 2);
    EXPECT_EQ(console.polls, 1000);
    EXPECT_EQ(console.asked, "");
    EXPECT_EQ(engine.limitPromptState, 2);
}

// Keys and switches that stop place and route at once, without a question,
// and keys that do not count.
TEST_F(AbortPollTest, KeysAndSwitchesWithoutAQuestion) {
    struct Case {
        const char *what;
        uint32_t keyCode;
        uint16_t limit;
        double after; // seconds on the clock before the poll
        std::vector<KeyPress> keys;
        int16_t result;
    } cases[] = {
        {"Esc with neither prompt form", 0, 0, 0, {kEscKey}, 1},
        {"Ctrl+C with neither prompt form", 0, 0, 0, {kCtrlCKey}, 1},
        {"Esc with switch 1", kNoPrompt | kStream | kScreen, 0, 0, {kEscKey}, 1},
        {"the deadline with switch 1", kNoPrompt | kStream, 1, 900, {}, 1},
        {"the deadline with neither prompt form", 0, 1, 900, {}, 1},
        {"code 3 without Ctrl", 0, 0, 0, {{3, false}}, 2},
        {"Esc's code with Ctrl held", 0, 0, 0, {{27, true}}, 2},
        {"another key", 0, 0, 0, {{'q', false}, {13, false}}, 2},
        {"a second before the deadline", 0, 1, 899, {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setUp(c.keyCode, c.limit);
        // Assigning to the same object empties it but keeps its address, so the pointer in
        // engine.console stays good.
        console = ScriptedConsole{};
        console.keys.assign(c.keys.begin(), c.keys.end());
        // The clock is not reset between cases, so it must move after setUp, which bases the new
        // deadline on the current time. The fourth case goes from 1000 to 1900; the fifth then
        // starts at 1900 with its deadline at 2800.
        clock += c.after;
        int16_t result = 2;
        // One poll for each key, and at least one when there are no keys, so that the deadline
        // cases are polled too.
        for (size_t i = 0; i < std::max<size_t>(c.keys.size(), 1) && result == 2; ++i)
            result = engine.abortPoll();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(console.asked, "");
        EXPECT_TRUE(console.rows.empty());
        EXPECT_EQ(engine.limitPromptState, c.result == 1 ? 1 : 2);
        // Once ended, place and route stays ended.
        if (c.result == 1) {
            EXPECT_EQ(engine.abortPoll(), 1);
        }
    }
}

TEST_F(AbortPollTest, StreamQuestionGrantsIncrementsUpTo99999) {
    setUp(kStream);
    console.armed = true;
    console.keys = {kEscKey};
    // "ten" holds no number, so the question comes again without a confirmation. The second answer
    // is read as its leading 100000 and echoed uncut, but only 99999 increments are granted.
    console.lines = {"ten", "100000 and more", "y"};
    EXPECT_EQ(engine.abortPoll(), 2);
    const std::string question = "\n6 of 10 signals (60%) routed; no. of extra 15 min increments (0 to exit): ";
    EXPECT_EQ(console.asked, question + question + "Number entered [100000]. Are you sure (Y/N) ? ");
    // With limit 0 there is no deadline until an answer grants one, so this must hold before the
    // value is read below.
    ASSERT_TRUE(engine.deadline);
    EXPECT_DOUBLE_EQ(*engine.deadline, clock + 99999.0 * 900.0);
    // The watch rested while the answers were read, and watches again.
    EXPECT_FALSE(console.readWhileArmed);
    EXPECT_TRUE(console.armed);
    EXPECT_EQ(engine.abortPoll(), 2);
}

TEST_F(AbortPollTest, StreamQuestionAsksAgainUntilConfirmedAndZeroEnds) {
    setUp(kStream);
    console.keys = {kCtrlCKey};
    // "n" refuses the 5 and brings the question back. The 0 needs a confirmation as well, and a
    // capital Y will do.
    console.lines = {"5", "n", "0", "Y"};
    EXPECT_EQ(engine.abortPoll(), 1);
    EXPECT_NE(console.asked.find("Number entered [5]."), std::string::npos);
    EXPECT_NE(console.asked.find("Number entered [0]."), std::string::npos);
    EXPECT_EQ(engine.limitPromptState, 1);
    EXPECT_TRUE(console.lines.empty());
}

// The end of the input, at either question, answers 0.
TEST_F(AbortPollTest, EndOfInputEnds) {
    // The first input ends at the number question, the second at the confirmation, where the 4
    // already entered is not granted.
    for (const std::deque<std::string> &lines : {std::deque<std::string>{}, std::deque<std::string>{"4"}}) {
        setUp(kStream);
        console = ScriptedConsole{};
        console.keys = {kEscKey};
        console.lines = lines;
        EXPECT_EQ(engine.abortPoll(), 1);
        EXPECT_EQ(engine.limitPromptState, 1);
    }
}

TEST_F(AbortPollTest, FullyRoutedDesignIsNeverAsked) {
    setUp(kStream | kScreen, 1);
    console.screen = true;
    engine.device->unroutedSignals = 0;
    // Replaces the partly routed figures from setUp. Both prompt forms are on and a screen is
    // present, so only the complete routing keeps the question away.
    engine.device->routedPercent = 100;
    console.keys = {kEscKey};
    EXPECT_EQ(engine.abortPoll(), 1);
    clock += 900.0;
    EXPECT_EQ(engine.abortPoll(), 1);
    EXPECT_EQ(console.asked, "");
    EXPECT_TRUE(console.rows.empty());
}

TEST_F(AbortPollTest, DeadlinePassesThenMoves) {
    setUp(kStream, 1);
    clock += 899.0;
    EXPECT_EQ(engine.abortPoll(), 2);
    EXPECT_EQ(console.asked, "");
    EXPECT_EQ(engine.timeRemaining(), " [Time Remaining: 00:00:01]");
    // The clock now equals the deadline, 1900, and that already counts as passed.
    clock += 1.0;
    console.lines = {"2", "y"};
    EXPECT_EQ(engine.abortPoll(), 2);
    EXPECT_DOUBLE_EQ(*engine.deadline, clock + 1800.0);
    // The console gathers all questions in one string; without this the check below would still
    // find the one just answered.
    console.asked.clear();
    clock += 1799.0;
    EXPECT_EQ(engine.abortPoll(), 2);
    EXPECT_EQ(console.asked, "");
}

TEST_F(AbortPollTest, ScreenQuestion) {
    setUp(kScreen);
    console.screen = true;
    // An empty answer keeps 8 increments; text is asked again.
    console.keys = {kEscKey};
    console.typed = {"", "no", "words", "3", "y"};
    EXPECT_EQ(engine.abortPoll(), 2);
    // The rows are the question, the confirmation of 8, the question again after "no", once more
    // after "words", and the confirmation of 3.
    ASSERT_EQ(console.rows.size(), 5u);
    EXPECT_EQ(console.rows[0], " 6 of 10 signals (60%) routed; # of extra 15 min increments (0 to exit): ");
    EXPECT_EQ(console.rows[1], "Number entered [8]. Are you sure (Y/N) ? ");
    EXPECT_EQ(console.rows[4], "Number entered [3]. Are you sure (Y/N) ? ");
    EXPECT_DOUBLE_EQ(*engine.deadline, clock + 2700.0);

    // Without a screen no question is possible: place and route ends.
    console = ScriptedConsole{};
    // The new console has no screen. The deadline granted above, 1000 + 2700 = 3700, is still
    // ahead, so it is Esc alone that ends the run here.
    console.keys = {kEscKey};
    EXPECT_EQ(engine.abortPoll(), 1);
    EXPECT_TRUE(console.rows.empty());
    EXPECT_EQ(engine.limitPromptState, 1);
}

TEST_F(AbortPollTest, TimeRemainingAndProgressRows) {
    setUp(kScreen, 5);
    EXPECT_EQ(engine.timeRemaining(), " [Time Remaining: 01:15:00]");
    // Leaves 3661 seconds of the 4500: one hour, one minute and one second.
    clock += 4500.0 - 3661.0;
    EXPECT_EQ(engine.timeRemaining(), " [Time Remaining: 01:01:01]");
    engine.device->showSearchProgress(-1);
    ASSERT_EQ(console.rows.size(), 1u);
    EXPECT_EQ(console.rows[0], " [Time Remaining: 01:01:01] Plc [       0] 6/10 ( 60%) routed");

    // Setting up again without a limit drops the earlier deadline, so the remaining time is empty.
    // The stream form goes to console.progress, not to rows, and ends in a carriage return so that
    // the next line overwrites it.
    setUp(kStream);
    console = ScriptedConsole{};
    EXPECT_EQ(engine.timeRemaining(), "");
    engine.device->showSearchProgress(2);
    ASSERT_EQ(console.progress.size(), 1u);
    EXPECT_EQ(console.progress[0], "Plc [       0]   6/ 10 ( 60%) routed   [C]   \r");
    EXPECT_TRUE(console.rows.empty());
}

// The deadline passes during the pass that routes everything: the routing
// is kept, and place and route ends complete.
class DeadlineAtTheEndTest : public PlacedChainTest {
protected:
    void TearDown() override {
        setMonotonicClockForTest({});
        PlacedChainTest::TearDown();
    }
};

TEST_F(DeadlineAtTheEndTest, ACompleteRoutingIsNeverThrownAway) {
    ScriptedConsole console;
    engine.console = &console;
    // Time stands at 0 until the last signal is routed, then jumps far past the deadline of 900,
    // so the limit cannot expire any earlier.
    setMonotonicClockForTest([this] { return engine.device->routedPercent == 100 ? 1e6 : 0.0; });
    // Set directly, because the fixture's SetUp has already prepared the engine with no limit.
    engine.deadline = 900.0;
    add("Q", OUT_SIG, 1, 0, 3);
    for (auto [name, number] : {std::pair{"A", 9}, std::pair{"B", 10}}) {
        EqSignal *s = add(name, INPUT_SIG, static_cast<int16_t>(number), -1, 0);
        s->fanoutBlocks[0] = 1;
        s->fanoutCount = 1;
    }
    EXPECT_EQ(placeAndRoute(engine, head, count).runStatus, 4);
    EXPECT_NE(engine.lastText, "Time limit expired");
    EXPECT_EQ(console.asked, "");
}

TEST(ConsoleColours, PcColoursBecomeAnsiColours) {
    // The red and blue bits change places: PC 1 becomes ANSI 4 and PC 4 becomes 1, while 0 and 7
    // stay. Bit 8 selects the bright range, 60 higher, so background 9 gives 40 + 60 + 4 = 104.
    EXPECT_EQ(ansiColours(1, 7), "\x1b[34;47m");
    EXPECT_EQ(ansiColours(15, 0), "\x1b[97;40m");
    EXPECT_EQ(ansiColours(4, 9), "\x1b[31;104m");
}

} // namespace
} // namespace vosk::test
