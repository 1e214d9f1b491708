// The abort poll between the steps of place and route, and the question for
// more time that Esc, Ctrl+C or a passed deadline bring up. The question is
// asked on the error stream (switch 10) or on row 24 of the screen (switch
// 11); with neither, or with switch 1, there is no question and place and
// route ends.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace vosk {

namespace {

constexpr int kCtrlC = 3;
constexpr int kEsc = 27;
constexpr double kIncrementSeconds = 900.0; // one increment: a quarter of an hour
constexpr uint32_t kMostIncrements = 99999;
constexpr uint32_t kScreenDefault = 8; // an empty answer on the screen: two hours
constexpr size_t kScreenAnswerLength = 70;

enum class Scan { Number, Nothing, NotANumber };

// An unsigned 32-bit number at the start of the line (blanks before it
// skipped); a number too large for 32 bits stays at the largest.
Scan scanUnsigned(const std::string &line, uint32_t &value) {
    size_t i = line.find_first_not_of(" \t\r\f\v");
    if (i == std::string::npos)
        return Scan::Nothing;
    if (line[i] == '+')
        ++i;
    if (i >= line.size() || line[i] < '0' || line[i] > '9')
        return Scan::NotANumber;
    uint64_t n = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(line[i] - '0'), UINT32_MAX);
    value = static_cast<uint32_t>(n);
    return Scan::Number;
}

bool confirmed(const std::optional<std::string> &line) {
    return line && !line->empty() && ((*line)[0] == 'y' || (*line)[0] == 'Y');
}

} // namespace

int16_t PlaceRouteEngine::abortPoll() {
    if (const std::optional<KeyPress> key = console->pollKey()) {
        // With Ctrl held only Ctrl+C counts, without it only Esc.
        if (key->ctrl ? key->code == kCtrlC : key->code == kEsc)
            abortKeyState = 1;
    }
    if (abortKeyState == 1) {
        abortKeyState = 2;
        return limitPrompt(deadline) == 1 ? 2 : 1;
    }
    if (limitPromptState == 1)
        return 1;
    if (!deadline || monotonicSeconds() < *deadline)
        return 2;
    return limitPrompt(deadline) == 1 ? 2 : 1;
}

int16_t PlaceRouteEngine::limitPrompt(std::optional<double> &limit) {
    const VOSK_Device *dev = device.get();
    const int percent = dev ? dev->info(8) : 0;
    const int toRoute = dev ? dev->info(9) : 0;
    const int routed = dev ? toRoute - dev->info(7) : 0;
    if (limitPromptState == 1 || percent == 100)
        return 0;
    // Switch 1 asks for no question: place and route ends, and stays ended
    // (a later poll must not find the run going on without a key).
    if (switches.on(1) || (!switches.on(10) && (!switches.on(11) || !console->hasScreen()))) {
        limitPromptState = 1;
        return 0;
    }

    // The question reads the terminal as typed: the key watch rests meanwhile.
    const bool watching = console->keysArmed();
    if (watching)
        console->disarmKeys();
    // The end of the input answers 0.
    uint32_t value = 0;
    if (switches.on(10)) {
        for (;;) {
            std::optional<std::string> line;
            Scan scan = Scan::NotANumber;
            do {
                console->ask(
                    formatText("\n%d of %d signals (%d%%) routed; no. of extra %d min increments (0 to exit): ", routed,
                               toRoute, percent, 15));
                line = console->readLine();
                if (line)
                    scan = scanUnsigned(*line, value);
            } while (line && scan != Scan::Number);
            if (!line) {
                value = 0;
                break;
            }
            console->ask(formatText("Number entered [%lu]. Are you sure (Y/N) ? ", static_cast<unsigned long>(value)));
            line = console->readLine();
            if (!line) {
                value = 0;
                break;
            }
            if (confirmed(line))
                break;
        }
    } else {
        for (;;) {
            value = kScreenDefault;
            std::optional<std::string> line;
            Scan scan = Scan::NotANumber;
            do {
                line = console->askOnScreen(
                    formatText(" %d of %d signals (%d%%) routed; # of extra %d min increments (0 to exit): ", routed,
                               toRoute, percent, 15),
                    progressForeground, progressBackground, kScreenAnswerLength);
                if (line)
                    scan = scanUnsigned(*line, value);
            } while (line && scan == Scan::NotANumber);
            if (line)
                line = console->askOnScreen(
                    formatText("Number entered [%lu]. Are you sure (Y/N) ? ", static_cast<unsigned long>(value)),
                    progressForeground, progressBackground, kScreenAnswerLength);
            if (!line) {
                value = 0;
                break;
            }
            if (confirmed(line))
                break;
        }
    }
    if (watching)
        console->armKeys();

    if (value == 0) {
        limitPromptState = 1;
        return 0;
    }
    value = std::min(value, kMostIncrements);
    limit = monotonicSeconds() + static_cast<double>(value) * kIncrementSeconds;
    return 1;
}

std::string PlaceRouteEngine::timeRemaining() const {
    if (!deadline)
        return "";
    const double left = *deadline - monotonicSeconds();
    const long seconds = left > 0.0 ? static_cast<long>(left) : 0L;
    return formatText(" [Time Remaining: %02ld:%02ld:%02ld]", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void PlaceRouteEngine::progressToStream(std::string_view text) {
    console->progressLine(text);
}

void PlaceRouteEngine::progressToScreen(std::string_view text) {
    console->screenRow(text, progressForeground, progressBackground);
}

} // namespace vosk
