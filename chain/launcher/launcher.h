// The launcher VOSKAN: starts the menu shell beside itself and then, each
// time a program ends, the program it named in the hand-off area, until one
// names "<end>". Child exit codes are not looked at; a broken chain (a
// program that cannot be started, or one that names no successor) ends the
// launcher with exit code 1.
#pragma once

#include <optional>
#include <string_view>

namespace vosk {

// The debug count of a "debug=" argument: a signed decimal number with
// nothing after its digits and not above 3; nothing when it is refused.
std::optional<long> parseDebugCount(std::string_view value);

// True when the argument is a "debug=" argument (its prefix compared without
// regard to case).
bool isDebugArgument(std::string_view argument);

int launcherMain(int argc, char **argv);

} // namespace vosk
