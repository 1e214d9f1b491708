/*
 * Checks the order of time sources: a clock set for the test, then VOSK_TEST_TIME, then the system
 * clock. Passing nullptr removes a set clock, which each test does because it would otherwise stay
 * for the tests after it.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "env_guard.h"

using namespace vosk;

namespace {

TEST(Clock, CalendarSources) {
    {
        EnvGuard env("VOSK_TEST_TIME", "769000000");
        EXPECT_EQ(now(), 769000000);
        setCalendarClockForTest([] { return std::time_t(86400); });
        EXPECT_EQ(now(), 86400);
        setCalendarClockForTest(nullptr);
        EXPECT_EQ(now(), 769000000);
    }
    // Not a number, so the system time is used; readings taken before and after enclose it.
    EnvGuard bad("VOSK_TEST_TIME", "soon");
    std::time_t before = std::time(nullptr);
    std::time_t t = now();
    EXPECT_GE(t, before);
    EXPECT_LE(t, std::time(nullptr));
}

TEST(Clock, LocalTime) {
    EnvGuard tz("TZ", "UTC");
    tzset();
    setCalendarClockForTest([] { return std::time_t(769000000); }); // 1994-05-15 11:06:40 UTC
    std::tm parts = localNow();
    setCalendarClockForTest(nullptr);
    // tm_year counts from 1900 and tm_mon from 0, hence 94 and 4.
    EXPECT_EQ(parts.tm_year, 94);
    EXPECT_EQ(parts.tm_mon, 4);
    EXPECT_EQ(parts.tm_mday, 15);
    EXPECT_EQ(parts.tm_hour, 11);
    EXPECT_EQ(parts.tm_min, 6);
    EXPECT_EQ(parts.tm_sec, 40);
}

TEST(Clock, Monotonic) {
    double a = monotonicSeconds();
    double b = monotonicSeconds();
    EXPECT_LE(a, b);
    setMonotonicClockForTest([] { return 900.5; });
    EXPECT_EQ(monotonicSeconds(), 900.5);
    setMonotonicClockForTest(nullptr);
    EXPECT_GE(monotonicSeconds(), b);
}

} // namespace
