// The product-term section. ".p" checks the descriptor and sets up the row
// state; the row tokens form one character stream cut every ".i" + ".o"
// characters into rows; each row becomes a product term with its literals and
// a map of the output columns it feeds; at the end of the file every output
// column's on-set and off-set become product-term sets, equal sets sharing one
// index. Decoding reads at most ".i" input and ".o" output columns, so a
// column list longer than its count can never reach past a row or a map.
// Cost: one pass over the rows per output column.

#include "fitter/core/reader/pla_reader.h"

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/reader/term_store.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vosk {
namespace {

uint16_t listLength(const INDEXlist &list) {
    return static_cast<uint16_t>(list.lastIndex() + 1);
}

// The columns a row decodes: the list lengths, bounded by the declared counts.
uint16_t inputColumnCount(const PLAinput &r) {
    return std::min(listLength(r.design->inputColumns), r.inputCount);
}
uint16_t outputColumnCount(const PLAinput &r) {
    return std::min(listLength(r.design->outputColumns), r.outputCount);
}

// A column list that does not match its count; a longer one is an error, so
// the section does not start.
void checkListLength(uint16_t listed, uint16_t declared, uint16_t message) {
    if (listed == declared)
        return;
    if (listed > declared)
        msgSys().overrideSeverity(SEV_ERROR);
    msgSys().msg(message).putUnsigned(declared).apply(endMsg);
}

// A row count as a message argument, which is 16-bit.
uint16_t messageCount(uint32_t rows) {
    return static_cast<uint16_t>(std::min<uint32_t>(rows, UINT16_MAX));
}

void releaseSection(PLAinput &r) {
    std::string().swap(r.rowBuffer);
    std::vector<uint8_t>().swap(r.usageMap);
    std::vector<uint8_t>().swap(r.outputMaps);
    std::vector<uint16_t>().swap(r.columnLiterals);
    PLAdsgn &d = *r.design;
    if (d.productTerms)
        for (uint16_t t = 0; t < d.productTermCount; ++t)
            d.productTerms[t].outputUse = nullptr;
}

} // namespace

int beginProductTerms(PLAinput &r, uint16_t count) {
    PLAdsgn &d = *r.design;
    if (!(r.directives & PLAinput::kSeenType))
        msgSys().msg(5022).apply(endMsg);
    if (!(r.directives & PLAinput::kSeenInputs))
        msgSys().msg(5018).apply(endMsg);
    else if (!(r.directives & PLAinput::kRefusedInputs))
        checkListLength(listLength(d.inputColumns), r.inputCount, 5016);
    if (!(r.directives & PLAinput::kSeenOutputs))
        msgSys().msg(5020).apply(endMsg);
    else if (!(r.directives & PLAinput::kRefusedOutputs))
        checkListLength(listLength(d.outputColumns), r.outputCount, 5023);
    if (!(r.directives & PLAinput::kSeenIlb))
        msgSys().msg(5017).apply(endMsg);
    if (!(r.directives & PLAinput::kSeenOb))
        msgSys().msg(5019).apply(endMsg);
    d.productTermCount = count;
    if (count == 0)
        msgSys().msg(5015).putUnsigned(0).apply(endMsg);
    if (const uint16_t errors = msgSys().errorCount()) {
        msgSys().overrideSeverity(SEV_PLAIN).msg(5025).putUnsigned(errors).apply(endMsg);
        return 1;
    }
    r.rowLength = static_cast<uint32_t>(r.inputCount) + r.outputCount;
    r.mapWidth = static_cast<uint16_t>((r.outputCount + 3u) / 4u);
    r.rowBuffer.clear();
    r.rowBuffer.reserve(r.rowLength + 1);
    r.rowCount = 0;
    d.productTerms = term_store::productTerms(count);
    r.usageMap.assign(r.mapWidth, 0);
    r.outputMaps.assign(static_cast<size_t>(count) * r.mapWidth, 0);
    for (uint16_t t = 0; t < count && r.mapWidth; ++t)
        d.productTerms[t].outputUse = r.outputMaps.data() + static_cast<size_t>(t) * r.mapWidth;
    r.columnLiterals.resize(inputColumnCount(r));
    for (uint16_t c = 0; c < r.columnLiterals.size(); ++c) {
        const uint16_t signal = d.inputColumns[c];
        const bool inverted = d.signals.at(signal).inputKind() == 2;
        r.columnLiterals[c] = static_cast<uint16_t>((signal & 0x7FFF) | (inverted ? ProductTerm::kComplemented : 0));
    }
    r.sectionStarted = true;
    return 0;
}

int collectRowText(PLAinput &r, const char *text) {
    if (!r.sectionStarted || r.rowLength == 0 || !text)
        return 0;
    int result = 0;
    for (const char *c = text; *c; ++c) {
        r.rowBuffer.push_back(*c);
        if (r.rowBuffer.size() < r.rowLength)
            continue;
        // Every row past the count is refused, not only the first, so no row
        // is decoded beyond the product-term table.
        if (r.rowCount >= r.design->productTermCount) {
            ++r.rowCount;
            msgSys().msg(5024).putUnsigned(messageCount(r.rowCount)).apply(endMsg);
            result = 1;
        } else {
            decodeRow(r);
            ++r.rowCount;
        }
        r.rowBuffer.clear();
    }
    return result;
}

void decodeRow(PLAinput &r) {
    PLAdsgn &d = *r.design;
    ProductTerm &term = d.productTerms[r.rowCount];
    const char *row = r.rowBuffer.data();
    const uint16_t inputs = static_cast<uint16_t>(r.columnLiterals.size());
    const uint16_t outputs = outputColumnCount(r);

    const char *special = static_cast<const char *>(std::memchr(row, '?', inputs));
    if (special) {
        const uint16_t signal = d.inputColumns[static_cast<uint16_t>(special - row)] & 0x7FFF; // its sense stays
        term.literalCount = 2;
        term.literals = term_store::words(2);
        term.literals[0] = signal;
        term.literals[1] = signal | ProductTerm::kComplemented;
    } else {
        term.literalCount = static_cast<uint16_t>(inputs - std::count(row, row + inputs, '-'));
        term.literals = term_store::words(term.literalCount);
        uint16_t n = 0;
        for (uint16_t c = 0; c < inputs; ++c) {
            if (row[c] == '-')
                continue;
            const uint16_t flip = row[c] == '0' ? ProductTerm::kComplemented : 0;
            term.literals[n++] = static_cast<uint16_t>(r.columnLiterals[c] ^ flip);
        }
    }
    for (uint16_t j = 0; j < outputs; ++j) {
        const char ch = row[inputs + j];
        if (ch == '~')
            continue;
        const uint8_t bits = static_cast<uint8_t>((ch == '1' ? 2 : 1) << (2 * (j % 4)));
        term.outputUse[j / 4] |= bits;
        r.usageMap[j / 4] |= bits;
    }
}

int buildTermSets(PLAinput &r) {
    PLAdsgn &d = *r.design;
    if (r.rowCount != d.productTermCount || !r.sectionStarted) {
        msgSys().msg(5024).putUnsigned(messageCount(r.rowCount)).apply(endMsg);
        releaseSection(r);
        return 0;
    }
    uint16_t used = 0;
    for (uint8_t byte : r.usageMap)
        used = static_cast<uint16_t>(used + std::popcount(byte));
    d.setCount = used;
    if (used == 0) {
        releaseSection(r);
        return 0;
    }
    d.sets = term_store::setTable(used);
    if (!r.phaseText)
        msgSys().overrideSeverity(SEV_WARNING).msg(5021).apply(endMsg);
    const uint16_t outputs = outputColumnCount(r);
    const size_t phaseLength = r.phaseText ? std::strlen(r.phaseText) : 0;
    for (uint16_t j = 0; j < outputs; ++j) {
        Signal &s = d.signals.at(d.outputColumns[j]);
        // A digit missing from a short ".phase" leaves the column positive.
        const bool positive = !r.phaseText || j >= phaseLength || r.phaseText[j] == '1';
        s.flags = static_cast<uint8_t>(positive ? s.flags | Signal::kPhase : s.flags & ~Signal::kPhase);
    }

    std::vector<uint16_t> members;
    uint16_t filled = 0;
    for (uint16_t j = 0; j < outputs; ++j) {
        Signal &s = d.signals.at(d.outputColumns[j]);
        for (uint8_t value : {uint8_t{1}, uint8_t{2}}) {
            members.clear();
            for (uint16_t t = 0; t < d.productTermCount; ++t)
                if (((d.productTerms[t].outputUse[j / 4] >> (2 * (j % 4))) & 3u) == value)
                    members.push_back(t);
            uint16_t index = kNoIndex;
            if (!members.empty()) {
                if (filled >= used) {
                    msgSys().msg(5000).apply(endMsg);
                    releaseSection(r);
                    return 1;
                }
                for (uint16_t e = 0; e < filled && index == kNoIndex; ++e)
                    if (d.sets[e][0] == members.size() && std::equal(members.begin(), members.end(), d.sets[e] + 1))
                        index = e;
                if (index != kNoIndex) {
                    d.sets[filled++] = d.sets[index]; // the shared set also takes the next entry
                } else {
                    uint16_t *set = term_store::words(members.size() + 1);
                    set[0] = static_cast<uint16_t>(members.size());
                    std::copy(members.begin(), members.end(), set + 1);
                    d.sets[filled] = set;
                    index = filled++;
                }
            }
            (value == 2 ? s.onSet : s.offSet) = index;
        }
    }
    releaseSection(r);
    return 0;
}

} // namespace vosk
