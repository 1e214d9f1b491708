// Reading settings files. A file is read in the form it is in: keyed when it
// holds a non-empty [VERSION] value, else as record numbers. Lines are read
// whole (LF or CR LF); carriage returns at a line's end belong to the line
// end, so whatever is stored can be written and read back unchanged.
#include "common/settings/setup_store.h"

#include "platform/dos_path.h"
#include "platform/text.h"
#include "platform/text_file.h"

#include <memory>

namespace vosk {

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openForReading(std::string_view path) {
    auto host = dosToHostPath(path);
    if (!host)
        return nullptr;
    return File(std::fopen(host->c_str(), "rb"));
}

bool readSetupLine(TextLineReader &reader, std::string &line) {
    if (!reader.readLine(line))
        return false;
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

int SetupStore::matchSetupKey(std::string_view line) {
    for (int key = 0; key < setupKeyCount; ++key) {
        const SetupKey &k = setupKeyTable[key];
        if (!startsWithNoCase(line, k.text))
            continue;
        bool hasValue = line.size() > k.length && line[k.length] == '=';
        setValue(key, hasValue ? line.substr(k.length + 1) : std::string_view());
        return key;
    }
    return -1;
}

void SetupStore::readKeyedForm(std::FILE *stream) {
    if (lineListActive_)
        clearSetupLineList();
    TextLineReader reader(stream);
    std::string line;
    while (readSetupLine(reader, line)) {
        if (!line.empty() && line[0] == ';')
            continue; // comments and the writers' notices are not listed
        int key = matchSetupKey(line);
        if (!lineListActive_)
            continue;
        addSetupLine(line.substr(0, line.find('\0')), key);
        if (key >= 0)
            seen_[key] = true;
    }
}

// One record line fills every key of its slot that the text reaches; the text
// ends where a key begins empties that key, keys beyond it keep their values
// (the record is copied over the old one from its start).
void SetupStore::storeRecord(int slot, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    for (int key = 0; key < setupKeyCount; ++key) {
        const SetupKey &k = setupKeyTable[key];
        if (k.slot != slot || k.offset > text.size())
            continue;
        size_t width = k.kind == setupKindText ? std::string_view::npos : k.kind;
        setupRecords_[key].assign(text.substr(k.offset, width));
    }
}

void SetupStore::readRecordNumberForm(std::FILE *stream) {
    TextLineReader reader(stream);
    std::string line;
    while (readSetupLine(reader, line)) {
        if (!line.empty() && line[0] == ';')
            continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        int number = -1;
        for (size_t i = 0; i < equals; ++i) {
            if (line[i] >= '0' && line[i] <= '9')
                number = std::min((number < 0 ? 0 : number * 10) + (line[i] - '0'), 1000);
        }
        if (number >= 0 && number < setupSlotCount && number != 3)
            storeRecord(number, std::string_view(line).substr(equals + 1));
    }
}

bool SetupStore::readSetupFile(std::string_view path, int mode) {
    File file = openForReading(path);
    if (!file)
        return false;
    bool keyed = findSetupKeyValue(KEY_VERSION, file.get()).has_value();
    std::rewind(file.get());
    clearSetupRecords();
    if (keyed) {
        readKeyedForm(file.get());
    } else {
        setRecordNumberForm();
        readRecordNumberForm(file.get());
    }
    file.reset();

    if (mode == setupReadSaveGlobals) {
        globals_ = {setupRecords_[KEY_WORK_DIR], setupRecords_[KEY_DESIGN_FILE], setupRecords_[KEY_EDITOR_NAME],
                    setupRecords_[KEY_RS232_NAME]};
    } else {
        setValue(KEY_WORK_DIR, globals_.workDirectory);
        setValue(KEY_EDITOR_NAME, globals_.editorName);
        setValue(KEY_RS232_NAME, globals_.rs232Name);
    }
    return true;
}

bool SetupStore::readKeyedSetupFile(std::string_view path) {
    File file = openForReading(path);
    if (!file)
        return false;
    clearSetupRecords();
    TextLineReader reader(file.get());
    std::string line;
    while (readSetupLine(reader, line)) {
        if (line.empty() || line[0] != ';')
            matchSetupKey(line);
    }
    return true;
}

std::optional<std::string> findSetupKeyValue(int key, std::FILE *stream) {
    const SetupKey &k = setupKeyTable.at(key);
    TextLineReader reader(stream);
    std::string line;
    while (readSetupLine(reader, line)) {
        if (!startsWithNoCase(line, k.text) || line.size() <= k.length || line[k.length] != '=')
            continue;
        std::string value = line.substr(k.length + 1);
        value.resize(std::min(value.size(), value.find('\0')));
        if (value.empty())
            break; // an empty value ends the search
        return value;
    }
    std::rewind(stream);
    return std::nullopt;
}

std::optional<std::string> findLegacySetupValue(std::string_view prefix, std::FILE *stream) {
    TextLineReader reader(stream);
    std::string line;
    while (readSetupLine(reader, line)) {
        if (startsWithNoCase(line, prefix))
            return line.substr(prefix.size());
    }
    return std::nullopt;
}

std::optional<std::string> keyedSetupVersion(std::string_view path) {
    File file = openForReading(path);
    if (!file)
        return std::nullopt;
    return findSetupKeyValue(KEY_VERSION, file.get());
}

} // namespace vosk
