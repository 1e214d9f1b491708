// The end-to-end case table: a small line-oriented format, one directive a
// line, cases separated by "case NAME" lines. See cases/README.
#pragma once

#include <string>
#include <vector>

namespace vosk::e2e {

struct Check {
    std::string kind;   // stdout-has, file-has, exit, ...
    std::string target; // file name for file-* checks
    std::string text;   // expected text, escapes already decoded
};

struct FileSetup {
    std::string name;    // name in the scratch directory
    std::string fixture; // path below tests/fixtures, empty for inline text
    std::string text;    // inline content
    bool crlf = false;   // convert LF to CR LF when writing
    bool binary = false; // written as it stands, no @SCRATCH@ substitution
    std::string built;   // a built program (runnable tree or tests folder) copied in, executable
};

struct Case {
    std::string name;
    std::string source;             // "file:line" of the case header
    std::string layout = "run-dir"; // run-dir | bare | voskan | tree
    std::vector<FileSetup> files;
    std::vector<std::string> removals; // files removed after the layout, relative to the work directory
    std::vector<std::string> fifos;    // FIFOs made after the files, relative to the work directory
    std::vector<std::pair<std::string, std::string>> env; // value "\x01" = unset
    std::vector<std::string> argv;                        // argv[0] is the program name in the runnable tree
    std::string stdinText;
    bool sigintIgnored = false; // start the program with SIGINT ignored
    long long fileSizeLimit = -1; // bytes any one file of the run may grow to; -1: no limit
    int timeLimit = 120;          // seconds before the run is killed
    std::vector<Check> checks;
};

std::vector<Case> loadCaseFile(const std::string &path, std::string &error);
std::string decodeEscapes(const std::string &s);

} // namespace vosk::e2e
