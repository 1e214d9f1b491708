// Consistency of the generated device data: the parameter file as the device
// description reads it, and the routing data file as the engine reads it,
// must describe one device. Each test runs over the four devices.

#include "fitter/core/device/device.h"
#include "routing_data.h"
#include "tests/support/message_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace vosk {
namespace {

namespace fs = std::filesystem;
using test::RoutingData;

const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

// The fuse layout constants of the fuse map, per device.
struct Layout {
    uint16_t number;
    uint32_t fuseCount;
    uint32_t csmFuses; // switch-matrix area before a block's array
    uint16_t ptRows;
    uint16_t blockRowOffset;
};
const Layout kLayouts[] = {
    {835, 54096, 594, 90, 6534},
    {845, 54096, 594, 90, 6534},
    {755, 43740, 594, 98, 7062},
    {865, 121152, 2448, 90, 8568},
};

class DeviceDataTest : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("device_data");
        log_ = std::make_unique<test::MessageLog>(dir_,
                                                  std::vector<test::MessageSpec>{{4501, SEV_INFO, "internal error \t"},
                                                                                 {4502, SEV_INFO, "parameter file"},
                                                                                 {4530, SEV_INFO, "device \t"}});
        dev_ = std::make_unique<device>(GetParam().number, kRunDir);
        ASSERT_EQ(dev_->number(), GetParam().number);
        data_ = test::readRoutingData(kRunDir + "VOSK" + std::to_string(GetParam().number) + ".dev");
    }
    void TearDown() override {
        EXPECT_TRUE(log_->messages().empty()) << "the checks raised the internal-error trap";
        log_.reset();
        fs::remove_all(dir_);
    }
    const device &d() const { return *dev_; }
    int portsPerRecord() const { return static_cast<int>(data_.blocks[0].records[0].ports.size()); }
    int portsPerBlock() const { return static_cast<int>(data_.blocks[0].records.size()) * portsPerRecord(); }
    int sourceOfDedicated(uint16_t pin) const { return d().dedicatedInputTable()[d().dedicatedInputIndex(pin)].value; }

    fs::path dir_;
    std::unique_ptr<test::MessageLog> log_;
    std::unique_ptr<device> dev_;
    RoutingData data_;
};

// The parameter file holds exactly the numbers the description reads.
TEST_P(DeviceDataTest, ParameterFileHasNothingLeftOver) {
    std::ifstream in(kRunDir + "PHY_" + std::to_string(GetParam().number) + ".DAT");
    size_t count = 0;
    for (std::string w; in >> w;)
        ++count;
    const device &v = d();
    const size_t expected = v.ioPinCount() + v.csmOutputsPerBlock() * v.fuseTableColumns() + 2 * v.blockCount() + 1 +
                            v.fuseTableColumns() + v.outputRouteCount() * v.ioPinsPerBlock() + v.groundPinCount() +
                            v.supplyPinCount() + v.controlPinCount() + 2 + 3 * v.dedicatedInputCount() +
                            5 * v.blockClockCount() + 5;
    EXPECT_EQ(count, expected);
}

// Every pin has exactly one kind, the kinds add up to the package, and the
// engine's pin types say the same.
TEST_P(DeviceDataTest, PinKindsCoverThePackage) {
    const device &v = d();
    std::map<int, int> perKind;
    ASSERT_EQ(data_.pins.size(), v.pinCount());
    for (uint16_t pin = 1; pin <= v.pinCount(); ++pin) {
        const int memberships = v.isIoPin(pin) + v.isGroundPin(pin) + v.isSupplyPin(pin) + v.isControlPin(pin) +
                                (v.isDedicatedInput(pin) || v.isClockPin(pin));
        EXPECT_EQ(memberships, 1) << "pin " << pin;
        const uint16_t kind = v.pinKind(pin);
        ++perKind[kind];
        const int type = data_.pins[pin - 1].type;
        const int expected = kind == 6 ? (v.isDedicatedInput(pin) ? 8 : 6) : kind == 4 ? 7 : kind;
        EXPECT_EQ(type, expected) << "pin " << pin;
        if (type == 7 || type == 8) {
            EXPECT_EQ(data_.pins[pin - 1].kindNumber, sourceOfDedicated(pin)) << "pin " << pin;
        }
    }
    EXPECT_EQ(perKind[0], 0);
    EXPECT_EQ(perKind[3], v.ioPinCount());
    EXPECT_EQ(perKind[1], v.groundPinCount());
    EXPECT_EQ(perKind[2], v.supplyPinCount());
    EXPECT_EQ(perKind[9], v.controlPinCount());
    EXPECT_EQ(perKind[6], 4);
    EXPECT_EQ(perKind[4] + perKind[6], v.dedicatedInputCount() + v.extraClockPinCount());
    EXPECT_EQ(perKind[4], v.inputOnlyPinCount());
    EXPECT_TRUE(v.isClockPin(v.defaultClockPin()));
    EXPECT_LT(v.clockPinIndex(v.defaultClockPin()), 4);
}

// The pin translation table is a bijection between the logic pins and the
// blocks' positions, and agrees with the parameter file's I/O pin table.
TEST_P(DeviceDataTest, PinTranslationTableIsABijection) {
    const device &v = d();
    ASSERT_EQ(data_.pinLists.size(), v.pinCount());
    ASSERT_EQ(data_.blockLists.size(), v.blockCount());
    std::set<int> seen;
    for (uint16_t b = 0; b < v.blockCount(); ++b) {
        ASSERT_EQ(data_.blockLists[b].size(), v.ioPinsPerBlock());
        for (uint16_t p = 0; p < v.ioPinsPerBlock(); ++p) {
            const int pin = data_.blockLists[b][p] + 1;
            EXPECT_TRUE(seen.insert(pin).second) << "pin " << pin << " twice";
            EXPECT_EQ(pin, v.ioIndexPin(b * v.ioPinsPerBlock() + p));
            EXPECT_EQ(data_.pinLists[pin - 1], (test::List{b, p}));
        }
    }
    for (uint16_t pin = 1; pin <= v.pinCount(); ++pin)
        if (!v.isIoPin(pin)) {
            EXPECT_LT(data_.pinLists[pin - 1].size(), 2u) << "pin " << pin;
        }
    EXPECT_EQ(seen.size(), v.ioPinCount());
}

// Output routing: the drivers of each position, the output-switch lists of
// pins and macrocells, and the parameter file's table tell the same story.
TEST_P(DeviceDataTest, OutputRoutingListsAreInverses) {
    const device &v = d();
    const uint16_t M = v.macrocellsPerBlock(), P = v.ioPinsPerBlock();
    ASSERT_EQ(data_.positionLists.size(), P);
    for (uint16_t p = 0; p < P; ++p) {
        test::List column;
        for (uint16_t alt = 0; alt < v.outputRouteCount(); ++alt)
            column.push_back(v.outputRouteOffset(alt, p));
        EXPECT_EQ(data_.positionLists[p], column);
        EXPECT_EQ(std::set<int>(column.begin(), column.end()).size(), column.size()) << "position " << p;
    }
    for (uint16_t pin = 1; pin <= v.pinCount(); ++pin) {
        if (!v.isIoPin(pin))
            continue;
        const auto &rec = data_.pins[pin - 1];
        const uint16_t b = v.blockOfIoPin(pin), p = v.ioPinPosition(pin);
        ASSERT_GE(rec.outputSwitch, 0);
        ASSERT_LT(rec.outputSwitch, static_cast<int>(data_.outputSwitchLists.size()));
        EXPECT_EQ(data_.outputSwitchLists[rec.outputSwitch], data_.positionLists[p]);
        for (uint16_t c = 0; c < M; ++c) {
            const auto &drivers = data_.positionLists[p];
            const bool drives = std::find(drivers.begin(), drivers.end(), c) != drivers.end();
            EXPECT_EQ(v.macrocellReachesPin(v.macrocellNode(b, c), pin), drives);
            const auto &slot = data_.blocks[b].slots[c];
            ASSERT_GE(slot.outputClass, 0);
            const auto &pins = data_.outputSwitchLists[slot.outputClass];
            EXPECT_EQ(std::find(pins.begin(), pins.end(), p) != pins.end(), drives) << "cell " << c << " pos " << p;
        }
    }
}

// The switch matrix: every choice names a valid source, the parameter file's
// fuse table holds the same sources, the by-source table is the exact inverse,
// and every source reaches every block through at least three lines.
TEST_P(DeviceDataTest, SwitchMatrixReachesEverySourceSeveralTimes) {
    const device &v = d();
    const int L = v.csmOutputsPerBlock(), C = v.fuseTableColumns();
    const int ports = v.blockCount() * portsPerBlock(), n = portsPerRecord();
    int inputPins = 0;
    for (const auto &p : data_.pins)
        inputPins += p.type == 7 || p.type == 8;
    const int S = static_cast<int>(data_.sources.size());
    EXPECT_EQ(S, ports + inputPins);
    ASSERT_EQ(static_cast<int>(data_.muxLines.size()), L);
    EXPECT_EQ(data_.muxMode, 0);
    EXPECT_EQ(data_.muxModeValue, C);
    std::vector<std::set<int>> linesOf(S);
    for (int j = 0; j < L; ++j) {
        ASSERT_EQ(static_cast<int>(data_.muxLines[j].size()), C);
        for (int l = 0; l < C; ++l) {
            const int s = data_.muxLines[j][l];
            ASSERT_GE(s, 0);
            ASSERT_LT(s, S);
            EXPECT_EQ(v.fuseTableEntry(j, l), s);
            EXPECT_TRUE(linesOf[s].insert(j).second) << "source " << s << " twice on line " << j;
        }
        std::set<int> records; // the ports of one record leave the block on different lines
        for (int s : data_.muxLines[j])
            if (s < ports) {
                EXPECT_TRUE(records.insert(s / n).second) << "record " << s / n << " twice on line " << j;
            }
    }
    for (int s = 0; s < S; ++s) {
        const auto &src = data_.sources[s];
        EXPECT_EQ(std::set<int>(src.lines.begin(), src.lines.end()), linesOf[s]) << "source " << s;
        EXPECT_EQ(src.lines.size(), linesOf[s].size());
        EXPECT_GE(src.lines.size(), 3u) << "source " << s;
        EXPECT_GE(src.u, 2) << "source " << s;
    }
    for (uint16_t k = 0; k < v.dedicatedInputCount(); ++k) {
        const int s = v.dedicatedInputTable()[k].value;
        EXPECT_GE(s, ports);
        EXPECT_LT(s, S);
    }
    for (const auto &b : data_.blocks)
        EXPECT_EQ(b.lineCount, L);
}

// Input-multiplexer records: block-relative input numbers below 8000 are
// macrocell feedbacks, 8000 + p pins, 8000 + P + p input registers; every
// feedback, pin and input register enters the record the data names for it,
// and every port carries one of the record's inputs.
TEST_P(DeviceDataTest, InputMultiplexersFollowTheInputNumbering) {
    const device &v = d();
    const int M = v.macrocellsPerBlock(), P = v.ioPinsPerBlock();
    for (uint16_t b = 0; b < v.blockCount(); ++b) {
        const auto &blk = data_.blocks[b];
        SCOPED_TRACE(b);
        EXPECT_EQ(blk.id, b);
        EXPECT_EQ(blk.inputRegisterFlag, 0);
        for (const auto &r : blk.records) {
            ASSERT_EQ(static_cast<int>(r.ports.size()), portsPerRecord());
            EXPECT_EQ(r.entries.size(), r.ports.size());
            for (int in : r.inputs) {
                const bool ok = in < M || (in >= 8000 && in < 8000 + P) ||
                                (v.hasInputRegisters() && in >= 8000 + P && in < 8000 + 2 * P);
                EXPECT_TRUE(ok) << in;
            }
            for (const auto &port : r.ports) {
                EXPECT_EQ(port.size(), r.ports[0].size());
                for (int in : port)
                    EXPECT_NE(std::find(r.inputs.begin(), r.inputs.end(), in), r.inputs.end()) << in;
            }
        }
        auto feeds = [&](int record, int input) {
            if (record < 0 || record >= static_cast<int>(blk.records.size()))
                return false;
            const auto &in = blk.records[record].inputs;
            return std::find(in.begin(), in.end(), input) != in.end();
        };
        for (int c = 0; c < M; ++c)
            EXPECT_TRUE(feeds(blk.slots[c].feedbackRecord, c)) << "cell " << c;
        for (int p = 0; p < P; ++p) {
            const auto &pin = data_.pins[v.ioIndexPin(b * P + p) - 1];
            EXPECT_TRUE(feeds(pin.imxEntry, 8000 + p)) << "pin " << p;
            if (v.hasInputRegisters()) {
                EXPECT_TRUE(feeds(pin.imxEntry, 8000 + P + p)) << "input register " << p;
                // The register cell is the buried macrocell whose configuration
                // row holds the input register's fuses.
                EXPECT_EQ(v.macrocellFuseBase(b, pin.regCell), v.inputRegisterFuseBaseAt(b, p));
            } else
                EXPECT_EQ(pin.regCell, -1);
        }
    }
    EXPECT_EQ(data_.macrocellNodes, v.macrocellNodeCount());
    EXPECT_EQ(data_.inputRegisterNodes, v.inputRegisterCount());
    EXPECT_TRUE(data_.endMark);
    EXPECT_LE(data_.longestLine, 80u);
}

// Steering patterns reach only clusters inside the block, within the distance
// the fuse map can program (cluster minus owner from -steerAbove to +steerBelow).
TEST_P(DeviceDataTest, SteeringStaysInsideTheBlock) {
    const device &v = d();
    for (const auto &blk : data_.blocks) {
        ASSERT_EQ(blk.slots.size(), v.macrocellsPerBlock());
        for (int c = 0; c < static_cast<int>(blk.slots.size()); ++c) {
            const auto &slot = blk.slots[c];
            ASSERT_GE(slot.pattern, 0);
            ASSERT_LT(slot.pattern, static_cast<int>(blk.patterns.size()));
            const auto &offsets = blk.patterns[slot.pattern];
            EXPECT_EQ(offsets.front(), 0) << "a macrocell tries its own cluster first";
            for (int off : offsets) {
                EXPECT_GE(c + off, 0);
                EXPECT_LT(c + off, static_cast<int>(blk.slots.size()));
                EXPECT_GE(off, -static_cast<int>(v.steerAbove()));
                EXPECT_LE(off, static_cast<int>(v.steerBelow()));
            }
            EXPECT_EQ(slot.syncPts + slot.xorPts, v.ptsPerCluster());
            EXPECT_EQ(slot.syncPts - slot.asyncPts, v.syncPtAllowance());
        }
    }
}

// Every fuse of the list belongs to exactly one switch-matrix choice, product
// term array position, block row fuse or macrocell configuration fuse.
// Number of the given sources that a block's input matching can put on
// distinct lines at once, with each source's first choices only or with all
// its lines (the engine's alternative use).
int routableSources(const RoutingData &data, const std::vector<int> &sources, bool allLines) {
    std::vector<int> holder(data.blocks[0].lineCount, -1);
    std::function<bool(size_t, std::vector<bool> &)> place = [&](size_t i, std::vector<bool> &seen) {
        const auto &src = data.sources[sources[i]];
        const size_t limit = allLines ? src.lines.size() : static_cast<size_t>(src.u);
        for (size_t k = 0; k < limit; ++k) {
            const int line = src.lines[k];
            if (seen[line])
                continue;
            seen[line] = true;
            if (holder[line] < 0 || place(holder[line], seen)) {
                holder[line] = static_cast<int>(i);
                return true;
            }
        }
        return false;
    };
    int routed = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        std::vector<bool> seen(holder.size(), false);
        routed += place(i, seen);
    }
    return routed;
}

// Ordinary designs must find lines: all 24 ports (VOSK755: 32) of any one
// block enter a block through first choices, and a block's 16 macrocell
// feedbacks enter it together with every dedicated input.
TEST_P(DeviceDataTest, SwitchMatrixCarriesWholeBlocksOfSignals) {
    const int blocks = static_cast<int>(data_.blocks.size());
    const int perBlock = portsPerBlock(), n = portsPerRecord();
    std::vector<int> dedicated;
    for (int s = blocks * perBlock; s < static_cast<int>(data_.sources.size()); ++s)
        dedicated.push_back(s);
    for (int b = 0; b < blocks; ++b) {
        std::vector<int> ports, feedback = dedicated;
        for (int j = 0; j < perBlock; ++j) {
            ports.push_back(b * perBlock + j);
            // The ports that carry macrocells in the records' configuration 0.
            if (data_.blocks[b].records[j / n].ports[j % n][0] < 8000)
                feedback.push_back(b * perBlock + j);
        }
        EXPECT_EQ(feedback.size(), dedicated.size() + data_.blocks[b].slots.size()) << "block " << b;
        EXPECT_EQ(routableSources(data_, ports, false), perBlock) << "block " << b;
        EXPECT_EQ(routableSources(data_, feedback, true), static_cast<int>(feedback.size())) << "block " << b;
    }
}

// The I/O feedback fuses program the input multiplexers, so each record's
// configurations must be exactly what its fuses can say. The feedback code of
// an input is its port + 1 on the one-fuse form (feedback type 24, one
// macrocell per pin and no input registers) and its port on the two-fuse
// form (type 23), where a record without its pin on a port is code 3.
// One-fuse form: a record serves one I/O cell, its pin and its macrocell,
// and each configuration must give the cell's fuse one value that both
// inputs agree on (pin code 1 clears it, 2 sets it; a macrocell the other
// way round), the two configurations two different values. Two-fuse form:
// the pin's code tells the configurations apart, one configuration per code.
TEST_P(DeviceDataTest, FeedbackFusesProgramEveryConfiguration) {
    const device &v = d();
    const bool oneFuse = v.macrocellsPerIoPin() == 1 && !v.hasInputRegisters();
    EXPECT_EQ(data_.feedbackType, oneFuse ? 24 : 23);
    EXPECT_EQ(portsPerRecord(), oneFuse ? 2 : 3);
    const int P = v.ioPinsPerBlock();
    for (uint16_t b = 0; b < v.blockCount(); ++b) {
        const auto &blk = data_.blocks[b];
        for (size_t r = 0; r < blk.records.size(); ++r) {
            SCOPED_TRACE(testing::Message() << "block " << b << " record " << r);
            const auto &rec = blk.records[r];
            const size_t configs = rec.ports[0].size();
            std::set<int> said;
            for (size_t k = 0; k < configs; ++k) {
                std::set<int> values;
                int pinCode = 3;
                for (size_t j = 0; j < rec.ports.size(); ++j) {
                    const int in = rec.ports[j][k];
                    const bool pin = in >= 8000 && in < 8000 + P;
                    if (pin)
                        pinCode = static_cast<int>(j);
                    if (oneFuse)
                        values.insert((j == 1) == pin ? 1 : 0); // the fuse is set for pin code 2, macrocell code 1
                }
                if (oneFuse) {
                    EXPECT_EQ(values.size(), 1u) << "configuration " << k << " says two things";
                    said.insert(*values.begin());
                } else {
                    said.insert(pinCode);
                }
            }
            EXPECT_EQ(said.size(), configs) << "two configurations the fuses cannot tell apart";
            if (oneFuse) {
                EXPECT_EQ(configs, 2u);
                ASSERT_EQ(rec.inputs.size(), 2u);
                const int cell = std::min(rec.inputs[0], rec.inputs[1]);
                EXPECT_EQ(std::max(rec.inputs[0], rec.inputs[1]), 8000 + cell) << "one I/O cell per record";
                EXPECT_EQ(blk.slots[static_cast<size_t>(cell)].feedbackRecord, static_cast<int>(r));
                EXPECT_EQ(data_.pins[v.ioIndexPin(b * P + cell) - 1].imxEntry, static_cast<int>(r));
            }
        }
    }
}

TEST_P(DeviceDataTest, FuseAddressesCoverTheFuseListOnce) {
    const device &v = d();
    const Layout &lay = GetParam();
    std::vector<uint8_t> hits(lay.fuseCount, 0);
    size_t outside = 0;
    auto hit = [&](uint32_t f) {
        if (f < hits.size())
            ++hits[f];
        else
            ++outside;
    };
    const uint32_t rowWidth = 2u * v.csmOutputsPerBlock();
    for (uint16_t b = 0; b < v.blockCount(); ++b) {
        for (uint16_t j = 0; j < v.csmOutputsPerBlock(); ++j)
            for (uint16_t l = 0; l < v.fuseTableColumns(); ++l)
                hit(v.arrayFuseAddress(j, l, b));
        const uint32_t array = v.blockFuseBase(b) + v.blockFuseOffset(b) + lay.csmFuses;
        for (uint32_t f = 0; f < lay.ptRows * rowWidth; ++f)
            hit(array + f);
        for (uint32_t f = 0; f < 4; ++f)
            hit(v.blockFuseBase(b) + v.blockFuseOffset(b) + lay.blockRowOffset + f);
        for (uint16_t c = 0; c < v.macrocellsPerBlock(); ++c)
            for (uint32_t f = 0; f < v.macrocellFuseStride(); ++f)
                hit(v.macrocellFuseBase(b, c) + f);
    }
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), static_cast<long>(hits.size()));
    EXPECT_EQ(v.blockFuseUnits(0) != 0 || v.blockFuseUnits(1) != 0, lay.number == 865) << "interleaved pairs";
}

INSTANTIATE_TEST_SUITE_P(AllDevices, DeviceDataTest, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return "VOSK" + std::to_string(info.param.number); });

} // namespace
} // namespace vosk
