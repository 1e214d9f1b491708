#include "platform/handoff_area.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vosk {

namespace {

// The name the signal handler removes; written before the handlers go in.
char gAreaName[4096];

void removeArea() {
    if (gAreaName[0] != '\0')
        unlink(gAreaName);
}

void removeAndDie(int sig) {
    removeArea();
    signal(sig, SIG_DFL);
    raise(sig);
}

void installCleanup() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(removeArea);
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

// A regular file of this user with mode 0600 and the area's size; a mapping
// beyond the end of a shorter file would fault on access.
bool isLauncherArea(const struct stat &st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == 0600 &&
           st.st_size == off_t(sizeof(ChainHandoff));
}

} // namespace

bool chainHandoffNamed() {
    const char *name = std::getenv(kHandoffVariable);
    return name != nullptr && *name != '\0';
}

ChainHandoff *getChainHandoff() {
    // One mapping per process, made again only when the variable names
    // another file (tests run several chains in one process).
    static ChainHandoff *mapped = nullptr;
    static std::string mappedName;
    if (!chainHandoffNamed())
        return nullptr;
    const char *name = std::getenv(kHandoffVariable);
    if (mapped != nullptr && mappedName == name)
        return mapped;
    if (mapped != nullptr) {
        munmap(mapped, sizeof(ChainHandoff));
        mapped = nullptr;
    }
    // Only what a launcher makes is taken: any other file the variable
    // names would be overwritten with the hand-off text. O_NONBLOCK: a FIFO
    // must not hold the open.
    int fd = open(name, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !isLauncherArea(st)) {
        close(fd);
        return nullptr;
    }
    void *p = mmap(nullptr, sizeof(ChainHandoff), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    mapped = static_cast<ChainHandoff *>(p);
    mappedName = name;
    return mapped;
}

HandoffArea::HandoffArea() {
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    std::string pattern = dir + (dir.back() == '/' ? "" : "/") + "vosk_handoff_XXXXXX";
    if (pattern.size() >= sizeof(gAreaName))
        return;
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
        return;
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    name_ = pattern;
    std::strcpy(gAreaName, name_.c_str());
    installCleanup();
    restoreSize();
    setenv(kHandoffVariable, name_.c_str(), 1);
}

HandoffArea::~HandoffArea() {
    if (fd_ < 0)
        return;
    close(fd_);
    removeArea();
    gAreaName[0] = '\0';
}

void HandoffArea::restoreSize() {
    struct stat st;
    if (fstat(fd_, &st) == 0 && st.st_size != off_t(sizeof(ChainHandoff)))
        (void)!ftruncate(fd_, sizeof(ChainHandoff));
}

void HandoffArea::clearPath() {
    restoreSize();
    const char zero = 0;
    (void)!pwrite(fd_, &zero, 1, 0);
}

ChainHandoff HandoffArea::read() {
    ChainHandoff area;
    std::memset(&area, 0, sizeof area);
    struct stat st;
    if (fstat(fd_, &st) == 0) {
        size_t have = st.st_size < off_t(sizeof area) ? size_t(st.st_size) : sizeof area;
        ssize_t got = have > 0 ? pread(fd_, &area, have, 0) : 0;
        if (got < 0)
            std::memset(&area, 0, sizeof area);
    }
    restoreSize();
    area.path[sizeof area.path - 1] = '\0';
    area.tail[sizeof area.tail - 1] = '\0';
    return area;
}

} // namespace vosk
