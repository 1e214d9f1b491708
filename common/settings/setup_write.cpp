// Writing settings files: in key order (always after a record-number file)
// or in the order of the keyed file read, with its unknown lines kept behind
// a notice and the keys it lacked added behind another.
#include "common/settings/setup_store.h"

#include "platform/dos_path.h"
#include "platform/whole_file.h"

namespace vosk {

namespace {

bool putLine(std::FILE *stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fputc('\n', stream) != EOF;
}

} // namespace

std::string SetupStore::setupKeyLine(int key) const {
    const SetupKey &k = setupKeyTable.at(key);
    std::string line(k.text);
    line += '=';
    line += key == KEY_VERSION ? setupProgramVersion : std::string_view(setupRecords_[key]);
    return line;
}

bool SetupStore::writeSetupKey(int key, std::FILE *stream) const {
    return putLine(stream, setupKeyLine(key));
}

bool SetupStore::writeSetupInKeyOrder(std::FILE *stream) const {
    bool ok = true;
    for (int key = 0; key < setupKeyCount; ++key)
        ok = writeSetupKey(key, stream) && ok;
    return ok;
}

bool SetupStore::writeSetupInReadOrder(std::FILE *stream, bool ntAnswer) {
    setValue(KEY_SUPPORT_NT, ntAnswer ? "Y" : "N");
    bool ok = true;
    for (const SetupLine &line : setupLines_) {
        if (line.key < 0)
            ok = putLine(stream, ";next entry not in use in this version") && putLine(stream, line.text) && ok;
        else
            ok = writeSetupKey(line.key, stream) && ok;
    }
    if (lineListActive_) {
        for (int key = 0; key < setupKeyCount; ++key) {
            if (!seen_[key])
                ok = putLine(stream, ";next entry is new in this version") && writeSetupKey(key, stream) && ok;
        }
    }
    return ok;
}

bool SetupStore::writeSetupFile(std::FILE *stream, bool designFlag, std::string_view workDirectory, bool ntAnswer) {
    setValue(KEY_WORK_DIR, workDirectory);
    if (designFlag && setupRecords_[KEY_DESIGN_FILE] == "< None >")
        setupRecords_[KEY_DESIGN_FILE].clear();
    // Without a line list there is no read order to keep: writing it would
    // give an empty file, so the keys go out in their own order.
    if (recordNumberForm_ || !lineListActive_)
        return writeSetupInKeyOrder(stream);
    return writeSetupInReadOrder(stream, ntAnswer);
}

bool SetupStore::saveSetupFile(std::string_view path, bool designFlag, std::string_view workDirectory, bool ntAnswer) {
    auto host = dosToHostPath(path);
    if (!host)
        return false;
    WholeFileWriter writer(*host);
    if (!writer.isOpen())
        return false;
    if (!writeSetupFile(writer.stream(), designFlag, workDirectory, ntAnswer))
        return false;
    return writer.commit();
}

} // namespace vosk
