// JEDEC writer tests: a design with its header texts, built by hand or read
// and prepared by the core, an assembled fuse map over it (every block
// finished as the assembly finishes a block without objects), a fixed clock
// and time zone, and the files written into a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/reader/pla_reader.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/jedec/jedec_writer.h"
#include "platform/clock.h"
#include "tests/support/hand_design.h"
#include "tests/support/jedec_file.h"
#include "tests/support/message_log.h"
#include "tests/support/scratch_dir.h"

namespace vosk::jedectest {

inline constexpr const char *kBanner = "VOSKAN 1.3 VOSKFITR (05-15-94)\nTest banner line\n";
inline constexpr std::time_t kFixedTime = 1700000000; // Tue Nov 14 22:13:20 2023 UTC

inline std::string readFileText(const std::string &path) {
    return test::ScratchDir::readFile(path);
}

class JedecTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        setCalendarClockForTest([] { return kFixedTime; });
        log_ = std::make_unique<test::MessageLog>(dir_.path(), test::numberedCatalogue());
        log_->keepRunningOnFatal();
        parsed_ = std::make_unique<PLAdsgn>();
        dsgn_ = std::make_unique<logicalDsgn>();
        dsgn_->design = parsed_.get();
    }
    void TearDown() override {
        form_.reset();
        dsgn_.reset();
        parsed_.reset();
        releaseProductTermStorage();
        setCalendarClockForTest(nullptr);
    }

    // Header texts of the golden designs; the files go into the scratch directory.
    void setHeaders(const std::string &deviceName) {
        parsed_->setHeader(PLAdsgn::kTitle, "Golden design");
        parsed_->setHeader(PLAdsgn::kAuthor, "A. Tester");
        parsed_->setHeader(PLAdsgn::kCompany, "VOSK");
        parsed_->setHeader(PLAdsgn::kRevision, "1.0");
        parsed_->setHeader(PLAdsgn::kDeviceName, deviceName);
        parsed_->setHeader(PLAdsgn::kChip, "CHIP");
        parsed_->setHeader(PLAdsgn::kJedecFileName, dir_ / "golden.JED");
        parsed_->setHeader(PLAdsgn::kDesignFileName, dir_ / "golden.pla");
        parsed_->setHeader(PLAdsgn::kInputFileName, dir_ / "golden.pla"); // the outputs go beside it
    }

    // The design text written as design.pla, read and taken through the core
    // for dev. Call it under ASSERT_NO_FATAL_FAILURE.
    void readDesign(const std::string &text, const device &dev) {
        dir_.write("design.pla", text);
        parsed_->setHeader(PLAdsgn::kInputFileName, dir_ / "design.pla");
        PLAinput reader;
        ASSERT_EQ(readPlaFile(reader, *parsed_), 0);
        runPla2db(*parsed_, dev);
        test::normalizeDesign(*dsgn_, *parsed_, dev, true, nullptr, nullptr);
    }

    // The fuse map of the design: constructed, then each block finished as
    // the assembly finishes a block without objects.
    // The boundary-scan models are read from programDirectory.
    asm_fuse_form &assemble(const device &dev, const std::string &programDirectory = "") {
        form_ = std::make_unique<asm_fuse_form>(dev, parsed_.get(), programDirectory);
        form_->design = dsgn_.get();
        form_->literalIter.design = dsgn_.get();
        // No cluster is used: finishing steers each to a free neighbour.
        std::vector<uint16_t> owners;
        for (uint16_t b = 0; b < dev.blockCount(); ++b) {
            owners.assign(dev.macrocellsPerBlock(), fuse_form::kNone);
            form_->curMcTable = &owners;
            form_->curBlock = b;
            form_->setClusterSteering();
            form_->finishBlock();
        }
        form_->curMcTable = nullptr;
        messages();
        return *form_;
    }

    std::vector<std::string> messages() {
        const std::string all = log_->text();
        const std::string part = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return test::numberedMessages(part, false);
    }
    std::vector<std::string> numbers() {
        std::vector<std::string> n;
        for (const std::string &m : messages())
            n.push_back(m.substr(0, 4));
        return n;
    }
    bool exists(const std::string &name) { return std::filesystem::exists(dir_ / name); }
    // Names in the scratch directory, sorted.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::ScratchDir dir_;
    std::unique_ptr<test::MessageLog> log_;
    std::unique_ptr<PLAdsgn> parsed_;
    std::unique_ptr<logicalDsgn> dsgn_;
    std::unique_ptr<asm_fuse_form> form_;
    size_t seen_ = 0;
};

} // namespace vosk::jedectest
