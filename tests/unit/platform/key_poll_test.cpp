#include "platform/key_poll.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vosk;

namespace {

// A pseudo-terminal: the test types on the master side, KeyPoll reads the slave.
class KeyPollTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave_, &original_), 0);
        ASSERT_TRUE(original_.c_lflag & ICANON);
    }
    void TearDown() override {
        close(master_);
        close(slave_);
    }
    void type(const std::string &bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        pollfd p{slave_, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 1000), 1);
    }
    tcflag_t localFlags() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_lflag & (ICANON | ECHO | ISIG);
    }
    tcflag_t originalFlags() const { return original_.c_lflag & (ICANON | ECHO | ISIG); }

    int master_ = -1;
    int slave_ = -1;
    termios original_{};
};

TEST_F(KeyPollTest, KeysAndSequences) {
    using Keys = std::vector<std::optional<Key>>;
    const std::optional<Key> none;
    struct Case {
        std::string typed;
        Keys polls; // the results of successive polls
    } cases[] = {
        {"\x1b", {Key::Escape, none}},
        {"\x03", {Key::CtrlC, none}},
        {"x", {none}},
        {"\x1b[A", {none}},    // arrow key
        {"\x1bOP", {none}},    // F1
        {"\x1b[15~", {none}},  // F5
        {"\x1b[1;5C", {none}}, // Ctrl+Right
        {"\x1b[[A", {none}},   // F1 on the Linux console
        {"ab\x1b[B\x03", {Key::CtrlC, none}},
        {"\x1b\x03", {Key::Escape, Key::CtrlC, none}},
        {"\x1b\x1b", {Key::Escape, Key::Escape, none}},
        {"\x1bx", {Key::Escape, none}}, // Alt+x
        {"\x1b[A\x1b", {Key::Escape, none}},
        {"\x1b[\x03", {Key::Escape, Key::CtrlC, none}},
        {"\x03z\x1b", {Key::CtrlC, Key::Escape, none}},
    };
    KeyPoll keys(slave_);
    ASSERT_TRUE(keys.armed());
    for (const Case &c : cases) {
        type(c.typed);
        Keys got;
        for (size_t i = 0; i < c.polls.size(); ++i)
            got.push_back(keys.poll());
        EXPECT_EQ(got, c.polls) << testing::PrintToString(c.typed);
    }
}

TEST_F(KeyPollTest, TerminalModeOnlyWhileArmed) {
    {
        KeyPoll keys(slave_);
        EXPECT_EQ(localFlags(), 0u);
        keys.disarm();
        EXPECT_EQ(localFlags(), originalFlags());
        type("\x1b\n");
        EXPECT_EQ(keys.poll(), std::nullopt); // disarmed: reads nothing
        tcflush(slave_, TCIFLUSH);
        keys.arm();
        EXPECT_EQ(localFlags(), 0u);
    }
    EXPECT_EQ(localFlags(), originalFlags());
}

TEST_F(KeyPollTest, NotATerminalReadsNothing) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], "\x1b\x03", 2), 2);
    {
        KeyPoll keys(pipeFds[0]);
        EXPECT_FALSE(keys.armed());
        EXPECT_EQ(keys.poll(), std::nullopt);
    }
    char left[2];
    EXPECT_EQ(read(pipeFds[0], left, 2), 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// The terminal comes back when the process ends without the destructor:
// through exit, through a signal sent to stop it, or through a crash; a
// signal still ends the process, and of the same signal.
TEST_F(KeyPollTest, RestoredWhenTheProcessEnds) {
    struct Case {
        int signal; // 0: std::exit
        void (*end)(int signal);
    } cases[] = {
        {0, [](int) { std::exit(7); }},
        {SIGINT, [](int sig) { raise(sig); }},
        {SIGTERM, [](int sig) { raise(sig); }},
        {SIGHUP, [](int sig) { raise(sig); }},
        {SIGQUIT, [](int sig) { kill(getpid(), sig); }},
        {SIGSEGV,
         [](int) { // a real fault, retried after the handler returns
             void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             if (page != MAP_FAILED)
                 *static_cast<volatile char *>(page) = 1;
         }},
        {SIGBUS, [](int sig) { raise(sig); }},
        {SIGFPE, [](int sig) { raise(sig); }},
        {SIGABRT, [](int) { std::abort(); }}, // what std::terminate does
        {SIGPIPE,
         [](int) { // a write to a pipe nobody reads
             int fds[2];
             if (pipe(fds) == 0) {
                 close(fds[0]);
                 (void)!write(fds[1], "x", 1);
             }
         }},
    };
    for (const Case &c : cases) {
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (c.signal != 0)
                signal(c.signal, SIG_DFL); // not a sanitizer's own handler
            new KeyPoll(slave_);           // never destroyed
            c.end(c.signal);
            _exit(99); // the signal did not end the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.signal == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status)) << strsignal(c.signal) << " status " << status;
            EXPECT_EQ(WTERMSIG(status), c.signal) << strsignal(c.signal);
        }
        EXPECT_EQ(localFlags(), originalFlags()) << (c.signal ? strsignal(c.signal) : "exit");
    }
}

} // namespace
