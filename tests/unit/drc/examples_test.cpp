// The example designs go through the core (reading, preparation,
// normalization with its checks) on each device, and the design-rule check
// finds nothing: each example fits every device.

#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/device/device_name.h"
#include "fitter/core/drc/design_rule_check.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/norm_checks.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/reader/pla_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace vosk {
namespace {

const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

void normalizationChecks(logicalDsgn &dsgn) { runNormalizationChecks(dsgn); }

// Errors counted by the design-rule check, or -1 when the design did not read.
int checkOnDevice(const std::string &input, uint16_t number) {
    PLAdsgn design;
    PLAinput reader;
    design.setHeader(PLAdsgn::kInputFileName, input);
    readToolLine(design);
    if (readPlaFile(reader, design) != 0)
        return -1;
    deviceRecognition() = {number, 1};
    device dev(number, kRunDir);
    dev.setFirstNodeNumber(design.firstNodeNumber);
    runPla2db(design, dev);
    logicalDsgn dsgn;
    NormalizationSetup setup;
    setup.design = &design;
    setup.targetDevice = &dev;
    setup.deviceKnown = true;
    setup.globalNodeNumber = uint16_t(design.firstNodeNumber - 1);
    setup.selectGlobalClocks = selectGlobalClocks;
    setup.runNormalizationChecks = normalizationChecks;
    runNormalization(dsgn, setup);
    const int errors = runDRC(dsgn, dev, true);
    releaseProductTermStorage();
    return errors;
}

TEST(DesignRuleCheckOfExamples, EveryExampleFitsEveryDevice) {
    const std::filesystem::path examples = std::filesystem::path(VOSK_SOURCE_DIR) / "examples";
    const std::filesystem::path logPath = std::filesystem::temp_directory_path() / "vosk_drc_examples.log";
    int designs = 0;
    for (const auto &entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".pla")
            continue;
        ++designs;
        for (uint16_t number : {755, 835, 845, 865}) {
            MsgSys msgs(std::fopen(logPath.c_str(), "w"));
            ScopedMsgSys scope(msgs);
            ASSERT_EQ(msgs.openMessageFile(kRunDir + "VOSKFITR.MSG", 'z'), 0);
            EXPECT_EQ(checkOnDevice(entry.path().string(), number), 0) << entry.path().filename() << " on " << number;
        }
    }
    EXPECT_GT(designs, 0);
    std::filesystem::remove(logPath);
}

} // namespace
} // namespace vosk
