// VOSKAN finds the menu shell beside its real location, not beside the name
// it was started by: here it is started through PATH by a link's name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

TEST(Launcher, FoundThroughPathByALinkStartsTheMenuBesideItsRealLocation) {
    char pattern[] = "/tmp/vosk_launcher_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path root = pattern;
    fs::create_directories(root / "EXE");
    fs::create_directories(root / "bin");
    fs::create_directories(root / "work");
    fs::copy_file(fs::path(VOSK_RUN_DIR) / "VOSKAN", root / "EXE" / "VOSKAN");
    fs::copy_file(fs::path(VOSK_RUN_DIR).parent_path() / "tests" / "chain_standin", root / "EXE" / "VOSKMENU");
    fs::create_symlink(root / "EXE" / "VOSKAN", root / "bin" / "voskan-link");
    std::ofstream(root / "work" / "standin.plan") << "VOSKMENU end\n";

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir((root / "work").c_str()) != 0)
            _exit(126);
        setenv("PATH", (root / "bin").c_str(), 1);
        execlp("voskan-link", "voskan-link", "-D", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream log(root / "work" / "standin.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str(), "VOSKMENU[-D]\n");
    fs::remove_all(root);
}

} // namespace
