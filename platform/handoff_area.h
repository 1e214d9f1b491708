// The hand-off area of a chain of programs: 256 bytes that every program one
// launcher run starts can read and write. The launcher creates it as a file
// of its own (mode 0600, in the temporary directory) and names it to every
// child in the environment variable VOSK_HANDOFF; a child maps it shared.
#pragma once

#include "platform/private_file.h"

#include <string>

namespace vosk {

// The area's layout: the next program's path and its argument tail, each
// NUL-terminated. A path of "<end>" ends the chain.
struct ChainHandoff {
    char path[128];
    char tail[128];
};
static_assert(sizeof(ChainHandoff) == 256);

inline constexpr const char *kHandoffVariable = "VOSK_HANDOFF";

// True when this process was started with a hand-off area named.
bool chainHandoffNamed();

// The area named by VOSK_HANDOFF, mapped shared (once per process), or null
// when none is named or it cannot be opened and mapped. Only a launcher's
// area is taken: a regular file (no symbolic link) of this user, mode 0600,
// of exactly 256 bytes.
ChainHandoff *getChainHandoff();

// The launcher's side: creates the area and names it in the environment;
// removes it when destroyed, at exit, and before SIGINT, SIGTERM or SIGHUP
// end the process. Reads and writes go through the file, not a mapping, and
// check its size first, so a child that shortened it cannot crash the
// launcher: missing bytes read as zeros and the file is made whole again.
class HandoffArea {
public:
    HandoffArea();
    HandoffArea(const HandoffArea &) = delete;
    HandoffArea &operator=(const HandoffArea &) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string &name() const { return file_.name(); }

    // Clears byte 0, so a child that names no successor is noticed.
    void clearPath();
    ChainHandoff read();

private:
    void restoreSize();

    PrivateTempFile file_;
    int fd_ = -1;
};

} // namespace vosk
