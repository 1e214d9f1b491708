// Fuse-map tests: the devices of the runnable tree, a captured log over the
// numbered catalogue ("<number> <arguments>" lines), and a fuse form on a
// device, in one fixture.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/reader/pla_reader.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "tests/support/hand_design.h"
#include "tests/support/message_log.h"

namespace vosk::fusetest {

// Held as uint16_t, the parameter type deviceTestName takes, so the list can feed a
// value-parameterised suite directly.
inline const std::vector<uint16_t> kDevices = {755, 835, 845, 865};

// GoogleTest wants parameter names that are unique and free of blanks and punctuation, so 835
// becomes VOSK835.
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
    // The directory goes last because the log was opened on it.
    void TearDown() override {
        form_.reset();
        log_.reset();
        std::filesystem::remove_all(dir_);
    }

    const device &dev(uint16_t number) { return test::runTreeDevice(number); }
    // Replaces the form of the previous call, so a reference kept from that call dangles. Messages
    // raised during construction are drained here, which leaves a test with those of its own
    // steps.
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
    // Cuts off what the log held at the last call: with seen_ at 40 and 65 characters now, the
    // last 25 come back. The min keeps substr from throwing if the text is ever shorter than
    // before.
    std::string freshText() {
        const std::string all = log_->text();
        const std::string part = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return part;
    }
    size_t seen_ = 0;
};

// A design read and prepared by the core, normalized without its checks.
class DesignFuseTest : public FuseTest {
protected:
    // The assertion inside returns from this function alone, so a test goes on after a failed
    // read.
    void read(const std::string &text, uint16_t number) {
        const std::string path = (dir_ / "design.pla").string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the reader opens the file.
        std::ofstream(path) << text;
        parsed_ = std::make_unique<PLAdsgn>();
        PLAinput reader;
        parsed_->setHeader(PLAdsgn::kInputFileName, path);
        ASSERT_EQ(readPlaFile(reader, *parsed_), 0);
        device_ = std::make_unique<device>(number, std::string(VOSK_RUN_DIR) + "/");
        runPla2db(*parsed_, *device_);
        dsgn_ = std::make_unique<logicalDsgn>();
        test::normalizeDesign(*dsgn_, *parsed_, *device_, true, nullptr, nullptr);
        form_ = std::make_unique<asm_fuse_form>(*device_, parsed_.get());
        // The form and its literal iterator each hold their own plain pointer to the design, and
        // both must be set before a test uses them.
        form_->design = dsgn_.get();
        form_->literalIter.design = dsgn_.get();
        messages();
    }
    // The form goes first because it points into the design. The base class resets form_ again,
    // which does nothing on an empty pointer.
    void TearDown() override {
        form_.reset();
        dsgn_.reset();
        parsed_.reset();
        releaseProductTermStorage();
        FuseTest::TearDown();
    }
    // Scans all objects without stopping, so the last one of that name wins. 0xFFFF marks no match
    // and fails the test; object() uses the result as an index and therefore needs a name that
    // exists.
    uint16_t objectOf(const std::string &name) {
        uint16_t found = 0xFFFF;
        forEachObject(*dsgn_, [&](uint16_t i, placeObj &p) {
            if (dsgn_->symbolName(p.symbol()) == name)
                found = i;
        });
        EXPECT_NE(found, 0xFFFF) << name;
        return found;
    }
    placeObj &object(const std::string &name) { return dsgn_->placeObjList[objectOf(name)]; }

    std::unique_ptr<PLAdsgn> parsed_;
    std::unique_ptr<device> device_;
    std::unique_ptr<logicalDsgn> dsgn_;
};

} // namespace vosk::fusetest
