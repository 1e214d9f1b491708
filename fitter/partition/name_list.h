// A bounded list of pin/node table indexes: a unit's fan-in (the distinct
// input signals of its equations) and a pin or node's fan-out (the units that
// read it). Appending to a full list refuses the value; the caller reports it
// through the partition's overflow report. Every change gives the list a
// new version, so that what was worked out from it can tell it still holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vosk {

// Versions of the partitioner's lists, one sequence for the whole process: a
// version stands for one state of one list and its copies.
inline uint64_t nextListVersion() {
    static uint64_t last = 0;
    return ++last;
}

class nam_list {
public:
    nam_list() = default;
    explicit nam_list(uint16_t capacity) : capacity_(capacity) { items_.reserve(capacity); }

    uint16_t capacity() const { return capacity_; }
    uint16_t count() const { return static_cast<uint16_t>(items_.size()); }
    bool full() const { return items_.size() >= capacity_; }
    int16_t at(uint16_t position) const { return position < items_.size() ? items_[position] : int16_t(-1); }
    const std::vector<int16_t> &items() const { return items_; }
    uint64_t version() const { return version_; }

    // Position of the value, -1 when absent.
    int16_t find(int16_t value) const {
        auto it = std::find(items_.begin(), items_.end(), value);
        return it == items_.end() ? int16_t(-1) : static_cast<int16_t>(it - items_.begin());
    }
    bool contains(int16_t value) const { return find(value) >= 0; }
    // Appends without a presence test; -1 when the list is full.
    int16_t append(int16_t value) {
        if (full())
            return -1;
        items_.push_back(value);
        version_ = nextListVersion();
        return static_cast<int16_t>(items_.size() - 1);
    }
    // Removes the first occurrence; later entries move up.
    void remove(int16_t value) {
        auto it = std::find(items_.begin(), items_.end(), value);
        if (it != items_.end()) {
            items_.erase(it);
            version_ = nextListVersion();
        }
    }
    // Keeps the first length entries; the number removed.
    uint16_t truncate(uint16_t length) {
        if (length >= items_.size())
            return 0;
        const auto removed = static_cast<uint16_t>(items_.size() - length);
        items_.resize(length);
        version_ = nextListVersion();
        return removed;
    }
    // Back to the first length entries and the version the list had with
    // them, for a list that has only been appended to since.
    void takeBack(uint16_t length, uint64_t version) {
        truncate(length);
        version_ = version;
    }
    // Ascending as unsigned 16-bit values.
    void sortAscending() {
        std::stable_sort(items_.begin(), items_.end(), [](int16_t a, int16_t b) { return uint16_t(a) < uint16_t(b); });
        version_ = nextListVersion();
    }

private:
    uint16_t capacity_ = 0;
    std::vector<int16_t> items_;
    uint64_t version_ = nextListVersion();
};

} // namespace vosk
