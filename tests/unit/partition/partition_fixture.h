// Partitioner tests start from a few lines of design: the core's steps run on
// the text in a scratch directory, and the partition record is set up and
// its tables built on what they leave.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fitter/partition/partition.h"
#include "tests/support/core_steps.h"
#include "tests/support/message_log.h"

namespace vosk::test {

inline const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

class PartitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testDirectory("partition");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        log_ = std::make_unique<MessageLog>(dir_);
        ASSERT_EQ(log_->open(runTreeMessageFile()), 0);
        log_->sys().setHook(throwOnFatal);
    }
    void TearDown() override {
        partition_.reset();
        core_.reset();
        log_.reset();
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Runs the core on the design and builds the partition's tables; the
    // result of prepare.
    int16_t prepare(const std::string &text, const std::vector<std::string> &options = {}) {
        partition_.reset();
        core_ = std::make_unique<CoreDesign>();
        keepCoreDesign(*core_, text, kRunDir, options);
        EXPECT_EQ(core_->end, CoreEnd::Done) << log_->text();
        partition_ = std::make_unique<partition_struct>();
        return partition_->prepare(core_->normalized);
    }

    partition_struct &part() { return *partition_; }
    eqnset_struct *unitOf(const char *name) {
        const int16_t e = part().pinTable->findByName(name);
        for (eqnset_struct &u : part().signals->units())
            if (u.pin == e || (u.pin == -1 && u.buriedNode == e))
                return &u;
        return nullptr;
    }

    std::filesystem::path dir_, previous_;
    std::unique_ptr<MessageLog> log_;
    std::unique_ptr<CoreDesign> core_;
    std::unique_ptr<partition_struct> partition_;
};

} // namespace vosk::test
