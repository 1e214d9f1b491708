// Chained hash table of texts. The hash is a table-driven CRC-16; the bucket
// is the hash modulo the bucket count. A chain is searched from its head and a
// new text is appended at its end, so lookups cost one CRC and a sweep over
// the chain's hashes.

#include "fitter/core/scanner/symbol_table.h"

#include <array>
#include <cstring>

namespace vosk {
namespace {

// Computed at compile time. Each entry is the CRC state one byte leaves after eight shifts, so
// hashText needs one lookup per byte: 128 shifts down to 1 in seven steps and the eighth gives
// 0xA001.
constexpr std::array<uint16_t, 256> makeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = makeCrcTable();

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

// A bucket count of 0 becomes 1, which keeps the modulo in intern from dividing by zero.
SymTabMgr::SymTabMgr(uint16_t extraBytes, uint16_t bucketCount)
    : buckets_(bucketCount ? bucketCount : 1), extraBytes_(extraBytes), bucketCount_(bucketCount ? bucketCount : 1) {}

// Empty text keeps the initial 0xFFFF, so with 61 buckets it lands in bucket 21 (65535 % 61).
uint16_t SymTabMgr::hashText(std::string_view text) {
    uint16_t crc = 0xFFFF;
    for (char c : text)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF]);
    return crc;
}

const char *SymTabMgr::intern(const char *text) {
    if (!text)
        return nullptr;
    return intern(std::string_view(text));
}

const char *SymTabMgr::intern(std::string_view text) {
    // Declared outside the if because text becomes a view of it and is read until the function
    // returns.
    std::string upper;
    if (upperCase_) {
        upper.assign(text);
        for (char &c : upper)
            c = upperAscii(c);
        text = upper;
    }
    const uint16_t hash = hashText(text);
    Chain &chain = buckets_[hash % bucketCount_];
    for (size_t i = 0; i < chain.hashes.size(); ++i) {
        // Different texts can share a 16-bit hash, so a hash match still needs the text
        // comparison.
        if (chain.hashes[i] == hash && chain.entries[i]->text(extraBytes_) == text)
            return chain.entries[i]->storage.c_str() + extraBytes_;
    }
    Entry &entry = entries_.emplace_back();
    // The storage is complete before its address is handed out; changing it later could move the
    // text and break pointers callers hold.
    entry.storage.assign(extraBytes_, '\0');
    entry.storage.append(text);
    chain.hashes.push_back(hash);
    chain.entries.push_back(&entry);
    return entry.storage.c_str() + extraBytes_;
}

// Takes only a pointer that intern of this same table returned, since it steps back by this
// table's extraBytes_. With 0 extra bytes the result is the text itself.
unsigned char *SymTabMgr::extraBytesOf(const char *stored) const {
    return reinterpret_cast<unsigned char *>(const_cast<char *>(stored - extraBytes_));
}

SymTabMgr &symbolTable() {
    static SymTabMgr table(0, 61);
    return table;
}

int sameTextNoCase(const char *a, const char *b) {
    if (!a || !b)
        return 0;
    // Equal lengths are settled first, so the loop can index both texts with one bound.
    const size_t length = std::strlen(a);
    if (std::strlen(b) != length)
        return 0;
    for (size_t i = 0; i < length; ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return 0;
    }
    return 1;
}

int isNcName(const char *name) {
    return sameTextNoCase(name, "NC");
}
int isVccName(const char *name) {
    return sameTextNoCase(name, "VCC");
}
int isGndName(const char *name) {
    return sameTextNoCase(name, "GND");
}

} // namespace vosk
