// The installer's title: the saved text screen "voskan.scr" of the
// installation disk, shown through the window kit. There is no graphics mode
// here, so the display class is 1 and the text image is always the one
// shown; both "voskan.scr" and "voskan.pcx" must be on the disk, else no
// title appears.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tui/kit.h"

namespace vosk::install {

class Installer;

// 3 VGA, 2 EGA, 1 CGA, 0 monochrome: always 1 on a terminal.
int detectAdapter();
void setCursorPosition(tui::Kit &kit, int row, int col);
// Shows count cells of data (a CP437 character and a PC attribute each) in
// window from its first cell, row by row.
void restoreTextScreen(tui::Window &window, const std::vector<uint8_t> &data, size_t count);
// The cells of a screen image: whole cells after the 7-byte header, at most
// the 24 rows above the last one, read from at most 40000 bytes.
size_t titleCellCount(size_t fileLength);
// 1 when a title was shown (and a key ended it), 0 otherwise.
int showTitleScreen(tui::Kit &kit, const Installer &installer);

} // namespace vosk::install
