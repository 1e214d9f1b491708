// Test support: urjtag's BSDL reader bsdl2jtag run on a file with an
// argument vector, and the probe that shows whether the installed build can
// read BSDL at all (Debian's crashes on every input). Header-only.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vosk::test {

namespace fs = std::filesystem;

// One run of urjtag's bsdl2jtag on a BSDL file.
struct ReaderRun {
    int status = -1;    // raw wait status; -1 when no child could be made
    std::string output; // its standard output and error together

    bool started() const { return status >= 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 127); }
    bool crashed() const { return status >= 0 && WIFSIGNALED(status); }
    // The tool reports a rejected file with "-E-" and "error:" lines and may
    // still exit with 0, so its words count as much as its status.
    bool accepted(const fs::path &jtag) const {
        return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               output.find("-E-") == std::string::npos && output.find("error:") == std::string::npos &&
               fs::exists(jtag) && fs::file_size(jtag) > 0;
    }
    std::string describe() const {
        std::string how = status < 0            ? "not started"
                          : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                                : "exit status " + std::to_string(WEXITSTATUS(status));
        return how + ", output: " + output;
    }
};

// Runs bsdl2jtag with an argument vector. Its standard input is /dev/null so
// that it can never sit waiting on a terminal; a sound build reads only the
// file it is given.
inline ReaderRun runBsdl2jtag(const fs::path &model, const fs::path &jtag, const fs::path &log) {
    ReaderRun run;
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        const std::string m = model.string(), j = jtag.string();
        char *const argv[] = {const_cast<char *>("bsdl2jtag"), const_cast<char *>(m.c_str()),
                              const_cast<char *>(j.c_str()), nullptr};
        execvp("bsdl2jtag", argv);
        _exit(127);
    }
    if (waitpid(pid, &run.status, 0) != pid)
        run.status = -1;
    std::ifstream in(log);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// A smallest valid BSDL description: a reader that fails on it cannot judge
// the models either. Debian's urjtag 0.10+r2007-1.2 is such a reader: its BSDL
// parser hands the scanner a wrong state pointer, so it reads standard input
// instead of the file and dies of SIGSEGV on any text, even an empty one.
inline void writeTinyModel(const fs::path &path) {
    std::ofstream(path) << "entity TINY is\n  generic (PHYSICAL_PIN_MAP : string := \"P8\");\n"
                           "  port (A : inout bit; TCK : in bit; TMS : in bit; TDI : in bit; TDO : out bit);\n"
                           "  use STD_1149_1_1994.all;\n"
                           "  attribute PIN_MAP of TINY : entity is PHYSICAL_PIN_MAP;\n"
                           "  constant P8 : PIN_MAP_STRING := \"A:1, TCK:2, TMS:3, TDI:4, TDO:5\";\n"
                           "  attribute TAP_SCAN_IN of TDI : signal is true;\n"
                           "  attribute TAP_SCAN_MODE of TMS : signal is true;\n"
                           "  attribute TAP_SCAN_OUT of TDO : signal is true;\n"
                           "  attribute TAP_SCAN_CLOCK of TCK : signal is (1.0e6, BOTH);\n"
                           "  attribute INSTRUCTION_LENGTH of TINY : entity is 2;\n"
                           "  attribute INSTRUCTION_OPCODE of TINY : entity is \"EXTEST (00), BYPASS (11)\";\n"
                           "  attribute INSTRUCTION_CAPTURE of TINY : entity is \"01\";\n"
                           "  attribute BOUNDARY_LENGTH of TINY : entity is 3;\n"
                           "  attribute BOUNDARY_REGISTER of TINY : entity is\n"
                           "    \"2 (BC_1, A, INPUT, X), 1 (BC_1, A, OUTPUT3, X, 0, 0, Z), 0 (BC_1, *, CONTROL, 0)\";\n"
                           "end TINY;\n";
}

// Empty when bsdl2jtag reads a minimal valid BSDL file (written into dir),
// else why a test that needs it must skip.
inline std::string bsdlReaderUnusable(const fs::path &dir) {
    writeTinyModel(dir / "tiny.bsd");
    const ReaderRun probe = runBsdl2jtag(dir / "tiny.bsd", dir / "tiny.jtag", dir / "tiny.log");
    if (!probe.started())
        return "bsdl2jtag is not installed or could not be started";
    if (probe.crashed())
        return "the installed bsdl2jtag crashes on a minimal valid BSDL file (" + probe.describe() +
               "); this build of urjtag cannot read any BSDL text";
    if (!probe.accepted(dir / "tiny.jtag"))
        return "the installed bsdl2jtag rejects a minimal valid BSDL file (" + probe.describe() + ")";
    return "";
}

} // namespace vosk::test
