/*
 * Tests how a device file becomes the engine's model, and what surrounds that: the setup call,
 * debug flags, the deadline, the question before a file is overwritten, and file names. The first
 * tests feed a short text to the scanner, from which Device_Data_TBL takes its part and
 * VOSK_Device the rest. The others run initPlaceRoute on device files in a directory of their own,
 * and compare the model with what a second reader finds in the same file. Errors are collected as
 * messages, and a failed setup also sets the status.
 */
#include <fstream>
#include <sstream>

#include "fitter/placeroute/driver/place_route.h"
#include "model_fixture.h"
#include "platform/clock.h"
#include "tests/unit/device/routing_data.h"

namespace vosk::test {
namespace {

class DeviceTest : public ModelTest {};

// Two pins (an I/O pin of block 0 with a register cell, a clock pin), feedback
// type 22, one I/O position, one output-enable data set and its marker, the
// lists, one IMX candidate table, one multiplexer type, one block, the device
// number and the node counts.
const char *kPinTable = "2 1  2 0 0  0  1 0 ";
const char *kDevice = "2 22 1 1 1 1 1 1 1 1"
                      "  0 1 1 5 0 0 0 -200"
                      "  3 0 0 -200 1 0  6 -4"
                      "  1 0  1 0"
                      "  1 1 1 3 4"
                      "  1 0 2 2 7 8"
                      "  0 2 1 0 0 1 2 0 1 -1 1 0 4 2 1 0 0 0 0  0 1 2 0 2 10 11 2 20 21 2 0 1 2 8000 0"
                      "  835 4 2";

TEST_F(DeviceTest, ReadsTheDevicePartInFileOrder) {
    text(std::string(kPinTable) + kDevice + " 99");
    engine.table = std::make_unique<Device_Data_TBL>(engine.reporter);
    // The table stands first in the text. The device goes on from where the scanner stopped, so
    // the two reads cannot change places.
    engine.table->read(engine.scanner);
    VOSK_Device dev(engine);
    dev.readDevFile(engine.scanner, 2);
    EXPECT_EQ(next(), 99);
    // Feedback type 22 is unknown. It is reported, but the rest of the device is still read.
    EXPECT_EQ(fresh(), Lines{"7500 Invalid DevFDBK type[22]"});

    ASSERT_EQ(dev.pinCount(), 2);
    EXPECT_EQ(dev.pins[0].regCell, 1);
    EXPECT_EQ(dev.pins[1].kindNumber, -4);
    ASSERT_EQ(dev.oeData.size(), 1u);
    EXPECT_EQ(dev.oeData[0].groups[0][0].values(), (std::vector<int16_t>{5}));
    ASSERT_EQ(dev.switchCopies.size(), 1u);
    EXPECT_EQ(dev.switchCopies[0].entries[0].values, (std::vector<int16_t>{0}));
    EXPECT_EQ(dev.outputTables[0].entries[0].u, 1);
    EXPECT_EQ(dev.imxTables[0].entries[0].values, (std::vector<int16_t>{3, 4}));
    ASSERT_EQ(dev.muxTypes.size(), 1u);
    EXPECT_EQ(dev.muxTypes[0].modeValue, 2);
    int16_t length = 0;
    // The list holds 7 and 8, so 8 is found at index 1. The length comes back as 2 even when the
    // value is not found.
    EXPECT_EQ(dev.muxTypes[0].findInList(0, 8, length), 1);
    EXPECT_EQ(dev.muxTypes[0].findInList(0, 9, length), -1);
    EXPECT_EQ(length, 2);
    ASSERT_EQ(dev.blockCount(), 1);
    EXPECT_EQ(dev.blocks[0].macrocellCount(), 1);
    EXPECT_EQ(dev.imxListCount, 1);
    EXPECT_EQ(dev.imxList, (std::vector<Input_Matrix *>{nullptr}));
    EXPECT_EQ(dev.blockToPlace, (std::vector<int16_t>{0}));
    EXPECT_FALSE(dev.pairedSignalOrder);
    EXPECT_EQ(dev.deviceNumber, 835);
    // Node numbers start at 2: four macrocell nodes take 2 to 5, and the two input registers
    // follow with 6 and 7.
    EXPECT_EQ(dev.macrocellNodes.values(), (std::vector<int16_t>{2, 3, 4, 5}));
    EXPECT_EQ(dev.inputRegisterNodes.values(), (std::vector<int16_t>{6, 7}));
    EXPECT_EQ(dev.info(10), 0);
}

// A damaged file that asks for 32767 switch copies of a 200-value list would
// copy millions of values: it is refused, and nothing is copied.
TEST_F(DeviceTest, ListCopiesBeyondTheMemoryLimitAreRefused) {
    // Fifteen characters are the eight counts with the seven blanks between them; the third count
    // is the number of switch copies.
    std::string device = kDevice;
    device.replace(device.find("1 1 1 1 1 1 1 1"), 15, "1 1 32767 1 1 1 1 1");
    std::string longList = "  1 0  200";
    for (int i = 0; i < 200; ++i)
        longList += " 0";
    // Swaps the short switch list for one of 200 values. With 32767 copies that would be 6,553,400
    // values.
    device.replace(device.find("  1 0  1 0"), 10, longList);
    text(std::string(kPinTable) + device + " 99");
    engine.table = std::make_unique<Device_Data_TBL>(engine.reporter);
    engine.table->read(engine.scanner);
    VOSK_Device dev(engine);
    dev.readDevFile(engine.scanner, 2);
    EXPECT_TRUE(dev.switchCopies.empty());
    bool refused = false;
    // Other messages may stand beside the refusal, so the lines are searched for it.
    for (const std::string &line : fresh())
        refused = refused || line.find("Device data too large") != std::string::npos;
    EXPECT_TRUE(refused);
}

TEST_F(DeviceTest, AMissingMarkerAfterTheOutputEnableDataIsReported) {
    std::string device = kDevice;
    // Blanks out the marker and keeps the numbers around it apart.
    device.replace(device.find(" -200  3"), 5, "    ");
    text(std::string(kPinTable) + device);
    engine.table = std::make_unique<Device_Data_TBL>(engine.reporter);
    engine.table->read(engine.scanner);
    VOSK_Device dev(engine);
    dev.readDevFile(engine.scanner, 2);
    const Lines messages = fresh();
    ASSERT_GE(messages.size(), 2u);
    // The first message is the one about feedback type 22, so this one is second. The 3 that opens
    // the first pin record was consumed in place of the marker.
    EXPECT_EQ(messages[1], "7500 Unsynchronized data file");
    EXPECT_EQ(dev.pins[0].type, 0); // the pin records start one number late
}

// Runs the setup inside a work directory of its own, because the engine writes its listing to the
// current directory. That directory belongs to the whole process, so TearDown goes back to the old
// one before it removes the work directory.
class SetupTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        work_ = testDirectory("engine_setup");
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(work_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(work_);
        DeviceTest::TearDown();
    }
    // The design name has a directory and two dots, so the listing name shows how both are cut: it
    // becomes top.out.
    EngineSetup setUp(const std::string &dir, uint32_t keyCode, uint16_t limit, const char *device) {
        return initPlaceRoute(engine, dir, keyCode, limit, device, "sub.dir/top.v1.pla", &status, 2);
    }
    std::filesystem::path work_, old_;
};

TEST_F(SetupTest, EveryDeviceFileReadsCleanAndAgreesWithTheConsistencyReader) {
    for (const char *name : {"VOSK755", "VOSK835", "VOSK845", "VOSK865"}) {
        SCOPED_TRACE(name);
        // The same engine is set up again for each device, so a setup has to replace what the one
        // before left behind.
        ASSERT_EQ(setUp(VOSK_RUN_DIR, 0, 0, name), EngineSetup::Ready);
        EXPECT_EQ(fresh(), Lines{});
        EXPECT_EQ(status, 0);
        // Reads the same file with separate code; a misread would have to happen in both readers
        // to go unnoticed.
        const RoutingData d = readRoutingData(std::string(VOSK_RUN_DIR) + "/" + name + ".dev");
        const VOSK_Device &dev = *engine.device;
        EXPECT_EQ(engine.table->pinCount(), static_cast<int>(d.pinLists.size()));
        EXPECT_EQ(engine.table->blockCount(), static_cast<int>(d.blockLists.size()));
        EXPECT_EQ(engine.table->blockEntry(1).values().size(), d.blockLists[1].size());
        EXPECT_EQ(dev.pinCount(), static_cast<int>(d.pins.size()));
        EXPECT_EQ(dev.feedbackType, d.feedbackType);
        EXPECT_EQ(dev.ioPinsPerBlock, d.ioPinsPerBlock);
        EXPECT_EQ(dev.outputSwitchLists.size(), d.outputSwitchLists.size());
        EXPECT_EQ(dev.switchCopies.size(), static_cast<size_t>(d.switchCopies));
        EXPECT_EQ(dev.outputTables.size(), static_cast<size_t>(d.outputTables));
        ASSERT_EQ(dev.imxTables.size(), 1u);
        EXPECT_EQ(dev.imxTables[0].entries.size(), d.sources.size());
        ASSERT_EQ(dev.muxTypes.size(), 1u);
        EXPECT_EQ(dev.muxTypes[0].lists.size(), d.muxLines.size());
        EXPECT_EQ(dev.muxTypes[0].mode, d.muxMode);
        // An ASSERT, because the loop below uses the same index in both block lists.
        ASSERT_EQ(dev.blockCount(), static_cast<int>(d.blocks.size()));
        for (size_t b = 0; b < d.blocks.size(); ++b) {
            EXPECT_EQ(dev.blocks[b].macrocellCount(), static_cast<int>(d.blocks[b].slots.size()));
            EXPECT_EQ(dev.blocks[b].imxCount(), static_cast<int>(d.blocks[b].records.size()));
            EXPECT_EQ(dev.blocks[b].lineCount, d.blocks[b].lineCount);
            EXPECT_EQ(dev.blocks[b].listCount(), static_cast<int>(d.blocks[b].patterns.size()));
        }
        size_t regCells = 0, expected = 0;
        for (size_t p = 0; p < d.pins.size(); ++p) {
            // Counting the matches gives one failure instead of one for each pin.
            regCells += dev.pins[p].regCell == d.pins[p].regCell;
            expected += 1;
        }
        EXPECT_EQ(regCells, expected);
        EXPECT_EQ(dev.macrocellNodes.count(), d.macrocellNodes);
        EXPECT_EQ(dev.inputRegisterNodes.count(), d.inputRegisterNodes);
        EXPECT_EQ(dev.macrocellNodes.GET_ELEMENT(0), 2);
        if (d.inputRegisterNodes > 0) {
            // The input registers follow straight after the macrocell nodes, which start at 2.
            EXPECT_EQ(dev.inputRegisterNodes.GET_ELEMENT(0), 2 + d.macrocellNodes);
        }
    }
}

TEST_F(SetupTest, MissingOrDamagedDataIsNotReady) {
    // The work directory is still empty, so there is no file for the device.
    EXPECT_EQ(setUp(work_.string(), 0, 0, "VOSK835"), EngineSetup::Failed);
    const Lines missing = fresh();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("7500 Voskan does not support ["), std::string::npos);
    EXPECT_EQ(status, 2);

    // The file name differs from the device name in case and is still found: the complaint is
    // about the word after the two integers, not about a missing file.
    writeFile(work_, "vosk835.DEV", "84 8 word");
    // Set back so that the 2 below must come from the second call.
    status = 0;
    EXPECT_EQ(setUp(work_.string(), 0, 0, "VOSK835"), EngineSetup::Failed);
    EXPECT_EQ(fresh().front(), "7500 integer expected");
    EXPECT_EQ(status, 2);
}

TEST_F(SetupTest, DebugListingAndSwitches) {
    // Bits 0 and 5: the listing <design>.out in the work directory with the
    // pin listing in CR LF lines; bit 14 with low byte 0x23: the print level,
    // and none of the switches 0 to 7.
    ASSERT_EQ(setUp(VOSK_RUN_DIR, 0x21, 0, "VOSK835"), EngineSetup::Ready);
    EXPECT_TRUE(engine.debugStream.isOpen());
    // The listing has to be closed before it is read, so that its contents are written out.
    engine.closeEngineFiles();
    // Binary mode keeps the CR LF pairs visible to the comparison.
    std::ifstream in(work_ / "top.out", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The 76 characters are two lines of 35, each with a CR LF before it, and the CR LF that opens
    // the third.
    EXPECT_EQ(text.str().substr(0, 76),
              "\r\nPin [  0] uses IMX [ -1] in Blk [U]\r\nPin [  1] uses IMX [ -1] in Blk [U]\r\n");
    EXPECT_NE(text.str().find("\r\nPin [  2] uses IMX [  0] in Blk [A]"), std::string::npos);

    // The low byte 0x23 has bits 0, 1 and 5 set. With bit 14 on it is read as a number, so these
    // bits switch nothing on.
    ASSERT_EQ(setUp(VOSK_RUN_DIR, (1u << 14) | 0x23 | (1u << 19), 0, "VOSK835"), EngineSetup::Ready);
    EXPECT_EQ(engine.switches.printLevel, 0x23);
    EXPECT_EQ(engine.routeAttemptLimit, 0x23);
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_FALSE(engine.switches.on(bit)) << bit;
    EXPECT_TRUE(engine.switches.on(14));
    EXPECT_TRUE(engine.switches.on(19));
    // No listing is opened, although 0 and 5 are among the bits of the low byte.
    EXPECT_FALSE(engine.debugStream.isOpen());
}

TEST_F(SetupTest, DeadlineOnTheMonotonicClock) {
    // A clock that stands still lets the deadline be compared exactly.
    setMonotonicClockForTest([] { return 1000.0; });
    EXPECT_EQ(engine.setEngineDebugFlags(0, 0), 0u);
    // A time limit of 0 means no deadline.
    EXPECT_FALSE(engine.deadline.has_value());
    // The result is the flags from bit 19 upwards, here 3. The limit of 4 puts the deadline 3600
    // seconds ahead, at 4600.
    EXPECT_EQ(engine.setEngineDebugFlags(3u << 19, 4), 3u);
    ASSERT_TRUE(engine.deadline.has_value());
    EXPECT_EQ(*engine.deadline, 1000.0 + 3600.0);
    // The clock belongs to the process, so the fixed one is taken out before other tests run.
    setMonotonicClockForTest({});
}

TEST_F(SetupTest, TheCreateQuestion) {
    // Both names must exist, or the question would not be asked for them.
    writeFile(work_, "top.out", "old");
    writeFile(work_, "b.out", "old too");
    struct Case {
        const char *answers;
        CreateAnswer result;
        const char *name;
    };
    // In the third case b.out exists too, so the question comes again. The answer C counts like c,
    // and from the last line only the first word is taken. As fresh.out does not exist, it is
    // accepted at once. Running out of input, even after c, is a refusal that keeps the old name.
    const Case cases[] = {
        {"o\n", CreateAnswer::Overwrite, "top.out"},
        {"Overwrite it\n", CreateAnswer::Overwrite, "top.out"},
        {"c\nb.out\nC\n  fresh.out extra\n", CreateAnswer::Overwrite, "fresh.out"},
        {"e\n", CreateAnswer::Refused, "top.out"},
        {"x\n", CreateAnswer::Refused, "top.out"},
        {"", CreateAnswer::Refused, "top.out"},
        {"c\n", CreateAnswer::Refused, "top.out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers);
        std::FILE *in = std::tmpfile();
        std::fputs(c.answers, in);
        // The answers were just written, so the stream has to go back to its start before it is
        // read.
        std::rewind(in);
        std::FILE *out = std::tmpfile();
        std::string name = "top.out";
        EXPECT_EQ(engine.confirmCreate(name, in, out), c.result);
        EXPECT_EQ(name, c.name);
        std::fclose(in);
        std::fclose(out);
    }
    std::string fresh = "none.out";
    // A name that is not taken needs no question, so the test does not wait on stdin.
    EXPECT_EQ(engine.confirmCreate(fresh, stdin, stdout), CreateAnswer::Overwrite);
}

TEST_F(SetupTest, FileNames) {
    // With an empty first argument the directory is dropped and the name ends at its first dot, so
    // "a.b.pla" below gives a.prd. A backslash also separates directories.
    EXPECT_EQ(PlaceRouteEngine::engineFileName("", "dir.v2/top.pla", ".out"), "top.out");
    EXPECT_EQ(PlaceRouteEngine::engineFileName("", "a.b.pla", ".prd"), "a.prd");
    EXPECT_EQ(PlaceRouteEngine::engineFileName("", "C:\\work\\x", ".prd"), "x.prd");
    // With a first argument the directory stays and only the extension changes; the dot in dir.v2
    // is left alone.
    EXPECT_EQ(PlaceRouteEngine::engineFileName("dir.v2/top.pla", "dir.v2/top.pla", ".prd"), "dir.v2/top.prd");
    std::string base;
    EXPECT_TRUE(PlaceRouteEngine::baseName("top.v1.pla", base));
    EXPECT_EQ(base, "top");
    // A name without a dot gives false.
    EXPECT_FALSE(PlaceRouteEngine::baseName("top", base));
    EXPECT_EQ(base, "top");
    // A file that cannot be opened gives null and a message, and the caller has to check for null.
    EXPECT_EQ(engine.openEngineFile("absent.txt", "r"), nullptr);
    EXPECT_EQ(fresh(), Lines{"7502 Voskan: cannot open absent.txt"});
}

} // namespace
} // namespace vosk::test
