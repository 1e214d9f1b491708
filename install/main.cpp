/*
 * Passes the command line to installerMain and returns its result as exit status.
 */
#include "install/install_main.h"

int main(int argc, char **argv) {
    return vosk::install::installerMain(argc, argv);
}
