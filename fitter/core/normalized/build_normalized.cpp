// Builds the normalized design from the prepared parsed design: the clock
// rule flags, the symbol table with the pin/node and signal maps, one control
// term per distinct product-term set, one placement object per pin and per
// unpaired node with its register records and kind, then the input lists and
// the fan-out lists. Every step walks the design once in index order. The
// searches by name, by symbol and by input go through indexes built as the
// steps go, so the cost stays near linear in the design's size.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/core/reader/suffix_names.h"

namespace vosk {

namespace {

// Walks the valid indexes of a segmented list in ascending order, jumping
// over gaps block by block.
template <class List, class Fn> void forEachValidIndex(List &list, Fn fn) {
    if (list.isEmpty())
        return;
    const uint16_t last = list.lastIndex();
    for (uint16_t i = list.firstValid(); i != SegArray0::kNone;) {
        fn(i);
        i = i == last ? SegArray0::kNone : list.nextValid(uint16_t(i + 1));
    }
}

// Sizes a map to count words, each set to fill.
void sizeMap(indexArray &map, uint16_t count, uint16_t fill) {
    std::vector<uint16_t> words(count, fill);
    setIndexItems(map, words.data(), count);
}

indexArray *listOf(indexArray *reuse, const std::vector<uint16_t> &items) {
    indexArray *list = reuse ? reuse : newIndexArray();
    setIndexItems(*list, items.data(), uint16_t(items.size()));
    return list;
}

class NormalizationBuild {
public:
    NormalizationBuild(logicalDsgn &dsgn, const NormalizationSetup &setup)
        : dsgn_(dsgn), design_(*setup.design), dev_(setup.targetDevice) {}

    void run() {
        indexExistingSymbols();
        indexExistingObjects();
        buildSymbols();
        buildControlTerms();
        buildPlacementObjects();
        buildInputLists();
        buildFanoutLists();
    }

private:
    // ---- indexes ----
    void indexExistingSymbols();
    uint16_t symbolOf(std::string_view name);
    void indexPinNodes();
    void indexExistingObjects();
    void noteCarrier(uint16_t objectIndex);
    uint16_t carrierOf(uint16_t symbol, logicalDsgn::Carrier *how);
    void indexUsers();
    // ---- symbols ----
    void buildSymbols();
    // ---- control terms ----
    uint16_t canonicalSet(uint16_t set) const;
    uint16_t setSize(uint16_t set) const;
    const ProductTerm *setTerm(uint16_t set, uint16_t k) const;
    bool isConstantTrue(uint16_t set) const;
    void buildControlTerms();
    void buildTermRecord(controlTerm &record, uint16_t set);
    // ---- placement objects ----
    uint16_t termOf(const ControlRef &ref);
    void copyRegisterControls(registerRec &reg, const PinNode &pn);
    void attachRegisters(placeObj &object, uint16_t objectIndex, const PinNode &pn);
    uint16_t decideKind(placeObj &object);
    void buildPlacementObjects();
    // ---- input and fan-out lists ----
    void flagTermSignals(std::vector<bool> &flags, uint16_t term, bool clock);
    void buildInputLists();
    const std::vector<uint16_t> &usersOf(uint16_t symbol) const;
    void buildFanoutLists();

    logicalDsgn &dsgn_;
    PLAdsgn &design_;
    const device *dev_;
    bool globalNodeLiteralReported_ = false;

    // The indexes stand in for walks over the whole symbol or object list per
    // lookup, which made the build quadratic in the design's size.
    std::unordered_map<std::string, uint16_t> symbolOfName_; // first symbol of each text
    std::vector<uint16_t> pinNodeOfSymbol_; // lowest valid PinNode named by each symbol, kNoIndex if none
    // Per symbol, ascending, the objects that carried it when last built; an
    // entry may be stale, so a lookup checks the object itself.
    std::unordered_map<uint16_t, std::vector<uint16_t>> carrierCandidates_;
    std::vector<std::vector<uint16_t>> usersOfSymbol_; // per symbol, ascending, the objects that read it
};

void NormalizationBuild::indexExistingSymbols() {
    forEachValidIndex(dsgn_.symbolList, [&](uint16_t i) { symbolOfName_.try_emplace(dsgn_.symbolList[i].name, i); });
}

// The symbol of the exact text, entered when absent, as findOrAddSymbol does.
uint16_t NormalizationBuild::symbolOf(std::string_view name) {
    auto [it, added] = symbolOfName_.try_emplace(std::string(name), 0);
    if (added)
        it->second = dsgn_.addSymbol(name);
    return it->second;
}

void NormalizationBuild::indexPinNodes() {
    for (uint16_t i = 0; i < dsgn_.pinNodeSymbolMap.count; ++i) {
        const uint16_t symbol = dsgn_.pinNodeSymbolMap.items[i];
        if (!design_.pins.isValid(i))
            continue;
        if (symbol >= pinNodeOfSymbol_.size())
            pinNodeOfSymbol_.resize(symbol + 1u, kNoIndex);
        if (pinNodeOfSymbol_[symbol] == kNoIndex)
            pinNodeOfSymbol_[symbol] = i;
    }
}

void NormalizationBuild::indexExistingObjects() {
    forEachValidIndex(dsgn_.placeObjList, [&](uint16_t i) { noteCarrier(i); });
}

// Enters an object under each symbol it carries now.
void NormalizationBuild::noteCarrier(uint16_t objectIndex) {
    const placeObj &object = dsgn_.placeObjList[objectIndex];
    const auto note = [&](uint16_t symbol) {
        std::vector<uint16_t> &objects = carrierCandidates_[symbol];
        const auto at = std::lower_bound(objects.begin(), objects.end(), objectIndex);
        if (at == objects.end() || *at != objectIndex)
            objects.insert(at, objectIndex);
    };
    note(object.symbol());
    if (object.inputReg())
        note(object.inputReg()->symbol());
    if (object.macrocell())
        note(object.macrocell()->symbol());
}

// The same answer as logicalDsgn::carrierOfSymbol, from the candidates.
uint16_t NormalizationBuild::carrierOf(uint16_t symbol, logicalDsgn::Carrier *how) {
    using Carrier = logicalDsgn::Carrier;
    if (how)
        *how = Carrier::kNone;
    const auto candidates = carrierCandidates_.find(symbol);
    if (candidates == carrierCandidates_.end())
        return kNoIndex;
    for (const uint16_t i : candidates->second) {
        const Carrier found = logicalDsgn::carrierKind(dsgn_.placeObjList[i], symbol);
        if (found != Carrier::kNone) {
            if (how)
                *how = found;
            return i;
        }
    }
    return kNoIndex;
}

// Input lists are sorted and hold each symbol once, so one pass in object
// order gives every symbol its readers in ascending order.
void NormalizationBuild::indexUsers() {
    forEachValidIndex(dsgn_.placeObjList, [&](uint16_t j) {
        const indexArray *in = dsgn_.placeObjList[j].inputs();
        for (uint16_t k = 0; in && k < in->count; ++k) {
            if (in->items[k] >= usersOfSymbol_.size())
                usersOfSymbol_.resize(in->items[k] + 1u);
            usersOfSymbol_[in->items[k]].push_back(j);
        }
    });
}

void NormalizationBuild::buildSymbols() {
    symbolOf("GND");
    symbolOf("VCC");
    symbolOf("NO_NODE_NAME");
    if (design_.pins.isEmpty())
        return;
    sizeMap(dsgn_.pinNodeSymbolMap, uint16_t(design_.pins.lastIndex() + 1), 0);
    forEachValidIndex(design_.pins, [&](uint16_t i) {
        const char *name = design_.pins.at(i).name;
        dsgn_.pinNodeSymbolMap.items[i] = symbolOf(name ? name : "");
    });
    indexPinNodes();
    if (design_.signals.isEmpty())
        return;
    sizeMap(dsgn_.signalSymbolMap, uint16_t(design_.signals.lastIndex() + 1), 0);
    forEachValidIndex(design_.signals, [&](uint16_t i) {
        const Signal &signal = design_.signals.at(i);
        // A signal must name an existing PinNode; looking up a missing one
        // would make an empty record.
        if (signal.pinNode == kNoIndex || !design_.pins.isValid(signal.pinNode)) {
            reportBadValue(signal.pinNode);
            return;
        }
        const char *name = design_.pins.at(signal.pinNode).name;
        std::string fullName = name ? name : "";
        fullName += suffixName(signal.suffix);
        dsgn_.signalSymbolMap.items[i] = symbolOf(fullName);
    });
}

// Without a set map from design preparation every set stands for itself.
uint16_t NormalizationBuild::canonicalSet(uint16_t set) const {
    return design_.setWords ? design_.setWords[set] : set;
}

uint16_t NormalizationBuild::setSize(uint16_t set) const {
    return design_.sets && design_.sets[set] ? design_.sets[set][0] : 0;
}

// The k-th product term of a set; null (with 5048) for a row the table lacks.
const ProductTerm *NormalizationBuild::setTerm(uint16_t set, uint16_t k) const {
    const uint16_t row = design_.sets[set][k + 1];
    if (row >= design_.productTermCount || !design_.productTerms) {
        reportBadValue(row);
        return nullptr;
    }
    return &design_.productTerms[row];
}

bool NormalizationBuild::isConstantTrue(uint16_t set) const {
    if (setSize(set) != 1)
        return false;
    const ProductTerm *pt = setTerm(set, 0);
    return pt && pt->literalCount == 0;
}

void NormalizationBuild::buildControlTerms() {
    const uint16_t sets = design_.setCount;
    sizeMap(dsgn_.setTermMap, sets, kNoIndex);
    uint16_t count = 3;
    for (uint16_t i = 0; i < sets; ++i) {
        if (canonicalSet(i) != i)
            continue;
        if (setSize(i) == 0)
            msgSys().msg(5062).putUnsigned(i).apply(endMsg);
        else if (!isConstantTrue(i))
            ++count;
    }
    auto *records =
        static_cast<controlTerm *>(heap::allocAligned(sizeof(controlTerm) * count, alignof(controlTerm), true));
    if (!records) {
        segArrayOutOfMemoryHook();
        std::abort();
    }
    for (uint16_t i = 0; i < count; ++i)
        new (&records[i]) controlTerm;
    dsgn_.controlTerms = records;
    const uint16_t gnd = kSymbolGnd, vcc = kSymbolVcc;
    setIndexItems(records[kTermGnd].signalList, &gnd, 1);
    records[kTermGnd].productTermCount = 1;
    setIndexItems(records[kTermVcc].signalList, &vcc, 1);
    records[kTermVcc].productTermCount = 1;

    uint16_t next = 3;
    for (uint16_t i = 0; i < sets; ++i) {
        const uint16_t r = canonicalSet(i);
        if (r > i) {
            reportBadValue(r);
        } else if (r < i) {
            dsgn_.setTermMap.items[i] = dsgn_.setTermMap.items[r];
        } else if (setSize(i) == 0) {
            msgSys().msg(5062).putUnsigned(i).apply(endMsg);
        } else if (isConstantTrue(i)) {
            dsgn_.setTermMap.items[i] = kTermVcc;
        } else if (next < count) {
            dsgn_.setTermMap.items[i] = next;
            buildTermRecord(records[next++], i);
        }
    }
    dsgn_.controlTermCount = next;
}

void NormalizationBuild::buildTermRecord(controlTerm &record, uint16_t set) {
    std::vector<bool> flagged(design_.signals.isEmpty() ? 0 : design_.signals.lastIndex() + 1u, false);
    uint16_t counted = 0;
    for (uint16_t k = 0; k < setSize(set); ++k) {
        const ProductTerm *pt = setTerm(set, k);
        for (uint16_t l = 0; pt && l < pt->literalCount; ++l) {
            const uint16_t s = pt->literals[l] & 0x7FFF;
            if (s >= flagged.size() || !design_.signals.isValid(s)) {
                reportBadValue(s);
                continue;
            }
            const uint16_t pn = design_.signals.at(s).pinNode;
            if (flagged[s] || pn == kNoIndex || !design_.pins.isValid(pn))
                continue;
            const PinNode &owner = design_.pins.at(pn);
            if ((owner.flags & PinNode::kPin) || owner.number != dsgn_.globalNodeNumber) {
                flagged[s] = true;
                ++counted;
            } else if (!globalNodeLiteralReported_) {
                globalNodeLiteralReported_ = true;
                msgSys().msg(5041).apply(endMsg);
            }
        }
    }
    std::vector<uint16_t> symbols;
    for (size_t s = 0; s < flagged.size(); ++s)
        if (flagged[s])
            symbols.push_back(dsgn_.signalSymbolMap.items[s]);
    if (symbols.size() != counted)
        reportBadValue(counted);
    setIndexItems(record.signalList, symbols.data(), uint16_t(symbols.size()));
    record.productTermCount = setSize(set);
    record.setIndex = set;
}

// Maps a PinNode control reference to a control-term index. A set that has
// no term record (it holds no product term: an empty sum, constant false)
// becomes GND, so every index stays inside the table.
uint16_t NormalizationBuild::termOf(const ControlRef &ref) {
    switch (ref.value) {
    case ControlRef::kGnd:
        return kTermGnd;
    case ControlRef::kVcc:
        return kTermVcc;
    case ControlRef::kNone:
        return kTermNone;
    default: {
        const uint16_t t = *countedWordAt(dsgn_.setTermMap, ref.value);
        return t == kNoIndex ? kTermGnd : t;
    }
    }
}

void NormalizationBuild::copyRegisterControls(registerRec &reg, const PinNode &pn) {
    const ControlRef &preset = pn.controls[PinNode::kPreset];
    const ControlRef &reset = pn.controls[PinNode::kReset];
    const ControlRef &clock = pn.controls[PinNode::kClock];
    reg.setSetTerm(termOf(preset));
    reg.setSetPolarity(preset.flags & ControlRef::kPolarity);
    reg.setResetTerm(termOf(reset));
    reg.setResetPolarity(reset.flags & ControlRef::kPolarity);
    reg.setClockTerm(termOf(clock));
    reg.setClockPolarity(clock.flags & ControlRef::kPolarity);
}

uint16_t propertyBitsOf(const PinNode &pn) {
    uint16_t bits = 0;
    if (pn.flags & PinNode::kLowPower)
        bits |= prep_dat::kLowPower;
    if (pn.flags & PinNode::kAsync)
        bits |= prep_dat::kAsync;
    if (pn.flags & PinNode::kSync)
        bits |= prep_dat::kSync;
    return bits;
}

void NormalizationBuild::attachRegisters(placeObj &object, uint16_t objectIndex, const PinNode &pn) {
    const bool isPin = pn.flags & PinNode::kPin;
    if (isPin && pn.pinPair != kNoIndex && design_.pins.isValid(pn.pinPair)) {
        const PinNode &linked = design_.pins.at(pn.pinPair);
        registerRec *reg = newRegisterRec();
        reg->setOwner(objectIndex);
        reg->setSymbol(*countedWordAt(dsgn_.pinNodeSymbolMap, pn.pinPair));
        reg->setPairLink(pn.pinPair);
        reg->setNumber(linked.number);
        copyRegisterControls(*reg, linked);
        reg->setKind(uint16_t(linked.registerType()));
        object.setInputReg(reg);
    }
    registerRec *cell = nullptr;
    if (isPin && pn.nodePair != kNoIndex && design_.pins.isValid(pn.nodePair)) {
        cell = newRegisterRec();
        cell->setSymbol(*countedWordAt(dsgn_.pinNodeSymbolMap, pn.nodePair));
        cell->setPairLink(pn.nodePair);
        cell->setNumber(design_.pins.at(pn.nodePair).number);
    } else if (pn.controls[PinNode::kPrimary].value != ControlRef::kNone) {
        cell = newRegisterRec();
        cell->setSymbol(kSymbolNoName);
        cell->setPairLink(kNoIndex);
    }
    if (!cell)
        return;
    cell->setOwner(objectIndex);
    cell->setKind(uint16_t(pn.registerType()));
    cell->setPropertyBits(propertyBitsOf(pn));
    copyRegisterControls(*cell, pn);
    object.setMacrocell(cell);
}

uint16_t NormalizationBuild::decideKind(placeObj &object) {
    uint16_t pinNode = object.symbol() < pinNodeOfSymbol_.size() ? pinNodeOfSymbol_[object.symbol()] : kNoIndex;
    if (pinNode == kNoIndex) {
        reportBadValue(object.symbol());
        pinNode = 0;
    }
    const PinNode &pn = design_.pins.at(pinNode);
    if (pn.memberCount == 0)
        return 0;
    if (!object.isPin())
        return 9;
    if (object.primaryTerm() == kTermNone)
        return object.inputReg() ? 2 : 1;
    if (object.oeTerm() > kTermNone)
        return object.inputReg() ? 7 : 5;
    const registerRec *cell = object.macrocell();
    if (!cell || cell->kind() == 0) {
        msgSys().msg(5051).putString(dsgn_.symbolName(object.symbol())).apply(endMsg);
        return cell ? 3 : 1;
    }
    return cell->kind() == 1 ? 3 : 4;
}

void NormalizationBuild::buildPlacementObjects() {
    forEachValidIndex(design_.pins, [&](uint16_t i) {
        PinNode &pn = design_.pins.at(i);
        const uint16_t symbol = symbolOf(pn.name ? pn.name : "");
        if (symbol <= kSymbolNoName)
            return;
        const bool isPin = pn.flags & PinNode::kPin;
        if (!isPin && (pn.number == dsgn_.globalNodeNumber || pn.nodePair != kNoIndex || pn.pinPair != kNoIndex))
            return;
        uint16_t index = carrierOf(symbol, nullptr);
        if (index == kNoIndex || dsgn_.placeObjList[index].symbol() != symbol)
            index = dsgn_.placeObjList.isEmpty() ? 0 : uint16_t(dsgn_.placeObjList.lastIndex() + 1);
        placeObj &object = dsgn_.placeObjList[index];
        object.setSymbol(symbol);
        object.setPinNodeIndex(i);
        object.setIsPin(isPin);
        const ControlRef &primary = pn.controls[PinNode::kPrimary];
        const ControlRef &xorRef = pn.controls[PinNode::kXor];
        const ControlRef &oe = pn.controls[PinNode::kOutputEnable];
        object.setPrimaryTerm(termOf(primary));
        object.setPrimaryPolarity(primary.flags & ControlRef::kPolarity);
        object.setXorTerm(termOf(xorRef));
        object.setXorPolarity(xorRef.flags & ControlRef::kPolarity);
        object.setOeTerm(termOf(oe));
        object.setOePolarity(oe.flags & ControlRef::kPolarity);
        object.setPropertyBits(propertyBitsOf(pn));
        object.setNumber(pn.number);
        object.setBlock(pn.block);
        attachRegisters(object, index, pn);
        noteCarrier(index);
        object.setKind(decideKind(object));
    });
}

// Flags the signals of one term. A single-signal clock term leaves out a pin
// that sits, or may come to sit, on a clock pin: such a clock reaches the
// block on its own line and is no logic input.
void NormalizationBuild::flagTermSignals(std::vector<bool> &flags, uint16_t term, bool clock) {
    const controlTerm *ct = dsgn_.term(term);
    if (!ct) {
        reportBadValue(term);
        return;
    }
    const bool single = clock && ct->signalList.count == 1;
    for (uint16_t k = 0; k < ct->signalList.count; ++k) {
        const uint16_t s = ct->signalList.items[k];
        if (s == kSymbolGnd || s == kSymbolVcc)
            continue;
        if (s == kSymbolNoName || s >= flags.size()) {
            reportBadValue(s);
            continue;
        }
        if (single) {
            logicalDsgn::Carrier how;
            const uint16_t carrier = carrierOf(s, &how);
            if (carrier == kNoIndex) {
                reportBadValue(s);
                continue;
            }
            const placeObj &c = dsgn_.placeObjList[carrier];
            const bool onClockPin = dev_ && c.number() != 0 && dev_->isClockPin(c.number());
            if (how == logicalDsgn::Carrier::kOwnSymbol && c.isPin() &&
                (onClockPin || (c.number() == 0 && c.clockClass() != 2)))
                continue;
        }
        flags[s] = true;
    }
}

void NormalizationBuild::buildInputLists() {
    forEachValidIndex(dsgn_.placeObjList, [&](uint16_t i) {
        placeObj &object = dsgn_.placeObjList[i];
        if (object.kind() <= 2)
            return;
        std::vector<bool> flags(dsgn_.symbolList.lastIndex() + 1u, false);
        flagTermSignals(flags, object.primaryTerm(), false);
        flagTermSignals(flags, object.xorTerm(), false);
        flagTermSignals(flags, object.oeTerm(), false);
        if (const registerRec *cell = object.macrocell()) {
            flagTermSignals(flags, cell->resetTerm(), false);
            flagTermSignals(flags, cell->setTerm(), false);
            if (dsgn_.deviceKnown)
                flagTermSignals(flags, cell->clockTerm(), true);
        }
        std::vector<uint16_t> symbols;
        for (size_t s = 0; s < flags.size(); ++s)
            if (flags[s])
                symbols.push_back(uint16_t(s));
        if (!symbols.empty())
            object.setInputs(listOf(object.inputs(), symbols));
    });
}

// Indexes of the objects whose input lists hold the symbol, ascending.
const std::vector<uint16_t> &NormalizationBuild::usersOf(uint16_t symbol) const {
    static const std::vector<uint16_t> kNone;
    return symbol < usersOfSymbol_.size() ? usersOfSymbol_[symbol] : kNone;
}

void NormalizationBuild::buildFanoutLists() {
    indexUsers();
    forEachValidIndex(dsgn_.placeObjList, [&](uint16_t i) {
        placeObj &object = dsgn_.placeObjList[i];
        if (const auto &users = usersOf(object.symbol()); !users.empty())
            object.setFanout(listOf(object.fanout(), users));
    });
    forEachValidIndex(dsgn_.placeObjList, [&](uint16_t i) {
        placeObj &object = dsgn_.placeObjList[i];
        registerRec *reg = object.inputReg();
        if (!reg || object.symbol() == kSymbolNoName)
            return;
        if (const auto &users = usersOf(reg->symbol()); !users.empty())
            reg->setFanout(listOf(reg->fanout(), users));
    });
    forEachValidIndex(dsgn_.placeObjList, [&](uint16_t i) {
        placeObj &object = dsgn_.placeObjList[i];
        registerRec *cell = object.macrocell();
        if (!cell || object.symbol() == kSymbolNoName || object.symbol() == cell->symbol())
            return;
        if (const auto &users = usersOf(cell->symbol()); !users.empty())
            cell->setFanout(listOf(cell->fanout(), users));
    });
}

// The clock rule flags of the device family; the checks read them.
void setRuleFlags(logicalDsgn &dsgn, const NormalizationSetup &setup) {
    dsgn.setDefaultClockPin(setup.targetDevice ? setup.targetDevice->defaultClockPin() : 0);
    for (unsigned bit : {1u, 3u, 5u, 7u})
        dsgn.clockRules.set(bit);
    if (!setup.deviceKnown) {
        for (unsigned bit : {2u, 4u, 9u})
            dsgn.clockRules.set(bit);
    } else if (setup.targetDevice && !setup.targetDevice->clockPinsAreInputs()) {
        dsgn.clockRules.set(10);
    }
}

} // namespace

void runNormalization(logicalDsgn &dsgn, const NormalizationSetup &setup) {
    dsgn.targetDevice = setup.targetDevice;
    dsgn.deviceKnown = setup.deviceKnown;
    dsgn.globalNodeNumber = setup.globalNodeNumber;
    setRuleFlags(dsgn, setup);
    dsgn.design = setup.design;
    NormalizationBuild(dsgn, setup).run();
    if (setup.selectGlobalClocks)
        setup.selectGlobalClocks(dsgn);
    if (setup.runNormalizationChecks) {
        setup.runNormalizationChecks(dsgn);
        // The checks stop a design that references nothing (no object is
        // left); the run ends there, so normalization does not report an end.
        if (dsgn.placeObjList.isEmpty())
            return;
    }
    if (setup.design->options.debugLevel == 0)
        msgSys().logText("\n*** End of Normalization.\n");
}

} // namespace vosk
