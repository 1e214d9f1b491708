// The installation form's field checks and the two dialogs they use. A check
// writes its message through the UI and returns whether the value stands.
#include "install/installer.h"

#include "platform/disk_space.h"
#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/program_lookup.h"
#include "platform/text.h"

#include <sys/statvfs.h>

#include <cctype>
#include <filesystem>

namespace vosk::install {

namespace {

// Cuts blanks from the right end only; leading blanks stay. Text of blanks alone gives npos and so
// an empty string, which the checks below test for.
std::string trimmed(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The error_code overload turns a failing lookup into false rather than an exception, and a DOS
// path with no host path counts as not existing.
bool fileExists(std::string_view dosPath) {
    auto host = dosToHostPath(dosPath);
    std::error_code ec;
    return host && std::filesystem::is_regular_file(*host, ec);
}

// Holds no backslash, colon or blank, so a name made of these characters cannot carry a drive or a
// directory.
constexpr std::string_view kFileNameCharacters = ".0123456789AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";

} // namespace

// Returns nullopt when the drive has no root or its free space can't be read, which ValDrive
// reports as a disk space error. The root directory is created before it is measured.
std::optional<DriveSpace> Installer::driveSpace(char drive) const {
    auto root = driveRoot(drive);
    if (!root)
        return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(*root, ec); // a fresh drive C works
    auto bytes = freeDiskBytes(*root);
    if (!bytes)
        return std::nullopt;
    DriveSpace space;
    space.availableBytes = *bytes;
    struct statvfs fs;
    // The fallback of 4096 also keeps the division below from dividing by zero. The quotient drops
    // a partial block: 10000 free bytes in blocks of 4096 count as 2 blocks.
    space.blockSize = statvfs(root->c_str(), &fs) == 0 && fs.f_frsize > 0 ? fs.f_frsize : 4096;
    space.freeBlocks = *bytes / space.blockSize;
    return space;
}

// Runs from the cheap tests to the costly one: letters, floppy, then free space. With
// freeSpaceCheck off, the disk is not looked at.
bool Installer::ValDrive() {
    std::string drive = trimmed(values.drive);
    // An empty drive is replaced by one blank so that the loop runs once and rejects it. Past this
    // loop drive[0] therefore exists and is a letter.
    for (char c : drive.empty() ? std::string(" ") : drive) {
        if (!isLetter(c)) {
            ui_.fieldMessage(
                formatText("Error: Drive character '%c' must be Alphabetic", drive.empty() ? ' ' : drive[0]));
            return false;
        }
    }
    for (char &c : drive)
        c = upperAscii(c);
    // The trimmed, upper-case drive goes back into the form's values even if a later test fails,
    // so "c" becomes "C" for the other checks too.
    values.drive = drive;
    if (drive[0] == 'A' || drive[0] == 'B') {
        ui_.fieldMessage(formatText("Error: Install to Floppy Drive %c is not allowed", drive[0]));
        return false;
    }
    if (!freeSpaceCheck)
        return true;
    auto space = driveSpace(drive[0]);
    if (!space) {
        ui_.fieldMessage(formatText("Error: Get Disk Space on Drive %c", drive[0]));
        return false;
    }
    if (fileExists(formatText("%c:%sDAT\\(c)-copr.txt", drive[0], trimmed(values.root).c_str())))
        return true; // the software is there already
    // A confirmed overwrite lowers the need to zero, which makes the comparison below hold for any
    // free space.
    uint64_t required = overwriteConfirmed ? 0 : kRequiredSpace;
    if (space->availableBytes >= required)
        return true;
    ui_.fieldMessage(formatText("Error: Insufficient Disk space on Drive %s", drive.c_str()));
    // A shortage is not final: the user's Y in the dialog lets the drive stand.
    return diskSpaceDialog(drive[0], *space);
}

// Both format tests run before the return, so "C:VOSKAN" gets two messages, one for the drive and
// one for the missing backslash.
bool Installer::ValRoot() {
    std::string root = trimmed(values.root);
    bool valid = true;
    if (root.size() >= 2 && root[1] == ':') {
        ui_.fieldMessage(formatText("Error: Remove Drive Designator '%c:' from root directory definition", root[0]));
        valid = false;
    }
    if (root.empty() || root.back() != '\\') {
        ui_.fieldMessage("Error: Root directory definition must end in '\\'");
        valid = false;
    }
    if (!valid)
        return false;
    std::string drive = trimmed(values.drive);
    if (drive.size() == 1 && findProgram(formatText("%c:%sEXE\\VOSKAN.EXE", drive[0], root.c_str()))) {
        ui_.fieldMessage("Warning: VOSKAN Software already installed");
        return confirmDialog(kConfirmSoftware);
    }
    return true;
}

// There is no COMMAND.COM on this system: the field names the directory that
// holds AUTOEXEC.BAT and CONFIG.SYS, and that directory must exist.
bool Installer::ValCommandCom() {
    std::string dir = trimmed(values.bootDir);
    auto host = dir.empty() ? std::nullopt : dosToHostPath(dir);
    std::error_code ec;
    if (host && std::filesystem::is_directory(*host, ec))
        return true;
    ui_.fieldMessage(formatText("Error: Directory %s not found ", dir.c_str()));
    return false;
}

// Field 7 selects the AUTOEXEC values, any other number the CONFIG ones. Only an answer starting
// with N leads to the question about an existing file.
bool Installer::ValFileOut(int field) {
    std::string name = trimmed(field == 7 ? values.autoexecFile : values.configFile);
    std::string answer = field == 7 ? values.autoexecAnswer : values.configAnswer;
    bool valid = true;
    if (!answer.empty() && (answer[0] == 'N' || answer[0] == 'n')) {
        std::string boot = trimmed(values.bootDir);
        if (!endsWithSeparator(boot))
            boot += '\\';
        if (!name.empty() && fileExists(boot + name)) {
            ui_.fieldMessage(formatText("Warning: File %s already exists", name.c_str()));
            valid = confirmDialog(kConfirmFile);
        }
    }
    // Runs even after the user declined the overwrite, so a forbidden character is still reported;
    // "AUTO-1.BAT" stops at the hyphen.
    for (char c : name) {
        if (kFileNameCharacters.find(c) == std::string_view::npos) {
            ui_.fieldMessage(formatText("Error: Character '%c' is not allowed in file name", c));
            return false;
        }
    }
    return valid;
}

// Both kinds of question set the same overwriteConfirmed flag, and ValDrive reads it as no space
// needed. A refusal leaves the flag as it was.
bool Installer::confirmDialog(ConfirmKind kind) {
    char answer = ui_.confirmAnswer(kind);
    if (answer != 'Y' && answer != 'y')
        return false;
    overwriteConfirmed = true;
    return true;
}

bool Installer::diskSpaceDialog(char drive, const DriveSpace &space) {
    char answer = ui_.diskSpaceAnswer(drive, space, overwriteConfirmed ? 0 : kRequiredSpace);
    return answer == 'Y' || answer == 'y';
}

} // namespace vosk::install
