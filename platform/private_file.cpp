/*
 * Makes a temporary file and records its name in a fixed table of static buffers, which the exit
 * routine and the signal handler walk to unlink what is left. The constructor picks a free slot,
 * creates the file, then fills the slot; the destructor unlinks the file and frees the slot.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vosk {

namespace {

// The names the signal handler removes; a slot is written before it counts.
constexpr int kSlots = 4;
char gNames[kSlots][4096];

void removeAll() {
    for (char *name : gNames)
        if (name[0] != '\0')
            unlink(name);
}

// The signal is blocked while its handler runs, so the raise takes effect on return, under the
// default action.
void removeAndDie(int sig) {
    removeAll();
    signal(sig, SIG_DFL);
    raise(sig);
}

void installCleanup() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(removeAll);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old = {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue; // started deaf to it: stay so
        struct sigaction act = {};
        act.sa_handler = removeAndDie;
        sigemptyset(&act.sa_mask);
        sigaction(sig, &act, nullptr);
    }
}

} // namespace

PrivateTempFile::PrivateTempFile(const char *stem) {
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    std::string pattern = dir + (dir.back() == '/' ? "" : "/") + stem + "XXXXXX";
    for (int i = 0; i < kSlots && slot_ < 0; ++i)
        if (gNames[i][0] == '\0')
            slot_ = i;
    if (slot_ < 0 || pattern.size() >= sizeof gNames[0])
        return;
    // mkstemp replaces the X's in place, so pattern then holds the real name.
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
        return;
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    name_ = pattern;
    std::strcpy(gNames[slot_], name_.c_str());
    installCleanup();
}

PrivateTempFile::~PrivateTempFile() {
    if (fd_ < 0)
        return;
    close(fd_);
    unlink(gNames[slot_]);
    // Cleared after the unlink, so a signal in between still finds the name.
    gNames[slot_][0] = '\0';
}

} // namespace vosk
