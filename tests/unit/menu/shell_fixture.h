// A menu shell on the in-memory screen in a scratch tree: root/EXE (the
// program's directory), root/DAT with the master settings file, drive C and
// a work directory that is the current directory while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "menu/shell.h"
#include "platform/tui/cp437.h"

namespace vosk::menu::test {

namespace fs = std::filesystem;

// Returns the raw bytes, and an empty string for a file that cannot be opened, so a missing file
// looks the same as an empty one.
inline std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces earlier content but does not create directories. The temporary stream closes at the end
// of the statement, so the file is complete on return.
inline void writeFile(const fs::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Gives each test its own tree, its own output stream and, through make(), a shell whose seams
// replace the outside world. Keys are queued in memory before the shell runs; each present adds a
// shot of the screen, and a program end arrives as a ProgramEnded exception.
class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        // mkdtemp writes the final name over the X letters, so this has to be a writable array.
        char name[] = "/tmp/vosk-menu-XXXXXX";
        scratch = mkdtemp(name);
        fs::create_directories(scratch / "root/EXE");
        fs::create_directories(scratch / "root/DAT");
        fs::create_directories(scratch / "work");
        fs::copy_file(fs::path(VOSK_SOURCE_DIR) / "data/master/setup.vkn", scratch / "root/DAT/setup.vkn");
        fs::copy_file(fs::path(VOSK_SOURCE_DIR) / "data/txt.inf", scratch / "root/DAT/txt.inf");
        // Must be read before the directory changes, because the destructor goes back to it.
        savedCwd = fs::current_path();
        fs::current_path(scratch / "work");
        setenv("VOSK_DRIVE_C", (scratch / "c").c_str(), 1);
        // A marker left in the environment could make startupGuard stop the shell.
        unsetenv("#$@RAM^&!");
        // The text and size behind this stream are valid only after a flush or close.
        out = open_memstream(&outText, &outSize);
    }
    // The shell goes first because it holds the stream. The buffer is freed after the close, and
    // the process leaves the tree before it is deleted; the error code keeps a failed delete from
    // throwing.
    ~ShellTest() override {
        shell.reset();
        if (out)
            std::fclose(out);
        std::free(outText);
        fs::current_path(savedCwd);
        std::error_code ec;
        fs::remove_all(scratch, ec);
        unsetenv("VOSK_DRIVE_C");
    }
    // The shell, its screen a memory kit whose keys are queued in keys.
    Shell &make(long long freeMemory = 1000000) {
        auto kit = std::make_unique<tui::Kit>(std::make_unique<tui::MemoryBackend>());
        // The kit owns the backend, so this pointer is taken before the kit moves away and dies
        // with it.
        memory = kit->memory();
        memory->onPresent = [this](const tui::Screen &s) {
            std::vector<std::string> rows;
            for (int r = 0; r < 25; ++r)
                rows.push_back(tui::cp437ToUtf8(s.rowText(r)));
            shots.push_back(rows);
        };
        ShellSeams seams;
        seams.programPath = [this] { return (scratch / "root/EXE/VOSKMENU").string(); };
        seams.freeMemory = [freeMemory] { return freeMemory; };
        // The shared pointer keeps the lambda copyable although the kit itself is not.
        auto owned = std::make_shared<std::unique_ptr<tui::Kit>>(std::move(kit));
        // The first call gives out the prepared kit and leaves the holder empty. Later calls get a
        // new backend that memory does not watch.
        seams.screen = [owned] {
            if (*owned)
                return std::move(*owned);
            return std::make_unique<tui::Kit>(std::make_unique<tui::MemoryBackend>());
        };
        // The second value tells the two endings apart: false for a plain exit, true for the end
        // of a session.
        seams.exit = [](int code) { throw ProgramEnded(code, false); };
        seams.endSession = [] { throw ProgramEnded(0, true); };
        seams.runShell = [this] {
            ++shellRuns;
            // Read while the shell runs, because the marker changes again afterwards.
            shellMarker = getenv("#$@RAM^&!") ? getenv("#$@RAM^&!") : "";
            return 0;
        };
        seams.out = out;
        shell = std::make_unique<Shell>(std::move(seams));
        return *shell;
    }
    // Runs the shell's main with the words; the way it ended.
    ProgramEnded run(std::vector<std::string> words) {
        // Done before any pointers are taken, since the insert may move the strings.
        words.insert(words.begin(), "VOSKMENU");
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        try {
            shell->main(int(words.size()), argv.data());
        } catch (const ProgramEnded &e) {
            return e;
        }
        // Reached when main returns without ending the program; -99 marks that.
        return ProgramEnded(-99, false);
    }
    // Returns everything printed since the stream was opened, not just the newest text.
    std::string printed() {
        std::fflush(out);
        return std::string(outText, outSize);
    }
    // The screen row as it showed before the last key read.
    std::string shotRow(int r, size_t back = 1) { return shots.at(shots.size() - back).at(size_t(r)); }
    // Searches every shot since the last clear, one row at a time, so a text broken over two rows
    // is not found.
    bool shown(const std::string &text) {
        for (const auto &rows : shots)
            for (const std::string &row : rows)
                if (row.find(text) != std::string::npos)
                    return true;
        return false;
    }

    fs::path scratch, savedCwd;
    std::unique_ptr<Shell> shell;
    tui::MemoryBackend *memory = nullptr;
    std::vector<std::vector<std::string>> shots;
    std::FILE *out = nullptr;
    char *outText = nullptr;
    size_t outSize = 0;
    int shellRuns = 0;
    std::string shellMarker;
};

} // namespace vosk::menu::test
