/*
 * Gives a test its own directory, message files on disk and a log it can read back. A message file
 * is written first and then opened through MessageLog, whose MsgSys writes to a temporary stdio
 * file. text() reads that file whole, and messages() and fresh() pick the messages out of it by
 * their layout. numberedMessages() instead looks for the '#' marks that numberedCatalogue() puts
 * in place of the real texts.
 */
#include "tests/support/message_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vosk::test {

// The process id and test name keep tests running side by side apart. A second call with the same
// tag in one test empties the directory and returns it again.
std::filesystem::path testDirectory(const std::string &tag) {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::to_string(::getpid());
    if (info)
        name += std::string("_") + info->test_suite_name() + "_" + info->name();
    for (char &c : name)
        if (c == '/')
            c = '_'; // parameterized tests carry '/' in their names
    const auto dir = std::filesystem::temp_directory_path() / ("vosk_" + tag + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string writeFile(const std::filesystem::path &dir, const std::string &name, const std::string &text) {
    const std::string path = (dir / name).string();
    // The unnamed stream closes at the end of the statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string writeMessageFile(const std::string &path, const std::vector<MessageSpec> &messages) {
    std::ofstream(path, std::ios::binary) << msgc::buildMessageFile(messages);
    return path;
}

std::string runTreeMessageFile() {
    return std::string(VOSK_RUN_DIR) + "/VOSKFITR.MSG";
}

std::vector<MessageSpec> numberedCatalogue() {
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/data/messages.txt");
    msgc::CatalogueResult parsed = msgc::parseCatalogue(in, "messages.txt");
    EXPECT_TRUE(parsed.errors.empty());
    for (MessageSpec &r : parsed.records) {
        std::string text = "#" + std::to_string(r.number);
        // The text keeps as many tabs as it had: record 12 with "a\tb\tc" becomes "#12 \t \t".
        for (char c : r.text)
            if (c == '\t')
                text += " \t";
        r.text = text;
    }
    return parsed.records;
}

std::vector<std::string> numberedMessages(const std::string &logText, bool joinWrapped) {
    std::vector<std::string> out;
    std::istringstream lines(logText);
    bool inMessage = false;
    for (std::string line; std::getline(lines, line);) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            out.push_back(line.substr(hash + 1));
            inMessage = true;
            continue;
        }
        const size_t text = line.find_first_not_of(' ');
        // Only an indented line straight after a message, without "|>", continues it. A blank or
        // unindented line clears inMessage, so later indented lines are not joined on.
        if (joinWrapped && inMessage && text != std::string::npos && text > 0 && line.find("|>") == std::string::npos)
            out.back() += " " + line.substr(text);
        else
            inMessage = false;
    }
    for (std::string &m : out)
        while (!m.empty() && m.back() == ' ')
            m.pop_back();
    return out;
}

MessageLog::MessageLog(const std::filesystem::path &tempDir) {
    log_ = std::tmpfile();
    EXPECT_NE(log_, nullptr);
    // MsgSys is given the open file, and the scope needs the finished MsgSys, which fixes the
    // order of these steps.
    msgs_ = std::make_unique<MsgSys>(log_);
    if (!tempDir.empty())
        msgs_->setTemporaryLogDirectory(tempDir.string());
    scope_ = std::make_unique<ScopedMsgSys>(*msgs_);
}

MessageLog::MessageLog(const std::filesystem::path &dir, const std::vector<MessageSpec> &messages) : MessageLog(dir) {
    EXPECT_EQ(open(writeMessageFile((dir / "VOSKFITR.MSG").string(), messages)), 0);
}

int MessageLog::open(const std::string &messageFile) {
    return msgs_->openMessageFile(messageFile, 'z');
}

void MessageLog::keepRunningOnFatal() {
    msgs_->setHook([](int16_t, int16_t) -> int16_t { return 0; });
}

std::string MessageLog::text() {
    std::fflush(log_);
    std::rewind(log_);
    std::string text;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(log_)) != EOF;)
        text += static_cast<char>(c);
    std::fseek(log_, 0, SEEK_END); // stdio needs a seek between reading and writing
    return text;
}

std::vector<std::string> MessageLog::messages() {
    std::vector<std::string> out;
    std::istringstream lines(text());
    for (std::string line; std::getline(lines, line);) {
        const size_t z = line.find(" z"), dash = line.find(" - ");
        // A line such as "Error z1204 - Bad pin" yields "1204 Bad pin"; lines lacking either mark
        // are skipped.
        if (z != std::string::npos && dash != std::string::npos)
            out.push_back(line.substr(z + 2, dash - z - 2) + " " + line.substr(dash + 3));
    }
    return out;
}

std::vector<std::string> MessageLog::fresh() {
    std::vector<std::string> all = messages();
    std::vector<std::string> out(all.begin() + std::ptrdiff_t(seen_), all.end());
    // seen_ moves only here, so calling messages() in between does not use anything up.
    seen_ = all.size();
    return out;
}

} // namespace vosk::test
