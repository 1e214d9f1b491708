// A generated design that declares 32,000 pins and nodes on "#ZAQ PIN" and
// "#ZAQ NODE" lines, 100 names a line, and uses two of them: the case of the
// name lookups in the reader, preparation and the normalization checks.
#pragma once

#include <sstream>
#include <string>

namespace vosk::bench {

inline constexpr int kDeclaredPins = 16000;
inline constexpr int kDeclaredNodes = 16000;

inline std::string generateDeclarations() {
    constexpr int kNamesPerLine = 100;
    std::ostringstream s;
    s << "#ZAQ TITLE declarations benchmark\n#ZAQ DEVICE VOSK865\n";
    auto declare = [&s](const char *keyword, const char *prefix, int count) {
        for (int i = 0; i < count; ++i) {
            if (i % kNamesPerLine == 0)
                s << (i ? "\n" : "") << "#ZAQ " << keyword;
            s << " " << prefix << i;
        }
        s << "\n";
    };
    declare("PIN", "p", kDeclaredPins);
    declare("NODE", "n", kDeclaredNodes);
    s << ".type f\n.i 1\n.o 1\n.ilb p0\n.ob p1\n.phase 1\n.p 1\n1 1\n.e\n";
    return s.str();
}

} // namespace vosk::bench
