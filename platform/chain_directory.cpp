#include "platform/chain_directory.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <cstdlib>
#include <cstring>

namespace vosk {

namespace {

// The name the signal handler removes; written before the handlers go in.
char gFileName[4096];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[3];

void removeFile() {
    if (gFileName[0] != '\0')
        unlink(gFileName);
}

// Removes the file, then lets the signal do what it did before: the hand-off
// area's own clean-up, or the default end.
void removeAndPassOn(int sig) {
    removeFile();
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == sig)
            sigaction(sig, &gPrevious[i], nullptr);
    raise(sig);
}

void installCleanup() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(removeFile);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &gPrevious[i]);
        if (!(gPrevious[i].sa_flags & SA_SIGINFO) && gPrevious[i].sa_handler == SIG_IGN)
            continue; // started deaf to it: stay so
        struct sigaction act = {};
        act.sa_handler = removeAndPassOn;
        sigemptyset(&act.sa_mask);
        sigaction(kSignals[i], &act, nullptr);
    }
}

} // namespace

bool recordChainDirectory(std::string &failure) {
    const char *name = std::getenv(kWorkDirVariable);
    if (name == nullptr || *name == '\0')
        return true;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
        failure = std::string("cannot read the current directory: ") + std::strerror(errno);
        return false;
    }
    // Non-blocking, so a FIFO put in its place cannot hold the program up.
    int fd = open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    bool fits = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                (st.st_mode & 077) == 0;
    const size_t length = std::strlen(cwd);
    bool written = fits && ftruncate(fd, 0) == 0 && pwrite(fd, cwd, length, 0) == ssize_t(length);
    if (fd >= 0)
        close(fd);
    if (!written)
        failure = std::string("cannot record the working directory in '") + name + "'";
    return written;
}

ChainDirectory::ChainDirectory() {
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    std::string pattern = dir + (dir.back() == '/' ? "" : "/") + "vosk_workdir_XXXXXX";
    if (pattern.size() >= sizeof(gFileName))
        return;
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
        return;
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    name_ = pattern;
    std::strcpy(gFileName, name_.c_str());
    installCleanup();
    setenv(kWorkDirVariable, name_.c_str(), 1);
}

ChainDirectory::~ChainDirectory() {
    if (fd_ < 0)
        return;
    close(fd_);
    removeFile();
    gFileName[0] = '\0';
}

void ChainDirectory::clear() {
    if (fd_ >= 0)
        (void)!ftruncate(fd_, 0);
}

std::optional<std::string> ChainDirectory::recorded() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size <= 0 || st.st_size >= PATH_MAX)
        return std::nullopt;
    std::string text(size_t(st.st_size), '\0');
    if (pread(fd_, text.data(), text.size(), 0) != ssize_t(text.size()))
        return std::nullopt;
    if (text[0] != '/' || text.find('\0') != std::string::npos)
        return std::nullopt;
    return text;
}

} // namespace vosk
