// After a full routing, the inputs that the partition left without a block
// take the block of the I/O pin they were placed on.

#include "fitter/placeroute/driver/report_queries.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "platform/format.h"

namespace vosk {

void VOSK_Device::storeBlockLocations() {
    PlaceRouteEngine &engine = *engine_;
    const bool listing = engine.switches.on(4);
    std::string text;
    if (listing)
        text += "\nUpdate BLK_LOC ===============";
    for (int i = 0; i < signalCount(); ++i) {
        EqSignal *s = signals[static_cast<size_t>(i)];
        if (listing)
            appendFormat(text, "\nSig [%14s] Blk [%2d]", s->nameText(), s->block);
        if (s->block >= 0)
            continue;
        int16_t devicePin = pinOfSignalAt(engine, i);
        if (devicePin < 0)
            continue;
        int16_t position = -1, block = -1;
        engine.translatePin(2, position, block, devicePin);
        if (block < 0)
            continue;
        s->block = block;
        if (listing)
            appendFormat(text, "-> [%2d]", block);
    }
    if (listing)
        engine.debugStream.write(text);
}

} // namespace vosk
