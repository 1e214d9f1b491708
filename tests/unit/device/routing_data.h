// A reader of the device routing data file for the consistency tests: the
// numbers of <device>.dev in their reading order, without the engine.
#pragma once

#include <string>
#include <vector>

namespace vosk::test {

using List = std::vector<int>;

struct DevPin {
    int type = 0;
    int outputSwitch = -1, spare = -1, imxEntry = -1, regCell = -1; // I/O pins
    int kindNumber = -1;                                            // pin types 6, 7, 8
};

struct DevImxRecord {
    int aux = 0;
    std::vector<List> ports; // ports[j][configuration]
    List entries, inputs;
};

struct DevSlot {
    int pattern, syncPts, asyncPts, xorPts, number5, number6, outputClass, regPin = -1, feedbackRecord;
};

struct DevBlock {
    int id = 0, lineCount = 0, inputRegisterFlag = 0, outputCount = 0, outputSet = 0, outputTable = 0;
    std::vector<List> patterns;
    int oeIndex = 0;
    std::vector<DevSlot> slots;
    int imxTable = 0;
    std::vector<DevImxRecord> records;
};

struct DevSource {
    int u = 0;
    List lines;
};

struct RoutingData {
    std::vector<List> pinLists, blockLists; // the pin translation table
    int feedbackType = 0, ioPinsPerBlock = 0, switchCopies = 0, outputTables = 0;
    int imxTableCount = 0, muxTypeCount = 0, oeDataCount = 0;
    std::vector<DevPin> pins;
    std::vector<List> positionLists, outputSwitchLists;
    std::vector<DevSource> sources; // the IMX candidate table
    int muxMode = -1, muxModeValue = -1;
    std::vector<List> muxLines; // the MUX type: per line its sources by choice
    std::vector<DevBlock> blocks;
    int unused = 0, macrocellNodes = 0, inputRegisterNodes = 0;
    bool endMark = false; // "end ." directly after the last number
    size_t longestLine = 0;
};

// Reads the file; a format fault throws std::runtime_error.
RoutingData readRoutingData(const std::string &path);

} // namespace vosk::test
