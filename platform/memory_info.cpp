/*
 * Reports free memory in bytes: a well-formed test value from the environment wins, otherwise the
 * kernel's kB figure is scanned out of /proc/meminfo, with 0 when nothing is found.
 */
#include "platform/memory_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vosk {

long long availableMemoryBytes() {
    if (const char *test = std::getenv("VOSK_TEST_FREE_MEMORY")) {
        char *end = nullptr;
        long long v = std::strtoll(test, &end, 10);
        // Empty, negative or trailing-text values fall through to the kernel's figure.
        if (end != test && *end == '\0' && v >= 0)
            return v;
    }
    std::FILE *f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return 0;
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "MemAvailable:", 13) == 0) {
            kb = std::strtoll(line + 13, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kb * 1024;
}

} // namespace vosk
