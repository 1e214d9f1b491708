/*
 * Passes the next program's path and arguments on through the hand-off area, or prints them when
 * no area is named. The record is built and checked in a local copy, so a refused path or argument
 * leaves the area untouched. The spawn functions wrap this and end the process with the resulting
 * exit code.
 */
#include "common/handoff/handoff_writer.h"

#include "platform/chain_directory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vosk {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// True when a blank or tab stands between two other characters.
bool holdsInnerBlank(std::string_view text) {
    // Blanks at either end are trimmed first, so " U=3" passes while "a b" does not.
    size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    for (size_t i = first; i < last; ++i)
        if (isBlank(text[i]))
            return true;
    return false;
}

} // namespace

bool openChainHandoff(ChainHandoff &record, std::string_view path, std::string &refusal) {
    // The zeroing supplies the NUL after the path, which the copy below does not bring.
    std::memset(&record, 0, sizeof record);
    if (path.size() > kChainTextMax) {
        refusal = "Hand-off refused: program path is longer than 127 characters\n";
        return false;
    }
    std::memcpy(record.path, path.data(), path.size());
    return true;
}

// The caller starts length at 0 and passes it on unchanged between calls: "-R" then leaves "-R "
// in the tail and length at 3.
bool appendChainArg(uint16_t &length, ChainHandoff &record, std::string_view argument, std::string &refusal) {
    if (holdsInnerBlank(argument)) {
        refusal = "Hand-off refused: argument '" + std::string(argument) + "' holds a blank\n";
        return false;
    }
    // The 1 counts the blank added after the argument, so the closing NUL lands at index
    // kChainTextMax at the furthest.
    if (length + argument.size() + 1 > kChainTextMax) {
        refusal = "Hand-off refused: argument list is longer than 127 characters\n";
        return false;
    }
    std::memcpy(record.tail + length, argument.data(), argument.size());
    length = uint16_t(length + argument.size());
    record.tail[length++] = ' ';
    record.tail[length] = '\0';
    return true;
}

int handOverChain(std::string_view path, const std::vector<std::string> &arguments) {
    ChainHandoff record;
    std::string refusal;
    uint16_t length = 0;
    bool ok = openChainHandoff(record, path, refusal);
    for (size_t i = 0; ok && i < arguments.size(); ++i)
        ok = appendChainArg(length, record, arguments[i], refusal);
    if (!ok) {
        std::fputs(refusal.c_str(), stderr);
        return 1;
    }
    if (!chainHandoffNamed()) {
        std::printf("Next program: \"%s\" arguments: \"%s\"\n", record.path, record.tail);
        return 0;
    }
    // The successor starts where this program is now (see chain_directory.h).
    std::string failure;
    // Recorded before the area is filled, so a failure here leaves no new record behind.
    if (!recordChainDirectory(failure)) {
        std::fprintf(stderr, "Hand-off failed: %s\n", failure.c_str());
        return 1;
    }
    ChainHandoff *area = getChainHandoff();
    if (area == nullptr) {
        std::fprintf(stderr, "Hand-off failed: cannot open the hand-off area '%s'\n", std::getenv(kHandoffVariable));
        return 1;
    }
    std::memcpy(area, &record, sizeof record);
    return 0;
}

// The argv array must end with a null pointer; a null argv means no arguments.
void spawnWithOverlayv(int mode, std::string_view path, const char *const *argv) {
    std::vector<std::string> arguments;
    for (; argv != nullptr && *argv != nullptr; ++argv)
        arguments.emplace_back(*argv);
    spawnWithOverlay(mode, path, arguments);
}

// Does not return: std::exit skips the destructors of the callers' local objects.
void spawnWithOverlay(int /*mode*/, std::string_view path, const std::vector<std::string> &arguments) {
    int code = handOverChain(path, arguments);
    std::fflush(nullptr);
    std::exit(code);
}

} // namespace vosk
