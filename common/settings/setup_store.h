// The settings store: the values of the 64 keys, the reader of both file
// forms, the defaults and the writers that keep the order and the unknown
// lines of the file read. One SetupStore holds all that a program keeps of
// its settings: the values, the line list with its seen flags, the run flags
// and the four global copies.
//
// Files:
// - keyed form, "[BELL_OPT]=Y" a line; the value is the rest of the line,
//   trailing blanks kept; a file is keyed when it holds a non-empty [VERSION];
// - record-number form (older files, read only), "11=YYYYNNN": the text of one
//   record slot, which fills the slot's keys by offset and width;
// - ';' begins a comment line. Settings files are written with LF line ends.
#pragma once

#include "common/settings/setup_keys.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

// One line of the last keyed file read with the list active.
struct SetupLine {
    int key;          // key number, or -1 for a line of no known key
    std::string text; // the whole line, only for key -1
};

// Read modes: 3 saves the global copies after the read; any other mode puts
// the global work directory, editor and RS-232 program back.
constexpr int setupReadSaveGlobals = 3;
constexpr int setupReadRestoreGlobals = 2;

class SetupStore {
public:
    // The values, one text per key; empty is "not set". A value never holds
    // more than its kind allows.
    using SetupRecords = std::array<std::string, setupKeyCount>;

    const SetupRecords &setupRecords() const { return setupRecords_; }
    const std::string &value(int key) const { return setupRecords_.at(key); }
    // Stores text as the key's value, bounded by its kind: a text whole, one
    // character, or at most n characters; cut at a NUL or a line end.
    void setValue(int key, std::string_view text);
    void clearSetupRecords();

    // Reads a settings file (DOS-style or host path) into the values, each
    // file in its own form. False when it cannot be opened (values untouched).
    bool readSetupFile(std::string_view path, int mode);
    // The runner's reader: clears the values and stores every line that is
    // not a comment through matchSetupKey; no record-number form, no line
    // list, no global copies, no defaults. False when it cannot be opened.
    bool readKeyedSetupFile(std::string_view path);
    // Matches one line (without its line end) against the keys in table
    // order and stores its value; the key number, or -1. The keyed reader and
    // the runner's reader both use it.
    int matchSetupKey(std::string_view line);
    // Fills empty fields of keys 4 to 63 (not [DESIGN_FILE]) with defaults.
    void applySetupDefaults();

    // Writes the values: [WORK_DIR] takes workDirectory first; designFlag
    // empties a [DESIGN_FILE] of "< None >". Key order once a record-number
    // file was read, else read order with [SUPPORT_NT] from ntAnswer.
    bool writeSetupFile(std::FILE *stream, bool designFlag, std::string_view workDirectory, bool ntAnswer);
    // writeSetupFile into path (DOS-style or host), written whole under a
    // temporary name; false (old file kept) when it cannot be written.
    bool saveSetupFile(std::string_view path, bool designFlag, std::string_view workDirectory, bool ntAnswer);
    bool writeSetupInKeyOrder(std::FILE *stream) const;
    bool writeSetupInReadOrder(std::FILE *stream, bool ntAnswer);
    bool writeSetupKey(int key, std::FILE *stream) const;
    // The line writeSetupKey writes, without its line end.
    std::string setupKeyLine(int key) const;

    // The line list of the last keyed file read while the list was active.
    const std::vector<SetupLine> &setupLines() const { return setupLines_; }
    bool keySeen(int key) const { return seen_.at(key); }
    void addSetupLine(std::string_view text, int key);
    // Empties the list and the seen flags.
    void clearSetupLineList();
    // Frees the list's nodes (the list stays as active as it was).
    void freeSetupLineList() { setupLines_.clear(); }
    bool lineListActive() const { return lineListActive_; }
    void setLineListActive(bool active) { lineListActive_ = active; }

    // Set once any record-number file was read (or the caller found one);
    // never cleared. It selects the key-order writer.
    bool recordNumberForm() const { return recordNumberForm_; }
    void setRecordNumberForm() { recordNumberForm_ = true; }

    // The [VERSION] value of the last file read ("" for a record-number file).
    const std::string &fileVersion() const { return setupRecords_[KEY_VERSION]; }

    // The global copies of [WORK_DIR], [DESIGN_FILE], [EDITOR_NAME] and
    // [RS232_NAME], from the global file (mode 3).
    struct GlobalCopies {
        std::string workDirectory, designFile, editorName, rs232Name;
    };
    GlobalCopies &globalCopies() { return globals_; }
    const GlobalCopies &globalCopies() const { return globals_; }

private:
    void readKeyedForm(std::FILE *stream);
    void readRecordNumberForm(std::FILE *stream);
    void storeRecord(int slot, std::string_view text);

    SetupRecords setupRecords_;
    std::vector<SetupLine> setupLines_;
    std::array<bool, setupKeyCount> seen_{};
    bool lineListActive_ = false;
    bool recordNumberForm_ = false;
    GlobalCopies globals_;
};

// In an open file, the non-empty value of key's first line ("[KEY]=value");
// nothing, with the file rewound, when the key is absent or its value empty.
std::optional<std::string> findSetupKeyValue(int key, std::FILE *stream);
// In an open file, the text after prefix on the first line that begins with
// it (letter case ignored); nothing at the end of the file.
std::optional<std::string> findLegacySetupValue(std::string_view prefix, std::FILE *stream);
// The [VERSION] value of a settings file when it is in the keyed form.
std::optional<std::string> keyedSetupVersion(std::string_view path);

} // namespace vosk
