// Generated designs for the whole-fit benchmark: registered pins and
// registered buried nodes over shared inputs, all on one clock, as the core
// benchmark's design (bench/core/full_design.h) but sized to a share of a
// device's macrocells. Each pin's last term also reads its node, so nodes
// feed the block of their pin; the terms per signal vary from 2 to 4. The
// feedback family has every term also read one or three random buried nodes
// of other signals, which the partition scatters over other blocks.
#pragma once

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vosk::bench {

struct FitShape {
    const char *device;
    int percent; // of the device's macrocells
    int inputs;
    int pins;
    int nodes;
    int feedbackReads = 0; // random buried nodes each term also reads
};

// VOSK835: 128 macrocells, 64 I/O pins, 6 dedicated inputs (one is the
// clock); VOSK865: 256 macrocells, 128 I/O pins, 14 dedicated inputs.
inline constexpr FitShape kFitShapes[] = {
    {"VOSK835", 50, 8, 32, 32},  {"VOSK835", 75, 8, 48, 48},  {"VOSK835", 90, 8, 57, 58},
    {"VOSK865", 50, 12, 64, 64}, {"VOSK865", 75, 12, 96, 96}, {"VOSK865", 90, 12, 115, 115},
};

inline constexpr FitShape kFeedbackShapes[] = {
    {"VOSK835", 50, 8, 32, 32, 1},  {"VOSK835", 75, 8, 48, 48, 1},  {"VOSK835", 90, 8, 57, 58, 1},
    {"VOSK865", 50, 12, 64, 64, 1}, {"VOSK865", 75, 12, 96, 96, 1}, {"VOSK865", 90, 12, 115, 115, 1},
    {"VOSK835", 50, 8, 32, 32, 3},  {"VOSK835", 75, 8, 48, 48, 3},  {"VOSK835", 90, 8, 57, 58, 3},
    {"VOSK865", 50, 12, 64, 64, 3}, {"VOSK865", 75, 12, 96, 96, 3}, {"VOSK865", 90, 12, 115, 115, 3},
};

// The design's file stem: fit835_75, or fb835_75_1 for the feedback family.
inline std::string fitDesignName(const FitShape &shape) {
    std::string name =
        std::string(shape.feedbackReads ? "fb" : "fit") + (shape.device + 4) + "_" + std::to_string(shape.percent);
    if (shape.feedbackReads)
        name += "_" + std::to_string(shape.feedbackReads);
    return name;
}

inline std::string generateFitDesign(const FitShape &shape) {
    const int signals = shape.pins + shape.nodes;
    const int outputs = 2 * signals;
    std::ostringstream s;
    s << "#ZAQ TITLE " << (shape.feedbackReads ? "feedback across blocks " : "fit benchmark ") << shape.percent
      << "%\n#ZAQ DEVICE " << shape.device << "\n#ZAQ PIN clk";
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
    std::mt19937 random(static_cast<unsigned>(7 + shape.percent + 100 * shape.feedbackReads));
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
        // Buried nodes other than the signal's own (a node, or the node that
        // shares a pin's number).
        const int own = signal < shape.pins ? signal : signal - shape.pins;
        for (int r = 0; r < shape.feedbackReads && shape.nodes > shape.feedbackReads + 1;) {
            const int n = static_cast<int>(random() % static_cast<unsigned>(shape.nodes));
            char &c = in[static_cast<size_t>(1 + shape.inputs + n)];
            if (n == own || c == '1')
                continue;
            c = '1';
            ++r;
        }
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
