// The run log of a job: the Start and End line of each tool step with its
// clock times, elapsed times and disk space, the tools' own logs copied in,
// and the test that tells a successful tool log. LF line ends throughout.
#pragma once

#include "chain/runner/command_lines.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vosk {

// True for a line that holds "%%" and, upper-cased, "SUCCESSFUL" somewhere
// not directly after "UN": "%%% Fitting process is unsuccessful %%%" fails.
bool isSuccessLine(std::string_view line);

// The step name of a command line (without its program directory): the
// parser (code 0) by the NT flag, else by the first of "KBPP", "KEXP",
// "KMIN", "PLA", "FITR", "KSIM" that the line holds; empty for none.
std::string runLogStepName(std::string_view lineWithoutDirectory, int code, bool ntFlag);

// "; (%s=%2.0f sec.) elapsed time=%2.0f sec.\n" below a total of 60 s, else
// in "min." below 3600 s or "hrs.", both "%4.1f": the unit follows the total.
std::string elapsedText(const std::string &step, double stepSeconds, double totalSeconds);

// hh:mm:ss of the calendar clock, and the trace's 24-character date.
std::string clockTime();
std::string traceDate();

// The open run log and the job's clocks.
class RunLog {
public:
    RunLog() = default;
    ~RunLog() { close(); }
    RunLog(const RunLog &) = delete;
    RunLog &operator=(const RunLog &) = delete;

    // Opens (empties) the file named in DOS style; false when it cannot.
    bool open(const std::string &dosName);
    void close();
    bool isOpen() const { return stream_ != nullptr; }
    std::FILE *stream() const { return stream_; }
    // True when hostPath is the open run log's file.
    bool isFile(const std::string &hostPath) const;

    void write(std::string_view text);
    // The Start (end false) or End line of the step named step.
    void writeStepLine(const std::string &step, bool end);
    // Appends the lines of the file and one line end; false when it cannot be opened.
    bool copyFileInto(const std::string &dosName);

private:
    std::FILE *stream_ = nullptr;
    bool firstRun_ = true;
    int64_t baselineFree_ = 0;
    double firstStart_ = 0, stepStart_ = 0;
};

} // namespace vosk
