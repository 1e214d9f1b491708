// Free memory as the DOS extender's DOSMEMAVAIL reported it: here the
// kernel's MemAvailable, in bytes. VOSK_TEST_FREE_MEMORY (decimal bytes)
// replaces it for tests.
#pragma once

namespace vosk {

long long availableMemoryBytes();

} // namespace vosk
