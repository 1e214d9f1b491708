// Building the pin/node table: the index of every pin and node, pair links,
// the control references of the placement objects, the merge of a pin and
// its nodes, and the input marks.
#include "fitter/partition/pin_table.h"

#include <cstdio>
#include <string>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/partition/device_dbase.h"
#include "platform/text.h"

namespace vosk {

// Turns the design's pins and nodes into one array of entries and answers questions about them by
// index, name or design position. Device pins come first, then device nodes, free pins and free
// nodes, so a numbered pin or node has an index that follows from its number. The builder first
// settles the numbers, then lays out the entries, and resolves links and control terms through the
// resulting index map. The merge afterwards relies on the use counts gathered with the control
// terms. Lookups by index accept -1 or an index past the end and return a neutral value.
bool isSupplyOrUnconnectedName(const char *name) {
    if (!name)
        return false;
    return equalsNoCase(name, "NC") || equalsNoCase(name, "VCC") || equalsNoCase(name, "GND");
}

namespace {

bool isPinNode(const PinNode &p) {
    return p.flags & PinNode::kPin;
}

// Callers test for kTermNone first, so a stored reference names a real term.
ControlRefP refOf(uint16_t term, bool polarity) {
    return {static_cast<int16_t>(term), static_cast<uint16_t>(polarity ? 1 : 0)};
}

// Register kinds as the control record keeps them: 2, 3, 4, else 1.
uint16_t recordKind(uint16_t kind) {
    return kind >= 2 && kind <= 4 ? kind : 1;
}

// Works directly on the table's own vectors, so lookups on the table already see the entries
// during the run. The four public figures reach the table only after it.
class PinTableBuilder {
public:
    PinTableBuilder(logicalDsgn &design, const device_dbase &dbase, std::vector<pinlist_entry> &entries,
                    std::vector<int16_t> &byPinNode)
        : dsgn_(design), design_(*design.design), dev_(dbase.dev()), dbase_(dbase), entries_(entries),
          byPinNode_(byPinNode) {}

    uint16_t freePins = 0, freeNodes = 0, devicePart = 0;
    int16_t globalNodeIndex = -1;

    // Each step reads what earlier ones left: the merge needs the resolved links and the use
    // counts from controlRecords, and termClocks needs the control records to exist.
    void run(pinlist_struct &table) {
        carriedNumbers();
        indexes();
        pairLinks();
        controlRecords(table);
        mergeAndFanouts(table);
        inputMarks();
        termClocks();
    }

private:
    // The number each PinNode holds after the checks: its placement object's
    // or the register record's that carries it; its own when nothing does.
    void carriedNumbers() {
        // The sum is made in 32 bits, so a last index of 65535 does not wrap to a count of 0.
        const uint32_t count = design_.pins.isEmpty() ? 0 : design_.pins.lastIndex() + 1u;
        numbers_.assign(count, 0);
        carried_.assign(count, false);
        for (uint32_t i = 0; i < count; ++i)
            if (design_.pins.isValid(uint16_t(i)))
                numbers_[i] = design_.pins.at(uint16_t(i)).number;
        // The first carrier of a PinNode settles its number; later ones change nothing, even with
        // another number.
        auto carry = [&](uint16_t pinNode, uint16_t number) {
            if (pinNode < count && !carried_[pinNode]) {
                carried_[pinNode] = true;
                numbers_[pinNode] = number;
            }
        };
        forEachObject(dsgn_, [&](uint16_t, placeObj &p) {
            carry(p.pinNodeIndex(), p.number());
            if (registerRec *r = p.macrocell(); r && r->pairLink() != kNoIndex)
                carry(r->pairLink(), r->number());
            if (registerRec *r = p.inputReg(); r && r->pairLink() != kNoIndex)
                carry(r->pairLink(), r->number());
        });
        // A number that is no pin or node of the device makes the PinNode free.
        for (uint32_t i = 0; i < count; ++i) {
            if (!design_.pins.isValid(uint16_t(i)) || !numbers_[i])
                continue;
            const uint16_t n = numbers_[i];
            const bool pin = isPinNode(design_.pins.at(uint16_t(i)));
            // Pins may run from 1 to pinCount, nodes from the global node's number, firstNode() -
            // 1, to lastNode(). With firstNode() 2 and 129 nodes, that is 1 to 129.
            if (pin ? n > dev_.pinCount() : !(n >= firstNode() - 1 && n <= lastNode()))
                numbers_[i] = 0;
        }
    }
    // The lower limit of 2 keeps the global node's number, one less, at 1 or more, since 0 stands
    // for a free node.
    uint16_t firstNode() const { return dev_.firstNodeNumber() >= 2 ? dev_.firstNodeNumber() : 2; }
    // The last node number: the global node, the macrocells, the input registers.
    uint16_t lastNode() const { return uint16_t(firstNode() - 1 + dbase_.nodeCount() - 1); }

    // Discarded PinNodes get no entry; links to them are resolved by name in linkEntry.
    bool live(uint16_t i) const { return design_.pins.isValid(i) && !(design_.pins.at(i).flags & PinNode::kDiscarded); }

    void indexes() {
        const uint16_t pins = dbase_.pinCount();
        devicePart = uint16_t(dbase_.pinNodeCount() + (firstNode() - 2));
        // The same rule as for other nodes, index = pins + number - 1, with the number firstNode()
        // - 1. For 84 pins and firstNode() 2 the global node is at 84 and node 2 at 85.
        globalNodeIndex = int16_t(pins + firstNode() - 2);
        const uint32_t count = numbers_.size();
        // Free pins and nodes are counted in a pass of their own, because the free nodes can be
        // placed only once the number of free pins is known.
        for (uint32_t i = 0; i < count; ++i) {
            if (!live(uint16_t(i)) || numbers_[i])
                continue;
            isPinNode(design_.pins.at(uint16_t(i))) ? ++freePins : ++freeNodes;
        }
        entries_.clear();
        // The only sizing of the array in a run: references and pointers into it, taken by the
        // later steps, stay valid.
        entries_.resize(size_t(devicePart) + freePins + freeNodes);
        // -1 stays for a PinNode that gets no entry.
        byPinNode_.assign(count, -1);
        // With a device part of 213 and 5 free pins, free pins take 213 to 217 and free nodes
        // start at 218.
        uint16_t nextFreePin = devicePart, nextFreeNode = uint16_t(devicePart + freePins);
        for (uint32_t i = 0; i < count; ++i) {
            if (!live(uint16_t(i)))
                continue;
            const PinNode &p = design_.pins.at(uint16_t(i));
            const bool pin = isPinNode(p);
            const uint16_t n = numbers_[i];
            uint16_t index, cls;
            if (n) {
                index = pin ? uint16_t(n - 1) : uint16_t(pins + n - 1);
                cls = pin ? pininfo_struct::kDevicePin : pininfo_struct::kDeviceNode;
            } else if (pin) {
                index = nextFreePin++;
                cls = pininfo_struct::kFreePin;
            } else {
                index = nextFreeNode++;
                cls = pininfo_struct::kFreeNode;
            }
            // PinNodes with the same number share one entry: both map to it, and the later one's
            // info replaces the earlier one's.
            pinlist_entry &e = entries_[index];
            byPinNode_[i] = int16_t(index);
            // Only the pointer is kept, so the design's name text must outlive the table.
            if (p.name)
                e.name = p.name;
            e.designIndex = int16_t(i);
            e.info = std::make_unique<pininfo_struct>();
            pininfo_struct &info = *e.info;
            info.cls = cls;
            info.polarityCode = p.polarityCode();
            // A group letter beyond the device's blocks was reported and
            // ignored by the checks.
            if (p.block && p.block <= dbase_.blockCount())
                info.fixedBlock = int16_t(p.block - 1);
            if (p.flags & PinNode::kAsync)
                info.flags |= pininfo_struct::kAsyncList;
            if (p.flags & PinNode::kSync)
                info.flags |= pininfo_struct::kSyncList;
        }
    }

    // A link names a PinNode: its own entry; a link to a discarded one, by
    // the first entry of its name.
    int16_t linkEntry(uint16_t link, const pinlist_struct &table) const {
        if (link == kNoIndex || !design_.pins.isValid(link))
            return -1;
        if (link < byPinNode_.size() && byPinNode_[link] != -1)
            return byPinNode_[link];
        // The search goes by index, so a device pin or node of that name wins over a free one.
        const char *name = design_.pins.at(link).name;
        return name ? table.findByName(name) : int16_t(-1);
    }

    // Only collects the raw links of the entries; controlRecords turns them into entry indexes.
    // The info pointers stay good until then, since no later step replaces an info.
    void pairLinks() {
        for (size_t i = 0; i < byPinNode_.size(); ++i) {
            if (byPinNode_[i] == -1)
                continue;
            const PinNode &p = design_.pins.at(uint16_t(i));
            pininfo_struct &info = *entries_[byPinNode_[i]].info;
            links_.push_back({&info, p.nodePair, p.pinPair});
        }
    }

    // A non-null result has its info set, because indexes gives one to every entry it maps;
    // callers rely on this.
    pinlist_entry *entryOfPinNode(uint16_t pinNode) {
        if (pinNode >= byPinNode_.size() || byPinNode_[pinNode] == -1)
            return nullptr;
        return &entries_[byPinNode_[pinNode]];
    }

    // Creates the record on first request and returns the same one afterwards. The entry must have
    // an info.
    static pe_struct &controlOf(pinlist_entry &e) {
        if (!e.info->control)
            e.info->control = std::make_unique<pe_struct>();
        return *e.info->control;
    }

    // Resolves the links, then records the terms of each placement object and counts them as uses.
    // An object with an equation, an output enable and a register with only a clock raises its
    // entry's count by 3.
    void controlRecords(pinlist_struct &table) {
        for (const Link &l : links_) {
            l.info->pairPartner = linkEntry(l.nodePair, table);
            l.info->inputRegister = linkEntry(l.pinPair, table);
        }
        forEachObject(dsgn_, [&](uint16_t, placeObj &p) {
            // Without an entry for its PinNode the whole object is passed over, its registers
            // included.
            pinlist_entry *e = entryOfPinNode(p.pinNodeIndex());
            if (!e)
                return;
            pe_struct &c = controlOf(*e);
            c.kind = 1;
            if (p.primaryTerm() != kTermNone) {
                ++e->useCount;
                c.ref(pe_struct::kEquation) = refOf(p.primaryTerm(), p.primaryPolarity());
            }
            // The XOR term is recorded but not counted as a use.
            if (p.xorTerm() != kTermNone)
                c.ref(pe_struct::kXor) = refOf(p.xorTerm(), p.xorPolarity());
            if (p.oeTerm() != kTermNone) {
                ++e->useCount;
                c.ref(pe_struct::kOutputEnable) = refOf(p.oeTerm(), p.oePolarity());
            }
            if (registerRec *r = p.macrocell()) {
                c.kind = recordKind(r->kind());
                takeRegisterTerms(*e, c, *r);
                // The register's own node gets a copy of the finished record, equation and output
                // enable included, so this must follow takeRegisterTerms. The node's use count is
                // not raised.
                if (r->pairLink() != kNoIndex)
                    if (pinlist_entry *own = entryOfPinNode(r->pairLink()); own && own != e)
                        own->info->control = std::make_unique<pe_struct>(c);
            }
            // An input register's terms go to its own node and are counted there, not on the pin,
            // so the pin's clock, set and reset remain those of its macrocell.
            if (registerRec *r = p.inputReg(); r && r->pairLink() != kNoIndex) {
                if (pinlist_entry *own = entryOfPinNode(r->pairLink()); own && own != e) {
                    pe_struct &ic = controlOf(*own);
                    ic.kind = recordKind(r->kind());
                    takeRegisterTerms(*own, ic, *r);
                }
            }
        });
    }

    // Raises the use count once for each of set, reset and clock that is present; absent ones
    // leave their reference as it was.
    static void takeRegisterTerms(pinlist_entry &e, pe_struct &c, const registerRec &r) {
        if (r.setTerm() != kTermNone) {
            ++e.useCount;
            c.ref(pe_struct::kSet) = refOf(r.setTerm(), r.setPolarity());
        }
        if (r.resetTerm() != kTermNone) {
            ++e.useCount;
            c.ref(pe_struct::kReset) = refOf(r.resetTerm(), r.resetPolarity());
        }
        if (r.clockTerm() != kTermNone) {
            ++e.useCount;
            c.ref(pe_struct::kClock) = refOf(r.clockTerm(), r.clockPolarity());
        }
    }

    // Joins a node to the pin it belongs to by negating the node's use count: a negative count
    // marks an entry that is handled through another one, with the size of the count preserved.
    void mergeAndFanouts(pinlist_struct &) {
        // One place for each macrocell of the device: 8 blocks of 16 give lists of 128.
        const uint16_t fanoutCapacity = uint16_t(dbase_.blockCount() * dbase_.macrocellsPerBlock());
        for (size_t i = 0; i < entries_.size(); ++i) {
            pinlist_entry &e = entries_[i];
            if (!e.info)
                continue;
            pininfo_struct &info = *e.info;
            const bool pin = info.cls == pininfo_struct::kDevicePin || info.cls == pininfo_struct::kFreePin;
            const bool node = info.cls == pininfo_struct::kDeviceNode || info.cls == pininfo_struct::kFreeNode;
            // The input register is handled through its pin; a count of 0 stays 0.
            if (pin && info.inputRegister != -1)
                entries_[info.inputRegister].useCount = int16_t(-entries_[info.inputRegister].useCount);
            // The node is merged only if its partner is in use or has an input register; otherwise
            // both keep their counts. A partner at 0 with an input register takes the node's
            // count: 0 and 3 become 3 and -3, while 2 and 3 become 2 and -3.
            if (node && info.pairPartner != -1) {
                pinlist_entry &p = entries_[info.pairPartner];
                if (p.info && (p.useCount > 0 || p.info->inputRegister != -1)) {
                    if (p.useCount == 0)
                        p.useCount = e.useCount;
                    e.useCount = int16_t(-e.useCount);
                    // The link is made to point back, so the node can be found from its partner as
                    // well.
                    p.info->pairPartner = int16_t(i);
                }
            }
            // An entry named NC gets no list, and addFanout then accepts units for it without
            // storing them.
            if (!(e.name && equalsNoCase(e.name, "NC")))
                info.fanout = std::make_unique<nam_list>(fanoutCapacity);
        }
    }

    // Marks the entry that the reference names, not its merged partner; references to PinNodes
    // without an entry or a name leave no mark.
    void inputMarks() {
        forEachValid(dsgn_.inpRefList, [&](uint16_t, inpRef &ref) {
            if (ref.pinNodeIndex == kNoIndex)
                return;
            pinlist_entry *e = entryOfPinNode(ref.pinNodeIndex);
            if (!e || !e->name)
                return;
            e->info->usedAsInput = 1;
            // Clock class 1 adds the second mark to the first, so such an entry counts as an
            // ordinary input too.
            if (ref.clockClass() == 1)
                e->info->usedAsGlobalClock = 1;
        });
    }

    // Marks only the entry of the object itself; the copy that controlRecords made for a
    // register's own node does not take the mark over.
    void termClocks() {
        forEachObject(dsgn_, [&](uint16_t, placeObj &p) {
            pinlist_entry *e = entryOfPinNode(p.pinNodeIndex());
            if (e && e->info->control && dsgn_.macrocellClockKind(p) == 2)
                e->info->control->nonGlobalClock = 1;
        });
    }

    // Holds PinNode indexes, not entry indexes, until controlRecords resolves them; info is owned
    // by the entry.
    struct Link {
        pininfo_struct *info;
        uint16_t nodePair, pinPair;
    };

    logicalDsgn &dsgn_;
    PLAdsgn &design_;
    const device &dev_;
    const device_dbase &dbase_;
    std::vector<pinlist_entry> &entries_;
    std::vector<int16_t> &byPinNode_;
    // Indexed by PinNode; 0 means free, whether it had no number or one the device lacks.
    std::vector<uint16_t> numbers_;
    std::vector<bool> carried_;
    std::vector<Link> links_;
};

} // namespace

// Can be called again: the builder empties the entries and resets the index map before filling
// them.
void pinlist_struct::build(logicalDsgn &design, const device_dbase &dbase) {
    PinTableBuilder builder(design, dbase, entries_, byPinNode_);
    builder.run(*this);
    freePins_ = builder.freePins;
    freeNodes_ = builder.freeNodes;
    devicePart_ = builder.devicePart;
    globalNodeIndex_ = builder.globalNodeIndex;
}

// The bounds check here serves the other lookups by index, so a link of -1 can be passed to them
// untested.
const pinlist_entry *pinlist_struct::entry(int16_t index) const {
    return index >= 0 && size_t(index) < entries_.size() ? &entries_[index] : nullptr;
}
pinlist_entry *pinlist_struct::entry(int16_t index) {
    return index >= 0 && size_t(index) < entries_.size() ? &entries_[index] : nullptr;
}
// Null also for a device position that no PinNode of the design occupies.
const pininfo_struct *pinlist_struct::info(int16_t index) const {
    const pinlist_entry *e = entry(index);
    return e ? e->info.get() : nullptr;
}
const char *pinlist_struct::name(int16_t index) const {
    const pinlist_entry *e = entry(index);
    return e ? e->name : nullptr;
}
// A negative count belongs to an entry merged into a pin, so test for above 0, not for nonzero, to
// find entries that stand for themselves.
int16_t pinlist_struct::useCount(int16_t index) const {
    const pinlist_entry *e = entry(index);
    return e && e->info ? e->useCount : int16_t(0);
}
void pinlist_struct::setUseCount(int16_t index, int16_t count) {
    if (pinlist_entry *e = entry(index))
        e->useCount = count;
}
int16_t pinlist_struct::designIndex(int16_t index) const {
    const pinlist_entry *e = entry(index);
    return e && e->info ? e->designIndex : int16_t(-1);
}
int16_t pinlist_struct::pairPartner(int16_t index) const {
    const pininfo_struct *i = info(index);
    return i ? i->pairPartner : int16_t(-1);
}
int16_t pinlist_struct::inputRegisterLink(int16_t index) const {
    const pininfo_struct *i = info(index);
    return i ? i->inputRegister : int16_t(-1);
}
// Blocks count from 0 here but from 1 in the PinNode: a stored 3 there is 2 here. -1 means no
// preplacement.
int16_t pinlist_struct::fixedBlock(int16_t index) const {
    const pininfo_struct *i = info(index);
    return i ? i->fixedBlock : int16_t(-1);
}
// 0 is the answer for an entry without info, so it must differ from the device classes tested in
// isDevicePinOrNode.
uint16_t pinlist_struct::entryClass(int16_t index) const {
    const pininfo_struct *i = info(index);
    return i ? i->cls : uint16_t(0);
}
bool pinlist_struct::isDevicePinOrNode(int16_t index) const {
    const uint16_t c = entryClass(index);
    return c == pininfo_struct::kDevicePin || c == pininfo_struct::kDeviceNode;
}
bool pinlist_struct::usedAsInput(int16_t index) const {
    const pininfo_struct *i = info(index);
    return i && i->usedAsInput;
}
bool pinlist_struct::usedAsGlobalClock(int16_t index) const {
    const pininfo_struct *i = info(index);
    return i && i->usedAsGlobalClock;
}
pe_struct *pinlist_struct::control(int16_t index) {
    pinlist_entry *e = entry(index);
    return e && e->info ? e->info->control.get() : nullptr;
}
const pe_struct *pinlist_struct::control(int16_t index) const {
    const pininfo_struct *i = info(index);
    return i ? i->control.get() : nullptr;
}
// -1 when the entry has no control record.
int16_t pinlist_struct::controlTerm(int16_t index, pe_struct::Ref r) const {
    const pe_struct *c = control(index);
    return c ? c->ref(r).term : int16_t(-1);
}
uint16_t pinlist_struct::fanoutCount(int16_t index) const {
    const pininfo_struct *i = info(index);
    return i && i->fanout ? i->fanout->count() : uint16_t(0);
}

// Ignores case and returns the lowest matching index, or -1 for null text or no match.
int16_t pinlist_struct::findByName(const char *text) const {
    if (!text)
        return -1;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name && equalsNoCase(entries_[i].name, text))
            return int16_t(i);
    return -1;
}

// Searches named entries only; indexOfPinNode reads the map directly and finds unnamed ones too.
int16_t pinlist_struct::findByDesignIndex(int16_t designIndex) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name && entries_[i].designIndex == designIndex)
            return int16_t(i);
    return -1;
}

int16_t pinlist_struct::indexOfPinNode(uint16_t pinNode) const {
    return pinNode < byPinNode_.size() ? byPinNode_[pinNode] : int16_t(-1);
}

// A unit is listed once however often it is added. False means that the list refused a new unit;
// an entry without a list returns true, as there is nothing to record.
bool pinlist_struct::addFanout(int16_t index, int16_t unit) {
    pinlist_entry *e = entry(index);
    if (!e || !e->info || !e->info->fanout)
        return true;
    nam_list &list = *e->info->fanout;
    return list.contains(unit) || list.append(unit) >= 0;
}

// The number shown is index + 1: a device pin's own number, and for device node n the pin count
// plus n. Names are appended outside the fixed buffer, so long ones are not cut.
void pinlist_struct::dumpFanouts(std::string &out) const {
    char line[64];
    for (size_t i = 0; i < entries_.size(); ++i) {
        const pininfo_struct *inf = entries_[i].info.get();
        if (!inf || !inf->fanout)
            continue;
        std::snprintf(line, sizeof line, "no:%d ", int(i + 1));
        out += line;
        out += entries_[i].name ? entries_[i].name : "";
        std::snprintf(line, sizeof line, "  :%d\n", int(inf->fanout->count()));
        out += line;
    }
}

} // namespace vosk
