// The boundary-scan models: read back the way the fitter's boundary-scan
// writer reads them (pin map lists, one cell a line, scan index of every pin),
// and handed to a BSDL reader.

#include "fitter/core/device/device.h"
#include "tests/support/bsdl_reader.h"
#include "tests/support/message_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace vosk {
namespace {

namespace fs = std::filesystem;

// Checks that the boundary-scan model of each JTAG device agrees with its device description. The
// fixture builds the device and loads the model's lines; the first test then walks them once in
// order, from the pin map lists to the cell lines. From that walk it computes a scan index for
// every dedicated input, extra clock and I/O pin and compares it with the cell found there. The
// second test hands the same model file to an outside BSDL reader.
const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

std::vector<std::string> wordsOf(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// The decimal numbers of a pin list word "...(a,b,c)...", from a position on.
std::vector<int> numbersAfter(const std::string &word, size_t from) {
    std::vector<int> out;
    std::string digits;
    // The loop runs one step past the end so that a number closing the word is stored too.
    // "CLK:(20,23) gives 20 and 23.
    for (size_t i = from; i <= word.size(); ++i) {
        if (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])))
            digits += word[i];
        else if (!digits.empty())
            out.push_back(std::stoi(digits)), digits.clear();
    }
    return out;
}

// One block with nonzero fuse units is enough; the scan chain order of block pairs then has to be
// worked out from those units.
bool interleaved(const device &d) {
    for (uint16_t b = 0; b < d.blockCount(); ++b)
        if (d.blockFuseUnits(b))
            return true;
    return false;
}

struct ModelCell {
    int number;
    std::string port, function;
};

class ScanModelTest : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("scan_model");
        log_ = std::make_unique<test::MessageLog>(dir_, std::vector<test::MessageSpec>{{4501, SEV_INFO, "trap \t"}});
        dev_ = std::make_unique<device>(GetParam(), kRunDir);
        // A device that could not be built has number 0, and nothing below would make sense for
        // it.
        ASSERT_EQ(dev_->number(), GetParam());
        path_ = kRunDir + "VOSK" + std::to_string(GetParam()) + ".BSM";
        std::ifstream in(path_);
        ASSERT_TRUE(in) << path_;
        for (std::string line; std::getline(in, line);)
            lines_.push_back(line);
    }
    void TearDown() override {
        // Every accessor call of a test must have stayed in range, since an argument outside it
        // would leave a 4501 here.
        EXPECT_TRUE(log_->messages().empty());
        log_.reset();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::unique_ptr<test::MessageLog> log_;
    std::unique_ptr<device> dev_;
    std::string path_;
    std::vector<std::string> lines_;
};

TEST_P(ScanModelTest, CellsLieWhereTheWriterLooksForThem) {
    const device &d = *dev_;
    size_t at = 0;
    // The fourth word of a line is what marks the start of the pin map; the lists are expected on
    // the lines right after it.
    while (at < lines_.size() && !(wordsOf(lines_[at]).size() >= 4 && wordsOf(lines_[at])[3] == "PIN_MAP_STRING"))
        ++at;
    ASSERT_LT(at, lines_.size()) << "no PIN_MAP_STRING line";
    std::map<int, int> clockList, dedicatedList; // list position -> pin
    // Only a device with extra clock pins has a CLK line, and skipping this step for the others
    // keeps at on the DED_IN line.
    if (d.extraClockPinCount()) {
        const std::string w = wordsOf(lines_[++at])[0];
        ASSERT_EQ(w.rfind("\"CLK:(", 0), 0u);
        // The prefix "CLK:( with its quote is 6 characters long, and "DED_IN:( below is 9.
        const auto pins = numbersAfter(w, 6);
        ASSERT_EQ(pins.size(), d.extraClockPinCount());
        for (size_t k = 0; k < pins.size(); ++k) {
            EXPECT_TRUE(d.isClockPin(pins[k]) && !d.isDedicatedInput(pins[k]));
            clockList[static_cast<int>(k)] = pins[k];
        }
    }
    const std::string w = wordsOf(lines_[++at])[0];
    ASSERT_EQ(w.rfind("\"DED_IN:(", 0), 0u);
    const auto ded = numbersAfter(w, 9);
    // Only the first word of one line was read, so a list broken over two lines comes out short.
    ASSERT_EQ(ded.size(), d.dedicatedInputCount()) << "the list fits its first line";
    for (size_t k = 0; k < ded.size(); ++k) {
        EXPECT_TRUE(d.isDedicatedInput(ded[k]));
        dedicatedList[static_cast<int>(k)] = ded[k];
    }

    // The cell lines, and the reader's cell ordinal and blocks-before count.
    std::vector<ModelCell> cells;
    // For the single-cell pins the ordinal counts only such cells, and blocksBefore tells how many
    // I/O blocks the chain has passed by then.
    std::map<int, std::pair<int, int>> scanRecord; // pin -> {cellOrdinal, blocksBefore}
    int ordinal = 0, blocksBefore = 0;
    for (++at; at < lines_.size(); ++at) {
        const auto words = wordsOf(lines_[at]);
        // Lines that hold no cell are passed over and count for nothing.
        if (words.size() < 5 || words[2] != "(BC_1,")
            continue;
        ASSERT_LE(lines_[at].size(), 84u);
        ModelCell c{std::stoi(words[1]), words[3], words[4]};
        // Port and function still carry the comma that follows them in the line.
        c.port.pop_back();
        c.function.pop_back();
        if (c.port.rfind("DED", 0) == 0) {
            scanRecord[dedicatedList.at(std::stoi(c.port.substr(7)))] = {ordinal++, blocksBefore};
        } else if (c.port.rfind("CLK", 0) == 0) {
            scanRecord[clockList.at(std::stoi(c.port.substr(4)))] = {ordinal++, blocksBefore};
        } else if (c.port.rfind("IO", 0) == 0) {
            int b = d.blockOfIoPin(d.ioIndexPin(std::stoi(c.port.substr(3))));
            // Turns the block number into its place in the chain: block 3 without fuse units moves
            // to place 2, and block 2 with them to place 3.
            if (interleaved(d) && b % 2 == 1 && d.blockFuseUnits(b) == 0)
                --b;
            else if (interleaved(d) && b % 2 == 0 && d.blockFuseUnits(b) != 0)
                ++b;
            blocksBefore = b + 1;
        }
        cells.push_back(c);
    }
    // An I/O pin has three cells and the other scanned pins one. For the VOSK845 that is 3 * 64 +
    // 6 = 198.
    const int scanCells = 3 * d.ioPinCount() + d.dedicatedInputCount() + d.extraClockPinCount();
    ASSERT_EQ(static_cast<int>(cells.size()), scanCells);
    // The file lists the highest cell number first, so cells[0] is number scanCells - 1 and the
    // last one is 0.
    for (int i = 0; i < scanCells; ++i)
        EXPECT_EQ(cells[i].number, scanCells - 1 - i) << "cells in descending order";

    // Scan index of every pin, as the writer computes it, names its cells.
    const int perBlock = 3 * d.ioPinsPerBlock();
    for (const auto &[pin, rec] : scanRecord) {
        // With 8 I/O pins a block takes 24 cells, so the pin with ordinal 2 behind four blocks has
        // index 2 + 4 * 24 = 98.
        const int index = rec.first + rec.second * perBlock;
        ASSERT_LT(index, scanCells);
        EXPECT_EQ(cells[index].function, "INPUT") << "pin " << pin;
        const auto &list = d.isDedicatedInput(pin) ? dedicatedList : clockList;
        // The lists map position to pin, so the position is searched for; -1 would give a port
        // name that matches no cell.
        int position = -1;
        for (const auto &[k, p] : list)
            if (p == pin)
                position = k;
        EXPECT_EQ(cells[index].port, (d.isDedicatedInput(pin) ? "DED_IN(" : "CLK(") + std::to_string(position) + ")");
    }
    for (uint16_t i = 0; i < d.ioPinCount(); ++i) {
        const uint16_t pin = d.ioIndexPin(i), b = d.blockOfIoPin(pin);
        const uint16_t position = interleaved(d) ? (b & ~1) + d.blockFuseUnits(b) : b;
        int before = 0;
        for (const auto &[p, rec] : scanRecord)
            before += rec.second <= b;
        // With one single cell before it, pin position 3 in chain place 2 of a device with 8 pins
        // a block starts at 1 + 3 * (2 * 8 + 3) = 58.
        const int index = before + 3 * (position * d.ioPinsPerBlock() + d.ioPinPosition(pin));
        ASSERT_LE(index + 2, scanCells - 1);
        const std::string port = "IO(" + std::to_string(i) + ")";
        // The three cells of a pin stand together as input, output and control, and the control
        // cell has no port name.
        EXPECT_EQ(cells[index].port + " " + cells[index].function, port + " INPUT");
        EXPECT_EQ(cells[index + 1].port + " " + cells[index + 1].function, port + " OUTPUT3");
        EXPECT_EQ(cells[index + 2].port + " " + cells[index + 2].function, "* CONTROL");
    }

    // The user code's value line and the end line.
    const std::string entity = "ZAQ_VOSK" + std::to_string(d.number());
    bool userCode = false;
    // Stopping one line early keeps lines_[i + 1] inside the vector.
    for (size_t i = 0; i + 1 < lines_.size(); ++i) {
        const auto words = wordsOf(lines_[i]);
        if (words.size() >= 2 && words[0] == "attribute" && words[1] == "USERCODE_REGISTER") {
            EXPECT_EQ(lines_[i + 1], std::string(14, ' ') + "\"" + std::string(32, '0') + "\";");
            userCode = true;
        }
    }
    EXPECT_TRUE(userCode);
    // Nothing may follow the end line, not even an empty line.
    EXPECT_EQ(lines_.back(), "end " + entity + ";");
}

TEST_P(ScanModelTest, BsdlReaderAcceptsTheModel) {
    // Where the outside reader cannot be run the test is skipped with the reason, so it does not
    // count as a failure.
    if (const std::string why = test::bsdlReaderUnusable(dir_); !why.empty())
        GTEST_SKIP() << why;
    const test::ReaderRun run = test::runBsdl2jtag(path_, dir_ / "model.jtag", dir_ / "model.log");
    EXPECT_TRUE(run.accepted(dir_ / "model.jtag")) << path_ << ": " << run.describe();
}

// The VOSK835 is left out; the device table test gives it 0 control pins and 0 user code bits.
INSTANTIATE_TEST_SUITE_P(JtagDevices, ScanModelTest, ::testing::Values(755, 845, 865),
                         [](const auto &info) { return "VOSK" + std::to_string(info.param); });

} // namespace
} // namespace vosk
