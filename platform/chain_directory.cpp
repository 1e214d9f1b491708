/*
 * A child process writes its current directory into a file found through an environment variable,
 * and the launcher that owns the file reads it back. The variable is set by the ChainDirectory
 * constructor, so the object has to exist before the child starts and inherits the environment.
 * Both sides give explicit offsets, so neither depends on a file position.
 */
#include "platform/chain_directory.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vosk {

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
    // The checks look at the open descriptor, not at the name, so the file checked is the file
    // written. Truncation waits until they pass, hence no O_TRUNC above.
    struct stat st;
    bool fits =
        fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    const size_t length = std::strlen(cwd);
    bool written = fits && ftruncate(fd, 0) == 0 && pwrite(fd, cwd, length, 0) == ssize_t(length);
    if (fd >= 0)
        close(fd);
    if (!written)
        failure = std::string("cannot record the working directory in '") + name + "'";
    return written;
}

ChainDirectory::ChainDirectory() : file_("vosk_workdir_"), fd_(file_.fd()) {
    if (fd_ >= 0)
        setenv(kWorkDirVariable, file_.name().c_str(), 1);
}

void ChainDirectory::clear() {
    if (fd_ >= 0)
        (void)!ftruncate(fd_, 0);
}

std::optional<std::string> ChainDirectory::recorded() const {
    struct stat st;
    // getcwd's buffer includes the final null, so a record has at most PATH_MAX - 1 bytes.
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
