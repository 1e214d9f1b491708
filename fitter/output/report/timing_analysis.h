// The timing analysis <design>.tal: for every named signal of the normalized
// design, the fewest and the most switch-matrix passes on its set-up (TSU),
// clock-to-output (TCO), propagation (TPD) and register-to-register (TCR)
// paths, found by an exhaustive depth-first search bounded by a visit count.
#pragma once

#include <cstdint>
#include <string>

namespace vosk {

class logicalDsgn;

// Appends the analysis text to out. lower and upper are the "B=" values:
// only signals whose worst figure w has lower < w <= upper are listed (0 and
// 50 when upper < lower or upper < 1).
void writeTimingAnalysis(std::string &out, const std::string &designName, logicalDsgn &design, int16_t lower,
                         int16_t upper);

} // namespace vosk
