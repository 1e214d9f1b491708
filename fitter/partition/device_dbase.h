// The partitioner's view of the device: counts and limits, and the device
// rules of partitioning as virtual operations (clusters of a product-term
// count, control classification, priority, block of a pin or node, the
// per-signal analysis and the clock-pin table). The set-up chooses the class
// once; no caller tests the device number.
#pragma once

#include <cstdint>
#include <vector>

namespace vosk {

class device;
struct partition_struct;
struct eqnset_struct;
struct eqn_literal_struct;

// The device clock pins in use and the clock equations that reach them.
struct clock_pin_table {
    struct PinEntry {
        int16_t trueEqn = -1;  // equation using the pin with polarity 1
        int16_t falseEqn = -1; // equation using it with another polarity
        int16_t source = -1;   // pin/node index of the signal driving the pin
    };
    struct EqnEntry {
        int16_t id = -1;
        uint16_t polarity = 2;
        int16_t signal = -1;
    };

    void init(uint16_t pins, uint16_t capacity);
    int16_t sourceOf(uint16_t i) const { return i < pins.size() ? pins[i].source : int16_t(-1); }
    int16_t eqnSignal(uint16_t k) const { return k < eqns.size() ? eqns[k].signal : int16_t(-1); }
    uint16_t eqnPolarity(uint16_t k) const { return k < eqns.size() ? eqns[k].polarity : uint16_t(2); }
    uint16_t eqnCount() const { return static_cast<uint16_t>(eqns.size()); }

    uint16_t eqnCapacity = 0; // nominal; the equations grow past it as needed
    std::vector<PinEntry> pins;
    std::vector<EqnEntry> eqns;
};

class device_dbase {
public:
    device_dbase(const device &dev, partition_struct &partition) : dev_(dev), partition_(partition) {}
    virtual ~device_dbase() = default;
    device_dbase(const device_dbase &) = delete;
    device_dbase &operator=(const device_dbase &) = delete;

    virtual uint16_t dedicatedPinCount() const { return dedicatedPinCount_; }
    virtual uint16_t pinCount() const { return pinCount_; }
    virtual uint16_t nodeCount() const { return nodeCount_; }
    virtual uint16_t pinNodeCount() const { return uint16_t(pinCount_ + nodeCount_); }
    virtual uint16_t blockCount() const { return blockCount_; }
    virtual uint16_t faninLimit() const { return faninLimit_; }
    virtual uint16_t macrocellsPerBlock() const { return macrocellsPerBlock_; }
    virtual uint16_t clustersPerBlock() const { return clustersPerBlock_; }
    virtual uint16_t ioPinsPerBlock() const { return ioPinsPerBlock_; }
    virtual uint16_t clockPinCount() const { return 0; }
    virtual void clockPins(std::vector<int16_t> & /*out*/) const {}
    virtual int16_t clustersForPts(uint16_t /*n*/, uint16_t /*xorFlag*/) { return 0; }
    virtual void classifyControls(eqnset_struct & /*signal*/) {}
    virtual void signalPriority(eqnset_struct & /*signal*/) const {}
    virtual uint16_t setTermTableSize() const { return 0; }
    virtual uint16_t resetTermTableSize() const { return 0; }
    virtual uint16_t reserved16() const { return 0; }
    virtual uint16_t reserved17() const { return 0; }
    virtual uint16_t xorMacrocellsPerBlock() const { return 0; }
    virtual int16_t blockOfPinNode(int16_t /*index*/) const { return -1; }
    virtual void analyseSignal(eqnset_struct & /*signal*/) {}
    virtual void assignGlobalClocks() {}
    virtual void addClockEquation(const eqn_literal_struct & /*equation*/) {}
    // False when the equation gets no clock pin (message 8005 issued).
    virtual bool bindClockPin(eqn_literal_struct & /*equation*/) { return true; }
    virtual int16_t clockOfSignal(int16_t /*index*/) const { return -1; }
    virtual void fillDedicatedPins(std::vector<int16_t> & /*table*/) const {}
    virtual int16_t clockPinAt(uint16_t /*i*/) const { return -1; }
    virtual int16_t clockIndexOfPin(int16_t /*pinIndex*/) const { return -1; }

    uint16_t maxPts() const { return maxPts_; }
    const device &dev() const { return dev_; }

protected:
    const device &dev_;
    partition_struct &partition_;
    uint16_t pinCount_ = 0;
    uint16_t nodeCount_ = 0;
    uint16_t dedicatedPinCount_ = 0;
    uint16_t blockCount_ = 0;
    uint16_t faninLimit_ = 0;
    uint16_t ioPinsPerBlock_ = 0;
    uint16_t macrocellsPerBlock_ = 0;
    uint16_t clustersPerBlock_ = 0;
    uint16_t maxPts_ = 16;
};

class dbase_830 : public device_dbase {
public:
    dbase_830(const device &dev, partition_struct &partition);

    uint16_t nodeCount() const override { return uint16_t(nodeCount_ + inputRegisterCount_); }
    uint16_t pinNodeCount() const override { return uint16_t(pinCount_ + nodeCount_ + inputRegisterCount_); }
    uint16_t clockPinCount() const override { return clockPinCount_; }
    uint16_t setTermTableSize() const override { return setTableSize_; }
    uint16_t resetTermTableSize() const override { return resetTableSize_; }
    uint16_t xorMacrocellsPerBlock() const override { return xorMacrocellsPerBlock_; }

    const clock_pin_table &clockTable() const { return clockTable_; }

protected:
    uint16_t inputRegisterCount_ = 0;
    uint16_t setTableSize_ = 0;
    uint16_t resetTableSize_ = 0;
    uint16_t clockPinCount_ = 0;
    uint16_t xorMacrocellsPerBlock_ = 0;
    clock_pin_table clockTable_;
};

class dbase_835 : public dbase_830 {
public:
    dbase_835(const device &dev, partition_struct &partition);

    void clockPins(std::vector<int16_t> &out) const override;
    int16_t clustersForPts(uint16_t n, uint16_t xorFlag) override;
    void classifyControls(eqnset_struct &signal) override;
    void signalPriority(eqnset_struct &signal) const override;
    int16_t blockOfPinNode(int16_t index) const override;
    void analyseSignal(eqnset_struct &signal) override;
    void assignGlobalClocks() override;
    void addClockEquation(const eqn_literal_struct &equation) override;
    bool bindClockPin(eqn_literal_struct &equation) override;
    int16_t clockOfSignal(int16_t index) const override;
    void fillDedicatedPins(std::vector<int16_t> &table) const override;
    int16_t clockPinAt(uint16_t i) const override;
    int16_t clockIndexOfPin(int16_t pinIndex) const override;

    // The other three count lookups; each failure reports the signal.
    int16_t syncSingles(uint16_t n, uint16_t xorFlag, eqnset_struct &signal);
    int16_t asyncClusters(uint16_t n, uint16_t xorFlag, eqnset_struct &signal);
    int16_t asyncSingles(uint16_t n, uint16_t xorFlag, eqnset_struct &signal);
    uint16_t maxAsyncPts() const { return maxAsyncPts_; }

protected:
    void takeDeviceCounts();
    const clock_pin_table &table() const { return clockTable_; }

private:
    void buildClockEquations(eqnset_struct &signal);
    void lookupFailed(eqnset_struct &signal, const char *format, uint16_t maximum);
    void assignEquation(clock_pin_table::PinEntry &entry, const clock_pin_table::EqnEntry &eqn);

    uint16_t maxAsyncPts_ = 0;
    bool lookupFailedMark_ = false; // a count lookup failed since it was cleared
};

class dbase_865 : public dbase_835 {
public:
    dbase_865(const device &dev, partition_struct &partition);
};

// The device clock-pin index of a pin number, -1 when it is no clock pin.
int16_t findClockPinIndex(const device &dev, uint16_t pinNumber);

} // namespace vosk
