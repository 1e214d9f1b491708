// The runner's windows on a real terminal: VOSKSP in an 80x25 tmux pane.
// Skipped without tmux.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/tmux/tmux_session.h"

namespace fs = std::filesystem;
using vosk::test::TmuxSession;

namespace {

// Each test builds its own tmux session and a work directory under that session's scratch path,
// holding a copy of the fixture's setup.vkn. The bodies add their own input files before they
// start the runner.
class RunnerTmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp returns at once and keeps the test body from running, so the bodies can
        // use tmux_ without testing that it holds a session.
        if (!TmuxSession::available())
            GTEST_SKIP() << "tmux is not installed";
        tmux_.emplace();
        work_ = fs::path(tmux_->scratch()) / "work";
        fs::create_directories(work_);
        fs::copy_file(fs::path(VOSK_SOURCE_DIR) / "tests/fixtures/runner/setup.vkn", work_ / "setup.vkn");
    }
    bool start(const std::vector<std::string> &args) {
        return tmux_->start(std::string(VOSK_RUN_DIR) + "/VOSKSP", args, work_.string());
    }
    // An optional, so that no session object is built before available() has been asked.
    std::optional<TmuxSession> tmux_;
    fs::path work_;
};

TEST_F(RunnerTmuxTest, MissingToolWaitsForAKey) {
    std::ofstream(work_ / "design.TRE") << "TREE FLGXXX\n";
    ASSERT_TRUE(start({"Man", "1", "6", "design.pds", "00", "VOSK835", "T", "1", "N"}));
    // However long the tree's path, the instruction shows whole.
    ASSERT_TRUE(tmux_->waitFor("/VOSKBPP.EXE      not found!    Press a key to return")) << tmux_->row(23);
    EXPECT_EQ(tmux_->row(23).rfind("STATUS: ", 0), 0u);
    // Gives a runner that does not wait the time to exit; asked straight after the message
    // appears, ended() could still be false for one about to close.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(tmux_->ended()) << "the runner waits for a key";
    tmux_->sendKeys({"Enter"});
    EXPECT_EQ(tmux_->waitExit(), 0);
}

TEST_F(RunnerTmuxTest, ViewRequestShowsTheFileUntilEsc) {
    std::ofstream(work_ / "TEST.LOG") << "first line of the log\nsecond line\n";
    ASSERT_TRUE(start({"Man", "10", "0", "design.pds", "TEST.LOG", "VOSK835", "T", "16", "N"}));
    ASSERT_TRUE(tmux_->waitFor("FILE=TEST.LOG"));
    EXPECT_EQ(tmux_->row(23), "<\u2191\u2193,PgUp,PgDn,Home,End> scroll,<Esc> exit. FILE=TEST.LOG");
    // Row 2 opens with the corner of a double-line frame, row 3 with its side and then the file's
    // first line.
    EXPECT_EQ(tmux_->row(2).rfind("\u2554", 0), 0u) << tmux_->row(2);
    EXPECT_EQ(tmux_->row(3).rfind("\u2551first line of the log", 0), 0u) << tmux_->row(3);
    tmux_->sendKeys({"Down"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(tmux_->ended());
    tmux_->sendKeys({"Escape"});
    EXPECT_EQ(tmux_->waitExit(), 0);
}

// While a tool runs, the runner's windows stay on the screen: the status line
// says what runs, the result window holds its line, and the tool writes into
// that screen rather than into the user's shell screen.
TEST_F(RunnerTmuxTest, StatusLineStaysOnTheScreenWhileAToolRuns) {
    // The runner is copied beside chain_standin, renamed VOSKFITR, so the test controls how long
    // the tool runs.
    fs::path prog = fs::path(tmux_->scratch()) / "prog";
    fs::create_directories(prog);
    fs::copy_file(std::string(VOSK_RUN_DIR) + "/VOSKSP", prog / "VOSKSP");
    fs::copy_file(fs::path(VOSK_RUN_DIR).parent_path() / "tests/chain_standin", prog / "VOSKFITR");
    std::ofstream(work_ / "design.pla") << "#ZAQ DEVICE VOSK835\n";
    // The sleep keeps the tool running while the rows below are checked.
    std::ofstream(work_ / "standin.plan") << "VOSKFITR sleep 1500 ;; log %%% VOSKFITR %%% SUCCESSFUL\n";
    ASSERT_TRUE(tmux_->start((prog / "VOSKSP").string(),
                             {"Man", "1", "6", "design.pds", "00", "VOSK835", "T", "5", "N"}, work_.string()));
    // Polls for up to 3 seconds, 300 times 10 ms; the log file's appearance is the sign that the
    // tool has started.
    for (int i = 0; i < 300 && !fs::exists(work_ / "standin.log"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(work_ / "standin.log")) << "the tool did not start";
    EXPECT_FALSE(tmux_->ended());
    EXPECT_EQ(tmux_->row(23), "Compiling... VOSKFITR.EXE ...   Press <ESC> to stop after current process");
    EXPECT_EQ(tmux_->row(5), " *** Display execution result on each run inactivated! ***");
    EXPECT_EQ(tmux_->waitExit(), 0);
}

} // namespace
