// A message log over the numbered catalogue and a reporter whose abort flag
// goes to a status word of the test's own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fitter/placeroute/records/engine_reporter.h"
#include "tests/support/message_log.h"

namespace vosk::test {

class EngineRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testDirectory("engine_records");
        log_ = std::make_unique<MessageLog>(dir_);
        ASSERT_EQ(log_->open(writeMessageFile((dir_ / "VOSKFITR.MSG").string(), numberedCatalogue())), 0);
        reporter.reset(&status);
    }
    void TearDown() override {
        log_.reset();
        std::filesystem::remove_all(dir_);
    }

    // The messages since the last call, each "<number> <text>".
    std::vector<std::string> fresh() {
        std::vector<std::string> all = numberedMessages(log_->text(), true);
        std::vector<std::string> out(all.begin() + static_cast<long>(seen_), all.end());
        seen_ = all.size();
        return out;
    }

    uint16_t status = 0;
    EngineReporter reporter;

private:
    std::filesystem::path dir_;
    std::unique_ptr<MessageLog> log_;
    size_t seen_ = 0;
};

using Lines = std::vector<std::string>;

} // namespace vosk::test
