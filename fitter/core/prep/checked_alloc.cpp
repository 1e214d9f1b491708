// Allocations that never come back empty: exhausted memory ends the run
// through the driver's out-of-memory stop.
#include <cstdlib>

#include "common/heap/heap.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/design_prep.h"

namespace vosk {
namespace {

void noHook() {}

// Stands in until the driver sets its own stop.
void defaultOutOfMemory() {
    msgSys().msg(5028).apply(endMsg);
    std::exit(1);
}

} // namespace

PrepHook prepAllocationHook = noHook;
PrepHook prepOutOfMemoryHook = defaultOutOfMemory;

void *allocChecked(std::size_t size) {
    prepAllocationHook();
    void *block = heap::malloc(size);
    if (!block) {
        prepOutOfMemoryHook();
        std::exit(1); // the stop must not return into a caller without memory
    }
    return block;
}

void *callocChecked(std::size_t count, std::size_t size) {
    prepAllocationHook();
    void *block = heap::calloc(count, size);
    if (!block) {
        prepOutOfMemoryHook();
        std::exit(1);
    }
    return block;
}

} // namespace vosk
