/*
 * Hands the command line to launcherMain and returns its result.
 */
#include "chain/launcher/launcher.h"

int main(int argc, char **argv) {
    return vosk::launcherMain(argc, argv);
}
