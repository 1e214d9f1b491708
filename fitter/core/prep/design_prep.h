// Design preparation ("Pla2db"): turns the parsed design from the form the
// product-term file states it in (signals named by pin or node plus a
// suffix, each with an on-set and an off-set) into the form normalization
// expects: every pin and node carries a register type and its six control
// references (primary, XOR, reset, preset, clock, output enable), each a
// product-term set or GND/VCC. The steps edit the design in place and never
// stop the run; every finding is a numbered message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/prep/prep_context.h"

namespace vosk {

class device;

// The whole phase, in its step order. The driver calls it once, after the
// device description is loaded and the command-line options are applied.
void runPla2db(PLAdsgn &design, const device &dev);
void runPla2db(PrepContext &ctx);

// "\n*** End of Pla2db. \n" as a raw log line when the debug level is 0.
void logEndOfPla2db(const PLAdsgn &design);

// ---- Signal typing --------------------------------------------------------
void typeSignals(PrepContext &ctx);
// PinNode j has a primary reference and reads a Signal of PinNode `index` in
// its primary, XOR, reset, preset or output-enable set.
bool usesPinNodeAsInput(PLAdsgn &design, uint16_t index, const PinNode &j);
// The set (none, GND and VCC never) reads a Signal of PinNode `index`.
bool setUsesPinNode(PLAdsgn &design, uint16_t index, uint16_t value);

// ---- Polarity, set merging, control propagation --------------------------
void normalizePolarity(PLAdsgn &design);
void mergeEqualSets(PLAdsgn &design);
void resolveXorAndPolarity(PrepContext &ctx);
int propagateGlobalControls(PrepContext &ctx);
void correctLiteralPolarity(PLAdsgn &design);
// Copies to each side the primary (with the register type), XOR, clock,
// preset and reset references that only the other has, then the
// LOW_POWER_LIST, SYNC_LIST and ASYNC_LIST flags. Always 1.
int mergeControls(PinNode &a, PinNode &b);

// Allocations that end the run when memory is exhausted. The driver sets the
// two hooks: one called before every allocation, one that stops the run
// (it must not return).
using PrepHook = void (*)();
extern PrepHook prepAllocationHook;
extern PrepHook prepOutOfMemoryHook;
void *allocChecked(std::size_t size);
void *callocChecked(std::size_t count, std::size_t size);

// ---- Input-suffix and buried-register nodes, design editing ---------------
void addBufferNodes(PrepContext &ctx);
void addBuriedRegisterNodes(PrepContext &ctx);
// In every product term the first literal that reads oldSignal reads
// newSignal instead (complement bit kept; mode 0 also inverts it).
void redirectLiterals(PLAdsgn &design, uint16_t oldSignal, uint16_t newSignal, int mode);
bool isInputLiteral(PLAdsgn &design, uint16_t signal);
bool isCombinatorialOutput(PLAdsgn &design, const PinNode &p);
// Appends a product term of n literals; a name's new PinNode takes the given
// number and pin flag and polarity code 1. Returns the term's index.
uint16_t addProductTerm(PLAdsgn &design, const char *const *names, const uint8_t *complements, const uint16_t *numbers,
                        const uint8_t *pinFlags, uint16_t n);
uint16_t addDefaultClockTerm(PrepContext &ctx, const char *name);
// Appends a set of the one term (-1: a default clock term for the name).
uint16_t addProductTermSet(PrepContext &ctx, const char *name, int32_t term);
uint16_t findOrAddClockSet(PrepContext &ctx, const char *name, int32_t pinNode);
// A text that lives for the run and is no other name's text, so that a
// Signal made from it is always a new one.
const char *keepName(const std::string &name);

// ---- Default global clock -------------------------------------------------
// The first register without clock (nor a clocked node-pair partner); -1.
int32_t findUnclockedRegister(PLAdsgn &design);
// The default clock's name; pinNode is the pin preplaced at the default
// clock pin, or -1.
const char *defaultClockName(PrepContext &ctx, int32_t &pinNode);
int addDefaultGlobalClock(PrepContext &ctx);

// ---- Design-source dump ---------------------------------------------------
// Writes "<design>.pds" beside the input file, as every output of the run
// (PLAdsgn::outputFileName).
void writeDesignSource(const PLAdsgn &design);
// The name writeDesignSource uses; empty when the design names no file.
std::string designSourceFileName(const PLAdsgn &design);

} // namespace vosk
