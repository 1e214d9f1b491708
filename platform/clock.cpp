/*
 * Each reading tries an injected function first, then the real clock; calendar time also tries an
 * environment variable in between. The overrides are process-wide and unlocked, so they should be
 * set before other threads read a clock.
 */
#include "platform/clock.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vosk {

namespace {

// The function-local static is built on first use, so a call during static initialisation already
// finds it constructed.
std::function<std::time_t()> &calendarOverride() {
    static std::function<std::time_t()> clock;
    return clock;
}

std::function<double()> &monotonicOverride() {
    static std::function<double()> clock;
    return clock;
}

bool environmentTime(std::time_t &t) {
    const char *text = std::getenv("VOSK_TEST_TIME");
    if (text == nullptr)
        return false;
    long long seconds = 0;
    const char *end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, seconds);
    // The whole text has to be one number: "12x" stops at the x and is refused, as is a value that
    // overflows; "-5" is accepted.
    if (error != std::errc() || stop != end || stop == text)
        return false;
    t = static_cast<std::time_t>(seconds);
    return true;
}

} // namespace

std::time_t now() {
    if (calendarOverride())
        return calendarOverride()();
    std::time_t t;
    if (environmentTime(t))
        return t;
    return std::time(nullptr);
}

std::tm localTime(std::time_t t) {
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

std::tm localNow() {
    return localTime(now());
}

double monotonicSeconds() {
    if (monotonicOverride())
        return monotonicOverride()();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void setCalendarClockForTest(std::function<std::time_t()> clock) {
    calendarOverride() = std::move(clock);
}

void setMonotonicClockForTest(std::function<double()> clock) {
    monotonicOverride() = std::move(clock);
}

} // namespace vosk
