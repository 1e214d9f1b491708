// The device generator's model of one VOSK device: what the description file
// gives (package pins, block counts, the irregular pin lists) and the regular
// structures derived from it (I/O numbering, input multiplexers, switch
// matrix, output routing, cluster steering, fuse layout). Every data file the
// generator writes is a view of this one model, so the files agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vosk::devgen {

struct ControlPin {
    std::string name; // port name in the boundary-scan model (TDI, TMS, ...)
    int pin = 0;
};

// The device description as written in data/devices/<device>.txt.
struct Description {
    std::string name;        // "VOSK835"
    std::string packageName; // "PLCC84"
    int number = 0;
    int pins = 0;
    int blocks = 0;
    int macrocells = 0; // per block
    int ioPins = 0;     // per block
    bool inputRegisters = false;
    int csmLines = 0;   // switch-matrix outputs (array input lines) per block
    int csmChoices = 0; // choices per switch-matrix output
    int ptRows = 0;     // product-term rows per block
    bool interleaved = false;
    std::vector<int> ground, supply, dedicated, clock;
    std::vector<ControlPin> control;
};

// Reads a description; throws std::runtime_error with file and line on a fault.
Description readDescription(const std::string &path);

enum class PinKind { Io, Ground, Supply, Control, InputOnly, ClockInput, ClockOnly };

// One input-multiplexer record of a block: its inputs (block-relative input
// numbers: below 8000 macrocell feedback, 8000 + p pin p, 8000 + P + p the
// input register of pin p) and, per port, the input it carries under each
// configuration.
struct ImxRecord {
    std::vector<int> inputs;
    std::vector<std::vector<int>> ports; // ports[j][configuration]
};

struct Architecture {
    Description d;

    // Pins.
    std::vector<PinKind> kind;       // by pin number 1..pins (entry 0 unused)
    std::vector<int> ioPin;          // pin number of each I/O index
    std::vector<int> ioIndex;        // I/O index of each pin, -1 when none
    std::vector<int> dedicatedInput; // dedicated input pins, table order
    std::vector<int> clockPin;       // clock choices 0..3, table order

    // Cells and input multiplexers.
    int macrocellsPerIoPin = 0;
    int feedbackType = 23; // 23: three-port records, two I/O feedback fuses; 24: two ports, one fuse
    int recordsPerBlock = 0;
    int portsPerRecord = 3;
    int portsPerBlock = 0;
    std::vector<ImxRecord> records;  // block-relative, the same in every block
    std::vector<int> feedbackRecord; // per macrocell position
    std::vector<int> recordOfPin;    // per I/O position

    // Switch matrix. Sources are the IMX ports of all blocks, numbered
    // (block * records + record) * ports + port, followed by the dedicated inputs.
    int sourceCount = 0;
    std::vector<int> sourceOfDedicated;        // per dedicated input, -1 when not an input
    std::vector<std::vector<int>> csmLine;     // [line][choice] -> source
    std::vector<std::vector<int>> sourceLines; // [source] -> lines, first choices first
    int firstChoiceLines = 3;                  // lines of a source that are first choices

    // Output routing: route[alternative][position] = macrocell position.
    std::vector<std::vector<int>> route;

    // Cluster steering: offsets (cluster - owner) per pattern, pattern per cell.
    std::vector<std::vector<int>> steeringPattern;
    std::vector<int> cellPattern;

    // Fuse layout.
    uint32_t csmArea = 0;     // switch-matrix fuses before a block's (pair's) array
    uint32_t nonCsmFuses = 0; // array + block row + macrocell rows of one block
    uint32_t fuseCount = 0;
    uint32_t blockFactor = 0; // multiplier of the block fuse units
    std::vector<uint32_t> blockBase;
    std::vector<uint32_t> blockUnits;
    std::vector<uint32_t> columnOffset;
    uint32_t cellOffset0 = 0;

    int scanCells() const;
    bool hasJtag() const { return !d.control.empty(); }
    bool isInputSource(int pin) const; // a dedicated input that feeds the switch matrix
};

// Builds the whole model; throws std::runtime_error when the description is
// inconsistent (pin counts, duplicated pins, a shape the family lacks).
Architecture buildArchitecture(const Description &d);

// The writers; each returns the file's text.
std::string writeParameterFile(const Architecture &a);
std::string writeRoutingFile(const Architecture &a);
std::string writeScanModel(const Architecture &a);
std::string writePinTables(const Architecture &a); // Markdown for docs/devices.md

} // namespace vosk::devgen
