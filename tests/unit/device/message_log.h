// A message system for the device tests: a message file written on the fly
// with the numbers a test needs, each with its severity and one argument slot
// per argument, and a log whose messages can be read back as "<number> <text>".
#pragma once

#include "fitter/core/messages/msgsys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vosk::test {

struct MessageSpec {
    unsigned number;
    Severity severity;
    std::string text; // '\t' marks an argument slot
};

class MessageLog {
public:
    MessageLog(const std::filesystem::path &dir, const std::vector<MessageSpec> &specs) {
        const std::string path = (dir / "VOSKFITR.MSG").string();
        writeMessageFile(path, specs);
        log_ = std::tmpfile();
        msgs_ = std::make_unique<MsgSys>(log_);
        msgs_->setTemporaryLogDirectory(dir.string());
        scope_ = std::make_unique<ScopedMsgSys>(*msgs_);
        EXPECT_EQ(msgs_->openMessageFile(path, 'z'), 0);
    }
    ~MessageLog() {
        scope_.reset();
        msgs_.reset();
    }

    // The messages written so far, each as "<number> <arguments>".
    std::vector<std::string> messages() {
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        for (int c; (c = std::fgetc(log_)) != EOF;)
            text += static_cast<char>(c);
        std::fseek(log_, 0, SEEK_END);
        std::vector<std::string> out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const size_t z = line.find(" z"), dash = line.find(" - ");
            if (z != std::string::npos && dash != std::string::npos)
                out.push_back(line.substr(z + 2, dash - z - 2) + " " + line.substr(dash + 3));
        }
        return out;
    }

private:
    static void put16(std::string &s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    }

    static void writeMessageFile(const std::string &path, const std::vector<MessageSpec> &specs) {
        std::string body = "\x64\x9B\x0F\xED";
        std::vector<std::pair<unsigned, uint32_t>> index;
        for (const auto &m : specs) {
            index.emplace_back(m.number, static_cast<uint32_t>(body.size()));
            put16(body, 0);
            body += static_cast<char>(m.severity);
            body += m.text;
            body += '\0';
        }
        for (const auto &[number, offset] : index) {
            put16(body, number);
            put16(body, offset & 0xFFFF);
            put16(body, offset >> 16);
        }
        put16(body, static_cast<unsigned>(index.size()));
        std::ofstream(path, std::ios::binary) << body;
    }

    std::FILE *log_ = nullptr;
    std::unique_ptr<MsgSys> msgs_;
    std::unique_ptr<ScopedMsgSys> scope_;
};

// A fresh directory per test, removed afterwards.
inline std::filesystem::path testDirectory(const std::string &tag) {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char &c : name)
        if (c == '/')
            c = '_';
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_" + tag + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace vosk::test
