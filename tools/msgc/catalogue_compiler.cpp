// Catalogue source to binary message file. Each source line is checked on
// its own; every fault is reported with its line number and nothing is
// written unless the whole catalogue is sound.

#include "tools/msgc/catalogue_compiler.h"

#include "fitter/core/messages/msgsys.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace vosk::msgc {

namespace {

// Turns catalogue text into a binary image. compileCatalogue() drives the work: parseCatalogue()
// makes a MessageRecord of each good line through parseLine(), and buildMessageFile() lays the
// records out with an index behind them. Faults are collected as strings, so one run reports them
// all, and a single one keeps the image from being built. An argument slot is two characters in
// the source and one TAB from parseLine() onwards.
const char *const kSlotMarker = "<>";

struct SeverityName {
    const char *name;
    uint8_t value;
};

// Names are matched exactly, including case.
const SeverityName kSeverities[] = {
    {"MESSAGE", SEV_MESSAGE}, {"INFO", SEV_INFO},   {"WARNING", SEV_WARNING},
    {"ERROR", SEV_ERROR},     {"FATAL", SEV_FATAL}, {"PLAIN", SEV_PLAIN},
};

// Low byte first on every host: 0x1234 is stored as 34 12. Higher bits are dropped.
void put16(std::string &out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The longest word of a source text: words end at blanks and at slot markers.
size_t longestWord(const std::string &text) {
    size_t longest = 0;
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text.compare(i, 2, kSlotMarker) == 0) {
            run = 0;
            // A marker is two characters; the loop's own step skips only one of them. In
            // "file<>name" both words count 4.
            if (text[i] != ' ')
                ++i;
            continue;
        }
        // Updated at each character, so the last word needs no closing step.
        longest = std::max(longest, ++run);
    }
    return longest;
}

std::string withSlots(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, kSlotMarker) == 0) {
            out += '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Parses one non-comment line; returns an error text, empty when good.
std::string parseLine(const std::string &line, MessageRecord &record) {
    std::istringstream words(line);
    std::string number, severity;
    words >> number >> severity;
    // The length and digit tests must precede stoul(), which throws on text without digits or on a
    // value too large. Five digits reach at most 99999, and the last test cuts that to 65535.
    if (number.empty() || number.size() > 5 || !std::all_of(number.begin(), number.end(), ::isdigit) ||
        std::stoul(number) > 0xFFFF)
        return "bad message number \"" + number + "\" (0 to 65535)";
    const auto sev = std::find_if(std::begin(kSeverities), std::end(kSeverities),
                                  [&](const SeverityName &s) { return severity == s.name; });
    if (sev == std::end(kSeverities))
        return "bad severity \"" + severity + "\" (MESSAGE, INFO, WARNING, ERROR, FATAL or PLAIN)";
    std::string text;
    std::getline(words, text);
    // Only spaces are trimmed, so a TAB after the severity reaches the character test and is
    // refused. An empty text is accepted.
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? "" : text.substr(first);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // Refusing control characters keeps out NUL, which ends a stored text, and TAB, so slots come
    // only from withSlots().
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            return "text holds a character that is not printable ASCII";
    if (longestWord(text) > kMaxWordLength)
        return "text holds a word longer than " + std::to_string(kMaxWordLength) + " characters";
    // Set only after every check has passed, so an error leaves the record untouched.
    record.number = static_cast<uint16_t>(std::stoul(number));
    record.severity = sev->value;
    record.text = withSlots(text);
    return "";
}

} // namespace

std::string buildMessageFile(const std::vector<MessageRecord> &records) {
    std::string out;
    put32(out, kMessageFileMagic);
    std::vector<std::pair<uint16_t, uint32_t>> index;
    for (const MessageRecord &r : records) {
        // Offsets count from the start of the image. The magic takes 4 bytes, so the first record
        // is at 4; with the text "Hi" it fills 2 + 1 + 2 + 1 = 6 bytes and the next starts at 10.
        index.emplace_back(r.number, static_cast<uint32_t>(out.size()));
        put16(out, 0);
        out += static_cast<char>(r.severity);
        out += r.text;
        out += '\0';
    }
    // Only the index is sorted, the records stay in place. Equal numbers, possible when a caller
    // supplies its own records, keep their given order.
    std::stable_sort(index.begin(), index.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[number, offset] : index) {
        put16(out, number);
        put32(out, offset);
    }
    // Stands last so that the index can be found from the end: three entries of 6 bytes begin 18
    // bytes before it.
    put16(out, static_cast<uint32_t>(index.size()));
    return out;
}

CatalogueResult parseCatalogue(std::istream &in, const std::string &sourceName) {
    CatalogueResult result;
    std::map<uint16_t, unsigned> firstLine;
    unsigned lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const std::string where = sourceName + ":" + std::to_string(lineNumber) + ": ";
        MessageRecord record;
        if (std::string error = parseLine(line.substr(first), record); !error.empty()) {
            result.errors.push_back(where + error);
            continue;
        }
        // emplace() keeps an existing entry, so every repeat is reported against the line of the
        // first definition.
        const auto [it, fresh] = firstLine.emplace(record.number, lineNumber);
        if (!fresh) {
            result.errors.push_back(where + "message " + std::to_string(record.number) + " already defined on line " +
                                    std::to_string(it->second));
            continue;
        }
        result.records.push_back(std::move(record));
    }
    // Numbers 0 to 65535 allow 65536 distinct messages, one more than the 16-bit count holds; it
    // would wrap to 0.
    if (result.records.size() > 0xFFFF)
        result.errors.push_back(sourceName + ": more messages than the index can count (65535)");
    // Applies to a source of blanks and comments only; when lines have failed, their own errors
    // suffice.
    if (result.records.empty() && result.errors.empty())
        result.errors.push_back(sourceName + ": the catalogue holds no message");
    return result;
}

int compileCatalogue(const std::string &sourcePath, const std::string &outputPath, std::ostream &err) {
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        err << "msgc: cannot open " << sourcePath << "\n";
        return 1;
    }
    const CatalogueResult result = parseCatalogue(in, sourcePath);
    for (const std::string &e : result.errors)
        err << e << "\n";
    if (!result.errors.empty())
        return 1;

    // Written beside the target and renamed into place, so a failed run
    // never leaves a half-written message file.
    const std::string image = buildMessageFile(result.records);
    const std::string partial = outputPath + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        // Closing flushes the buffer, so the test must follow it to catch a late write failure. It
        // also catches a failed open.
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            err << "msgc: cannot write " << outputPath << "\n";
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, outputPath, ec);
    if (ec) {
        std::remove(partial.c_str());
        err << "msgc: cannot write " << outputPath << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace vosk::msgc
