// Lexical rules of the device routing data file: numbers (digits, optionally
// '#' and a radix letter whose digits are checked; the value is always the
// leading decimal digits), names, one-character punctuation, blanks and
// double-quoted comments. A "." right after "end" is the end mark.

#include "fitter/placeroute/model/dev_scanner.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fitter/placeroute/records/signal_records.h"

namespace vosk {

namespace {

// Cuts the text held in data_ into tokens and 16-bit numbers. Characters pass through layers:
// readLine picks a chunk, readChar turns line ends into blanks, nextChar first gives back a
// character read ahead, rawToken forms one token, and nextToken drops blanks and tracks the end
// mark. Ordinary decimal numbers take a shortcut inside the chunk, plainNumberEnd and then
// takePlainNumber, which has to leave the same state as the character path. Text must be set
// before reading, and once the end-of-file token is out, further reads return at once.
bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\n' || c == '\r';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isPunct(int c) {
    return c > ' ' && c < 127 && !isDigit(c) && !isLetter(c);
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr size_t kMaxToken = 30;      // a number reaching this many characters is refused
constexpr size_t kMaxNameStored = 28; // the 29th character of a name is refused

} // namespace

// When the file cannot be opened, setText is not reached and the scanner keeps its earlier text
// and position.
bool DevScanner::open(const std::string &hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    setText(text.str());
    return true;
}

// The empty chunk makes the first readChar call load line one and return a blank ahead of it. Line
// number, end mark and last token are left alone here; resetScanner clears those.
void DevScanner::setText(std::string text) {
    data_ = std::move(text);
    in_ = 0;
    open_ = true;
    chunkBegin_ = chunkEnd_ = pos_ = 0;
    continued_ = false;
    eofSeen_ = eofReported_ = eofDelivered_ = eofMessageIssued_ = false;
    pushedBack_ = -2;
}

void DevScanner::close() {
    data_.clear();
    data_.shrink_to_fit();
    // The offsets still point into the dropped text; nextToken and readInteger test open_ first,
    // so they are not used until setText has run again.
    open_ = false;
}

void DevScanner::resetScanner() {
    lineNumber_ = 0;
    endMark_ = 2;
    // Emptying the chunk at in_ drops whatever was unread in the current chunk; reading resumes
    // with the bytes after it, not at the start of the text.
    chunkBegin_ = chunkEnd_ = pos_ = in_;
    token_.clear();
    previousEnd_ = false;
    kind_ = DEV_TOKEN_NONE;
    eofSeen_ = eofReported_ = eofDelivered_ = eofMessageIssued_ = false;
    reporter_.clearCount();
}

bool DevScanner::readLine() {
    // A chunk that goes on with a long line is not a new line, so the number reported in messages
    // stays put.
    if (continued_)
        continued_ = false;
    else
        ++lineNumber_;
    const size_t size = data_.size();
    chunkBegin_ = in_;
    const size_t limit = std::min(size, in_ + kChunk);
    // The first line end in the chunk: a CR comes at most just before its LF.
    const char *from = data_.data() + in_;
    const void *lf = std::memchr(from, '\n', limit - in_);
    const size_t lfAt = lf ? size_t(static_cast<const char *>(lf) - data_.data()) : limit;
    const void *cr = std::memchr(from, '\r', lfAt - in_);
    const size_t end = cr ? size_t(static_cast<const char *>(cr) - data_.data()) : lfAt;
    chunkEnd_ = end;
    // A full 131-byte chunk without a line end is marked as continued, even if the text stops
    // right there; the next call then finds an empty chunk and sets eofSeen_.
    if (end == limit && end - chunkBegin_ == kChunk) {
        continued_ = true;
        in_ = end;
    } else if (end >= size) {
        eofSeen_ = true;
        in_ = end;
    } else {
        in_ = end + 1;
        // This looks at data_ and not at the chunk, because a CR at offset 130 has its LF at
        // offset 131, just outside the searched range. Without it that pair would count as two
        // lines.
        if (data_[end] == '\r' && in_ < size && data_[in_] == '\n')
            ++in_;
    }
    pos_ = chunkBegin_;
    if (progress_ != nullptr)
        std::fprintf(progress_, "\r[%5d]", lineNumber_);
    return true;
}

int DevScanner::readChar() {
    if (pos_ < chunkEnd_)
        return static_cast<unsigned char>(data_[pos_++]);
    // One blank comes before the first kEof, so a number or name that touches the end of the file
    // is closed like any other.
    if (eofSeen_) {
        if (!eofReported_) {
            eofReported_ = true;
            return ' ';
        }
        return kEof;
    }
    const bool wasContinued = continued_;
    readLine();
    if (!wasContinued)
        return ' ';
    if (pos_ == chunkEnd_)
        return 0; // a chunk that ended exactly at the line end: no character
    return static_cast<unsigned char>(data_[pos_++]);
}

int DevScanner::nextChar() {
    // Empty is -2 because kEof is -1 and can itself be put back. There is room for one character
    // only.
    if (pushedBack_ != -2) {
        const int c = pushedBack_;
        pushedBack_ = -2;
        return c;
    }
    return readChar();
}

void DevScanner::skipToBlank() {
    int c;
    while ((c = nextChar()) != kEof && !isBlank(c)) {
    }
    if (c == kEof)
        pushBack(c);
}

void DevScanner::endOfFileToken() {
    token_ = "-2";
    kind_ = DEV_TOKEN_EOF;
    eofDelivered_ = true;
}

namespace {

bool inRadix(char radix, char c) {
    if (c == '#')
        return true;
    switch (radix) {
    case 'b':
        return c == '0' || c == '1';
    case 'd':
        return isDigit(c);
    case 'h':
        return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default:
        return c >= '0' && c <= '7';
    }
}

} // namespace

void DevScanner::radixCheck() {
    const char radix = lower(token_.back());
    const char *error = nullptr;
    switch (radix) {
    case 'b':
        error = "ERROR 81 not binary";
        break;
    case 'd':
        error = "ERROR 82 not decimal";
        break;
    case 'h':
        error = "ERROR 84 not hexadecimal";
        break;
    case 'o':
        error = "ERROR 85 not octal";
        break;
    default:
        std::fprintf(stdout, "\n[%c] invalid radix", token_.back());
        return;
    }
    kind_ = DEV_TOKEN_NUMBER;
    // The last character is the radix letter itself and is left out. One bad digit is enough for
    // the message, and the token is kept either way.
    for (size_t i = 0; i + 1 < token_.size(); ++i) {
        if (!inRadix(radix, token_[i])) {
            reporter_.engineMessage(ENGINE_ERROR, error);
            break;
        }
    }
    // Only decimal loses its suffix, so "12#d" becomes "12" while "17#o" keeps its text. The '#'
    // is sure to be found, since both callers test for it just before the last character.
    if (radix == 'd')
        token_.erase(token_.find('#'));
}

void DevScanner::scanNumber(int first) {
    token_.clear();
    token_.push_back(static_cast<char>(first));
    bool hash = false;
    // True once 30 characters are held, so 29 digits still pass. The rest up to the next blank is
    // thrown away, which keeps the tail from being read as a second number.
    auto full = [&] {
        if (token_.size() < kMaxToken)
            return false;
        reporter_.engineMessage(ENGINE_ERROR, "ERROR 10 beyond max number width");
        skipToBlank();
        return true;
    };
    while (true) {
        const int c = nextChar();
        if (c == kEof) {
            pushBack(c);
            break;
        }
        // The first '#' takes exactly one more character as the radix and ends the token, whatever
        // that character is.
        if (c == '#' && !hash) {
            hash = true;
            token_ += '#';
            if (full())
                break;
            const int radix = nextChar();
            if (radix == kEof) {
                pushBack(radix);
                break;
            }
            token_ += static_cast<char>(radix);
            full();
            break;
        }
        if (isBlank(c) || isPunct(c)) {
            pushBack(c);
            break;
        }
        // Letters are collected too, so "12ab" stays one faulty token and is reported below
        // instead of splitting into a number and a name.
        token_ += static_cast<char>(c);
        if (full())
            break;
    }
    kind_ = DEV_TOKEN_NUMBER;
    if (!hash) {
        // As if "#d" were appended, checked and cut again.
        for (char c : token_) {
            if (!isDigit(c)) {
                reporter_.engineMessage(ENGINE_ERROR, "ERROR 82 not decimal");
                break;
            }
        }
        return;
    }
    const char r = lower(token_.back());
    if (r != 'b' && r != 'd' && r != 'h' && r != 'o')
        reporter_.engineMessage(ENGINE_ERROR, "ERROR 82 not decimal");
    if (token_.size() >= 2 && token_[token_.size() - 2] == '#')
        radixCheck();
    else
        reporter_.engineMessage(ENGINE_ERROR, "Fatal -> put [#]");
}

void DevScanner::scanName(int first) {
    token_.clear();
    token_.push_back(static_cast<char>(first));
    while (true) {
        const int c = nextChar();
        if (c != kEof && (isLetter(c) || isDigit(c) || c == '_' || c == '#')) {
            // The character just read is dropped as well, and skipToBlank also swallows
            // punctuation that follows the name directly.
            if (token_.size() >= kMaxNameStored) {
                reporter_.engineMessage(ENGINE_ERROR, "name exceeds 29 characters");
                skipToBlank();
                break;
            }
            token_ += static_cast<char>(c);
            continue;
        }
        pushBack(c);
        break;
    }
    kind_ = DEV_TOKEN_NAME;
    // Hexadecimal digits may begin with a letter, so "ff#h" arrives here as a name and radixCheck
    // turns its kind into a number.
    if (token_.size() > 2 && token_[token_.size() - 2] == '#')
        radixCheck();
}

void DevScanner::rawToken() {
    while (true) {
        const int c = nextChar();
        if (c == kEof) {
            endOfFileToken();
            return;
        }
        if (isBlank(c)) {
            token_.clear();
            token_.push_back(' ');
            kind_ = DEV_TOKEN_BLANK;
            return;
        }
        if (isDigit(c)) {
            scanNumber(c);
            return;
        }
        if (isLetter(c) || c == '_') {
            scanName(c);
            return;
        }
        // Control characters, bytes above 126 and the 0 from an empty continuation chunk give no
        // token between tokens.
        if (!isPunct(c))
            continue;
        if (c == '"') {
            // Comments may span lines, so the opening line is kept for the message; lineNumber_
            // has moved on by the time the end of the file is met.
            const int startLine = lineNumber_;
            int d;
            while ((d = nextChar()) != kEof && d != '"') {
            }
            if (d == kEof) {
                reporter_.engineMessagef(ENGINE_ERROR, "Unexpected EOF (close comments in line %d)", startLine);
                // Stops nextToken from adding its own end-of-file message to this one.
                eofMessageIssued_ = true;
                endOfFileToken();
                return;
            }
            token_.clear();
            kind_ = DEV_TOKEN_BLANK;
            return;
        }
        token_.clear();
        token_.push_back(static_cast<char>(c));
        // previousEnd_ changes only when a token is delivered, so blanks or a comment between
        // "end" and "." do not break the end mark.
        kind_ = c == '.' && previousEnd_ ? DEV_TOKEN_END : DEV_TOKEN_PUNCT;
        return;
    }
}

// The result is an offset into data_, past at least one digit, so 0 can safely mean "not a plain
// number". Blanks may have been passed even then, but no other character is consumed.
size_t DevScanner::plainNumberEnd() {
    // A blank read ahead is a blank token, which every reader skips.
    if (pushedBack_ != -2) {
        if (pushedBack_ == kEof || !isBlank(pushedBack_))
            return 0;
        pushedBack_ = -2;
    }
    const char *const text = data_.data();
    const size_t chunkEnd = chunkEnd_;
    // Blank tokens are skipped anyway: pass over a run of blanks in the chunk at once.
    size_t pos = pos_;
    while (pos < chunkEnd && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    pos_ = pos;
    size_t end = pos;
    while (end < chunkEnd && isDigit(text[end]))
        ++end;
    if (end == pos || end - pos >= kMaxToken)
        return 0;
    // A real line end closes the number; in a continued chunk more digits may follow, so the
    // character path has to join them.
    if (end == chunkEnd)
        return continued_ ? 0 : end;
    const char next = text[end];
    // A '#' needs the radix handling, and a letter needs the error message; both are left to
    // scanNumber.
    return isBlank(next) || (isPunct(next) && next != '#') ? end : 0;
}

void DevScanner::takePlainNumber(size_t end) {
    pos_ = end;
    // This may load the next line and move pos_ and the chunk, so callers must have used the
    // digits before calling.
    if (end == chunkEnd_)
        pushBack(readChar()); // the line end, read ahead as scanNumber reads it
    kind_ = DEV_TOKEN_NUMBER;
    previousEnd_ = false;
}

bool DevScanner::nextToken() {
    if (eofDelivered_ || !open_) {
        kind_ = DEV_TOKEN_EOF;
        return false;
    }
    do {
        if (const size_t end = plainNumberEnd()) {
            token_.resize(end - pos_);
            std::memcpy(token_.data(), data_.data() + pos_, end - pos_);
            takePlainNumber(end);
            return true;
        }
        rawToken();
        if (kind_ == DEV_TOKEN_EOF) {
            if (!eofMessageIssued_) {
                eofMessageIssued_ = true;
                reporter_.engineMessage(ENGINE_ERROR, "\nUnexpected EOF\n");
            }
            return false;
        }
    } while (kind_ == DEV_TOKEN_BLANK || token_.empty());
    // Lower-casing comes before the comparison below, so "END" counts as "end" too.
    for (char &c : token_)
        c = lower(c);
    if (previousEnd_ && token_[0] == '.')
        endMark_ = 1;
    previousEnd_ = token_.size() == 3 && token_[0] == 'e' && token_[1] == 'n' && token_[2] == 'd';
    return true;
}

bool DevScanner::readToken(std::string &buffer) {
    if (!nextToken())
        return false;
    buffer = token_;
    return true;
}

int16_t DevScanner::readInteger(bool allowNegative) {
    // A plain number within 16 bits is its value at once, and so is one
    // after a "-" where negatives are allowed; its text is not kept, as no
    // reader asks for it.
    if (!eofDelivered_ && open_) {
        // Nothing is consumed when the value is too large, so the path below can read it again and
        // report it. It also refuses "-32768", whose magnitude is 32768; that path accepts it.
        const auto take = [&](size_t end, bool negative, int16_t &value) {
            long magnitude = 0;
            for (const char *c = data_.data() + pos_, *e = data_.data() + end; c < e && magnitude <= 32768; ++c)
                magnitude = magnitude * 10 + (*c - '0');
            if (magnitude > 32767)
                return false;
            takePlainNumber(end);
            value = static_cast<int16_t>(negative ? -magnitude : magnitude);
            return true;
        };
        int16_t value = 0;
        if (const size_t end = plainNumberEnd()) {
            if (take(end, false, value))
                return value;
        } else if (allowNegative && pushedBack_ == -2 && pos_ < chunkEnd_ && data_[pos_] == '-') {
            const size_t minus = pos_++;
            if (const size_t end = plainNumberEnd(); end && take(end, true, value))
                return value;
            // Back to the sign, so the token path sees "-" and what follows as if nothing had been
            // tried.
            pos_ = minus;
        }
    }
    // A reference, so after the second nextToken call it shows the number and no longer the "-".
    const std::string &text = token_;
    if (!nextToken())
        return 0;
    bool negative = false;
    if (text.size() == 1 && text[0] == '-') {
        if (!nextToken())
            return 0;
        negative = true;
        // The message does not change the result: "-5" still returns -5, so readers of counts have
        // to cope with negative values.
        if (!allowNegative)
            reporter_.engineMessage(ENGINE_ERROR, "Only positive numbers expected");
    }
    if (kind_ != DEV_TOKEN_NUMBER)
        reporter_.engineMessage(ENGINE_ERROR, "integer expected");
    long value = 0;
    // Stopping above 32768 keeps a long digit string from overflowing; "400000" ends at 40000,
    // already enough for the range error.
    for (size_t i = 0; i < text.size() && isDigit(text[i]) && value <= 32768; ++i)
        value = value * 10 + (text[i] - '0');
    if (negative)
        value = -value;
    if (value < -32768 || value > 32767) {
        reporter_.engineMessagef(ENGINE_ERROR, "number exceeds 16 bits [%s%s]", negative ? "-" : "", text.c_str());
        return 0;
    }
    return static_cast<int16_t>(value);
}

void Int_Array::read(DevScanner &scanner) {
    elements_.clear();
    const int16_t n = scanner.readInteger(false);
    // A zero or negative count leaves the list empty and reads no elements.
    if (n <= 0)
        return;
    // Past the end of the file the rest stays 0.
    elements_.assign(static_cast<size_t>(n), 0);
    for (int16_t &element : elements_) {
        if (scanner.pastEnd())
            break;
        element = scanner.readInteger(true);
    }
}

} // namespace vosk
