// Designs through the core (reading, preparation, normalization with its
// checks) and then the design-rule check: each example fits every device,
// and designs made too large for VOSK835 give the check's messages.

#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/device/device_name.h"
#include "fitter/core/drc/design_rule_check.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/norm_checks.h"
#include "fitter/core/normalized/logical_design.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/reader/pla_reader.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vosk {
namespace {

// File names are appended directly to this path, so the closing slash is needed.
const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

// Fits the check into the setup's hook, which is called with the design alone.
void normalizationChecks(logicalDsgn &dsgn) {
    runNormalizationChecks(dsgn);
}

// What the design-rule check of one run found.
struct CheckResult {
    int errors = -1;                  // counted by the check; -1 when the design did not read
    std::vector<std::string> numbers; // its message numbers, in order
};

// The message numbers in the log from the offset on.
std::vector<std::string> messageNumbers(std::FILE *log, long from) {
    // The log is written and read through one stream, so it must be flushed and repositioned
    // before the first read.
    std::fflush(log);
    std::fseek(log, from, SEEK_SET);
    std::string text;
    // The character is kept as an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc(log)) != EOF;)
        text += static_cast<char>(c);
    std::vector<std::string> numbers;
    // A number stands between " z" and " - " after the marker. With " z" at 4 and " - " at 10, the
    // 10 - 4 - 2 = 4 characters from 6 on are the number. Both separators must follow each marker.
    for (size_t at = text.find("|> "); at != std::string::npos; at = text.find("|> ", at + 3)) {
        const size_t z = text.find(" z", at), dash = text.find(" - ", at);
        numbers.push_back(text.substr(z + 2, dash - z - 2));
    }
    return numbers;
}

// Reads, prepares and normalizes the design for the device, then checks it.
CheckResult checkOnDevice(const std::string &input, uint16_t number) {
    std::FILE *log = std::tmpfile();
    MsgSys msgs(log);
    ScopedMsgSys scope(msgs);
    EXPECT_EQ(msgs.openMessageFile(kRunDir + "VOSKFITR.MSG", 'z'), 0);
    CheckResult result;
    PLAdsgn design;
    PLAinput reader;
    design.setHeader(PLAdsgn::kInputFileName, input);
    readToolLine(design);
    // The early return leaves the error count at -1. A design that does not read therefore fails
    // the comparison with 0, though its list of numbers is empty.
    if (readPlaFile(reader, design) != 0)
        return result;
    // The recognized device is state outside this function, so every call sets it anew; otherwise
    // the device of the call before would remain.
    deviceRecognition() = {number, 1};
    device dev(number, kRunDir);
    dev.setFirstNodeNumber(design.firstNodeNumber);
    runPla2db(design, dev);
    logicalDsgn dsgn;
    NormalizationSetup setup;
    setup.design = &design;
    setup.targetDevice = &dev;
    setup.deviceKnown = true;
    // The global node takes the number just below the design's first node; a first node number of
    // 85 would give 84.
    setup.globalNodeNumber = uint16_t(design.firstNodeNumber - 1);
    setup.selectGlobalClocks = selectGlobalClocks;
    setup.runNormalizationChecks = normalizationChecks;
    runNormalization(dsgn, setup);
    std::fflush(log);
    // Preparation and normalization may write to the same log. The offset taken here, after a
    // flush, keeps their messages out of the result.
    const long before = std::ftell(log);
    result.errors = runDRC(dsgn, dev, true);
    result.numbers = messageNumbers(log, before);
    releaseProductTermStorage();
    return result;
}

TEST(DesignRuleCheckOfExamples, EveryExampleFitsEveryDevice) {
    const std::filesystem::path examples = std::filesystem::path(VOSK_SOURCE_DIR) / "examples";
    int designs = 0;
    for (const auto &entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".pla")
            continue;
        ++designs;
        for (uint16_t number : {755, 835, 845, 865}) {
            const CheckResult r = checkOnDevice(entry.path().string(), number);
            EXPECT_EQ(r.errors, 0) << entry.path().filename() << " on " << number;
            EXPECT_EQ(r.numbers, std::vector<std::string>{}) << entry.path().filename() << " on " << number;
        }
    }
    // An empty examples directory would run no check and pass, so at least one design must have
    // been found.
    EXPECT_GT(designs, 0);
}

// A product-term file: PIN and NODE lines, the input and output columns,
// and rows of the literals ("a", "!a") and the outputs they feed.
struct PlaDesign {
    std::string pins, nodes;
    std::vector<std::string> inputs, outputs;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> rows;

    std::string text() const {
        std::string s = "#ZAQ DEVICE VOSK835\n#ZAQ PIN " + pins + "\n";
        // The NODE line is left out altogether when the design has no nodes.
        if (!nodes.empty())
            s += "#ZAQ NODE " + nodes + "\n";
        s += ".type f\n.i " + std::to_string(inputs.size()) + "\n.o " + std::to_string(outputs.size()) + "\n.ilb";
        for (const auto &i : inputs)
            s += " " + i;
        s += "\n.ob";
        for (const auto &o : outputs)
            s += " " + o;
        s += "\n.phase " + std::string(outputs.size(), '1') + "\n.p " + std::to_string(rows.size()) + "\n";
        for (const auto &[literals, feeds] : rows) {
            // A row starts with every input as "-" and every output as "~", and only the named
            // ones are set. With inputs a, b, c and output o, the literals a and !c feeding o give
            // "1-0 1". Each literal and output must be in its list, since its position there is
            // the column.
            std::string in(inputs.size(), '-'), out(outputs.size(), '~');
            for (const auto &l : literals) {
                const bool low = l[0] == '!';
                const auto at = std::find(inputs.begin(), inputs.end(), low ? l.substr(1) : l) - inputs.begin();
                in[size_t(at)] = low ? '0' : '1';
            }
            for (const auto &f : feeds)
                out[size_t(std::find(outputs.begin(), outputs.end(), f) - outputs.begin())] = '1';
            s += in + " " + out + "\n";
        }
        return s + ".e\n";
    }
};

// The 21 distinct terms of five inputs a to e that come first in counting order.
void addTerms(PlaDesign &d, const std::string &output, int count) {
    for (int k = 0; k < count; ++k) {
        std::vector<std::string> literals;
        // Bit 0 of k decides a and bit 4 decides e: k = 5 gives a !b c !d !e. The terms are
        // distinct up to a count of 32. Neighbours such as 0 and 1 differ in one literal only; the
        // case of 21 terms relies on their not being merged.
        for (int bit = 0; bit < 5; ++bit)
            literals.push_back(std::string((k >> bit) & 1 ? "" : "!") + char('a' + bit));
        d.rows.push_back({literals, {output}});
    }
}

// Designs too large for VOSK835, through the whole core.
TEST(DesignRuleCheckOfExamples, DesignsTooLargeForTheDevice) {
    const device vosk835(835, kRunDir);
    std::string blockA; // three I/O pins of block A
    // Each entry starts with a space because the string is appended to a list of pin names. Fixed
    // pins keep the registers in block A, where their pairs meet.
    for (uint16_t i = 0; i < 3; ++i)
        blockA += " r" + std::to_string(i) + ":" + std::to_string(vosk835.ioIndexPin(i));
    struct Case {
        const char *what;
        PlaDesign design;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    {
        const PlaDesign empty{"a b c d e o", "", {"a", "b", "c", "d", "e"}, {"o"}, {}};
        PlaDesign d = empty;
        addTerms(d, "o", 20);
        cases.push_back({"20 product terms", d, {}});
        // Starting again from the empty design drops the 20 terms already added; adding to them
        // would give 41 rows.
        d = empty;
        addTerms(d, "o", 21);
        cases.push_back({"21 product terms", d, {"5517"}});
    }
    {
        PlaDesign d{"a b c d e q", "", {"a", "b", "c", "d", "e"}, {"q.D", "q.C"}, {}};
        addTerms(d, "q.D", 19);
        // The clock is a product of two signals and so needs a product term, which lowers the
        // limit for q.D from 20 to 18.
        d.rows.push_back({{"a", "b"}, {"q.C"}});
        cases.push_back({"19 product terms and a product-term clock", d, {"5528"}});
    }
    for (bool third : {false, true}) {
        PlaDesign d{"clk:20 a b c" + blockA, "", {"clk", "a", "b", "c"}, {}, {}};
        const char *pairs[3][2] = {{"a", "b"}, {"b", "a"}, {"a", "c"}};
        // The pin line names r0 to r2 in both rounds, but r2 gets outputs and rows only in the
        // second, so the first has just the pair (a, b) and its reverse.
        for (int r = 0; r < (third ? 3 : 2); ++r) {
            const std::string name = "r" + std::to_string(r);
            d.outputs.insert(d.outputs.end(), {name + ".D", name + ".C", name + ".PR", name + ".RE"});
            d.rows.push_back({{"a", "b", "c"}, {name + ".D"}});
            d.rows.push_back({{"clk"}, {name + ".C"}});
            d.rows.push_back({{pairs[r][0]}, {name + ".PR"}});
            d.rows.push_back({{pairs[r][1]}, {name + ".RE"}});
        }
        cases.push_back({third ? "pairs (a, b), (b, a), (a, c) in block A" : "pairs (a, b), (b, a) in block A", d,
                         third ? std::vector<std::string>{"5529"} : std::vector<std::string>{}});
    }
    {
        PlaDesign d;
        // The 69 inputs alone stay below the device's 70. The three outputs bring the design to 72
        // pins, so they are what makes it too large.
        for (int i = 0; i < 69; ++i) {
            const std::string name = "i" + std::to_string(i);
            d.pins += name + " ";
            d.inputs.push_back(name);
        }
        d.pins += "o0 o1 o2";
        d.outputs = {"o0", "o1", "o2"};
        // Output o takes inputs 23 * o to 23 * o + 22, so every input is used once and no output
        // comes near the 33 inputs a block can take.
        for (int o = 0; o < 3; ++o)
            d.rows.push_back({std::vector<std::string>(d.inputs.begin() + 23 * o, d.inputs.begin() + 23 * (o + 1)),
                              {"o" + std::to_string(o)}});
        cases.push_back({"72 pins", d, {"5500", "5503"}});
    }
    const test::ScratchDir work;
    const std::string input = work / "design.pla";
    for (const Case &c : cases) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read; each case overwrites the one before.
        std::ofstream(input, std::ios::binary) << c.design.text();
        const CheckResult r = checkOnDevice(input, 835);
        EXPECT_EQ(r.numbers, c.expected) << c.what;
        // This also guards the cases that expect no message: a design that failed to read has no
        // numbers either, but its count is -1 and not 0.
        EXPECT_EQ(r.errors, int(c.expected.size())) << c.what;
    }
}

} // namespace
} // namespace vosk
