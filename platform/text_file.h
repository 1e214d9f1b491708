// Text files as DOS writes them: lines end in CR LF or LF, the last line may
// have no end, and an editor may have left a Ctrl-Z (0x1A) as end-of-file mark.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vosk {

// Opens a regular file by host path with fopen's mode (a reading one). A
// directory, a FIFO or a device is no file to read: null at once, without
// waiting for a writer (errno EISDIR for a directory, else EINVAL).
std::FILE *openForReading(const std::string &hostPath, const char *mode);

// Reads a text file line by line. A CR directly before LF is dropped; any
// other CR is kept. Ctrl-Z bytes that run to the end of the file are not data.
class TextLineReader {
public:
    // Opens the file (by host path) for reading; check isOpen(). Only a
    // regular file opens.
    explicit TextLineReader(const std::string &hostPath);
    // Reads from an open stream, which stays the caller's.
    explicit TextLineReader(std::FILE *stream);
    ~TextLineReader();
    TextLineReader(const TextLineReader &) = delete;
    TextLineReader &operator=(const TextLineReader &) = delete;

    bool isOpen() const { return stream_ != nullptr; }
    // The next line without its end in line; false at the end of the file
    // (or on a read error, which failed() then tells).
    bool readLine(std::string &line);
    bool failed() const { return failed_; }

private:
    std::FILE *stream_;
    bool owned_;
    bool failed_ = false;
    char *buffer_ = nullptr; // getline's, grown as lines need
    size_t capacity_ = 0;
};

// Writes text followed by CR LF; false when the stream reports an error.
bool writeCrLfLine(std::FILE *stream, std::string_view text);

// The text with each '\n' turned into CR LF: the fitter's output files are
// built with '\n' and written with DOS line ends.
std::string withCrLf(std::string_view text);

} // namespace vosk
