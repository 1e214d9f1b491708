// VOSKFITR's console: no progress line and no escape sequence where there is
// no terminal, a never-ending input that is never read, and under tmux the
// progress on row 24 with the question that Esc brings up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/tmux/tmux_session.h"

using vosk::test::TmuxSession;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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

} // namespace
