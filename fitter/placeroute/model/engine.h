// The place-and-route engine's state for one run: its reporter, the debug
// switches of the key code, the deadline of the run-time limit, the files it
// writes, the scanner of the device routing data, the pin translation table
// and the device model. The run context owns one; nothing of it is
// process-wide, so tests can build several.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fitter/placeroute/model/dev_scanner.h"
#include "fitter/placeroute/records/engine_reporter.h"
#include "fitter/placeroute/records/signal_records.h"
#include "platform/console.h"

namespace vosk {

class Device_Data_TBL;
class VOSK_Device;
struct partition_struct;
class WholeFileWriter;

// The switches of the key code ("X="), by bit. With bit 14 the low byte is
// the print level instead of switches 0 to 7.
struct EngineSwitches {
    std::array<bool, 20> bits{};
    uint16_t printLevel = 0;
    bool on(int bit) const { return bit >= 0 && bit < 20 && bits[static_cast<size_t>(bit)]; }
};

// An output file of the engine: text built with "\n", written with CR LF into
// a temporary beside the target, which replaces the target when closed.
// What is written while it is not open is lost.
class EngineOutFile {
public:
    EngineOutFile();
    ~EngineOutFile();
    bool open(const std::string &hostPath);
    bool isOpen() const { return writer_ != nullptr; }
    void write(std::string_view text);
    void printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Renames the temporary over the target; false when a write failed.
    bool close();
    const std::string &path() const { return path_; }

private:
    std::unique_ptr<WholeFileWriter> writer_;
    std::string path_;
};

// How the "c" question of openEngineFile ended.
enum class CreateAnswer { Overwrite, Refused };

class PlaceRouteEngine {
public:
    PlaceRouteEngine();
    ~PlaceRouteEngine();
    PlaceRouteEngine(const PlaceRouteEngine &) = delete;
    PlaceRouteEngine &operator=(const PlaceRouteEngine &) = delete;

    EngineReporter reporter;
    EngineSwitches switches;
    DevScanner scanner;
    uint32_t keyCode = 0;
    std::optional<double> deadline; // on the monotonic clock; none: no limit
    uint16_t routeAttemptLimit = 4096;
    int16_t hintPlacementIndex = -1;
    std::string startText = "No start time";
    std::string endText = "No end time";
    std::time_t startTime = 0, endTime = 0, lastTime = 0; // lastTime: taken by the last stampTime
    std::string banner;                                   // the program banner that heads the detail report
    std::string designName;
    std::string inputFile; // the file the design was read from: the engine's files go beside it
    ReportSeparators separators;
    char ruleChar = '=';
    char markChar = '#';
    int16_t populationSize = 20;
    int16_t populationCountdown = 10;
    int16_t searchValue = 0;
    int16_t limitPromptState = 2;   // 1: the user ended place-and-route, or no prompt was possible
    int16_t abortKeyState = 2;      // 1: Esc or Ctrl+C seen
    int16_t progressForeground = 1; // the colours of row 24: blue on light grey
    int16_t progressBackground = 7;
    Console *console = &processConsole(); // keys, progress and prompts
    int16_t reportState = 2;
    std::string reasonText;
    std::string lastText;      // the last engine text the detail report prints
    size_t memoryAtStart = 0;  // bytes the model held when place and route began
    std::string devFileName;   // the routing data file as named (its path up to the first '.' titles a table)
    EngineOutFile debugStream; // <design>.out, open only with switch 0
    std::unique_ptr<Device_Data_TBL> table;
    std::unique_ptr<VOSK_Device> device;
    // The partition whose limits the feedback lowers (set by the fitter's
    // driver); null: no feedback.
    partition_struct *partition = nullptr;

    // Everything to its start value (the run's first step of the set-up);
    // gives the text mode, always the colour mode 3.
    int initEngineGlobals();
    // Sets the switches and the deadline (set-up time + limit x 900 s when
    // the limit is above 0); gives the key code shifted right by 19.
    uint32_t setEngineDebugFlags(uint32_t keyCode, uint16_t limit);

    // Mode "c": when the file exists, asks whether to overwrite it, name a
    // new one (which replaces name) or stop; a refused answer or the end of
    // the input is Refused. Reads the answers from in and asks on out.
    CreateAnswer confirmCreate(std::string &name, std::FILE *in, std::FILE *out);
    // Mode "f": the data file must exist (else the engine error "%s does not
    // support [%s] device"); any other mode opens with that mode (else the
    // note "%s: cannot open %s"). Null when it cannot be opened.
    std::FILE *openEngineFile(const std::string &name, const char *mode);
    static void closeEngineFile(std::FILE *&stream);
    // The routing data and the debug listing.
    void closeEngineFiles();

    // Whether to go on (2) or stop (1), asked between the steps of place and
    // route: Esc or Ctrl+C, or a passed deadline, bring up limitPrompt.
    int16_t abortPoll();
    // Asks for further 15-minute increments (as switches 10 and 11 allow):
    // 1 with the deadline moved, 0 when place and route is to end.
    int16_t limitPrompt(std::optional<double> &deadline);
    // " [Time Remaining: hh:mm:ss]" to the deadline; empty without one.
    std::string timeRemaining() const;
    // A progress line for the error stream, and for row 24 of the screen;
    // each is written only where a terminal shows it.
    void progressToStream(std::string_view text);
    void progressToScreen(std::string_view text);

    // The current calendar time as text (ctime without its line end); with
    // switch 10, mode 0 also writes it with the label on standard output.
    std::string stampTime(const char *label, int mode);

    // The text cut at its first '.'; true when it had one.
    static bool baseName(std::string_view text, std::string &out);
    // Beside the input file, the design name's file-name part cut at its
    // first '.', plus extension.
    static std::string engineFileName(std::string_view inputFile, std::string_view name, std::string_view extension);

    // Pin translation through the table (see Device_Data_TBL::translatePin).
    int16_t translatePin(int mode, int16_t &position, int16_t &block, int16_t &devicePin);
};

} // namespace vosk
