// Running one end-to-end case: lays out its scratch directory (the program's
// layout, the files, the removals), starts the program with fork/exec in
// scratch/work and collects its exit code, output and CPU time. The case
// tests and the fitter's output comparison share it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/case_table.h"

namespace vosk::e2e {

struct RunResult {
    int exitCode = -1;
    std::string out, err;
    double cpuSeconds = 0; // user and system time of the program
    std::map<std::string, std::string> before; // the files of file-unchanged checks as laid out
};

struct RunOptions {
    int timeoutSeconds = -1; // -1: the case's own limit, 0: no limit
    // Set before the case's own settings, which win.
    std::vector<std::pair<std::string, std::string>> env;
};

RunResult runCase(const Case &c, const std::filesystem::path &scratch, const RunOptions &options = {});

std::string readFile(const std::filesystem::path &p);
void writeFile(const std::filesystem::path &p, const std::string &text, bool crlf);
std::string substitute(std::string s, const std::filesystem::path &scratch);
// The scratch directory and the runnable tree replaced by @SCRATCH@ and @RUN@.
std::string maskDirectories(std::string s, const std::filesystem::path &scratch);

} // namespace vosk::e2e
