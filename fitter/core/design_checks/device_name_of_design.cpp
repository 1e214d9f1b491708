/*
 * Passes a copy of the DEVICE header text to name recognition and writes the edited copy back;
 * without that header, recognition gets null and nothing is stored.
 */
#include "fitter/core/design_checks/device_name_of_design.h"

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device_name.h"

#include <string>

namespace vosk {

void deviceNumberFromName(PLAdsgn &design) {
    const char *text = design.header(PLAdsgn::kDeviceName);
    if (!text) {
        deviceNumberFromName(nullptr);
        return;
    }
    std::string edited = text;
    deviceNumberFromName(&edited);
    design.setHeader(PLAdsgn::kDeviceName, edited);
}

} // namespace vosk
