// The temporary is made with mkstemp in the target's directory, so the final
// rename stays on one file system and is atomic. Pending temporaries are kept
// in a small process-wide list that an exit handler empties.
#include "platform/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace vosk {

namespace {

std::mutex pendingMutex;
std::vector<std::string> *pendingFiles = nullptr;

void removePendingFiles() {
    std::lock_guard lock(pendingMutex);
    if (pendingFiles == nullptr)
        return;
    for (const std::string &name : *pendingFiles)
        ::unlink(name.c_str());
    pendingFiles->clear();
}

void addPending(const std::string &name) {
    std::lock_guard lock(pendingMutex);
    if (pendingFiles == nullptr) {
        pendingFiles = new std::vector<std::string>; // lives to the exit handler
        std::atexit(removePendingFiles);
    }
    pendingFiles->push_back(name);
}

void dropPending(const std::string &name) {
    std::lock_guard lock(pendingMutex);
    if (pendingFiles == nullptr)
        return;
    auto it = std::find(pendingFiles->begin(), pendingFiles->end(), name);
    if (it != pendingFiles->end())
        pendingFiles->erase(it);
}

// The permissions a newly created file gets from the umask (mkstemp makes 0600).
mode_t defaultFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void removePendingOutputFiles() {
    removePendingFiles();
}

WholeFileWriter::WholeFileWriter(std::string hostPath) : target_(std::move(hostPath)) {
    if (target_.empty() || target_.back() == '/')
        return;
    std::string pattern = target_ + ".XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return;
    temporary_ = pattern;
    addPending(temporary_);
    ::fchmod(fd, defaultFileMode());
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        ::close(fd);
        discard();
    }
}

WholeFileWriter::~WholeFileWriter() {
    discard();
}

void WholeFileWriter::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        dropPending(temporary_);
        temporary_.clear();
    }
}

bool WholeFileWriter::commit() {
    if (stream_ == nullptr)
        return false;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    if (ok && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
        dropPending(temporary_);
        temporary_.clear();
        return true;
    }
    discard();
    return false;
}

bool writeWholeFile(const std::string &hostPath, std::string_view content) {
    WholeFileWriter writer(hostPath);
    if (!writer.isOpen())
        return false;
    if (!content.empty() && std::fwrite(content.data(), 1, content.size(), writer.stream()) != content.size())
        return false;
    return writer.commit();
}

void removeStaleTarget(const std::string &hostPath) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(hostPath, ignored))
        std::filesystem::remove(hostPath, ignored);
}

} // namespace vosk
