// The engine's run state: start values, the key-code switches and the
// deadline, the engine's file opener and its two output files.

#include "fitter/placeroute/model/engine.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/pin_table.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk {

// Constructor and destructor are defined here because the header only declares WholeFileWriter,
// and unique_ptr needs the complete type to delete it.
EngineOutFile::EngineOutFile() = default;
EngineOutFile::~EngineOutFile() {
    close();
}

bool EngineOutFile::open(const std::string &hostPath) {
    // A file still open is committed to its own target first. If the new one then fails to open,
    // nothing is open and path() keeps the earlier name.
    close();
    auto writer = std::make_unique<WholeFileWriter>(hostPath);
    if (!writer->isOpen())
        return false;
    writer_ = std::move(writer);
    path_ = hostPath;
    return true;
}

void EngineOutFile::write(std::string_view text) {
    if (!writer_ || text.empty())
        return;
    const std::string out = withCrLf(text);
    std::fwrite(out.data(), 1, out.size(), writer_->stream());
}

void EngineOutFile::printf(const char *format, ...) {
    if (!writer_)
        return;
    std::string text;
    std::va_list args;
    va_start(args, format);
    // The text is formatted in full before write converts it, so line ends that come in through
    // arguments also become CR LF and no fixed buffer limits the length.
    appendFormatV(text, format, args);
    va_end(args);
    write(text);
}

bool EngineOutFile::close() {
    // Closing when nothing is open succeeds, so open and the destructor can call this freely. The
    // writer is released even after a failed commit, and a second close then gives true.
    if (!writer_)
        return true;
    const bool ok = writer_->commit();
    writer_.reset();
    return ok;
}

// The scanner is built from the reporter, so the reporter must stay declared before it in the
// class.
PlaceRouteEngine::PlaceRouteEngine() : scanner(reporter) {}
PlaceRouteEngine::~PlaceRouteEngine() = default;

// Must run before setEngineDebugFlags, whose switches, deadline and attempt limit it would wipe
// out. The console, partition, inputFile and banner keep their values.
int PlaceRouteEngine::initEngineGlobals() {
    startText = "No start time";
    endText = "No end time";
    startTime = endTime = lastTime = 0;
    device.reset();
    table.reset();
    designName.clear();
    switches = EngineSwitches{};
    routeAttemptLimit = 4096;
    hintPlacementIndex = -1;
    keyCode = 0;
    deadline.reset();
    separators = ReportSeparators{};
    ruleChar = '=';
    markChar = '#';
    populationSize = 20;
    populationCountdown = 10;
    searchValue = 0;
    limitPromptState = 2;
    abortKeyState = 2;
    reportState = 2;
    reasonText.clear();
    // The terminal always shows colours: the progress colours of the colour
    // text mode.
    constexpr int kColourTextMode = 3;
    progressForeground = 1;
    progressBackground = 7;
    return kColourTextMode;
}

uint32_t PlaceRouteEngine::setEngineDebugFlags(uint32_t code, uint16_t limit) {
    // A limit of 0 leaves no deadline, even if one was set before; a limit of 2 puts it 1800
    // seconds from now.
    deadline.reset();
    if (limit > 0)
        deadline = monotonicSeconds() + static_cast<double>(limit) * 900.0;
    if (code != 0) {
        // Code 0x4405 has bits 14 and 10 and the low byte 5: switches 10 and 14 go on, the print
        // level and the attempt limit become 5, and switches 0 and 2 are left alone. Bits that are
        // clear do not turn a switch off.
        const bool printLevelForm = (code & (1u << 14)) != 0;
        for (int bit = 0; bit < 20; ++bit) {
            if ((code & (1u << bit)) == 0)
                continue;
            if (bit < 8 && printLevelForm)
                continue;
            switches.bits[static_cast<size_t>(bit)] = true;
        }
        if (printLevelForm) {
            switches.printLevel = static_cast<uint16_t>(code & 0xFF);
            routeAttemptLimit = switches.printLevel;
        }
    }
    // These two follow the loop because they pass the resulting switches on to the reporter and
    // the scanner.
    reporter.setTagOnlyRangeChecks(switches.on(2));
    scanner.setProgress(switches.on(10) && console->showsProgress() ? stderr : nullptr);
    // Bit 19 counts twice: code 0x80000 turns on switch 19 and also gives 1 here.
    return code >> 19;
}

namespace {

// One line of the console; false at the end of the input.
bool readAnswer(std::FILE *in, std::string &line) {
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        line += static_cast<char>(c);
    // A last line without a line end still counts as an answer, and so does an empty line; false
    // needs the end of input with nothing read.
    return c != EOF || !line.empty();
}

bool fileExists(const std::string &name) {
    std::FILE *f = std::fopen(name.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

CreateAnswer PlaceRouteEngine::confirmCreate(std::string &name, std::FILE *in, std::FILE *out) {
    std::string line;
    // A new name is tested again, so the loop ends when the name is free or an answer settles it.
    // Nothing is opened for writing here; a free name also gives Overwrite.
    while (fileExists(name)) {
        std::fprintf(out, "\n[%s] exists.\nOverwrite, Create new file, Exit (o/c/e)? ", name.c_str());
        std::fflush(out);
        if (!readAnswer(in, line))
            return CreateAnswer::Refused;
        const char answer = line.empty() ? '\0' : line[0];
        if (answer == 'o' || answer == 'O')
            return CreateAnswer::Overwrite;
        if (answer != 'c' && answer != 'C')
            return CreateAnswer::Refused;
        std::fprintf(out, "\nNew file name: ");
        std::fflush(out);
        if (!readAnswer(in, line))
            return CreateAnswer::Refused;
        const size_t start = line.find_first_not_of(" \t\r");
        // A blank name asks the whole question again for the old one.
        if (start == std::string::npos)
            continue;
        // Takes the first word: "  new.jed extra" starts at 2 and ends at 9, giving the 7
        // characters "new.jed". Without a later separator the count is huge and substr stops at
        // the end of the line.
        const std::string word = line.substr(start, line.find_first_of(" \t\r", start) - start);
        name = dosToHostPath(word).value_or(word);
    }
    return CreateAnswer::Overwrite;
}

std::FILE *PlaceRouteEngine::openEngineFile(const std::string &name, const char *mode) {
    // "f" is the engine's own mode, not one of fopen's, so it is handled first and opened as "rb".
    if (std::strcmp(mode, "f") == 0) {
        std::FILE *f = std::fopen(name.c_str(), "rb");
        if (f == nullptr)
            reporter.engineMessagef(ENGINE_ERROR, "%s does not support [%s] device", "Voskan", name.c_str());
        return f;
    }
    std::FILE *f = std::fopen(name.c_str(), mode);
    if (f == nullptr)
        reporter.engineMessagef(ENGINE_NOTE, "%s: cannot open %s\n", "Voskan", name.c_str());
    return f;
}

void PlaceRouteEngine::closeEngineFile(std::FILE *&stream) {
    if (stream != nullptr)
        std::fclose(stream);
    // Clearing the caller's pointer makes a second call harmless.
    stream = nullptr;
}

void PlaceRouteEngine::closeEngineFiles() {
    scanner.close();
    debugStream.close();
}

std::string PlaceRouteEngine::stampTime(const char *label, int mode) {
    // lastTime is updated whatever the mode. Modes 0 and 1 print when switch 10 is on, and mode 1
    // adds a line end.
    lastTime = now();
    const std::tm tm = localTime(lastTime);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &tm);
    if (switches.on(10) && (mode == 0 || mode == 1)) {
        std::fprintf(stdout, "\n%10s: %s%s", label, text, mode == 1 ? "\n" : "");
        std::fflush(stdout);
    }
    return text;
}

bool PlaceRouteEngine::baseName(std::string_view text, std::string &out) {
    const size_t dot = text.find('.');
    // Without a dot the count is npos and the whole text is kept: "ab.cd.ef" gives "ab" and true,
    // "ab" gives "ab" and false.
    out.assign(text.substr(0, dot));
    return dot != std::string_view::npos;
}

std::string PlaceRouteEngine::engineFileName(std::string_view inputFile, std::string_view name,
                                             std::string_view extension) {
    return designOutputName(inputFile, name, extension);
}

int16_t PlaceRouteEngine::translatePin(int mode, int16_t &position, int16_t &block, int16_t &devicePin) {
    // Without a table the three references stay untouched, so a caller that preset devicePin to -1
    // still sees -1.
    if (reporter.engineCheckPtr(table.get(), "NoDevTbl") == nullptr)
        return -1;
    return table->translatePin(mode, position, block, devicePin);
}

} // namespace vosk
