// Values, defaults and the line list of the settings store.
#include "common/settings/setup_store.h"

namespace vosk {

void SetupStore::setValue(int key, std::string_view text) {
    const SetupKey &k = setupKeyTable.at(key);
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    // When neither character occurs, npos leaves the text whole.
    text = text.substr(0, text.find_first_of(std::string_view("\0\n", 2)));
    if (k.kind == setupKindChar)
        text = text.substr(0, 1);
    else if (k.kind != setupKindText && !k.wholeName)
        text = text.substr(0, k.kind);
    setupRecords_[key].assign(text);
}

void SetupStore::clearSetupRecords() {
    for (std::string &value : setupRecords_)
        value.clear();
}

void SetupStore::applySetupDefaults() {
    for (int key = KEY_MIN_DISK; key < setupKeyCount; ++key) {
        const SetupKey &k = setupKeyTable[key];
        if (k.hasDefault && setupRecords_[key].empty())
            setValue(key, k.defaultValue);
    }
}

void SetupStore::addSetupLine(std::string_view text, int key) {
    // Known keys keep no text because writeSetupInReadOrder writes them from the current values;
    // an unknown line has no value to rebuild it from.
    setupLines_.push_back({key, key < 0 ? std::string(text) : std::string()});
}

void SetupStore::clearSetupLineList() {
    setupLines_.clear();
    seen_.fill(false);
}

} // namespace vosk
