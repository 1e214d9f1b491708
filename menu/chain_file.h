// The JTAG chain file: one device of a boundary-scan chain a line, with the
// operation for it and the files it needs. Texts are kept whole.
#pragma once

#include <string>
#include <vector>

namespace vosk::menu {

struct ChainEntry {
    std::string description;
    std::string partName = "part_name";
    std::string instruction = "Bypass mode";
    char registerLength = '6';
    std::string jedecFile;
    char options = 'N', fuse1 = 'N', fuse2 = 'N', pinState = 'Z';
    std::string resultFile;
    bool deleted = false;
    bool operator==(const ChainEntry &) const = default;
};

inline constexpr size_t kChainMaxEntries = 99;

// The six instructions and their letters.
const std::vector<std::pair<char, std::string>> &chainInstructions();
bool isJtagDevice(const std::string &part);

// One device line (without its line end) as an entry, parsed as far as it goes.
ChainEntry parseChainLine(const std::string &line);
// The line the writer writes for an entry, without its line end.
std::string formatChainLine(const ChainEntry &entry);

struct ChainRead {
    bool opened = false;
    bool exceeded = false; // a 100th device line was met; reading stopped there
    std::vector<ChainEntry> entries;
};
ChainRead readChainFile(const std::string &hostPath);

struct ChainWrite {
    bool written = false;
    bool longOldLine = false; // an old line over 198 characters: the old file was kept as backup
    std::string backup;
};
// Rewrites the file: old lines commented, the header with date (24
// characters), the entries not deleted; written whole. Nothing with no entries.
// backupHostPath names the backup (default: the file's name with ".@#@").
ChainWrite writeChainFile(const std::vector<ChainEntry> &entries, const std::string &hostPath, const std::string &date,
                          const std::string &backupHostPath = {});
// Whether the file holds a line over 198 characters (then a save keeps a backup).
bool hasLongChainLine(const std::string &hostPath);

} // namespace vosk::menu
