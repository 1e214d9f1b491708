// posix_spawn reports a failed exec as its own result, so "could not start"
// and "started and failed" stay apart without a pipe back from the child.
#include "platform/spawn.h"
#include "platform/program_lookup.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Runs a child program to its end and reports whether it started and how it ended. startProgram
// resolves the program and splits its words, then hands both to runProgram, which prepares
// arguments, signal attributes and output redirection, spawns and waits. IgnoreInterrupts spans
// the spawn and the wait, since signal dispositions belong to the whole process and must be put
// back afterwards.
extern char **environ;

namespace vosk {

namespace {

// Ignores SIGINT and SIGQUIT for its lifetime and restores them after.
class IgnoreInterrupts {
public:
    IgnoreInterrupts() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &oldInt_);
        sigaction(SIGQUIT, &ignore, &oldQuit_);
    }
    ~IgnoreInterrupts() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGQUIT, &oldQuit_, nullptr);
    }
    // A copy would restore the saved dispositions a second time, at the end of its own life.
    IgnoreInterrupts(const IgnoreInterrupts &) = delete;
    IgnoreInterrupts &operator=(const IgnoreInterrupts &) = delete;

private:
    struct sigaction oldInt_ = {};
    struct sigaction oldQuit_ = {};
};

} // namespace

SpawnResult runProgram(const std::string &hostPath, const std::vector<std::string> &args, const SpawnOptions &options) {
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(hostPath);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers refer into words, which must not change until posix_spawn returns.
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals stay ignored across exec, so without this the child would inherit the
    // parent's ignored SIGINT and SIGQUIT.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Runs after the open: error output shares that open file and its offset, so neither
        // stream overwrites the other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }

    SpawnResult result;
    {
        IgnoreInterrupts quiet;
        pid_t pid = 0;
        int rc = posix_spawn(&pid, hostPath.c_str(), &actions, &attr, argv.data(), environ);
        if (rc == 0) {
            result.started = true;
            int status = 0;
            // A handled signal can interrupt the wait before the child has ended, so it is
            // repeated.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            // Exit code 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return result;
}

SpawnResult startProgram(std::string_view program, std::string_view rest, const SpawnOptions &options) {
    auto hostPath = findProgram(program);
    if (!hostPath)
        return {};
    return runProgram(*hostPath, splitWords(rest), options);
}

} // namespace vosk
