/*
 * Resolves indexes and numbers for the normalization checks. A missing design, an invalid index or
 * a number without a block comes back as null, '?' or 0, so callers test the result instead of
 * checking first.
 */
#include "fitter/core/norm_checks/check_support.h"

#include <cstdio>

#include "fitter/core/messages/msgsys.h"

namespace vosk::normchecks {

void heading(const char *text) {
    std::fflush(nullptr);
    msgSys().logText(text);
}

PinNode *pinNodeAt(logicalDsgn &design, uint16_t index) {
    if (!design.design || index == kNoIndex || !design.design->pins.isValid(index))
        return nullptr;
    return &design.design->pins.at(index);
}

char blockLetter(uint16_t block) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOP";
    return block >= 1 && block <= 16 ? kLetters[block - 1] : '?';
}

uint16_t nodeBlock(const device &dev, uint16_t node) {
    // The device counts blocks from 0; adding 1 keeps 0 free for "no block".
    if (dev.isMacrocellNode(node))
        return uint16_t(dev.blockOfNode(node) + 1);
    if (dev.hasInputRegisters() && dev.isInputRegisterNode(node))
        return uint16_t(dev.blockOfInputRegister(node) + 1);
    return 0;
}

} // namespace vosk::normchecks
