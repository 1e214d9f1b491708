// Sparse arrays indexed by a 16-bit number. Storage exists only where
// elements do: blocks of 16 elements, each with a bitmap of its valid
// elements, hang from a doubly linked chain of directory nodes of 16 block
// slots each, so one node covers 256 indexes. A cursor caches the last
// position, making repeated and forward access cheap.
//
// SegArray0 does the indexing, bitmaps, iteration and release; the templates
// supply the element storage:
//   SegArray<T>      elements by value
//   SegArrayZ<P>     pointer elements in zero-filled blocks
//   SegPtrArray<P>   pointer elements whose records the array owns
//   SegRefArray<T>   owned records made on first access
// All memory comes from the checking heap. Records owned by a SegPtrArray
// must be made with heap::create.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/heap/heap.h"

namespace vosk {

// The two unrecoverable conditions: memory exhausted, and an index beyond
// the maximum (or a bad operation). The driver sets both before the program
// starts; neither returns. The defaults print the fixed texts on standard
// error and end the program with exit code 1.
using SegArrayHook = void (*)();
extern SegArrayHook segArrayOutOfMemoryHook;
extern SegArrayHook segArrayUnrecoverableHook;
void segArrayDefaultOutOfMemory();
void segArrayDefaultUnrecoverable();

class SegArray0 {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kSlotsPerNode = 16;

    // Directory node: slot s of node k holds the block of indexes
    // (16k + s) * elements per block and up.
    struct Seg0 {
        Seg0 *next = nullptr;
        Seg0 *prev = nullptr;
        struct Slot {
            void *block = nullptr;
            uint8_t *bitmap = nullptr; // bit b of byte j: element 8j + b is valid
        } slots[kSlotsPerNode];
    };

    explicit SegArray0(uint16_t elementsPerBlock = 16);
    // Derived classes release their storage (clear) in their own destructors,
    // while their deleteBlock can still be called.
    virtual ~SegArray0() = default;
    SegArray0(const SegArray0 &) = delete;
    SegArray0 &operator=(const SegArray0 &) = delete;

    // Positions the cursor; with create the element is made valid.
    void seek(uint16_t index, bool create);
    // Every lookup asks it first: inline, with the seek skipped where the
    // cursor already stands.
    int isValid(uint16_t index) {
        if (lastIndex_ == kNone || index > lastIndex_)
            return 0;
        if (index != currentIndex_)
            seek(index, false);
        return currentValid() ? 1 : 0;
    }
    int isEmpty() const { return lastIndex_ == kNone; }
    uint16_t lastIndex() const { return lastIndex_; }
    // Iteration: i = firstValid(); while (i != kNone) { ...; i = nextValid(i + 1); }
    // (stop at lastIndex() when it may be 0xFFFE).
    uint16_t firstValid();
    uint16_t nextValid(uint16_t index);
    void deleteElement(uint16_t index) { elementOp(index, 3); }
    void clear();
    // Makes the cursor's element invalid, releasing its block once the block
    // is empty. With testFirst, 1 when the element was not valid.
    int clearCurrent(bool testFirst);

    // Element operations: 0 make valid, 1 make invalid, 2 test, 3 delete the
    // owned record (owning arrays only).
    virtual int elementOp(uint16_t index, uint16_t operation) = 0;

    // Storage in use, for checks.
    uint16_t nodeCount() const;
    uint16_t blockCount() const;

protected:
    virtual void *newBlock(uint16_t count) = 0;
    virtual void deleteBlock(void *block) = 0;

    void findNode(uint16_t n);
    void attachBlock();
    void recomputeLast();
    void *currentBlock() const { return currentNode_->slots[currentSlot_].block; }
    bool currentValid() const {
        const uint8_t *bitmap = currentNode_->slots[currentSlot_].bitmap;
        return bitmap && (bitmap[currentBit_ >> 3] & (1u << (currentBit_ & 7)));
    }
    uint16_t elementsPerBlock() const { return elementsPerBlock_; }
    // The cursor stands on this valid element: a seek would change nothing.
    bool atValid(uint16_t index) const {
        return index == currentIndex_ && index != kNone && currentNode_ && currentValid();
    }
    uint16_t currentBit() const { return currentBit_; }

    [[noreturn]] static void outOfMemory();
    [[noreturn]] static void unrecoverable();

private:
    uint16_t maxIndex_ = 0xFFFF; // indexes from the maximum on are refused
    uint16_t currentSlot_ = 0;
    uint16_t currentBit_ = 0;
    Seg0 *currentNode_ = nullptr; // null while there is no node
    uint16_t currentNodeNumber_ = kNone;
    uint16_t lastIndex_ = kNone;
    uint16_t currentIndex_ = kNone; // kNone: cursor not positioned
    uint16_t elementsPerBlock_;
    uint16_t bitmapBytes_;
    static constexpr uint16_t kNoShift = 0xFFFF;
    uint16_t blockShift_ = kNoShift; // log2 of the elements per block, when a power of two
};

// Calls f(index, element) for every valid element of a container, lowest index
// first. The callee may clear the current element.
template <class List, class F> void forEachValid(List &list, F f) {
    if (list.isEmpty())
        return;
    const uint16_t last = list.lastIndex();
    for (uint32_t i = 0; i <= last; ++i)
        if (list.isValid(uint16_t(i)))
            f(uint16_t(i), list[uint16_t(i)]);
}

template <class T> class SegArray : public SegArray0 {
    static_assert(sizeof(T) * 16 + alignof(T) < 0xFFF0, "a block of 16 elements must fit one heap block");

public:
    explicit SegArray(uint16_t elementsPerBlock = 16) : SegArray0(elementsPerBlock) {}
    ~SegArray() override { clear(); }

    // The element, made valid.
    T &operator[](uint16_t index) {
        if (!atValid(index))
            seek(index, true);
        return currentElement();
    }

    int elementOp(uint16_t index, uint16_t operation) override {
        seek(index, operation == 0);
        switch (operation) {
        case 0:
            return 0;
        case 1:
            return clearCurrent(true);
        case 2:
            return currentValid() ? 1 : 0;
        default:
            unrecoverable();
        }
    }

protected:
    T &currentElement() { return static_cast<T *>(currentBlock())[currentBit()]; }

    void *newBlock(uint16_t count) override {
        void *memory = heap::allocAligned(sizeof(T) * count, alignof(T));
        if (memory)
            for (uint16_t i = 0; i < count; ++i)
                new (static_cast<T *>(memory) + i) T;
        return memory;
    }

    void deleteBlock(void *block) override {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (uint16_t i = 0; i < elementsPerBlock(); ++i)
                static_cast<T *>(block)[i].~T();
        heap::freeAligned(block);
    }
};

template <class P> class SegArrayZ : public SegArray<P> {
    static_assert(std::is_pointer_v<P>);

public:
    explicit SegArrayZ(uint16_t elementsPerBlock = 16) : SegArray<P>(elementsPerBlock) {}
    ~SegArrayZ() override { this->clear(); }

protected:
    void *newBlock(uint16_t count) override { return heap::allocAligned(sizeof(P) * count, alignof(P), true); }
    void deleteBlock(void *block) override { heap::freeAligned(block); }
};

template <class P> class SegPtrArray : public SegArrayZ<P> {
    using T = std::remove_pointer_t<P>;

public:
    explicit SegPtrArray(uint16_t elementsPerBlock = 16) : SegArrayZ<P>(elementsPerBlock) {}
    ~SegPtrArray() override { deleteAll(); }

    int elementOp(uint16_t index, uint16_t operation) override {
        if (operation != 3)
            return SegArrayZ<P>::elementOp(index, operation);
        this->seek(index, false);
        if (this->currentValid())
            deleteCurrent();
        return 0;
    }

    // Deletes every owned record and releases all storage.
    void deleteAll() {
        if (this->isEmpty())
            return;
        for (uint16_t i = this->firstValid(); i != SegArray0::kNone;) {
            this->seek(i, false);
            bool wasLast = i == this->lastIndex();
            deleteCurrent();
            i = wasLast ? SegArray0::kNone : this->nextValid(uint16_t(i + 1));
        }
        this->clear();
    }

protected:
    void deleteCurrent() {
        P &slot = this->currentElement();
        heap::destroy(slot);
        slot = nullptr;
        this->clearCurrent(false);
    }
};

template <class T> class SegRefArray : public SegPtrArray<T *> {
public:
    explicit SegRefArray(uint16_t elementsPerBlock = 16) : SegPtrArray<T *>(elementsPerBlock) {}

    // The record at the index, made valid and constructed on first access.
    T &operator[](uint16_t index) {
        if (!this->atValid(index))
            this->seek(index, true);
        T *&slot = this->currentElement();
        if (!slot) {
            slot = heap::create<T>();
            if (!slot)
                SegArray0::outOfMemory();
        }
        return *slot;
    }
};

} // namespace vosk
