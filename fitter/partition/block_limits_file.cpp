// The designer's block-limits file "<design>.lim", read at the limits step of
// every pass. Not read yet: no design has one.
#include "fitter/partition/partition.h"

namespace vosk {

int partition_struct::readLimitsFile() {
    return 0;
}

} // namespace vosk
