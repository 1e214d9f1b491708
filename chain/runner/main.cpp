/*
 * Hands the command line to runnerMain and returns its result.
 */
#include "chain/runner/runner.h"

int main(int argc, char **argv) {
    return vosk::runnerMain(argc, argv);
}
