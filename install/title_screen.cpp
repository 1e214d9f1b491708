/*
 * Shows the opening text image from the source disk until a key is pressed. showTitleScreen needs
 * both picture files to open, though it reads only voskan.scr, and returns 0 without drawing if
 * either fails, else 1. The file's length sets the number of cells to paint.
 */
#include "install/title_screen.h"

#include "install/installer.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vosk::install {

namespace {

constexpr size_t kBufferSize = 40000;
constexpr size_t kHeader = 7;
constexpr int kShownRows = 24;

} // namespace

int detectAdapter() {
    return 1;
}

void setCursorPosition(tui::Kit &kit, int row, int col) {
    kit.screen().setCursor(row, col);
    kit.screen().showCursor(true);
}

// Two bytes make a cell after the 7 header bytes: 107 bytes give 50 cells. The early return keeps
// the unsigned subtraction from wrapping, and the count is limited to the rows shown.
size_t titleCellCount(size_t fileLength) {
    fileLength = std::min(fileLength, kBufferSize);
    if (fileLength <= kHeader)
        return 0;
    return std::min((fileLength - kHeader) / 2, size_t(kShownRows) * tui::Screen::kCols);
}

void restoreTextScreen(tui::Window &window, const std::vector<uint8_t> &data, size_t count) {
    // Each pair is a character and its attribute; the second condition stops at data shorter than
    // count.
    for (size_t i = 0; i < count && 2 * i + 1 < data.size(); ++i) {
        int row = int(i / tui::Screen::kCols), col = int(i % tui::Screen::kCols);
        window.write(row, col, std::string(1, char(data[2 * i])), data[2 * i + 1]);
    }
}

int showTitleScreen(tui::Kit &kit, const Installer &installer) {
    auto scr = installer.sourceFile("voskan.scr");
    auto pcx = installer.sourceFile("voskan.pcx");
    std::ifstream scrFile(scr.value_or(std::string()), std::ios::binary);
    std::ifstream pcxFile(pcx.value_or(std::string()), std::ios::binary);
    if (!scrFile || !pcxFile)
        return 0;
    // The picture is loaded, but a class-1 display shows the text image.
    std::vector<uint8_t> buffer;
    buffer.reserve(kBufferSize);
    std::istreambuf_iterator<char> in(scrFile), end;
    for (; in != end && buffer.size() < kBufferSize; ++in)
        buffer.push_back(uint8_t(*in));
    size_t count = titleCellCount(buffer.size());
    // The minimum keeps the start inside a buffer shorter than the header.
    std::vector<uint8_t> cells(buffer.begin() + std::ptrdiff_t(std::min(buffer.size(), kHeader)), buffer.end());

    tui::Window title(tui::WindowSpec(0, 0, kShownRows, tui::Screen::kCols));
    title.show(kit.screen());
    restoreTextScreen(title, cells, count);
    setCursorPosition(kit, 23, 35);
    kit.readKey();
    title.remove();
    kit.screen().showCursor(false);
    return 1;
}

} // namespace vosk::install
