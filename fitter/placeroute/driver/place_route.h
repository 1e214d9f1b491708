// The engine's entry points that the fitter's driver calls.
#pragma once

#include <cstdint>
#include <string>

#include "fitter/placeroute/model/engine.h"

namespace vosk {

// Whether the engine can place and route after its set-up.
enum class EngineSetup {
    Ready,
    Failed,  // the routing data is missing or damaged; the run ends with its summary
    Refused, // the user refused to overwrite the debug listing; the program ends with exit code 1
};

// The engine's set-up, once per run before the fitting loop: start values,
// the key code's switches and the deadline, the debug listing <design>.out
// (switch 0), then the device routing data <data directory><device>.dev
// (found whatever its letter case): the pin translation table and the device
// model, numbered from the first node. Engine errors go to the status word's
// abort flag.
EngineSetup initPlaceRoute(PlaceRouteEngine &engine, const std::string &dataDirectory, uint32_t keyCode, uint16_t limit,
                           const std::string &deviceName, const std::string &designFile, uint16_t *statusWord,
                           int16_t firstNode);

} // namespace vosk
