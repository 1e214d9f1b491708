// The debug dump "eqn.pla": every unit with its pin and nodes, its fan-in
// and its sort keys, then the fan-out count of every pin and node. Written
// whole in the work directory, lines ending in CR LF.
#include <cstdio>
#include <string>

#include "fitter/core/design/pla_design.h"
#include "fitter/partition/partition.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk {

void partition_struct::writeEqnPla() const {
    if (!parsed || parsed->options.debugLevel == 0 || !signals || !pinTable)
        return;
    const pinlist_struct &t = *pinTable;
    std::string out;
    char buf[64];
    auto named = [&](const char *label, int16_t index) {
        std::snprintf(buf, sizeof buf, "%s:%d ", label, int(index));
        out += buf;
        out += t.name(index) ? t.name(index) : "";
        out += ' ';
    };
    for (uint16_t i = 0; i < signals->count(); ++i) {
        const eqnset_struct &u = signals->unit(i);
        std::snprintf(buf, sizeof buf, "[%-3d] ", int(i));
        out += buf;
        if (u.pin != -1)
            named("pin", u.pin);
        if (u.buriedNode != -1)
            named("bnode", u.buriedNode);
        if (u.inputRegisterNode != -1)
            named("bnode", u.inputRegisterNode);
        out += '\n';
        std::snprintf(buf, sizeof buf, "fanin %d: ", int(u.fanin->count()));
        out += buf;
        for (int16_t e : u.fanin->items()) {
            std::snprintf(buf, sizeof buf, "%d ", int(e) + 1);
            out += buf;
        }
        out += '\n';
        std::snprintf(buf, sizeof buf, "TYPE %d, SORT1 %d, SORT2 %d\n", int(u.flags), int(u.sort.sort1),
                      int(u.sort.sort2));
        out += buf;
    }
    out += "---------------------------------------------------\n";
    t.dumpFanouts(out);
    writeWholeFile(kEqnPlaName, withCrLf(out));
}

} // namespace vosk
