// The partitioner's pin/node table: one index for every device pin, every
// device node and every design pin or node without a number, and per index
// what partitioning needs: name, design PinNode, class, fixed block, pair
// links, input marks, the number of equations driven, the control references
// and the fan-out (the units that read it). Every partitioner step, the
// export and the report address pins and nodes by this index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fitter/partition/name_list.h"

namespace vosk {

class logicalDsgn;
class device_dbase;

// A control reference: a control term of the normalized design (0 GND,
// 1 VCC, -1 none) and its polarity (2 unset).
struct ControlRefP {
    int16_t term = -1;
    uint16_t polarity = 2;

    bool present() const { return term != -1; }
    bool constant() const { return term == 0 || term == 1; }
};

// A unit's or an entry's control block.
struct pe_struct {
    enum Ref { kEquation, kXor, kClock, kOutputEnable, kSet, kReset, kRefCount };

    uint16_t kind = 0;           // 1 combinatorial, 2 and 3 register kinds, 4 latch
    uint16_t nonGlobalClock = 0; // 1 when the clock is GND, VCC or needs a product term
    ControlRefP refs[kRefCount];

    const ControlRefP &ref(Ref r) const { return refs[r]; }
    ControlRefP &ref(Ref r) { return refs[r]; }
};

// An input register's controls.
struct pe_func_struct {
    ControlRefP clock, set, reset;
};

struct pininfo_struct {
    static constexpr uint8_t kAsyncList = 1u << 0;
    static constexpr uint8_t kSyncList = 1u << 1;
    enum Class : uint16_t { kNoClass = 0, kDevicePin = 1, kDeviceNode = 2, kFreePin = 3, kFreeNode = 4 };

    int16_t pairPartner = -1;   // a pin's buried node; after the merge also a node's pin
    int16_t inputRegister = -1; // a pin's input-register node (the node's pin for the node)
    uint8_t flags = 0;
    int16_t fixedBlock = -1;
    uint16_t usedAsInput = 0;
    uint16_t usedAsGlobalClock = 0;
    uint16_t cls = kNoClass;
    uint16_t polarityCode = 2;
    std::unique_ptr<nam_list> fanout;   // null for "NC"
    std::unique_ptr<pe_struct> control; // made on first need
};

struct pinlist_entry {
    int16_t useCount = 0; // equations driven; negative once merged into its pair
    const char *name = nullptr;
    int16_t designIndex = -1; // PinNode index
    std::unique_ptr<pininfo_struct> info;
};

class pinlist_struct {
public:
    // Builds the table from the normalized design and its parsed design.
    void build(logicalDsgn &design, const device_dbase &dbase);

    uint16_t entryCount() const { return static_cast<uint16_t>(entries_.size()); }
    uint16_t freePins() const { return freePins_; }
    uint16_t freeNodes() const { return freeNodes_; }
    // Size of the device part: pins, then nodes 1 up to the last node.
    uint16_t devicePart() const { return devicePart_; }
    // Index of the global node (the device's first node number less one).
    int16_t globalNodeIndex() const { return globalNodeIndex_; }

    // Queries: an index past the table or an entry without pin information
    // gives the "none" value.
    const pinlist_entry *entry(int16_t index) const;
    pinlist_entry *entry(int16_t index);
    const pininfo_struct *info(int16_t index) const;
    const char *name(int16_t index) const;
    int16_t useCount(int16_t index) const;
    void setUseCount(int16_t index, int16_t count);
    int16_t designIndex(int16_t index) const;
    int16_t pairPartner(int16_t index) const;
    int16_t inputRegisterLink(int16_t index) const;
    int16_t fixedBlock(int16_t index) const;
    uint16_t entryClass(int16_t index) const;
    bool isDevicePinOrNode(int16_t index) const;
    bool usedAsInput(int16_t index) const;
    bool usedAsGlobalClock(int16_t index) const;
    pe_struct *control(int16_t index);
    const pe_struct *control(int16_t index) const;
    int16_t controlTerm(int16_t index, pe_struct::Ref r) const;
    uint16_t fanoutCount(int16_t index) const;

    int16_t findByName(const char *text) const;
    int16_t findByDesignIndex(int16_t designIndex) const;
    // The table index of a PinNode, -1 when it has none.
    int16_t indexOfPinNode(uint16_t pinNode) const;
    // Appends the unit to the entry's fan-out unless it is there; false when
    // the list is full.
    bool addFanout(int16_t index, int16_t unit);
    // The tail of eqn.pla.
    void dumpFanouts(std::string &out) const;

private:
    std::vector<pinlist_entry> entries_;
    std::vector<int16_t> byPinNode_; // PinNode index -> table index
    uint16_t freePins_ = 0;
    uint16_t freeNodes_ = 0;
    uint16_t devicePart_ = 0;
    int16_t globalNodeIndex_ = -1;
};

// "NC", "VCC" and "GND" in any case: names no fan-in is taken from.
bool isSupplyOrUnconnectedName(const char *name);

} // namespace vosk
