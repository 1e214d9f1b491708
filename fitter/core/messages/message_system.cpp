// The message system's object, its logs and the fatal stop. Until the final
// log is attached, messages go to "voskan.log" in the working directory;
// attaching copies that file into the final log and deletes it, so messages
// keep their order and none is lost.

#include "fitter/core/messages/msgsys.h"

#include "platform/dos_path.h"
#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vosk {

namespace {

const char *const kTemporaryLogName = "voskan.log";

bool isStandardStream(std::FILE *f) {
    return f == stdout || f == stderr;
}

} // namespace

MsgSys::MsgSys(std::FILE *log) : log_(log), attached_(log != nullptr) {}

// The log is closed last, at the process's exit: a log that cannot be
// completed still fails the run.
MsgSys::~MsgSys() {
    closing_ = true;
    releaseLog();
    if (msgFile_)
        std::fclose(msgFile_);
    std::FILE *log = log_;
    log_ = nullptr;
    if (!log)
        return;
    const bool failed = isStandardStream(log) ? std::fflush(log) != 0 || std::ferror(log) : std::fclose(log) != 0;
    if (failed) {
        const int error = errno;
        log_ = log == stdout ? stdout : nullptr; // names standard output in the report
        logWriteFailed(error);
    }
}

void MsgSys::checkLog() {
    if (log_ && std::ferror(log_))
        logWriteFailed(errno);
}

// A log that cannot be written cannot carry its own failure, so it goes to
// standard error and the run ends as a failed one.
void MsgSys::logWriteFailed(int error) {
    std::FILE *log = log_;
    log_ = nullptr;
    const std::string name = !logName_.empty() ? logName_ : log == stdout ? "standard output" : "the log";
    std::fprintf(stderr, "Write error on logfile %s%s%s. Run aborted.\n", name.c_str(), error ? ": " : "",
                 error ? std::strerror(error) : "");
    std::fflush(stderr);
    if (closing_ || log == stderr)
        std::_Exit(2);
    std::exit(2);
}

bool MsgSys::openTemporaryLog() {
    std::string dir = tempDir_;
    if (dir.empty()) {
        std::error_code ec;
        dir = std::filesystem::current_path(ec).string();
    }
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    const std::string path = dir + kTemporaryLogName;
    if (std::FILE *f = std::fopen(path.c_str(), "w+")) {
        log_ = f;
        tempLogPath_ = path;
        logName_ = path;
        return true;
    }
    // Without a temporary log nothing issued before the attach would be
    // seen: standard error takes its place, and the failure that led here is
    // written after built-in 7 instead of being lost.
    log_ = stderr;
    logName_ = "standard error";
    builtin(7).putString(path).putString(requestedLog_.empty() ? "standard output" : requestedLog_).closeMessage();
    return true;
}

int MsgSys::openLogFile(const char *name) {
    const int result = holdLogFile(name);
    if (result == 0)
        releaseLog();
    return result;
}

namespace {

// The log file opened for writing as it is: made when it does not exist,
// never emptied here.
std::FILE *openWithoutEmptying(const std::string &host, bool &created) {
    created = false;
    int fd = ::open(host.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0)
        return nullptr;
    std::FILE *f = ::fdopen(fd, "w"); // fdopen empties nothing
    if (f == nullptr) {
        ::close(fd);
        if (created)
            ::unlink(host.c_str());
    }
    return f;
}

} // namespace

int MsgSys::holdLogFile(const char *name) {
    if (attached_) {
        builtin(5).endMessage();
        return -1;
    }
    std::FILE *f = stdout;
    std::FILE *target = stdout;
    std::string fileName = "standard output";
    if (name) {
        fileName = name;
        const std::string host = dosToHostPath(name).value_or(std::string());
        bool created = false;
        f = host.empty() ? nullptr : openWithoutEmptying(host, created);
        if (!f) {
            builtin(6).putText(name).endMessage();
            return 1;
        }
        held_ = open_memstream(&heldText_, &heldSize_);
        if (!held_) {
            std::fclose(f);
            if (created)
                ::unlink(host.c_str());
            builtin(4).endMessage();
            return 1;
        }
        heldLog_ = f;
        heldLogPath_ = host;
        heldLogCreated_ = created;
        target = held_;
    }
    if (!tempLogPath_.empty() && log_) {
        std::fflush(log_);
        std::rewind(log_);
        for (int c; (c = std::fgetc(log_)) != EOF;)
            std::fputc(c, target);
        // A log named like the temporary log is that file: it stays.
        const bool same = f != stdout && namesOpenFile(tempLogPath_, fileno(f));
        std::fclose(log_);
        if (!same)
            std::remove(tempLogPath_.c_str());
        tempLogPath_.clear();
    }
    log_ = target;
    logName_ = fileName;
    attached_ = true;
    if (std::fflush(target) != 0)
        logWriteFailed(errno);
    checkLog();
    return 0;
}

bool MsgSys::heldLogIs(const std::string &hostPath) const {
    return heldLog_ != nullptr && namesOpenFile(hostPath, fileno(heldLog_));
}

void MsgSys::releaseLog() {
    if (!held_)
        return;
    std::fflush(held_);
    std::FILE *f = heldLog_;
    heldLog_ = nullptr;
    // Only now is an older log emptied: every file the run reads is known
    // by now, and none of them is this one.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode))
        (void)!ftruncate(fileno(f), 0);
    const bool written = heldSize_ == 0 || std::fwrite(heldText_, 1, heldSize_, f) == heldSize_;
    freeHold();
    log_ = f;
    if (!written || std::fflush(f) != 0)
        logWriteFailed(errno);
    checkLog();
}

void MsgSys::refuseHeldLog() {
    if (!held_)
        return;
    std::fflush(held_);
    if (heldSize_ != 0)
        std::fwrite(heldText_, 1, heldSize_, stdout);
    freeHold();
    std::fclose(heldLog_);
    heldLog_ = nullptr;
    if (heldLogCreated_)
        ::unlink(heldLogPath_.c_str());
    log_ = stdout;
    logName_ = "standard output";
    std::fflush(stdout);
}

void MsgSys::freeHold() {
    std::fclose(held_);
    held_ = nullptr;
    std::free(heldText_);
    heldText_ = nullptr;
    heldSize_ = 0;
}

MsgSys &MsgSys::logText(const char *text) {
    flushAll();
    // Raw lines written before any message would otherwise have no log.
    if (!log_ && !openTemporaryLog())
        return *this;
    if (std::fputs(text ? text : "", log_) == EOF)
        logWriteFailed(errno);
    return *this;
}

void MsgSys::fatalExit(int16_t status, int16_t code) {
    if (fatalInProgress_)
        return;
    fatalInProgress_ = true;
    if (hook_ && hook_(status, code) == 0) {
        fatalInProgress_ = false;
        return;
    }
    flushAll();
    std::fprintf(stderr, "Abnormal program termination; status %d, code %d\n", status, code);
    std::exit(code);
}

namespace {

MsgSys *installed = nullptr;

} // namespace

MsgSys &msgSys() {
    if (installed)
        return *installed;
    static MsgSys processWide; // no log until the first message or the attach
    return processWide;
}

ScopedMsgSys::ScopedMsgSys(MsgSys &m) : previous_(installed) {
    installed = &m;
}

ScopedMsgSys::~ScopedMsgSys() {
    installed = previous_;
}

int internalError() {
    msgSys().msg(4501).putText("").apply(endMsg);
    return 0;
}

MsgSys &reportBadValue(uint16_t value) {
    return msgSys().msg(5048).putUnsigned(value).apply(endMsg);
}

MsgSys &reportBadValue(const std::string &typed) {
    return msgSys().msg(5048).putString(typed).apply(endMsg);
}

} // namespace vosk
