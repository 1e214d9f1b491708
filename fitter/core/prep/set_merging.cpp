// Merging of equal product-term sets: afterwards equal equations have equal
// set indexes, so the later steps compare references by index. Each set is
// compared with every earlier one, which is quadratic in the set count but
// cheap, as most pairs differ already in their term counts.
#include <algorithm>

#include "fitter/core/design_checks/design_checks.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/prep/design_storage.h"
#include "fitter/core/prep/prep_util.h"

namespace vosk {

void mergeEqualSets(PLAdsgn &design) {
    using namespace prep;
    uint16_t *map = setMap(design);
    std::fill(map, map + design.setCount, kNoIndex);
    forEachValid(design.signals, [&](uint16_t, Signal &s) {
        if (s.onSet < design.setCount)
            map[s.onSet] = s.onSet;
        if (s.offSet < design.setCount)
            map[s.offSet] = s.offSet;
    });
    for (uint32_t i = 0; i < design.setCount; ++i)
        for (uint32_t j = 0; j < i; ++j)
            if (setsEqual(design, uint16_t(j), uint16_t(i))) {
                map[i] = uint16_t(j);
                break;
            }
    forEachValid(design.signals, [&](uint16_t, Signal &s) {
        if (s.onSet < design.setCount)
            s.onSet = map[s.onSet];
        if (s.offSet < design.setCount)
            s.offSet = map[s.offSet];
    });
}

} // namespace vosk
