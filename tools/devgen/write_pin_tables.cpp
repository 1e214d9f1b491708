// Markdown pin tables for docs/devices.md: every package pin with its
// function, four pins a table row, then the I/O pins of each block.

#include "architecture.h"

#include <algorithm>
#include <sstream>

namespace vosk::devgen {

namespace {

// Renders an Architecture as Markdown. writePinTables prints the package pins in four column
// pairs, asking pinFunction for the label of each, and then lists the I/O pins of every block
// straight from ioPin. pinFunction picks a label by the pin's kind and numbers dedicated inputs
// and clocks by their place in their lists, so those numbers follow list order and not pin order.
std::string pinFunction(const Architecture &a, int pin) {
    const Description &d = a.d;
    // Gives the list's size when the pin is absent, so kind and the two pin lists have to agree
    // for a label to be right.
    auto indexIn = [](const std::vector<int> &v, int p) {
        return static_cast<int>(std::find(v.begin(), v.end(), p) - v.begin());
    };
    switch (a.kind[pin]) {
    case PinKind::Io: {
        const int i = a.ioIndex[pin];
        // The I/O index splits into block and position: with 8 I/O pins a block, index 19 is 19 /
        // 8 = 2 and 19 % 8 = 3, giving "I/O C3".
        return "I/O " + std::string(1, static_cast<char>('A' + i / d.ioPins)) + std::to_string(i % d.ioPins);
    }
    case PinKind::Ground:
        return "GND";
    case PinKind::Supply:
        return "VCC";
    case PinKind::Control:
        for (const auto &c : d.control)
            if (c.pin == pin)
                return c.name;
        return "?";
    case PinKind::InputOnly:
        return "IN" + std::to_string(indexIn(a.dedicatedInput, pin));
    case PinKind::ClockInput:
        return "IN" + std::to_string(indexIn(a.dedicatedInput, pin)) + "/CLK" +
               std::to_string(indexIn(a.clockPin, pin));
    case PinKind::ClockOnly:
        return "CLK" + std::to_string(indexIn(a.clockPin, pin));
    }
    return "?";
}

} // namespace

std::string writePinTables(const Architecture &a) {
    const Description &d = a.d;
    std::ostringstream out;
    out << "#### " << d.name << " pins (" << d.packageName << ")\n\n";
    out << "| Pin | Function | Pin | Function | Pin | Function | Pin | Function |\n";
    out << "|---:|---|---:|---|---:|---|---:|---|\n";
    // Rounded up so a partly filled last column still fits: 42 pins need 11 rows.
    const int rows = (d.pins + 3) / 4;
    for (int r = 0; r < rows; ++r) {
        out << "|";
        for (int col = 0; col < 4; ++col) {
            // Pins run down the columns: with 11 rows, row 0 shows pins 1, 12, 23 and 34. Numbers
            // past the last pin leave blank cells, which keeps eight cells in each row.
            const int pin = col * rows + r + 1;
            if (pin <= d.pins)
                out << " " << pin << " | " << pinFunction(a, pin) << " |";
            else
                out << " | |";
        }
        out << "\n";
    }
    out << "\n#### " << d.name << " I/O pins by block (positions 0 to " << d.ioPins - 1 << ")\n\n";
    out << "| Block | Pins |\n|---|---|\n";
    for (int b = 0; b < d.blocks; ++b) {
        out << "| " << static_cast<char>('A' + b) << " |";
        for (int p = 0; p < d.ioPins; ++p)
            out << " " << a.ioPin[b * d.ioPins + p];
        out << " |\n";
    }
    out << "\n";
    return out.str();
}

} // namespace vosk::devgen
