/*
 * Fills the settings store from one settings file, then reduces a few of its texts to the short
 * values kept beside it. The reader clears the store, tries the job's own file and then the common
 * one, and calls the derivation last, since that works only from what the store holds.
 */
#include "chain/runner/runner_setup.h"

#include "platform/dos_path.h"

#include <array>
#include <utility>

namespace vosk {

namespace {

// An empty value gives NUL, which replaces the '0' the field started with.
char firstChar(const std::string &v) {
    return v.empty() ? '\0' : v[0];
}

// The store opens DOS-style names through the path layer, whatever their case.
bool readFrom(SetupStore &store, const std::string &dosName) {
    return store.readKeyedSetupFile(dosName);
}

} // namespace

void deriveRunnerValues(RunnerSetup &setup) {
    setup.simPlace = firstChar(setup.value(KEY_SIM_PLACE));
    setup.mPolar = firstChar(setup.value(KEY_M_POLAR));
    setup.fitrPlace = firstChar(setup.value(KEY_FITR_PLACE));
    static const std::array<std::pair<const char *, uint8_t>, 6> registerTypes{
        {{"RS to B", 1}, {"RS to D", 2}, {"RS to T", 3}, {"D-type", 4}, {"T-type", 5}, {"Best type", 6}}};
    const std::string &reg = setup.value(KEY_D_T_REG_OPTM);
    // The first entry found anywhere in the value wins: "Use RS to D" gives 2.
    for (const auto &[text, number] : registerTypes) {
        if (reg.find(text) != std::string::npos) {
            setup.registerType = number;
            break;
        }
    }
    static const std::array<std::pair<const char *, const char *>, 3> unplace{
        {{"Input", " U=3"}, {"Groups", " U=2"}, {"Nodes", " U=1"}}};
    const std::string &pre = setup.value(KEY_V7XX_PREPLACE);
    setup.unplaceText.clear();
    for (const auto &[text, option] : unplace) {
        if (pre.find(text) != std::string::npos) {
            setup.unplaceText = option;
            break;
        }
    }
}

void readRunnerSetup(RunnerSetup &setup, int firstCode, std::string_view inFn) {
    setup.store.clearSetupRecords();
    std::string own = firstCode == 21 ? std::string(inFn) : setExtension(inFn, ".vkn");
    // The common file is read only when the job's own name is empty or its read fails; the two are
    // not merged.
    if (own.empty() || !readFrom(setup.store, own))
        readFrom(setup.store, "setup.vkn");
    if (firstCode != 16)
        deriveRunnerValues(setup);
}

} // namespace vosk
