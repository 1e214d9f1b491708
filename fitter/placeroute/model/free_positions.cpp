// The free I/O positions of a block after its outputs have pins. The fuse map
// routes every position that no output drives to a macrocell that drives no
// pin, through the same output routing the outputs use; a placement that
// leaves no such assignment cannot be programmed. The positions are matched
// first among the spare macrocells alone (the outputs keep their pins); only
// when that falls short do outputs without a fixed pin move to other pins,
// which by augmenting paths finds an assignment whenever one exists.

#include <algorithm>

#include "fitter/placeroute/model/block.h"
#include "fitter/placeroute/model/device.h"
#include "fitter/placeroute/model/engine.h"
#include "fitter/placeroute/model/pin_table.h"

namespace vosk {

namespace {

// Positions (left) to macrocells (right) of one block. A macrocell that
// carries an output may only take a position open to outputs; a fixed one
// keeps its own.
class FreePositionMatching {
public:
    FreePositionMatching(int positions, int cells) : left_(size_t(positions), -1), right_(size_t(cells), -1) {}

    std::vector<std::vector<int16_t>> drivers; // per position: the macrocells that can drive it
    std::vector<int16_t> outputOf;             // per macrocell: its output entry, -1 none
    std::vector<bool> fixedCell;               // per macrocell: an output that keeps its pin
    std::vector<bool> openToOutputs;           // per position: no other signal on its pin

    void match(int position, int cell) {
        left_[size_t(position)] = int16_t(cell);
        right_[size_t(cell)] = int16_t(position);
    }
    int16_t positionOf(int cell) const { return right_[size_t(cell)]; }
    bool matched(int position) const { return left_[size_t(position)] != -1; }

    // One augmenting path from the position; withOutputs lets it take and
    // move the macrocells of outputs.
    bool augment(int position, bool withOutputs) {
        visited_.assign(right_.size(), false);
        return search(position, withOutputs);
    }

private:
    bool allowed(int position, int cell, bool withOutputs) const {
        if (outputOf[size_t(cell)] == -1)
            return true;
        return withOutputs && !fixedCell[size_t(cell)] && openToOutputs[size_t(position)];
    }
    bool search(int position, bool withOutputs) {
        for (int16_t cell : drivers[size_t(position)]) {
            if (cell < 0 || size_t(cell) >= right_.size() || visited_[size_t(cell)] ||
                !allowed(position, cell, withOutputs))
                continue;
            visited_[size_t(cell)] = true;
            const int16_t holder = right_[size_t(cell)];
            if (holder == -1 || search(holder, withOutputs)) {
                match(position, cell);
                return true;
            }
        }
        return false;
    }

    std::vector<int16_t> left_, right_;
    std::vector<bool> visited_;
};

} // namespace

bool PLD_BLK::completeFreePositions(int entries) {
    VOSK_Device *dev = engine_->device.get();
    EngineReporter &reporter = engine_->reporter;
    if (dev == nullptr || entries <= 0)
        return true;
    if (reporter.rangeCheck(true, outputRouting, 0, static_cast<int>(dev->outputTables.size()), ENGINE_ERROR, "DiN"))
        return false;
    const Sig_Mux_Type &table = dev->outputTables[static_cast<size_t>(outputRouting)];
    const int positions = std::min<int>({dev->ioPinsPerBlock, outputCount, static_cast<int>(table.entries.size())});
    const int cells = macrocellCount();
    std::vector<int16_t> &entryCell = outputTables[0];
    std::vector<int16_t> &pinEntry = outputTables[2];
    std::vector<int16_t> &entryPin = outputTables[3];
    auto devicePinOf = [&](int local) {
        int16_t position = static_cast<int16_t>(local), block = blockIndex, devicePin = -1;
        engine_->translatePin(1, position, block, devicePin);
        return devicePin;
    };

    FreePositionMatching m(positions, cells);
    m.outputOf.assign(static_cast<size_t>(cells), -1);
    m.fixedCell.assign(static_cast<size_t>(cells), false);
    m.openToOutputs.assign(static_cast<size_t>(positions), true);
    for (int p = 0; p < positions; ++p) {
        const Sig_Mux_Type::Entry &e = table.entries[static_cast<size_t>(p)];
        const size_t firstChoices = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(e.u, 0)), e.values.size());
        m.drivers.emplace_back(e.values.begin(), e.values.begin() + static_cast<std::ptrdiff_t>(firstChoices));
    }
    std::vector<const EqSignal *> outputs;
    for (int e = 0; e < entries; ++e) {
        const int16_t cell = entryCell[static_cast<size_t>(e)], p = entryPin[static_cast<size_t>(e)];
        if (cell < 0 || cell >= cells || p < 0 || p >= positions)
            return false;
        const EqSignal *s = macrocells[static_cast<size_t>(cell)].signal;
        outputs.push_back(s);
        m.outputOf[static_cast<size_t>(cell)] = static_cast<int16_t>(e);
        m.fixedCell[static_cast<size_t>(cell)] = s == nullptr || s->pin != -1;
        m.match(p, cell);
    }
    for (int p = 0; p < positions; ++p) {
        const int16_t devicePin = devicePinOf(p);
        if (devicePin < 0 || devicePin >= dev->pinCount()) {
            m.openToOutputs[static_cast<size_t>(p)] = false;
            continue;
        }
        const EqSignal *on = dev->pins[static_cast<size_t>(devicePin)].signal;
        m.openToOutputs[static_cast<size_t>(p)] =
            on == nullptr || std::find(outputs.begin(), outputs.end(), on) != outputs.end();
    }

    bool complete = true;
    for (int p = 0; p < positions; ++p)
        if (!m.matched(p) && !m.augment(p, false))
            complete = false;
    if (complete)
        return true;
    for (int p = 0; p < positions; ++p)
        if (!m.matched(p) && !m.augment(p, true))
            return false;

    // The outputs that moved leave their pins first, then take the new ones.
    std::vector<int> moved;
    for (int e = 0; e < entries; ++e) {
        const int16_t cell = entryCell[static_cast<size_t>(e)];
        if (m.positionOf(cell) != entryPin[static_cast<size_t>(e)]) {
            moved.push_back(e);
            removeSignal(macrocells[static_cast<size_t>(cell)].signal, cell, 0);
            pinEntry[static_cast<size_t>(entryPin[static_cast<size_t>(e)])] = -1;
        }
    }
    for (int e : moved) {
        const int16_t cell = entryCell[static_cast<size_t>(e)], p = m.positionOf(cell);
        assignPin(cell, devicePinOf(p));
        pinEntry[static_cast<size_t>(p)] = static_cast<int16_t>(e);
        entryPin[static_cast<size_t>(e)] = p;
    }
    return true;
}

} // namespace vosk
