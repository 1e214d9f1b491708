// The temporary is made in the target's directory, so the final
// rename stays on one file system and is atomic. Pending temporaries are kept
// in a small process-wide list that an exit handler empties, and so do the
// handlers of the signals that stop a run (SIGINT, SIGTERM, SIGHUP).
#include "platform/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

namespace vosk {

namespace {

// One pending temporary. The list is changed only with the cleaned signals
// blocked, so a handler never meets a half-made link; it only unlinks.
struct Pending {
    Pending *next;
    char *name; // from strdup
};

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCleanedCount = sizeof(kCleanedSignals) / sizeof(kCleanedSignals[0]);

std::mutex pendingMutex;
Pending *pendingHead = nullptr;
bool handlersInstalled = false;
struct sigaction previousActions[kCleanedCount];
volatile sig_atomic_t signalSeen = 0;

// Blocks the cleaned signals for its lifetime.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kCleanedSignals)
            sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsBlocked(const SignalsBlocked &) = delete;
    SignalsBlocked &operator=(const SignalsBlocked &) = delete;

private:
    sigset_t old_;
};

// Removes the temporaries, puts back the action found at installation and
// raises the signal again: on return it takes its course under that action
// (a terminal's restore, say, and then the end of the process by this
// signal). Should that action lead back here, the default ends the process.
// Only async-signal-safe calls.
void onStopSignal(int sig) {
    const bool again = signalSeen != 0;
    signalSeen = 1;
    if (!again)
        for (Pending *p = pendingHead; p != nullptr; p = p->next)
            unlink(p->name);
    for (int i = 0; i < kCleanedCount; ++i) {
        if (kCleanedSignals[i] != sig)
            continue;
        if (again) {
            struct sigaction fallback = {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            sigaction(sig, &fallback, nullptr);
        } else {
            sigaction(sig, &previousActions[i], nullptr);
        }
    }
    raise(sig);
}

// Once per process; a signal the process ignores (nohup) stays ignored.
void installHandlers() {
    if (handlersInstalled)
        return;
    handlersInstalled = true;
    for (int i = 0; i < kCleanedCount; ++i) {
        struct sigaction &old = previousActions[i];
        if (sigaction(kCleanedSignals[i], nullptr, &old) != 0)
            continue;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction ours = {};
        ours.sa_handler = onStopSignal;
        sigemptyset(&ours.sa_mask);
        sigaction(kCleanedSignals[i], &ours, nullptr);
    }
}

void removePendingFiles() {
    std::lock_guard lock(pendingMutex);
    SignalsBlocked blocked;
    while (pendingHead != nullptr) {
        Pending *p = pendingHead;
        unlink(p->name);
        pendingHead = p->next;
        std::free(p->name);
        std::free(p);
    }
}

void addPending(const std::string &name) {
    auto *p = static_cast<Pending *>(std::malloc(sizeof(Pending)));
    char *copy = ::strdup(name.c_str());
    if (p == nullptr || copy == nullptr) {
        std::free(p);
        std::free(copy);
        throw std::bad_alloc();
    }
    p->name = copy;
    std::lock_guard lock(pendingMutex);
    SignalsBlocked blocked;
    static const bool exitHandler = std::atexit(removePendingFiles) == 0;
    (void)exitHandler;
    installHandlers();
    p->next = pendingHead;
    pendingHead = p;
}

void dropPending(const std::string &name) {
    Pending *found = nullptr;
    {
        std::lock_guard lock(pendingMutex);
        SignalsBlocked blocked;
        for (Pending **link = &pendingHead; *link != nullptr; link = &(*link)->next) {
            if (name == (*link)->name) {
                found = *link;
                *link = found->next;
                break;
            }
        }
    }
    if (found != nullptr)
        std::free(found->name);
    std::free(found);
}

// Creates a file named target + "." + six letters and digits that no file
// had, with the permissions any new file gets (0666 less the umask), and
// gives its descriptor, or -1 when none could be made.
int createTemporary(const std::string &target, std::string &name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Distinct per process, per call and per moment; O_EXCL settles the rest.
        uint64_t mix = (uint64_t(::getpid()) << 40) ^ (uint64_t(now.tv_sec) << 20) ^ uint64_t(now.tv_nsec) ^
                       (serial.fetch_add(1) * 0x9E3779B97F4A7C15u);
        name = target + '.';
        for (int i = 0; i < 6; ++i, mix /= 62)
            name += kLetters[mix % 62];
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

void removePendingOutputFiles() {
    removePendingFiles();
}

WholeFileWriter::WholeFileWriter(std::string hostPath) : target_(std::move(hostPath)) {
    if (target_.empty() || target_.back() == '/')
        return;
    std::string name;
    const int fd = createTemporary(target_, name);
    if (fd < 0)
        return;
    temporary_ = std::move(name);
    addPending(temporary_);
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
