// Lays out a case's scratch directory and runs its program.
#include "tests/e2e/case_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace vosk::e2e {

// Prepares a scratch directory for one test case, runs the program there in a child process and
// collects its exit code, CPU time and output. runCase places the program and data as the layout
// asks, fills work/, records the files that must stay unchanged, and only then forks. The child's
// standard streams are files in the scratch directory, read back once it has ended. substitute()
// puts the real scratch path into a case's texts, and maskDirectories() turns real paths back into
// keys.
std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path &p, const std::string &text, bool crlf) {
    fs::create_directories(p.parent_path());
    std::string out;
    for (char c : text) {
        if (c == '\n' && crlf)
            out += '\r';
        out += c;
    }
    std::ofstream(p, std::ios::binary) << out;
}

std::string substitute(std::string s, const fs::path &scratch) {
    const std::string key = "@SCRATCH@";
    // Each search restarts at the front, so the loop ends only if the scratch path does not
    // contain the key itself.
    for (size_t at; (at = s.find(key)) != std::string::npos;)
        s.replace(at, key.size(), scratch.string());
    return s;
}

std::string maskDirectories(std::string s, const fs::path &scratch) {
    // The scratch path goes first: if it lies under the run directory, replacing that one first
    // would break it up and @SCRATCH@ would never match.
    for (const auto &[dir, key] :
         {std::pair{scratch.string(), "@SCRATCH@"}, std::pair{std::string(VOSK_RUN_DIR), "@RUN@"}})
        for (size_t at; (at = s.find(dir)) != std::string::npos;)
            s.replace(at, dir.size(), key);
    return s;
}

namespace {

// Copies the runnable tree's data files (everything but the programs) into dir.
void copyDataFiles(const fs::path &dir) {
    fs::create_directories(dir);
    for (auto &e : fs::directory_iterator(VOSK_RUN_DIR)) {
        if (!e.is_regular_file())
            continue;
        auto perms = e.status().permissions();
        if ((perms & fs::perms::owner_exec) != fs::perms::none)
            continue;
        fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    }
}

} // namespace

RunResult runCase(const Case &c, const fs::path &scratch, const RunOptions &options) {
    fs::path program = fs::path(VOSK_RUN_DIR) / c.argv.at(0);
    // Both layouts run a copy from prog/ with no data beside it; "voskan" puts the data in
    // root/DAT. The "tree" layout below keeps data next to the program, and other layouts run it
    // in place.
    if (c.layout == "bare" || c.layout == "voskan") {
        fs::create_directories(scratch / "prog");
        fs::copy_file(program, scratch / "prog" / c.argv[0], fs::copy_options::overwrite_existing);
        program = scratch / "prog" / c.argv[0];
        if (c.layout == "voskan")
            copyDataFiles(scratch / "root" / "DAT");
    }
    if (c.layout == "tree") {
        fs::create_directories(scratch / "prog");
        fs::copy_file(program, scratch / "prog" / c.argv[0], fs::copy_options::overwrite_existing);
        program = scratch / "prog" / c.argv[0];
        copyDataFiles(scratch / "prog");
    }
    for (const auto &f : c.files) {
        // A built file is copied byte for byte, so neither the path substitution nor the CRLF
        // setting applies to it.
        if (!f.built.empty()) {
            fs::path from = fs::path(VOSK_RUN_DIR) / f.built;
            if (!fs::exists(from))
                from = fs::path(VOSK_RUN_DIR).parent_path() / "tests" / f.built;
            fs::create_directories((scratch / "work" / f.name).parent_path());
            fs::copy_file(from, scratch / "work" / f.name, fs::copy_options::overwrite_existing);
            continue;
        }
        std::string text =
            f.fixture.empty() ? f.text : readFile(fs::path(VOSK_SOURCE_DIR) / "tests/fixtures" / f.fixture);
        if (f.fixture.empty() && !f.binary)
            text = substitute(text, scratch);
        writeFile(scratch / "work" / f.name, text, f.crlf);
    }
    // A case without files still needs work/, or the child's chdir would fail.
    fs::create_directories(scratch / "work");
    for (const auto &r : c.removals)
        fs::remove(scratch / "work" / r);
    for (const auto &f : c.fifos)
        mkfifo((scratch / "work" / f).c_str(), 0644);
    RunResult r;
    for (const auto &k : c.checks)
        if (k.kind == "file-unchanged")
            r.before[k.target] = readFile(scratch / "work" / k.target);
    writeFile(scratch / "stdin", c.stdinText, false);

    std::vector<std::string> args = c.argv;
    args[0] = program.string();
    for (auto &a : args)
        a = substitute(a, scratch);
    // These pointers lead into the strings of args, which must not change or go away before execv.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    // The child leaves by _exit on failure, so it does not run the parent's exit handlers or flush
    // its copied buffers; 126 means no work directory, 127 a failed exec.
    if (pid == 0) {
        if (chdir((scratch / "work").c_str()) != 0)
            _exit(126);
        if (c.sigintIgnored)
            signal(SIGINT, SIG_IGN);
        for (const auto &[k, v] : options.env)
            setenv(k.c_str(), v.c_str(), 1);
        // Comes after the options' variables so that the case's own win; the single byte 1 as a
        // value removes the variable.
        for (const auto &[k, v] : c.env) {
            if (v == "\x01")
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), substitute(v, scratch).c_str(), 1);
        }
        int in = open((scratch / "stdin").c_str(), O_RDONLY);
        int out = open((scratch / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((scratch / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (c.fileSizeLimit >= 0) {
            // A file system that fills up: writes past the limit fail.
            signal(SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the
            // program.
            const rlimit limit{static_cast<rlim_t>(c.fileSizeLimit), static_cast<rlim_t>(c.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // A negative option falls back to the case's limit, and a limit of 0 waits without end.
    const int limit = options.timeoutSeconds < 0 ? c.timeLimit : options.timeoutSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (limit > 0 && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Waits for the killed child, so that it leaves no zombie and its status and usage are
            // filled in.
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    r.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // Death by a signal is reported as a shell does: SIGKILL, number 9, gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(scratch / "stdout");
    r.err = readFile(scratch / "stderr");
    return r;
}

} // namespace vosk::e2e
