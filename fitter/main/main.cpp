/*
 * Program entry: hands the arguments to fitterMain and returns its result.
 */
#include "fitter/main/driver.h"

int main(int argc, char **argv) {
    return vosk::fitterMain(argc, argv);
}
