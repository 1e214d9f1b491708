// File checks of the shell: the guarded open of drives A: and B:, the file
// check with its questions, the change of directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "menu/shell.h"
#include "platform/dos_path.h"
#include "platform/text.h"

namespace vosk::menu {

namespace {

// The letter is required, so "1:X" does not count as a path with a drive.
bool hasDrive(const std::string &path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// Measures by seeking to the end, then restores the position so that the caller's stream is
// undisturbed.
bool isEmptyFile(std::FILE *f) {
    long at = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    bool empty = std::ftell(f) == 0;
    std::fseek(f, at, SEEK_SET);
    return empty;
}

std::string baseName(const std::string &path) {
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// Drives other than A and B pass untested. With ask set, the question repeats until the drive is
// ready or the answer is not yes.
int Shell::driveCheck(char drive, bool ask) {
    char d = char(std::toupper(static_cast<unsigned char>(drive)));
    if (d != 'A' && d != 'B')
        return 1;
    while (!driveReady(d)) {
        if (!ask)
            return 0;
        if (askOnStatusLine(true, std::string("Drive ") + d + " not ready! Retry? (Y/N)", 0) != 1)
            return 0;
    }
    return 1;
}

// A path without a drive depends on the one in workDir, so that drive is tested in its place.
// Directories are refused explicitly because fopen can succeed on one for reading. The caller
// closes the stream.
std::FILE *Shell::guardedOpen(const std::string &path, const char *mode) {
    if (hasDrive(path)) {
        if (!driveCheck(path[0], true))
            return nullptr;
    } else if (hasDrive(workDir) && !driveCheck(workDir[0], true)) {
        return nullptr;
    }
    auto host = dosToHostPath(path);
    if (!host)
        return nullptr;
    struct stat st {};
    if (stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return nullptr;
    return std::fopen(host->c_str(), mode);
}

// Kind 0 wants an existing file with contents. The other kinds want a free target: an existing
// file with contents needs a yes, after which it is deleted; kind 2 asks about overwriting, the
// rest about merging.
int Shell::fileCheck(const std::string &path, const char *mode, bool report, int kind) {
    std::FILE *f = guardedOpen(path, mode);
    if (kind == 0) {
        if (f && !isEmptyFile(f)) {
            std::fclose(f);
            return 1;
        }
        if (f) {
            std::fclose(f);
            // Only the run's own scratch files go when empty; anything else
            // the user or the system keeps stays in place.
            std::string base = baseName(path);
            if (equalsNoCase(base, baseName(value(KEY_RUN_LOG))) || equalsNoCase(base, "tmp_file.@@1") ||
                equalsNoCase(base, "sp.log") || equalsNoCase(base, "sp.@@1"))
                if (auto host = dosToHostPath(path))
                    std::remove(host->c_str());
        }
        currentFileName = path;
        if (report)
            showStatusMessage(2);
        return 0;
    }
    // For reading, a file that cannot be opened leaves nothing to overwrite and passes. For "a+"
    // the failure means that it cannot be written.
    if (!f) {
        if (std::string(mode) == "a+") {
            currentFileName = path;
            if (report)
                showStatusMessage(2);
            return 0;
        }
        return 1;
    }
    // This includes a file that "a+" has just created, so a new output name raises no question.
    if (isEmptyFile(f)) {
        std::fclose(f);
        return 1;
    }
    // The question texts do not contain the name; it is left here before they are asked. The
    // stream is closed before the file may be deleted.
    currentFileName = path;
    std::fclose(f);
    auto host = dosToHostPath(path);
    if (kind == 2) {
        if (askOnStatusLine(false, " exists! do you want to overwrite it? (Y/N) ", 0) != 1)
            return 0;
        if (host)
            std::remove(host->c_str());
        return 1;
    }
    int answer = askOnStatusLine(false, "Start merge process using data in ", kind);
    // Any answer other than yes is handed back as it came, not turned into 0 as in the overwrite
    // case.
    if (answer != 1)
        return answer;
    if (host)
        std::remove(host->c_str());
    return 1;
}

// Returns 0 or -1 in the manner of chdir. "B:" alone goes to the root of that drive, while
// "B:\SUB" is translated as a whole. workDir keeps its old value until readWorkDirectory is
// called.
int Shell::changeDir(const std::string &path, bool ask) {
    std::string target = path;
    while (!target.empty() && (target.back() == ' ' || target.back() == '\t'))
        target.pop_back();
    if (hasDrive(target)) {
        if (!driveCheck(target[0], ask))
            return -1;
        logSystem("changeDir()", target.substr(0, 2));
        if (target.size() == 2) {
            auto root = driveRoot(target[0]);
            return root && ::chdir(root->c_str()) == 0 ? 0 : -1;
        }
    }
    auto host = dosToHostPath(target);
    if (!host || host->empty())
        return -1;
    return ::chdir(host->c_str()) == 0 ? 0 : -1;
}

// If the directory cannot be determined, workDir keeps its previous value.
void Shell::readWorkDirectory() {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer))
        workDir = buffer;
}

// Files that are not there are passed over, since the result of the removal is ignored.
void Shell::deleteScratchFiles() {
    for (const char *name : {"tmp_file.@@1", "sp.log", "sp.@@1"})
        if (auto host = dosToHostPath(name))
            std::remove(host->c_str());
}

// These are the files viewRunSetup merges; once they are gone it shows its three "not recorded"
// notes.
void Shell::deleteOptionSummaries() {
    for (const char *name : {"comp_stp.inf", "synt_stp.inf", "simu_stp.inf"})
        if (auto host = dosToHostPath(name))
            std::remove(host->c_str());
}

} // namespace vosk::menu
