// Whole fits in this process (tests/support/whole_fit.h), their JEDEC files
// read back with the tests' own reader and decoded against the device data:
// for every routed block input the switch-matrix fuses select the one source
// the routing chose, and the I/O feedback fuses put the routed signal on that
// source's port.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/jedec_file.h"
#include "tests/support/message_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/whole_fit.h"
#include "tests/unit/device/routing_data.h"

namespace vosk::test {

// Runs a design through a whole fit and follows the written fuses back to the signals they
// deliver. The fixture's fitAndCheck makes the fit in a scratch directory, reads the JEDEC file
// and hands both to routedInputFaults, which compares them for each routed block input. It returns
// the fuse list so that a test can also compare two designs, and an empty list tells the caller
// that there was no fit.
inline const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

inline std::string fixture(const std::string &name) {
    return ScratchDir::readFile(std::string(VOSK_SOURCE_DIR) + "/tests/fixtures/fit/" + name);
}

// The faults of the fit's fuses against its routing, one text each; checked
// counts the routed block inputs looked at.
inline std::vector<std::string> routedInputFaults(WholeFit &fit, const JedecContents &jed, int &checked) {
    const device &dev = *fit.core.dev;
    const RoutingData data = readRoutingData(kRunDir + "VOSK" + std::to_string(dev.number()) + ".dev");
    // The port count of the first record serves for all records, so source numbers can be split by
    // plain division below.
    const int n = static_cast<int>(data.blocks[0].records[0].ports.size());
    const int perBlock = static_cast<int>(data.blocks[0].records.size()) * n;
    const int ports = dev.blockCount() * perBlock, P = dev.ioPinsPerBlock();
    const bool oneFuse = dev.macrocellsPerIoPin() == 1;
    // An address past the end of the list reads as -1, so a missing fuse never passes for a
    // selecting 0.
    auto fuse = [&](uint32_t f) { return f < jed.fuses.size() ? int(jed.fuses[f]) : -1; };
    EngineQueries queries(fit.engine, &fit.partition);
    std::vector<std::string> faults;
    checked = 0;
    for (uint16_t b = 0; b < dev.blockCount(); ++b) {
        int16_t count = 0;
        queries.blockArrayInputCount(b, count);
        for (int16_t k = 0; k < count; ++k) {
            int16_t line = 0, choice = 0, routed = 0, kind = 0, flag = 0;
            if (!queries.blockArrayInput(b, k, line, choice, routed, kind, flag))
                continue;
            // Counted before any check, so faulty inputs count too and zero means that nothing was
            // compared.
            ++checked;
            std::ostringstream where;
            where << "block " << char('A' + b) << " line " << line << " (" << (kind == 0 ? "pin " : "node ") << routed
                  << "): ";
            std::vector<int> selected;
            for (uint16_t l = 0; l < dev.fuseTableColumns(); ++l)
                if (fuse(dev.arrayFuseAddress(uint16_t(line), l, b)) == 0)
                    selected.push_back(l);
            // A fuse at 0 selects its column, and exactly one may do so: for choice 5, {5} passes,
            // while {} and {2, 5} are both faults.
            if (selected != std::vector<int>{choice}) {
                faults.push_back(where.str() + "the switch-matrix fuses select another choice");
                continue;
            }
            const int s = dev.fuseTableEntry(uint16_t(line), uint16_t(choice));
            // Sources are numbered block by block over all record ports; numbers from ports upward
            // are dedicated input pins, which have no feedback fuses to decode.
            if (s >= ports) {
                uint16_t pin = 0;
                for (const DedicatedInputEntry &e : dev.dedicatedInputTable())
                    if (e.value == s)
                        pin = entryPinNumber(e);
                if (kind != 0 || pin != routed)
                    faults.push_back(where.str() + "the line takes dedicated input pin " + std::to_string(pin));
                continue;
            }
            // With 16 records of 3 ports, for example, perBlock is 48 and source 100 is block 2,
            // record 1, port 1.
            const int sb = s / perBlock, r = s % perBlock / n, j = s % n;
            const DevImxRecord &rec = data.blocks[size_t(sb)].records[size_t(r)];
            int position = -1;
            for (int in : rec.inputs)
                if (in >= 8000 && in < 8000 + P)
                    position = in - 8000;
            // The record's configuration, as its pin's I/O feedback fuses say.
            int config = 0;
            const uint32_t f = dev.inputRegisterFuseBaseAt(uint16_t(sb), uint16_t(position)) + (oneFuse ? 13 : 10);
            if (oneFuse) {
                config = fuse(f);
            } else {
                const int first = fuse(f), second = fuse(f + 1);
                // The pair is not a binary number: fuses 1,1 give configuration 0, then 0,0 gives
                // 1, 1,0 gives 2 and 0,1 gives 3.
                config = first && second ? 0 : !first && !second ? 1 : first ? 2 : 3;
            }
            const int input = rec.ports[size_t(j)][size_t(config)];
            // Input codes count within a block: macrocells from 0, I/O pins from 8000, input
            // registers from 8000 + P. With P = 8, position 3 is 8003 as a pin and 8011 as a
            // register. As codes repeat in each block, the block must match too; a signal that
            // fits no case keeps -1 and is a fault.
            int expected = -1;
            bool sameBlock = false;
            const uint16_t u = uint16_t(routed);
            if (kind == 0 && dev.isIoPin(u))
                expected = 8000 + dev.ioPinPosition(u), sameBlock = dev.blockOfIoPin(u) == sb;
            else if (kind == 1 && dev.isMacrocellNode(u))
                expected = dev.cellInBlock(u), sameBlock = dev.blockOfNode(u) == sb;
            else if (kind == 2 && dev.isInputRegisterNode(u))
                expected = 8000 + P + dev.inputRegisterPosition(u), sameBlock = dev.blockOfInputRegister(u) == sb;
            if (!sameBlock || input != expected)
                faults.push_back(where.str() + "the fuses deliver input " + std::to_string(input) + " of block " +
                                 char('A' + sb) + " record " + std::to_string(r) + " port " + std::to_string(j) +
                                 " in configuration " + std::to_string(config));
        }
    }
    return faults;
}

class RoutedFuseMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    // Runs before dir_ is destroyed, so the scratch directory is no longer the current one by
    // then.
    void TearDown() override { std::filesystem::current_path(home_); }

    // Fits the design (as input.pla) and checks the JEDEC file against the
    // routing; the fuse list read back, empty when the fit stopped.
    std::vector<uint8_t> fitAndCheck(const std::string &text, const std::vector<std::string> &options = {}) {
        MessageLog log(dir_.path(), numberedCatalogue());
        log.sys().setHook(throwOnFatal);
        WholeFit fit;
        // A test may fit several times in one directory; without this, a fit that wrote no file
        // would be judged by the previous one's.
        std::filesystem::remove("input.JED");
        if (!fit.run(text, options, kRunDir)) {
            ADD_FAILURE() << "the fit stopped at the " << fit.failure << ": "
                          << ::testing::PrintToString(numberedMessages(log.text(), true));
            return {};
        }
        const JedecContents jed = readJedecText(dir_.read("input.JED"));
        EXPECT_EQ(jed.error, "");
        // The outside reader, where the tool is there and the fuses fit it.
        if (jed.qf <= 65535) {
            const int converted = runJedutil("input.JED", "input.bin");
            EXPECT_TRUE(converted == -1 || converted == 0) << "jedutil: " << converted;
        }
        int checked = 0;
        // Comparing with an empty vector prints the fault texts on failure. This call also sets
        // checked, so the next line must follow it.
        EXPECT_EQ(routedInputFaults(fit, jed, checked), std::vector<std::string>{});
        EXPECT_GT(checked, 0) << "no routed block input";
        for (const std::string &m : numberedMessages(log.text(), true))
            EXPECT_NE(m.substr(0, 4), "4563") << m;
        return jed.fuses;
    }

    ScratchDir dir_;
    std::filesystem::path home_;
};

} // namespace vosk::test
