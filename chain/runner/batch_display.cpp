// The display without windows. The bell and the key wait stay, as in the
// batch mode they come from, but only where a terminal can hear them.
#include "chain/runner/runner_display.h"

#include "platform/key_poll.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace vosk {

namespace {

class BatchDisplay : public RunnerDisplay {
public:
    bool showsWindows() const override { return false; }
    void showStatus(std::string_view, std::uint8_t) override {}
    void bell() override {
        if (isatty(2))
            std::fputc('\a', stderr);
    }
    void waitKey() override {
        if (!isatty(0))
            return;
        termios saved;
        if (tcgetattr(0, &saved) != 0)
            return;
        termios raw = saved;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
        char c;
        (void)!read(0, &c, 1);
        tcsetattr(0, TCSANOW, &saved);
    }
    void resultLine(std::string_view) override {}
    bool escapeWaiting() override {
        KeyPoll keys(0);
        bool escape = false;
        while (auto key = keys.poll())
            escape = escape || *key == Key::Escape;
        return escape;
    }
    void viewFile(const std::string &, const std::string &) override {}
};

} // namespace

std::unique_ptr<RunnerDisplay> makeBatchDisplay() {
    return std::make_unique<BatchDisplay>();
}

} // namespace vosk
