// Output files written whole: the text goes into a temporary file beside the
// target, which is renamed over the target only once everything is written.
// A failed or abandoned write leaves the old file as it was and removes the
// temporary, also when the program ends through exit() before committing, or
// by SIGINT, SIGTERM or SIGHUP: the handlers (put in at the first temporary,
// after whatever handlers the process had, which still run) remove every
// pending temporary and let the signal end the process as it would have.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vosk {

class WholeFileWriter {
public:
    // Creates the temporary beside hostPath; check isOpen().
    explicit WholeFileWriter(std::string hostPath);
    // Removes the temporary unless commit() succeeded.
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    bool isOpen() const { return stream_ != nullptr; }
    // The stream to write to; null when the temporary could not be made.
    std::FILE *stream() const { return stream_; }
    // Flushes and closes the temporary and renames it over the target. False
    // (temporary removed, target untouched) when any write, the close or the
    // rename failed.
    bool commit();

private:
    void discard();

    std::string target_;
    std::string temporary_;
    std::FILE *stream_ = nullptr;
};

// Removes every pending temporary at once: for a way out that skips the exit
// handlers (the allocator's trap ends with _exit). Allocates nothing.
void removePendingOutputFiles();

// Writes content as the whole of hostPath through a WholeFileWriter.
bool writeWholeFile(const std::string &hostPath, std::string_view content);

// After a write of hostPath failed: removes an older file of that name (a
// directory stays), so that no stale file is taken for this run's.
void removeStaleTarget(const std::string &hostPath);

} // namespace vosk
