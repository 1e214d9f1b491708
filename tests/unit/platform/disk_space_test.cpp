/*
 * Checks the order of sources for free disk space: a query set for the test, then
 * VOSK_TEST_FREE_BYTES, then the file system.
 */
#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include "env_guard.h"

using namespace vosk;

namespace {

TEST(DiskSpace, RealQuery) {
    EnvGuard none("VOSK_TEST_FREE_BYTES", nullptr);
    EXPECT_TRUE(freeDiskBytes(".").has_value());
    EXPECT_FALSE(freeDiskBytes("/tmp/vosk_no_such_dir/x").has_value());
}

TEST(DiskSpace, EnvironmentValue) {
    // The largest 64-bit value is still accepted; one more overflows and is ignored, as are
    // trailing letters and an empty value.
    struct Case {
        const char *value;
        std::optional<uint64_t> bytes; // nothing: the query fails
        bool real;                     // the value is ignored
    } cases[] = {
        {"499999", 499999, false},
        {"0", 0, false},
        {"18446744073709551615", UINT64_MAX, false},
        {"fail", std::nullopt, false},
        {"18446744073709551616", std::nullopt, true},
        {"12x", std::nullopt, true},
        {"", std::nullopt, true},
    };
    for (const Case &c : cases) {
        EnvGuard env("VOSK_TEST_FREE_BYTES", c.value);
        // A missing directory makes the real query fail, which shows when
        // the value was ignored.
        std::optional<uint64_t> got = freeDiskBytes("/tmp/vosk_no_such_dir");
        if (c.real)
            EXPECT_FALSE(got.has_value()) << c.value;
        else
            EXPECT_EQ(got, c.bytes) << c.value;
    }
}

TEST(DiskSpace, TestQueryWinsOverEnvironment) {
    EnvGuard env("VOSK_TEST_FREE_BYTES", "fail");
    std::string asked;
    setFreeSpaceQueryForTest([&](const std::string &path) -> std::optional<uint64_t> {
        asked = path;
        return 500000;
    });
    EXPECT_EQ(freeDiskBytes("out"), 500000u);
    EXPECT_EQ(asked, "out");
    // The query refers to the local variable asked, so it must be removed before the test ends.
    // The real query succeeds for the current directory, so getting nothing below shows that the
    // variable counts again.
    setFreeSpaceQueryForTest(nullptr);
    EXPECT_EQ(freeDiskBytes("."), std::nullopt);
}

} // namespace
