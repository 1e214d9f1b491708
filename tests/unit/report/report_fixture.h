// Reports written from designs read through the core and fits made by hand,
// in a scratch directory, with the fitter's own message file and a fixed
// date.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fitter/output/report/fitting_report.h"
#include "platform/clock.h"
#include "tests/support/core_steps.h"
#include "tests/support/hand_fit.h"
#include "tests/support/message_log.h"
#include "tests/support/scratch_dir.h"

namespace vosk::test {

inline const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";
inline const std::string kSourceDir = std::string(VOSK_SOURCE_DIR) + "/";

inline std::string readWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        setCalendarClockForTest([] { return std::time_t(1796652185); }); // Dec  7 14:03:05 2026 UTC
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        log_ = std::make_unique<MessageLog>(dir_.path());
        ASSERT_EQ(log_->open(runTreeMessageFile()), 0);
        log_->sys().setHook(throwOnFatal);
    }
    void TearDown() override {
        setCalendarClockForTest({});
        loaded_.reset();
        log_.reset();
        std::filesystem::current_path(home_);
    }

    // Writes the design text into the scratch directory as name and reads it.
    void load(const std::string &name, const std::string &text, const std::vector<std::string> &options = {}) {
        loaded_.reset();
        loaded_ = std::make_unique<CoreDesign>();
        ASSERT_EQ(keepCoreDesign(*loaded_, text, kRunDir, options, name), CoreEnd::Done) << name;
    }
    void loadExample(const std::string &file, const std::vector<std::string> &options = {}) {
        load(file, readWhole(kSourceDir + "examples/" + file), options);
    }
    // The fit of the design by the plain rule of handPlace.
    void placeByHand() { handPlace(fit_, loaded_->normalized, *loaded_->dev); }

    ReportInputs inputs() {
        ReportInputs in;
        in.design = &loaded_->design;
        in.normalized = &loaded_->normalized;
        in.dev = loaded_->dev.get();
        in.fit = &fit_;
        in.banner =
            "VOSKAN 1.3 VOSKFITR (05-15-94)\nCopyright (C) 1992-1994 VOSK Logic Systems. All rights reserved.\n";
        return in;
    }
    // Writes the report for the run status; the .rpt text (CR LF as written).
    std::string report(uint16_t status, bool routingTable = true) {
        ReportInputs in = inputs();
        in.hasRoutingTable = routingTable && status >= 4;
        writeFittingReport(in, status);
        return readWhole(reportPath(".rpt"));
    }
    std::string reportPath(const std::string &extension) const {
        const std::string input = loaded_->design.header(PLAdsgn::kDesignFileName);
        return input.substr(0, input.find('.')) + extension;
    }
    // Compares the text with the golden file tests/fixtures/report/name;
    // VOSK_UPDATE_GOLDEN=1 rewrites the golden file instead.
    static void expectGolden(const std::string &name, const std::string &text) {
        const std::string path = kSourceDir + "tests/fixtures/report/" + name;
        if (const char *update = std::getenv("VOSK_UPDATE_GOLDEN"); update && *update == '1') {
            std::filesystem::create_directories(kSourceDir + "tests/fixtures/report");
            std::ofstream(path, std::ios::binary) << text;
            return;
        }
        EXPECT_EQ(readWhole(path), text) << "golden file " << path;
    }
    // The report with LF line ends, for matching texts.
    static std::string lf(std::string text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                out += text[i];
        return out;
    }

    std::filesystem::path home_;
    ScratchDir dir_;
    std::unique_ptr<MessageLog> log_;
    std::unique_ptr<CoreDesign> loaded_;
    HandFit fit_;
};

} // namespace vosk::test
