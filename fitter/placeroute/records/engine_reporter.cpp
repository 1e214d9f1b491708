/*
 * Turns the engine's failed checks into numbered messages and counts, so that the run can go on.
 * Formatted texts, range failures and null allocations all end in engineMessage, which alone
 * counts errors and sets the abort flag. Range failures in tag-only mode bypass it and leave both
 * untouched. The flag reaches the design only after reset has supplied a status word.
 */
#include "fitter/placeroute/records/engine_reporter.h"

#include <cstdarg>

#include "fitter/core/messages/msgsys.h"
#include "platform/format.h"

namespace vosk {

namespace {
constexpr uint16_t kAbortFlag = 0x0002;
}

void EngineReporter::reset(uint16_t *statusWord) {
    statusWord_ = statusWord;
    count_ = 0;
    errors_ = 0;
    tagOnly_ = false;
    lastText_.clear();
}

void EngineReporter::engineMessage(int level, std::string_view text) {
    uint16_t number = 7501;
    ++issued_;
    if (level == ENGINE_ERROR) {
        number = 7500;
        ++errors_;
        if (statusWord_ != nullptr)
            *statusWord_ |= kAbortFlag;
    } else if (level == ENGINE_NOTE) {
        number = 7502;
    }
    if (level == ENGINE_ERROR || level == ENGINE_WARNING)
        ++count_;
    lastText_.assign(text);
    msgSys().msg(number).putString(lastText_).apply(endMsg);
}

void EngineReporter::engineMessagef(int level, const char *format, ...) {
    std::string text;
    std::va_list args;
    va_start(args, format);
    appendFormatV(text, format, args);
    va_end(args);
    engineMessage(level, text);
}

bool EngineReporter::rangeFailed(bool report, int value, int low, int high, int level, const char *tag) {
    if (!report)
        return true;
    if (tagOnly_) {
        ++issued_;
        std::fprintf(stdout, "[%s]\n", tag);
        return true;
    }
    // The note goes first, so the tag remains as the last text and only the tag's level can count.
    engineMessagef(ENGINE_NOTE, "[%d:%d:%d]", value, low, high);
    engineMessage(level, tag);
    return true;
}

bool EngineReporter::engineCheckAlloc(const void *pointer) {
    if (pointer != nullptr)
        return true;
    engineMessage(ENGINE_ERROR, "Out of memory");
    return false;
}

} // namespace vosk
