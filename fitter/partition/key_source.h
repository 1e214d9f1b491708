// The keys the partitioning search reads between passes, from the terminal.
#pragma once

#include <memory>

#include "fitter/partition/partition.h"
#include "platform/key_poll.h"

namespace vosk {

// Esc and Ctrl+C from standard input; inert when it is no terminal. The
// terminal is taken only while the object lives.
class TerminalKeys : public KeySource {
public:
    int poll() override;

private:
    KeyPoll poll_{0};
};

} // namespace vosk
