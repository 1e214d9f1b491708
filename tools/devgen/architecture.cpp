// Derives the regular structures of a device from its description.
//
// The switch matrix is placed greedily: every source gets its share of the
// block's (line, choice) slots, copy by copy, each copy on the line that shares
// the fewest sources with the source's other lines (ties: the emptier line,
// then the line nearest a rotating preference). The result is deterministic,
// puts every source on at least three distinct lines and keeps any two sources
// from sharing more than a line where the counts allow, so that the block's
// input matching has room to move signals. Cost: sources x copies x lines x
// choices, well under a second for the largest device.

#include "architecture.h"

#include <algorithm>
#include <bit>
#include <set>
#include <stdexcept>

namespace vosk::devgen {
namespace {

[[noreturn]] void fail(const Description &d, const std::string &what) {
    throw std::runtime_error(d.name + ": " + what);
}

void assignPins(Architecture &a) {
    const Description &d = a.d;
    a.kind.assign(d.pins + 1, PinKind::Io);
    std::vector<int> owner(d.pins + 1, 0);
    auto claim = [&](int pin, PinKind k) {
        if (pin < 1 || pin > d.pins)
            fail(d, "pin " + std::to_string(pin) + " outside the package");
        if (owner[pin] && !(k == PinKind::ClockInput && a.kind[pin] == PinKind::InputOnly))
            fail(d, "pin " + std::to_string(pin) + " listed twice");
        owner[pin] = 1;
        a.kind[pin] = k;
    };
    for (int p : d.ground)
        claim(p, PinKind::Ground);
    for (int p : d.supply)
        claim(p, PinKind::Supply);
    for (const auto &c : d.control)
        claim(c.pin, PinKind::Control);
    for (int p : d.dedicated)
        claim(p, PinKind::InputOnly);
    for (int p : d.clock) {
        const bool dedicated = std::find(d.dedicated.begin(), d.dedicated.end(), p) != d.dedicated.end();
        claim(p, dedicated ? PinKind::ClockInput : PinKind::ClockOnly);
    }
    a.ioIndex.assign(d.pins + 1, -1);
    for (int p = 1; p <= d.pins; ++p)
        if (!owner[p]) {
            a.ioIndex[p] = static_cast<int>(a.ioPin.size());
            a.ioPin.push_back(p);
        }
    if (static_cast<int>(a.ioPin.size()) != d.blocks * d.ioPins)
        fail(d, "the package leaves " + std::to_string(a.ioPin.size()) + " I/O pins, the blocks need " +
                    std::to_string(d.blocks * d.ioPins));
    if (d.clock.size() != 4)
        fail(d, "the family has four clock choices");
    a.dedicatedInput = d.dedicated;
    a.clockPin = d.clock;
}

// Two macrocells per pin (the two-fuse I/O feedback form, feedback type 23):
// record r of a block serves macrocells 2r and 2r + 1, pin r and its input
// register, on three ports. Configuration 0 passes the three default inputs
// (input register, macrocell 2r, macrocell 2r + 1); configuration k (1..3)
// puts the pin on port k - 1 instead, the port its feedback code k - 1 names.
//
// One macrocell per pin (the one-fuse form, feedback type 24): record p
// serves I/O cell p alone, its pin and its macrocell, on two ports. The cell's
// one I/O feedback fuse chooses between the two configurations: clear puts
// the pin on port 0 and the macrocell on port 1, set the other way round, so
// a pin on port 0 (code 1) and a macrocell on port 1 (code 2) both read "clear".
void buildInputMultiplexers(Architecture &a) {
    const Description &d = a.d;
    if (d.macrocells % d.ioPins != 0 || d.macrocells % 2 != 0)
        fail(d, "macrocells per block must be a multiple of the I/O pins and even");
    a.macrocellsPerIoPin = d.macrocells / d.ioPins;
    if (a.macrocellsPerIoPin == 2 && !d.inputRegisters)
        fail(d, "two macrocells per pin come with input registers in this family");
    if (a.macrocellsPerIoPin != 1 && a.macrocellsPerIoPin != 2)
        fail(d, "one or two macrocells per I/O pin");
    if (a.macrocellsPerIoPin == 1 && d.inputRegisters)
        fail(d, "one macrocell per pin comes without input registers in this family");
    const int P = d.ioPins;
    if (a.macrocellsPerIoPin == 2) {
        a.feedbackType = 23;
        a.recordsPerBlock = d.macrocells / 2;
        a.portsPerRecord = 3;
        for (int r = 0; r < a.recordsPerBlock; ++r) {
            const std::vector<int> defaults{8000 + P + r, 2 * r, 2 * r + 1};
            const int pin = 8000 + r;
            ImxRecord rec;
            rec.inputs = {2 * r, 2 * r + 1, pin, 8000 + P + r};
            rec.ports.assign(a.portsPerRecord, {});
            for (int config = 0; config <= a.portsPerRecord; ++config)
                for (int j = 0; j < a.portsPerRecord; ++j)
                    rec.ports[j].push_back(config == j + 1 ? pin : defaults[j]);
            a.records.push_back(rec);
        }
        for (int c = 0; c < d.macrocells; ++c)
            a.feedbackRecord.push_back(c / 2);
        for (int p = 0; p < P; ++p)
            a.recordOfPin.push_back(p);
    } else {
        a.feedbackType = 24;
        a.recordsPerBlock = P;
        a.portsPerRecord = 2;
        for (int p = 0; p < P; ++p) {
            ImxRecord rec;
            rec.inputs = {p, 8000 + p};
            rec.ports = {{8000 + p, p}, {p, 8000 + p}};
            a.records.push_back(rec);
        }
        for (int c = 0; c < d.macrocells; ++c)
            a.feedbackRecord.push_back(c);
        for (int p = 0; p < P; ++p)
            a.recordOfPin.push_back(p);
    }
    a.portsPerBlock = a.recordsPerBlock * a.portsPerRecord;
}

int sharedLines(uint64_t x, uint64_t y) {
    return std::popcount(x & y);
}

void buildSwitchMatrix(Architecture &a) {
    const Description &d = a.d;
    const int ports = d.blocks * a.portsPerBlock;
    a.sourceOfDedicated.assign(a.dedicatedInput.size(), -1);
    a.sourceCount = ports;
    for (size_t k = 0; k < a.dedicatedInput.size(); ++k)
        if (a.isInputSource(a.dedicatedInput[k]))
            a.sourceOfDedicated[k] = a.sourceCount++;
    const int S = a.sourceCount, L = d.csmLines, C = d.csmChoices;
    if (L > 64)
        fail(d, "at most 64 switch-matrix lines");
    const int slots = L * C;
    if (slots < 3 * S)
        fail(d, "the switch matrix cannot give every source three lines");
    // Copies per source; the spare slots go to the dedicated inputs first,
    // which feed many blocks, then to the ports in order.
    std::vector<int> copies(S, slots / S);
    int spare = slots % S;
    for (int s = ports; s < S && spare > 0; ++s, --spare)
        ++copies[s];
    for (int s = 0; s < ports && spare > 0; ++s, --spare)
        ++copies[s];
    const int rounds = *std::max_element(copies.begin(), copies.end());

    std::vector<uint64_t> mask(S, 0);
    std::vector<std::vector<int>> onLine(L);
    a.sourceLines.assign(S, {});
    int placed = 0;
    for (int t = 0; t < rounds; ++t) {
        int inRound = 0;
        for (int s = 0; s < S; ++s)
            inRound += copies[s] > t;
        const int cap = (placed + inRound + L - 1) / L;
        for (int s = 0; s < S; ++s) {
            if (copies[s] <= t)
                continue;
            const int preferred = (s + t * (L / 3 + 1)) % L;
            int best = -1;
            long bestScore = 0;
            for (int pass = 0; pass < 2 && best < 0; ++pass)
                for (int line = 0; line < L; ++line) {
                    const int fill = static_cast<int>(onLine[line].size());
                    if ((mask[s] >> line & 1) || fill >= C || (pass == 0 && fill >= cap))
                        continue;
                    long overlap = 0;
                    for (int other : onLine[line]) {
                        overlap += sharedLines(mask[s], mask[other]);
                        if (s < ports && other < ports && s / a.portsPerRecord == other / a.portsPerRecord)
                            overlap += 2;
                    }
                    const long score = overlap * 100000 + fill * 100 + (line - preferred + L) % L;
                    if (best < 0 || score < bestScore)
                        best = line, bestScore = score;
                }
            if (best < 0)
                fail(d, "switch-matrix placement ran out of lines");
            mask[s] |= uint64_t{1} << best;
            onLine[best].push_back(s);
            a.sourceLines[s].push_back(best);
        }
        placed += inRound;
    }
    a.csmLine = onLine;
    for (auto &line : a.csmLine) {
        std::sort(line.begin(), line.end());
        if (static_cast<int>(line.size()) != C)
            fail(d, "switch-matrix line left with a wrong number of choices");
    }
}

void buildOutputRouting(Architecture &a) {
    const Description &d = a.d;
    static const int window[8] = {0, 1, -1, 2, -2, 3, -3, 4};
    const int M = d.macrocells;
    a.route.assign(8, std::vector<int>(d.ioPins));
    for (int p = 0; p < d.ioPins; ++p)
        for (int alt = 0; alt < 8; ++alt)
            a.route[alt][p] = ((p * a.macrocellsPerIoPin + window[alt]) % M + M) % M;
}

// A macrocell reaches its own cluster, the one above, the one below and the
// second one above (cluster - owner from -1 to +2), as far as the block goes.
void buildSteering(Architecture &a) {
    static const int reach[4] = {0, 1, -1, 2};
    for (int c = 0; c < a.d.macrocells; ++c) {
        std::vector<int> pattern;
        for (int off : reach)
            if (c + off >= 0 && c + off < a.d.macrocells)
                pattern.push_back(off);
        auto it = std::find(a.steeringPattern.begin(), a.steeringPattern.end(), pattern);
        if (it == a.steeringPattern.end())
            it = a.steeringPattern.insert(a.steeringPattern.end(), pattern);
        a.cellPattern.push_back(static_cast<int>(it - a.steeringPattern.begin()));
    }
}

// Block layout: switch-matrix area, product-term array (two fuses per line
// and row), the 4-fuse block row, then one 14-fuse row per macrocell. On an
// interleaved device a block pair shares one switch-matrix area, the two
// blocks' choice fuses alternating, and the second block's other fuses follow
// the first block's.
void buildFuseLayout(Architecture &a) {
    const Description &d = a.d;
    const uint32_t L = d.csmLines, C = d.csmChoices;
    a.nonCsmFuses = d.ptRows * 2 * L + 4 + d.macrocells * 14;
    a.blockBase.resize(d.blocks);
    a.blockUnits.resize(d.blocks);
    if (!d.interleaved) {
        if (C % 2 != 0)
            fail(d, "an even number of switch-matrix choices");
        a.csmArea = L * C;
        const uint32_t blockSize = a.csmArea + a.nonCsmFuses;
        for (int b = 0; b < d.blocks; ++b)
            a.blockBase[b] = b * blockSize, a.blockUnits[b] = 0;
        for (uint32_t l = 0; l < C; ++l)
            a.columnOffset.push_back(2 * L * (l / 2) + l % 2);
        a.fuseCount = d.blocks * blockSize;
    } else {
        if (d.blocks % 2 != 0)
            fail(d, "interleaved blocks come in pairs");
        a.csmArea = 2 * L * C;
        a.blockFactor = a.nonCsmFuses;
        const uint32_t pairSize = a.csmArea + 2 * a.nonCsmFuses;
        for (int b = 0; b < d.blocks; ++b)
            a.blockBase[b] = (b / 2) * pairSize, a.blockUnits[b] = b % 2;
        for (uint32_t l = 0; l < C; ++l)
            a.columnOffset.push_back(2 * L * l);
        a.fuseCount = d.blocks / 2 * pairSize;
    }
    a.cellOffset0 = a.csmArea + d.ptRows * 2 * L + 4;
}

} // namespace

int Architecture::scanCells() const {
    int beyond = 0;
    for (int p : clockPin)
        beyond += kind[p] == PinKind::ClockOnly;
    return 3 * static_cast<int>(ioPin.size()) + static_cast<int>(dedicatedInput.size()) + beyond;
}

bool Architecture::isInputSource(int pin) const {
    return kind[pin] == PinKind::InputOnly || kind[pin] == PinKind::ClockInput;
}

Architecture buildArchitecture(const Description &d) {
    Architecture a;
    a.d = d;
    assignPins(a);
    buildInputMultiplexers(a);
    buildSwitchMatrix(a);
    buildOutputRouting(a);
    buildSteering(a);
    buildFuseLayout(a);
    return a;
}

} // namespace vosk::devgen
