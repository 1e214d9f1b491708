// A unit's partitioning priority: hard-to-place units (set and reset terms,
// many clusters, a pin, a wide fan-in) go first, with weights that change
// with the search phase. All arithmetic is 16-bit and wraps.
#include "fitter/partition/device_dbase.h"
#include "fitter/partition/partition.h"

namespace vosk {

void dbase_835::signalPriority(eqnset_struct &signal) const {
    const partition_struct &part = partition_;
    const uint16_t p = part.phase;
    uint16_t sum = signal.sort.sort1;
    auto add = [&](uint32_t v) { sum = uint16_t(sum + v); };
    auto termWeight = [&](uint16_t bit, pe_struct::Ref ref) {
        if (!(signal.flags & bit))
            return;
        if (part.gndSetResetMode || p == 0 || p == 6 || signal.term(ref) != 0)
            add(part.typeWeightHigh);
    };
    termWeight(eqnset_struct::kHasSet, pe_struct::kSet);
    termWeight(eqnset_struct::kHasReset, pe_struct::kReset);
    const prdterm_struct *pts = signal.ptsInUse();
    const uint16_t c = pts ? uint16_t(pts->clusters) : 0;
    add(p == 0 ? c : uint32_t(c) * 50);
    if (signal.pin != -1 && p != 6)
        add(part.pinWeight);
    const uint16_t f = signal.fanin ? signal.fanin->count() : 0;
    if (p == 0) {
        add(uint32_t(f) * part.faninWeight);
    } else {
        const uint16_t t = p == 5 ? 6 : p == 6 ? 9 : 12;
        add(uint32_t(f) * (f > 2 * t ? 900 : f > t ? 450 : 300));
    }
    signal.sort.sort1 = sum;
}

} // namespace vosk
