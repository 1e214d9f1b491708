// Shared set-up of the message-system tests: a scratch directory, message
// files built in memory, and a message system installed as the process's.
#pragma once

#include "fitter/core/messages/msgsys.h"
#include "tools/msgc/catalogue_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vosk::test {

using Records = std::vector<msgc::MessageRecord>;

class MessageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vosk_msg_" + std::to_string(::getpid()) + "_" + std::to_string(serial_++));
        std::filesystem::create_directories(dir_);
    }

    void TearDown() override {
        scope_.reset();
        msgs_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    std::string writeBytes(const std::string &name, const std::string &bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    std::string writeMessageFile(const Records &records, const std::string &name = "test.msg") const {
        return writeBytes(name, msgc::buildMessageFile(records));
    }

    // A fresh message system, installed as the process's, whose temporary
    // log would go to the scratch directory. log: a stream to use as the
    // attached log from the start (null: none yet).
    MsgSys &install(std::FILE *log = nullptr) {
        scope_.reset();
        msgs_ = std::make_unique<MsgSys>(log);
        msgs_->setTemporaryLogDirectory(dir_.string());
        scope_ = std::make_unique<ScopedMsgSys>(*msgs_);
        return *msgs_;
    }

    // install() with the records' file open (letter 'z') and the log
    // attached to "test.log" in the scratch directory.
    MsgSys &open(const Records &records) {
        MsgSys &m = install();
        EXPECT_EQ(m.openMessageFile(writeMessageFile(records), 'z'), 0);
        EXPECT_EQ(m.openLogFile(path("test.log").c_str()), 0);
        return m;
    }

    std::string readFile(const std::string &name) const {
        std::fflush(nullptr);
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string log() const { return readFile("test.log"); }

    std::filesystem::path dir_;
    std::unique_ptr<MsgSys> msgs_;
    std::unique_ptr<ScopedMsgSys> scope_;
    static inline int serial_ = 0;
};

} // namespace vosk::test
