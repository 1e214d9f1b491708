// The scanner's symbol table: every name, number and header text of the input
// file is stored once, so equal spellings share one address. Stored texts stay
// valid until the table is destroyed; the process-wide table lives for the run.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

class SymTabMgr {
public:
    // extraBytes: zero-filled room reserved in front of every stored text for
    // the table's user; bucketCount: number of hash chains.
    SymTabMgr(uint16_t extraBytes, uint16_t bucketCount);
    SymTabMgr(const SymTabMgr &) = delete;
    SymTabMgr &operator=(const SymTabMgr &) = delete;

    // Finds the text, else appends it to its chain; returns the stored text.
    // Null only for a null text: running out of memory goes to the program's
    // new-handler (the out-of-memory stop), never back to the caller.
    const char *intern(const char *text);
    const char *intern(std::string_view text);

    // When set, texts are upper-cased (a copy) before lookup and storage.
    void setUpperCase(uint16_t on) { upperCase_ = on; }
    uint16_t upperCase() const { return upperCase_; }
    uint16_t bucketCount() const { return bucketCount_; }

    // The user's extra bytes of an entry, given its stored text.
    unsigned char *extraBytesOf(const char *stored) const;

    // CRC-16 with the reflected polynomial 0xA001, initial value 0xFFFF, no
    // final complement (CRC-16/MODBUS).
    static uint16_t hashText(std::string_view text);

private:
    struct Entry {
        std::string storage; // extra bytes, then the text
        std::string_view text(uint16_t extra) const { return std::string_view(storage).substr(extra); }
    };
    // A chain in the order its texts were added, held as two arrays so a
    // search compares the hashes in one sweep and touches a text only when
    // its hash matches: thousands of names stay cheap with few buckets.
    struct Chain {
        std::vector<uint16_t> hashes;
        std::vector<Entry *> entries;
    };

    std::vector<Chain> buckets_;
    std::deque<Entry> entries_; // never moves an entry, so stored texts stay put
    uint16_t extraBytes_;
    uint16_t bucketCount_;
    uint16_t upperCase_ = 0;
};

// The scanner's table: 0 extra bytes, 61 buckets, made on first use and
// destroyed at program end.
SymTabMgr &symbolTable();

// 1 when both texts have the same length and are equal with a-z folded to
// upper case, else 0 (also when either is null).
int sameTextNoCase(const char *a, const char *b);

// Names the partitioner treats as no-connect and supply names.
int isNcName(const char *name);
int isVccName(const char *name);
int isGndName(const char *name);

} // namespace vosk
