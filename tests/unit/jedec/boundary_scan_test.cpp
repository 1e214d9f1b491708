// The boundary-scan description: the real models' cells against the scan
// indexes the recorder computes, a VOSK845 design's description, and small
// hand-written models for the reader's and writer's rules.

#include "fitter/output/assembly/scan_model_text.h"
#include "tests/support/bsdl_reader.h"
#include "tests/unit/jedec/jedec_test_support.h"

namespace vosk::jedectest {
namespace {

using Strings = std::vector<std::string>;

// Splits at line feeds and drops one CR before each, so "a\r\nb" gives "a" and "b". A last piece
// without a line feed is kept as it is, and empty text gives no lines. The test of end > at keeps
// an empty line from looking at the character before it.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at - (end > at && text[end - 1] == '\r' ? 1 : 0)));
    if (at < text.size())
        out.push_back(text.substr(at));
    return out;
}

class ScanModelTest : public JedecTest, public ::testing::WithParamInterface<uint16_t> {};

// Every DED_IN, CLK and IO cell of the shipped model lies at the scan index
// that the recorder computes for its pin.
TEST_P(ScanModelTest, ScanIndexesMatchTheModelCells) {
    const uint16_t number = GetParam();
    const device &dev = test::runTreeDevice(number);
    asm_fuse_form form(dev, nullptr, std::string(VOSK_RUN_DIR) + "/");
    EXPECT_EQ(messages(), Strings{});
    // On the VOSK845, 64 I/O pins with three cells each and 6 dedicated inputs make 192 + 6 = 198.
    EXPECT_EQ(form.scanCells, number == 755 ? 294 : number == 845 ? 198 : 402);
    EXPECT_EQ(form.firstScanPin, dev.ioIndexPin(0));
    int cells = 0;
    for (const std::string &line : lines(readFileText(form.scanModelPath()))) {
        ModelLine w(line);
        if (!isCellLine(w) || w[4].empty())
            continue;
        // The model numbers its cells downwards while the recorder counts up from 0, so of 198
        // cells number 197 has index 0 and number 0 has index 197.
        const uint16_t index = uint16_t(form.scanCells - 1 - std::stoi(std::string(w[1])));
        const std::string port(w[3]);
        // Becomes -1 for a port without brackets, such as the "*" of a control cell; none of the
        // branches below takes such a port, so it is never used as an index.
        const int k = port.find('(') != std::string::npos ? std::stoi(port.substr(port.find('(') + 1)) : -1;
        if (port.rfind("DED_IN(", 0) == 0) {
            EXPECT_EQ(form.bsdlCellOfInput(entryPinNumber(dev.dedicatedInputTable()[k])), index) << line;
            ++cells;
        } else if (port.rfind("CLK(", 0) == 0) {
            EXPECT_EQ(form.bsdlCellOfInput(entryPinNumber(dev.clockPinTable()[k])), index) << line;
            ++cells;
        } else if (port.rfind("IO(", 0) == 0) {
            // A pin's input cell and output cell both name its port and lie side by side, so
            // either index is right. Its third cell, the control cell, has no port name.
            const uint16_t first = form.bsdlCellOfIoPin(dev.ioIndexPin(uint16_t(k)));
            EXPECT_TRUE(index == first || index == first + 1) << line;
            ++cells;
        }
    }
    // Two cells per I/O pin and one per dedicated input or clock pin. Without this count the test
    // would also pass if no line of the model were recognised.
    EXPECT_EQ(cells, 2 * dev.ioPinCount() + dev.dedicatedInputCount() + dev.extraClockPinCount());
    EXPECT_EQ(form.scanError, 0);
}

INSTANTIATE_TEST_SUITE_P(JtagDevices, ScanModelTest, ::testing::Values(755, 845, 865),
                         [](const ::testing::TestParamInfo<uint16_t> &i) { return "VOSK" + std::to_string(i.param); });

// Two inputs and two outputs: y on pin 6 is a AND b, and z on pin 7 is NOT a. The signature turns
// up again in the user code of both output files.
const char *const kDesign845 = "#ZAQ DEVICE VOSK845\n#ZAQ SIGNATURE #HABCD\n#ZAQ PIN a:1 b:2 y:6 z:7\n"
                               ".type f\n.i 2\n.o 2\n.ilb a b\n.ob y z\n.p 2\n11 10\n0- 01\n.e\n";

// The VOSK845 design above, read and assembled into design.JED with its pins
// recorded for the description at the assembly's call points.
class Design845Test : public JedecTest {
protected:
    // The design must have been read before, since its objects are walked here. Recording works on
    // curObject, so that is set before each call.
    asm_fuse_form &assembleDesign(const device &dev) {
        // The description takes its name from the JEDEC file, which gives design.BSD.
        parsed_->setHeader(PLAdsgn::kJedecFileName, dir_ / "design.JED");
        asm_fuse_form &f = assemble(dev, std::string(VOSK_RUN_DIR) + "/");
        forEachObject(*dsgn_, [&](uint16_t, placeObj &p) {
            f.curObject = &p;
            f.bsdlRecordPin();
        });
        return f;
    }
};

TEST_F(Design845Test, DescriptionOfAVosk845Design) {
    const device &dev = test::runTreeDevice(845);
    ASSERT_NO_FATAL_FAILURE(readDesign(kDesign845, dev));
    asm_fuse_form &f = assembleDesign(dev);
    ASSERT_TRUE(writeJedecFile(f, kBanner));
    EXPECT_EQ(numbers(), (Strings{"5107", "4534", "9501"}));
    const std::string bsd = dir_.read("design.BSD");
    ASSERT_FALSE(bsd.empty());
    EXPECT_EQ(test::readJedecText(dir_.read("design.JED")).uField, "UH0000ABCD");

    const Strings model = lines(readFileText(f.scanModelPath())), out = lines(bsd);
    // The first line feed directly follows the first CR LF's CR, so no bare line feed comes before
    // it.
    EXPECT_EQ(bsd.find("\n"), bsd.find("\r\n") + 1);
    ASSERT_EQ(out.back(), "end ZAQ_VOSK845;");
    // Also guards the comparison below, which indexes the model by the lines of the output.
    ASSERT_LE(out.size(), model.size());
    auto find = [&](const std::string &text) { return std::find(out.begin(), out.end(), text) != out.end(); };
    // Hexadecimal ABCD as 32 binary digits: sixteen zeros, then 1010 1011 1100 1101.
    EXPECT_TRUE(find("              \"00000000000000001010101111001101\";"));
    // Pin n of the I/O list has its input cell at 197 - 3n, its output cell one lower and its
    // control cell two lower. IO(0) is an input, so 197 stays INPUT and 196 loses its port, with
    // "*" padded to the old width. IO(2) is an output, so 191 turns INTERNAL and 190 keeps its
    // port.
    EXPECT_TRUE(find("    \"  197 (BC_1, IO(0), INPUT, X),\" &"));
    EXPECT_TRUE(find("    \"  196 (BC_1,     *, OUTPUT3, X, 195, 0, Z),\" &"));
    EXPECT_TRUE(find("    \"  194 (BC_1, IO(1), INPUT, X),\" &"));
    EXPECT_TRUE(find("    \"  191 (BC_1, IO(2), INTERNAL, X),\" &"));
    EXPECT_TRUE(find("    \"  190 (BC_1, IO(2), OUTPUT3, X, 189, 0, Z),\" &"));
    EXPECT_TRUE(find("    \"  173 (BC_1, DED_IN(0), INTERNAL, X),\" &"));
    // Every other line is the model's.
    size_t changed = 0;
    // The expected sum is 1 + 120 + 4 + 6 = 131 changed lines, which catches a cell altered by
    // mistake that the single lines above do not mention.
    for (size_t i = 0; i < out.size(); ++i)
        changed += out[i] != model[i];
    // The value line, and per unused pin (60) three cells, per used pin the
    // unused two of its three (the control cells keep their text), six DED_IN cells.
    EXPECT_EQ(changed, 1 + 60 * 2 + 4 * 1 + 6);
}

// The descriptions written, read by urjtag's BSDL reader where the installed
// one can read BSDL at all: the empty design's on each JTAG device (every
// cell changed) and, on the VOSK845, the design's above.
class BsdlReaderTest : public Design845Test, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(BsdlReaderTest, ReadsTheWrittenDescriptions) {
    // A non-empty answer is the reason why the installed reader cannot be used, and the test is
    // then skipped instead of failing.
    if (const std::string why = test::bsdlReaderUnusable(dir_.path()); !why.empty())
        GTEST_SKIP() << why;
    const uint16_t number = GetParam();
    const device &dev = test::runTreeDevice(number);
    setHeaders("VOSK" + std::to_string(number));
    ASSERT_TRUE(writeJedecFile(assemble(dev, std::string(VOSK_RUN_DIR) + "/"), kBanner));
    Strings written{"golden.BSD"};
    // The small design is made for this device, so the other two are tested with the empty design
    // alone. Its file has another name and does not overwrite the first.
    if (number == 845) {
        ASSERT_NO_FATAL_FAILURE(readDesign(kDesign845, dev));
        ASSERT_TRUE(writeJedecFile(assembleDesign(dev), kBanner));
        written.push_back("design.BSD");
    }
    for (const std::string &name : written) {
        ASSERT_TRUE(exists(name)) << name;
        // Output and log are named after the description, so the two runs do not mix.
        const test::ReaderRun run = test::runBsdl2jtag(dir_ / name, dir_ / (name + ".jtag"), dir_ / (name + ".log"));
        EXPECT_TRUE(run.accepted(dir_ / (name + ".jtag"))) << name << ": " << run.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(JtagDevices, BsdlReaderTest, ::testing::Values(755, 845, 865),
                         [](const ::testing::TestParamInfo<uint16_t> &i) { return "VOSK" + std::to_string(i.param); });

// Small hand-written models for the VOSK845 (6 dedicated inputs).
class HandModelTest : public JedecTest {
protected:
    // Builds a model with just the wanted cell lines, in the order given, which lets a test leave
    // cells out or swap them. The tail lands behind the end line.
    std::string model(const std::string &dedicated, const std::vector<int> &cells, const std::string &tail = "") {
        std::string m = "-- a hand-written model\n  constant TQFP100 : PIN_MAP_STRING :=\n" + dedicated +
                        "  attribute USERCODE_REGISTER of ZAQ_VOSK845 : entity is\n"
                        "              \"11111111111111111111111111111111\";\n"
                        "  attribute BOUNDARY_REGISTER of ZAQ_VOSK845 : entity is\n";
        for (int c : cells) {
            // Counts from the first cell: the quotient by 3 is the I/O pin and the remainder the
            // kind. Cell 194 gives 3, so IO(1) and INPUT; cell 195 gives 2, a control cell.
            const int pinCell = 197 - c;
            const int io = pinCell / 3;
            const char *kind[] = {"IO(%d), INPUT, X", "IO(%d), OUTPUT3, X, 0, 0, Z", "*, CONTROL, 0"};
            char text[96];
            // The control format has no place for the pin number; printf functions ignore surplus
            // arguments.
            std::snprintf(text, sizeof text, kind[pinCell % 3], io);
            m += "    \"  " + std::to_string(c) + " (BC_1, " + text + ")\" &\n";
        }
        return m + "end ZAQ_VOSK845;\n" + tail;
    }
    // Each call replaces form_, so a reference from an earlier call must not be used any more. The
    // model is written first because the form reads it while it is constructed.
    asm_fuse_form &formWith(const std::string &modelText) {
        dir_.write("prog/VOSK845.BSM", modelText);
        form_ = std::make_unique<asm_fuse_form>(test::runTreeDevice(845), nullptr, dir_ / "prog/");
        form_->jedecName = dir_ / "hand.JED";
        return *form_;
    }
    void useAll(asm_fuse_form &f) { std::fill(f.usedCells.begin(), f.usedCells.end(), 0xFFFF); }
    // Bits run from the most significant down, 16 to a word: index 3 clears 0x1000 in word 0,
    // index 17 clears 0x4000 in word 1. The index is the scan index, 197 minus the cell number.
    void unuse(asm_fuse_form &f, uint16_t i) { f.usedCells[i / 16] &= uint16_t(~(0x8000u >> (i % 16))); }
};

const char *const kDedicatedLine = "    \"DED_IN:(12,13,38,62,63,88),\" &\n";

TEST_F(HandModelTest, EveryCellUsedCopiesTheModelWithTheValueLine) {
    const std::string text = model(kDedicatedLine, {197, 196, 195}, "-- after the end\n");
    asm_fuse_form &f = formWith(text);
    EXPECT_EQ(messages(), Strings{});
    useAll(f);
    f.userCode = 1;
    ASSERT_TRUE(writeBsdFile(f));
    // The output stops with the end line, so the text behind it is not expected.
    std::string expected = text.substr(0, text.find("-- after the end"));
    // 35 characters are the 32 digits, the two quotes and the semicolon.
    expected.replace(expected.find("\"1111"), 35, "\"00000000000000000000000000000001\";");
    std::string crlf;
    for (char c : expected)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(dir_.read("hand.BSD"), crlf);
    EXPECT_EQ(numbers(), Strings{"9501"});
}

// The model's line ends do not matter: CR LF, LF, an end line without its
// end or with an editor's Ctrl-Z behind it give the same description; a CR
// before a line's CR LF stays in the line.
TEST_F(HandModelTest, DescriptionIsTheSameWhateverTheModelsLineEnds) {
    const std::string lf = model(kDedicatedLine, {197, 196, 195, 194});
    auto withCrLf = [](const std::string &text) {
        std::string out;
        for (char c : text)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    std::string expected = withCrLf(lf);
    expected.replace(expected.find("\"1111"), 35, "\"00000000000000000000000000000000\";");
    // Cell 194 has scan index 3, the one marked unused below, so this is the only cell line that
    // differs from the model.
    expected.replace(expected.find("IO(1), INPUT"), 12, "IO(1), INTERNAL");
    const std::string unended = lf.substr(0, lf.size() - 1);
    std::string strayCr = withCrLf(lf), strayCrExpected = expected;
    // Turns the first line end into CR CR LF. One CR belongs to the line end, and the other must
    // come out again as part of the line.
    strayCr.insert(strayCr.find('\r'), "\r");
    strayCrExpected.insert(strayCrExpected.find('\r'), "\r");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {lf, expected},
        {withCrLf(lf), expected},
        {unended, expected},
        {unended + "\x1a\x1a", expected},
        {strayCr, strayCrExpected},
    };
    for (const auto &[text, description] : cases) {
        asm_fuse_form &f = formWith(text);
        EXPECT_EQ(messages(), Strings{});
        useAll(f);
        unuse(f, 3);
        ASSERT_TRUE(writeBsdFile(f)) << text;
        EXPECT_EQ(dir_.read("hand.BSD"), description) << text;
        EXPECT_EQ(numbers(), Strings{"9501"});
    }
}

TEST_F(HandModelTest, OutputOnlyPinKeepsItsSecondCell) {
    asm_fuse_form &f = formWith(model(kDedicatedLine, {197, 196, 195}));
    // The model has no dedicated-input cells; as in the shipped one, they follow block A.
    for (ScanRecord &r : f.dedScan)
        r.blocksBefore = 1;
    useAll(f);
    // Clears the three cells of IO(0), so that what the output shows for them comes from the
    // recording below.
    for (uint16_t i = 0; i < 3; ++i)
        unuse(f, i);
    placeObj output;
    output.setNumber(1); // IO(0)
    output.setKind(3);
    output.setPrimaryTerm(3);
    f.curObject = &output;
    // Must mark scan index 1, the output cell, and leave index 0 unmarked: cell 197 then turns
    // INTERNAL while 196 keeps its port. The control cell's text stays whether or not it is used.
    f.bsdlRecordPin();
    ASSERT_TRUE(writeBsdFile(f));
    const std::string bsd = dir_.read("hand.BSD");
    EXPECT_NE(bsd.find("\"  197 (BC_1, IO(0), INTERNAL, X)\" &\r\n"), std::string::npos) << bsd;
    EXPECT_NE(bsd.find("\"  196 (BC_1, IO(0), OUTPUT3, X, 0, 0, Z)\" &\r\n"), std::string::npos) << bsd;
    EXPECT_NE(bsd.find("\"  195 (BC_1, *, CONTROL, 0)\" &\r\n"), std::string::npos) << bsd;
}

TEST_F(HandModelTest, CellsOutOfOrderGiveNoFile) {
    // Cell 196 comes where 197 is due. The writer gives up with message 9502 and leaves no partial
    // file.
    asm_fuse_form &f = formWith(model(kDedicatedLine, {196, 197, 195}));
    useAll(f);
    unuse(f, 0);
    EXPECT_FALSE(writeBsdFile(f));
    EXPECT_EQ(numbers(), Strings{"9502"});
    EXPECT_FALSE(exists("hand.BSD"));
    // A model that ends before its end line leaves none either.
    asm_fuse_form &g = formWith(model(kDedicatedLine, {197}).substr(0, 300));
    useAll(g);
    EXPECT_FALSE(writeBsdFile(g));
    EXPECT_EQ(numbers(), Strings{"9502"});
    EXPECT_FALSE(exists("hand.BSD"));
}

TEST_F(HandModelTest, DedicatedListOnTwoLines) {
    // The list goes on in a second string, and the positions must go on with it: 62 opens the
    // second line but has position 3.
    asm_fuse_form &f = formWith(model("    \"DED_IN:(12,13,38,\" &\n    \"62,63,88),\" &\n", {197, 196, 195}));
    EXPECT_EQ(messages(), Strings{});
    for (uint16_t k = 0; k < 6; ++k)
        EXPECT_EQ(f.dedScan[k].listPosition, k);
}

TEST_F(HandModelTest, ModelNamingAPinOutsideItsRoleIsMalformed) {
    // In turn: a pin number the package does not have, an I/O pin in the list of dedicated inputs,
    // an I/O index beyond 63, the last of 64, and a text with no pin map.
    for (const std::string &bad : {model("    \"DED_IN:(12,13,38,62,63,999),\" &\n", {197}),
                                   model("    \"DED_IN:(12,13,38,62,63,1),\" &\n", {197}),
                                   model(kDedicatedLine, {197}) + "    \"  5 (BC_1, IO(64), INPUT, X)\" &\n",
                                   std::string("no pin map here\n")}) {
        asm_fuse_form &f = formWith(bad);
        EXPECT_EQ(numbers(), Strings{"9502"}) << bad;
        EXPECT_EQ(f.modelFaulty, 1);
        placeObj input;
        // Pin 12 is a proper dedicated input, so it is the faulty model alone that keeps its cell
        // from being marked.
        input.setNumber(12);
        input.setKind(1);
        f.curObject = &input;
        f.bsdlRecordPin();
        EXPECT_EQ(f.usedCells, std::vector<uint16_t>(f.usedCellWords, 0));
        EXPECT_FALSE(writeBsdFile(f));
        // The fault was reported when the form was built, and the refused write adds no second
        // message.
        EXPECT_EQ(numbers(), Strings{});
    }
}

TEST_F(JedecTest, MalformedModelLeavesTheJedecFileAndRemovesAStaleDescription) {
    setHeaders("VOSK845");
    dir_.write("prog/VOSK845.BSM", "  constant X : PIN_MAP_STRING :=\n    \"DED_IN:(999),\" &\n");
    // Left from an earlier run under the name the new description would get; if it stayed, it
    // would pass for a description of the new JEDEC file.
    dir_.write("golden.BSD", "an older description");
    asm_fuse_form &f = assemble(test::runTreeDevice(845), dir_ / "prog/");
    EXPECT_EQ(f.modelFaulty, 1);
    // A faulty model costs only the description: the JEDEC file is still written and can be read
    // back without error.
    ASSERT_TRUE(writeJedecFile(f, kBanner));
    EXPECT_EQ(test::readJedecText(dir_.read("golden.JED")).error, "");
    EXPECT_FALSE(exists("golden.BSD"));
}

TEST_F(JedecTest, Vosk865ClockListIsRead) {
    const device &dev = test::runTreeDevice(865);
    asm_fuse_form f(dev, nullptr, std::string(VOSK_RUN_DIR) + "/");
    EXPECT_EQ(messages(), Strings{});
    ASSERT_EQ(f.clkScan.size(), 4u);
    std::vector<uint16_t> positions;
    for (const ScanRecord &r : f.clkScan)
        positions.push_back(r.listPosition);
    // The records need not follow the order of the model's list, so they are sorted; what counts
    // is that positions 0 to 3 occur once each.
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<uint16_t>{0, 1, 2, 3}));
}

} // namespace
} // namespace vosk::jedectest
