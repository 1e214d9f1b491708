// The engine's signal records: field access by code, the fan-out queries, the
// candidate cursor and the two text writers (fan-out row and debug dump).

#include "fitter/placeroute/records/signal_records.h"

#include <cstring>

#include "platform/format.h"

namespace vosk {

namespace {

// The texts of one signal type: for the fan-out row, the report and the debug dump.
struct TypeNames {
    const char *shortName;
    const char *reportName;
    const char *dumpName;
};

// The type code is the index into this table, so the rows must keep the order of the type
// constants. Code 10 has no report name.
constexpr TypeNames kTypeNames[] = {
    {"OUT", "OUT_SIG", " OUT"},     {"INP", "INPUT_SIG", " INP"}, {"CLK", "CLOCK_SIG", " CLK"},
    {"NOD", "INTR_SIG", " INT"},    {"-+-", "NOT_LOGIC", " GVC"}, {" IO", "IO_SIG", "  IO"},
    {"IOn", "IO_NDfdbk", "IOnd"},   {"IOp", "IO_PNfdbk", "IOpn"}, {"Rin", "R_INP_SIG", "Rinp"},
    {"Cin", "CLK_INP_SIG", " CKI"}, {"in2", nullptr, "IN2x"},
};
constexpr int kTypeCount = sizeof kTypeNames / sizeof kTypeNames[0];

bool knownType(int code) {
    return code >= 0 && code < kTypeCount;
}

// Block -1 means no block and prints '+'; any other block outside the count prints '?'. Block 2 of
// 4 gives 'C'.
char blockLetter(int block, int blockCount) {
    if (block == -1)
        return '+';
    if (block < 0 || block >= blockCount)
        return '?';
    return static_cast<char>('A' + block);
}

} // namespace

// The caller goes on with 0 in place of the element outside the array.
int16_t Int_Array::outOfRange(int index, const char *tag) const {
    reporter_->rangeCheck(true, index, 0, count(), ENGINE_ERROR, tag);
    return 0;
}

// The former array is destroyed here, so a pointer to it must not be kept across this call.
void Cnd_List::set(std::vector<int16_t> values) {
    list_ = std::make_unique<Int_Array>(*reporter_);
    list_->set(std::move(values));
    cursor_ = 0;
}

// Only mode 1 moves the cursor; any other mode reads the same value again on the next call. With
// the list 4, 9, mode 1 gives 4 and mode 2 then gives 9 each time. At the end the value is left
// untouched.
bool Cnd_List::next(int16_t &value, int mode) {
    if (!list_ || cursor_ >= list_->count())
        return false;
    value = list_->GET_ELEMENT(cursor_);
    if (mode == 1)
        ++cursor_;
    return true;
}

// The next link is read before its owner is deleted. The caller's head ends null, so a repeated
// call does nothing.
void freeNodeLinks(EqNode *&head) {
    while (head != nullptr) {
        EqNode *next = head->next;
        delete head;
        head = next;
    }
}

// The chain owns its signals, and each may stand in it only once: clearing the pointer protects
// this link, not a second link to the same record.
void freeSignalChain(EqNode *&head) {
    for (EqNode *link = head; link != nullptr; link = link->next) {
        delete link->signal;
        link->signal = nullptr;
    }
    freeNodeLinks(head);
}

EqSignal::EqSignal(EngineReporter &reporter) : candidates(reporter), reporter_(&reporter) {}

// Takes the same codes as getField but accepts fewer: number and block, for example, can be read
// by code but not set. An unknown code is reported and changes nothing.
void EqSignal::setField(int code, int value) {
    const auto v = static_cast<int16_t>(value);
    switch (code) {
    case 0:
        type = v;
        return;
    case 3:
        pin = v;
        return;
    case 4:
        node = v;
        return;
    case 8:
        curNode = v;
        return;
    case 9:
        pinSlot = v;
        return;
    case 10:
        imxSlot = v;
        return;
    // Sizes both fan-out arrays to one zeroed word per block. A value of 0 or less leaves them
    // empty, which the fan-out queries treat as never allocated.
    case 15: {
        const size_t words = value > 0 ? static_cast<size_t>(value) : 0;
        fanoutBlocks.assign(words, 0);
        fanoutMarks.assign(words, 0);
        return;
    }
    default:
        reporter().engineMessagef(ENGINE_ERROR, "Setfld[%d=%d][%s]", code, value, nameText());
    }
}

int16_t EqSignal::getField(int code) {
    switch (code) {
    case 0:
        return type;
    case 1:
        return number;
    case 2:
        return block;
    case 3:
        return pin;
    case 4:
        return node;
    case 5:
        return fanoutCount;
    case 6:
        return ptCount;
    case 7:
        return xorFlag;
    case 8:
        return curNode;
    case 9:
        return pinSlot;
    case 10:
        return imxSlot;
    case 11:
        // An unexpected style is reported but still returned as it stands.
        if (blockStyle != 20 && blockStyle != 21)
            reporter().engineMessagef(ENGINE_ERROR, "STY[%s:%d]", nameText(), blockStyle);
        return blockStyle;
    // A fixed pin wins over the current position: pin 12 with curNode 7 gives 12, pin -1 gives 7.
    // Code 13 does the same with the fixed node.
    case 12:
        return pin != -1 ? pin : curNode;
    case 13:
        return node != -1 ? node : curNode;
    case 14:
        return pairNumber;
    // The answer for a pin-only type is -1, not 1 as in the yes/no codes below.
    case 16:
        return isPinOnlyType(type) ? -1 : 0;
    case 17:
        return isRoutedType(type) ? 1 : 0;
    case 19:
        return regPartner != nullptr ? 1 : 0;
    case 20:
        return pin != -1 || node != -1 ? 1 : 0;
    default:
        reporter().engineMessage(ENGINE_ERROR, "SIG_INFO");
        return -1;
    }
}

// The stored word for the block. A block outside the array is reported and
// reads as no fan-out; an array never allocated is the caller's to report.
bool EqSignal::fanoutWord(const std::vector<int16_t> &words, int block, int16_t &value) const {
    value = 0;
    if (words.empty())
        return false;
    if (reporter().rangeCheck(true, block, 0, static_cast<int>(words.size()), ENGINE_ERROR, "FOblk"))
        return true;
    value = words[static_cast<size_t>(block)];
    return true;
}

// An IO_SIG record also feeds a block when either of its partners does: with its own word 0 and
// the register partner's word 1, the result is 1. Other types answer from their own array alone.
int16_t EqSignal::feedsBlock(int code, int block, int /*blockCount*/) {
    if (code != 18) {
        reporter().engineMessage(ENGINE_ERROR, "SIG_INFO2");
        return 0;
    }
    int16_t word = 0;
    // After this report the word is still 0, so the partners of an IO_SIG record are still asked.
    if (!fanoutWord(fanoutBlocks, block, word))
        reporter().engineMessage(ENGINE_ERROR, "FNULL");
    if (word == 1)
        return 1;
    if (type != IO_SIG)
        return 0;
    const EqSignal *partners[2] = {partner, regPartner};
    const char *tags[2] = {"F0NULL", "F1NULL"};
    for (int k = 0; k < 2; ++k) {
        if (partners[k] == nullptr)
            continue;
        if (!partners[k]->fanoutWord(partners[k]->fanoutBlocks, block, word))
            reporter().engineMessage(ENGINE_ERROR, tags[k]);
        else if (word == 1)
            return 1;
    }
    return 0;
}

EqSignal *EqSignal::pair(int k) {
    if (k == 0)
        return partner;
    if (k == 1)
        return regPartner;
    reporter().engineMessage(ENGINE_ERROR, "NoPG");
    return nullptr;
}

// Gives 1 when the record is stored, 0 when the slot is already taken and keeps its record, and -1
// for a bad slot number. The link is one-way; the other record is not changed.
int16_t EqSignal::setPair(int k, EqSignal *record) {
    EqSignal **slot = k == 0 ? &partner : k == 1 ? &regPartner : nullptr;
    if (slot == nullptr) {
        reporter().engineMessage(ENGINE_ERROR, "APn");
        return -1;
    }
    if (*slot != nullptr)
        return 0;
    *slot = record;
    return 1;
}

// Reads this record's own word without asking its partners, unlike feedsBlock. A missing array or
// a block out of range gives 0, and a stored word other than 0 or 1 gives -1.
int16_t EqSignal::fanoutItem(int block) {
    int16_t word = 0;
    if (!fanoutWord(fanoutBlocks, block, word)) {
        reporter().engineMessage(ENGINE_ERROR, "?FO");
        return 0;
    }
    if (word != 0 && word != 1) {
        reporter().engineMessagef(ENGINE_ERROR, "?Fitem[%s:%d:%d]", nameText(), block, word);
        return -1;
    }
    return word;
}

// Mode 2 only looks ahead and leaves curNode alone. The other modes clear curNode first, so an
// exhausted list leaves the signal without a position.
bool EqSignal::nextCandidate(int16_t &value, int mode) {
    if (mode == 2)
        return candidates.next(value, 2);
    curNode = -1;
    if (!candidates.next(value, mode))
        return false;
    curNode = value;
    return true;
}

const Int_Array *EqSignal::candidateList(int16_t &cursor) const {
    const Int_Array *list = candidates.contents(cursor);
    // Without a list the cursor is forced to -1, which tells the caller that no position is valid.
    if (list == nullptr)
        cursor = -1;
    return list;
}

void EqSignal::setCandidates(std::vector<int16_t> values) {
    candidates.set(std::move(values));
    candidates.rewind();
}

// A null on either side matches nothing, not even another null, and keeps strcmp from reading it.
bool EqSignal::hasName(const char *text) const {
    return name != nullptr && text != nullptr && std::strcmp(name, text) == 0;
}

const char *EqSignal::typeName(int code) {
    return knownType(code) ? kTypeNames[code].shortName : "???";
}

const char *EqSignal::reportTypeName(int code) {
    // The null test is needed for code 10, which is a known type without a report name.
    return knownType(code) && kTypeNames[code].reportName != nullptr ? kTypeNames[code].reportName : "UNKNOWN";
}

// Errors found on the way are reported, but the row is still written in full so that the table
// keeps its shape.
void EqSignal::writeFanoutRow(std::string &out, int blockCount, int pinNumber, int index, const ReportSeparators &sep) {
    if (fanoutBlocks.empty())
        reporter().engineMessagef(ENGINE_ERROR, "?fanoutval[%s]", nameText());
    if (block != -1 && (block < 0 || block >= blockCount))
        reporter().engineMessagef(ENGINE_ERROR, "SFO[%s:%d]", nameText(), block);
    appendFormat(out, "\n%3d%c%14s%c%c%c%3s%c", index, sep.first, nameText(), sep.first, blockLetter(block, blockCount),
                 sep.first, typeName(type), sep.second);
    // An INTR_SIG record has no pin to show. For the others pin numbers start at 1, so 0 or less
    // prints as unknown.
    if (type == INTR_SIG)
        appendFormat(out, "%4s", "N/A");
    else if (pinNumber < 1)
        appendFormat(out, "%4s", " ? ");
    else
        appendFormat(out, "%4d", pinNumber);
    appendFormat(out, "%c=>", sep.first);
    for (int b = 0; b < blockCount; ++b) {
        // A block beyond the array counts as not fed, which keeps one column for every block of
        // the device.
        const int16_t word = static_cast<size_t>(b) < fanoutBlocks.size() ? fanoutBlocks[static_cast<size_t>(b)] : 0;
        if (word != 0 && word != 1)
            reporter().engineMessage(ENGINE_ERROR, "Fan?");
        if (word != 1) {
            out += " .";
            continue;
        }
        // Each block takes two characters. Block 2 prints "~C" when its mark is 1, " C" when it is
        // fed without a mark, and " ." when it is not fed.
        const bool marked = static_cast<size_t>(b) < fanoutMarks.size() && fanoutMarks[static_cast<size_t>(b)] == 1;
        out += marked ? '~' : ' ';
        out += static_cast<char>('A' + b);
    }
    if (partner == nullptr && regPartner == nullptr)
        return;
    out += " => Paired w/: ";
    for (const EqSignal *p : {partner, regPartner})
        if (p != nullptr)
            appendFormat(out, "[%14s]", p->nameText());
}

void EqSignal::dump(std::string &out) {
    const char *typeText = " ???";
    if (knownType(type))
        typeText = kTypeNames[type].dumpName;
    else
        reporter().engineMessage(ENGINE_ERROR, "EqSigType");
    // The fixed count of 16 limits the letters to A through P; a higher block prints '?'.
    appendFormat(out, "\n[%3d] [%14s]%s blk [%c]", number, nameText(), typeText, blockLetter(block, 16));
    if (pin == -1)
        out += " IOp[ - ]";
    else
        appendFormat(out, " IOp[%d]", pin);
    if (node == -1)
        out += " nd[ - ]";
    else
        appendFormat(out, " nd[%d]", node);
    appendFormat(out, " FanOut<%d> PTs[%d] xor[%d]CurND[%d] Paired with [%d] pair ptr =>", fanoutCount, ptCount,
                 xorFlag, curNode, pairNumber);
    if (partner != nullptr)
        appendFormat(out, "%4d", partner->number);
    else
        out += " *NULL*";
}

void EqSignal::dumpLine(std::string &out, int blockCount, int dataCollectionCount) const {
    const EqSignal &s = *this;
    const int type = s.type;
    // Type 10 is written as 1, the code of INPUT_SIG.
    appendFormat(out, "\n%4d %10s%3d", s.number, s.nameText(), type == 10 ? 1 : type);
    // The partner's own number is preferred, with the stored pair number as the fallback. Types
    // without a pair column get five blanks so that later columns stay aligned.
    if (type == INPUT_SIG || type == INTR_SIG || (type >= IO_SIG && type <= R_INP_SIG) || type == 10)
        appendFormat(out, "%5d", s.partner != nullptr ? s.partner->number : s.pairNumber);
    else
        out += "     ";
    appendFormat(out, "%5d%3d", s.block, s.fanoutCount);
    // Each block takes three characters, fed or not, so a block number always stands in the same
    // column.
    for (int k = 0; k < blockCount; ++k) {
        const bool feeds =
            static_cast<size_t>(k) < s.fanoutBlocks.size() && s.fanoutBlocks[static_cast<size_t>(k)] == 1;
        if (feeds)
            appendFormat(out, "%3d", k);
        else
            out += "   ";
    }
    appendFormat(out, "%4d%4d", s.pin, s.node);
    // Pin-only types and type 10 end their line before these columns. Negative counts are written
    // as 0, so a ptCount of -1 prints as 0.
    if (!isPinOnlyType(type) && type != 10) {
        appendFormat(out, "%4d%4d%4d", s.ptCount < 0 ? 0 : s.ptCount, s.xorFlag < 0 ? 0 : s.xorFlag, s.blockStyle);
        if (dataCollectionCount > 0)
            appendFormat(out, "%4d", s.oeKey);
    }
}

} // namespace vosk
