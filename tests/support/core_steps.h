// Test support: one design through the fitter core as the driver runs it
// (reading, device recognition, options, preparation, normalization with
// global clocks and its checks, the design-rule check), without ending the
// process. Header-only; the user links the core modules and installs a
// message system whose hook is throwOnFatal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/design/pla_design.h"
#include "fitter/core/design_checks/design_checks.h"
#include "fitter/core/design_checks/device_name_of_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/device/device_name.h"
#include "fitter/core/drc/design_rule_check.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/norm_checks.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/core/options/options.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/reader/pla_reader.h"

namespace vosk::test {

inline constexpr const char *kCoreInputName = "input.pla";

// Where the fitter would have ended the process.
struct CoreStop {};

// Message-system hook: a fatal message ends the steps, not the process.
inline int16_t throwOnFatal(int16_t, int16_t) {
    throw CoreStop{};
}

// How far a design got.
enum class CoreEnd { ReadFailed, Fatal, NoReferencedSignals, Errors, Done };

namespace detail {
inline NormChecksResult &normChecksResult() {
    static NormChecksResult result = kNormChecksDone;
    return result;
}
inline void runChecks(logicalDsgn &dsgn) {
    normChecksResult() = runNormalizationChecks(dsgn);
}
} // namespace detail

// The state the core keeps for a whole run; a fresh run starts from none.
inline void resetCoreState() {
    deviceRecognition() = {};
    controlNotesIssued() = {};
    clockSlotFlags() = {};
    detail::normChecksResult() = kNormChecksDone;
    releaseProductTermStorage();
}

// What a design leaves behind once the steps have run: the parsed design,
// the device and the normalized design, for the phases after the checks.
struct CoreDesign {
    // Destroyed last: the reader's product-term storage outlives the design.
    struct StorageRelease {
        ~StorageRelease() { releaseProductTermStorage(); }
    } storageRelease;
    PLAdsgn design;
    std::unique_ptr<device> dev;
    logicalDsgn normalized;
    CoreEnd end = CoreEnd::Fatal;

    CoreDesign() = default;
    CoreDesign(const CoreDesign &) = delete;
    CoreDesign &operator=(const CoreDesign &) = delete;
};

// The steps after reading, up to the end of the design-rule check, keeping
// the device and the normalized design in kept. options are the command-line
// words after the input file.
inline CoreEnd runAfterReading(PLAdsgn &design, const std::string &input, const std::string &dataDirectory,
                               CoreDesign *kept, const std::vector<std::string> &options = {}) {
    deviceNumberFromName(design);
    std::unique_ptr<device> ownDevice = std::make_unique<device>(deviceRecognition().deviceNumber, dataDirectory);
    device &dev = *ownDevice;
    uint16_t globalNodeNumber = 0;
    if (design.firstNodeNumber < 2) {
        msgSys().msg(4553).apply(endMsg);
    } else {
        dev.setFirstNodeNumber(design.firstNodeNumber);
        globalNodeNumber = uint16_t(design.firstNodeNumber - 1);
    }
    std::vector<std::string> words{"VOSKFITR", input};
    words.insert(words.end(), options.begin(), options.end());
    applyCommandLineOptions(design.options, words, dev.clockPinsAreInputs() != 0);
    if (!dev.hasInputRegisters())
        msgSys().msg(5109).apply(endMsg);

    runPla2db(design, dev);
    logicalDsgn localNormalized;
    logicalDsgn &normalized = kept ? kept->normalized : localNormalized;
    if (kept)
        kept->dev = std::move(ownDevice);
    NormalizationSetup setup;
    setup.design = &design;
    setup.targetDevice = &dev;
    setup.deviceKnown = deviceRecognition().deviceKnown != 0;
    setup.globalNodeNumber = globalNodeNumber;
    setup.selectGlobalClocks = selectGlobalClocks;
    setup.runNormalizationChecks = detail::runChecks;
    runNormalization(normalized, setup);
    if (detail::normChecksResult() == kNoReferencedSignals)
        return CoreEnd::NoReferencedSignals;
    if (!design.options.skipPlaceRoute())
        runDRC(normalized, dev, setup.deviceKnown);
    return msgSys().errorCount() != 0 ? CoreEnd::Errors : CoreEnd::Done;
}

// Runs the steps on the input file with the device data of dataDirectory
// (ending in '/'); the message system installed must throw CoreStop on a
// fatal message.
inline CoreEnd runCoreSteps(const std::string &input, const std::string &dataDirectory) {
    resetCoreState();
    CoreEnd end = CoreEnd::Fatal;
    try {
        PLAdsgn design;
        PLAinput reader;
        design.setHeader(PLAdsgn::kInputFileName, input);
        readToolLine(design);
        end = readPlaFile(reader, design) != 0 ? CoreEnd::ReadFailed
                                               : runAfterReading(design, input, dataDirectory, nullptr);
    } catch (const CoreStop &) {
        end = CoreEnd::Fatal;
    }
    releaseProductTermStorage();
    return end;
}

// Runs the steps on a design text (written to inputName, input.pla unless
// given, in the working directory) and keeps what they built in kept;
// kept.end tells how far the design got. The message system installed must
// throw CoreStop on a fatal message.
inline CoreEnd keepCoreDesign(CoreDesign &kept, const std::string &text, const std::string &dataDirectory,
                              const std::vector<std::string> &options = {},
                              const std::string &inputName = kCoreInputName) {
    resetCoreState();
    std::ofstream(inputName, std::ios::binary | std::ios::trunc) << text;
    kept.end = CoreEnd::Fatal;
    try {
        PLAinput reader;
        kept.design.setHeader(PLAdsgn::kInputFileName, inputName);
        readToolLine(kept.design);
        kept.end = readPlaFile(reader, kept.design) != 0
                       ? CoreEnd::ReadFailed
                       : runAfterReading(kept.design, inputName, dataDirectory, &kept, options);
    } catch (const CoreStop &) {
        kept.end = CoreEnd::Fatal;
    }
    return kept.end;
}

// A fuzz or regression input: a design, optionally followed by a line "%%"
// and the placement file a "p" option reads. Both are written into the
// working directory (input.pla, fitr.plc), which the steps then run on;
// with kept, what they built is kept there.
inline CoreEnd runCoreInput(const std::string &bytes, const std::string &dataDirectory, CoreDesign *kept = nullptr) {
    const std::string separator = "\n%%\n";
    const size_t at = bytes.find(separator);
    std::ofstream(kCoreInputName, std::ios::binary | std::ios::trunc) << bytes.substr(0, at);
    std::error_code ignored;
    std::filesystem::remove("fitr.plc", ignored);
    if (at != std::string::npos)
        std::ofstream("fitr.plc", std::ios::binary) << bytes.substr(at + separator.size());
    if (kept)
        return keepCoreDesign(*kept, bytes.substr(0, at), dataDirectory);
    return runCoreSteps(kCoreInputName, dataDirectory);
}

} // namespace vosk::test
