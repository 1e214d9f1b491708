/*
 * Gives each caller the batch display, leaving both arguments unread.
 */
#include "chain/runner/runner_display.h"

namespace vosk {

std::unique_ptr<RunnerDisplay> makeRunnerDisplay(bool, int) {
    return makeBatchDisplay();
}

} // namespace vosk
