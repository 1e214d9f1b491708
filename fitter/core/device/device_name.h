// Recognition of the device named in the design's DEVICE header line. The
// result is process-wide: every later phase reads the device number and
// whether a name was recognised.
#pragma once

#include <cstdint>
#include <string>

namespace vosk {

struct DeviceRecognition {
    uint16_t deviceNumber = 0; // 755, 835, 845, 865; 0 = none
    uint16_t deviceKnown = 0;  // 1 once a name was recognised
};

// The process-wide result.
DeviceRecognition &deviceRecognition();

// Recognises the DEVICE text (null: the design has no DEVICE line) and sets
// the process-wide result. The text is edited in place as the design keeps
// it: trailing blanks and tabs go, and a variant letter ("VOSK835a") is
// dropped, so the text names the device's data files. An unknown or missing
// name gives message 5030 with the text (or "unspecified").
void deviceNumberFromName(std::string *deviceText);

} // namespace vosk
