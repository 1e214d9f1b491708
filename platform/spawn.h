// Starting a program and waiting for it, without a shell: the program and its
// words go to posix_spawn as an argument vector, so no text of a command line
// is ever interpreted. While the child runs, the parent ignores SIGINT and
// SIGQUIT (the terminal's Ctrl+C is the child's); the child starts with every
// signal at its default and an empty signal mask, and inherits the terminal,
// the environment and the current directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

struct SpawnOptions {
    // When set, the child's standard output and error go to this host file
    // (created or emptied).
    std::string outputFile;
};

// How a start ended: not started, or the child's exit code (128 + signal
// number when a signal ended it).
struct SpawnResult {
    bool started = false;
    int exitCode = 0;
};

// Runs the program at hostPath with args as argv[1..]; argv[0] is hostPath.
SpawnResult runProgram(const std::string &hostPath, const std::vector<std::string> &args,
                       const SpawnOptions &options = {});

// Looks the program up (findProgram), splits the rest of the command line
// into words and runs it. The program is taken whole, so a directory may hold
// blanks. Not started when the lookup finds nothing.
SpawnResult startProgram(std::string_view program, std::string_view rest, const SpawnOptions &options = {});

} // namespace vosk
