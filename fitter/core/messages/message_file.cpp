// The binary message file: a 4-byte magic, the records, then an index of N
// entries {number, absolute offset} sorted by number, then N itself. Only the
// index is held in memory; a record is read from the file when its message
// is issued.

#include "fitter/core/messages/msgsys.h"

#include "platform/dos_path.h"

#include <new>

namespace vosk {

namespace {

bool readU16(std::FILE *f, uint16_t *v) {
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2)
        return false;
    *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool readU32(std::FILE *f, uint32_t *v) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
    return true;
}

} // namespace

int MsgSys::failOpen(uint16_t builtinNumber, const std::string &path, std::FILE *f) {
    if (f)
        std::fclose(f);
    index_.clear();
    builtin(builtinNumber).putString(path).endMessage();
    return 1;
}

int MsgSys::openMessageFile(const std::string &path, char programLetter) {
    if (msgFile_) {
        builtin(1).endMessage();
        return -1;
    }
    // The name may be written the DOS way; messages show it as given.
    const std::string host = dosToHostPath(path).value_or(std::string());
    std::FILE *f = host.empty() ? nullptr : std::fopen(host.c_str(), "rb");
    if (!f)
        return failOpen(2, path, nullptr);
    uint32_t magic = 0;
    if (!readU32(f, &magic))
        return failOpen(8, path, f);
    if (magic != kMessageFileMagic)
        return failOpen(3, path, f);

    uint16_t count = 0;
    if (std::fseek(f, -2, SEEK_END) != 0 || !readU16(f, &count))
        return failOpen(8, path, f);
    // An empty index has nothing to search; such a file is not a message file.
    if (count == 0)
        return failOpen(3, path, f);
    const long indexSize = 6L * count + 2;
    if (std::fseek(f, 0, SEEK_END) != 0 || std::ftell(f) < 4 + indexSize)
        return failOpen(8, path, f);
    try {
        index_.resize(count);
    } catch (const std::bad_alloc &) {
        return failOpen(4, path, f);
    }
    if (std::fseek(f, -indexSize, SEEK_END) != 0)
        return failOpen(8, path, f);
    for (IndexEntry &e : index_)
        if (!readU16(f, &e.number) || !readU32(f, &e.offset))
            return failOpen(8, path, f);

    msgFile_ = f;
    msgFilePath_ = path;
    programLetter_ = programLetter;
    return 0;
}

// Binary search over the sorted index for the record's offset.
bool MsgSys::findRecord(uint16_t number, uint32_t *offset) {
    size_t lo = 0;
    size_t hi = index_.size();
    for (;;) {
        const size_t mid = lo + (hi - lo) / 2;
        if (index_[mid].number > number)
            hi = mid;
        else
            lo = mid;
        if (hi - lo < 2 || index_[mid].number == number)
            break;
    }
    if (index_[lo].number != number)
        return false;
    *offset = index_[lo].offset;
    return true;
}

// Reads the record at the offset: word, severity, NUL-terminated text.
// Meeting the end of the file is reported as built-in 9 with the number.
bool MsgSys::readFileRecord(uint32_t offset, uint8_t *severity) {
    uint16_t word = 0;
    int sev = EOF;
    text_.clear();
    textPos_ = 0;
    bool complete = std::fseek(msgFile_, static_cast<long>(offset), SEEK_SET) == 0 && readU16(msgFile_, &word) &&
                    (sev = std::fgetc(msgFile_)) != EOF;
    while (complete) {
        const int c = std::fgetc(msgFile_);
        if (c == EOF)
            complete = false;
        else if (c == 0)
            break;
        else
            text_ += static_cast<char>(c);
    }
    if (!complete) {
        text_.clear();
        readErrorReporting_ = true;
        const uint16_t failed = currentNumber_;
        builtin(9).putUnsigned(failed).closeMessage();
        readErrorReporting_ = false;
        fatalExit(4, 2);
        return false;
    }
    *severity = static_cast<uint8_t>(sev);
    return true;
}

} // namespace vosk
