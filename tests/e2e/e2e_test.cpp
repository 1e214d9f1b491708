// Runs every case of tests/e2e/cases/*.cases as one GoogleTest test: lays out a
// scratch directory, starts the program with fork/exec and checks its exit
// code, standard output and the files it leaves.
#include "tests/e2e/case_table.h"
#include "tests/support/jedec_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace vosk::e2e;

namespace {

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
    for (size_t at; (at = s.find(key)) != std::string::npos;)
        s.replace(at, key.size(), scratch.string());
    return s;
}

// The scratch directory and the runnable tree replaced by @SCRATCH@ and @RUN@.
std::string maskDirectories(std::string s, const fs::path &scratch) {
    for (const auto &[dir, key] :
         {std::pair{scratch.string(), "@SCRATCH@"}, std::pair{std::string(VOSK_RUN_DIR), "@RUN@"}})
        for (size_t at; (at = s.find(dir)) != std::string::npos;)
            s.replace(at, dir.size(), key);
    return s;
}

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

struct RunResult {
    int exitCode = -1;
    std::string out, err;
    std::map<std::string, std::string> before; // the files of file-unchanged checks as laid out
};

RunResult runCase(const Case &c, const fs::path &scratch) {
    fs::path program = fs::path(VOSK_RUN_DIR) / c.argv.at(0);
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
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir((scratch / "work").c_str()) != 0)
            _exit(126);
        if (c.sigintIgnored)
            signal(SIGINT, SIG_IGN);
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
            const rlimit limit{static_cast<rlim_t>(c.fileSizeLimit), static_cast<rlim_t>(c.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.timeLimit);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(scratch / "stdout");
    r.err = readFile(scratch / "stderr");
    return r;
}

class CaseTest : public testing::Test {
public:
    explicit CaseTest(Case c) : c_(std::move(c)) {}
    void TestBody() override {
        fs::path scratch = fs::path(VOSK_RUN_DIR).parent_path() / "tests" / "e2e-scratch" / c_.name;
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        RunResult r = runCase(c_, scratch);
        SCOPED_TRACE(c_.source);
        const fs::path work = scratch / "work";
        for (auto k : c_.checks) {
            k.text = substitute(k.text, scratch);
            if (k.kind == "exit") {
                EXPECT_EQ(r.exitCode, std::stoi(k.text)) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
            } else if (k.kind == "stdout-has") {
                EXPECT_NE(r.out.find(k.text), std::string::npos) << "missing [" << k.text << "] in stdout:\n" << r.out;
            } else if (k.kind == "stdout-lacks") {
                EXPECT_EQ(r.out.find(k.text), std::string::npos) << "unexpected [" << k.text << "] in stdout:\n"
                                                                 << r.out;
            } else if (k.kind == "stdout-is") {
                EXPECT_EQ(r.out, k.text);
            } else if (k.kind == "stdout-starts") {
                EXPECT_EQ(r.out.substr(0, k.text.size()), k.text) << r.out;
            } else if (k.kind == "stdout-count") {
                size_t n = 0;
                for (size_t at = r.out.find(k.text); at != std::string::npos; at = r.out.find(k.text, at + 1))
                    ++n;
                EXPECT_EQ(n, std::stoul(k.target)) << "[" << k.text << "] in stdout:\n" << r.out;
            } else if (k.kind == "stderr-is") {
                EXPECT_EQ(r.err, k.text);
            } else if (k.kind == "stderr-has") {
                EXPECT_NE(r.err.find(k.text), std::string::npos) << "missing [" << k.text << "] in stderr:\n" << r.err;
            } else {
                fs::path p = work / k.target;
                bool exists = fs::exists(p);
                std::string body = exists ? readFile(p) : "";
                if (k.kind == "dir-empty") {
                    EXPECT_TRUE(fs::is_directory(p) && fs::is_empty(p)) << p;
                } else if (k.kind == "dir-is") {
                    // Exactly these names (sorted, blank-separated): no temporary left behind.
                    std::vector<std::string> names;
                    if (fs::is_directory(p))
                        for (const auto &e : fs::directory_iterator(p))
                            names.push_back(e.path().filename().string());
                    std::sort(names.begin(), names.end());
                    std::string listed;
                    for (const std::string &n : names)
                        listed += (listed.empty() ? "" : " ") + n;
                    EXPECT_EQ(listed, k.text) << p;
                } else if (k.kind == "file-unchanged") {
                    EXPECT_TRUE(exists) << p;
                    EXPECT_TRUE(body == r.before[k.target]) << p << " changed by the run:\n" << body.substr(0, 400);
                } else if (k.kind == "file-exists") {
                    EXPECT_TRUE(exists) << p;
                } else if (k.kind == "file-absent") {
                    EXPECT_FALSE(exists) << p;
                } else if (k.kind == "file-has") {
                    EXPECT_NE(body.find(k.text), std::string::npos) << "missing [" << k.text << "] in " << p << ":\n"
                                                                    << body;
                } else if (k.kind == "file-lacks") {
                    EXPECT_EQ(body.find(k.text), std::string::npos) << "unexpected [" << k.text << "] in " << p;
                } else if (k.kind == "file-is") {
                    EXPECT_EQ(body, k.text) << p;
                } else if (k.kind == "file-matches") {
                    // Byte for byte against a golden file of tests/fixtures, in
                    // which @RUN@ stands for the runnable tree and @SCRATCH@ for
                    // the case's scratch directory.
                    // With VOSK_UPDATE_GOLDEN=1 an existing output replaces the golden file.
                    const fs::path golden = fs::path(VOSK_SOURCE_DIR) / "tests/fixtures" / k.text;
                    EXPECT_TRUE(exists) << p;
                    const char *update = std::getenv("VOSK_UPDATE_GOLDEN");
                    if (exists && update != nullptr && std::string(update) == "1")
                        writeFile(golden, maskDirectories(body, scratch), false);
                    EXPECT_EQ(maskDirectories(body, scratch), readFile(golden)) << p << " differs from " << golden;
                } else if (k.kind == "file-jedec") {
                    // The tests' own JEDEC reader accepts it; the text, when given, is its QF.
                    const vosk::test::JedecContents jed = vosk::test::readJedecText(body);
                    EXPECT_TRUE(exists) << p;
                    EXPECT_EQ(jed.error, "") << p;
                    if (!k.text.empty()) {
                        EXPECT_EQ(jed.qf, std::stoul(k.text)) << p;
                    }
                } else if (k.kind == "file-jedutil") {
                    const int rc = vosk::test::runJedutil(p.string(), (scratch / "jedutil.bin").string());
                    if (rc == -1)
                        std::printf("jedutil is not installed: %s not converted\n", p.c_str());
                    else
                        EXPECT_EQ(rc, 0) << "jedutil -convert refuses " << p;
                } else if (k.kind == "file-starts") {
                    EXPECT_EQ(body.substr(0, k.text.size()), k.text) << p << ":\n" << body;
                } else if (k.kind == "file-ends") {
                    EXPECT_TRUE(body.size() >= k.text.size() &&
                                body.compare(body.size() - k.text.size(), k.text.size(), k.text) == 0)
                        << p << " ends:\n"
                        << body.substr(body.size() > 400 ? body.size() - 400 : 0);
                }
            }
        }
    }

private:
    Case c_;
};

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    fs::path dir = fs::path(VOSK_SOURCE_DIR) / "tests/e2e/cases";
    std::vector<fs::path> files;
    for (auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".cases")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto &f : files) {
        std::string error;
        auto cases = loadCaseFile(f.string(), error);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::string suite = f.stem().string();
        for (auto &c : cases) {
            std::string name = c.name;
            std::replace_if(
                name.begin(), name.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
            c.name = suite + "_" + name;
            testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, f.c_str(), 0,
                                  [c]() -> testing::Test * { return new CaseTest(c); });
        }
    }
    return RUN_ALL_TESTS();
}
