// The message system's object, its logs and the fatal stop. Until the final
// log is attached, messages go to "voskan.log" in the working directory;
// attaching copies that file into the final log and deletes it, so messages
// keep their order and none is lost.

#include "fitter/core/messages/msgsys.h"

#include "platform/dos_path.h"

#include <cstdlib>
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

MsgSys::~MsgSys() {
    if (msgFile_)
        std::fclose(msgFile_);
    if (log_ && !isStandardStream(log_))
        std::fclose(log_);
    else if (log_)
        std::fflush(log_);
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
        return true;
    }
    log_ = stderr;
    builtin(7).putString(path).endMessage();
    log_ = nullptr;
    return false;
}

int MsgSys::openLogFile(const char *name) {
    if (attached_) {
        builtin(5).endMessage();
        return -1;
    }
    std::FILE *f = stdout;
    if (name) {
        const std::string host = dosToHostPath(name).value_or(std::string());
        f = host.empty() ? nullptr : std::fopen(host.c_str(), "w");
        if (!f) {
            builtin(6).putText(name).endMessage();
            return 1;
        }
    }
    if (!tempLogPath_.empty() && log_) {
        std::fflush(log_);
        std::rewind(log_);
        for (int c; (c = std::fgetc(log_)) != EOF;)
            std::fputc(c, f);
        std::fclose(log_);
        std::remove(tempLogPath_.c_str());
        tempLogPath_.clear();
    }
    log_ = f;
    attached_ = true;
    std::fflush(f);
    return 0;
}

MsgSys &MsgSys::logText(const char *text) {
    flushAll();
    // Raw lines written before any message would otherwise have no log.
    if (!log_ && !openTemporaryLog())
        return *this;
    std::fputs(text ? text : "", log_);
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

} // namespace vosk
