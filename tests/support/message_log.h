// Test support: a scratch directory per test, message files written on the
// fly, and a message system whose log is captured in a temporary file and
// read back as text or as "<number> <text>" lines.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fitter/core/messages/msgsys.h"
#include "tools/msgc/catalogue_compiler.h"

namespace vosk::test {

// One message of a test's message file; '\t' in the text marks an argument slot.
using MessageSpec = msgc::MessageRecord;

// A fresh, empty directory named after the tag, the process and the running
// test, so suites run at the same time from several build trees never meet.
// The caller removes it.
std::filesystem::path testDirectory(const std::string &tag);

// Writes the text to dir/name; returns the path.
std::string writeFile(const std::filesystem::path &dir, const std::string &name, const std::string &text);

// Writes a message file holding the messages; returns the path.
std::string writeMessageFile(const std::string &path, const std::vector<MessageSpec> &messages);

// The fitter's own message file in the runnable tree.
std::string runTreeMessageFile();

// The whole catalogue with its own severities, each text replaced by
// "#<number>" and one " \t" per argument slot, so a logged message reads
// "#<number> <arguments>".
std::vector<MessageSpec> numberedCatalogue();

// The messages of a log written over numberedCatalogue(), each "<number>
// <arguments>" with trailing blanks removed. With joinWrapped an indented
// line after a message is its continuation at the line width.
std::vector<std::string> numberedMessages(const std::string &logText, bool joinWrapped);

// A message system installed for the object's lifetime, logging to a
// temporary file.
class MessageLog {
public:
    // tempDir, when given, takes the message system's temporary log files.
    explicit MessageLog(const std::filesystem::path &tempDir = {});
    // Writes dir/VOSKFITR.MSG from the messages and opens it.
    MessageLog(const std::filesystem::path &dir, const std::vector<MessageSpec> &messages);

    // Opens the message file; the message system's result (0 is good).
    int open(const std::string &messageFile);
    // A fatal message no longer ends the process, so a test can look on.
    void keepRunningOnFatal();

    // The whole log so far; the message system writes on after it.
    std::string text();
    // The messages so far, each "<number> <text>" from its first line.
    std::vector<std::string> messages();
    // The messages since the last call.
    std::vector<std::string> fresh();

    MsgSys &sys() { return *msgs_; }

private:
    std::FILE *log_ = nullptr;
    std::unique_ptr<MsgSys> msgs_; // owns the log
    std::unique_ptr<ScopedMsgSys> scope_;
    size_t seen_ = 0;
};

} // namespace vosk::test
