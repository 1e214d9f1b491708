// The chain loop. Every program runs through the shell-free starter with an
// argument vector: the first with the launcher's own arguments word for
// word, each later one with the words of the tail its predecessor wrote. In
// debug mode the N-th program runs under the debugger that VOSK_DEBUGGER
// names (default "gdb --args"), followed by the program's path and words.
// Each program starts in the directory its predecessor ended in, as on DOS,
// where the programs of a chain share one current directory.
#include "chain/launcher/launcher.h"

#include "platform/chain_directory.h"
#include "platform/dos_path.h"
#include "platform/handoff_area.h"
#include "platform/program_lookup.h"
#include "platform/spawn.h"
#include "platform/text.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vosk {

namespace {

constexpr const char *kDefaultDebugger = "gdb --args";

struct Start {
    SpawnResult result;
    std::string failedName; // what could not be started
};

// Starts path with words, under the debugger when asked.
Start startChainProgram(const std::string &path, const std::vector<std::string> &words, bool underDebugger) {
    Start start;
    start.failedName = path;
    auto program = findProgram(path);
    if (!underDebugger) {
        if (program)
            start.result = runProgram(*program, words);
        return start;
    }
    const char *named = std::getenv("VOSK_DEBUGGER");
    std::vector<std::string> debugger = splitWords(named != nullptr ? named : "");
    if (debugger.empty())
        debugger = splitWords(kDefaultDebugger);
    auto debuggerPath = findProgram(debugger[0]);
    if (!debuggerPath) {
        start.failedName = debugger[0];
        return start;
    }
    if (!program)
        return start;
    std::vector<std::string> args(debugger.begin() + 1, debugger.end());
    args.push_back(*program);
    args.insert(args.end(), words.begin(), words.end());
    start.result = runProgram(*debuggerPath, args);
    if (!start.result.started)
        start.failedName = debugger[0];
    return start;
}

} // namespace

bool isDebugArgument(std::string_view argument) {
    return startsWithNoCase(argument, "debug=");
}

std::optional<long> parseDebugCount(std::string_view value) {
    std::string text(value);
    char *end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || n > 3)
        return std::nullopt;
    return n;
}

int launcherMain(int argc, char **argv) {
    int first = 1;
    long debugCount = 0;
    if (argc > 1 && isDebugArgument(argv[1])) {
        auto n = parseDebugCount(argv[1] + 6);
        if (!n) {
            std::fputs("Invalid 'debug=' parm\n", stderr);
            return 1;
        }
        debugCount = *n;
        first = 2;
    }
    std::vector<std::string> words(argv + first, argv + argc);
    std::string path = programDirectory() + "VOSKMENU";

    HandoffArea area;
    ChainDirectory directory;
    if (!area.ok() || !directory.ok()) {
        std::fputs("Fatal: Unable to create the hand-off area\nAborting...\n", stderr);
        return 1;
    }
    while (path != "<end>") {
        area.clearPath();
        directory.clear();
        bool underDebugger = false;
        if (debugCount > 0)
            underDebugger = --debugCount == 0;
        Start start = startChainProgram(path, words, underDebugger);
        if (!start.result.started) {
            std::fprintf(stderr, "Fatal: Unable to run '%s'\nAborting...\n", start.failedName.c_str());
            return 1;
        }
        ChainHandoff next = area.read();
        if (next.path[0] == '\0') {
            std::fputs("Spawned task terminated incorrectly!\n", stderr);
            return 1;
        }
        path = next.path;
        words = splitWords(next.tail);
        // A directory that went away meanwhile leaves the chain where it is.
        if (auto dir = directory.recorded())
            (void)!chdir(dir->c_str());
    }
    return 0;
}

} // namespace vosk
