// Test-side reader of <device>.dev: a token stream of signed decimal numbers
// with double-quoted comments, read in the order the engine reads it.

#include "routing_data.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vosk::test {

namespace {

// Turns the text of a routing data file into a RoutingData without the engine. Tokens cuts the
// text into words, and readRoutingData and readBlock take numbers from it strictly in file order.
// The format has no field names, so one number read too many or too few shifts everything after
// it. Counts read early size the vectors that later steps fill. Format faults found on the way
// throw, while a wrong ending just leaves endMark false.
class Tokens {
public:
    explicit Tokens(const std::string &text) {
        for (size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (c == '"') {
                const size_t close = text.find('"', i + 1);
                if (close == std::string::npos)
                    throw std::runtime_error("comment not closed");
                i = close + 1;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else {
                // A word ends at white space or at a quote, so 12"note"34 gives the two words 12
                // and 34.
                size_t j = i;
                while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '"')
                    ++j;
                words_.push_back(text.substr(i, j - i));
                i = j;
            }
        }
    }
    int number() {
        if (at_ >= words_.size())
            throw std::runtime_error("file ends early");
        const std::string &w = words_[at_++];
        size_t used = 0;
        const int v = std::stoi(w, &used);
        // std::stoi stops quietly at the first foreign character, so for "12x" only 2 of 3
        // characters are used; it would also take "+5", which the test of the first character
        // refuses.
        if (used != w.size() || (w[0] != '-' && !std::isdigit(static_cast<unsigned char>(w[0]))))
            throw std::runtime_error("not a decimal number: " + w);
        return v;
    }
    // A list carries its length in front: "3 7 8 9" gives 7, 8, 9, and "0" gives an empty list.
    List list() {
        List l(number());
        for (int &v : l)
            v = number();
        return l;
    }
    // True only when exactly these two words are left, so numbers still unread also make it false.
    bool endsWithEndMark() const { return at_ + 2 == words_.size() && words_[at_] == "end" && words_[at_ + 1] == "."; }

private:
    std::vector<std::string> words_;
    size_t at_ = 0;
};

DevBlock readBlock(Tokens &t) {
    DevBlock b;
    b.id = t.number();
    b.lineCount = t.number();
    // A negative number here is no count but announces an input register flag, the marker -200 and
    // then the real count: "-1 1 -200 40" gives flag 1 and lineCount 40.
    if (b.lineCount < 0) {
        b.inputRegisterFlag = t.number();
        if (t.number() != -200)
            throw std::runtime_error("block marker is not -200");
        b.lineCount = t.number();
    }
    b.outputCount = t.number();
    b.outputSet = t.number();
    b.outputTable = t.number();
    b.patterns.resize(t.number());
    for (auto &p : b.patterns)
        p = t.list();
    b.oeIndex = t.number();
    b.slots.resize(t.number());
    for (auto &s : b.slots) {
        s.pattern = t.number();
        s.syncPts = t.number();
        s.asyncPts = t.number();
        s.xorPts = t.number();
        s.number5 = t.number();
        s.number6 = t.number();
        s.outputClass = t.number();
        s.feedbackRecord = t.number();
        // Either marker means that a pin comes before the real record: "-200 12 5" gives regPin 12
        // and feedbackRecord 5. Without a marker regPin stays -1.
        if (s.feedbackRecord == -200 || s.feedbackRecord == -201) {
            s.regPin = t.number();
            s.feedbackRecord = t.number();
        }
    }
    b.imxTable = t.number();
    b.records.resize(t.number());
    for (auto &r : b.records) {
        r.ports.resize(t.number());
        // A record without ports consists of its zero alone; reading on would take numbers of the
        // next record.
        if (r.ports.empty())
            continue;
        r.aux = t.number();
        for (auto &p : r.ports)
            p = t.list();
        r.entries = t.list();
        r.inputs = t.list();
    }
    return b;
}

} // namespace

RoutingData readRoutingData(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::stringstream whole;
    whole << in.rdbuf();
    RoutingData d;
    std::istringstream lines(whole.str());
    // The length is measured in a pass of its own, because Tokens does not keep line ends.
    for (std::string line; std::getline(lines, line);)
        d.longestLine = std::max(d.longestLine, line.size());
    Tokens t(whole.str());
    // Both counts stand before the first list, so both vectors are sized before either is filled.
    d.pinLists.resize(t.number());
    d.blockLists.resize(t.number());
    for (auto &l : d.pinLists)
        l = t.list();
    for (auto &l : d.blockLists)
        l = t.list();
    d.pins.resize(t.number());
    d.feedbackType = t.number();
    d.ioPinsPerBlock = t.number();
    d.outputSwitchLists.resize(t.number());
    d.switchCopies = t.number();
    d.outputTables = t.number();
    d.blocks.resize(t.number());
    d.imxTableCount = t.number();
    d.muxTypeCount = t.number();
    d.oeDataCount = t.number();
    // The steps below read no output-enable data and just one candidate table and one MUX table,
    // so other counts must stop here.
    if (d.oeDataCount > 0 || d.imxTableCount != 1 || d.muxTypeCount != 1)
        throw std::runtime_error("the reader knows no output-enable sets and one switch-matrix kind");
    for (auto &p : d.pins) {
        p.type = t.number();
        // Type 3 has three more numbers, or five with the marker: "3 4 0 -200 17 9" gives regCell
        // 17 and imxEntry 9. Types 6 to 8 have one more, other types none.
        if (p.type == 3) {
            p.outputSwitch = t.number();
            p.spare = t.number();
            p.imxEntry = t.number();
            if (p.imxEntry == -200) {
                p.regCell = t.number();
                p.imxEntry = t.number();
            }
        } else if (p.type >= 6 && p.type <= 8)
            p.kindNumber = t.number();
    }
    // These lists have no count of their own; there is one per I/O pin of a block.
    d.positionLists.resize(d.ioPinsPerBlock);
    for (auto &l : d.positionLists)
        l = t.list();
    for (auto &l : d.outputSwitchLists)
        l = t.list();
    d.sources.resize(t.number());
    for (auto &s : d.sources) {
        s.u = t.number();
        const int v = t.number();
        // Only u is stored, and the second count can be had back as lines.size() - u.
        s.lines.resize(s.u + v);
        for (int &line : s.lines)
            line = t.number();
    }
    d.muxLines.resize(t.number());
    d.muxMode = t.number();
    // The extra number is in the file for mode 0 only; otherwise muxModeValue keeps its -1.
    if (d.muxMode == 0)
        d.muxModeValue = t.number();
    for (auto &l : d.muxLines)
        l = t.list();
    for (auto &b : d.blocks)
        b = readBlock(t);
    d.unused = t.number();
    d.macrocellNodes = t.number();
    d.inputRegisterNodes = t.number();
    d.endMark = t.endsWithEndMark();
    return d;
}

} // namespace vosk::test
