// The keys the partitioning search reads between passes, from the terminal.
#pragma once

#include <memory>

#include "fitter/partition/partition.h"
#include "platform/key_poll.h"

namespace vosk {

// Esc and Ctrl+C from standard input; inert when it is no terminal. The
// terminal is taken only while the keys are armed (at most while the object
// lives), so that place and route, which reads the keys its own way, gets
// the terminal back.
class TerminalKeys : public KeySource {
public:
    TerminalKeys() { poll_.disarm(); }
    int poll() override;
    void arm() { poll_.arm(); }
    void disarm() { poll_.disarm(); }

private:
    KeyPoll poll_{0};
};

} // namespace vosk
