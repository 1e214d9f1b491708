// The report for a full fan-in, fan-out or member list: the texts naming the
// signal and the block, the list's contents, the block's fan-in conflict and
// message 8003. The list itself is left as it was.
#include <cstdio>
#include <string>

#include "fitter/core/messages/msgsys.h"
#include "fitter/partition/partition.h"

namespace vosk {

// Names "%s " each, ten a line, each line begun by "\n".
std::string nameLines(const pinlist_struct &table, const std::vector<int16_t> &items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 10 == 0)
            out += '\n';
        const char *name = table.name(items[i]);
        out += name ? name : "";
        out += ' ';
    }
    out += '\n';
    return out;
}

void partition_struct::reportListOverflow(int16_t s, uint16_t capacity, const std::vector<int16_t> *contents) {
    const int16_t c = currentBlock;
    if (contents) {
        const char *name = pinTable ? pinTable->name(s) : nullptr;
        char line[96];
        std::string text = "\nCannot add signal ";
        text += name ? name : "";
        std::snprintf(line, sizeof line, " to fanin list of block %c", blockLetter(c));
        text += line;
        std::snprintf(line, sizeof line, "\n    without exceeding the fanin limit of %d.", int(capacity));
        text += line;
        text += "\nTo obtain a fit, reduce the fanin to the block.\n";
        text += nameLines(*pinTable, *contents);
        msgSys().logText(text);
    }
    if (uint16_t(c) > blockCount)
        reportBadValue(uint16_t(c));
    if (c >= 0 && c < int16_t(blockCount))
        flagBlock(c, 0x010);
    failingSignal = pinTable ? pinTable->designIndex(s) : int16_t(-1);
    msgSys().msg(8003).putChar(blockLetter(c)).apply(endMsg);
}

int16_t partition_struct::appendReported(nam_list &list, int16_t value) {
    const int16_t at = list.append(value);
    if (at < 0)
        reportListOverflow(value, list.capacity(), &list.items());
    return at;
}

} // namespace vosk
