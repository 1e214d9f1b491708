// One file under several names: the same device and inode, whatever the
// spelling, the letter case or the links of the names.
#pragma once

#include <string>

namespace vosk {

// True when hostPath (links followed) names the file open as fd.
bool namesOpenFile(const std::string &hostPath, int fd);

} // namespace vosk
