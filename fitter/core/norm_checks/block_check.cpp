// Preplaced blocks are brought into line with the preplaced numbers: a
// number decides its block, a block letter beyond the device is dropped, and
// a global clock that has a block but no pin loses the block.
#include <bitset>
#include <cstdio>

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/check_support.h"
#include "fitter/core/norm_checks/norm_checks.h"

namespace vosk {
namespace {

using namespace normchecks;

// Blocks 1 to 26 correspond to the letters A to Z. The bitset over them gets one extra position so
// that a block number can serve as its index directly.
constexpr uint16_t kLastLetteredBlock = 26;

class BlockCheck {
public:
    explicit BlockCheck(logicalDsgn &design) : design_(design), dev_(*design.targetDevice) {}

    void run() {
        forEachObject(design_, [&](uint16_t, placeObj &p) {
            // This has to come first. A foreign block is already 0 when the number is looked at,
            // so a placed object simply takes its number's block and gets no 5095 for the letter
            // just dropped.
            dropForeignBlock(p);
            alignWithNumber(p);
            if (p.number() == 0 && p.block() != 0 && p.clockClass() == 1) {
                p.setBlock(0);
                msgSys().msg(5079).putString(design_.symbolName(p.symbol())).apply(endMsg);
            }
            if (p.isPin()) {
                alignRegister(p.inputReg(), false);
                alignRegister(p.macrocell(), true);
            }
        });
    }

private:
    void dropForeignBlock(placeObj &p) {
        const uint16_t b = p.block();
        // Block 0 means no block and passes here too.
        if (b <= dev_.blockCount())
            return;
        // Each letter is reported once per run, however many objects carry it. With 4 blocks, two
        // objects on block 5 give a single 5078 with 'E' (64 + 5 = 69), and both lose the block. A
        // block above 26 has no letter and is cleared silently.
        if (b <= kLastLetteredBlock && !reported_.test(b)) {
            reported_.set(b);
            msgSys().msg(5078).putChar(char(64 + b)).apply(endMsg);
        }
        p.setBlock(0);
    }

    static std::string numberText(uint16_t n, const char *what) {
        char text[32];
        std::snprintf(text, sizeof text, "%u (%s)", unsigned(n), what);
        return text;
    }

    void setPinNodeBlock(uint16_t index, uint16_t block) {
        if (PinNode *pinNode = pinNodeAt(design_, index))
            pinNode->block = uint8_t(block);
    }

    void alignWithNumber(placeObj &p) {
        const uint16_t n = p.number();
        if (n == 0)
            return;
        // A pin number leads to a block only when its kind is 3. Other kinds give 0, which below
        // clears a block the object already has. The device counts blocks from 0, hence the + 1.
        const uint16_t d =
            p.isPin() ? (dev_.pinKind(n) == 3 ? uint16_t(dev_.blockOfIoPin(n) + 1) : 0) : nodeBlock(dev_, n);
        const uint16_t b = p.block();
        if (b == 0) {
            if (d != 0)
                p.setBlock(d);
        } else if (d != b) {
            msgSys()
                .msg(5095)
                .putString(design_.symbolName(p.symbol()))
                .putString(numberText(n, p.isPin() ? "Pin" : "Node"))
                .putChar(blockLetter(b))
                .apply(endMsg);
            p.setBlock(d);
            // The parsed record is corrected as well, so that it agrees with the placement object.
            // An index without a record is ignored.
            setPinNodeBlock(p.pinNodeIndex(), d);
        }
    }

    // A register's node number decides its block; the input register's is
    // shown as a number, the macrocell's as a letter.
    void alignRegister(registerRec *reg, bool asLetter) {
        if (!reg || reg->number() == 0)
            return;
        const uint16_t m = reg->number();
        const uint16_t d = nodeBlock(dev_, m);
        // Only a block that was set and disagrees is reported and written back to the parsed
        // record.
        if (reg->block() != 0 && reg->block() != d) {
            MsgSys &msg =
                msgSys().msg(5095).putString(design_.symbolName(reg->symbol())).putString(numberText(m, "Node"));
            if (asLetter)
                msg.putChar(blockLetter(d));
            else
                msg.putUnsigned(d);
            msg.apply(endMsg);
            setPinNodeBlock(reg->pairLink(), d);
        }
        // Reached for each numbered register, so one without a block takes its number's block
        // silently. A number that belongs to no block sets 0.
        reg->setBlock(d);
    }

    logicalDsgn &design_;
    const device &dev_;
    std::bitset<kLastLetteredBlock + 1> reported_; // letters already reported
};

} // namespace

void checkPreplacedBlocks(logicalDsgn &design) {
    heading("Check preplaced blocks\n");
    BlockCheck(design).run();
}

} // namespace vosk
