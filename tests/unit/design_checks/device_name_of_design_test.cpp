// Recognition of the device named in a parsed design's DEVICE header.

#include "fitter/core/design/pla_design.h"
#include "fitter/core/design_checks/device_name_of_design.h"
#include "fitter/core/device/device_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vosk {
namespace {

TEST(DeviceNameOfDesignTest, HeaderTextLosesTheBlankAndTheVariantLetter) {
    PLAdsgn design;
    design.setHeader(PLAdsgn::kDeviceName, "vosk835a ");
    deviceRecognition() = {};
    deviceNumberFromName(design);
    EXPECT_EQ(deviceRecognition().deviceNumber, 835);
    EXPECT_EQ(deviceRecognition().deviceKnown, 1);
    EXPECT_EQ(std::string(design.header(PLAdsgn::kDeviceName)), "vosk835");
}

} // namespace
} // namespace vosk
