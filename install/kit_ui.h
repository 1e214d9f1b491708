// The installer's screen: the background, the prompt line on row 24, the log
// window of the steps, the field messages on the kit's status line, the
// confirmation and disk-space dialogs and the notes screen, all through the
// window kit.
#pragma once

#include "install/installer.h"
#include "platform/tui/kit.h"

#include <string>
#include <vector>

namespace vosk::install {

class KitUi : public InstallerUi {
public:
    explicit KitUi(tui::Kit &kit);

    void prompt(std::string_view text) override;
    void showLog() override;
    void log(std::string_view text) override;
    void removeLog() override;
    void fieldMessage(std::string_view text) override;
    int readKey() override;
    std::optional<int> pollKey() override;
    char confirmAnswer(ConfirmKind kind) override;
    char diskSpaceAnswer(char drive, const DriveSpace &space, uint64_t required) override;

    // The background (rows 0 to 23, attribute 2) and the prompt line.
    void showBackground();
    void removeBackground();
    // The notes of a finished installation; a key ends them.
    void showFinalNotes(const Installer &installer);
    // A section of the help file in a window titled " HELP "; a key closes it.
    void showHelp(const std::vector<std::string> &lines);

    tui::Kit &kit() { return kit_; }

private:
    // A one-field Y/N dialog: a form at (row, col) of rows x cols with a
    // centred title; the answer typed, preset.
    char askYesNo(int row, int col, int rows, int cols, const std::string &title, int fieldRow,
                  const std::string &label, char preset, const std::vector<std::pair<int, std::string>> &lines);

    tui::Kit &kit_;
    tui::Window background_, promptLine_, logWindow_;
    std::vector<std::string> logLines_; // what the log window shows, the last one open
};

} // namespace vosk::install
