/*
 * Picks the texts of the closing screen from the state that the installation steps left in the
 * installer. The heading goes in first, then one of four branches adds its lines: full disk,
 * failed archive, DOS 3 or later, or an older DOS. Nothing is drawn here; the result is a list of
 * rows, columns and texts.
 */
#include "install/final_notes.h"

#include "install/installer.h"
#include "platform/format.h"

namespace vosk::install {

std::vector<NoteLine> finalNotes(const Installer &in) {
    std::vector<NoteLine> notes = {{4, 22, "Final Installation Notes"}, {5, 22, "------------------------"}};
    auto add = [&](int row, int col, std::string text) { notes.push_back({row, col, std::move(text)}); };
    // -1 means that no full disk was met. Position 0 is a hit as well, and extractArchive sets it
    // when unzip's exit code alone tells of a full disk. If an archive failed too, the disk text
    // wins.
    if (in.diskFullPosition != -1) {
        add(10, 10, "Installation incomplete due to ");
        add(12, 15, "INSUFFICIENT AVAILABLE DISK SPACE");
        add(15, 10, "You must either:");
        add(16, 15, "1. Make more disk space available.");
        add(17, 15, "2. Select different drive.");
    } else if (in.archiveFailed) {
        add(10, 10, "Installation incomplete due to ");
        add(12, 15, "AN ARCHIVE THAT COULD NOT BE EXTRACTED");
    } else if (in.dosMajor >= 3) {
        // Indexed by the result of the start-up file step. Entry 0 is null because result 0 adds
        // no line, and the range tests below keep it and values outside 1 to 3 from being used.
        const char *autoexec[] = {nullptr, "The AUTOEXEC.BAT file has been updated",
                                  "Merge data in file %s with AUTOEXEC.BAT",
                                  "AUTOEXEC.BAT was created to include VOSKAN setup statements"};
        const char *config[] = {nullptr, "The CONFIG.SYS file has been updated",
                                "Merge data in file %s with CONFIG.SYS",
                                "CONFIG.SYS was created to include VOSKAN setup statements"};
        if (in.autoexecResult > 0 && in.autoexecResult < 4)
            add(10, 10, formatText(autoexec[in.autoexecResult], in.values.autoexecFile.c_str()));
        if (in.configResult > 0 && in.configResult < 4)
            add(12, 10, formatText(config[in.configResult], in.values.configFile.c_str()));
        if (in.autoexecResult != 0 || in.configResult != 0) {
            add(16, 10, "Remove the installation disk and reboot: [Ctrl] [Alt] [Del]");
            add(18, 10, "To use the software, enter: VOSKAN [Enter]");
        } else {
            // Rows 10 and 12 are free here: with both results 0, neither line above was added.
            add(10, 10, "VOSKAN software has been installed correctly");
            add(12, 10, "To use the software, enter: VOSKAN [Enter]");
        }
        add(20, 10, "In a shell, first source voskan.sh: the command is shown on exit.");
    } else {
        add(10, 10, "This VOSKAN software package requires DOS 3.0 or later.");
        add(12, 10, "Please update the DOS on this PC and try again.");
    }
    return notes;
}

} // namespace vosk::install
