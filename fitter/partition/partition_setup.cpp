// The partition record's set-up for the device, the first building of its
// tables, and the check that a unit's pin and nodes are preplaced in one
// block.
#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/partition/partition.h"

namespace vosk {

// Prepares the partition record and pins down the units whose block is already settled. prepare
// drives it: the device tables are chosen and the blocks sized, the pin table is built before the
// units, and then each unit's preplacements are compared. A mismatch throws PartitionStop, which
// ends in prepare as a return code. Units are addressed both by id and by position, so the map
// from one to the other is rewritten after the build and after a sort.
partition_struct::~partition_struct() = default;

// The order counts: the device tables give the block count, and the blocks must have their size
// before initTables runs on each. faninCapacity already has its value when a table constructor
// receives this record.
void partition_struct::setUp(logicalDsgn &normalized) {
    design = &normalized;
    parsed = normalized.design;
    dev = normalized.targetDevice;
    pinTable = std::make_unique<pinlist_struct>();
    faninCapacity = 34;
    if (dev->number() == 865) {
        dbase = std::make_unique<dbase_865>(*dev, *this);
    } else {
        // VOSK755, VOSK835 with its variants and VOSK845.
        faninCapacity = 33;
        dbase = std::make_unique<dbase_835>(*dev, *this);
    }
    // Only ten bits are kept, so 1023 is the largest count and 1024 would come out as 0.
    blockCount = uint16_t(dbase->blockCount() & 0x3FF);
    blocks.assign(blockCount, block_835_struct{});
    signals = std::make_unique<eqntbl_struct>();
    blockOrder.assign(blockCount, BlockOrderEntry{});
    for (block_835_struct &b : blocks)
        b.initTables(*dbase);
    countPlacementObjects();
}

// Every object that is no pin counts as a node; a pin counts only with an input register or a
// primary term, so an unused pin appears in neither number.
void partition_struct::countPlacementObjects() {
    uint16_t nodes = 0, pins = 0;
    forEachObject(*design, [&](uint16_t, placeObj &p) {
        if (!p.isPin())
            ++nodes;
        else if (p.inputReg() || p.primaryTerm() != kTermNone)
            ++pins;
    });
    nodeObjectCount = uint16_t(nodes & 0x3FF);
    pinObjectCount = uint16_t(pins & 0x3FF);
}

void partition_struct::buildTables(logicalDsgn &normalized) {
    setUp(normalized);
    pinTable->build(normalized, *dbase);
    signals->build(*this);
    // One slot per unit: ids must lie between 0 and count - 1.
    positionOfId_.resize(signals->count());
    for (uint16_t i = 0; i < signals->count(); ++i)
        positionOfId_[signals->unit(i).id] = i;
    // Clearing the states is enough to drop facts of an earlier build, because a lookup reads a
    // term's facts only after its state.
    clockTermState_.clear();
}

// Works out a term's facts once. State 0 means not tried, 1 facts held, 2 none to be had, so a
// failure is remembered too and gives null again without new work.
const ClockTermFacts *partition_struct::lookUpClockTerm(int16_t term) {
    if (term < 0)
        return nullptr;
    if (size_t(term) >= clockTermState_.size()) {
        clockTermState_.resize(size_t(term) + 1, 0);
        clockTerms_.resize(size_t(term) + 1);
    }
    uint8_t &state = clockTermState_[size_t(term)];
    if (state == 0)
        state = clockTermFacts(*this, term, clockTerms_[size_t(term)]) ? 1 : 2;
    return state == 1 ? &clockTerms_[size_t(term)] : nullptr;
}

// Only PartitionStop becomes kPartitionStopped; other exceptions pass on to the caller.
int16_t partition_struct::prepare(logicalDsgn &normalized) {
    try {
        buildTables(normalized);
        checkFixedBlocks();
    } catch (const PartitionStop &) {
        return kPartitionStopped;
    }
    return 0;
}

// Use this rather than sorting the units directly: ids stay with their units while positions
// change.
void partition_struct::sortSignals() {
    signals->sort();
    for (uint16_t i = 0; i < signals->count(); ++i)
        positionOfId_[signals->unit(i).id] = i;
}

void partition_struct::checkFixedBlocks() {
    const pinlist_struct &t = *pinTable;
    // The block a preplacement gives an entry: its device block, else (a free
    // pin) its GROUP letter.
    auto blockOf = [&](int16_t e) {
        const int16_t b = t.isDevicePinOrNode(e) ? dbase->blockOfPinNode(e) : int16_t(-1);
        return b != -1 || !t.info(e) ? b : t.fixedBlock(e);
    };
    // A unit without pin names its node; a block that is none shows as '?'.
    auto stop = [&](int16_t first, int16_t second, int16_t firstBlock, int16_t secondBlock) {
        const char *a = t.name(first) ? t.name(first) : "";
        const char *b = t.name(second) ? t.name(second) : "";
        std::string fb(1, blockLetter(firstBlock)), sb(1, blockLetter(secondBlock));
        msgSys().msg(8001).putText(a).putText(b).putString(fb).putString(sb).apply(endMsg);
        throw PartitionStop{};
    };
    for (uint16_t i = 0; i < signals->count(); ++i) {
        eqnset_struct &u = signals->unit(i);
        const int16_t owner = u.pin != -1 ? u.pin : u.buriedNode;
        // A unit without a pin is placed by its buried node.
        int16_t b = owner != -1 ? blockOf(owner) : int16_t(-1);
        // Free nodes have no device block and are skipped. If the owner has no block, the first
        // node with one supplies it, and the next must agree: 2 against 3 stops with the letters C
        // and D.
        for (int16_t other : {u.buriedNode, u.inputRegisterNode}) {
            if (other == -1 || other == owner || !t.isDevicePinOrNode(other))
                continue;
            const int16_t n = dbase->blockOfPinNode(other);
            if (b == -1)
                b = n;
            else if (n != -1 && b != n)
                stop(owner, other, b, n);
        }
        if (b == -1)
            continue;
        // A block the unit already carries must match the one found here; otherwise the found one
        // is taken over.
        if (u.fixedBlock == -1)
            u.fixedBlock = b;
        else if (u.fixedBlock != b)
            stop(owner, u.buriedNode != -1 && u.buriedNode != owner ? u.buriedNode : owner, u.fixedBlock, b);
    }
}

char partition_struct::blockLetter(int16_t block) const {
    return block >= 0 && block < int16_t(blockCount) ? char('A' + block) : '?';
}

void partition_struct::setAbort() {
    if (parsed)
        parsed->options.setAbort();
}

// Bits are added to those already set, and a block of -1 or past the end is ignored.
void partition_struct::flagBlock(int16_t block, uint16_t bits) {
    if (block >= 0 && size_t(block) < blocks.size())
        blocks[block].conflicts = uint16_t(blocks[block].conflicts | bits);
}

void partition_struct::flagAllBlocks(uint16_t bits) {
    for (block_835_struct &b : blocks)
        b.conflicts = uint16_t(b.conflicts | bits);
}

} // namespace vosk
