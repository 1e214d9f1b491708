// The runner's settings: the design's settings file read through the shared
// store's keyed reader, and the few values the command lines derive from it.
#pragma once

#include "common/settings/setup_store.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vosk {

struct RunnerSetup {
    SetupStore store;
    // Derived after the read (not for a first program code 16).
    char simPlace = '0';  // first character of [SIM_PLACE]
    char mPolar = '0';    // first character of [M_POLAR]
    char fitrPlace = '0'; // first character of [FITR_PLACE]
    uint8_t registerType = 0;
    std::string unplaceText; // " U=3", " U=2", " U=1" or empty

    const std::string &value(int key) const { return store.value(key); }
    // True when the key's value begins with c (an empty value matches none).
    bool is(int key, char c) const {
        const std::string &v = store.value(key);
        return !v.empty() && v[0] == c;
    }
};

// The settings file of a job: inFn with ".vkn" (inFn itself for a first code
// 21), else "setup.vkn" of the work directory, each found whatever its
// letter case. With neither, every value stays empty.
void readRunnerSetup(RunnerSetup &setup, int firstCode, std::string_view inFn);

// The derived values of the current values (readRunnerSetup calls it).
void deriveRunnerValues(RunnerSetup &setup);

} // namespace vosk
