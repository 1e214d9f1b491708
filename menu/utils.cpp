// Shell utilities over std::string: lines end at a line end or a NUL; the
// path builder below the installation root; extensions; file time stamps.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "menu/shell.h"
#include "platform/dos_path.h"
#include "platform/program_lookup.h"
#include "platform/text.h"

namespace vosk::menu {

namespace {

size_t lineEnd(const std::string &text) {
    // The explicit length 2 is needed: built from the literal alone, the set would stop at the NUL
    // and hold only the line end.
    size_t end = text.find_first_of(std::string("\n\0", 2));
    return end == std::string::npos ? text.size() : end;
}

} // namespace

// Unlike the helpers that use lineEnd, this cuts at '\n' only, so a NUL and what follows it stay
// in the result.
std::string Shell::chopLineEnd(const std::string &text) {
    size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

size_t Shell::lineLength(const std::string &text) {
    return lineEnd(text);
}

// Tabs are accepted alongside c, and an empty line counts as a match and returns 1.
int Shell::isAllChar(const std::string &text, char c) {
    for (size_t i = 0; i < lineEnd(text); ++i)
        if (text[i] != c && text[i] != '\t')
            return 0;
    return 1;
}

// A search for a blank also finds a tab, which indexOfChar does not do. The test i-- > 0 lets the
// unsigned index reach 0 without wrapping.
int Shell::lastIndexOf(const std::string &text, char c) {
    for (size_t i = lineEnd(text); i-- > 0;)
        if (text[i] == c || (c == ' ' && text[i] == '\t'))
            return int(i);
    return -1;
}

int Shell::indexOfChar(const std::string &text, char c) {
    for (size_t i = 0; i < lineEnd(text); ++i)
        if (text[i] == c)
            return int(i);
    return -1;
}

// The line end is looked up again on each pass. Replacing with '\n' or NUL therefore shortens the
// line and stops the loop: ',' to NUL in "a,b,c" changes only the first comma.
void Shell::replaceChar(std::string &text, char from, char to) {
    for (size_t i = 0; i < lineEnd(text); ++i)
        if (text[i] == from)
            text[i] = to;
}

void Shell::putLine(const std::string &text, std::FILE *file, bool addLineEnd) {
    std::fwrite(text.data(), 1, lineEnd(text), file);
    if (addLineEnd)
        std::fputc('\n', file);
}

// Counts over the whole string and does not stop at a line end; n may exceed the length.
void Shell::upcaseN(std::string &text, size_t n) {
    for (size_t i = 0; i < std::min(n, text.size()); ++i)
        text[i] = upperAscii(text[i]);
}

// Drops spaces only; tabs are kept, and the result ends before the line end.
std::string Shell::removeBlanks(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < lineEnd(text); ++i)
        if (text[i] != ' ')
            out += text[i];
    return out;
}

// Returns the index just behind the match, or -1. With cutComment the text itself is changed: "
// Part = x ;c" is cut to "  Part = x", then upper-cased as the search advances, so "PART" with n =
// 4 is found at 2 and gives 6. The word must then be in upper case, since it is compared as it
// stands. Text behind the match keeps its case.
int Shell::findWord(std::string &text, const std::string &word, size_t n, bool cutComment) {
    if (cutComment) {
        size_t semi = text.find(';');
        if (semi != std::string::npos) {
            if (semi > 0 && (text[semi - 1] == ' ' || text[semi - 1] == '\t'))
                --semi;
            text.resize(semi);
        }
    }
    if (word.size() < n)
        return -1;
    for (size_t pos = 0; pos + n <= text.size(); ++pos) {
        if (cutComment)
            for (size_t i = pos; i < pos + n; ++i)
                text[i] = upperAscii(text[i]);
        if (text.compare(pos, n, word, 0, n) == 0)
            return int(pos + n);
    }
    return -1;
}

// Kind 4 builds on the working directory, the others on root, which must already end in a
// separator. With root "/v/", kind 5 and "a" give "/v/lib/a". Kinds 0 and 2 add the program
// extension themselves, so the name comes without one.
std::string Shell::installPath(const std::string &name, int kind) const {
    if (kind == 4) {
        std::string dir = workDir;
        while (!dir.empty() && (dir.back() == ' ' || dir.back() == '\t'))
            dir.pop_back();
        return endsWithSeparator(dir) ? dir + name : dir + "/" + name;
    }
    const char *sub = kind == 1 ? "dat" : kind == 3 ? "doc" : kind == 5 ? "lib" : "exe";
    std::string path = root + sub + "/" + name;
    if (kind == 0 || kind == 2) {
        std::string withExt = path + (kind == 0 ? ".exe" : ".com");
        // A program that is not found still yields the path it was expected at, so a caller has a
        // name to use or report.
        if (auto found = findProgram(withExt))
            return *found;
        return withExt;
    }
    return path;
}

// The extension is passed with its dot: "top.jed" and ".rpt" give "top.rpt". A dot in first place
// is not taken as the start of an extension. A name without one loses its trailing blanks before
// the extension is added.
std::string Shell::replaceExtension(const std::string &name, const std::string &extension) {
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        return name.substr(0, dot) + extension;
    std::string base = name;
    while (!base.empty() && (base.back() == ' ' || base.back() == '\t'))
        base.pop_back();
    return base + extension;
}

// Here the extension is passed without its dot. Only as many characters as it has are compared, so
// "a.jedx" also matches "jed".
int Shell::hasExtension(const std::string &name, const std::string &extension) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return 0;
    std::string after = name.substr(dot + 1, extension.size());
    return equalsNoCase(after, extension) ? 1 : 0;
}

// Mode 0 records the file's time in the slot; other modes return 1 if the file is now strictly
// newer. A missing file is recorded as 0, so its later creation counts as a change, while a file
// missing at the comparison gives 0.
int Shell::fileStamp(const std::string &path, int slot, int mode) {
    struct stat st {};
    auto host = dosToHostPath(path);
    bool have = host && stat(host->c_str(), &st) == 0;
    if (slot < 0 || slot > 2)
        return 0;
    if (mode == 0) {
        stamps[size_t(slot)] = have ? st.st_mtime : 0;
        return 1;
    }
    return have && st.st_mtime > stamps[size_t(slot)] ? 1 : 0;
}

// Only the first seven characters decide, so a suffix such as in "VOSK845-44" is accepted. Kinds
// other than 1 and 2 are refused.
int Shell::isSupportedDevice(int kind, const std::string &name) {
    static const char *const kDevices[] = {"VOSK755", "VOSK835", "VOSK845", "VOSK865"};
    if (kind != 1 && kind != 2)
        return 0;
    for (const char *d : kDevices)
        if (name.size() >= 7 && equalsNoCase(name.substr(0, 7), d))
            return 1;
    return 0;
}

// Kind 0 is checked as kind 2, because isSupportedDevice would refuse it. "VOSK845-44" gives 1,
// "VOSK755" gives 0 although it is supported.
int Shell::devicePreliminaryFlag(int kind, const std::string &name) {
    if (!isSupportedDevice(kind == 0 ? 2 : kind, name))
        return 0;
    return startsWithNoCase(name, "VOSK845") || startsWithNoCase(name, "VOSK865") ? 1 : 0;
}

} // namespace vosk::menu
