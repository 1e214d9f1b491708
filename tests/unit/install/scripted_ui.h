// An installer UI for tests: records what the steps show and answers from
// scripts (keys, dialog answers).
#pragma once

#include "install/installer.h"

#include <deque>
#include <string>
#include <vector>

namespace vosk::install::test {

// A test fills the answer queues before calling the installer and reads the recorded texts and
// counts afterwards.
class ScriptedUi : public InstallerUi {
public:
    std::vector<std::string> prompts, messages;
    std::string logText;
    std::deque<int> keys;            // readKey; an empty queue answers Esc
    // An empty queue means that no key is waiting, which differs from readKey, where it answers
    // with a key.
    std::deque<int> waiting;         // pollKey
    std::deque<char> confirmAnswers; // an empty queue answers 'N'
    std::vector<int> confirmKinds;
    std::deque<char> diskSpaceAnswers;
    std::vector<DriveSpace> diskSpaceShown;
    int logShown = 0, logRemoved = 0;

    void prompt(std::string_view text) override { prompts.emplace_back(text); }
    void showLog() override { ++logShown; }
    void log(std::string_view text) override { logText += text; }
    void removeLog() override { ++logRemoved; }
    void fieldMessage(std::string_view text) override { messages.emplace_back(text); }
    int readKey() override { return pop(keys, 27); }
    std::optional<int> pollKey() override {
        // Checked before pop, because its fallback 0 would reach the caller as a key instead of as
        // nothing.
        if (waiting.empty())
            return std::nullopt;
        return pop(waiting, 0);
    }
    char confirmAnswer(ConfirmKind kind) override {
        // Recorded even when the queue is empty, so a test can count questions it did not script.
        confirmKinds.push_back(kind);
        return pop(confirmAnswers, 'N');
    }
    // The drive letter and the last argument are dropped; just the space figures are kept.
    char diskSpaceAnswer(char, const DriveSpace &space, uint64_t) override {
        diskSpaceShown.push_back(space);
        return pop(diskSpaceAnswers, 'N');
    }

private:
    template <typename T> static T pop(std::deque<T> &queue, T otherwise) {
        if (queue.empty())
            return otherwise;
        // Copied out first, since pop_front destroys the element that front refers to.
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace vosk::install::test
