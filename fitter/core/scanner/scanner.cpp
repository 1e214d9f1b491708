// The scanner's matching loop. Each call restores the line count for the text
// matched last, lets every rule of the active start condition that can start
// with the next character report the longest prefix it accepts, and takes the
// longest one (the first rule on a tie). Skipped text loops; a token returns. The token buffer holds the
// characters from the token start on, so look-ahead costs nothing to undo;
// its fixed capacity bounds how far one match may read.

#include "fitter/core/scanner/scanner.h"

#include <algorithm>
#include <cstdlib>

namespace vosk {

using scan::Condition;
using scan::Effect;

Scanner::Scanner(SymTabMgr &symbols, MessageSink report) : symbols_(symbols), report_(std::move(report)) {
    buffer_.reserve(kTokenBufferSize + 1);
    bufferChanged();
}

void Scanner::reset() {
    textPos_ = 0;
    ctrlZRun_ = 0;
    line_.clear();
    linePos_ = 0;
    linesRead_ = 0;
    inputEnded_ = false;
    buffer_.clear();
    bufferChanged();
    setDemanded(0);
    rowText_.clear();
    pendingNewlines_ = 0;
    uncountedNewlines_ = 0;
    lineNumber_ = 1;
    condition_ = Condition::Normal;
    savedKeyword_ = 0;
    value_ = nullptr;
}

void Scanner::start(std::FILE *file) {
    reset();
    file_ = file;
    text_.clear();
    inputEnded_ = file == nullptr;
    pushBackChar('\n');
}

void Scanner::startText(std::string text) {
    reset();
    file_ = nullptr;
    text_ = std::move(text);
    pushBackChar('\n');
}

void Scanner::pushBackChar(int c) {
    if (demanded() >= kTokenBufferSize)
        bufferOverflow("Push-back buffer overflow");
    buffer_.insert(buffer_.begin(), static_cast<char>(c));
    setDemanded(demanded() + 1);
    // Characters read ahead that no longer fit go back to the line they came
    // from, so the buffer's capacity still bounds how far a match may reach.
    if (buffer_.size() > kTokenBufferSize) {
        linePos_ -= buffer_.size() - kTokenBufferSize;
        buffer_.resize(kTokenBufferSize);
    }
    bufferChanged();
    if (c == '\n')
        ++uncountedNewlines_;
}

[[noreturn]] void Scanner::bufferOverflow(const char *what) {
    std::fflush(stdout);
    std::fprintf(stderr, "yylex: %s\n", what);
    std::exit(1);
}

// The scanner is the file's only reader, so the stream's lock is not needed.
int Scanner::rawGet() {
    if (file_)
        return getc_unlocked(file_);
    if (textPos_ < text_.size())
        return static_cast<unsigned char>(text_[textPos_++]);
    return EOF;
}

// A DOS editor may leave Ctrl-Z bytes as an end-of-file mark: a run of them
// that reaches the end of the file is not data; anywhere else they are.
int Scanner::sourceGet() {
    if (ctrlZRun_ > 0) {
        --ctrlZRun_;
        return kCtrlZ;
    }
    int c = rawGet();
    if (c != kCtrlZ)
        return c;
    size_t run = 1;
    while ((c = rawGet()) == kCtrlZ)
        ++run;
    if (c == EOF)
        return EOF;
    if (file_) {
        std::ungetc(c, file_);
    } else {
        --textPos_;
    }
    ctrlZRun_ = run - 1;
    return kCtrlZ;
}

// Reads the next line into line_. Reading stops once the line is certainly
// too long, even counting a CR that may still be dropped.
bool Scanner::readLine() {
    line_.clear();
    linePos_ = 0;
    if (inputEnded_)
        return false;
    for (int c; (c = sourceGet()) != EOF;) {
        line_.push_back(static_cast<char>(c));
        if (c == '\n' || line_.size() > kLineLimit + 1)
            break;
    }
    if (line_.size() >= 2 && line_.ends_with("\r\n"))
        line_.erase(line_.size() - 2, 1);
    if (line_.empty()) {
        inputEnded_ = true;
        return false;
    }
    ++linesRead_;
    if (line_.size() > kLineLimit) {
        std::printf("Fatal: Line %u too long\n", static_cast<unsigned>(linesRead_));
        line_.clear();
        inputEnded_ = true;
        return false;
    }
    return true;
}

// Reads on to character i. The rest of the current line comes along, as far as
// the buffer holds, so the patterns reach it inline; a new line is read only
// when character i lies beyond the current one, as a reader of single
// characters would.
int Scanner::readMore(size_t i) {
    while (buffer_.size() <= i) {
        if (linePos_ == line_.size() && !readLine())
            break;
        if (buffer_.size() >= kTokenBufferSize)
            bufferOverflow("Token buffer overflow");
        const size_t n = std::min(line_.size() - linePos_, kTokenBufferSize - buffer_.size());
        buffer_.append(line_, linePos_, n);
        linePos_ += n;
    }
    bufferChanged();
    const bool read = i < buffer_.size();
    setDemanded(read ? i + 1 : buffer_.size());
    return read ? static_cast<unsigned char>(buffer_[i]) : -1;
}

void Scanner::bufferChanged() {
    setAvailable(buffer_.data(), buffer_.size());
}

void Scanner::beginMatch() {
    lineNumber_ = static_cast<uint16_t>(lineNumber_ + pendingNewlines_);
    pendingNewlines_ = 0;
}

void Scanner::consume(size_t length) {
    size_t newlines = static_cast<size_t>(std::count(buffer_.begin(), buffer_.begin() + length, '\n'));
    const size_t uncounted = std::min(newlines, uncountedNewlines_);
    uncountedNewlines_ -= uncounted;
    pendingNewlines_ += newlines - uncounted;
    buffer_.erase(0, length);
    setDemanded(demanded() - length);
    bufferChanged();
}

// Interns the first `length` characters and consumes them.
const char *Scanner::takeInterned(size_t length, bool upperCase) {
    symbols_.setUpperCase(upperCase);
    const char *stored = symbols_.intern(std::string_view(buffer_).substr(0, length));
    symbols_.setUpperCase(0);
    consume(length);
    return stored;
}

Token Scanner::nextToken() {
    for (;;) {
        beginMatch();
        scan::Match best;
        Effect effect = Effect::Skip;
        for (const scan::Rule &rule : scan::rulesFor(condition_, at(0))) {
            const scan::Match m = rule.pattern(*this);
            if (m.length > best.length) {
                best = m;
                effect = rule.effect;
            }
        }
        if (best.length == 0) {
            const int c = at(0);
            if (c < 0)
                return Token{tok::END_OF_INPUT, nullptr, lineNumber_};
            // Only a rest-of-line condition at a file end without a newline gets here.
            std::fputc(c, stdout);
            consume(1);
            continue;
        }
        if (best.length >= kTokenBufferSize)
            bufferOverflow("Token buffer overflow");
        Token token{0, nullptr, lineNumber_};
        if (applyEffect(effect, best, token)) {
            if (token.value)
                value_ = token.value;
            return token;
        }
    }
}

// Carries out one rule's effect; true when it returns a token.
bool Scanner::applyEffect(Effect effect, const scan::Match &match, Token &token) {
    const size_t length = match.length;
    switch (effect) {
    case Effect::HeaderTextLine:
        consume(length);
        savedKeyword_ = match.token;
        condition_ = Condition::HeaderText;
        return false;
    case Effect::HeaderStatement:
        consume(length);
        condition_ = Condition::Normal;
        token.kind = match.token;
        return true;
    case Effect::CommentLine:
        consume(length);
        condition_ = Condition::CommentRest;
        return false;
    case Effect::EmptyComment:
    case Effect::RestOfLine:
        consume(length - 1); // the newline stays to begin the next line's match
        if (effect == Effect::RestOfLine)
            condition_ = Condition::Normal;
        return false;
    case Effect::QuotedString:
        token = {tok::STRING, takeInterned(length, false), lineNumber_};
        return true;
    case Effect::UnterminatedString:
        consume(length - 1);
        report_(5006, lineNumber_);
        token.kind = tok::INVALID;
        return true;
    case Effect::Directive:
        consume(length);
        if (match.token == tok::DIR_P)
            condition_ = Condition::Count;
        token.kind = match.token;
        return true;
    case Effect::Keyword:
        consume(length);
        token.kind = match.token;
        return true;
    case Effect::Number:
    case Effect::CountNumber:
        token = {tok::NUMBER, takeInterned(length, true), lineNumber_};
        if (effect == Effect::CountNumber)
            condition_ = Condition::Rows;
        return true;
    case Effect::Identifier:
        token = {tok::IDENTIFIER, takeInterned(length, false), lineNumber_};
        return true;
    case Effect::Skip:
        consume(length);
        return false;
    case Effect::StrayCharacter:
        consume(length);
        report_(5006, lineNumber_);
        condition_ = Condition::ErrorRest;
        return false;
    case Effect::Row:
        rowText_.assign(buffer_, 0, length);
        consume(length);
        token = {tok::PROD_TERM, rowText_.c_str(), lineNumber_};
        return true;
    case Effect::HeaderTextRest:
        token = {savedKeyword_, takeInterned(length, false), lineNumber_};
        condition_ = Condition::Normal;
        return true;
    case Effect::HeaderTextEmpty:
        condition_ = Condition::Normal; // the keyword is dropped; the newline is read in the normal condition
        return false;
    case Effect::CountInvalid:
        consume(length);
        token.kind = tok::INVALID;
        return true;
    }
    return false;
}

} // namespace vosk
