// The installer's state and steps: the form's values, the run state, the
// field checks, the installation steps with the disk prompts and the archive
// extraction, and the default settings files. Everything the steps show goes
// through an InstallerUi, so the steps run the same on the terminal and in
// tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vosk::install {

// The values of the installation form, each with its default.
struct InstallValues {
    std::string mode = "Install VOSKAN Software"; // field 1
    std::string drive = "C";                      // field 2, the target drive letter
    std::string root = "\\VOSKAN\\";              // field 3
    std::string bootDir = "C:\\";                 // field 4, AUTOEXEC.BAT and CONFIG.SYS
    std::string port = "lpt1";                    // field 5
    std::string autoexecAnswer = "Y";             // field 6
    std::string autoexecFile = "AUTOEXEC.V94";    // field 7
    std::string configAnswer = "Y";               // field 8
    std::string configFile = "CONFIG.V94";        // field 9
    std::string programmerSettings = "VOSKPRO.STF";
    std::string editor = defaultEditor();

    // The editor the settings name: the first word of VISUAL, else of
    // EDITOR, else vi (no editor ships with the software).
    static std::string defaultEditor();
};

// Results of the start-up file updates, for the notes.
enum SystemFileResult { kUntouched = 0, kUpdated = 1, kAlternative = 2, kCreated = 3 };

// The confirmation dialog's kinds.
enum ConfirmKind { kConfirmAbort = 0, kConfirmFile = 1, kConfirmSoftware = 2 };

// Free-space figures of a drive, for the disk-space dialog.
struct DriveSpace {
    uint64_t availableBytes = 0;
    uint64_t freeBlocks = 0;
    uint64_t blockSize = 0;
};

// What the steps show and ask. The terminal's version draws the kit's
// windows; tests script the answers.
class InstallerUi {
public:
    virtual ~InstallerUi() = default;
    // The prompt line (row 24), cleared and written.
    virtual void prompt(std::string_view text) = 0;
    // The log window: shown, written to (line ends move on, it scrolls), taken down.
    virtual void showLog() = 0;
    virtual void log(std::string_view text) = 0;
    virtual void removeLog() = 0;
    // A field check's message.
    virtual void fieldMessage(std::string_view text) = 0;
    // Waits for a key (kit codes); a key waiting, without waiting.
    virtual int readKey() = 0;
    virtual std::optional<int> pollKey() = 0;
    // The Y/N dialogs: the answer typed ('Y' preset in the confirmation, 'N'
    // in the disk-space dialog).
    virtual char confirmAnswer(ConfirmKind kind) = 0;
    virtual char diskSpaceAnswer(char drive, const DriveSpace &space, uint64_t required) = 0;
};

class Installer {
public:
    explicit Installer(InstallerUi &ui) : ui_(ui) {}

    InstallValues values;

    // Run state.
    std::string sourceDrive = "A:\\"; // "A:\" or the command line's "X:" word
    bool freeSpaceCheck = true;       // off with "-N"
    int dosMajor = 6;
    bool overwriteConfirmed = false;
    int diskNumber = 1;
    int diskFullPosition = -1;
    bool archiveFailed = false; // an archive could not be extracted
    int autoexecResult = kUntouched;
    int configResult = kUntouched;
    bool examples = true;

    static constexpr uint64_t kRequiredSpace = 5000000;

    // installerMain's command line: "-N" and a word whose second character is ':'.
    void readCommandLine(int argc, char **argv);

    // Field checks: true accepts the value, false keeps the cursor in the field.
    bool ValDrive();
    bool ValRoot();
    bool ValCommandCom();
    bool ValFileOut(int field); // 7 or 9
    // True for a Y answer, which also sets the overwrite-confirmed flag.
    bool confirmDialog(ConfirmKind kind);
    bool diskSpaceDialog(char drive, const DriveSpace &space);

    // The installation steps: -1 all ran, 1 stopped for lack of disk space or
    // at an archive that could not be extracted, 0 aborted by the user.
    int runInstallSteps();
    int makeDirectoryPath(const std::string &path);
    int copyInstallFiles(int kind);
    int waitForDiskWith(const std::string &archive);
    int extractArchive(const std::string &name, const std::string &directory, const std::string &pattern);
    int scanForDiskFull(const std::string &file);
    void logLine(std::string_view text) { ui_.log(text); }
    int writeDefaultSetup();
    // Steps 5 and 6: AUTOEXEC.BAT and CONFIG.SYS, then the shell profile.
    void updateStartupFiles();
    // 0, or -1 when the alternative file cannot be created; the results go
    // to autoexecResult and configResult.
    int updateAutoexec(const std::string &alternativeName);
    int updateConfigSys(const std::string &alternativeName);
    // kUpdated when the system file now holds the alternative file's
    // contents (the old one saved as the backup), else kAlternative.
    int replaceSystemFile(std::string_view answer, const std::string &alternative, const std::string &systemFile,
                          const std::string &backup);
    // The four statements for AUTOEXEC.BAT, CR LF line ends.
    std::string environmentBlock() const;
    // voskan.sh in the root: VOSKAN and the EXE directory on PATH for a shell.
    bool writeShellProfile();
    std::string shellProfilePath() const; // host path
    // The shell command that reads the profile: ". '<path>'".
    std::string shellProfileCommand() const;
    // True when the installation ran to its end on DOS 3 or later (the
    // notes then tell how to start the software).
    bool installedForUse() const { return diskFullPosition == -1 && !archiveFailed && dosMajor >= 3; }
    // A file of the boot directory (form field 4), DOS form.
    std::string bootPath(std::string_view name) const;
    static constexpr int kFileHandles = 20;

    // The DOS paths of the installation ("C:\VOSKAN\DAT", no final '\').
    std::string targetPath(std::string_view directory) const;
    std::string rootPath() const; // "C:\VOSKAN\"
    // The host directory of the source drive's current disk, and the host
    // path of a file on it.
    std::optional<std::string> currentDisk() const;
    std::optional<std::string> sourceFile(std::string_view name) const;
    // The installer's scratch output file, "C:INSTALL.@@@".
    static constexpr const char *kScratch = "C:INSTALL.@@@";

    InstallerUi &ui() { return ui_; }

private:
    std::optional<DriveSpace> driveSpace(char drive) const;
    bool copyMatching(std::string_view pattern, const std::string &directory);
    bool createAlternativeFile(const std::string &alternative);
    bool unzipFound();

    InstallerUi &ui_;
};

// The mode text compared as the steps compare it: letter case and trailing
// blanks ignored.
bool sameMode(std::string_view mode, std::string_view name);

// The host directory of the disk set behind a source drive: VOSK_DRIVE_X
// when set, else for A: the parent of the running installer's directory.
std::optional<std::string> diskSetRoot(char drive);

} // namespace vosk::install
