// The runner's windows on a real terminal: VOSKSP runs in a detached tmux
// session of 80x25 and the test reads the pane. Skipped without tmux.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a program with an argument vector; its standard output, and whether it ended with 0.
bool run(const std::vector<std::string> &args, std::string *out = nullptr) {
    // Only a capture reads a pipe: a server that tmux starts would keep one open.
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(out ? pipeFds[1] : devnull, 1);
        dup2(devnull, 2);
        dup2(devnull, 0);
        if (out)
            close(pipeFds[0]);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    std::string text;
    if (out) {
        close(pipeFds[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        close(pipeFds[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (out)
        *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RunnerTmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!run({"tmux", "-V"}))
            GTEST_SKIP() << "tmux not installed";
        char pattern[] = "/tmp/vosk_tmux_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        socket_ = "vosk-runner-" + std::to_string(getpid());
        fs::copy_file(fs::path(VOSK_SOURCE_DIR) / "tests/fixtures/runner/setup.vkn", dir_ / "setup.vkn");
    }
    void TearDown() override {
        if (!socket_.empty())
            run({"tmux", "-L", socket_, "kill-server"});
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    void start(const std::vector<std::string> &runnerArgs) {
        std::vector<std::string> args{"tmux",      "-L",          socket_,       "-f",
                                      "/dev/null", "new-session", "-d",          "-s",
                                      "t",         "-x",          "80",          "-y",
                                      "25",        "-c",          dir_.string(), std::string(VOSK_RUN_DIR) + "/VOSKSP"};
        args.insert(args.end(), runnerArgs.begin(), runnerArgs.end());
        ASSERT_TRUE(run(args));
    }
    std::string pane() {
        std::string text;
        run({"tmux", "-L", socket_, "capture-pane", "-p", "-t", "t"}, &text);
        return text;
    }
    // Waits up to five seconds for text on the pane.
    bool waitFor(const std::string &text) {
        for (int i = 0; i < 250; ++i) {
            if (pane().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool running() { return run({"tmux", "-L", socket_, "has-session", "-t", "t"}); }
    bool waitForEnd() {
        for (int i = 0; i < 250 && running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !running();
    }
    void keys(const std::string &k) { run({"tmux", "-L", socket_, "send-keys", "-t", "t", k}); }

    fs::path dir_;
    std::string socket_;
};

TEST_F(RunnerTmuxTest, MissingToolWaitsForAKey) {
    std::ofstream(dir_ / "design.TRE") << "TREE FLGXXX\n";
    start({"Man", "1", "6", "design.pds", "00", "VOSK835", "T", "1", "N"});
    std::string status = "STATUS: " + std::string(VOSK_RUN_DIR) + "/VOSKBPP.EXE      not found!";
    ASSERT_TRUE(waitFor(status.substr(0, 78))) << pane();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(running()) << "the runner must wait for a key";
    keys("Enter");
    EXPECT_TRUE(waitForEnd());
}

TEST_F(RunnerTmuxTest, ViewRequestShowsTheFileUntilEsc) {
    std::ofstream(dir_ / "TEST.LOG") << "first line of the log\nsecond line\n";
    start({"Man", "10", "0", "design.pds", "TEST.LOG", "VOSK835", "T", "16", "N"});
    ASSERT_TRUE(waitFor("FILE=TEST.LOG")) << pane();
    std::string screen = pane();
    EXPECT_NE(screen.find("first line of the log"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\u2191\u2193,PgUp,PgDn,Home,End> scroll,<Esc> exit."), std::string::npos) << screen;
    EXPECT_NE(screen.find("\u2554"), std::string::npos) << "double-line border\n" << screen;
    keys("Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(running());
    keys("Escape");
    EXPECT_TRUE(waitForEnd());
}

} // namespace
