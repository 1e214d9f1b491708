// Program lookup: one path resolution per try, so a name costs at most a few
// stat calls per PATH entry.
#include "platform/program_lookup.h"
#include "platform/dos_path.h"
#include "platform/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vosk {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The tries for one name in one directory (dir empty or ending in '/').
std::optional<std::string> findIn(const std::string &dir, std::string_view fileName) {
    std::vector<std::string_view> names{fileName};
    if (endsWithNoCase(fileName, ".EXE") || endsWithNoCase(fileName, ".COM"))
        names.push_back(fileName.substr(0, fileName.size() - 4));
    for (std::string_view name : names) {
        if (name.empty())
            continue;
        std::string candidate = findCaseInsensitive(dir + std::string(name));
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool namesDirectory(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':')
        return true;
    for (char c : name)
        if (isPathSeparator(c))
            return true;
    return false;
}

} // namespace

bool isExecutableFile(const std::string &hostPath) {
    struct stat st;
    if (hostPath.empty() || stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return access(hostPath.c_str(), X_OK) == 0;
}

std::optional<std::string> findProgram(std::string_view name) {
    while (!name.empty() && isBlank(name.back()))
        name.remove_suffix(1);
    if (name.empty())
        return std::nullopt;
    if (namesDirectory(name)) {
        auto host = dosToHostPath(name);
        if (!host || host->empty() || host->back() == '/')
            return std::nullopt;
        size_t cut = host->rfind('/');
        // "./" keeps a program of the current directory a path, never a bare name.
        std::string dir = cut == std::string::npos ? std::string("./") : host->substr(0, cut + 1);
        std::string file = cut == std::string::npos ? *host : host->substr(cut + 1);
        return findIn(dir, file);
    }
    const char *path = std::getenv("PATH");
    if (path == nullptr)
        return std::nullopt;
    std::string_view entries(path);
    while (!entries.empty()) {
        size_t colon = entries.find(':');
        std::string_view entry = entries.substr(0, colon);
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        // Empty and relative entries would search the current directory.
        if (entry.empty() || entry[0] != '/')
            continue;
        std::string dir(entry);
        if (dir.back() != '/')
            dir += '/';
        if (auto found = findIn(dir, name))
            return found;
    }
    return std::nullopt;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start)
            words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

} // namespace vosk
