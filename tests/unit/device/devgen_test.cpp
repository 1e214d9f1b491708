// The device data generator refuses descriptions that no device can have
// and names that would put a file outside its output directory, and a
// failed write leaves no temporary file behind.

#include "tests/support/message_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Each check starts the real generator as a child process and judges it by its exit code and by
// what it leaves in the output directory. The unedited description must be accepted first, so that
// a later refusal can be put down to the one edit made to it. The output directory is rebuilt
// before each further run, because the checks look at everything in it.
extern char **environ;

namespace vosk {
namespace {

namespace fs = std::filesystem;

const std::string kDevgen = std::string(VOSK_RUN_DIR) + "/../tools/voskdevgen";

// Runs the generator on the description text; its exit code.
int runDevgen(const fs::path &out, const fs::path &description, const std::string &text) {
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // child opens the file.
    std::ofstream(description, std::ios::binary) << text;
    std::vector<std::string> args = {kDevgen, out.string(), description.string()};
    std::vector<char *> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed start or a death by signal gives -1, so a crash cannot pass for the refusal code 1.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A missing search text is reported but does not stop the test; the text comes back unedited.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(DevgenTest, RefusesWhatNoDeviceCanHaveAndLeavesNoTemporary) {
    const fs::path dir = test::testDirectory("devgen");
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/data/devices/VOSK835.txt");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string good = whole.str();
    const fs::path out = dir / "out" / "deep";
    fs::create_directories(out);
    ASSERT_EQ(runDevgen(out, dir / "good.txt", good), 0);
    EXPECT_TRUE(fs::exists(out / "VOSK835.dev"));

    struct Case {
        const char *what;
        std::string text;
    };
    // The search texts must match the data file's spacing exactly.
    const Case refused[] = {
        {"a name that climbs out of the directory", replaced(good, "device          VOSK835", "device ../../x")},
        {"a name with a separator", replaced(good, "device          VOSK835", "device sub/x")},
        {"no blocks", replaced(good, "blocks          8", "blocks 0")},
        {"no macrocells", replaced(good, "macrocells      16", "macrocells 0")},
        {"no pins", replaced(good, "package         PLCC84 84", "package PLCC84 0")},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "out");
        fs::create_directories(out);
        EXPECT_EQ(runDevgen(out, dir / "bad.txt", c.text), 1);
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_TRUE(fs::is_empty(dir / "out" / "deep"));
        // From out/deep, the name ../../x leads two levels up, to x.dev in the test directory
        // itself.
        EXPECT_FALSE(fs::exists(dir / "x.dev"));
    }

    // A directory where a data file belongs: the rename fails, nothing stays.
    fs::remove_all(dir / "out");
    fs::create_directories(out / "VOSK835.dev");
    EXPECT_EQ(runDevgen(out, dir / "good.txt", good), 1);
    for (const auto &e : fs::directory_iterator(out))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    fs::remove_all(dir);
}

} // namespace
} // namespace vosk
