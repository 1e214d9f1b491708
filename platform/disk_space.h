// Free disk space, for the fitter's check that its output files will fit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vosk {

// Bytes available to the user on the file system that holds path, computed
// in 64 bits so that large disks do not wrap; nothing when the query fails.
// Before asking the file system it consults, in this order, the query set by
// setFreeSpaceQueryForTest and the environment variable VOSK_TEST_FREE_BYTES
// (decimal bytes, or "fail" for a failed query; any other value is ignored).
std::optional<uint64_t> freeDiskBytes(const std::string &path);

using FreeSpaceQuery = std::function<std::optional<uint64_t>(const std::string &path)>;

// Replaces the query for the whole process; an empty function restores it.
void setFreeSpaceQueryForTest(FreeSpaceQuery query);

} // namespace vosk
