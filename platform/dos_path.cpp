// Mapping of DOS-style names to host paths. The mapping is lexical (drive
// letter, separators, "." and "..") followed by one directory scan per
// component that does not exist with the exact spelling, so the cost is one
// lstat per component in the common case.
#include "platform/dos_path.h"
#include "platform/text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace vosk {

namespace {

std::vector<std::string> splitComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (isPathSeparator(c)) {
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

// The entry of dir whose name equals name without regard to case: the first
// in sorted order, or nothing when the directory holds none.
std::optional<std::string> scanForName(const std::string &dir, const std::string &name) {
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return std::nullopt;
    std::vector<std::string> matches;
    while (dirent *entry = readdir(d)) {
        if (equalsNoCase(entry->d_name, name))
            matches.emplace_back(entry->d_name);
    }
    closedir(d);
    if (matches.empty())
        return std::nullopt;
    return *std::min_element(matches.begin(), matches.end());
}

// Appends the components to base, each spelled as on disk where it exists.
// base is "" (current directory) or ends in a separator.
std::string resolveBelow(std::string base, const std::vector<std::string> &parts, bool trailingSeparator) {
    bool found = true; // false once a component is missing: nothing below it can exist
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name = parts[i];
        if (found && name != "." && name != "..") {
            struct stat st;
            if (lstat((base + name).c_str(), &st) != 0) {
                if (auto onDisk = scanForName(base, name))
                    name = *onDisk;
                else
                    found = false;
            }
        }
        base += name;
        if (i + 1 < parts.size() || trailingSeparator)
            base += '/';
    }
    return base;
}

} // namespace

bool isPathSeparator(char c) {
    return c == '\\' || c == '/';
}

bool endsWithSeparator(std::string_view path) {
    return !path.empty() && isPathSeparator(path.back());
}

std::string joinPath(std::string_view dir, std::string_view name, char separator) {
    std::string joined(dir);
    if (!joined.empty() && !endsWithSeparator(joined))
        joined += separator;
    joined += name;
    return joined;
}

std::string dirOfProgramPath(std::string_view argv0) {
    size_t cut = argv0.find_last_of("\\/");
    if (cut == std::string_view::npos)
        return std::string(argv0);
    return std::string(argv0.substr(0, cut + 1));
}

std::string setExtension(std::string_view name, std::string_view ext) {
    size_t dot = name.rfind('.');
    size_t sep = name.find_last_of("\\/:");
    std::string out(dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep) ? name.substr(0, dot)
                                                                                                  : name);
    out += ext;
    return out;
}

std::optional<std::string> driveRoot(char letter) {
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (upper < 'A' || upper > 'Z')
        return std::nullopt;
    std::string variable = "VOSK_DRIVE_";
    variable += upper;
    const char *value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0')
        return std::string(value);
    if (upper != 'C')
        return std::nullopt;
    const char *home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return std::nullopt;
    return joinPath(home, ".voskan/drive_c");
}

std::optional<std::string> dosToHostPath(std::string_view dosPath) {
    if (dosPath.empty())
        return std::nullopt;
    std::string root; // "" for a relative path, else ends in '/'
    std::string_view rest = dosPath;
    if (dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
        auto drive = driveRoot(dosPath[0]);
        if (!drive)
            return std::nullopt;
        root = endsWithSeparator(*drive) ? *drive : *drive + '/';
        rest = dosPath.substr(2);
    } else if (isPathSeparator(dosPath[0])) {
        root = "/";
    }
    const bool absolute = !root.empty();

    std::vector<std::string> parts;
    for (std::string &part : splitComponents(rest)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (absolute)
                return std::nullopt; // above the drive's root
            else
                parts.push_back(std::move(part)); // above the current directory is fine
            continue;
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty() && !absolute)
        return endsWithSeparator(dosPath) ? std::string("./") : std::string(".");
    return resolveBelow(root, parts, endsWithSeparator(dosPath));
}

std::string findCaseInsensitive(const std::string &hostPath) {
    if (hostPath.empty())
        return hostPath;
    std::string root = hostPath[0] == '/' ? "/" : "";
    // A host path separates with '/' only; a backslash there is part of a name.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < hostPath.size()) {
        size_t slash = std::min(hostPath.find('/', start), hostPath.size());
        if (slash > start)
            parts.push_back(hostPath.substr(start, slash - start));
        start = slash + 1;
    }
    if (parts.empty())
        return root;
    return resolveBelow(root, parts, hostPath.back() == '/');
}

std::string programDirectory() {
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", target.data(), target.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    size_t cut = target.rfind('/');
    return cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
}

std::string outputFileName(std::string_view name, std::string_view extension) {
    size_t part = 0; // start of the file-name part
    for (size_t i = 0; i < name.size(); ++i)
        if (isPathSeparator(name[i]) || (i == 1 && name[1] == ':'))
            part = i + 1;
    // "./x.pla" names x.pla in the working directory; the prefix adds nothing.
    size_t keep = 0;
    while (keep + 1 < part && name[keep] == '.' && isPathSeparator(name[keep + 1]))
        keep += 2;
    const size_t dot = name.find('.', part);
    std::string out(name.substr(keep, (dot == std::string_view::npos ? name.size() : dot) - keep));
    out += extension;
    return out;
}

std::string designOutputName(std::string_view inputFile, std::string_view name, std::string_view extension) {
    const size_t sep = name.find_last_of("/\\:");
    if (sep != std::string_view::npos)
        name.remove_prefix(sep + 1);
    size_t part = 0; // where the input file's own name starts
    for (size_t i = 0; i < inputFile.size(); ++i)
        if (isPathSeparator(inputFile[i]) || (i == 1 && inputFile[1] == ':'))
            part = i + 1;
    std::string beside(inputFile.substr(0, part));
    beside += name;
    return outputFileName(beside, extension);
}

std::string fileStem(std::string_view name) {
    const size_t sep = name.find_last_of("/\\:");
    if (sep != std::string_view::npos)
        name.remove_prefix(sep + 1);
    return std::string(name.substr(0, name.find('.')));
}

} // namespace vosk
