// An ordered set of small records: values or (first, second) pairs, kept in
// the order they were first added. The design-rule check counts distinct
// inputs and distinct control terms with it.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vosk {

class lister {
public:
    // Appends {v, 0, 1} unless a record with value v exists; 1 when appended.
    int addValue(uint16_t v);
    // Appends {0, a, b} unless a record with first a and second b exists;
    // 1 when appended.
    int addPair(uint16_t a, uint16_t b);

    uint16_t count() const { return static_cast<uint16_t>(nodes_.size()); }
    void clear();
    // Fields of the k-th record counted from 1; 0 when k is 0 or past the count.
    uint16_t valueAt(uint16_t k) const { return inRange(k) ? nodes_[k - 1].value : 0; }
    uint16_t pairFirstAt(uint16_t k) const { return inRange(k) ? nodes_[k - 1].first : 0; }
    uint16_t pairSecondAt(uint16_t k) const { return inRange(k) ? nodes_[k - 1].second : 0; }

private:
    struct Node {
        uint16_t value;
        uint16_t first;
        uint16_t second;
    };

    bool inRange(uint16_t k) const { return k >= 1 && k <= nodes_.size(); }
    static uint32_t pairKey(uint16_t a, uint16_t b) { return (uint32_t(a) << 16) | b; }
    void append(uint16_t value, uint16_t first, uint16_t second);

    std::vector<Node> nodes_;
    // The value and the pair of every record, so that a look-up does not walk
    // the records: a design has a few thousand inputs at most, but the
    // switch-matrix estimate adds each of them once per user.
    std::unordered_set<uint16_t> values_;
    std::unordered_set<uint32_t> pairs_;
};

} // namespace vosk
