#include "platform/tui/backend.h"
#include "platform/tui/keys.h"

namespace vosk::tui {

int MemoryBackend::readKey() {
    if (keys_.empty()) {
        if (whenEmpty_ == WhenEmpty::Escape)
            return key::kEsc;
        throw KeyQueueEmpty();
    }
    int code = keys_.front();
    keys_.pop_front();
    return code;
}

} // namespace vosk::tui
