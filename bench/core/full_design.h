// A generated design that fills VOSK865: 128 registered pins and 128
// registered nodes, 5 product terms each over 12 inputs (each pin's last term
// also reads its node), all on one clock: 256 of 256 macrocells, 1280 of
// 1280 product terms. The core and report benchmarks run on it.
#pragma once

#include <random>
#include <sstream>
#include <string>

namespace vosk::bench {

inline constexpr int kInputs = 12;
inline constexpr int kPins = 128;
inline constexpr int kNodes = 128;
inline constexpr int kTermsPerSignal = 5;

inline std::string generateDesign() {
    std::ostringstream s;
    s << "#ZAQ TITLE core benchmark\n#ZAQ DEVICE VOSK865\n#ZAQ PIN clk";
    for (int i = 0; i < kInputs; ++i)
        s << " i" << i;
    for (int q = 0; q < kPins; ++q)
        s << " q" << q;
    s << "\n#ZAQ NODE";
    for (int n = 0; n < kNodes; ++n)
        s << " n" << n;
    const int outputs = 2 * (kPins + kNodes);
    s << "\n.type f\n.i " << 1 + kInputs + kNodes << "\n.o " << outputs << "\n.ilb clk";
    for (int i = 0; i < kInputs; ++i)
        s << " i" << i;
    for (int n = 0; n < kNodes; ++n)
        s << " n" << n << ".FB";
    s << "\n.ob";
    for (int q = 0; q < kPins; ++q)
        s << " q" << q << ".D";
    for (int n = 0; n < kNodes; ++n)
        s << " n" << n << ".D";
    for (int q = 0; q < kPins; ++q)
        s << " q" << q << ".C";
    for (int n = 0; n < kNodes; ++n)
        s << " n" << n << ".C";
    const int rows = (kPins + kNodes) * kTermsPerSignal + 1;
    s << "\n.phase " << std::string(outputs, '1') << "\n.p " << rows << "\n";
    std::mt19937 random(11);
    const auto row = [&](int signal, int node) {
        std::string in = "-";
        for (int i = 0; i < kInputs; ++i)
            in += "--01"[random() % 4];
        for (int n = 0; n < kNodes; ++n)
            in += n == node ? '1' : '-';
        std::string out(outputs, '~');
        out[signal] = '1';
        s << in << ' ' << out << "\n";
    };
    for (int sig = 0; sig < kPins + kNodes; ++sig)
        for (int t = 0; t < kTermsPerSignal; ++t)
            row(sig, sig < kPins && t == kTermsPerSignal - 1 ? sig : -1);
    std::string clock = "1" + std::string(kInputs + kNodes, '-') + " " + std::string(kPins + kNodes, '~') +
                        std::string(kPins + kNodes, '1');
    s << clock << "\n.e\n";
    return s.str();
}

} // namespace vosk::bench
