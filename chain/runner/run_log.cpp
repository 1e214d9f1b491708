/*
 * Formats and writes the log of a job to one C stream. Free functions judge tool output lines,
 * pick step names and format times, while RunLog keeps the stream and the clocks. The first named
 * step fixes the start time and the free disk space that End lines are measured against. Text
 * written while no stream is open is dropped, but the clocks still run; closing or reopening the
 * log does not reset them.
 */
#include "chain/runner/run_log.h"

#include "platform/clock.h"
#include "platform/disk_space.h"
#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/text_file.h"

#include <sys/stat.h>

#include <ctime>

namespace vosk {

namespace {

int64_t freeBytesNow() {
    auto bytes = freeDiskBytes(".");
    // A failed query counts as 0 free bytes, so a log line can still be written.
    return bytes ? int64_t(*bytes) : 0;
}

std::string formatTime(const char *format) {
    std::tm tm = localNow();
    char text[64];
    // strftime returns 0 when the text does not fit, and the contents are then undefined; building
    // from n gives an empty string in that case.
    size_t n = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, n);
}

} // namespace

bool isSuccessLine(std::string_view line) {
    if (line.find("%%") == std::string_view::npos)
        return false;
    std::string upper(line);
    for (char &c : upper)
        c = upperAscii(c);
    // The search goes on after an "UNSUCCESSFUL", so a later plain "SUCCESSFUL" still passes the
    // line. The test at < 2 comes first because at - 2 would wrap around near the start.
    for (size_t at = upper.find("SUCCESSFUL"); at != std::string::npos; at = upper.find("SUCCESSFUL", at + 1))
        if (at < 2 || upper.compare(at - 2, 2, "UN") != 0)
            return true;
    return false;
}

std::string runLogStepName(std::string_view line, int code, bool ntFlag) {
    if (code == 0)
        return ntFlag ? "VOSKPAR" : "VOSKP32";
    static const char *const names[][2] = {{"KBPP", "VOSKBPP"}, {"KEXP", "VOSKEXP"},  {"KMIN", "VOSKMIN"},
                                           {"PLA", "VOSKTPLA"}, {"FITR", "VOSKFITR"}, {"KSIM", "VOSKSIM"}};
    // The order of the table decides, not the place in the line: one holding both "FITR" and "PLA"
    // is named VOSKTPLA. The search minds case.
    for (const auto &[part, name] : names)
        if (line.find(part) != std::string_view::npos)
            return name;
    return "";
}

std::string elapsedText(const std::string &step, double stepSeconds, double totalSeconds) {
    if (totalSeconds < 60)
        return formatText("; (%s=%2.0f sec.) elapsed time=%2.0f sec.\n", step.c_str(), stepSeconds, totalSeconds);
    const char *unit = totalSeconds < 3600 ? "min." : "hrs.";
    // One divisor serves both times: a step of 360 s in a total of 7200 s reads 0.1 hrs. and 2.0
    // hrs.
    double divisor = totalSeconds < 3600 ? 60 : 3600;
    return formatText("; (%s=%4.1f %s) elapsed time=%4.1f %s\n", step.c_str(), stepSeconds / divisor, unit,
                      totalSeconds / divisor, unit);
}

std::string clockTime() {
    return formatTime("%H:%M:%S");
}

std::string traceDate() {
    return formatTime("%a %b %d %H:%M:%S %Y");
}

bool RunLog::open(const std::string &dosName) {
    close();
    auto host = dosToHostPath(dosName);
    if (!host)
        return false;
    stream_ = std::fopen(host->c_str(), "w");
    return stream_ != nullptr;
}

void RunLog::close() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    stream_ = nullptr;
}

bool RunLog::isFile(const std::string &hostPath) const {
    struct stat mine, other;
    // Comparing device and inode finds the same file under another spelling or through a link,
    // which comparing names would miss.
    return stream_ != nullptr && fstat(fileno(stream_), &mine) == 0 && stat(hostPath.c_str(), &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

void RunLog::write(std::string_view text) {
    if (stream_ != nullptr)
        std::fwrite(text.data(), 1, text.size(), stream_);
}

void RunLog::writeStepLine(const std::string &step, bool end) {
    if (step.empty())
        return;
    double now = monotonicSeconds();
    // A step without a name has already returned, so it cannot start the job's clocks.
    if (firstRun_) {
        firstRun_ = false;
        baselineFree_ = freeBytesNow();
        firstStart_ = now;
    }
    if (!end) {
        // End lines take the step time from here, so a Start line has to come before them.
        stepStart_ = now;
        write("\n*** Start " + step + " " + clockTime() + " \n");
        return;
    }
    int64_t freeNow = freeBytesNow();
    write("\n*** End " + step + " " + clockTime() + elapsedText(step, now - stepStart_, now - firstStart_));
    // This is the drop in free space since the first step, not a sum of file sizes. It is signed:
    // 1000 bytes free at first and 1200 now give -200.
    write(formatText("Accumulated Disk space used = %lld bytes", static_cast<long long>(baselineFree_ - freeNow)));
    write(formatText("\nFree Disk space = %lld bytes\n", static_cast<long long>(freeNow)));
}

bool RunLog::copyFileInto(const std::string &dosName) {
    auto host = dosToHostPath(dosName);
    if (!host)
        return false;
    TextLineReader reader(*host);
    if (!reader.isOpen())
        return false;
    for (std::string line; reader.readLine(line);)
        write(line + "\n");
    // Written even after an empty file; a file that cannot be opened adds nothing.
    write("\n");
    return true;
}

} // namespace vosk
