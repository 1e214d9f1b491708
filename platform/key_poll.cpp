// The keyboard poll. One terminal at a time is armed for the whole process;
// its saved settings live in a process-wide record so that the exit routine
// and the signal handlers can put them back whatever ends the program.
#include "platform/key_poll.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace vosk {

namespace {

constexpr int kEsc = 27;
constexpr int kCtrlC = 3;
constexpr int kSequenceWaitMs = 30; // a terminal sends a key's sequence in one burst

// Every signal whose default action ends the process and that a run can
// meet: the ones sent to stop it, and a crash (a fault, std::terminate's
// abort, a write to a closed pipe) while the keys are armed.
constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGPIPE};
constexpr int kSignalCount = sizeof(kRestoredSignals) / sizeof(kRestoredSignals[0]);

struct ArmedTerminal {
    volatile sig_atomic_t active = 0; // the terminal is in our mode
    int fd = -1;
    int users = 0; // KeyPoll objects armed on fd
    termios saved{};
    struct sigaction previous[kSignalCount] {};
    bool handled[kSignalCount]{};
};

ArmedTerminal g_terminal;

void restoreTerminal() {
    if (g_terminal.active) {
        g_terminal.active = 0;
        tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.saved);
    }
}

// Puts the terminal back, then lets the signal do what it would have done.
// Only async-signal-safe calls: tcsetattr from the saved copy, sigaction,
// raise. The signal is blocked while this runs, so the raise takes effect
// on return, under the action put back; a fault retried on return meets
// that action too. Either way the process ends of the same signal.
void onFatalSignal(int sig) {
    restoreTerminal();
    for (int i = 0; i < kSignalCount; ++i) {
        if (kRestoredSignals[i] == sig)
            sigaction(sig, &g_terminal.previous[i], nullptr);
    }
    raise(sig);
}

void installSignalHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        int sig = kRestoredSignals[i];
        g_terminal.handled[i] = false;
        if (sigaction(sig, nullptr, &g_terminal.previous[i]) != 0)
            continue;
        // A signal the process ignores (nohup) stays ignored.
        if (!(g_terminal.previous[i].sa_flags & SA_SIGINFO) && g_terminal.previous[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction ours {};
        ours.sa_handler = onFatalSignal;
        sigemptyset(&ours.sa_mask);
        g_terminal.handled[i] = sigaction(sig, &ours, nullptr) == 0;
    }
}

void removeSignalHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (g_terminal.handled[i])
            sigaction(kRestoredSignals[i], &g_terminal.previous[i], nullptr);
        g_terminal.handled[i] = false;
    }
}

// A process outside the terminal's foreground would be stopped by changing
// or reading it; a terminal that is not ours to control (tcgetpgrp fails)
// can be used freely.
bool mayUseTerminal(int fd) {
    if (!isatty(fd))
        return false;
    pid_t foreground = tcgetpgrp(fd);
    return foreground < 0 || foreground == getpgrp();
}

} // namespace

KeyPoll::KeyPoll(int fd) : fd_(fd) {
    arm();
}

KeyPoll::~KeyPoll() {
    disarm();
}

void KeyPoll::arm() {
    if (armed_ || !mayUseTerminal(fd_))
        return;
    if (g_terminal.users > 0) {
        if (g_terminal.fd != fd_)
            return; // another terminal is armed already
        ++g_terminal.users;
        armed_ = true;
        return;
    }
    termios saved;
    if (tcgetattr(fd_, &saved) != 0)
        return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;

    static bool exitHookSet = false;
    if (!exitHookSet)
        exitHookSet = std::atexit(restoreTerminal) == 0;
    g_terminal.fd = fd_;
    g_terminal.saved = saved;
    installSignalHandlers();
    g_terminal.active = 1;
    if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
        g_terminal.active = 0;
        removeSignalHandlers();
        return;
    }
    g_terminal.users = 1;
    armed_ = true;
}

void KeyPoll::disarm() {
    if (!armed_)
        return;
    armed_ = false;
    pending_.clear();
    if (--g_terminal.users > 0)
        return;
    restoreTerminal();
    removeSignalHandlers();
}

bool KeyPoll::fillPending(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        return false;
    char buffer[64];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<int> KeyPoll::nextByte(int timeoutMs) {
    if (pending_.empty() && !fillPending(timeoutMs))
        return std::nullopt;
    int byte = static_cast<unsigned char>(pending_.front());
    pending_.erase(0, 1);
    return byte;
}

// Drops the rest of an escape sequence: after "ESC O" one byte; after
// "ESC [" parameter and intermediate bytes up to a final byte, or one more
// byte after "ESC [ [" (the Linux console's F1 to F5). A control byte inside
// ends the sequence and is kept, so a Ctrl+C typed at that moment counts.
void KeyPoll::skipEscapeSequence(int introducer, int first) {
    if (introducer == 'O')
        return;
    if (first == '[') {
        nextByte(kSequenceWaitMs);
        return;
    }
    std::optional<int> byte = first;
    while (byte && *byte >= 0x20 && *byte <= 0x3F)
        byte = nextByte(kSequenceWaitMs);
    if (byte && (*byte < 0x20 || *byte > 0x7E))
        pending_.insert(pending_.begin(), static_cast<char>(*byte));
}

std::optional<Key> KeyPoll::poll() {
    if (!armed_)
        return std::nullopt;
    while (std::optional<int> byte = nextByte(0)) {
        if (*byte == kCtrlC)
            return Key::CtrlC;
        if (*byte != kEsc)
            continue;
        std::optional<int> next = nextByte(kSequenceWaitMs);
        if (!next)
            return Key::Escape;
        if (*next != '[' && *next != 'O') {
            pending_.insert(pending_.begin(), static_cast<char>(*next));
            return Key::Escape;
        }
        std::optional<int> first = nextByte(kSequenceWaitMs);
        if (!first)
            return Key::Escape; // "ESC [" alone is Alt+[, so Esc was pressed
        if (*first < 0x20 || *first > 0x7E) {
            pending_.insert(pending_.begin(), static_cast<char>(*first));
            return Key::Escape;
        }
        skipEscapeSequence(*next, *first);
    }
    return std::nullopt;
}

} // namespace vosk
