// VOSKMENU, the full-screen menu shell.
#include "menu/shell.h"

int main(int argc, char **argv) {
    vosk::menu::Shell shell;
    return shell.main(argc, argv);
}
