// Small parsed designs for the clock and normalization-check tests: pins,
// nodes, registers and their clocks are declared in a few calls, the real
// normalization build turns them into the normalized design, and the log is
// read back as text and as "<number> <arguments>" message lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/device/device.h"
#include "fitter/core/norm_checks/norm_checks.h"
#include "fitter/core/normalized/logical_design.h"
#include "tests/support/hand_design.h"
#include "tests/support/message_log.h"

namespace vosk::clocktest {

inline const device &deviceFor(uint16_t number) {
    return test::runTreeDevice(number);
}

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("clock");
        std::vector<test::MessageSpec> records;
        // Arguments are shown separated by '|'; every message is INFO but the
        // index check, so a test can see a forced severity in the header.
        for (unsigned n : {5042u, 5052u, 5053u, 5055u, 5056u, 5059u, 5060u, 5072u, 5074u, 5075u, 5076u,
                           5079u, 5091u, 5092u, 5093u, 5094u, 5099u, 5107u, 5110u, 5071u, 5073u})
            records.push_back({uint16_t(n), SEV_INFO, "\t"});
        records.push_back({4501, SEV_INFO, "internal"});
        records.push_back({5048, SEV_ERROR, "\t"});
        records.push_back({5078, SEV_INFO, "\t"});
        records.push_back({5095, SEV_INFO, "\t|\t|\t"});
        records.push_back({5096, SEV_INFO, "\t|\t|\t"});
        records.push_back({5111, SEV_INFO, "unusable"});
        log_ = std::make_unique<test::MessageLog>(dir_);
        ASSERT_EQ(log_->open(test::writeMessageFile((dir_ / "VOSKFITR.MSG").string(), records)), 0);
        design_ = std::make_unique<PLAdsgn>();
        dsgn_ = std::make_unique<logicalDsgn>();
    }

    void TearDown() override {
        dsgn_.reset();
        design_.reset();
        log_.reset();
        std::filesystem::remove_all(dir_);
    }

    // ---- the parsed design ----
    uint16_t pinNode(const std::string &name, bool pin, uint16_t number = 0, uint8_t registerType = 0) {
        const uint16_t index = design_->pins.isEmpty() ? 0 : uint16_t(design_->pins.lastIndex() + 1);
        PinNode &p = design_->pins.at(index);
        p.name = tables_.keep(name);
        p.number = number;
        p.type = registerType;
        p.flags = uint16_t(PinNode::kKeepPolarity | PinNode::kDeclared | (pin ? PinNode::kPin : 0));
        return index;
    }
    PinNode &at(uint16_t index) { return design_->pins.at(index); }
    uint16_t signalOf(uint16_t pinNode) {
        PinNode &p = at(pinNode);
        if (p.memberCount != 0)
            return p.members[0];
        const uint16_t index = design_->signals.isEmpty() ? 0 : uint16_t(design_->signals.lastIndex() + 1);
        Signal &s = design_->signals.at(index);
        s.pinNode = pinNode;
        p.addMember(index);
        return index;
    }
    // A set of one product term over the signals of the PinNodes; the first
    // literal complemented when asked.
    uint16_t term(std::vector<uint16_t> pinNodes, bool complementFirst = false) {
        std::vector<uint16_t> literals;
        for (uint16_t p : pinNodes)
            literals.push_back(signalOf(p));
        if (complementFirst && !literals.empty())
            literals[0] |= ProductTerm::kComplemented;
        return tables_.addSet({tables_.addTerm(std::move(literals))});
    }
    void control(uint16_t pinNode, PinNode::Control which, uint16_t value, bool polarity = true) {
        ControlRef &c = at(pinNode).controls[which];
        c.value = value;
        c.flags = polarity ? ControlRef::kPolarity : 0;
    }

    // An input pin that something reads (a data input of every register).
    uint16_t input(const std::string &name, uint16_t number = 0) {
        const uint16_t p = pinNode(name, true, number);
        signalOf(p);
        return p;
    }
    // A D-type register output on a pin (or a buried node), data from "DIN",
    // clocked by the clock pin (0xFFFF: no clock).
    uint16_t registered(const std::string &name, uint16_t clock, bool pin = true, bool complementClock = false,
                        bool clockPolarity = true) {
        if (din_ == kNoIndex)
            din_ = input("DIN");
        const uint16_t p = pinNode(name, pin, 0, 2);
        signalOf(p);
        control(p, PinNode::kPrimary, term({din_}));
        if (clock != kNoIndex)
            control(p, PinNode::kClock, term({clock}, complementClock), clockPolarity);
        return p;
    }
    // Pairs an input-register node clocked by the clock with the pin.
    uint16_t inputRegister(uint16_t pin, const std::string &name, uint16_t clock) {
        const uint16_t n = pinNode(name, false, 0, 2);
        signalOf(n);
        at(n).pinPair = pin;
        at(pin).pinPair = n;
        control(n, PinNode::kClock, term({clock}));
        return n;
    }

    // Builds the normalized design; the clock selection runs, and the
    // normalization checks as well when asked.
    void normalize(uint16_t deviceNumber, bool checks = false, bool known = true) {
        normalizeOn(deviceFor(deviceNumber), checks, known);
    }
    void normalizeOn(const device &dev, bool checks = true, bool known = true) {
        tables_.handTo(*design_);
        void (*withChecks)(logicalDsgn &) = [](logicalDsgn &d) { lastResult() = runNormalizationChecks(d); };
        test::normalizeDesign(*dsgn_, *design_, dev, known, selectGlobalClocks, checks ? withChecks : nullptr);
    }
    static NormChecksResult &lastResult() {
        static NormChecksResult result = kNormChecksDone;
        return result;
    }

    // ---- reading the result ----
    // The object of the name; fails the test when there is none.
    placeObj &object(const std::string &name) {
        for (uint16_t i = 0; !dsgn_->placeObjList.isEmpty() && i <= dsgn_->placeObjList.lastIndex(); ++i)
            if (dsgn_->placeObjList.isValid(i) && dsgn_->symbolName(dsgn_->placeObjList[i].symbol()) == name)
                return dsgn_->placeObjList[i];
        ADD_FAILURE() << "no object " << name;
        static placeObj none;
        return none;
    }
    bool hasObject(const std::string &name) {
        for (uint16_t i = 0; !dsgn_->placeObjList.isEmpty() && i <= dsgn_->placeObjList.lastIndex(); ++i)
            if (dsgn_->placeObjList.isValid(i) && dsgn_->symbolName(dsgn_->placeObjList[i].symbol()) == name)
                return true;
        return false;
    }
    // The gclock entries as "name:pin:code".
    std::vector<std::string> gclocks() {
        std::vector<std::string> out;
        gclockList &list = design_->clocks;
        for (uint16_t i = 0; !list.isEmpty() && i <= list.lastIndex(); ++i)
            if (list.isValid(i))
                out.push_back(list.at(i).name + ":" + std::to_string(list.at(i).pinNumber()) + ":" +
                              std::to_string(list.at(i).state()));
        return out;
    }

    std::string logText() { return log_->text(); }
    // The messages logged so far, as "<number> <arguments>".
    std::vector<std::string> messages(bool withSeverity = false) {
        std::istringstream lines(logText());
        std::vector<std::string> all;
        for (std::string line; std::getline(lines, line);) {
            size_t z = line.find(" z"), dash = line.find(" - ");
            if (line.rfind("|> ", 0) != 0 || z == std::string::npos || dash == std::string::npos)
                continue;
            std::string entry = line.substr(z + 2, dash - z - 2) + " " + line.substr(dash + 3);
            all.push_back(withSeverity ? line.substr(3, z - 3) + " " + entry : entry);
        }
        return all;
    }
    std::vector<std::string> messagesNumbered(unsigned number) {
        std::vector<std::string> out;
        for (const std::string &m : messages())
            if (m.rfind(std::to_string(number) + " ", 0) == 0)
                out.push_back(m);
        return out;
    }

    std::unique_ptr<PLAdsgn> design_;
    std::unique_ptr<logicalDsgn> dsgn_;

private:
    std::filesystem::path dir_;
    std::unique_ptr<test::MessageLog> log_;
    test::TermTables tables_;
    uint16_t din_ = kNoIndex;
};

} // namespace vosk::clocktest
