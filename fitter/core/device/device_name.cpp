// Device-name recognition: the first of the known names that equals the DEVICE
// text without regard to case decides.

#include "fitter/core/device/device_name.h"

#include "fitter/core/messages/msgsys.h"
#include "platform/text.h"

namespace vosk {

namespace {

struct KnownName {
    const char *name;
    uint16_t number;
    bool variant; // the last letter names a variant of the same device
};

constexpr KnownName kKnownNames[] = {
    {"VOSK835", 835, false}, {"VOSK835a", 835, true}, {"VOSK835b", 835, true},
    {"VOSK845", 845, false}, {"VOSK865", 865, false}, {"VOSK755", 755, false},
};

} // namespace

DeviceRecognition &deviceRecognition() {
    static DeviceRecognition result;
    return result;
}

void deviceNumberFromName(std::string *deviceText) {
    DeviceRecognition &r = deviceRecognition();
    if (!deviceText) {
        msgSys().msg(5030).putText("unspecified").apply(endMsg);
        r.deviceNumber = 0;
        return;
    }
    std::string &text = *deviceText;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    for (const KnownName &k : kKnownNames) {
        if (!equalsNoCase(text, k.name))
            continue;
        if (k.variant)
            text.pop_back();
        r.deviceNumber = k.number;
        r.deviceKnown = 1;
        return;
    }
    msgSys().msg(5030).putString(text).apply(endMsg);
    r.deviceNumber = 0;
}

} // namespace vosk
