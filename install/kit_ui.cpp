/*
 * Draws the installation steps' messages, questions and notes with the window kit. The constructor
 * defines the background, prompt line and log window, which the show and remove calls then put up
 * and take down. Log text is kept as lines, and the window is redrawn from them at each write.
 * Both kinds of Y/N question go through one form helper, which turns an abandoned form into N.
 */
#include "install/kit_ui.h"

#include "install/final_notes.h"
#include "platform/format.h"
#include "platform/tui/form.h"
#include "platform/tui/keys.h"

#include <poll.h>
#include <unistd.h>

namespace vosk::install {

using tui::Border;
using tui::WindowSpec;

KitUi::KitUi(tui::Kit &kit) : kit_(kit) {
    background_.define(WindowSpec(0, 0, 24, 80, Border::None, 2));
    promptLine_.define(WindowSpec(24, 0, 1, 80, Border::None, 7));
    // Rows 15 to 23, so the log covers the lower background and ends just above the prompt line on
    // row 24.
    logWindow_.define(WindowSpec(15, 0, 9, 80, Border::Double, 1));
}

void KitUi::showBackground() {
    background_.show(kit_.screen());
    promptLine_.show(kit_.screen());
    kit_.screen().showCursor(false);
}

void KitUi::removeBackground() {
    promptLine_.remove();
    background_.remove();
}

void KitUi::prompt(std::string_view text) {
    promptLine_.clear();
    promptLine_.write(0, 0, text);
    promptLine_.show(kit_.screen());
    kit_.refresh();
}

void KitUi::showLog() {
    logLines_.assign(1, std::string());
    logWindow_.clear();
    logWindow_.show(kit_.screen());
}

// Text may arrive in pieces: characters join the open last line until a '\n' starts a new one, and
// '\r' is dropped. A text ending in '\n' leaves an empty open line, which also takes a row.
void KitUi::log(std::string_view text) {
    if (logLines_.empty())
        logLines_.emplace_back();
    for (char c : text) {
        if (c == '\n')
            logLines_.emplace_back();
        else if (c != '\r')
            logLines_.back() += c;
    }
    const int rows = logWindow_.insideRows();
    // Only the newest lines that fit are kept: with 7 rows and 9 lines the first two go.
    if (logLines_.size() > size_t(rows))
        logLines_.erase(logLines_.begin(), logLines_.end() - rows);
    logWindow_.clear();
    for (size_t i = 0; i < logLines_.size(); ++i)
        logWindow_.write(int(i), 0, logLines_[i]);
    kit_.refresh();
}

void KitUi::removeLog() {
    logWindow_.remove();
}

void KitUi::fieldMessage(std::string_view text) {
    kit_.showStatus(text);
    kit_.bell();
}

int KitUi::readKey() {
    return kit_.readKey();
}

std::optional<int> KitUi::pollKey() {
    if (auto *memory = kit_.memory()) {
        if (memory->pending() == 0)
            return std::nullopt;
        return kit_.readKey();
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // A timeout of 0 returns at once; no input and a failed call both count as no key.
    if (::poll(&in, 1, 0) <= 0)
        return std::nullopt;
    return kit_.readKey();
}

char KitUi::askYesNo(int row, int col, int rows, int cols, const std::string &title, int fieldRow,
                     const std::string &label, char preset, const std::vector<std::pair<int, std::string>> &lines) {
    tui::Form dialog;
    dialog.window.define(WindowSpec(row, col, rows, cols, Border::Double, 0x70));
    int inside = cols - 2;
    // Centred between the borders: 45 columns leave 43, so a title of 23 characters starts at
    // column 10.
    dialog.addText(0, std::max((inside - int(title.size())) / 2, 0), title);
    for (const auto &[r, text] : lines)
        dialog.addText(r, 4, text);
    dialog.addText(fieldRow, 4, label);
    std::string answer(1, preset);
    dialog.addField(fieldRow, 4 + int(label.size()), "!", &answer);
    dialog.acceptAtLastField = true; // Enter or F10 takes the answer
    int result = kit_.formRead(0, dialog, false);
    kit_.formDown(dialog);
    kit_.screen().showCursor(false);
    // Leaving the form without accepting it, or with an emptied field, counts as N whatever the
    // preset was.
    if (result != tui::action::kAccept || answer.empty())
        return 'N';
    return answer[0];
}

char KitUi::confirmAnswer(ConfirmKind kind) {
    // Indexed by ConfirmKind, so the order must follow the enum's values 0 to 2.
    static const char *const titles[] = {" Aborting Installation ", " Overwriting Existing File ",
                                         " Overwriting Existing VOSKAN Software"};
    return askYesNo(10, 20, 5, 45, titles[kind], 2, "Are You Sure? Y/N ", 'Y', {});
}

char KitUi::diskSpaceAnswer(char drive, const DriveSpace &space, uint64_t required) {
    auto number = [](uint64_t n) { return formatText("%9llu", static_cast<unsigned long long>(n)); };
    // A block is shown as a cluster of one sector, so clusters times sectors times bytes still
    // gives the free space in blocks.
    std::vector<std::pair<int, std::string>> lines = {
        {2, "Drive               " + std::string(1, drive)},
        {4, "Available Bytes     " + number(space.availableBytes)},
        {5, "Required  Bytes     " + number(required)},
        {7, "Available Clusters  " + number(space.freeBlocks)},
        {8, "Sectors per Cluster " + number(1)},
        {9, "Bytes per Sector    " + number(space.blockSize)},
    };
    return askYesNo(6, 20, 15, 40, " Disk Space ", 11, "Continue with install? Y/N ", 'N', lines);
}

void KitUi::showFinalNotes(const Installer &installer) {
    tui::Window notes(WindowSpec(0, 0, 24, 80, Border::Double, 7));
    notes.show(kit_.screen());
    prompt("Press any key to exit                   ");
    for (const NoteLine &line : finalNotes(installer))
        notes.write(line.row, line.col, line.text);
    // Keys typed during the installation do not end the notes.
    while (pollKey())
        ;
    kit_.readKey();
    notes.remove();
}

void KitUi::showHelp(const std::vector<std::string> &lines) {
    // At most 18 lines are shown and the rest left out; the 2 added rows are the border, so 30
    // lines give 20 rows.
    int rows = std::min(int(lines.size()), 18) + 2;
    tui::Window help(WindowSpec(2, 6, rows, 68, Border::Double, 0x70, " HELP "));
    help.show(kit_.screen());
    for (int i = 0; i + 2 < rows; ++i)
        help.write(i, 1, lines[size_t(i)]);
    kit_.readKey();
    help.remove();
}

} // namespace vosk::install
