// The current directory of a chain of programs. On DOS every program of a
// chain works in one current directory: the directory the menu shell changes
// to holds for the runner, for the tools it runs and for the menu shell
// started again. Here each program is a process of its own, so the launcher
// keeps a small file beside the hand-off area (mode 0600, in the temporary
// directory, named to every child in VOSK_WORKDIR): a program that names its
// successor writes its current directory into it, and the launcher starts
// the successor in that directory.
#pragma once

#include "platform/private_file.h"

#include <optional>
#include <string>

namespace vosk {

inline constexpr const char *kWorkDirVariable = "VOSK_WORKDIR";

// The child's side: writes the current directory into the file VOSK_WORKDIR
// names. True when it was written or when no file is named (a program run on
// its own); false, with the reason, when the file is not a regular file of
// this user that only the user may read and write, or cannot be written.
bool recordChainDirectory(std::string &failure);

// The launcher's side: creates the file and names it in the environment;
// removes it when destroyed, at exit, and before SIGINT, SIGTERM or SIGHUP
// end the process.
class ChainDirectory {
public:
    ChainDirectory();

    bool ok() const { return fd_ >= 0; }
    const std::string &name() const { return file_.name(); }

    // Empties the file before a child starts, so a child that records
    // nothing leaves the directory as it was.
    void clear();
    // The absolute directory the last child recorded; none when it recorded
    // nothing or something that is no absolute path.
    std::optional<std::string> recorded() const;

private:
    PrivateTempFile file_;
    int fd_ = -1;
};

} // namespace vosk
