// VOSKFITR's console: no progress line and no escape sequence where there is
// no terminal, a never-ending input that is never read, and under tmux the
// progress on row 24 with the question that Esc brings up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/e2e/tmux/tmux_session.h"

using vosk::test::readFile;
using vosk::test::TmuxSession;
namespace fs = std::filesystem;

namespace {

// A design whose placement search runs for seconds: 96 registered pins and
// nodes of VOSK835, each fed by three inputs and by six of its neighbours'
// feedbacks, crowd the blocks' input multiplexers.
std::string longSearchDesign() {
    constexpr unsigned seed = 1;
    constexpr int pins = 48, nodes = 48, inputs = 8, terms = 4;
    std::mt19937 random(seed);
    const int signals = pins + nodes;
    std::vector<std::string> ilb{"clk"}, sigs;
    for (int i = 0; i < inputs; ++i)
        ilb.push_back("i" + std::to_string(i));
    for (int q = 0; q < pins; ++q)
        sigs.push_back("q" + std::to_string(q));
    for (int n = 0; n < nodes; ++n)
        sigs.push_back("n" + std::to_string(n));
    for (const std::string &s : sigs)
        ilb.push_back(s + ".FB");
    std::string t = "#ZAQ DEVICE VOSK835\n#ZAQ PIN clk";
    for (int i = 0; i < inputs; ++i)
        t += " i" + std::to_string(i);
    for (int q = 0; q < pins; ++q)
        t += " q" + std::to_string(q);
    t += "\n#ZAQ NODE";
    for (int n = 0; n < nodes; ++n)
        t += " n" + std::to_string(n);
    t += "\n.type f\n.i " + std::to_string(ilb.size()) + "\n.o " + std::to_string(2 * signals) + "\n.ilb";
    for (const std::string &l : ilb)
        t += " " + l;
    t += "\n.ob";
    for (const std::string &s : sigs)
        t += " " + s + ".D";
    for (const std::string &s : sigs)
        t += " " + s + ".C";
    t += "\n.phase " + std::string(2 * signals, '1') + "\n.p " + std::to_string(signals * terms + 1) + "\n";
    for (int k = 0; k < signals; ++k) {
        std::vector<int> pool;
        for (int i = 0; i < 3; ++i)
            pool.push_back(1 + int(random() % inputs));
        std::vector<int> near;
        for (int j = std::max(0, k - 8); j < std::min(signals, k + 8); ++j)
            near.push_back(1 + inputs + j);
        std::shuffle(near.begin(), near.end(), random);
        pool.insert(pool.end(), near.begin(), near.begin() + std::min<long>(6, long(near.size())));
        for (int r = 0; r < terms; ++r) {
            std::string row(ilb.size(), '-');
            for (int v = 0; v < 4; ++v)
                row[size_t(pool[random() % pool.size()])] = "01"[random() % 2];
            std::string out(2 * signals, '~');
            out[size_t(k)] = '1';
            t += row + " " + out + "\n";
        }
    }
    t +=
        "1" + std::string(ilb.size() - 1, '-') + " " + std::string(signals, '~') + std::string(signals, '1') + "\n.e\n";
    return t;
}

class FitterConsole : public ::testing::Test {
protected:
    FitterConsole() {
        char name[] = "/tmp/vosk-fitter-console-XXXXXX";
        scratch = mkdtemp(name);
        for (const char *design : {"counter4.pla", "traffic_fsm.pla"})
            fs::copy_file(fs::path(VOSK_SOURCE_DIR) / "examples" / design, scratch / design);
    }
    ~FitterConsole() override {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }

    // Runs the fitter in the scratch directory with its output streams in
    // files; standard input is the given descriptor. The exit code, or -1
    // when the run did not end within the time.
    int run(const std::vector<std::string> &args, int input, int timeoutMs = 20000) {
        const std::string program = std::string(VOSK_RUN_DIR) + "/VOSKFITR";
        pid_t pid = fork();
        if (pid == 0) {
            dup2(input, 0);
            int out = ::open((scratch / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open((scratch / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            if (chdir(scratch.c_str()) != 0)
                _exit(126);
            setenv("TERM", "xterm", 1);
            std::vector<char *> argv = {const_cast<char *>(program.c_str())};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path scratch;
};

TEST_F(FitterConsole, RedirectedRunsWriteNoTerminalOutput) {
    for (const char *keyCode : {"X=2048", "X=1024", "X=7168"}) {
        SCOPED_TRACE(keyCode);
        int input = ::open("/dev/null", O_RDONLY);
        run({"traffic_fsm.pla", keyCode}, input);
        close(input);
        const std::string out = readFile(scratch / "stdout.txt");
        const std::string err = readFile(scratch / "stderr.txt");
        EXPECT_NE(out.find("VOSKFITR"), std::string::npos);
        for (const std::string *text : {&out, &err}) {
            EXPECT_EQ(text->find('\x1b'), std::string::npos);
            EXPECT_EQ(text->find('\r'), std::string::npos);
            EXPECT_EQ(text->find("Plc ["), std::string::npos);
        }
    }
}

TEST_F(FitterConsole, AnInputPipeThatNeverEndsIsNotWaitedFor) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The write end stays open: a read of the input would wait for ever.
    const int code = run({"counter4.pla", "X=1024", "L=4"}, fds[0]);
    close(fds[0]);
    close(fds[1]);
    EXPECT_NE(code, -1);
    EXPECT_NE(readFile(scratch / "stdout.txt").find("%%%"), std::string::npos);
}

// Under tmux (standard output a terminal): the search's progress on row 24
// with "X=2048"; Esc brings up the question on that row, "0" and "y" end
// place and route, and the report and the summary follow.
TEST_F(FitterConsole, EscOnTheScreenEndsPlaceAndRoute) {
    if (!TmuxSession::available())
        GTEST_SKIP() << "tmux is not installed";
    std::ofstream(scratch / "long.pla", std::ios::binary) << longSearchDesign();
    TmuxSession tmux;
    ASSERT_TRUE(tmux.start(std::string(VOSK_RUN_DIR) + "/VOSKFITR", {"long.pla", "X=2048"}, scratch.string()));
    ASSERT_TRUE(tmux.waitFor(" Plc [", 20000)) << tmux.row(23);
    EXPECT_NE(tmux.row(23).find(" Plc ["), std::string::npos);
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor("# of extra 15 min increments (0 to exit):", 10000)) << tmux.row(23);
    EXPECT_NE(tmux.row(23).find("signals ("), std::string::npos);
    tmux.sendText("0");
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Number entered [0]. Are you sure (Y/N) ?"));
    tmux.sendText("y");
    tmux.sendKeys({"Enter"});
    EXPECT_EQ(tmux.waitExit(20000), 255);
    EXPECT_TRUE(tmux.waitFor("ERROR count"));
    EXPECT_NE(readFile(scratch / "long.rpt").find("Time limit expired."), std::string::npos);
}

} // namespace
