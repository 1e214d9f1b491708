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

class RunnerTmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    std::optional<TmuxSession> tmux_;
    fs::path work_;
};

TEST_F(RunnerTmuxTest, MissingToolWaitsForAKey) {
    std::ofstream(work_ / "design.TRE") << "TREE FLGXXX\n";
    ASSERT_TRUE(start({"Man", "1", "6", "design.pds", "00", "VOSK835", "T", "1", "N"}));
    std::string status =
        "STATUS: " + std::string(VOSK_RUN_DIR) + "/VOSKBPP.EXE      not found!    Press a key to return";
    // The screen row ends without blanks; where the cut falls depends on the tree's path length.
    std::string shown = status.substr(0, 78);
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    ASSERT_TRUE(tmux_->waitFor(shown)) << tmux_->row(23);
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
    EXPECT_EQ(tmux_->row(2).rfind("\u2554", 0), 0u) << tmux_->row(2);
    EXPECT_EQ(tmux_->row(3).rfind("\u2551first line of the log", 0), 0u) << tmux_->row(3);
    tmux_->sendKeys({"Down"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(tmux_->ended());
    tmux_->sendKeys({"Escape"});
    EXPECT_EQ(tmux_->waitExit(), 0);
}

} // namespace
