// Test support: one design read and checked by the fitter core as the driver
// does it, with the parsed design, the normalized design and the device kept
// for the phases after the checks (the report, the timing analysis).
// Header-only; the user links the core modules and installs a message system
// whose hook is throwOnFatal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/core_steps.h"

namespace vosk::test {

class LoadedDesign {
public:
    PLAdsgn design;
    PLAinput reader;
    logicalDsgn normalized;
    std::unique_ptr<device> dev;

    ~LoadedDesign() { releaseProductTermStorage(); }

    // Reads the input file and runs the core through the design-rule check
    // with the options (the words after the input file). Done when the
    // design is ready to fit.
    CoreEnd load(const std::string &input, const std::string &dataDirectory,
                 const std::vector<std::string> &options = {}) {
        resetCoreState();
        try {
            design.setHeader(PLAdsgn::kInputFileName, input);
            readToolLine(design);
            if (readPlaFile(reader, design) != 0)
                return CoreEnd::ReadFailed;
            deviceNumberFromName(design);
            dev = std::make_unique<device>(deviceRecognition().deviceNumber, dataDirectory);
            uint16_t globalNodeNumber = 0;
            if (design.firstNodeNumber >= 2) {
                dev->setFirstNodeNumber(design.firstNodeNumber);
                globalNodeNumber = uint16_t(design.firstNodeNumber - 1);
            }
            std::vector<std::string> words{"VOSKFITR", input};
            words.insert(words.end(), options.begin(), options.end());
            applyCommandLineOptions(design.options, words, dev->clockPinsAreInputs() != 0);
            runPla2db(design, *dev);
            NormalizationSetup setup;
            setup.design = &design;
            setup.targetDevice = dev.get();
            setup.deviceKnown = deviceRecognition().deviceKnown != 0;
            setup.globalNodeNumber = globalNodeNumber;
            setup.selectGlobalClocks = selectGlobalClocks;
            setup.runNormalizationChecks = detail::runChecks;
            runNormalization(normalized, setup);
            if (detail::normChecksResult() == kNoReferencedSignals)
                return CoreEnd::NoReferencedSignals;
            if (!design.options.skipPlaceRoute())
                runDRC(normalized, *dev, setup.deviceKnown);
        } catch (const CoreStop &) {
            return CoreEnd::Fatal;
        }
        return msgSys().errorCount() != 0 ? CoreEnd::Errors : CoreEnd::Done;
    }
};

} // namespace vosk::test
