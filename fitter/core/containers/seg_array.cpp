// Indexing, bitmaps, iteration and release of the segmented containers.
// A seek costs a walk along the node chain only when it moves to another
// node; nodes are made for every node number up to the highest one used.
#include "fitter/core/containers/seg_array.h"

#include <cstdio>
#include <cstdlib>

namespace vosk {

// Maps a 16-bit index to a node, a slot and a bit, and keeps storage only for blocks that hold
// valid elements. Lookups go through seek, which moves a shared cursor and calls findNode when the
// node changes; with create it also attaches the block and sets the valid bit. Clearing an element
// frees its block once that is empty and recomputes the last index, while directory nodes stay
// until clear. Failures go through replaceable hooks and end the program.
void segArrayDefaultOutOfMemory() {
    std::fputs("SegArray0: Out of memory\nProgram abnormally terminating\n", stderr);
    std::exit(1);
}

void segArrayDefaultUnrecoverable() {
    std::fputs("SegArray0: Unrecoverable error\nProgram abnormally terminating\n", stderr);
    std::exit(1);
}

SegArrayHook segArrayOutOfMemoryHook = segArrayDefaultOutOfMemory;
SegArrayHook segArrayUnrecoverableHook = segArrayDefaultUnrecoverable;

void SegArray0::outOfMemory() {
    segArrayOutOfMemoryHook();
    std::exit(1); // a hook must not return into a container without storage
}

void SegArray0::unrecoverable() {
    segArrayUnrecoverableHook();
    std::exit(1);
}

// A block size of 0 falls back to 16. The bitmap size rounds up, so 20 elements take 3 bytes.
SegArray0::SegArray0(uint16_t elementsPerBlock)
    : elementsPerBlock_(elementsPerBlock ? elementsPerBlock : 16), bitmapBytes_(uint16_t((elementsPerBlock_ + 7) / 8)) {
    // Blocks of a power of two (the usual 16) split an index by shifts.
    for (uint16_t shift = 0; shift < 16; ++shift)
        if (elementsPerBlock_ == uint16_t(1u << shift))
            blockShift_ = shift;
}

// With 16 elements per block, index 300 gives bit 12 of block 18, which is slot 2 of node 1. Even
// without create, missing nodes are made on the way, but no block is attached and no element
// becomes valid.
void SegArray0::seek(uint16_t index, bool create) {
    if (index >= maxIndex_) // 0xFFFF is "none", never an element
        unrecoverable();
    if (index != currentIndex_) {
        currentIndex_ = index;
        uint16_t block;
        if (blockShift_ != kNoShift) {
            currentBit_ = uint16_t(index & (elementsPerBlock_ - 1));
            block = uint16_t(index >> blockShift_);
        } else {
            currentBit_ = uint16_t(index % elementsPerBlock_);
            block = uint16_t(index / elementsPerBlock_);
        }
        currentSlot_ = block % kSlotsPerNode;
        uint16_t node = block / kSlotsPerNode;
        // The node number starts as kNone, which no index can produce, so the first seek goes to
        // findNode and gets a node.
        if (node != currentNodeNumber_)
            findNode(node);
    }
    if (!create)
        return;
    Seg0::Slot &slot = currentNode_->slots[currentSlot_];
    // The block must come first, because the bitmap written below is allocated together with it.
    if (!slot.block)
        attachBlock();
    slot.bitmap[currentBit_ >> 3] |= uint8_t(1u << (currentBit_ & 7));
    // kNone is the largest 16-bit value, so an empty array needs its own test; the comparison
    // alone would never replace it.
    if (lastIndex_ == kNone || lastIndex_ < index)
        lastIndex_ = index;
}

// Walks from the cursor's node, so nearby indexes are cheap. The chain has no gaps: a first access
// to index 1000 with 16 per block makes nodes 0 to 3, and a node's place in the chain is its
// number.
void SegArray0::findNode(uint16_t n) {
    if (!currentNode_) {
        currentNode_ = heap::create<Seg0>();
        if (!currentNode_)
            outOfMemory();
        currentNodeNumber_ = 0;
    }
    while (n < currentNodeNumber_) {
        // Running out of predecessors before number 0 means the chain and the cursor's number
        // disagree, so the program stops.
        if (!currentNode_->prev || currentNodeNumber_ == 0)
            unrecoverable();
        currentNode_ = currentNode_->prev;
        --currentNodeNumber_;
    }
    while (n > currentNodeNumber_) {
        if (!currentNode_->next) {
            Seg0 *node = heap::create<Seg0>();
            if (!node)
                outOfMemory();
            node->prev = currentNode_;
            currentNode_->next = node;
        }
        currentNode_ = currentNode_->next;
        ++currentNodeNumber_;
    }
}

void SegArray0::attachBlock() {
    Seg0::Slot &slot = currentNode_->slots[currentSlot_];
    slot.block = newBlock(elementsPerBlock_);
    if (!slot.block)
        outOfMemory();
    // The zeroed bitmap leaves the new elements invalid until seek sets their bits.
    slot.bitmap = static_cast<uint8_t *>(heap::calloc(bitmapBytes_, 1));
    if (!slot.bitmap)
        outOfMemory();
}

uint16_t SegArray0::firstValid() {
    return isValid(0) ? 0 : nextValid(1);
}

// The search includes the index itself, so a caller continues with i + 1. Passing 0xFFFF is
// unrecoverable, not an end of iteration.
uint16_t SegArray0::nextValid(uint16_t index) {
    if (index >= maxIndex_)
        unrecoverable();
    if (lastIndex_ == kNone || index > lastIndex_)
        return kNone;
    seek(index, false);
    // The scan works on copies, and the cursor moves only on a hit, with all five fields set
    // together so that they agree.
    Seg0 *node = currentNode_;
    uint16_t nodeNumber = currentNodeNumber_, slot = currentSlot_, bit = currentBit_;
    for (uint32_t i = index; node && i <= lastIndex_;) {
        if (const uint8_t *bitmap = node->slots[slot].bitmap) {
            for (; bit < elementsPerBlock_ && i <= lastIndex_; ++bit, ++i) {
                if (!(bitmap[bit >> 3] & (1u << (bit & 7))))
                    continue;
                currentNode_ = node;
                currentNodeNumber_ = nodeNumber;
                currentSlot_ = slot;
                currentBit_ = bit;
                currentIndex_ = uint16_t(i);
                return uint16_t(i);
            }
        } else {
            // A slot without a block is skipped whole: from index 5 with 16 per block, i grows by
            // 11 to 16, the start of the next slot. The 32-bit i cannot wrap near the top of the
            // range.
            i += elementsPerBlock_ - bit;
        }
        bit = 0;
        if (++slot == kSlotsPerNode) {
            slot = 0;
            node = node->next;
            ++nodeNumber;
        }
    }
    currentIndex_ = kNone;
    return kNone;
}

// Needs a cursor already placed by seek, since the node is used without a null test. It does not
// destroy a record that a pointer element owns; deleteCurrent does that beforehand.
int SegArray0::clearCurrent(bool testFirst) {
    Seg0::Slot &slot = currentNode_->slots[currentSlot_];
    if (!slot.bitmap)
        return testFirst ? 1 : 0;
    uint8_t mask = uint8_t(1u << (currentBit_ & 7));
    if (testFirst && !(slot.bitmap[currentBit_ >> 3] & mask))
        return 1;
    slot.bitmap[currentBit_ >> 3] &= uint8_t(~mask);
    bool empty = true;
    for (uint16_t j = 0; j < bitmapBytes_; ++j)
        empty = empty && slot.bitmap[j] == 0;
    if (empty) {
        deleteBlock(slot.block);
        heap::free(slot.bitmap);
        // Nulling both pointers lets a later seek attach a fresh block and keeps clear from
        // freeing this one twice.
        slot = {};
    }
    recomputeLast();
    return 0;
}

// Searches backward from the end of the chain for the highest set bit, without moving the cursor.
// The cost grows with the chain, and each successful clearing pays it.
void SegArray0::recomputeLast() {
    lastIndex_ = kNone;
    Seg0 *node = currentNode_;
    if (!node)
        return;
    int number = currentNodeNumber_;
    for (; node->next; node = node->next)
        ++number;
    for (; node; node = node->prev, --number) {
        for (int s = kSlotsPerNode - 1; s >= 0; --s) {
            const uint8_t *bitmap = node->slots[s].bitmap;
            if (!bitmap)
                continue;
            for (int j = bitmapBytes_ - 1; j >= 0; --j) {
                for (int b = 7; b >= 0; --b) {
                    if (bitmap[j] & (1u << b)) {
                        // The reverse of the split in seek: node 1, slot 2, byte 1, bit 4 with 16
                        // per block gives 18 * 16 + 8 + 4 = 300.
                        lastIndex_ = uint16_t((number * kSlotsPerNode + s) * elementsPerBlock_ + 8 * j + b);
                        return;
                    }
                }
            }
        }
    }
}

void SegArray0::clear() {
    Seg0 *node = currentNode_;
    // The cursor may stand in mid-chain, so the release first goes back to the head; otherwise
    // earlier nodes would leak.
    while (node && node->prev)
        node = node->prev;
    while (node) {
        for (Seg0::Slot &slot : node->slots) {
            // For pointer elements this frees only the slots, so deleteAll destroys the owned
            // records before it calls clear.
            if (slot.block)
                deleteBlock(slot.block);
            if (slot.bitmap)
                heap::free(slot.bitmap);
        }
        Seg0 *next = node->next;
        heap::destroy(node);
        node = next;
    }
    // With the cursor reset the array can be used again, and a second clear from a base class
    // destructor finds nothing to release.
    currentNode_ = nullptr;
    currentNodeNumber_ = kNone;
    lastIndex_ = kNone;
    currentIndex_ = kNone;
    bitmapBytes_ = uint16_t((elementsPerBlock_ + 7) / 8);
}

// Counts outward from the cursor in both directions. Nodes whose blocks have all been released
// still count.
uint16_t SegArray0::nodeCount() const {
    if (!currentNode_)
        return 0;
    uint16_t count = 1;
    for (const Seg0 *n = currentNode_->prev; n; n = n->prev)
        ++count;
    for (const Seg0 *n = currentNode_->next; n; n = n->next)
        ++count;
    return count;
}

uint16_t SegArray0::blockCount() const {
    const Seg0 *node = currentNode_;
    while (node && node->prev)
        node = node->prev;
    uint16_t count = 0;
    for (; node; node = node->next)
        for (const Seg0::Slot &slot : node->slots)
            count += slot.block != nullptr;
    return count;
}

} // namespace vosk
