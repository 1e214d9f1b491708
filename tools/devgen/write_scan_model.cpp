// VOSK<n>.BSM: the boundary-scan model of a JTAG device, in BSDL. The fitter
// copies it into each design's .BSD file, so besides being valid BSDL it keeps
// the line shapes the copier recognises: the PIN_MAP_STRING constant as the
// fourth word of its line, the clock list (clock-only pins) and the dedicated
// input list as the first words of the next lines, one boundary cell a line
// (number second, "(BC_1," third, port fourth, function fifth) in descending
// cell numbers, the USERCODE value on the line after its attribute, and
// "end ZAQ_VOSK<n>;".
//
// Cell order: walking the package pins upwards, a dedicated input or clock pin
// adds its one input cell where it is met, and a block adds the three cells
// (input, output, control) of each of its I/O pins, in position order, where
// its first pin is met.

#include "architecture.h"

#include <cstdio>
#include <sstream>

namespace vosk::devgen {
namespace {

std::string joinedPins(const std::vector<int> &pins) {
    std::string s;
    for (size_t i = 0; i < pins.size(); ++i)
        s += (i ? "," : "") + std::to_string(pins[i]);
    return s;
}

// A pin-map entry "NAME:(p,p,...)" broken into string pieces of at most 60
// characters; every piece but the last ends in a comma.
void pinMapEntry(std::ostringstream &out, const std::string &name, const std::vector<int> &pins, bool last) {
    std::string entry = name + ":(" + joinedPins(pins) + ")" + (last ? "" : ",");
    while (!entry.empty()) {
        size_t cut = entry.size();
        if (cut > 60)
            cut = entry.rfind(',', 60) + 1;
        out << "    \"" << entry.substr(0, cut) << "\"" << (cut == entry.size() && last ? ";" : " &") << "\n";
        entry.erase(0, cut);
    }
}

struct Cell {
    std::string port;
    std::string function; // INPUT, OUTPUT3 or CONTROL
    int control = -1;     // control cell of an OUTPUT3 cell, by position
};

std::vector<Cell> cellOrder(const Architecture &a) {
    const Description &d = a.d;
    std::vector<Cell> cells;
    std::vector<int> clockOnly;
    for (int p : a.clockPin)
        if (a.kind[p] == PinKind::ClockOnly)
            clockOnly.push_back(p);
    for (int pin = 1; pin <= d.pins; ++pin) {
        for (size_t k = 0; k < a.dedicatedInput.size(); ++k)
            if (a.dedicatedInput[k] == pin)
                cells.push_back({"DED_IN(" + std::to_string(k) + ")", "INPUT"});
        for (size_t k = 0; k < clockOnly.size(); ++k)
            if (clockOnly[k] == pin)
                cells.push_back({"CLK(" + std::to_string(k) + ")", "INPUT"});
        const int i = a.ioIndex[pin];
        if (i < 0 || i % d.ioPins != 0)
            continue;
        for (int p = 0; p < d.ioPins; ++p) {
            const std::string port = "IO(" + std::to_string(i + p) + ")";
            const int first = static_cast<int>(cells.size());
            cells.push_back({port, "INPUT"});
            cells.push_back({port, "OUTPUT3", first + 2});
            cells.push_back({"*", "CONTROL"});
        }
    }
    return cells;
}

void writeCells(std::ostringstream &out, const Architecture &a) {
    const std::vector<Cell> cells = cellOrder(a);
    const int n = static_cast<int>(cells.size());
    for (int i = 0; i < n; ++i) {
        const Cell &c = cells[i];
        char number[16];
        std::snprintf(number, sizeof number, "%5d", n - 1 - i);
        out << "    \"" << number << " (BC_1, " << c.port << ", " << c.function;
        if (c.function == "INPUT")
            out << ", X)";
        else if (c.function == "OUTPUT3")
            out << ", X, " << n - 1 - c.control << ", 0, Z)";
        else
            out << ", 0)";
        out << (i + 1 < n ? ",\" &" : "\";") << "\n";
    }
}

} // namespace

std::string writeScanModel(const Architecture &a) {
    const Description &d = a.d;
    const std::string entity = "ZAQ_" + d.name;
    std::vector<int> clockOnly;
    for (int p : a.clockPin)
        if (a.kind[p] == PinKind::ClockOnly)
            clockOnly.push_back(p);
    std::ostringstream out;
    out << "-- " << d.name << " boundary-scan model (BSDL, IEEE Std 1149.1), " << d.packageName << " package.\n";
    out << "-- The fitter copies it into each design's .BSD file with the design's user code\n";
    out << "-- and with the cells of unused pins made internal.\n\n";
    out << "entity " << entity << " is\n";
    out << "  generic (PHYSICAL_PIN_MAP : string := \"" << d.packageName << "\");\n";
    out << "  port (\n";
    if (!clockOnly.empty())
        out << "    CLK    : in bit_vector(0 to " << clockOnly.size() - 1 << ");\n";
    out << "    DED_IN : in bit_vector(0 to " << a.dedicatedInput.size() - 1 << ");\n";
    out << "    IO     : inout bit_vector(0 to " << a.ioPin.size() - 1 << ");\n";
    for (const auto &c : d.control) {
        const char *mode = c.name == "TDO" ? "out bit" : c.name == "ENABLE" ? "linkage bit" : "in bit";
        out << "    " << c.name << std::string(c.name.size() < 6 ? 6 - c.name.size() : 0, ' ') << " : " << mode
            << ";\n";
    }
    out << "    GND    : linkage bit_vector(0 to " << d.ground.size() - 1 << ");\n";
    out << "    VCC    : linkage bit_vector(0 to " << d.supply.size() - 1 << ")\n";
    out << "  );\n\n";
    out << "  use STD_1149_1_1994.all;\n\n";
    out << "  attribute COMPONENT_CONFORMANCE of " << entity << " : entity is \"STD_1149_1_1993\";\n";
    out << "  attribute PIN_MAP of " << entity << " : entity is PHYSICAL_PIN_MAP;\n\n";
    out << "  constant " << d.packageName << " : PIN_MAP_STRING :=\n";
    if (!clockOnly.empty())
        pinMapEntry(out, "CLK", clockOnly, false);
    pinMapEntry(out, "DED_IN", a.dedicatedInput, false);
    pinMapEntry(out, "IO", a.ioPin, false);
    for (const auto &c : d.control)
        out << "    \"" << c.name << ":" << c.pin << ",\" &\n";
    pinMapEntry(out, "GND", d.ground, false);
    pinMapEntry(out, "VCC", d.supply, true);
    out << "\n";
    out << "  attribute TAP_SCAN_IN    of TDI  : signal is true;\n";
    out << "  attribute TAP_SCAN_MODE  of TMS  : signal is true;\n";
    out << "  attribute TAP_SCAN_OUT   of TDO  : signal is true;\n";
    out << "  attribute TAP_SCAN_RESET of TRST : signal is true;\n";
    out << "  attribute TAP_SCAN_CLOCK of TCK  : signal is (10.0e6, BOTH);\n\n";
    out << "  attribute INSTRUCTION_LENGTH of " << entity << " : entity is 4;\n";
    out << "  attribute INSTRUCTION_OPCODE of " << entity << " : entity is\n";
    out << "    \"EXTEST   (0000),\" &\n    \"SAMPLE   (0001),\" &\n    \"IDCODE   (0010),\" &\n";
    out << "    \"USERCODE (0011),\" &\n    \"BYPASS   (1111)\";\n";
    out << "  attribute INSTRUCTION_CAPTURE of " << entity << " : entity is \"0001\";\n\n";
    // IDCODE: version 0, the device number as part number, maker code 0x2B5.
    std::string part;
    for (int bit = 15; bit >= 0; --bit)
        part += (d.number >> bit & 1) ? '1' : '0';
    out << "  attribute IDCODE_REGISTER of " << entity << " : entity is\n";
    out << "    \"0000\" & \"" << part << "\" & \"01010110101\" & \"1\";\n";
    out << "  attribute USERCODE_REGISTER of " << entity << " : entity is\n";
    out << "              \"" << std::string(32, '0') << "\";\n\n";
    out << "  attribute REGISTER_ACCESS of " << entity << " : entity is\n";
    out << "    \"BOUNDARY (EXTEST, SAMPLE),\" &\n    \"DEVICE_ID (IDCODE, USERCODE),\" &\n";
    out << "    \"BYPASS (BYPASS)\";\n\n";
    out << "  attribute BOUNDARY_LENGTH of " << entity << " : entity is " << a.scanCells() << ";\n";
    out << "  attribute BOUNDARY_REGISTER of " << entity << " : entity is\n";
    writeCells(out, a);
    out << "\nend " << entity << ";\n";
    return out.str();
}

} // namespace vosk::devgen
