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

// What one place-and-route call leaves.
struct PlaceRouteResult {
    uint16_t runStatus = 2; // 4 every signal placed and routed, else 2
    bool debugExit = false; // debug switch 2: the run ends here with exit code 0
};

// Place and route of one partition: takes the chain (its links are freed,
// its records are the engine's from then on) and its record count.
PlaceRouteResult placeAndRoute(PlaceRouteEngine &engine, EqNode *&head, int16_t count);

// Loads the chain of a failed partitioning for the report (pairing flag 0);
// false when it holds no signals.
bool loadForReport(PlaceRouteEngine &engine, EqNode *&head, int16_t count);

// Clears what the last place and route placed, before partitioning again.
void resetPlacement(PlaceRouteEngine &engine);

// Destroys the device model and the pin table; with switch 10 the memory
// figures (the bytes the engine's model held) go to the standard error stream.
void freeEngine(PlaceRouteEngine &engine, const char *caller);

// The best routed percentage of the last place and route.
int16_t routedPercent(const PlaceRouteEngine &engine);

} // namespace vosk
