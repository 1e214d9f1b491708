// Fuse-map tests: the devices of the runnable tree, a captured log over the
// numbered catalogue ("<number> <arguments>" lines), and a fuse form on a
// device, in one fixture.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fitter/core/device/device.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "tests/support/hand_design.h"
#include "tests/support/message_log.h"

namespace vosk::fusetest {

inline const std::vector<uint16_t> kDevices = {755, 835, 845, 865};

inline std::string deviceTestName(const ::testing::TestParamInfo<uint16_t> &info) {
    return "VOSK" + std::to_string(info.param);
}

class FuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("fuse_map");
        log_ = std::make_unique<test::MessageLog>(dir_, test::numberedCatalogue());
        log_->keepRunningOnFatal();
    }
    void TearDown() override {
        form_.reset();
        log_.reset();
        std::filesystem::remove_all(dir_);
    }

    const device &dev(uint16_t number) { return test::runTreeDevice(number); }
    asm_fuse_form &form(uint16_t number, const PLAdsgn *parsed = nullptr) {
        form_ = std::make_unique<asm_fuse_form>(dev(number), parsed);
        messages();
        return *form_;
    }
    // The messages since the last call, "<number> <arguments>".
    std::vector<std::string> messages() { return test::numberedMessages(freshText(), false); }

    std::filesystem::path dir_;
    std::unique_ptr<test::MessageLog> log_;
    std::unique_ptr<asm_fuse_form> form_;

private:
    std::string freshText() {
        const std::string all = log_->text();
        const std::string part = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return part;
    }
    size_t seen_ = 0;
};

} // namespace vosk::fusetest
