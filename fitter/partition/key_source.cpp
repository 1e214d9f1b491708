/*
 * Turns terminal key events into the search's codes: -1 for none, 27 for Escape, 3 for the rest.
 */
#include "fitter/partition/key_source.h"

namespace vosk {

int TerminalKeys::poll() {
    const auto key = poll_.poll();
    if (!key)
        return -1;
    return *key == Key::Escape ? 27 : 3;
}

} // namespace vosk
