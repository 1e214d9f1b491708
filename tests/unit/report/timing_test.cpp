// The timing analysis on small designs read through the core, each with its
// rows worked out by hand: one pass per switch-matrix crossing, a pin or
// register one pass from what it feeds, each combinatorial node one more.
#include "fitter/output/report/report_text.h"
#include "fitter/output/report/timing_analysis.h"
#include "tests/unit/report/report_fixture.h"

namespace vosk::test {
namespace {

// One equation: an output column and its product terms, each a list of
// input columns ("!" complements).
struct Eq {
    std::string column;
    std::vector<std::vector<std::string>> terms;
};

// Writes the equations as PLA text. Inputs are numbered by first appearance, a complement sharing
// the column of its plain name. {"y", {{"a", "b"}}} gives .i 2, .o 1, .ilb a b, .ob y, .p 1 and
// the single row "11 1". The declarations must end in a newline, as .type is appended straight
// after them.
std::string pla(const std::string &declarations, const std::vector<Eq> &eqs) {
    std::vector<std::string> inputs;
    for (const Eq &e : eqs)
        for (const auto &term : e.terms)
            for (const std::string &literal : term) {
                const std::string name = literal[0] == '!' ? literal.substr(1) : literal;
                if (std::find(inputs.begin(), inputs.end(), name) == inputs.end())
                    inputs.push_back(name);
            }
    std::string text =
        declarations + ".type f\n.i " + std::to_string(inputs.size()) + "\n.o " + std::to_string(eqs.size()) + "\n.ilb";
    for (const std::string &i : inputs)
        text += " " + i;
    text += "\n.ob";
    for (const Eq &e : eqs)
        text += " " + e.column;
    text += "\n.phase " + std::string(eqs.size(), '1') + "\n";
    std::string rows;
    // The .p count stands ahead of the rows in the text, so the rows are gathered apart and joined
    // on once their number is known.
    size_t count = 0;
    for (size_t k = 0; k < eqs.size(); ++k)
        for (const auto &term : eqs[k].terms) {
            // A dash means the term does not read that input: with inputs a, b and c the term
            // {"!a", "c"} becomes "0-1".
            std::string in(inputs.size(), '-');
            for (const std::string &literal : term) {
                const bool low = literal[0] == '!';
                // The first loop entered every literal's name, so this search always hits and the
                // index stays within the row.
                const size_t at =
                    size_t(std::find(inputs.begin(), inputs.end(), low ? literal.substr(1) : literal) - inputs.begin());
                // A name given twice in a term keeps its last sense: {"a", "!a"} ends as '0'.
                in[at] = low ? '0' : '1';
            }
            // Each row speaks for one output and leaves '~' at the others, so a term used by two
            // equations is written as two rows.
            std::string out(eqs.size(), '~');
            out[k] = '1';
            rows += in + " " + out + "\n";
            ++count;
        }
    return text + ".p " + std::to_string(count) + "\n" + rows + ".e\n";
}

// Runs a design text through the core and the analysis, then lets a test compare the table body as
// exact text, blanks included.
class Timing : public ReportFixture {
protected:
    // The analysis of the design; the design's checks may complain (a test
    // design need not fit a device), the analysis reads only the design.
    std::string analyse(const std::string &text, const std::vector<std::string> &options = {}) {
        // The old design is destroyed before the next is built; the assignment below would
        // otherwise construct the new one while the old still lived.
        loaded_.reset();
        loaded_ = std::make_unique<CoreDesign>();
        const CoreEnd end = keepCoreDesign(*loaded_, text, kRunDir, options, "t.pla");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(end == CoreEnd::Done || end == CoreEnd::Errors) << int(end) << "\n" << log_->text();
        std::string out;
        // The bounds are taken from the loaded design, so a "B=" option is tested through the
        // core's own option handling.
        const OptionBlock &o = loaded_->design.options;
        writeTimingAnalysis(out, "t.pla", loaded_->normalized, int16_t(o.bValue1), int16_t(o.bValue2));
        return out;
    }
    // The text after the column headings.
    static std::string rows(const std::string &out) {
        const std::string heading = "SIGNAL NAME       min  max  min  max  min  max  min  max";
        const size_t at = out.find(heading);
        // Without this check npos plus the heading's length would wrap round to a small offset and
        // return an unrelated piece of the report.
        return at == std::string::npos ? "<no table>" : out.substr(at + heading.size());
    }
    // The newline leads the row instead of ending it, so joined rows match a table that has no
    // line end after its last row.
    static std::string row(const std::string &name, const std::string &figures) {
        std::string r = "\n";
        appendRight(r, name, 16);
        return r + "  " + figures;
    }
};

// An empty min and max pair, ten characters like " 1    1   ". A row holds four pairs: set-up,
// TCO, TPD and TCR.
const std::string kNone = "..   ..   ";

// In the loop case y reads m, and m reads a directly or goes through n to b. That is 2 passes at
// best and 3 at worst, since the way from n back to m is not followed again.
TEST_F(Timing, PassCountsOfSmallDesigns) {
    const std::string pins = "#ZAQ DEVICE VOSK835\n#ZAQ PIN clk:20 a:2 b:3 c:4 y:5 q:6 z:7 r:8\n";
    struct Case {
        const char *what;
        std::string design;
        std::string rows;
    } cases[] = {
        {"a combinatorial output of two pins", pla(pins, {{"y", {{"a", "b"}}}}),
         row("y", kNone + kNone + " 1    1   " + kNone)},
        {"one path through a combinatorial node",
         pla(pins + "#ZAQ NODE n\n", {{"n", {{"a", "b"}}}, {"y", {{"n"}, {"c"}}}}),
         row("y", kNone + kNone + " 1    2   " + kNone) + row("n", kNone + kNone + " 1    1   " + kNone)},
        {"a registered output fed by pins", pla(pins, {{"q.D", {{"a", "b"}}}, {"q.C", {{"clk"}}}}),
         row("q", " 1    1    0    0   " + kNone + kNone)},
        {"a register that also feeds a combinatorial output",
         pla(pins, {{"q.D", {{"a", "b"}}}, {"q.C", {{"clk"}}}, {"z", {{"q.FB", "c"}}}}),
         row("q", " 1    1    0    1   " + kNone + kNone) + row("RN_q", " 1    1    0    1   " + kNone + kNone) +
             row("z", kNone + kNone + " 1    1   " + kNone)},
        {"a register feeding another register",
         pla(pins, {{"q.D", {{"a"}}}, {"q.C", {{"clk"}}}, {"r.D", {{"q.FB"}}}, {"r.C", {{"clk"}}}}),
         // r's worst figure is its TCO of 0, below every bound.
         row("q", " 1    1    0    0   " + kNone + " 1    1   ") +
             row("RN_q", " 1    1    0    0   " + kNone + " 1    1   ")},
        {"an XOR term is scanned after the primary term",
         pla(pins + "#ZAQ NODE n\n", {{"n", {{"a", "b"}}}, {"y.XORR_FB", {{"c"}}}, {"y.XORL_FB", {{"n"}}}}),
         row("y", kNone + kNone + " 1    2   " + kNone) + row("n", kNone + kNone + " 1    1   " + kNone)},
        {"combinatorial nodes in a loop",
         pla(pins + "#ZAQ NODE m n\n", {{"m", {{"n", "a"}}}, {"n", {{"m", "b"}}}, {"y", {{"m"}}}}),
         row("y", kNone + kNone + " 2    3   " + kNone) + row("m", kNone + kNone + " 1    2   " + kNone) +
             row("n", kNone + kNone + " 1    2   " + kNone)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The whole table is compared, so a surplus row or a changed order fails as surely as a
        // missing row.
        EXPECT_EQ(rows(analyse(c.design)), c.rows);
    }
}

TEST_F(Timing, InputRegisterShowsSetUpZero) {
    // Just the set-up pair of dreg is checked; the rest of its row and of the table is left open.
    const std::string out = analyse(readWhole(kSourceDir + "examples/inreg845.pla"));
    EXPECT_NE(rows(out).find(row("dreg", " 0    0   ")), std::string::npos) << rows(out);
}

// A chain of nodes n1 .. nk, each the previous one and b, ending in y.
std::string chain(int k, const std::string &lastName = "y") {
    // Every node also reads b directly, so its minimum stays 1 while its maximum grows with its
    // depth: nk has k and the last output k + 1.
    std::string nodes = "#ZAQ NODE";
    std::vector<Eq> eqs;
    std::string previous = "a";
    for (int i = 1; i <= k; ++i) {
        const std::string n = "n" + std::to_string(i);
        nodes += " " + n;
        eqs.push_back({n, {{previous, "b"}}});
        previous = n;
    }
    eqs.push_back({lastName, {{previous, "b"}}});
    return pla("#ZAQ DEVICE VOSK865\n#ZAQ PIN a b " + lastName + "\n" + nodes + "\n", eqs);
}

TEST_F(Timing, BoundsSelectAndOrderTheRows) {
    // n1 .. n4 and y have worst TPD figures 1 .. 5.
    const std::string design = chain(4);
    auto tpd = [](int max) { return kNone + kNone + " 1    " + std::to_string(max) + "   " + kNone; };
    // The lower bound is exclusive and the upper inclusive: with 3,5 the node n3 at 3 drops out
    // while y at 5 stays. Rows run from the worst figure down.
    EXPECT_EQ(rows(analyse(design, {"B=3,5"})), row("y", tpd(5)) + row("n4", tpd(4)));
    EXPECT_EQ(rows(analyse(design, {"B=5,3"})),
              row("y", tpd(5)) + row("n4", tpd(4)) + row("n3", tpd(3)) + row("n2", tpd(2)) + row("n1", tpd(1)))
        << "upper below lower: 0 to 50";
    // The heading is still printed when no row qualifies, or rows() would return "<no table>".
    EXPECT_EQ(rows(analyse(design, {"B=30,40"})), "\n*** NO DELAYS ****");
    const std::string out = analyse(design, {"B=0,5"});
    EXPECT_EQ(out.substr(out.size() - 3), "   ") << "no line end after the last row";
}

TEST_F(Timing, LongNamesAndLargeCountsWidenTheRow) {
    // n99 has a worst figure of 99, which the exclusive lower bound drops, leaving the output at
    // 100. Its name has 17 characters for a field of 16, and 100 takes three digits, so both push
    // the row wider instead of being cut.
    const std::string out = analyse(chain(99, "a_very_long_name1"), {"B=99,200"});
    EXPECT_EQ(rows(out), "\na_very_long_name1  " + kNone + kNone + " 1   100   " + kNone);
}

TEST_F(Timing, APathExplosionMarksTheDesignRecursive) {
    // Ten layers of four nodes, each reading all four of the layer below:
    // 4^10 paths from the output, far past 1000 visits per input.
    std::string nodes = "#ZAQ NODE";
    std::vector<Eq> eqs;
    std::vector<std::string> below = {"a", "b", "c", "d"};
    // Nothing here is a real loop, as a layer reads just the one below and a. The message comes
    // from the visit count alone: four inputs allow 4000 visits.
    for (int layer = 0; layer < 10; ++layer) {
        std::vector<std::string> here;
        for (int i = 0; i < 4; ++i) {
            const std::string n = "l" + std::to_string(layer) + "_" + std::to_string(i);
            nodes += " " + n;
            std::vector<std::vector<std::string>> terms;
            for (const std::string &b : below)
                terms.push_back({b, i % 2 ? "a" : "!a"});
            eqs.push_back({n, terms});
            here.push_back(n);
        }
        // The finished layer feeds the next one; after the loop this is the top layer, which y
        // reads.
        below = here;
    }
    std::vector<std::vector<std::string>> top;
    for (const std::string &b : below)
        top.push_back({b});
    eqs.push_back({"y", top});
    const std::string out = analyse(pla("#ZAQ DEVICE VOSK865\n#ZAQ PIN a b c d y\n" + nodes + "\n", eqs));
    const std::string tail = "     TCR is reported on the driving register.\n"
                             "\nDesign contains recursive combinatorial paths of indeterminate timing.\n\n";
    // Stops the test here if the report is too short, since the unsigned subtraction below would
    // wrap.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.find("SIGNAL NAME"), std::string::npos);
}

TEST_F(Timing, ALimitPast65535VisitsIsNotWrapped) {
    // 70 pins, 70 nodes each reading all of them, one output reading all
    // nodes: 4970 visits from the output, within 1000 x 70 but beyond the
    // 4464 that a 16-bit product would allow.
    std::string pins = "#ZAQ PIN", nodes = "#ZAQ NODE";
    std::vector<std::string> inputs;
    for (int i = 0; i < 70; ++i) {
        inputs.push_back("p" + std::to_string(i));
        pins += " " + inputs.back();
    }
    std::vector<Eq> eqs;
    std::vector<std::vector<std::string>> top;
    for (int i = 0; i < 70; ++i) {
        const std::string n = "n" + std::to_string(i);
        nodes += " " + n;
        std::vector<std::string> term = inputs;
        // Node i complements pin i, so no two of the 70 equations are alike.
        term[size_t(i)] = "!" + term[size_t(i)];
        eqs.push_back({n, {term}});
        top.push_back({n});
    }
    eqs.push_back({"y", top});
    const std::string out = analyse(pla("#ZAQ DEVICE VOSK865\n" + pins + " y\n" + nodes + "\n", eqs));
    EXPECT_EQ(out.find("recursive"), std::string::npos);
    // Every path runs from y through one node to a pin, hence 2 for both minimum and maximum.
    EXPECT_NE(rows(out).find(row("y", kNone + kNone + " 2    2   " + kNone)), std::string::npos);
}

} // namespace
} // namespace vosk::test
