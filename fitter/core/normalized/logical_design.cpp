// The normalized design's records and its whole-model queries. Records and
// counted arrays live on the checking heap; each owner frees what it holds.
#include "fitter/core/normalized/logical_design.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "fitter/core/messages/msgsys.h"

namespace vosk {

namespace {

// The allocating functions below call this on a null result, so their callers get a usable pointer
// and need no test of their own.
[[noreturn]] void outOfMemory() {
    segArrayOutOfMemoryHook();
    std::abort(); // the hook never returns
}

} // namespace

// ---- counted arrays ----------------------------------------------------

indexArray *newIndexArray() {
    indexArray *array = heap::create<indexArray>();
    if (!array)
        outOfMemory();
    return array;
}

void freeIndexItems(indexArray &array) {
    if (array.items)
        heap::free(array.items);
    array.items = nullptr;
    array.count = 0;
}

// The old items go first, so items must not point into the array's own storage. A count of zero
// leaves the array empty with a null pointer.
void setIndexItems(indexArray &array, const uint16_t *items, uint16_t count) {
    freeIndexItems(array);
    if (count == 0)
        return;
    auto *copy = static_cast<uint16_t *>(heap::calloc(count, sizeof(uint16_t)));
    if (!copy)
        outOfMemory();
    std::copy(items, items + count, copy);
    array.items = copy;
    array.count = count;
}

void deleteIndexArray(indexArray *array) {
    if (!array)
        return;
    freeIndexItems(*array);
    heap::destroy(array);
}

// Linear search, so the list need not be sorted; a null list counts as empty.
bool indexArrayHolds(const indexArray *array, uint16_t value) {
    if (!array || array->count == 0)
        return false;
    return std::find(array->items, array->items + array->count, value) != array->items + array->count;
}

// ---- records -----------------------------------------------------------

registerRec::~registerRec() {
    deleteIndexArray(fanout_);
}

// Takes ownership of f. The comparison keeps a call with the list already held from freeing it and
// then storing a dangling pointer; null just releases the old list.
void registerRec::setFanout(indexArray *f) {
    if (f != fanout_)
        deleteIndexArray(fanout_);
    fanout_ = f;
}

registerRec *newRegisterRec() {
    registerRec *reg = heap::create<registerRec>();
    if (!reg)
        outOfMemory();
    return reg;
}

void deleteRegisterRec(registerRec *reg) {
    heap::destroy(reg);
}

placeObj::~placeObj() {
    deleteRegisterRec(inputReg_);
    deleteRegisterRec(macrocell_);
    deleteIndexArray(inputs_);
    deleteIndexArray(fanout_);
}

// Replaces bits 4 to 14 and keeps the other flags. Reasons 9 on a zero word gives 0x90, then 0x91
// with the mark. Passing 0 clears the reasons but leaves a mark that is already set.
void placeObj::setGlobalReasons(uint16_t reasons) {
    clockFlags_ = uint16_t((clockFlags_ & ~(kGlobalReasonMask << kGlobalReasonShift)) |
                           ((reasons & kGlobalReasonMask) << kGlobalReasonShift));
    if (reasons & kGlobalReasonMask)
        clockFlags_ |= kGlobalMark;
}

void placeObj::setInputReg(registerRec *r) {
    if (r != inputReg_)
        deleteRegisterRec(inputReg_);
    inputReg_ = r;
}

void placeObj::setMacrocell(registerRec *r) {
    if (r != macrocell_)
        deleteRegisterRec(macrocell_);
    macrocell_ = r;
}

void placeObj::setInputs(indexArray *list) {
    if (list != inputs_)
        deleteIndexArray(inputs_);
    inputs_ = list;
}

void placeObj::setFanout(indexArray *list) {
    if (list != fanout_)
        deleteIndexArray(fanout_);
    fanout_ = list;
}

// ---- the design --------------------------------------------------------

logicalDsgn::~logicalDsgn() {
    freeIndexItems(setTermMap);
    freeIndexItems(signalSymbolMap);
    freeIndexItems(pinNodeSymbolMap);
    if (controlTerms) {
        // The signal lists are reached through the term block, so they must be freed before the
        // block itself.
        for (uint16_t i = 0; i < controlTermCount; ++i)
            freeIndexItems(controlTerms[i].signalList);
        heap::freeAligned(controlTerms);
    }
    // The lists follow as members, in the order inpRefList, symbolList, placeObjList.
}

const std::string &logicalDsgn::symbolName(uint16_t symbol) {
    // The result is a reference, so the empty name has to outlive the call.
    static const std::string kEmpty;
    if (symbolList.isEmpty() || symbol > symbolList.lastIndex() || !symbolList.isValid(symbol))
        return kEmpty;
    return symbolList[symbol].name;
}

// Scans every valid entry from index 0, so when addSymbol has entered equal names the lowest index
// wins. The cost grows with the table.
uint16_t logicalDsgn::findOrAddSymbol(std::string_view name) {
    const uint16_t last = symbolList.lastIndex();
    if (!symbolList.isEmpty())
        for (uint16_t i = 0; i <= last; ++i)
            if (symbolList.isValid(i) && symbolList[i].name == name)
                return i;
    return addSymbol(name);
}

// Takes the index after the last one; gaps lower down are not refilled. With a last index of 41
// the name goes to 42.
uint16_t logicalDsgn::addSymbol(std::string_view name) {
    const uint16_t next = symbolList.isEmpty() ? 0 : uint16_t(symbolList.lastIndex() + 1);
    symbolList[next].name.assign(name);
    return next;
}

// The order of the tests matters: an object whose own symbol and macrocell symbol are both 7
// reports kOwnSymbol, and clockKind treats that differently from kMacrocell.
logicalDsgn::Carrier logicalDsgn::carrierKind(const placeObj &object, uint16_t symbol) {
    if (object.symbol() == symbol)
        return Carrier::kOwnSymbol;
    if (object.inputReg() && object.inputReg()->symbol() == symbol)
        return Carrier::kInputRegister;
    if (object.macrocell() && object.macrocell()->symbol() == symbol)
        return Carrier::kMacrocell;
    return Carrier::kNone;
}

uint16_t logicalDsgn::carrierOfSymbol(uint16_t symbol, Carrier *how) {
    // Set up front so that every path that finds nothing leaves kNone behind.
    if (how)
        *how = Carrier::kNone;
    if (placeObjList.isEmpty())
        return kNoIndex;
    const uint16_t last = placeObjList.lastIndex();
    for (uint16_t i = placeObjList.firstValid(); i != SegArray0::kNone;) {
        const Carrier found = carrierKind(placeObjList[i], symbol);
        if (found != Carrier::kNone) {
            if (how)
                *how = found;
            return i;
        }
        // Comparing with last ends the walk before i + 1 can step past the end or wrap to 0.
        i = i == last ? SegArray0::kNone : placeObjList.nextValid(uint16_t(i + 1));
    }
    return kNoIndex;
}

uint16_t logicalDsgn::placeObjIndexOfSymbol(uint16_t symbol) {
    return carrierOfSymbol(symbol, nullptr);
}

uint16_t logicalDsgn::clockKind(const registerRec &reg) {
    // Only the two register types and the latch have a clock; kinds 0 and 1 stop here.
    if (reg.kind() < 2 || reg.kind() > 4)
        return 0;
    const uint16_t t = reg.clockTerm();
    // The fixed indexes must be handled before the lookup, because they would otherwise be read as
    // ordinary product-term sets.
    if (t == kTermGnd || t == kTermVcc)
        return 2;
    if (t == kTermNone)
        return 1;
    const controlTerm *ct = term(t);
    if (!ct) {
        reportBadValue(t);
        return 0;
    }
    // One signal can be traced to its driver; two or more need a product term.
    if (ct->signalList.count > 1)
        return 2;
    if (ct->signalList.count == 0) {
        // A real clock term whose literals were all dropped carries no signal.
        reportBadValue(t);
        return 0;
    }
    const uint16_t signal = ct->signalList.items[0];
    Carrier how;
    const uint16_t object = carrierOfSymbol(signal, &how);
    if (object == kNoIndex) {
        reportBadValue(signal);
        return 0;
    }
    // The object's clock class counts only when the signal is its own symbol. With signal 12 and
    // class 1, the result is 1 if 12 is the object's symbol, but 2 if it belongs to its input
    // register or macrocell.
    return how == Carrier::kOwnSymbol ? placeObjList[object].clockClass() : 2;
}

// An object without a macrocell gives 0, the same answer as a combinatorial one.
uint16_t logicalDsgn::macrocellClockKind(const placeObj &object) {
    return object.macrocell() ? clockKind(*object.macrocell()) : 0;
}

} // namespace vosk
