// The place-and-route engine's reporter: every internal check of the engine
// ends here instead of stopping the run. An error counts, sets the run's abort
// flag (bit 1 of the design's status word) and is issued as message 7500; a
// warning counts and is issued as 7501; a note is issued as 7502. The caller
// always goes on with the value its check defines.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vosk {

enum EngineLevel : int {
    ENGINE_ERROR = 3,
    ENGINE_WARNING = 4,
    ENGINE_NOTE = 5,
};

class EngineReporter {
public:
    EngineReporter() = default;
    EngineReporter(const EngineReporter &) = delete;
    EngineReporter &operator=(const EngineReporter &) = delete;

    // Engine set-up: the count and the last text start afresh, the range
    // checks report again, and the abort flag goes to this status word (none:
    // errors are still counted and issued).
    void reset(uint16_t *statusWord);
    // The count of errors and warnings starts afresh (the scanner's reset).
    void clearCount() { count_ = 0; }

    // Levels 3 and 4 count; 3 also sets the abort flag. Level 3 issues 7500,
    // level 5 7502, every other level 7501.
    void engineMessage(int level, std::string_view text);
    // The same with a printf-style text.
    void engineMessagef(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));

    // True (the check's out flag) when value lies outside low <= value < high.
    // A failure with report set is issued as the note "[value:low:high]"
    // followed by the tag at the level; in tag-only mode (debug switch 2) it
    // is only "[tag]\n" on standard output.
    // Inline: the engine checks almost every index it takes.
    bool rangeCheck(bool report, int value, int low, int high, int level, const char *tag) {
        if (low <= value && value < high)
            return false;
        return rangeFailed(report, value, low, high, level, tag);
    }
    // The same with a tag that is formatted (makeTag() gives a std::string)
    // only when the check fails.
    template <class MakeTag>
    requires std::invocable<MakeTag &>
    bool rangeCheck(bool report, int value, int low, int high, int level, MakeTag makeTag) {
        if (low <= value && value < high)
            return false;
        return rangeFailed(report, value, low, high, level, makeTag().c_str());
    }

    // A null pointer is the error "Out of memory"; true for a valid pointer.
    bool engineCheckAlloc(const void *pointer);
    // A null pointer is the error with the tag as text; gives the pointer back.
    template <class T> T *engineCheckPtr(T *pointer, const char *tag) {
        if (pointer == nullptr)
            engineMessage(ENGINE_ERROR, tag);
        return pointer;
    }

    // Range-check failures only name their tag on standard output.
    void setTagOnlyRangeChecks(bool on) { tagOnly_ = on; }

    // Errors and warnings since set-up (full width: the report's warnings
    // section depends on it being above 0).
    uint32_t engineMessageCount() const { return count_; }
    // The text of the last message issued, for the report.
    const std::string &lastText() const { return lastText_; }
    // Errors alone since set-up.
    uint32_t errorCount() const { return errors_; }
    // Everything written so far, tag-only checks included; never restarts, so
    // a caller can tell whether a stretch of work said anything.
    uint64_t issuedCount() const { return issued_; }

private:
    bool rangeFailed(bool report, int value, int low, int high, int level, const char *tag);
    uint16_t *statusWord_ = nullptr;
    uint32_t count_ = 0;
    uint32_t errors_ = 0;
    uint64_t issued_ = 0;
    bool tagOnly_ = false;
    std::string lastText_;
};

} // namespace vosk
