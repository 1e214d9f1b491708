/*
 * Runs program lookup and program start against real files: shell scripts, a plain file, a
 * directory and a link in a temporary tree. Each fixture test gets a new tree, with work/ as the
 * current directory. A script reports back through its exit code or by writing to the file named
 * in OUT, which EnvGuard puts into the environment. Environment, current directory and signal
 * state belong to the whole process, so the tests put back what they change.
 */
#include "platform/program_lookup.h"
#include "platform/spawn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "env_guard.h"

namespace fs = std::filesystem;
using namespace vosk;

namespace {

// A scratch directory with programs (shell scripts) and plain files:
//   bin/VOSKFITR, bin/Tool.exe, bin/plain (not executable), bin/Dir.EXE/ (a directory),
//   bin/link -> VOSKFITR, other/VOSKFITR, work/
class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vosk_spawn_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "bin" / "Dir.EXE");
        fs::create_directories(root_ / "other");
        fs::create_directories(root_ / "work");
        // printf repeats its format for each argument, so OUT gets one line per argument and a
        // wrongly split or expanded one shows in the text.
        script("bin/VOSKFITR", "printf '%s\\n' \"$@\" > \"$OUT\"");
        script("bin/Tool.exe", "exit 3");
        script("other/VOSKFITR", "exit 4");
        std::ofstream(root_ / "bin" / "plain") << "#!/bin/sh\n";
        fs::create_symlink("VOSKFITR", root_ / "bin" / "link");
        oldDir_ = fs::current_path();
        fs::current_path(root_ / "work");
    }
    void TearDown() override {
        // Leave the tree before removing it, or the process would stay in a deleted directory.
        fs::current_path(oldDir_);
        fs::remove_all(root_);
    }
    void script(const std::string &name, const std::string &body) {
        // The unnamed stream closes at the end of this statement; Linux refuses to execute a file
        // that is still open for writing.
        std::ofstream(root_ / name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(root_ / name, fs::perms::owner_all);
    }
    std::string p(const std::string &rest) const { return (root_ / rest).string(); }
    static std::string slurp(const std::string &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path root_, oldDir_;
};

// Letter case, trailing blanks, a backslash before the name and a surplus .EXE or .com do not
// matter, and the result has the spelling found on disk. An ending is dropped but not added:
// TOOL.EXE finds Tool.exe, while Tool finds nothing. A link is returned under its own name.
TEST_F(ProgramStartTest, LookupByDirectory) {
    struct Case {
        std::string name;
        std::optional<std::string> found;
    } cases[] = {
        {p("bin/VOSKFITR"), p("bin/VOSKFITR")},
        {p("bin/voskfitr"), p("bin/VOSKFITR")},
        {p("bin/VOSKFITR.EXE"), p("bin/VOSKFITR")},
        {p("bin/voskfitr.com  "), p("bin/VOSKFITR")},
        {p("bin") + "\\VOSKFITR.EXE", p("bin/VOSKFITR")},
        {p("bin/TOOL.EXE"), p("bin/Tool.exe")},
        {p("bin/Tool"), std::nullopt},
        {p("bin/plain"), std::nullopt},
        {p("bin/Dir.EXE"), std::nullopt},
        {p("bin/Dir"), std::nullopt},
        {p("bin/link"), p("bin/link")},
        {p("bin/"), std::nullopt},
        {p("bin/.EXE"), std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(findProgram(c.name), c.found) << c.name;
}

TEST_F(ProgramStartTest, BareNamesUsePathOnlyAndInOrder) {
    script("work/HERE", "exit 0");
    // The empty entry and "." both mean the current directory, where HERE lies, yet neither may
    // yield it.
    EnvGuard path("PATH", (":.:work:" + p("bin") + ":" + p("other")).c_str());
    EXPECT_EQ(findProgram("VOSKFITR.EXE"), p("bin/VOSKFITR"));
    EXPECT_EQ(findProgram("HERE"), std::nullopt); // never the current directory
    EXPECT_EQ(findProgram("./HERE"), "./HERE");   // unless named with its directory
    // This guard saves the value set by the first one; destruction in reverse order brings the
    // original PATH back last.
    EnvGuard reversed("PATH", (p("other") + ":" + p("bin")).c_str());
    EXPECT_EQ(findProgram("voskfitr"), p("other/VOSKFITR"));
}

TEST(SplitWords, RunsOfBlanksAndTabs) {
    using W = std::vector<std::string>;
    EXPECT_EQ(splitWords(""), W{});
    EXPECT_EQ(splitWords(" \t "), W{});
    EXPECT_EQ(splitWords("  -R 1   -D "), (W{"-R", "1", "-D"}));
    // Shell syntax is plain text here: the blank inside $(touch Y) separates two words like any
    // other.
    EXPECT_EQ(splitWords("a;touch${IFS}X\t$(touch Y) b "), (W{"a;touch${IFS}X", "$(touch", "Y)", "b"}));
}

TEST_F(ProgramStartTest, ArgumentsReachTheChildWordForWord) {
    EnvGuard out("OUT", p("work/args").c_str());
    auto r = startProgram(p("bin") + "/VOSKFITR.EXE", "  a;touch${IFS}X $(touch Y)\t'b' \"c\" ");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(slurp(p("work/args")), "a;touch${IFS}X\n$(touch\nY)\n'b'\n\"c\"\n");
    // A shell would have run the touch commands in the current directory, work/, so that is where
    // their files would appear.
    EXPECT_FALSE(fs::exists(root_ / "work" / "X"));
    EXPECT_FALSE(fs::exists(root_ / "work" / "Y"));
    // A directory with blanks stays one program.
    fs::create_directories(root_ / "with blank");
    script("with blank/prog", "exit 7");
    EXPECT_EQ(startProgram(p("with blank/prog"), "").exitCode, 7);
}

TEST_F(ProgramStartTest, ExitCodesAndFailuresToStart) {
    EXPECT_EQ(startProgram(p("bin/Tool.exe"), "").exitCode, 3);
    EXPECT_FALSE(startProgram(p("bin/missing"), "").started);
    EXPECT_FALSE(startProgram(p("bin/plain"), "").started);
    script("bin/killed", "kill -TERM $$");
    auto r = startProgram(p("bin/killed"), "");
    EXPECT_TRUE(r.started);
    // SIGTERM is 15, so the expected code is 143; started stays true because the script did run.
    EXPECT_EQ(r.exitCode, 128 + SIGTERM);
}

TEST_F(ProgramStartTest, OutputFileTakesStandardOutputAndError) {
    script("bin/noisy", "echo out; echo err >&2");
    SpawnOptions options;
    options.outputFile = p("work/scratch.out");
    ASSERT_TRUE(startProgram(p("bin/noisy"), "", options).started);
    // Both streams must share one file position; with separate ones "err" would overwrite "out".
    EXPECT_EQ(slurp(options.outputFile), "out\nerr\n");
}

// The child starts with default dispositions and an empty mask even when the
// parent ignores and blocks signals; the parent survives SIGINT and SIGQUIT
// sent while it waits, and gets its own dispositions back afterwards.
TEST_F(ProgramStartTest, SignalsOfParentAndChild) {
    // Shell builtins only: a shell that forks blocks its signals meanwhile.
    script("bin/signals",
           "while read -r name value; do case $name in SigBlk:|SigIgn:) printf '%s\\t%s\\n' "
           "\"$name\" \"$value\";; esac; done < /proc/$$/status > \"$OUT\"; kill -INT $PPID; kill -QUIT $PPID");
    EnvGuard out("OUT", p("work/signals").c_str());
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &oldMask);
    auto r = startProgram(p("bin/signals"), "");
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    struct sigaction after = {};
    // One call puts the original SIGINT disposition back and fetches the one startProgram left,
    // which must still be SIG_IGN. It comes before the assertions, so a failure cannot leave
    // SIGINT ignored.
    sigaction(SIGINT, &old, &after);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    std::string status = slurp(p("work/signals"));
    // The C library keeps signals 32 and up for itself; signals 1 to 31 must be clear.
    for (const char *field : {"SigBlk:\t", "SigIgn:\t"}) {
        size_t at = status.find(field);
        ASSERT_NE(at, std::string::npos) << status;
        unsigned long long bits = std::stoull(status.substr(at + 8, 16), nullptr, 16);
        // Bit n-1 stands for signal n, so this mask covers signals 1 to 31; SIGINT, number 2,
        // would show as 0x2.
        EXPECT_EQ(bits & 0x7fffffffULL, 0u) << field << status;
    }
}

} // namespace
