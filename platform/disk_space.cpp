/*
 * The answer comes from the first source that applies: an injected query, an environment variable,
 * then statvfs. Only an unusable variable passes control on; a failure reported by the query is
 * final.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vosk {

namespace {

FreeSpaceQuery &testQuery() {
    static FreeSpaceQuery query;
    return query;
}

// The value of VOSK_TEST_FREE_BYTES: an outer nothing when it is unset or not
// understood, an inner nothing for "fail".
std::optional<std::optional<uint64_t>> environmentFreeBytes() {
    const char *text = std::getenv("VOSK_TEST_FREE_BYTES");
    if (text == nullptr)
        return std::nullopt;
    if (std::strcmp(text, "fail") == 0)
        return std::optional<uint64_t>();
    uint64_t bytes = 0;
    const char *end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, bytes);
    // A sign, trailing text or a number beyond 64 bits makes the variable count as unset.
    if (error != std::errc() || stop != end || stop == text)
        return std::nullopt;
    return std::optional<uint64_t>(bytes);
}

} // namespace

std::optional<uint64_t> freeDiskBytes(const std::string &path) {
    if (testQuery())
        return testQuery()(path);
    // The outer optional says whether the variable decides; the inner one may still be empty,
    // which reports a failed query.
    if (auto fromEnvironment = environmentFreeBytes())
        return *fromEnvironment;
    struct statvfs fs;
    if (statvfs(path.empty() ? "." : path.c_str(), &fs) != 0)
        return std::nullopt;
    // Widening comes before the product: 2097152 blocks of 4096 bytes are 8589934592, too large
    // for 32 bits.
    return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
}

void setFreeSpaceQueryForTest(FreeSpaceQuery query) {
    testQuery() = std::move(query);
}

} // namespace vosk
