/*
 * Turns chain file lines into entries and back. Reading passes each device line to parseChainLine,
 * which fills an entry from left to right and leaves defaults where the line stops. Writing first
 * collects the old file as comments, backs it up if a line is too long, then adds a header and a
 * formatChainLine line for each entry not deleted. Parser and formatter share the instruction
 * table and the field order, so a change to one needs the same change in the other.
 */
#include "menu/chain_file.h"

#include <cctype>
#include <cstdio>

#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk::menu {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Moves at forward in place and may leave it at the end of the text, so callers test it before
// reading a character.
void skipBlanks(const std::string &s, size_t &at) {
    while (at < s.size() && isBlank(s[at]))
        ++at;
}

// The word from at to the next blank; false when no blank follows.
bool word(const std::string &s, size_t &at, std::string &out) {
    // out is filled even when the result is false, so the last word of a line is not lost.
    size_t end = at;
    while (end < s.size() && !isBlank(s[end]))
        ++end;
    out = s.substr(at, end - at);
    bool blank = end < s.size();
    at = end;
    return blank;
}

bool needsJedec(const std::string &instruction) {
    return instruction == "Program device" || instruction == "Verify device" || instruction == "Read device";
}

} // namespace

const std::vector<std::pair<char, std::string>> &chainInstructions() {
    static const std::vector<std::pair<char, std::string>> kTable = {{'p', "Program device"}, {'v', "Verify device"},
                                                                     {'r', "Read device"},    {'u', "Read user code"},
                                                                     {'m', "Read Jtag ID"},   {'n', "Bypass mode"}};
    return kTable;
}

// Only the first seven characters count, in either case, so "vosk845-15" is a JTAG device and
// "VOSK84" is not.
bool isJtagDevice(const std::string &part) {
    for (const char *d : {"VOSK755", "VOSK835", "VOSK845", "VOSK865"})
        if (part.size() >= 7 && equalsNoCase(std::string_view(part).substr(0, 7), d))
            return true;
    return false;
}

// For "'Cnt' VOSK845 p 6 cnt.jed / -s 1 -f cnt.out;" this gives description Cnt, "Program device",
// length 6, the JEDEC name, fuse1 Y and the result name. Each early return hands back what was
// read so far, with defaults for the rest.
ChainEntry parseChainLine(const std::string &text) {
    ChainEntry e;
    std::string s = text;
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.pop_back();
    // Removes one closing semicolon, which would otherwise become part of the last file name.
    if (!s.empty() && s.back() == ';')
        s.pop_back();
    size_t at = 0;
    skipBlanks(s, at);
    if (at < s.size() && s[at] == '\'') {
        size_t close = s.find('\'', at + 1);
        if (close != std::string::npos) {
            e.description = s.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            // Without a closing quote the description ends at the next blank; with no blank
            // either, nothing of the line is kept.
            size_t blank = s.find_first_of(" \t", at);
            if (blank == std::string::npos)
                return e;
            e.description = s.substr(at + 1, blank - at - 1);
            at = blank;
        }
        skipBlanks(s, at);
    }
    if (at >= s.size())
        return e;
    if (!word(s, at, e.partName))
        return e;
    skipBlanks(s, at);
    if (at >= s.size())
        return e;
    char letter = s[at++];
    // The letter counts only for a JTAG device, where an unknown one means bypass. Other parts
    // keep the default, which is bypass too.
    if (isJtagDevice(e.partName)) {
        e.instruction = "Bypass mode";
        for (const auto &[l, t] : chainInstructions())
            if (l == letter)
                e.instruction = t;
    }
    skipBlanks(s, at);
    // Without a digit here the rest of the line is not read and the length stays 6.
    if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at])))
        return e;
    e.registerLength = s[at++];
    skipBlanks(s, at);
    if (at >= s.size())
        return e;
    // In "VOSK845 n 6 / -f a.out" the slash already opens the options, as bypass needs no JEDEC
    // file. For an instruction that needs one, the word is taken as its name even if it starts
    // with a slash.
    if (!(s[at] == '/' && !needsJedec(e.instruction))) {
        if (!word(s, at, e.jedecFile))
            return e;
        skipBlanks(s, at);
    }
    if (at >= s.size() || s[at] != '/')
        return e;
    ++at;
    bool found = false;
    while (at < s.size()) {
        skipBlanks(s, at);
        if (at + 1 >= s.size())
            break;
        // Blanks between the option letter and its value are optional, so "-s1" and "-s 1" read
        // alike.
        if (s[at] == '-') {
            char name = char(std::tolower(static_cast<unsigned char>(s[at + 1])));
            size_t v = at + 2;
            skipBlanks(s, v);
            if (name == 's' && v < s.size() && (s[v] == '1' || s[v] == '2')) {
                (s[v] == '1' ? e.fuse1 : e.fuse2) = 'Y';
                found = true;
                at = v + 1;
                continue;
            }
            if (name == 'o' && v < s.size() && std::string("01XZ").find(s[v]) != std::string::npos) {
                e.pinState = s[v];
                found = true;
                at = v + 1;
                continue;
            }
            if (name == 'f' && v < s.size()) {
                // The return value is ignored because the name may just as well end with the line;
                // v then stands at the end and the loop stops.
                word(s, v, e.resultFile);
                found = true;
                at = v;
                continue;
            }
        }
        ++at; // not an option: skipped
    }
    // Any option recognised above turns the manufacturer options on, -f included.
    if (found)
        e.options = 'Y';
    return e;
}

std::string formatChainLine(const ChainEntry &e) {
    char letter = 'n';
    for (const auto &[l, t] : chainInstructions())
        if (equalsNoCase(t, e.instruction))
            letter = l;
    std::string line;
    // A part name that would read as a description or a comment gets an
    // empty description in front.
    if (!e.description.empty() || e.partName.rfind("'", 0) == 0 || e.partName.rfind(";", 0) == 0)
        line = "'" + e.description + "' ";
    // With no JEDEC name two blanks stand before the slash, which the parser skips.
    line += e.partName + " " + letter + " " + e.registerLength + " " + e.jedecFile;
    bool slash = false;
    if (e.options == 'Y') {
        line += " / ";
        slash = true;
        if (e.fuse1 == 'Y')
            line += "-s 1 ";
        if (e.fuse2 == 'Y')
            line += "-s 2 ";
        // The pin state is written whenever options are on, even the default Z.
        line += std::string("-o ") + e.pinState + " ";
    }
    if (!e.resultFile.empty()) {
        if (!slash)
            line += " / ";
        line += "-f " + e.resultFile;
    }
    return line + ";";
}

ChainRead readChainFile(const std::string &hostPath) {
    ChainRead r;
    TextLineReader reader(hostPath);
    if (!reader.isOpen())
        return r;
    r.opened = true;
    std::string line;
    while (reader.readLine(line)) {
        size_t first = line.find_first_not_of(" \t");
        // Only a semicolon in the first column makes a comment. The blank test comes first and
        // ensures that line[0] exists.
        if (first == std::string::npos || line[0] == ';')
            continue;
        // Tested before adding, so exactly 99 device lines are read without the flag and the next
        // one sets it.
        if (r.entries.size() >= kChainMaxEntries) {
            r.exceeded = true;
            break;
        }
        r.entries.push_back(parseChainLine(line));
    }
    return r;
}

bool hasLongChainLine(const std::string &hostPath) {
    TextLineReader reader(hostPath);
    std::string line;
    while (reader.isOpen() && reader.readLine(line))
        if (line.size() > 198)
            return true;
    return false;
}

// The old text is read into memory before anything is written, and the backup is written before
// the file itself. If the backup fails, the function returns with written false and the old file
// unchanged.
ChainWrite writeChainFile(const std::vector<ChainEntry> &entries, const std::string &hostPath, const std::string &date,
                          const std::string &backupHostPath) {
    ChainWrite w;
    if (entries.empty())
        return w;
    std::string content, old;
    TextLineReader reader(hostPath);
    bool existed = reader.isOpen();
    std::string line;
    while (existed && reader.readLine(line)) {
        if (line.size() > 198)
            w.longOldLine = true;
        // Lines that are comments already get no second semicolon, so they don't grow with each
        // save.
        content += (line.rfind(";", 0) == 0 ? line : ";" + line) + "\n";
    }
    if (w.longOldLine) {
        // The old file stays as it was under the backup name.
        w.backup = backupHostPath;
        if (w.backup.empty()) {
            // A dot counts as the extension's only after the last slash: "d.x/chain" gives
            // "d.x/chain.@#@", and "d/chain.jtg" gives "d/chain.@#@".
            size_t dot = hostPath.rfind('.'), slash = hostPath.rfind('/');
            w.backup =
                (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? hostPath.substr(0, dot)
                                                                                         : hostPath) +
                ".@#@";
        }
        // Copies the raw bytes rather than the lines collected above, which have semicolons added
        // and their line ends rewritten.
        std::FILE *in = std::fopen(hostPath.c_str(), "rb");
        if (in) {
            char buffer[8192];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                old.append(buffer, n);
            std::fclose(in);
        }
        if (!writeWholeFile(w.backup, old))
            return w;
    }
    // The leading semicolon makes the reader skip this header.
    content += ";EDIT VERSION===> " + date + "\n";
    for (const ChainEntry &e : entries)
        if (!e.deleted)
            content += formatChainLine(e) + "\n";
    w.written = writeWholeFile(hostPath, content);
    return w;
}

} // namespace vosk::menu
