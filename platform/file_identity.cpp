/*
 * Compares the device and inode behind a name and a descriptor; a failed lookup means false.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace vosk {

bool namesOpenFile(const std::string &hostPath, int fd) {
    struct stat named, open;
    return ::stat(hostPath.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

} // namespace vosk
