#include "platform/text_file.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vosk {

std::FILE *openForReading(const std::string &hostPath, const char *mode) {
    // Opened without blocking, so a FIFO without a writer (or a device) is
    // refused at once instead of holding the run in open.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = known && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE *f = ::fdopen(fd, mode);
    if (f == nullptr)
        ::close(fd);
    return f;
}

namespace {
constexpr int kCtrlZ = 0x1A;
}

TextLineReader::TextLineReader(const std::string &hostPath) : stream_(openForReading(hostPath, "rb")), owned_(true) {}

TextLineReader::TextLineReader(std::FILE *stream) : stream_(stream), owned_(false) {}

TextLineReader::~TextLineReader() {
    if (owned_ && stream_ != nullptr)
        std::fclose(stream_);
    std::free(buffer_);
}

bool TextLineReader::readLine(std::string &line) {
    line.clear();
    if (stream_ == nullptr)
        return false;
    const ssize_t n = ::getline(&buffer_, &capacity_, stream_);
    if (std::ferror(stream_)) {
        failed_ = true;
        return false;
    }
    if (n <= 0)
        return false;
    size_t length = size_t(n);
    if (buffer_[length - 1] == '\n') {
        --length;
        if (length > 0 && buffer_[length - 1] == '\r')
            --length;
        line.assign(buffer_, length);
        return true;
    }
    // The last line: only a run of Ctrl-Z that reaches the end of the file is
    // the end-of-file mark; elsewhere the bytes are data.
    while (length > 0 && buffer_[length - 1] == kCtrlZ)
        --length;
    line.assign(buffer_, length);
    return length > 0;
}

bool writeCrLfLine(std::FILE *stream, std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        return false;
    return std::fputs("\r\n", stream) != EOF;
}

std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        out.append(text.substr(start, nl - start));
        out += "\r\n";
    }
    out.append(text.substr(start));
    return out;
}

} // namespace vosk
