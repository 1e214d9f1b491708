// Writing one numbered message: the record is looked up, a header
// "|> <severity> <letter><number> - " is written, and the text is pumped word
// by word up to each argument slot, where the next insert goes. Words are
// separated by single blanks and wrapped before column 76, continuation lines
// indented to the end of the header. A FATAL message ends the program through
// the fatal stop when it ends.

#include "fitter/core/messages/builtin_messages.h"
#include "fitter/core/messages/msgsys.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vosk {

namespace {

const char *const kSeverityNames[] = {"MESSAGE", "INFO", "WARNING", "ERROR", "FATAL"};

bool isWordChar(unsigned char c) {
    return c >= 33 && c <= 126;
}

} // namespace

void MsgSys::flushAll() {
    std::fflush(nullptr);
    checkLog();
}

MsgSys &MsgSys::msg(uint16_t number) {
    flushAll();
    beginMessage(number, kFileMode);
    return *this;
}

MsgSys &MsgSys::builtin(uint16_t number) {
    beginMessage(number, kBuiltinMode);
    return *this;
}

void MsgSys::beginMessage(uint16_t number, int mode) {
    if (!log_ && !openTemporaryLog())
        return;
    if (!readErrorReporting_)
        currentNumber_ = number;
    if (!idle_)
        endMessage();
    idle_ = false;
    textFinished_ = false;
    column_ = 0;

    uint8_t severity = 0;
    char letter = programLetter_;
    if (mode == kFileMode) {
        if (!msgFile_) {
            override_ = SEV_FATAL;
            builtin(10).putUnsigned(number).closeMessage();
            fatalExit(4, 2);
            return;
        }
        uint32_t offset = 0;
        if (!findRecord(number, &offset)) {
            builtin(11).putUnsigned(number).closeMessage();
            fatalExit(4, 2);
            return;
        }
        builtinSource_ = false;
        if (!readFileRecord(offset, &severity))
            return;
        if (override_ != SEV_NONE) {
            severity = static_cast<uint8_t>(override_);
            override_ = SEV_NONE;
        }
    } else {
        if (number >= kBuiltinSlots) {
            builtin(12).putUnsigned(number).closeMessage();
            fatalExit(4, 2);
            return;
        }
        const BuiltinRecord &record = builtinRecord(number);
        // Before the attach nobody reads the temporary log yet; a failure
        // that ends the run must also show where the user looks.
        copyToStderr_ = record.severity == SEV_FATAL && !attached_ && log_ != stderr;
        builtinSource_ = true;
        severity = record.severity;
        text_ = record.text;
        textPos_ = 0;
        letter = 'S';
    }

    if (severity >= SEV_NONE) {
        builtin(14).closeMessage();
        fatalExit(4, 2);
        return;
    }
    writeHeader(number, severity, letter);
    pumpText();
}

void MsgSys::writeHeader(uint16_t number, uint8_t severity, char letter) {
    if (severity == SEV_PLAIN) {
        headerLength_ = 0;
        return;
    }
    char header[64];
    const int n = std::snprintf(header, sizeof header, "|> %s %c%u - ", kSeverityNames[severity], letter,
                                static_cast<unsigned>(number));
    flushAll();
    put(header, static_cast<size_t>(n));
    headerLength_ = static_cast<uint16_t>(n);
    // The counts stop at their largest value: a counted error never wraps
    // back to none.
    if (severity == SEV_WARNING && warningCount_ != UINT16_MAX)
        ++warningCount_;
    else if (severity == SEV_ERROR && errorCount_ != UINT16_MAX)
        ++errorCount_;
    highestSeverity_ = std::max<uint16_t>(highestSeverity_, severity);
}

// Takes the text up to its next argument slot or its end.
void MsgSys::pumpText() {
    while (!textFinished_) {
        const unsigned char c = textPos_ < text_.size() ? static_cast<unsigned char>(text_[textPos_]) : 0;
        if (c != 0)
            ++textPos_;
        if (isWordChar(c)) {
            word_ += static_cast<char>(c);
            if (word_.size() >= kMaxWordLength)
                writeWord(word_, true);
            continue;
        }
        writeWord(word_, true);
        if (c == ' ')
            continue;
        if (c == 0)
            textFinished_ = true;
        return; // an argument slot: wait for the next insert
    }
}

MsgSys &MsgSys::putText(const char *text) {
    insertString(text ? text : "");
    return *this;
}

MsgSys &MsgSys::putUnsigned(uint16_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
    insertNumber(digits);
    return *this;
}

MsgSys &MsgSys::putInt(int16_t value) {
    return putLong(value);
}

MsgSys &MsgSys::putLong(int32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value));
    insertNumber(digits);
    return *this;
}

MsgSys &MsgSys::putChar(char c) {
    char text[2];
    std::snprintf(text, sizeof text, "%c", c);
    insertString(text);
    return *this;
}

// An argument text is split into words at blanks and control characters;
// bytes of 128 and above are left out. A run of 150 word characters is
// written as one word and the collection goes on, so nothing is lost.
void MsgSys::insertString(const char *text) {
    if (textFinished_)
        return;
    std::string word;
    for (const char *p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 128)
            continue;
        if (isWordChar(c)) {
            word += static_cast<char>(c);
            if (word.size() >= kMaxWordLength)
                writeWord(word, false);
        } else {
            writeWord(word, false);
        }
    }
    writeWord(word, false);
    pumpText();
}

void MsgSys::insertNumber(const char *digits) {
    if (textFinished_)
        return;
    writeWrapped(digits, std::strlen(digits));
    pumpText();
}

// Writes a collected word (if any) and empties it. In the message's own text
// "~~" forces a line break at its place; in arguments it is kept as written.
void MsgSys::writeWord(std::string &word, bool fromText) {
    if (word.empty())
        return;
    if (!fromText || word.find("~~") == std::string::npos) {
        writeWrapped(word.data(), word.size());
        word.clear();
        return;
    }
    size_t start = 0;
    for (;;) {
        const size_t mark = word.find("~~", start);
        const size_t end = mark == std::string::npos ? word.size() : mark;
        if (end > start)
            writeWrapped(word.data() + start, end - start);
        if (mark == std::string::npos)
            break;
        newLine();
        start = mark + 2;
    }
    word.clear();
}

void MsgSys::writeWrapped(const char *word, size_t len) {
    if (column_ + len + headerLength_ + 1 >= lineWidth_)
        newLine();
    if (column_ != 0) {
        put(" ", 1);
        ++column_;
    }
    put(word, len);
    column_ = static_cast<uint16_t>(column_ + len);
}

void MsgSys::newLine() {
    put("\n", 1);
    const std::string indent(headerLength_, ' ');
    put(indent.data(), indent.size());
    column_ = 0;
}

void MsgSys::put(const char *text, size_t len) {
    if (!len)
        return;
    if (copyToStderr_)
        std::fwrite(text, 1, len, stderr);
    if (log_ && std::fwrite(text, 1, len, log_) != len)
        logWriteFailed(errno);
}

// Ends the open message's line without the fatal check; the callers that
// take the fatal stop themselves use it so the hook runs once.
void MsgSys::closeMessage() {
    if (idle_)
        return;
    if (column_ != 0)
        put("\n", 1);
    idle_ = true;
    textFinished_ = true;
    copyToStderr_ = false;
    word_.clear();
    if (log_ && std::fflush(log_) != 0)
        logWriteFailed(errno);
}

MsgSys &MsgSys::endMessage() {
    closeMessage();
    if (highestSeverity_ == SEV_FATAL)
        fatalExit(4, 2);
    return *this;
}

MsgSys &MsgSys::overrideSeverity(uint16_t severity) {
    override_ = severity;
    return *this;
}

MsgSys &endMsg(MsgSys &m) {
    return m.endMessage();
}

} // namespace vosk
