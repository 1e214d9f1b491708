// The "+P" placement file reader. The file is read twice, each line whole:
// the first pass takes the pin and node numbers of "Pin"/"Node" lines and
// floats the names of the unused-pin list, and ends with that list; the
// second pass takes the block of every signal named on a GROUP line. Names
// are looked up through one case-blind index built before reading, so a
// large file costs one hash lookup per name.
#include "fitter/core/prep/placement_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/prep_util.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

namespace vosk {
namespace {

using prep::isPin;

constexpr const char *kDefaultFileName = "fitr.plc";
bool isFieldDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The blank-, tab- or newline-separated fields of a line.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isFieldDelimiter(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !isFieldDelimiter(line[i]))
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// The first PinNode of each name, letter case ignored. Reading the file
// renames nothing, so one index serves both passes.
class NameIndex {
public:
    explicit NameIndex(PLAdsgn &design) {
        forEachValid(design.pins, [&](uint16_t i, PinNode &p) {
            if (p.name)
                first_.try_emplace(upperCased(p.name), i);
        });
    }
    PinNode *find(PLAdsgn &design, std::string_view name) const {
        auto it = first_.find(upperCased(name));
        return it == first_.end() ? nullptr : &design.pins.at(it->second);
    }

private:
    std::unordered_map<std::string, uint16_t> first_;
};

// One reading of the file: the design, the name index and the two passes.
class PlacementFileReader {
public:
    PlacementFileReader(PrepContext &ctx, std::string hostPath)
        : ctx_(ctx), design_(ctx.design), names_(ctx.design), path_(std::move(hostPath)) {}

    void readNumbers();
    void readGroups();

private:
    void takePinNodeLine(std::string_view line);
    // True when the line ends the unused-pin list.
    bool takeUnusedLine(std::string_view line);
    void takeGroupLine(const std::string &original);

    PrepContext &ctx_;
    PLAdsgn &design_;
    NameIndex names_;
    std::string path_;
};

// "%s %d %s": keyword, number, name. A line without a number or a name, or
// with a number no 16-bit field holds, places nothing.
void PlacementFileReader::takePinNodeLine(std::string_view line) {
    const bool saysNode = startsWithNoCase(line, "NODE ");
    std::string rest(line.substr(saysNode ? 5 : 4));
    const char *text = rest.c_str();
    char *end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || number < 0 || number > 0xFFFF)
        return;
    std::vector<std::string_view> fields = fieldsOf(std::string_view(end));
    if (fields.empty())
        return;
    std::string_view name = fields[0];
    if (name.front() == '/') // active low; the mark is not kept
        name.remove_prefix(1);
    PinNode *p = names_.find(design_, name);
    if (!p)
        return;
    p->number = uint16_t(number);
    p->block = 0;
    if (isPin(*p) == saysNode)
        msgSys().msg(5097).putText(p->name).apply(endMsg);
}

bool PlacementFileReader::takeUnusedLine(std::string_view line) {
    std::vector<std::string_view> fields = fieldsOf(line);
    if (line.find("None Found") != std::string_view::npos || (!fields.empty() && fields[0].starts_with(";-;")))
        return true;
    for (size_t i = 1; i < fields.size(); ++i)
        if (PinNode *p = names_.find(design_, fields[i])) {
            p->number = 0;
            p->block = 0;
        }
    return false;
}

void PlacementFileReader::readNumbers() {
    TextLineReader in(path_);
    bool inUnusedList = false;
    for (std::string line; in.readLine(line);) {
        if (inUnusedList) {
            if (takeUnusedLine(line))
                return;
        } else if (startsWithNoCase(line, "PIN ") || startsWithNoCase(line, "NODE ")) {
            takePinNodeLine(line);
        } else if (line.find("Unused Pins") != std::string::npos) {
            inUnusedList = true;
        }
    }
}

void PlacementFileReader::takeGroupLine(const std::string &original) {
    std::string line = original;
    const size_t seg = line.find("SEG_");
    const int letter = seg + 4 < line.size() ? static_cast<unsigned char>(line[seg + 4]) - 64 : 0;
    if (letter < 1 || letter > ctx_.dev.blockCount()) {
        msgSys().msg(5114).putString(original).apply(endMsg);
        return;
    }
    std::vector<std::string_view> fields = fieldsOf(std::string_view(line).substr(6));
    for (size_t i = 1; i < fields.size(); ++i) {
        if (fields[i].find('[') != std::string_view::npos)
            assignGroupRange(design_, std::string(fields[i]), uint8_t(letter));
        else if (PinNode *p = names_.find(design_, fields[i]))
            p->block = uint8_t(letter);
    }
}

void PlacementFileReader::readGroups() {
    TextLineReader in(path_);
    for (std::string line; in.readLine(line);) {
        if (!startsWithNoCase(line, "GROUP "))
            continue;
        std::string normalized = line;
        if (!isValidGroupLine(normalized)) {
            msgSys().msg(5114).putString(line).apply(endMsg);
            continue;
        }
        if (normalized.find("SEG_") == std::string::npos)
            return;
        takeGroupLine(normalized);
    }
}

// Each gclock entry takes the number of the pin of its name. A number that is
// no pin of the device is dropped from the pin and the entry alike, and the
// search goes on; a pin that cannot clock removes the entry.
void placeClocksOnPins(PrepContext &ctx) {
    PLAdsgn &design = ctx.design;
    std::vector<uint16_t> removed;
    forEachValid(design.clocks, [&](uint16_t ci, gclock &clock) {
        bool done = false;
        forEachValid(design.pins, [&](uint16_t, PinNode &p) {
            if (done || !isPin(p) || !p.name || !equalsNoCase(p.name, clock.name))
                return;
            clock.setPinNumber(p.number);
            if (p.number == 0) {
                done = true;
            } else if (ctx.dev.pinKind(p.number) == 0) {
                msgSys().msg(5102).putString(clock.name).apply(endMsg);
                p.number = 0;
                clock.setPinNumber(0);
            } else {
                if (!ctx.dev.isClockPin(p.number))
                    removed.push_back(ci);
                done = true;
            }
        });
    });
    for (uint16_t ci : removed)
        design.clocks.deleteElement(ci);
}

} // namespace

std::string preplacementFileName(const PLAdsgn &design) {
    if (!design.options.placementFromFile())
        return "";
    const std::optional<std::string> &given = design.options.placementFileName;
    return given && !given->empty() ? *given : kDefaultFileName;
}

void readPreplacementFile(PrepContext &ctx) {
    PLAdsgn &design = ctx.design;
    if (design.options.placementFromFile()) {
        const std::optional<std::string> path = dosToHostPath(preplacementFileName(design));
        const bool named = design.options.placementFileName && !design.options.placementFileName->empty();
        if (path && TextLineReader(*path).isOpen()) {
            PlacementFileReader reader(ctx, *path);
            reader.readNumbers();
            reader.readGroups();
        } else if (named) {
            msgSys().overrideSeverity(SEV_WARNING).msg(5047).putString(*design.options.placementFileName).apply(endMsg);
        }
    }
    const unsigned unplace = design.options.unplaceOption();
    if (unplace != 1 && unplace != 2)
        placeClocksOnPins(ctx);
}

} // namespace vosk
