// The debug dump "part.pla": every block with its fan-in list and its
// members. It sorts copies of the member lists; the partition is not
// changed. Written whole in the work directory, lines ending in CR LF.
#include <cstdio>
#include <string>

#include "fitter/core/design/pla_design.h"
#include "fitter/partition/partition.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk {

// Defined in list_overflow.cpp without a shared header, so both signatures must change together or
// the link fails.
std::string nameLines(const pinlist_struct &table, const std::vector<int16_t> &items);

void partition_struct::writePartPla() const {
    if (!parsed || parsed->options.debugLevel == 0 || !signals || !pinTable)
        return;
    const pinlist_struct &t = *pinTable;
    // A null name becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    auto nameOf = [&](int16_t e) { return t.name(e) ? t.name(e) : ""; };
    std::string out;
    char buf[160];
    const char *device = parsed->header(PLAdsgn::kDeviceName);
    std::snprintf(buf, sizeof buf, "H %s %d %d %d %d\n", device ? device : "", int(dbase->pinCount()),
                  int(dbase->nodeCount()), int(t.freePins()), int(t.freePins()));
    out += buf;
    std::snprintf(buf, sizeof buf, "D %d\n", int(signals->count()));
    out += buf;
    for (uint16_t i = 0; i < blocks.size(); ++i) {
        const block_835_struct &b = blocks[i];
        memberList members = b.members;
        members.sortByPinThenNode();
        // The I/O and cluster figures are the device's number per block less the block's current
        // limit: 16 clusters with a limit of 10 print 6.
        std::snprintf(buf, sizeof buf, "\nB block #%d (%c);  I: %d,   I/O: %d,  cluster#: %d\n", int(i), 'A' + i,
                      int(b.faninList.count()), int(dbase->ioPinsPerBlock()) - b.maxIoPin,
                      int(dbase->clustersPerBlock()) - b.maxCluster);
        out += buf;
        out += "FANIN list: ";
        // nameLines begins each row of ten with a line break, so the names stand below the
        // heading; an empty list adds just the line end.
        out += nameLines(t, b.faninList.signals());
        for (const memberList::Entry &m : members.entries()) {
            std::snprintf(buf, sizeof buf, "E: %d ", int(m.clusters));
            out += buf;
            if (m.pin != -1)
                out += std::string(", ") + nameOf(m.pin) + " ";
            if (m.node != -1)
                out += std::string(", ") + nameOf(m.node) + " ";
            // The input register is listed, with a star, only for a member that also has a pin.
            if (m.pin != -1 && m.inputRegister != -1)
                out += std::string(", ") + nameOf(m.inputRegister) + " *";
            // Members hold the unit's identity, not its index: sorting the signal table moves
            // units, and positionOf gives the present place.
            const eqnset_struct &u = signals->unit(positionOf(m.unit));
            // The synchronous record takes precedence when a unit has both; with neither the
            // pointer is null, hence the test before singles is read.
            const prdterm_struct *pts = u.syncPts ? u.syncPts.get() : u.asyncPts.get();
            if (pts && pts->singles)
                out += "Xor ";
            if (u.inputOnly())
                out += "Input ";
            out += '\n';
        }
    }
    writeWholeFile(kPartPlaName, withCrLf(out));
}

} // namespace vosk
