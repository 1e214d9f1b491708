// <device>.dev: the device routing data that the place-and-route engine reads.
// Decimal numbers only, lists in counted form ("count value ..."), a comment in
// double quotes before each section, lines of at most 16 numbers, and "end ."
// behind the last number.

#include "architecture.h"

#include <sstream>

namespace vosk::devgen {
namespace {

// Serialises an Architecture into the text that the place-and-route engine reads. writeRoutingFile
// passes one DevText through the section writers, which append in call order. The numbers carry no
// names, so a reader can tell them apart only by position, and neither the order of sections nor
// that of values within a record can change alone. Some records also refer to lists by index, such
// as the pin records, which point into the output-switch lists written after them.
constexpr int kSyncClusterPts = 4;  // cluster rows 1-4
constexpr int kAsyncClusterPts = 2; // rows 1 and 2 carry the clock and set/reset terms
constexpr int kXorGroupPts = 1;     // row 0: XOR term or a single product term

// Collects the output and owns its line layout: numbers() writes bare values whose count the
// reader must already know, while list() puts the count in front.
class DevText {
public:
    // One quoted comment a line, words wrapped at 76 columns.
    void comment(const std::string &text) {
        std::istringstream words(text);
        std::string line;
        for (std::string w; words >> w;) {
            // 74 characters plus the two quotes make the 76 columns. The added 1 is the joining
            // space. A single longer word is not split and gets a line of its own.
            if (!line.empty() && line.size() + 1 + w.size() > 74) {
                out_ << "\"" << line << "\"\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + w;
        }
        // Writes the remaining words. Empty text still yields one line holding an empty pair of
        // quotes.
        out_ << "\"" << line << "\"\n";
    }
    void numbers(const std::vector<int> &values) {
        // A newline follows each 16th value and the last one, so exactly 16 values end in one
        // newline, not two. An empty vector writes nothing at all.
        for (size_t i = 0; i < values.size(); ++i)
            out_ << values[i] << ((i + 1) % 16 == 0 || i + 1 == values.size() ? "\n" : " ");
    }
    void list(const std::vector<int> &values) {
        // The count takes up one of the 16 places on the first line. An empty list comes out as a
        // lone 0, so it still holds its place among its neighbours.
        std::vector<int> counted{static_cast<int>(values.size())};
        counted.insert(counted.end(), values.begin(), values.end());
        numbers(counted);
    }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// Maps a pin kind to the type code that opens its pin record; the codes are part of the file
// format and do not follow the order of the cases.
int pinType(PinKind k) {
    switch (k) {
    case PinKind::Io:
        return 3;
    case PinKind::Ground:
        return 1;
    case PinKind::Supply:
        return 2;
    case PinKind::Control:
        return 9;
    case PinKind::InputOnly:
        return 7;
    case PinKind::ClockInput:
        return 8;
    case PinKind::ClockOnly:
        return 6;
    }
    return 0;
}

void writePinTable(DevText &out, const Architecture &a) {
    const Description &d = a.d;
    out.comment("pin translation table: pins, blocks, per pin its block and position, per block its pins");
    out.numbers({d.pins, d.blocks});
    for (int pin = 1; pin <= d.pins; ++pin) {
        const int i = a.ioIndex[pin];
        // A negative I/O index marks a pin without I/O function, written as 0. Otherwise, with 8
        // I/O pins a block, index 19 gives "2 2 3": two values, block 2, position 3.
        out.list(i < 0 ? std::vector<int>{} : std::vector<int>{i / d.ioPins, i % d.ioPins});
    }
    for (int b = 0; b < d.blocks; ++b) {
        // Pin numbers go out zero-based here, so package pin 1 is written as 0, although ioPin and
        // the loop above count from 1.
        std::vector<int> pins;
        for (int p = 0; p < d.ioPins; ++p)
            pins.push_back(a.ioPin[b * d.ioPins + p] - 1);
        out.list(pins);
    }
}

void writePinRecords(DevText &out, const Architecture &a) {
    const Description &d = a.d;
    out.comment("pin records: type, then for I/O pins output-switch list, I/O index, "
                "-200 and register cell, input-multiplexer record");
    for (int pin = 1; pin <= d.pins; ++pin) {
        const PinKind k = a.kind[pin];
        std::vector<int> rec{pinType(k)};
        if (k == PinKind::Io) {
            const int i = a.ioIndex[pin], p = i % d.ioPins;
            // Position p's list has index d.macrocells + p because writeOutputLists puts one list
            // per macrocell first. With 16 macrocells, position 3 refers to list 19. Both places
            // must change together.
            rec.insert(rec.end(), {d.macrocells + p, i});
            if (d.inputRegisters)
                rec.insert(rec.end(), {-200, p * a.macrocellsPerIoPin + a.macrocellsPerIoPin / 2});
            // The record depends on the position alone, so pins at the same position in different
            // blocks share its number.
            rec.push_back(a.recordOfPin[p]);
        } else if (k == PinKind::InputOnly || k == PinKind::ClockInput) {
            // Looks up the pin's switch-matrix source through its place in dedicatedInput, since
            // sourceOfDedicated runs parallel to that list.
            for (size_t j = 0; j < a.dedicatedInput.size(); ++j)
                if (a.dedicatedInput[j] == pin)
                    rec.push_back(a.sourceOfDedicated[j]);
        } else if (k == PinKind::ClockOnly)
            rec.push_back(-1);
        out.numbers(rec);
    }
}

void writeOutputLists(DevText &out, const Architecture &a) {
    const Description &d = a.d;
    // driversOf goes from I/O position to macrocells, pinsOf is its inverse. If position 3 has
    // drivers 6 and 8, then 3 is added to the lists of macrocells 6 and 8. Positions are visited
    // upwards, so each inverse list is ascending.
    std::vector<std::vector<int>> driversOf(d.ioPins), pinsOf(d.macrocells);
    for (int p = 0; p < d.ioPins; ++p)
        for (const auto &alternative : a.route)
            driversOf[p].push_back(alternative[p]);
    for (int p = 0; p < d.ioPins; ++p)
        for (int c : driversOf[p])
            pinsOf[c].push_back(p);
    out.comment("per I/O position the macrocells that can drive it, by routing alternative");
    for (const auto &l : driversOf)
        out.list(l);
    out.comment("output-switch lists: per macrocell the positions it drives, then per position its drivers");
    for (const auto &l : pinsOf)
        out.list(l);
    // The same lists as in the first section, repeated because here they continue the numbering
    // after the macrocell lists.
    for (const auto &l : driversOf)
        out.list(l);
}

void writeSwitchMatrix(DevText &out, const Architecture &a) {
    out.comment("switch matrix by source: first-choice lines, further lines, the lines");
    out.numbers({a.sourceCount});
    for (const auto &lines : a.sourceLines) {
        // Capped at the lines the source really has: with 2 first-choice lines, a source on 5
        // lines starts "2 3" and a source on 1 line starts "1 0".
        const int u = std::min<int>(a.firstChoiceLines, static_cast<int>(lines.size()));
        std::vector<int> entry{u, static_cast<int>(lines.size()) - u};
        entry.insert(entry.end(), lines.begin(), lines.end());
        out.numbers(entry);
    }
    out.comment("switch matrix by line: lines, mode 0, choices per line, per line its sources by choice");
    out.numbers({a.d.csmLines, 0, a.d.csmChoices});
    for (const auto &line : a.csmLine)
        out.list(line);
}

void writeBlock(DevText &out, const Architecture &a, int b) {
    const Description &d = a.d;
    out.comment(std::string("block ") + static_cast<char>('A' + b));
    // The last value announces how many pattern lists follow.
    out.numbers({b, d.csmLines, d.ioPins, b, b, static_cast<int>(a.steeringPattern.size())});
    for (const auto &pattern : a.steeringPattern)
        out.list(pattern);
    out.numbers({-1, d.macrocells});
    // With 2 macrocells per I/O pin, macrocell 7 is written with group 3 and place 1 in it, from 7
    // / 2 and 7 % 2.
    for (int c = 0; c < d.macrocells; ++c)
        out.numbers({a.cellPattern[c], kSyncClusterPts, kAsyncClusterPts, kXorGroupPts, c / a.macrocellsPerIoPin,
                     c % a.macrocellsPerIoPin, c, a.feedbackRecord[c]});
    out.numbers({0, a.recordsPerBlock});
    for (int r = 0; r < a.recordsPerBlock; ++r) {
        const ImxRecord &rec = a.records[r];
        out.numbers({a.portsPerRecord, r});
        for (const auto &port : rec.ports)
            out.list(port);
        std::vector<int> entries;
        // Entry numbers run on through the block: with 4 ports a record, record 2 holds entries 8
        // to 11.
        for (int j = 0; j < a.portsPerRecord; ++j)
            entries.push_back(r * a.portsPerRecord + j);
        out.list(entries);
        out.list(rec.inputs);
    }
}

} // namespace

std::string writeRoutingFile(const Architecture &a) {
    const Description &d = a.d;
    DevText out;
    out.comment(d.name + " device routing data");
    writePinTable(out, a);
    out.comment("pins, feedback type, I/O pins per block, output-switch lists, switch copies, "
                "output tables, blocks, IMX tables, MUX types, output-enable data sets");
    // The fourth value must equal the number of output-switch lists that writeOutputLists emits,
    // one per macrocell plus one per I/O position.
    out.numbers({d.pins, a.feedbackType, d.ioPins, d.macrocells + d.ioPins, d.blocks, d.blocks, d.blocks, 1, 1, 0});
    writePinRecords(out, a);
    writeOutputLists(out, a);
    writeSwitchMatrix(out, a);
    for (int b = 0; b < d.blocks; ++b)
        writeBlock(out, a, b);
    out.comment("device number, macrocell nodes, input-register nodes");
    // The input-register count is 0 on a device without them, so the record keeps its three
    // values.
    out.numbers({d.number, d.blocks * d.macrocells, d.inputRegisters ? d.blocks * d.ioPins : 0});
    return out.text() + "end .\n";
}

} // namespace vosk::devgen
