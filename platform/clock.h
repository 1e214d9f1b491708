// Clocks: the calendar time that dates the output files and the monotonic
// time that measures run-time limits. Both can be fixed for tests.
#pragma once

#include <ctime>
#include <functional>

namespace vosk {

// Seconds since the epoch. Taken from the clock set by setCalendarClockForTest,
// else from the environment variable VOSK_TEST_TIME (decimal seconds since the
// epoch; a value not understood is ignored), else from the system.
std::time_t now();

// The local broken-down time of t (of now() when called without argument).
std::tm localTime(std::time_t t);
std::tm localNow();

// Seconds from an arbitrary fixed origin; never goes backwards.
double monotonicSeconds();

// Replace a clock for the whole process; an empty function restores it.
void setCalendarClockForTest(std::function<std::time_t()> clock);
void setMonotonicClockForTest(std::function<double()> clock);

} // namespace vosk
