// The installation steps: the directory tree below the root, the loose files
// of the first disk, the archives disk by disk, the settings files and the
// start-up files. Copies are native; archives are extracted by Info-ZIP
// unzip, started with an argument vector, its output going to the scratch
// file that is then logged and searched for a full disk.
#include "install/installer.h"

#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/program_lookup.h"
#include "platform/spawn.h"
#include "platform/text.h"
#include "platform/text_file.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace vosk::install {

namespace {

constexpr int kEsc = 27;
constexpr int kUnzipDiskFull = 50;

struct Archive {
    const char *file;      // on the disk
    const char *name;      // given to the extraction (".ZIP" is added)
    const char *directory; // below the root
};
// Extracted in this order. waitForDiskWith moves the disk number forward and not back, so an
// archive must not stand on an earlier disk than the one listed before it.
constexpr Archive kArchives[] = {
    {"EXAMPLES.ZIP", "examples", "EXAMPLES"},
    {"DOC.ZIP", "doc", "DOC"},
    {"DAT.ZIP", "dat", "DAT"},
    {"EXE-0.ZIP", "exe-0", "EXE"},
    {"EXE-1.ZIP", "exe-1", "EXE"},
    {"EXE-2.ZIP", "exe-2", "EXE"},
};

std::string hostPath(std::string_view dosPath) {
    return dosToHostPath(dosPath).value_or(std::string());
}

bool isDirectory(const std::string &host) {
    std::error_code ec;
    return !host.empty() && fs::is_directory(host, ec);
}

void removeScratch() {
    std::error_code ec;
    fs::remove(hostPath(Installer::kScratch), ec);
}

} // namespace

// Ignores letter case and trailing spaces of mode. A mode of spaces alone is cut to nothing and so
// equals an empty name, which runInstallSteps relies on.
bool sameMode(std::string_view mode, std::string_view name) {
    size_t end = mode.find_last_not_of(' ');
    return equalsNoCase(end == std::string_view::npos ? std::string_view() : mode.substr(0, end + 1), name);
}

// Finds the host directory that stands for a drive. A variable such as VOSK_DRIVE_B comes first;
// without one, just drive A has a directory, the parent of the one the program is in.
std::optional<std::string> diskSetRoot(char drive) {
    std::string variable = "VOSK_DRIVE_";
    variable += upperAscii(drive);
    if (const char *value = std::getenv(variable.c_str()); value != nullptr && *value != '\0')
        return std::string(value);
    if (upperAscii(drive) != 'A')
        return std::nullopt;
    std::string dir = programDirectory(); // ".../DISK1/"
    if (dir.size() < 2)
        return std::nullopt;
    // The trailing slash is cut first, because parent_path of "/set/DISK1/" would be "/set/DISK1"
    // and not "/set".
    return fs::path(dir.substr(0, dir.size() - 1)).parent_path().string();
}

std::string Installer::rootPath() const {
    return formatText("%s:%s", values.drive.c_str(), values.root.c_str());
}

// Joins without a separator, so values.root must end with a backslash: drive "C", root "\VOSKAN\"
// and "EXE" give "C:\VOSKAN\EXE". installOnScreen adds the backslash before the steps run.
std::string Installer::targetPath(std::string_view directory) const {
    return rootPath() + std::string(directory);
}

// Disk n of a disk set is its directory DISKn; a set without DISK1 is one
// flat directory.
std::optional<std::string> Installer::currentDisk() const {
    auto root = diskSetRoot(sourceDrive.empty() ? 'A' : sourceDrive[0]);
    if (!root)
        return std::nullopt;
    std::string set = findCaseInsensitive(*root);
    if (!isDirectory(findCaseInsensitive(joinPath(set, "DISK1"))))
        return set;
    return findCaseInsensitive(joinPath(set, formatText("DISK%d", diskNumber)));
}

// A path returned here doesn't prove that the file exists; waitForDiskWith tests that itself.
// Empty means that the drive has no disk set.
std::optional<std::string> Installer::sourceFile(std::string_view name) const {
    auto disk = currentDisk();
    if (!disk)
        return std::nullopt;
    return findCaseInsensitive(joinPath(*disk, name));
}

// Creates one level at a time, parents first, since create_directory doesn't make missing parents.
// "C:\VOSKAN\EXE" tries "C:\VOSKAN", then the whole path. Returns how many were new; existing ones
// aren't counted.
int Installer::makeDirectoryPath(const std::string &path) {
    int made = 0;
    // Runs one past the last character, so the full path is tried even without a separator at its
    // end.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isPathSeparator(path[i]))
            continue;
        std::string prefix = path.substr(0, i);
        // Passes over a leading separator, the bare drive "C:" and doubled separators.
        if (prefix.empty() || prefix.back() == ':' || isPathSeparator(prefix.back()))
            continue;
        std::string host = hostPath(prefix);
        std::error_code ec;
        if (!host.empty() && fs::create_directory(host, ec)) {
            logLine(formatText("directory %s created\n", prefix.c_str()));
            ++made;
        }
    }
    return made;
}

int Installer::scanForDiskFull(const std::string &file) {
    TextLineReader reader(hostPath(file));
    std::string line;
    // The position is tested first, so once a full disk is found it stays set, and later calls
    // neither read nor log anything. The line with the hit is still logged; "Disk Full, X not
    // copied" gives position 0.
    while (diskFullPosition == -1 && reader.readLine(line)) {
        size_t at = line.find("Disk Full,");
        diskFullPosition = at == std::string::npos ? -1 : static_cast<int>(at);
        logLine(line + "\n");
    }
    return diskFullPosition;
}

// Copies the files of the current disk that match a DOS wildcard (letter
// case ignored) into a directory, listing each as COPY does into the scratch
// file; a full disk is listed as "Disk Full," for scanForDiskFull.
bool Installer::copyMatching(std::string_view pattern, const std::string &directory) {
    std::string disk = currentDisk().value_or(std::string());
    std::vector<fs::path> files;
    std::error_code ec;
    if (isDirectory(disk)) {
        for (const auto &entry : fs::directory_iterator(disk, ec)) {
            std::string name = entry.path().filename().string();
            if (entry.is_regular_file(ec) && fnmatch(std::string(pattern).c_str(), name.c_str(), FNM_CASEFOLD) == 0)
                files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the copy order and the listing repeatable.
    std::sort(files.begin(), files.end());
    std::string listing;
    int copied = 0;
    std::string target = hostPath(directory);
    for (const fs::path &file : files) {
        std::string name = file.filename().string();
        std::error_code copyError;
        fs::copy_file(file, fs::path(target) / name, fs::copy_options::overwrite_existing, copyError);
        if (!copyError) {
            listing += sourceDrive + name + "\n";
            ++copied;
        } else if (copyError == std::errc::no_space_on_device) {
            listing += formatText("Disk Full, %s not copied\n", name.c_str());
        } else {
            // Other errors are listed without setting a flag, and the loop goes on with the next
            // file.
            listing += formatText("Error: %s not copied\n", name.c_str());
        }
    }
    listing += formatText("%9d file(s) copied\n", copied);
    std::FILE *out = std::fopen(hostPath(kScratch).c_str(), "wb");
    if (out != nullptr) {
        std::fwrite(listing.data(), 1, listing.size(), out);
        std::fclose(out);
    }
    return true;
}

bool Installer::unzipFound() {
    return findProgram("unzip").has_value();
}

// kind 1 copies the loose files and extracts the archives, 0 and 2 copy just the loose files, and
// 3 copies nothing. Returns 0 when done and 1 when the installation has to stop; unzip is required
// for every kind.
int Installer::copyInstallFiles(int kind) {
    ui_.prompt("copying the De-Archive program . . .                  ");
    if (!unzipFound()) {
        logLine("Error: unzip not found on the PATH\n");
        ui_.readKey();
        return 1;
    }
    if (kind == 0 || kind == 1 || kind == 2) {
        ui_.prompt("copying the Readme file . . .                         ");
        copyMatching("README.*", rootPath());
        scanForDiskFull(kScratch);
        ui_.prompt("copying the FORM file . . .                         ");
        copyMatching("FORM.*", rootPath());
        scanForDiskFull(kScratch);
        ui_.prompt("copying the Logo files . . .                          ");
        copyMatching("VOSKAN.*", targetPath("DAT"));
        scanForDiskFull(kScratch);
    }
    const char *installing = "Installing software . . .                          [Press <Esc> to abort]";
    ui_.prompt(installing);
    if (kind == 1) {
        for (const Archive &archive : kArchives) {
            if (!examples && std::string_view(archive.directory) == "EXAMPLES")
                continue;
            if (waitForDiskWith(archive.file) == -1)
                return 1;
            // Waiting for a disk may have replaced the prompt, so it is set again.
            ui_.prompt(installing);
            if (extractArchive(archive.name, targetPath(archive.directory), "*.*") == -1)
                return 1;
        }
    }
    removeScratch();
    return 0;
}

int Installer::waitForDiskWith(const std::string &archive) {
    auto present = [&] {
        auto file = sourceFile(archive);
        std::error_code ec;
        return file && fs::is_regular_file(*file, ec);
    };
    if (present())
        return 0;
    // An archive missing from this disk is expected on the next one. The number rises once per
    // call; with DISK2 already in the set, the loop below ends without a prompt. Otherwise it asks
    // until the archive turns up or the user confirms the abort.
    ++diskNumber;
    while (!present()) {
        ui_.prompt(formatText("Load Disk %d on drive %c    [Press any key to continue or <Esc> to abort]", diskNumber,
                              sourceDrive.empty() ? 'A' : sourceDrive[0]));
        if (ui_.readKey() == kEsc && confirmDialog(kConfirmAbort))
            return -1;
    }
    return 0;
}

// Returns 0 when the archive is extracted and no full disk is known, else -1. An abort by the user
// sets neither archiveFailed nor diskFullPosition, which lets runInstallSteps tell it from a
// failure. pattern is used in the log line alone.
int Installer::extractArchive(const std::string &name, const std::string &directory, const std::string &pattern) {
    if (auto key = ui_.pollKey(); key && *key == kEsc && confirmDialog(kConfirmAbort))
        return -1;
    logLine(formatText("\nDe-Archiving %s:    %s --> %s\n", name.c_str(), pattern.c_str(), directory.c_str()));
    auto unzip = findProgram("unzip");
    if (!unzip) {
        logLine("Error: unzip not found on the PATH\n");
        archiveFailed = true;
        return -1;
    }
    SpawnOptions options;
    options.outputFile = hostPath(kScratch);
    // "-o" overwrites without asking; otherwise unzip would stop for an answer when a file exists.
    SpawnResult run = runProgram(
        *unzip, {"-o", sourceFile(name + ".ZIP").value_or(name + ".ZIP"), "-d", hostPath(directory)}, options);
    scanForDiskFull(kScratch);
    // The exit code may tell of a full disk when the output lacks the searched phrase. 0 then
    // serves as the position, as -1 means not full.
    if (run.started && run.exitCode == kUnzipDiskFull && diskFullPosition == -1)
        diskFullPosition = 0;
    // Exit codes 0 and 1 count as extracted, as unzip uses 1 for mere warnings. A full disk is
    // left to the last line and doesn't set archiveFailed.
    if (!run.started || (run.exitCode > 1 && run.exitCode != kUnzipDiskFull)) {
        logLine(formatText("Error: de-archiving %s failed (unzip exit code %d)\n", name.c_str(),
                           run.started ? run.exitCode : 127));
        archiveFailed = true;
        return -1;
    }
    // A full disk met earlier, while copying the loose files, also ends the installation here.
    return diskFullPosition != -1 ? -1 : 0;
}

// Returns -1 when the steps ran to the end, 1 when a full disk or a failed archive stopped them,
// and 0 for another stop, such as an abort.
int Installer::runInstallSteps() {
    ui_.showLog();
    ui_.prompt("Creating Directory Structure . . .      ");
    int made = 0;
    // Done in every mode, because writeDefaultSetup writes into DAT and EXE. For a new root
    // "C:\VOSKAN\" DOC counts 2 and the others 1 each, so 5 in all.
    for (const char *dir : {"DOC", "EXE", "DAT", "EXAMPLES"})
        made += makeDirectoryPath(targetPath(dir));
    if (made == 0)
        logLine("\nNO directories created ... directory structure already exists\n");
    else
        logLine(formatText("\nnumber of directories created = %d\n", made));

    if (!sameMode(values.mode, "Reinitialize VOSKAN Setup files")) {
        // A blank mode gives 3, which copies no files; any other unknown text gives 0, the loose
        // files without the archives.
        int kind = sameMode(values.mode, "Install VOSKAN Software") ? 1 : sameMode(values.mode, "") ? 3 : 0;
        if (copyInstallFiles(kind) != 0) {
            ui_.removeLog();
            return diskFullPosition != -1 || archiveFailed ? 1 : 0;
        }
    }
    ui_.prompt("Creating System File . . .      ");
    // Logs its own errors; the start-up files are updated either way.
    writeDefaultSetup();
    updateStartupFiles();
    removeScratch();
    ui_.removeLog();
    return -1;
}

} // namespace vosk::install
