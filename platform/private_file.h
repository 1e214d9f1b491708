// A file of the process's own in the temporary directory ($TMPDIR when it is
// an absolute path, else /tmp), for the files the launcher shares with the
// programs of its chain: made by mkstemp (mode 0600, under a name no other
// process chose), closed on exec, and removed when the object goes, at exit,
// and before SIGINT, SIGTERM or SIGHUP end the process (a signal the process
// was started deaf to stays ignored).
#pragma once

#include <string>

namespace vosk {

class PrivateTempFile {
public:
    // stem: the start of the name ("vosk_handoff_"); six characters follow.
    explicit PrivateTempFile(const char *stem);
    ~PrivateTempFile();
    PrivateTempFile(const PrivateTempFile &) = delete;
    PrivateTempFile &operator=(const PrivateTempFile &) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string &name() const { return name_; }

private:
    int fd_ = -1;
    int slot_ = -1;
    std::string name_;
};

} // namespace vosk
