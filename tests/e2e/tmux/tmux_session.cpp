#include "tests/e2e/tmux/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vosk::test {

namespace {

// Runs a program with an argument vector and returns its standard output.
std::string capture(const std::vector<std::string> &argv, int *status) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

} // namespace

bool TmuxSession::available() {
    int status = -1;
    capture({"tmux", "-V"}, &status);
    return status == 0;
}

TmuxSession::TmuxSession() {
    std::string base = (std::filesystem::temp_directory_path() / "vosk-tmux-XXXXXX").string();
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
        scratch_ = name.data();
    socket_ = scratch_ + "/socket";
    config_ = scratch_ + "/tmux.conf";
    std::ofstream conf(config_);
    conf << "set -g remain-on-exit on\n"
            "set -g default-terminal tmux-256color\n"
            "set -g status off\n"
            "set -sg escape-time 0\n";
}

TmuxSession::~TmuxSession() {
    if (started_)
        tmux({"kill-server"});
    std::error_code ec;
    if (!scratch_.empty())
        std::filesystem::remove_all(scratch_, ec);
}

std::string TmuxSession::tmux(const std::vector<std::string> &args, int *status) {
    std::vector<std::string> argv = {"tmux", "-u", "-f", config_, "-S", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return capture(argv, status);
}

bool TmuxSession::start(const std::string &program, const std::vector<std::string> &args, const std::string &workDir,
                        const std::map<std::string, std::string> &env, int cols, int rows) {
    std::vector<std::string> argv = {
        "new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), "-s", "t", "-c", workDir};
    // tmux gives a pane's program its own SHELL (the default shell).
    if (auto shell = env.find("SHELL"); shell != env.end())
        std::ofstream(config_, std::ios::app) << "set -g default-shell \"" << shell->second << "\"\n";
    std::map<std::string, std::string> all = env;
    all.emplace("LC_ALL", "C.UTF-8");
    for (const auto &[k, v] : all) {
        argv.push_back("-e");
        argv.push_back(k + "=" + v);
    }
    // Two or more words run directly, without a shell.
    argv.push_back("/usr/bin/env");
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    int status = -1;
    tmux(argv, &status);
    started_ = status == 0;
    return started_;
}

// A key after Escape waits a moment, as a typist's would: the kit reads an
// Esc followed at once by a letter as Alt with that letter.
void TmuxSession::sendKeys(const std::vector<std::string> &keys) {
    std::vector<std::string> argv = {"send-keys", "-t", "t"};
    for (size_t i = 0; i < keys.size(); ++i) {
        argv.push_back(keys[i]);
        if (keys[i] == "Escape" && i + 1 < keys.size()) {
            tmux(argv);
            argv.resize(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    }
    if (argv.size() > 3)
        tmux(argv);
}

void TmuxSession::resize(int cols, int rows) {
    tmux({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string TmuxSession::text() {
    return tmux({"capture-pane", "-p", "-J", "-t", "t"});
}

void TmuxSession::sendText(const std::string &text) {
    tmux({"send-keys", "-t", "t", "-l", text});
}

std::vector<std::string> TmuxSession::rows() {
    std::string out = tmux({"capture-pane", "-p", "-t", "t"});
    std::vector<std::string> result;
    size_t start = 0;
    while (start < out.size() && result.size() < 25) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(start, end - start);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        result.push_back(line);
        start = end + 1;
    }
    result.resize(25);
    return result;
}

std::string TmuxSession::row(int n) {
    return rows()[size_t(n)];
}

bool TmuxSession::waitFor(const std::string &text, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        for (const std::string &r : rows())
            if (r.find(text) != std::string::npos)
                return true;
        pause();
    }
    return false;
}

bool TmuxSession::waitForRow(int n, const std::string &text, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (row(n) == text)
            return true;
        pause();
    }
    return false;
}

void TmuxSession::hangUp() {
    if (started_)
        tmux({"kill-server"});
    started_ = false;
}

bool TmuxSession::ended() {
    return tmux({"display-message", "-p", "-t", "t", "#{pane_dead}"}).rfind("1", 0) == 0;
}

// The exit status that the kernel keeps for an ended process its parent has
// not reaped yet (the last field of /proc/<pid>/stat, in waitpid's form);
// -1 while it runs, or when it ended by a signal.
static int zombieExitCode(const std::string &pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t name = line.rfind(')');
    if (name == std::string::npos || line.compare(name, 4, ") Z ") != 0)
        return -1;
    const size_t last = line.find_last_not_of(" \n");
    const size_t field = line.find_last_of(' ', last);
    const int status = std::atoi(line.c_str() + field + 1);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int TmuxSession::waitExit(int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        // tmux marks the pane dead when its terminal closes and fills in the
        // status only once it has reaped the program: until then the status
        // reads empty, not 0. At times it leaves the ended program unreaped
        // (a zombie) for good; the kernel's record of the status is read then.
        std::istringstream fields(
            tmux({"display-message", "-p", "-t", "t", "#{pane_dead} #{pane_pid} #{pane_dead_status}"}));
        std::string dead, pid, status;
        fields >> dead >> pid >> status;
        if (dead == "1" && !status.empty())
            return std::atoi(status.c_str());
        if (dead == "1")
            if (const int code = zombieExitCode(pid); code >= 0)
                return code;
        pause();
    }
    return -1;
}

std::string readFile(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace vosk::test
