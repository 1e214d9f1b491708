// Non-blocking keyboard poll for the keys that stop a long run: Esc and
// Ctrl+C. While armed, the terminal is in non-canonical, no-echo mode with
// signal keys off, so Ctrl+C arrives as byte 3 rather than as SIGINT. The
// terminal's settings come back when the poll is disarmed or destroyed, at
// exit, and before a signal ends the process: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, and the crashes SIGSEGV, SIGBUS, SIGFPE, SIGABRT and SIGPIPE.
#pragma once

#include <optional>
#include <string>

namespace vosk {

enum class Key { Escape, CtrlC };

class KeyPoll {
public:
    // Arms the poll on fd. When fd is not a terminal, or the process is not
    // in the terminal's foreground, the poll stays inert and reads nothing.
    explicit KeyPoll(int fd = 0);
    ~KeyPoll();
    KeyPoll(const KeyPoll &) = delete;
    KeyPoll &operator=(const KeyPoll &) = delete;

    // Reads the keys waiting, without blocking, until Esc or Ctrl+C; keys
    // after it stay waiting. Other keys, and the escape sequences of arrow
    // and function keys, are read and dropped. A lone Esc is told from a
    // sequence by waiting briefly for the bytes that would follow it.
    std::optional<Key> poll();

    // Give the terminal back (e.g. for a prompt) and take it again.
    void disarm();
    void arm();
    bool armed() const { return armed_; }

private:
    bool fillPending(int timeoutMs);
    std::optional<int> nextByte(int timeoutMs);
    void skipEscapeSequence(int introducer, int first);

    int fd_;
    bool armed_ = false;
    std::string pending_; // bytes read but not yet looked at
};

} // namespace vosk
