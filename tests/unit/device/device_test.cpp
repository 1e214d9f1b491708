// The device description built from the generated parameter files, the
// device-name recognition, and what an unknown name, an unknown number or a
// missing or short parameter file leave behind.

#include "fitter/core/device/device.h"
#include "fitter/core/device/device_name.h"
#include "tests/support/message_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vosk {
namespace {

namespace fs = std::filesystem;
using test::MessageLog;

// Checks how device names are recognised and what a device object answers for its family once its
// parameter file is read, including unknown numbers and faulty files. DeviceTest gives each test a
// scratch directory and an installed message log, so a test can compare the exact messages its
// calls issued. Good devices are read from kRunDir, while faulty files are written into the
// scratch directory. Name recognition leaves its result in the shared deviceRecognition(), which
// has to be reset before a test relies on it. The last test stands outside the fixture and lets
// child processes end on fatal messages.
const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

// The trap 4501 stays informational whatever is passed; the other three take fatalOnes. With
// SEV_INFO a test goes on after a failure and can look at the object left behind, with SEV_FATAL
// the process ends.
std::vector<test::MessageSpec> deviceMessages(Severity fatalOnes) {
    return {{4501, SEV_INFO, "internal error \t"},
            {4502, fatalOnes, "cannot read the device parameter file"},
            {4530, fatalOnes, "device \t not supported"},
            {5030, fatalOnes, "unknown device \t"}};
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("device");
        log_ = std::make_unique<MessageLog>(dir_, deviceMessages(SEV_INFO));
    }
    void TearDown() override {
        // The log goes before the directory because its message file lies in there.
        log_.reset();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::unique_ptr<MessageLog> log_;
};

TEST_F(DeviceTest, NamesAreRecognisedWhateverTheirCase) {
    struct Case {
        const char *text;
        uint16_t number;
        const char *keptText;
    };
    // The kept text loses trailing blanks and tabs and the suffix a or B, but not its case:
    // "VOSK835B\t " becomes "VOSK835" and "vosk835a" becomes "vosk835".
    const Case cases[] = {
        {"VOSK835a ", 835, "VOSK835"}, {"vosk835a", 835, "vosk835"}, {"VOSK835B\t ", 835, "VOSK835"},
        {"Vosk835", 835, "Vosk835"},   {"VOSK845", 845, "VOSK845"},  {"vosk865  ", 865, "vosk865"},
        {"VOSK755", 755, "VOSK755"},
    };
    for (const Case &c : cases) {
        // Without this reset a row that recognises nothing could pass on the 835 left by the row
        // before it.
        deviceRecognition() = {};
        std::string text = c.text;
        deviceNumberFromName(&text);
        EXPECT_EQ(deviceRecognition().deviceNumber, c.number) << c.text;
        EXPECT_EQ(deviceRecognition().deviceKnown, 1) << c.text;
        EXPECT_EQ(text, c.keptText);
    }
    EXPECT_TRUE(log_->messages().empty());
}

TEST_F(DeviceTest, UnknownOrMissingNameGives5030) {
    deviceRecognition() = {};
    // The letter c is no accepted suffix, so the whole name is refused instead of being read as an
    // 835.
    std::string text = "VOSK835c ";
    deviceNumberFromName(&text);
    EXPECT_EQ(deviceRecognition().deviceNumber, 0);
    EXPECT_EQ(deviceRecognition().deviceKnown, 0);
    // A null name is allowed and reported as "unspecified", with a message of its own.
    deviceNumberFromName(nullptr);
    EXPECT_EQ(deviceRecognition().deviceNumber, 0);
    EXPECT_EQ(log_->messages(),
              (std::vector<std::string>{"5030 unknown device VOSK835c", "5030 unknown device unspecified"}));
}

TEST_F(DeviceTest, TheFourDevicesCarryTheirFamilyCounts) {
    // The fields are filled by position from the rows below, so a new count must go to the same
    // place in both.
    struct Case {
        uint16_t number, pins, io, blocks, cellsPerPin, inputRegisters, clockPin, ground, supply, control;
        uint16_t ded, extraClocks, inputsOnly, userCode, rows, columns;
        uint32_t eField;
        uint16_t clockPinsAreInputs;
    };
    // The columns depend on each other: the 835 has 16 * 8 = 128 macrocells for 64 I/O pins, hence
    // 2 cells per pin, and the 755 has 16 * 6 = 96 for 96 pins, hence 1.
    const Case cases[] = {
        {835, 84, 64, 8, 2, 64, 20, 8, 6, 0, 6, 0, 2, 0, 33, 18, 0, 1},
        {845, 100, 64, 8, 2, 64, 13, 16, 8, 6, 6, 0, 2, 32, 33, 18, 54096, 1},
        {755, 144, 96, 6, 1, 0, 8, 20, 16, 6, 6, 0, 2, 32, 33, 18, 0, 1},
        {865, 208, 128, 16, 2, 128, 187, 32, 24, 6, 14, 4, 14, 32, 34, 36, 121152, 0},
    };
    for (const Case &c : cases) {
        const device d(c.number, kRunDir);
        // The expectations below do not name the device, so a failure shows it through this trace.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(d.number(), c.number);
        EXPECT_EQ(d.pinCount(), c.pins);
        EXPECT_EQ(d.ioPinCount(), c.io);
        EXPECT_EQ(d.blockCount(), c.blocks);
        // A literal in place of a column, here and further down, is a value the four devices
        // share.
        EXPECT_EQ(d.macrocellsPerBlock(), 16);
        EXPECT_EQ(d.macrocellCount(), 16 * c.blocks);
        // The division leaves no remainder in these rows: 64 / 8 = 8, 96 / 6 = 16 and 128 / 16 =
        // 8.
        EXPECT_EQ(d.ioPinsPerBlock(), c.io / c.blocks);
        EXPECT_EQ(d.macrocellsPerIoPin(), c.cellsPerPin);
        EXPECT_EQ(d.ioCellsPerPin(), c.cellsPerPin);
        EXPECT_EQ(d.inputRegisterCount(), c.inputRegisters);
        EXPECT_EQ(d.defaultClockPin(), c.clockPin);
        EXPECT_EQ(d.groundPinCount(), c.ground);
        EXPECT_EQ(d.supplyPinCount(), c.supply);
        EXPECT_EQ(d.controlPinCount(), c.control);
        EXPECT_EQ(d.dedicatedInputCount(), c.ded);
        EXPECT_EQ(d.extraClockPinCount(), c.extraClocks);
        EXPECT_EQ(d.inputOnlyPinCount(), c.inputsOnly);
        EXPECT_EQ(d.clockPinCounts(), 4);
        EXPECT_EQ(d.userCodeBits(), c.userCode);
        EXPECT_EQ(d.csmOutputsPerBlock(), c.rows);
        EXPECT_EQ(d.fuseTableColumns(), c.columns);
        EXPECT_EQ(d.eFieldFuse(), c.eField);
        EXPECT_EQ(d.clockPinsAreInputs(), c.clockPinsAreInputs);
        EXPECT_EQ(d.steerBelow(), 2);
        EXPECT_EQ(d.steerAbove(), 1);
        EXPECT_EQ(d.ptsPerCluster(), 5);
        EXPECT_NE(d.phyLastValue(), 0) << "a zero last value would delete every JEDEC file";
    }
    EXPECT_TRUE(log_->messages().empty());
}

TEST_F(DeviceTest, NodeNumberingOfTheVosk835) {
    device d(835, kRunDir);
    EXPECT_TRUE(d.isNodeNumber(1)); // the global node
    EXPECT_FALSE(d.isMacrocellNode(1));
    // The 128 macrocells take nodes 2 to 129 and the 64 input registers follow at 130 to 193, so
    // 194 is the first number past the last node.
    EXPECT_TRUE(d.isMacrocellNode(2));
    EXPECT_TRUE(d.isMacrocellNode(129));
    EXPECT_FALSE(d.isMacrocellNode(130));
    EXPECT_TRUE(d.isInputRegisterNode(130));
    EXPECT_TRUE(d.isInputRegisterNode(193));
    EXPECT_FALSE(d.isNodeNumber(194));
    // Block 1, cell 3 is node 21, which the next two calls take apart again.
    EXPECT_EQ(d.macrocellNode(1, 3), 2 + 16 + 3);
    EXPECT_EQ(d.blockOfNode(21), 1);
    EXPECT_EQ(d.cellInBlock(21), 3);
    // A block has 8 I/O pins with one input register each, so block 2 starts at 130 + 2 * 8 = 146
    // and its register 5 is node 151.
    EXPECT_EQ(d.inputRegisterNode(2, 5), 130 + 16 + 5);
    EXPECT_EQ(d.blockOfInputRegister(151), 2);
    EXPECT_EQ(d.inputRegisterPosition(151), 5);
    // I/O pin i owns slots 3i (input register), 3i + 1 and 3i + 2 (macrocells 2i and 2i + 1).
    const uint16_t pin = d.ioIndexPin(10);
    // Pin index 10 owns slots 30 to 32, and its macrocells 20 and 21 are nodes 22 and 23 because
    // macrocell nodes start at 2.
    EXPECT_EQ(d.slotPin(31), pin);
    EXPECT_EQ(d.slotInputRegisterNode(30), d.ioPinInputRegister(pin));
    EXPECT_EQ(d.slotMacrocellNode(31), 2 + 20);
    EXPECT_EQ(d.slotMacrocellNode(32), 2 + 21);
    EXPECT_EQ(d.pinOfInputRegister(d.ioPinInputRegister(pin)), pin);
    EXPECT_TRUE(log_->messages().empty());
}

// Accessors outside their range raise the internal-error trap (4501) and
// give 0; pinKind of a pin outside the package gives 0 without it.
TEST_F(DeviceTest, OutOfRangeArgumentsRaiseTheTrap) {
    device d755(755, kRunDir), d835(835, kRunDir);
    // The 835 package has pins 1 to 84, so 0 and 85 are the nearest numbers outside it on either
    // side.
    EXPECT_EQ(d835.pinKind(0), 0);
    EXPECT_EQ(d835.pinKind(85), 0);
    EXPECT_TRUE(log_->messages().empty());
    EXPECT_EQ(d835.isIoPin(0), 0);
    EXPECT_EQ(d835.isIoPin(85), 0);
    EXPECT_EQ(d755.inputRegisterNode(0, 0), 0); // no input registers on the VOSK755
    EXPECT_EQ(d755.slotInputRegisterNode(0), 0);
    EXPECT_EQ(d835.slotMacrocellNode(0), 0); // an input-register slot
    // Blocks count from 0, so 8 is one past the last of the 8 blocks; the 33 in the next call
    // equals the block's csmOutputsPerBlock.
    EXPECT_EQ(d835.macrocellFuseBase(8, 0), 0u);
    EXPECT_EQ(d835.arrayFuseAddress(33, 0, 0), 0u);
    EXPECT_EQ(d835.clockPinIndex(2), 0); // pin 2 is an input-only pin
    // Each of the eight calls since the last look at the log must have left exactly one message.
    EXPECT_EQ(log_->messages(), std::vector<std::string>(8, "4501 internal error"));
    // Both node slots of a VOSK755 pin name its one macrocell.
    EXPECT_EQ(d755.slotMacrocellNode(14), d755.slotMacrocellNode(15));
    // A VOSK755 pin has two slots, so slots 14 and 15 belong to pin index 7, whose macrocell is
    // node 9.
    EXPECT_EQ(d755.slotMacrocellNode(14), 2 + 7);
}

TEST_F(DeviceTest, UnknownNumberGives4530AndNumberZero) {
    device d(836, kRunDir);
    EXPECT_EQ(d.number(), 0);
    EXPECT_EQ(d.pinCount(), 0);
    // With no device behind it even index 0 is out of range; this call causes the 4501 below,
    // while number() and pinCount() stay silent.
    EXPECT_EQ(d.ioIndexPin(0), 0);
    EXPECT_EQ(log_->messages(), (std::vector<std::string>{"4530 device 836 not supported", "4501 internal error"}));
}

// The parameter file is found whatever the case of its name; one that is
// missing, ends early or holds a non-number gives 4502, number 0, and no table
// keeps a value read from it.
TEST_F(DeviceTest, ParameterFileFaultsGive4502) {
    std::ifstream in(kRunDir + "PHY_835.DAT");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string good = whole.str();
    auto write = [&](const std::string &name, const std::string &text) {
        // Emptying the directory first keeps a file with another spelling of the name from being
        // found in place of the new one.
        fs::remove_all(dir_ / "data");
        fs::create_directories(dir_ / "data");
        std::ofstream(dir_ / "data" / name, std::ios::binary) << text;
    };
    const std::string dataDir = (dir_ / "data").string() + "/";

    write("phy_835.dat", good);
    EXPECT_EQ(device(835, dataDir).number(), 835);
    std::string crlf;
    for (char c : good)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write("PHY_835.DAT", crlf);
    EXPECT_EQ(device(835, dataDir).number(), 835);
    EXPECT_TRUE(log_->messages().empty());

    // Dropping everything from the last blank on makes the file end early.
    const std::string cut = good.substr(0, good.find_last_of(' '));
    std::string bad = good;
    // The x replaces the first blank, so the number before it runs on into a non-number such as
    // 12x.
    bad[bad.find(' ')] = 'x';
    // Files that read but do not describe the device: every number 0, the
    // numbers in reverse order, a pin past the package, a pin of two kinds.
    std::vector<std::string> tokens;
    std::istringstream words(good);
    for (std::string w; words >> w;)
        tokens.push_back(w);
    auto join = [](auto first, auto last) {
        std::string text;
        for (; first != last; ++first)
            text += *first + " ";
        return text;
    };
    // The count of numbers stays right here, so only a check of the values can refuse the file.
    std::string allZero;
    for (size_t i = 0; i < tokens.size(); ++i)
        allZero += "0 ";
    const std::string reversed = join(tokens.rbegin(), tokens.rend());
    std::vector<std::string> edited = tokens;
    // 65535 still fits 16 bits but lies far past pin 84.
    edited[0] = "65535";
    const std::string farPin = join(edited.begin(), edited.end());
    // This also takes the 65535 out again, so the repeated pin is the one fault of the text.
    edited[0] = edited[1];
    const std::string twice = join(edited.begin(), edited.end());
    for (const std::string &text : {cut, bad, std::string(), allZero, reversed, farPin, twice}) {
        write("PHY_835.DAT", text);
        device d(835, dataDir);
        EXPECT_EQ(d.number(), 0);
        // The log check at the end expects no 4501 from these calls, unlike the same call on the
        // unknown number 836.
        EXPECT_EQ(d.ioIndexPin(0), 0);
        EXPECT_EQ(d.phyLastValue(), 0);
        EXPECT_EQ(d.pinKind(d.defaultClockPin()), 0);
    }
    fs::remove_all(dir_ / "data");
    EXPECT_EQ(device(835, dataDir).number(), 0);
    // Seven messages come from the faulty texts and the eighth from the missing directory.
    EXPECT_EQ(log_->messages(), std::vector<std::string>(8, "4502 cannot read the device parameter file"));
}

// With the catalogue's FATAL severities the run ends at once with exit code 2.
// The children fork from this process, so the scratch directory is this
// test's own and is removed here.
TEST(DeviceFatalTest, FatalMessagesEndTheRun) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path dir = test::testDirectory("device_fatal");
    // The log is built inside the child, so the fatal severities and the installed message system
    // do not reach the parent process.
    auto inChild = [&](auto body) {
        MessageLog log(dir, deviceMessages(SEV_FATAL));
        body();
    };
    EXPECT_EXIT(inChild([] {
                    std::string text = "VOSK999";
                    deviceNumberFromName(&text);
                }),
                ::testing::ExitedWithCode(2), "");
    // The directory "nowhere" is not created, so this is the missing file; the case after it is
    // the unknown number.
    EXPECT_EXIT(inChild([&] { device d(835, (dir / "nowhere").string() + "/"); }), ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(inChild([] { device d(600, kRunDir); }), ::testing::ExitedWithCode(2), "");
    fs::remove_all(dir);
}

} // namespace
} // namespace vosk
