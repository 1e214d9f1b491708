// PHY_<n>.DAT: the device parameter file, decimal numbers only, table by table
// in the order the fitter's device description reads them, each table
// starting on a new line and no line longer than 16 numbers.

#include "architecture.h"

#include <algorithm>
#include <sstream>

namespace vosk::devgen {
namespace {

class NumberLines {
public:
    void table(const std::vector<long> &values) {
        for (size_t i = 0; i < values.size(); ++i)
            out_ << values[i] << ((i + 1) % 16 == 0 || i + 1 == values.size() ? "\n" : " ");
    }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

template <class T> std::vector<long> longs(const std::vector<T> &v) {
    return {v.begin(), v.end()};
}

} // namespace

std::string writeParameterFile(const Architecture &a) {
    const Description &d = a.d;
    NumberLines out;
    out.table(longs(a.ioPin));
    for (const auto &line : a.csmLine)
        out.table(longs(line));
    out.table(longs(a.blockBase));
    out.table(longs(a.blockUnits));
    out.table({static_cast<long>(a.cellOffset0)});
    out.table(longs(a.columnOffset));
    for (const auto &alternative : a.route)
        out.table(longs(alternative));
    out.table(longs(d.ground));
    out.table(longs(d.supply));
    if (!d.control.empty()) {
        std::vector<long> pins;
        for (const auto &c : d.control)
            pins.push_back(c.pin);
        out.table(pins);
    }
    out.table({0, 0}); // the two extra records: reserved
    for (size_t k = 0; k < a.dedicatedInput.size(); ++k) {
        const int pin = a.dedicatedInput[k];
        const long source = a.sourceOfDedicated[k] < 0 ? 0xFFFF : a.sourceOfDedicated[k];
        out.table({pin, source, a.kind[pin] == PinKind::ClockInput ? 1 : 0});
    }
    for (size_t k = 0; k < a.clockPin.size(); ++k) {
        const int pin = a.clockPin[k];
        const auto it = std::find(a.dedicatedInput.begin(), a.dedicatedInput.end(), pin);
        const long dedicatedIndex = it == a.dedicatedInput.end() ? 255 : it - a.dedicatedInput.begin();
        out.table({static_cast<long>(k), pin, static_cast<long>(k / 2), dedicatedIndex, 0});
    }
    // Switch record: format version, boundary scan, input registers,
    // interleaved switch matrix, JEDEC output allowed (must stay nonzero).
    out.table({1, a.hasJtag() ? 1 : 0, d.inputRegisters ? 1 : 0, d.interleaved ? 1 : 0, 1});
    return out.text();
}

} // namespace vosk::devgen
