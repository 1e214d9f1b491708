// Memory files (whole text lines held for a list window) and the pick list
// that the viewer, the file picker and the choice lists run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/tui/screen.h"

namespace vosk::tui {

class Kit;

struct MemoryFile {
    std::string fileName;
    size_t maxLines = 2000;
    int width = 80; // display width
    std::vector<std::string> lines;
    size_t widest = 0;

    // Adds a whole line; false (nothing added) when the maximum is reached.
    bool add(std::string line);
    void clear() {
        lines.clear();
        widest = 0;
    }
};

// mf_def, mf_free, v_mf: define a memory file, free it, and show its lines
// from firstLine (0 based) in a window's inside, cut at the display width.
std::unique_ptr<MemoryFile> mf_def(std::string fileName, size_t maxLines, int width);
void mf_free(std::unique_ptr<MemoryFile> &file);
void v_mf(Window &window, const MemoryFile &file, size_t firstLine);

// Kinds of pick list.
namespace picklist {
inline constexpr int kViewer = 0, kFilePicker = 2, kChoiceList = 5;
}

// The pick list over a window and its memory file: the chosen line number
// (1 based), 0 for Esc, -1 when the window cannot be shown. With copy, the
// chosen line without trailing white space goes into buffer.
int listPicker(Kit &kit, Window &window, MemoryFile &file, int lineCount, int width, int startLine, int rowLimit,
               bool startAtEnd, bool copy, std::string *buffer, int kind);

// The window's box, every row as shown, written as text lines (CP437, LF)
// to hostPath, whole or appended to what the file holds.
bool saveWindowText(const Window &window, const std::string &hostPath, bool append);

// The shell's window helpers: a window's colour, border colour and flag; and
// the standard form's window moved and sized (with clamp kept above row 23
// and inside column 79), double-line border, attribute 3 with clamp else 21.
void setWindowColour(Window &window, std::uint8_t colour, int flag);
void placeStandardForm(Window &window, int row, int col, int rows, int cols, bool clamp);

} // namespace vosk::tui
