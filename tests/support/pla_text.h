// Test support: the product-term section of a generated design text, from
// its input names, its output names and its rows ("<inputs> <outputs>"),
// every output of phase 1. Header-only.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace vosk::test {

inline std::string productTermSection(const std::vector<std::string> &ilb, const std::vector<std::string> &ob,
                                      const std::vector<std::string> &rows) {
    std::ostringstream s;
    s << ".type f\n.i " << ilb.size() << "\n.o " << ob.size() << "\n.ilb";
    for (const std::string &n : ilb)
        s << " " << n;
    s << "\n.ob";
    for (const std::string &n : ob)
        s << " " << n;
    s << "\n.phase " << std::string(ob.size(), '1') << "\n.p " << rows.size() << "\n";
    for (const std::string &r : rows)
        s << r << "\n";
    s << ".e\n";
    return s.str();
}

} // namespace vosk::test
