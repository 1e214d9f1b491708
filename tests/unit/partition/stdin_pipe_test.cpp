// The fitter started with a pipe as standard input that never delivers a key
// (as under "sleep 600 | VOSKFITR ..."): the search's key poll stays inert
// and the run ends as it would without the pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/message_log.h"

namespace vosk::test {
namespace {

// Runs VOSKFITR on the design in dir with a silent pipe as standard input;
// its exit code, or -1 when it had not ended after the limit.
int runWithSilentPipe(const std::filesystem::path &dir, const std::string &design) {
    int fds[2];
    if (pipe(fds) != 0)
        return -2;
    const std::string program = std::string(VOSK_RUN_DIR) + "/VOSKFITR";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], 0);
        close(fds[1]);
        const int out = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execl(program.c_str(), program.c_str(), design.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(fds[1]);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fds[1]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(StdinPipeTest, ASilentPipeChangesNothing) {
    const auto dir = testDirectory("partition-pipe");
    // A design the partition cannot place, and one that places and routes
    // (the engine polls the keys too).
    for (auto [fixture, code] : {std::pair{"partition/nine.pla", 255}, std::pair{"e2e/smoke.pla", 0}}) {
        const std::filesystem::path source = std::string(VOSK_SOURCE_DIR) + "/tests/fixtures/" + fixture;
        std::filesystem::copy_file(source, dir / source.filename());
        EXPECT_EQ(runWithSilentPipe(dir, source.filename().string()), code) << fixture;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vosk::test
