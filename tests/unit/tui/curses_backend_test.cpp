// The terminal back end against a pseudo terminal: the terminal's key
// sequences give the kit's codes, and the screen model arrives as text.
#include "platform/tui/curses_backend.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "platform/tui/keys.h"

using namespace vosk::tui;

namespace {

// A pseudo terminal whose output a thread collects, so the back end never
// blocks on a full buffer.
class Pty {
public:
    // If openpty fails, both streams stay null and ok() is false, so a test has to check ok()
    // before it uses them.
    Pty() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            return;
        // Each stream gets its own copy of the descriptor, because fclose closes what it was given
        // and the destructor closes slave_ separately.
        in_ = fdopen(dup(slave_), "r");
        out_ = fdopen(dup(slave_), "w");
        reader_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                // The 20 ms limit lets the loop look at stop_ even when no output comes; a plain
                // blocking read could keep the destructor waiting in join.
                if (::poll(&p, 1, 20) == 1 && (p.revents & POLLIN)) {
                    ssize_t n = read(master_, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    std::lock_guard lock(mutex_);
                    output_.append(buffer, size_t(n));
                }
            }
        });
    }
    // The reader is joined first, since it polls master_ and appends to output_; closing or
    // destroying those under a running thread would break it.
    ~Pty() {
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        if (in_)
            fclose(in_);
        if (out_)
            fclose(out_);
        close(master_);
        close(slave_);
    }
    bool ok() const { return in_ && out_; }
    std::FILE *in() { return in_; }
    std::FILE *out() { return out_; }
    // Bytes written to the master side arrive at the slave as if typed on a keyboard. A failed
    // ASSERT returns from this function only, not from the calling test.
    void type(const std::string &bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }
    // The output once it holds marker and has not grown for 100 ms (at most
    // 3 s): the reader thread takes the bytes as they come, so text drawn after
    // the marker may still be on its way when the marker shows.
    std::string settledOutput(const std::string &marker) {
        std::string last;
        int quiet = 0;
        for (int i = 0; i < 300 && quiet < 10; ++i) {
            usleep(10000);
            std::string now = output();
            // Growth or a missing marker sets the count back to 0. If the output last grows in
            // round 7 with the marker in it, rounds 8 to 17 count 1 to 10 and the loop ends. When
            // time runs out the text comes back without the marker, so callers check for it
            // themselves.
            quiet = (now == last && now.find(marker) != std::string::npos) ? quiet + 1 : 0;
            last = std::move(now);
        }
        return last;
    }

private:
    int master_ = -1, slave_ = -1;
    std::FILE *in_ = nullptr, *out_ = nullptr;
    // Started in the constructor body and not in an initializer, because the thread uses the
    // members declared below, which are initialized later.
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string output_;
};

// One key press: the name appears only in failure messages, the bytes are what the terminal sends,
// and the code is what readKey must return.
struct KeyCase {
    const char *name;
    std::string bytes;
    int code;
};

// All cases share one back end and run in order, so bytes that one case leaves unread show up as a
// wrong code in the next. The Pty is declared first and so outlives the back end that uses its
// streams.
void expectKeys(const char *term, const std::vector<KeyCase> &cases) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    CursesBackend backend(pty.in(), pty.out(), term);
    ASSERT_TRUE(backend.ok()) << term;
    for (const KeyCase &c : cases) {
        // The next case is typed only after readKey has returned. That is why the lone Esc is read
        // with nothing behind it, and the "b" after it must come as a plain letter.
        pty.type(c.bytes);
        EXPECT_EQ(backend.readKey(), c.code) << term << " " << c.name;
    }
}

TEST(CursesBackend, XtermKeysGiveTheKitCodes) {
    // The e acute and euro cases send UTF-8: the two bytes C3 A9 must come back as the single
    // CP437 code 0x82, while the euro sign has no CP437 code and gives kOther.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    expectKeys("xterm", {
                            {"a", "a", 'a'},
                            {"Enter", "\r", key::kEnter},
                            {"Tab", "\t", key::kTab},
                            {"Backspace", "\x7f", key::kBackspace},
                            {"Ctrl+H", "\x08", key::kBackspace},
                            {"Ctrl+C", "\x03", key::kCtrlC},
                            {"F1", "\033OP", key::kF1},
                            {"F2", "\033OQ", key::kF2},
                            {"F3", "\033OR", key::kF3},
                            {"F4", "\033OS", key::kF4},
                            {"F5", "\033[15~", key::kF5},
                            {"F6", "\033[17~", key::kF6},
                            {"F7", "\033[18~", key::kF7},
                            {"F8", "\033[19~", key::kF8},
                            {"F9", "\033[20~", key::kF9},
                            {"F10", "\033[21~", key::kF10},
                            {"Home", "\033OH", key::kHome},
                            {"Up", "\033OA", key::kUp},
                            {"PgUp", "\033[5~", key::kPgUp},
                            {"Left", "\033OD", key::kLeft},
                            {"Right", "\033OC", key::kRight},
                            {"End", "\033OF", key::kEnd},
                            {"Down", "\033OB", key::kDown},
                            {"PgDn", "\033[6~", key::kPgDn},
                            {"Ins", "\033[2~", key::kIns},
                            {"Del", "\033[3~", key::kDel},
                            {"Shift+Tab", "\033[Z", key::kShiftTab},
                            {"Ctrl+End", "\033[1;5F", key::kCtrlEnd},
                            {"Ctrl+PgDn", "\033[6;5~", key::kCtrlPgDn},
                            {"Ctrl+Home", "\033[1;5H", key::kCtrlHome},
                            {"Ctrl+PgUp", "\033[5;5~", key::kCtrlPgUp},
                            {"F12 (no code)", "\033[24~", key::kOther},
                            {"e acute", "\xC3\xA9", 0x82},
                            {"euro (not in CP437)", "\xE2\x82\xAC", key::kOther},
                            {"lone Esc", "\033", key::kEsc},
                            {"after Esc", "b", 'b'},
                        });
}

// A terminal type without the extended Ctrl names still reads the xterm
// sequences that terminal emulators send for them.
TEST(CursesBackend, ControlKeysWhereTerminfoLacksThem) {
    // Home and End differ from the xterm list too: here they are ESC [1~ and ESC [4~ instead of
    // ESC OH and ESC OF.
    expectKeys("screen", {
                             {"Ctrl+End", "\033[1;5F", key::kCtrlEnd},
                             {"Ctrl+Home", "\033[1;5H", key::kCtrlHome},
                             {"Ctrl+PgUp", "\033[5;5~", key::kCtrlPgUp},
                             {"Ctrl+PgDn", "\033[6;5~", key::kCtrlPgDn},
                             {"Home", "\033[1~", key::kHome},
                             {"End", "\033[4~", key::kEnd},
                         });
}

TEST(CursesBackend, DrawsBoxCharactersAsUnicodeOrLineCharacters) {
    for (bool utf8 : {true, false}) {
        std::setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
        Pty pty;
        ASSERT_TRUE(pty.ok());
        {
            // The inner block destroys the back end before the output is examined, while the
            // pseudo terminal is still open to take its last bytes.
            CursesBackend backend(pty.in(), pty.out(), "xterm");
            ASSERT_TRUE(backend.ok());
            EXPECT_EQ(backend.utf8(), utf8);
            Screen s;
            Window w(WindowSpec(0, 0, 3, 10, Border::Double, 0x1F, "KEYS"));
            w.show(s);
            // 0x18 and 0x19 are the up and down arrows in CP437, which a UTF-8 terminal must
            // receive as the Unicode arrows looked for below.
            w.write(0, 0, "\x18\x19");
            backend.present(s);
        }
        std::string out = pty.settledOutput("KEYS");
        EXPECT_NE(out.find("KEYS"), std::string::npos);
        // Comparing with utf8 tests both directions: the Unicode corner must be there in the UTF-8
        // round and must be absent in the C round.
        EXPECT_EQ(out.find("╔") != std::string::npos, utf8);
        EXPECT_EQ(out.find("↑↓") != std::string::npos, utf8);
    }
    // The locale belongs to the whole process, so it is set back for the tests that run after this
    // one.
    std::setlocale(LC_CTYPE, "C");
}

} // namespace

namespace {

// A program ended by SIGTERM or SIGHUP leaves the terminal as it found it.
TEST(CursesBackend, EndSignalsGiveTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP}) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        tcgetattr(slave, &before);
        // The child sends one byte through this pipe once its back end is built, so the parent
        // neither reads the terminal modes nor sends the signal too early.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            std::FILE *in = fdopen(dup(slave), "r");
            std::FILE *out = fdopen(dup(slave), "w");
            CursesBackend backend(in, out, "xterm");
            ssize_t n = write(ready[1], "r", 1);
            (void)n;
            // The child must never return into the test runner; it waits here until the signal
            // ends it.
            for (;;)
                pause();
        }
        close(ready[1]); // a child that dies before it is ready ends the read, not the test run
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        termios during{};
        tcgetattr(slave, &during);
        // Shows that the back end really changed the mode; without this the comparison at the end
        // would also pass if nothing had been touched.
        EXPECT_FALSE(during.c_lflag & ICANON);
        // Drain what curses wrote so far, so the child never blocks on output.
        pollfd p{master, POLLIN, 0};
        char buffer[4096];
        while (::poll(&p, 1, 50) == 1 && read(master, buffer, sizeof buffer) > 0) {
        }
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        // The child must die of the signal itself. A handler that restored the terminal and then
        // called exit would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        termios after{};
        // The parent still holds the slave open, so it can read the modes the child left behind.
        tcgetattr(slave, &after);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG)) << sig;
        close(ready[0]);
        close(master);
        close(slave);
    }
}

} // namespace
