// A block's shared control resources: its set terms, its reset terms and its
// clocks, each a counted table of entries holding one distinct term (or clock
// equation) and the number of member signals that use it. Entries are
// searched from index 0; an entry is used when its id is not -1. After
// removals one id may sit in two entries, its count split between them.
#pragma once

#include <cstdint>
#include <vector>

#include "fitter/partition/signal_table.h"

namespace vosk {

struct partition_struct;

class slotTable {
public:
    // Creates n entries; the capacity never grows beyond them.
    void create(uint16_t n) {
        entries_.assign(n, block_eqn{});
        capacity_ = n;
    }
    void reset(uint16_t n);
    uint16_t capacity() const { return capacity_; }

    bool hasRoom(int16_t id) const;
    bool add(int16_t id);
    bool remove(int16_t id);
    int16_t idAt(uint16_t i) const { return i < capacity_ ? entries_[i].id : int16_t(-1); }
    uint16_t countAt(uint16_t i) const { return i < capacity_ ? entries_[i].count : uint16_t(0); }
    bool empty() const;
    // Room for b once one use of a has left.
    bool roomAfterExchange(int16_t a, int16_t b) const;
    // Some used entry (up to the first free one) passes the literal
    // containment test with t.
    bool holdsContaining(partition_struct &partition, int16_t t) const;

    bool operator==(const slotTable &) const = default;

private:
    uint16_t capacity_ = 0;
    std::vector<block_eqn> entries_;
};

class clockSlotTable {
public:
    void create(uint16_t n) {
        entries_.assign(n, block_eqn_rhs{});
        capacity_ = n;
    }
    void reset(uint16_t n);
    uint16_t capacity() const { return capacity_; }

    bool hasRoom(int16_t id) const;
    bool holdsPinPolarity(int16_t pin, uint16_t polarity) const;
    bool add(const block_eqn_rhs &equation);
    bool remove(const block_eqn_rhs &equation);
    // The bound pin and polarity of entry j; -1 and 2 beyond the capacity.
    void entryAt(uint16_t j, int16_t &pin, uint16_t &polarity) const;
    const block_eqn_rhs &at(uint16_t j) const { return entries_[j]; }
    bool roomAfterExchange(int16_t a, int16_t b) const;
    bool holdsAfterExchange(const block_eqn_rhs &leaving, int16_t pin, uint16_t polarity) const;

    bool operator==(const clockSlotTable &other) const;

private:
    uint16_t capacity_ = 0;
    std::vector<block_eqn_rhs> entries_;
};

// Literal containment of two control terms of one product term each: every
// literal of the one with fewer literals is in the other.
bool termsContain(partition_struct &partition, int16_t a, int16_t b);

} // namespace vosk
