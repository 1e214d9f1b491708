// Generated designs for the whole-fit benchmark: registered pins and
// registered buried nodes over shared inputs, all on one clock, as the core
// benchmark's design (bench/core/full_design.h) but sized to a share of a
// device's macrocells. Each pin's last term also reads its node, so nodes
// feed the block of their pin; the terms per signal vary from 2 to 4.
#pragma once

#include <random>
#include <sstream>
#include <string>

namespace vosk::bench {

struct FitShape {
    const char *device;
    int percent; // of the device's macrocells
    int inputs;
    int pins;
    int nodes;
};

inline std::string generateFitDesign(const FitShape &shape) {
    const int signals = shape.pins + shape.nodes;
    const int outputs = 2 * signals;
    std::ostringstream s;
    s << "#ZAQ TITLE fit benchmark " << shape.percent << "%\n#ZAQ DEVICE " << shape.device << "\n#ZAQ PIN clk";
    for (int i = 0; i < shape.inputs; ++i)
        s << " i" << i;
    for (int q = 0; q < shape.pins; ++q)
        s << " q" << q;
    s << "\n#ZAQ NODE";
    for (int n = 0; n < shape.nodes; ++n)
        s << " n" << n;
    s << "\n.type f\n.i " << 1 + shape.inputs + shape.nodes << "\n.o " << outputs << "\n.ilb clk";
    for (int i = 0; i < shape.inputs; ++i)
        s << " i" << i;
    for (int n = 0; n < shape.nodes; ++n)
        s << " n" << n << ".FB";
    s << "\n.ob";
    for (int q = 0; q < shape.pins; ++q)
        s << " q" << q << ".D";
    for (int n = 0; n < shape.nodes; ++n)
        s << " n" << n << ".D";
    for (int q = 0; q < shape.pins; ++q)
        s << " q" << q << ".C";
    for (int n = 0; n < shape.nodes; ++n)
        s << " n" << n << ".C";
    std::mt19937 random(static_cast<unsigned>(7 + shape.percent));
    std::vector<int> terms(static_cast<size_t>(signals));
    int rows = 1;
    for (int &t : terms)
        rows += t = 2 + static_cast<int>(random() % 3);
    s << "\n.phase " << std::string(static_cast<size_t>(outputs), '1') << "\n.p " << rows << "\n";
    const auto row = [&](int signal, int node) {
        std::string in = "-";
        for (int i = 0; i < shape.inputs; ++i)
            in += "---01"[random() % 5];
        for (int n = 0; n < shape.nodes; ++n)
            in += n == node ? '1' : '-';
        std::string out(static_cast<size_t>(outputs), '~');
        out[static_cast<size_t>(signal)] = '1';
        s << in << ' ' << out << "\n";
    };
    for (int sig = 0; sig < signals; ++sig) {
        const int t = terms[static_cast<size_t>(sig)];
        for (int k = 0; k < t; ++k)
            row(sig, sig < shape.pins && sig < shape.nodes && k == t - 1 ? sig : -1);
    }
    s << "1" << std::string(static_cast<size_t>(shape.inputs + shape.nodes), '-') << " "
      << std::string(static_cast<size_t>(signals), '~') << std::string(static_cast<size_t>(signals), '1') << "\n.e\n";
    return s.str();
}

} // namespace vosk::bench
