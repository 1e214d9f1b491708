// The fuse-map assembly: block by block the block-wide settings, then each
// placement object of the block (pin feedback, input register, output
// enable, and for a macrocell its defaults, controls, clock, polarity, XOR
// term and one-row term), then the remaining terms into the clusters, the
// free outputs' routing and the block's finishing fuses. The JEDEC file
// follows when no error was counted.

#include <cstdio>

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/output/assembly/asm_fuse_form.h"
#include "fitter/output/fuse_map/fuse_map_step.h"
#include "fitter/output/jedec/jedec_writer.h"

namespace vosk {

// Sets the fuses of a design block by block through one form object, whose current block, object,
// register and cell fields carry the state from step to step. The block-wide settings come first,
// then assembleObject handles each listed object and marks the pins and cells it takes. Only then
// can the remaining terms be allocated and free outputs routed, since the routing reads those
// marks. Problems are reported as messages while the work goes on, and the error count at the end
// decides about the JEDEC file.
void routeFreeOutputs(asm_fuse_form &form, FitQueries &queries) {
    const device &dev = form.dev();
    const uint16_t cells = dev.macrocellsPerBlock();
    std::vector<int16_t> freePositions(cells, -1), useMarks(cells, -1), result(cells, -1);
    size_t n = 0;
    for (uint16_t p = 0; p < dev.ioPinsPerBlock() && n < cells; ++p)
        if (form.cell(form.curBlock, p).pinUse != 2)
            freePositions[n++] = int16_t(p);
    for (uint16_t i = 0; i < cells; ++i)
        form.freePositions[i] = uint16_t(freePositions[i]);
    // The form's copy of the list is already refreshed at this point, even when no position is
    // free.
    if (n == 0)
        return;
    // Only cells that drive a pin are marked. A cell used without a pin (cellUse 1) keeps -1 and
    // stays open to the routing.
    for (uint16_t j = 0; j < cells; ++j)
        if (form.cell(form.curBlock, j).cellUse == 2)
            useMarks[j] = 1;
    const int16_t routed = queries.routeOutputs(form.curBlock, freePositions, useMarks, result);
    for (uint16_t i = 0; i < cells; ++i) {
        form.routedCells[i] = uint16_t(useMarks[i]);
        // The query may change the size of result, so entries past its end are stored as 0xFFFF.
        form.routeResult[i] = uint16_t(i < result.size() ? result[i] : -1);
    }
    if (routed == 0) {
        msgSys().msg(4547).putChar(char('A' + form.curBlock)).apply(endMsg);
        return;
    }
    // result[k] is the macrocell chosen for position freePositions[k]; a negative entry sets no
    // route.
    for (size_t k = 0; k < n && k < result.size(); ++k)
        if (result[k] >= 0)
            form.setOutputRoute(form.curBlock, uint16_t(result[k]), uint16_t(freePositions[k]));
}

namespace {

// The range is tested before the device is asked.
bool isIoPin(const device &dev, uint16_t n) {
    return n != 0 && n <= dev.pinCount() && dev.isIoPin(n);
}

// The steps of one placement object of the block list.
void assembleObject(asm_fuse_form &f, const device &dev) {
    placeObj &p = *f.curObject;
    if (p.number() == 0) {
        msgSys().msg(4522).apply(endMsg);
        return;
    }
    f.setPinFeedback();
    f.setInputRegister();
    f.setOutputEnable();
    if (f.userCodeBits)
        f.bsdlRecordPin();
    f.curRegister = p.macrocell();
    registerRec *reg = f.curRegister;
    if (reg && p.primaryTerm() != kTermNone) {
        if (p.kind() != 9 && reg->number() == 0) {
            // Left in the list, its terms would go to the cell of node 0.
            msgSys().msg(4523).apply(endMsg);
            f.removeBlockObject(f.curIndex);
            return;
        }
        // An object of kind 9 carries the macrocell node as its own number; for others the
        // register has it.
        const uint16_t node = p.kind() == 9 ? p.number() : reg->number();
        if (!dev.isMacrocellNode(node)) {
            internalError();
            return;
        }
        // The cell must be set before the steps below, which work on the form's current cell.
        f.curCell = dev.cellInBlock(node);
        f.cellDefaults(1);
        f.checkIndividualControl();
        f.setNodeFeedback();
        f.setRegisterKind(f.curBlock, f.curCell, reg->kind());
        f.linkCellToPin();
        f.chooseCellClock();
        f.chooseSetResetPolarity();
        f.setXorTerm();
        f.placeSingleTerm();
        // The object stays in the block list, as the cluster allocation after the loop still needs
        // its terms.
        return;
    }
    if (p.primaryTerm() == kTermNone && isIoPin(dev, p.number())) {
        CellState &position = f.cell(f.curBlock, dev.ioPinPosition(p.number()));
        if (position.pinUse != 0)
            msgSys().msg(4536).putUnsigned(p.number()).apply(endMsg);
        // A position marked 1 still counts as free in routeFreeOutputs, which excludes only driven
        // ones.
        position.pinUse = 1;
    }
    // A register without a primary term only reserves its macrocell; a cell already in use gives
    // message 4537.
    if (reg) {
        const uint16_t n = reg->number();
        if (n == 0) {
            msgSys().msg(4554).apply(endMsg);
        } else if (dev.isNodeNumber(n) && dev.isMacrocellNode(n)) {
            CellState &c = f.cell(f.curBlock, dev.cellInBlock(n));
            if (c.cellUse != 0)
                msgSys().msg(4537).putUnsigned(n).apply(endMsg);
            c.cellUse = 1;
        }
    }
    // Nothing is left to allocate for this object, so it leaves the list.
    f.removeBlockObject(f.curIndex);
}

} // namespace

bool assembleFuseMap(asm_fuse_form &f, logicalDsgn &design, RoutingTable &table, FitQueries &queries,
                     const std::string &banner) {
    std::fflush(nullptr);
    msgSys().msg(4535).apply(endMsg);
    f.design = &design;
    f.literalIter.design = &design;
    const device &dev = f.dev();
    for (uint16_t b = 0; b < dev.blockCount(); ++b) {
        f.curBlock = b;
        // These tables describe one block only, and entries of the previous block would make rows
        // look taken.
        std::fill(f.rowTermB.begin(), f.rowTermB.end(), fuse_form::kNone);
        std::fill(f.reportedClockPins.begin(), f.reportedClockPins.end(), 0);
        std::fill(f.ioFeedback.begin(), f.ioFeedback.end(), 0);
        BlockRouting *routing = b < table.blocks.size() ? &table.blocks[b] : nullptr;
        f.curMcTable = routing ? &routing->mcTable : nullptr;
        f.curInputs = routing ? routing->inputs.get() : nullptr;
        f.curClockUse = routing ? routing->clockRecord : nullptr;
        f.setSwitchMatrix();
        f.setClusterSteering();
        f.setBlockClockFuses();
        f.setSharedControls();
        f.collectBlockObjects();
        if (f.listCount && !f.blockObjects.isEmpty()) {
            const uint16_t last = f.blockObjects.lastIndex();
            // The counter is wider than last because a 16-bit one would wrap and never end the
            // loop at last = 0xFFFF. Objects removed on the way are skipped by the isValid test.
            for (uint32_t i = 0; i <= last; ++i) {
                if (!f.blockObjects.isValid(uint16_t(i)))
                    continue;
                f.curIndex = uint16_t(i);
                f.curObject = f.blockObject(f.curIndex);
                if (f.curObject)
                    assembleObject(f, dev);
            }
        }
        if (f.listCount) {
            f.allocateClusterTerms();
            routeFreeOutputs(f, queries);
        }
        f.finishBlock();
    }
    // Tested after the last block, so one run reports the errors of all blocks.
    if (msgSys().errorCount() != 0) {
        removeJedecFiles(f);
        msgSys().msg(4531).apply(endMsg);
        return false;
    }
    return writeJedecFile(f, banner);
}

bool assembleFuseMap(asm_fuse_form &f, logicalDsgn &design, RoutingTable &table, PlaceRouteEngine &engine,
                     const std::string &banner) {
    EngineQueries queries(engine, design.partition);
    return assembleFuseMap(f, design, table, queries, banner);
}

} // namespace vosk
