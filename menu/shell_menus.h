// The shell's menu tree: the bar and its fifteen pull-down menus.
#pragma once

#include "menu/shell.h"

namespace vosk::menu {

struct Shell::Menus {
    tui::Form bar, file, setupMenu, edit, run, other, backAnnotate, disassemble, view, fitterReports, jedecData,
        simData, signalDisplay, download, cable, jtagResults;
};

} // namespace vosk::menu
