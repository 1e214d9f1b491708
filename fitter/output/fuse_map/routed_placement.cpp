// Taking over the engine's result: routed numbers, blocks and feedback
// codes go into the normalized design, and the routing table is built from
// the engine's block queries and the partition's clock use.

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/fuse_map/fuse_map_step.h"

namespace vosk {

namespace {

// Copies placement results, obtained through a FitQueries interface, into the design's objects,
// and separately gathers per-block tables of macrocell owners, array inputs and clock use. Both
// jobs exist in two overloads: one works on any FitQueries, the other wraps a PlaceRouteEngine and
// forwards to it. Failed queries and conflicts are reported as messages and the walk goes on with
// the next item, so callers do not learn of them from the return value. Block numbers stored in
// the design count from 1, with 0 for no block, while the tables are indexed from 0.
struct Location {
    int16_t routed = 0, driving = 0, feedback = int16_t(prep_dat::kNoResult);
};

// Looks the symbol up by name; on failure it reports 4539 and returns false, and callers then
// leave at unused.
bool locate(FitQueries &queries, logicalDsgn &design, uint16_t symbol, Location &at) {
    const std::string &name = design.symbolName(symbol);
    if (queries.signalLocation(name, at.routed, at.driving, at.feedback))
        return true;
    msgSys().msg(4539).putString(name).apply(endMsg);
    return false;
}

// Takes the one-based block number: 0 gives '?', 1 gives 'A', 3 gives 'C'.
char blockLetter(uint16_t block) {
    return block == 0 ? '?' : char('A' + block - 1);
}

} // namespace

int applyRoutedPlacement(logicalDsgn &design, const device &dev, FitQueries &queries) {
    const bool is755 = dev.number() == 755;
    forEachObject(design, [&](uint16_t, placeObj &p) {
        Location at;
        if (!locate(queries, design, p.symbol(), at))
            return;
        const uint16_t routed = uint16_t(at.routed), driving = uint16_t(at.driving);
        uint16_t block = 0;
        // The device counts blocks from 0, hence the + 1. A pin number is range-checked before
        // isIoPin sees it, and a pin that is not an I/O pin gets block 0.
        if (p.isPin())
            block = routed != 0 && routed <= dev.pinCount() && dev.isIoPin(routed) ? dev.blockOfIoPin(routed) + 1 : 0;
        else
            block = dev.isMacrocellNode(routed) ? dev.blockOfNode(routed) + 1 : 0;
        if (p.number() == 0) {
            // An object without a number may still carry a block request. With block 2 requested
            // and block 3 routed, a kind above 2 is refused with the letters B and C, and neither
            // the object nor its registers are changed.
            if (p.block() == 0 || p.block() == block || p.kind() <= 2) {
                p.setNumber(routed);
                p.setBlock(block);
            } else {
                msgSys()
                    .msg(4548)
                    .putString(design.symbolName(p.symbol()))
                    .putChar(blockLetter(p.block()))
                    .putChar(blockLetter(block))
                    .apply(endMsg);
                return;
            }
        } else if (p.number() != routed) {
            msgSys().msg(4540).putString(design.symbolName(p.symbol())).apply(endMsg);
            return;
        }
        const uint16_t feedback = uint16_t(at.feedback);
        // For a node on other devices the feedback code goes to its macrocell instead, further
        // down.
        if (is755 || p.isPin())
            p.setResultIndex(feedback);
        registerRec *cell = p.macrocell();
        if (p.isPin()) {
            if (registerRec *in = p.inputReg()) {
                if (!dev.hasInputRegisters()) {
                    internalError();
                } else if (in->number() == 0) {
                    // The input register is looked up under its own symbol but takes the pin's
                    // block, which is why the pin must be settled first.
                    Location own;
                    if (locate(queries, design, in->symbol(), own)) {
                        in->setNumber(uint16_t(own.routed));
                        in->setBlock(p.block());
                    }
                }
            }
            if (cell) {
                // On the 755 a pin's macrocell with a symbol of its own has its own feedback code.
                // If that lookup fails, the number is still taken from the pin's driving value
                // below.
                if (is755 && cell->symbol() > kSymbolNoName) {
                    Location own;
                    if (locate(queries, design, cell->symbol(), own))
                        cell->setResultIndex(uint16_t(own.feedback));
                }
                if (cell->number() == 0) {
                    cell->setNumber(driving);
                    cell->setBlock(p.block());
                } else if (cell->number() != driving) {
                    msgSys().msg(4540).putString(design.symbolName(cell->symbol())).apply(endMsg);
                }
            }
            return;
        }
        // A node that no macrocell drives has nothing more to take over.
        if (driving == 0 || !cell)
            return;
        if (cell->number() == 0) {
            cell->setNumber(driving);
            cell->setBlock(block);
            cell->setResultIndex(feedback);
        } else if (cell->number() != driving) {
            msgSys().msg(4540).putString(design.symbolName(cell->symbol())).apply(endMsg);
        }
    });
    return 0;
}

std::unique_ptr<RoutingTable> collectBlockRouting(logicalDsgn &design, const device &dev, FitQueries &queries) {
    auto table = std::make_unique<RoutingTable>();
    const uint16_t blocks = dev.blockCount(), cells = dev.macrocellsPerBlock();
    table->blocks.resize(blocks);
    // Sized before the query fills it, and not resized afterwards, because each block keeps a
    // pointer to its element.
    table->clockUse.assign(blocks, newBlockClockUse());
    queries.blockClockUse(table->clockUse);
    for (uint16_t b = 0; b < blocks; ++b) {
        BlockRouting &r = table->blocks[b];
        // Starting from kNone means a macrocell whose query fails reads as unowned.
        r.mcTable.assign(cells, fuse_form::kNone);
        for (uint16_t m = 0; m < cells; ++m) {
            int16_t owner = -1;
            if (queries.macrocellSignal(b, m, owner))
                r.mcTable[m] = owner < 0 || owner >= int16_t(fuse_form::kNone) ? fuse_form::kNone : uint16_t(owner);
            else
                msgSys().msg(4541).putUnsigned(b).putUnsigned(m).apply(endMsg);
        }
        r.inputs = std::make_unique<SegArray<array_input>>();
        int16_t count = 0;
        if (!queries.blockArrayInputCount(b, count)) {
            msgSys().msg(4529).apply(endMsg);
            // Discards whatever the failed query may have left in count, so the loop below does
            // not run.
            count = 0;
        }
        for (int16_t k = 0; k < count; ++k) {
            int16_t line = 0, choice = 0, routed = 0, kind = 0, flag = 0;
            if (!queries.blockArrayInput(b, k, line, choice, routed, kind, flag)) {
                // The preset values name no signal: nothing is stored.
                msgSys().msg(4529).apply(endMsg);
                continue;
            }
            const uint16_t object = placeObjOfInput(design, dev, uint16_t(routed), uint16_t(kind));
            // Entries are stored under the query index k, so skipped inputs leave gaps instead of
            // shifting later ones. The masks keep the fields in range: line and choice 0 to 63,
            // kind 0 to 3, flag 0 or 1.
            if (object != fuse_form::kNone)
                (*r.inputs)[uint16_t(k)] = {uint8_t(line & 63), uint8_t(choice & 63), object, uint8_t(kind & 3),
                                            uint8_t(flag & 1)};
        }
        // Points into the table's own clockUse, so the record lives only as long as the table.
        r.clockRecord = &table->clockUse[b];
    }
    return table;
}

int applyRoutedPlacement(logicalDsgn &design, const device &dev, PlaceRouteEngine &engine) {
    EngineQueries queries(engine, design.partition);
    return applyRoutedPlacement(design, dev, queries);
}

std::unique_ptr<RoutingTable> collectBlockRouting(logicalDsgn &design, const device &dev, PlaceRouteEngine &engine) {
    EngineQueries queries(engine, design.partition);
    return collectBlockRouting(design, dev, queries);
}

} // namespace vosk
