// Naming the next program of the chain. A program never starts its successor
// itself: it writes the successor's path and argument tail into the hand-off
// area and ends; the launcher starts the successor. The record is built and
// checked whole before it is copied into the area in one go, so a refused
// hand-over leaves the area untouched and the launcher sees a broken chain.
// Nothing is ever cut: a path or tail over 127 characters, or an argument
// that the launcher's splitting would break in two, is refused.
#pragma once

#include "platform/handoff_area.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

inline constexpr size_t kChainTextMax = 127;

// A cleared record holding path; false (with the refusal text) when the path
// is longer than 127 characters.
bool openChainHandoff(ChainHandoff &record, std::string_view path, std::string &refusal);

// Appends the argument and one blank to the tail, whose length length counts.
// False (with the refusal text, the record unchanged) when the tail would
// pass 127 characters or the argument holds a blank or tab between other
// characters. An argument of blanks only is written and vanishes when the
// launcher splits the tail, as intended.
bool appendChainArg(uint16_t &length, ChainHandoff &record, std::string_view argument, std::string &refusal);

// Builds the record and hands it over: into the area when VOSK_HANDOFF names
// one (the current directory first recorded for the successor, see
// chain_directory.h), else as the line 'Next program: "<path>" arguments:
// "<tail>"' on standard output. Returns the exit code the program should end
// with: 0, or 1 after a refusal or a failed hand-over (its text on standard
// error).
int handOverChain(std::string_view path, const std::vector<std::string> &arguments);

// Hand over and end the program with handOverChain's code. The mode has no
// effect. argv is NULL-terminated and holds only the arguments.
[[noreturn]] void spawnWithOverlayv(int mode, std::string_view path, const char *const *argv);
[[noreturn]] void spawnWithOverlay(int mode, std::string_view path, const std::vector<std::string> &arguments);

} // namespace vosk
