// The fitter's numbered-message system: looks a message number up in the
// binary message file, writes a header and the text with its arguments into
// the log wrapped at 76 columns, counts warnings and errors, and ends the
// program through a hook once a FATAL message has been written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vosk {

enum Severity : uint8_t {
    SEV_MESSAGE = 0,
    SEV_INFO = 1,
    SEV_WARNING = 2,
    SEV_ERROR = 3,
    SEV_FATAL = 4,
    SEV_PLAIN = 5, // no header, not counted
    SEV_NONE = 6,  // "no override set"
};

// Binary message file layout constants.
inline constexpr uint32_t kMessageFileMagic = 0xED0F9B64u;
inline constexpr size_t kMaxWordLength = 150; // longest word written in one piece

class MsgSys {
public:
    using Hook = int16_t (*)(int16_t status, int16_t code);
    using Manipulator = MsgSys &(*)(MsgSys &);

    explicit MsgSys(std::FILE *log = nullptr);
    ~MsgSys();
    MsgSys(const MsgSys &) = delete;
    MsgSys &operator=(const MsgSys &) = delete;

    // Message building; every call returns the object so calls chain:
    //   msgSys().msg(5048).putUnsigned(v).apply(endMsg);
    MsgSys &msg(uint16_t number);
    MsgSys &putText(const char *text);
    MsgSys &putString(const std::string &text) { return putText(text.c_str()); }
    MsgSys &putUnsigned(uint16_t value);
    MsgSys &putInt(int16_t value);
    MsgSys &putLong(int32_t value);
    MsgSys &putChar(char c);
    MsgSys &apply(Manipulator m) { return m(*this); }
    MsgSys &endMessage();
    MsgSys &overrideSeverity(uint16_t severity);

    // Raw text into the log: no header, no wrapping, no newline added.
    MsgSys &logText(const char *text);
    MsgSys &logText(const std::string &text) { return logText(text.c_str()); }

    uint16_t errorCount() const { return errorCount_; }
    uint16_t warningCount() const { return warningCount_; }
    std::FILE *logFile() const { return log_; }
    uint16_t highestSeverity() const { return highestSeverity_; }

    int openMessageFile(const std::string &path, char programLetter);
    int openLogFile(const char *name); // null: standard output
    // A named log in two steps, so that opening it empties no file the run
    // still has to read: holdLogFile opens the file without emptying it and
    // keeps the messages in memory meanwhile; heldLogIs tells whether a file
    // is that log; releaseLog empties it and writes the messages out (the
    // process's end does it too); refuseHeldLog leaves the file as it was
    // (removed when the hold made it) and puts the messages on standard
    // output, which is the log from then on. openLogFile is both at once,
    // and without a name (standard output) nothing is held.
    int holdLogFile(const char *name);
    bool heldLogIs(const std::string &hostPath) const;
    void releaseLog();
    void refuseHeldLog();
    // The log the driver is about to attach (empty: standard output); the
    // failure to open the temporary log names it, since that log stays empty.
    void setRequestedLogName(const std::string &name) { requestedLog_ = name; }
    void fatalExit(int16_t status, int16_t code);
    void setHook(Hook hook) { hook_ = hook; }

    // Built-in messages of the message system itself (letter 'S').
    MsgSys &builtin(uint16_t number);

    // Where the temporary log goes; the working directory unless a test says otherwise.
    void setTemporaryLogDirectory(const std::string &dir) { tempDir_ = dir; }

private:
    // One entry of the message file's index.
    struct IndexEntry {
        uint16_t number;
        uint32_t offset; // absolute file offset of the record
    };

    // beginMessage modes.
    static constexpr int kFileMode = -1;
    static constexpr int kBuiltinMode = 0;

    void beginMessage(uint16_t number, int mode);
    bool findRecord(uint16_t number, uint32_t *offset);
    bool readFileRecord(uint32_t offset, uint8_t *severity);
    void writeHeader(uint16_t number, uint8_t severity, char letter);
    void closeMessage();
    void pumpText();
    void insertString(const char *text);
    void insertNumber(const char *digits);
    void writeWord(std::string &word, bool fromText);
    void writeWrapped(const char *word, size_t len);
    void newLine();
    void put(const char *text, size_t len);
    bool openTemporaryLog();
    void freeHold();
    int failOpen(uint16_t builtinNumber, const std::string &path, std::FILE *f);
    void flushAll();
    void checkLog();
    [[noreturn]] void logWriteFailed(int error);

    Hook hook_ = nullptr;
    uint16_t highestSeverity_ = 0;
    std::FILE *msgFile_ = nullptr;
    std::FILE *log_ = nullptr;
    std::string tempLogPath_; // empty: no temporary log
    // The named log while its messages are held.
    std::FILE *heldLog_ = nullptr; // the log file, open but not yet written
    std::string heldLogPath_;      // its host path
    bool heldLogCreated_ = false;  // the hold made the file
    std::FILE *held_ = nullptr;    // the messages meanwhile, in memory
    char *heldText_ = nullptr;
    size_t heldSize_ = 0;
    std::string logName_;     // how a write failure names the log
    std::string requestedLog_;
    std::string tempDir_; // empty: the working directory
    std::string msgFilePath_;
    std::vector<IndexEntry> index_;
    uint16_t lineWidth_ = 76;
    uint16_t headerLength_ = 0;
    uint16_t column_ = 0; // characters on the current line after the header or indent
    uint16_t currentNumber_ = 0;
    uint16_t warningCount_ = 0;
    uint16_t errorCount_ = 0;
    bool attached_ = false;
    bool idle_ = true;
    bool textFinished_ = true;
    bool builtinSource_ = false;
    bool readErrorReporting_ = false; // keeps the current number while built-in 9 is issued
    bool fatalInProgress_ = false;
    bool copyToStderr_ = false; // a FATAL built-in before the attach is also shown on standard error
    bool closing_ = false;      // the destructor runs: a failure can only end the process at once
    uint16_t override_ = SEV_NONE;
    char programLetter_ = 'S';
    std::string text_;   // the current message's text, without its NUL
    size_t textPos_ = 0; // next character of text_ to pump
    std::string word_;   // word being collected, at most kMaxWordLength characters
};

MsgSys &endMsg(MsgSys &m);

// The process-wide message system. Tests may install their own with ScopedMsgSys.
MsgSys &msgSys();

class ScopedMsgSys {
public:
    explicit ScopedMsgSys(MsgSys &m);
    ~ScopedMsgSys();

private:
    MsgSys *previous_;
};

// Internal-consistency trap: issues message 4501 with an empty text and returns 0.
int internalError();

// Issues message 5048 with the value (unsigned 16-bit); used by the option
// parser and by index checks program-wide.
MsgSys &reportBadValue(uint16_t value);
// The same for a value read from the user's text, shown as it was typed.
MsgSys &reportBadValue(const std::string &typed);

} // namespace vosk
