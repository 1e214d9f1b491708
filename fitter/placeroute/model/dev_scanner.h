// The token reader of the device routing data file. The file is a stream of
// numbers separated by blanks and line ends, with double-quoted comments; a
// line is read in chunks of 131 characters, and a longer line continues
// without a separator. Every lexical fault is an engine error, and reading
// goes on with the token as it stands, so one damaged file marks the run as
// failed without stopping the fitter. Past the end of the file every read
// gives 0 at once, so a reader that still expects numbers ends quickly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "fitter/placeroute/records/engine_reporter.h"

namespace vosk {

// Token kinds.
enum DevTokenKind : int {
    DEV_TOKEN_NONE = 0,
    DEV_TOKEN_END = 1,    // the "." after "end"
    DEV_TOKEN_NAME = 2,   // a word; never a number
    DEV_TOKEN_NUMBER = 3, // digits, with a radix letter after '#'
    DEV_TOKEN_BLANK = 5,  // a blank, a line end or a comment
    DEV_TOKEN_PUNCT = 6,  // one punctuation character
    DEV_TOKEN_EOF = 7,
};

class DevScanner {
public:
    explicit DevScanner(EngineReporter &reporter) : reporter_(reporter) {}

    // Takes the whole text of the file (by host path); false when it cannot
    // be read. The scanner state starts afresh.
    bool open(const std::string &hostPath);
    void setText(std::string text);
    void close();
    bool isOpen() const { return open_; }

    // With debug switch 10 each line's number goes to the progress stream.
    void setProgress(std::FILE *stream) { progress_ = stream; }

    // Line number 0, end mark not seen, both token texts and the end-of-file
    // flags cleared, the reporter's count cleared.
    void resetScanner();

    // The next token that is not blank, lower-cased; false at the end of the
    // file (the buffer keeps what it held).
    bool readToken(std::string &buffer);
    // The next number; a leading "-" is refused unless negatives are allowed.
    // A token that is no number reads as its leading digits (0 for none); a
    // value beyond 16 bits is an error and reads as 0.
    int16_t readInteger(bool allowNegative);

    int lineNumber() const { return lineNumber_; }
    int tokenKind() const { return kind_; }
    bool endMarkSeen() const { return endMark_ == 1; }
    // The end of the file was reached by a read.
    bool pastEnd() const { return eofDelivered_; }
    // At most this many numbers are left to read: each takes a character and
    // a separator.
    size_t numbersLeft() const { return (data_.size() - pos_) / 2 + 1; }

private:
    static constexpr size_t kChunk = 131;
    static constexpr int kEof = -1;

    bool readLine();
    int readChar();
    int nextChar();
    void pushBack(int c) { pushedBack_ = c; }
    void rawToken();
    bool nextToken();
    // Most tokens are plain decimal numbers, taken at once as scanNumber
    // takes them: the end of the one that comes next in the chunk (past any
    // blanks, a blank read ahead included), 0 when the next token is anything
    // else (at the end of a line that goes on in the next chunk, a number may
    // too). Then takePlainNumber moves past it.
    size_t plainNumberEnd();
    void takePlainNumber(size_t end);
    void scanNumber(int first);
    void scanName(int first);
    void skipToBlank();
    void radixCheck();
    void endOfFileToken();

    EngineReporter &reporter_;
    std::FILE *progress_ = nullptr;
    bool open_ = false;
    std::string data_;
    size_t in_ = 0;                        // next byte of data_ for the line reader
    size_t chunkBegin_ = 0, chunkEnd_ = 0; // the current chunk in data_
    size_t pos_ = 0;                       // the read position, within the chunk
    int lineNumber_ = 0;
    bool continued_ = false;
    bool eofSeen_ = false;
    bool eofReported_ = false;
    bool eofDelivered_ = false;
    bool eofMessageIssued_ = false;
    int pushedBack_ = -2;      // -2: none
    std::string token_;        // the current token, lower-cased once delivered
    bool previousEnd_ = false; // the token delivered last was "end"
    int kind_ = DEV_TOKEN_NONE;
    int endMark_ = 2;
};

} // namespace vosk
