#include "platform/handoff_area.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vosk {

namespace {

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

HandoffArea::HandoffArea() : file_("vosk_handoff_"), fd_(file_.fd()) {
    if (fd_ < 0)
        return;
    restoreSize();
    setenv(kHandoffVariable, file_.name().c_str(), 1);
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
