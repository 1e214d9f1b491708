// Small parsed designs for the clock and normalization-check tests: pins,
// nodes, registers and their clocks are declared in a few calls, the real
// normalization build turns them into the normalized design, and the log is
// read back as text and as "<number> <arguments>" message lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fitter/core/clocks/global_clocks.h"
#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/norm_checks/norm_checks.h"
#include "fitter/core/normalized/logical_design.h"
#include "tools/msgc/catalogue_compiler.h"

namespace vosk::clocktest {

inline const device &deviceFor(uint16_t number) {
    static std::map<uint16_t, std::unique_ptr<device>> devices;
    auto &d = devices[number];
    if (!d)
        d = std::make_unique<device>(number, std::string(VOSK_RUN_DIR) + "/");
    return *d;
}

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("vosk_clock_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        const std::string path = (dir_ / "VOSKFITR.MSG").string();
        std::vector<msgc::MessageRecord> records;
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
        std::ofstream(path, std::ios::binary) << msgc::buildMessageFile(records);
        log_ = std::tmpfile();
        msgs_ = std::make_unique<MsgSys>(log_);
        msgs_->setTemporaryLogDirectory(dir_.string());
        scope_ = std::make_unique<ScopedMsgSys>(*msgs_);
        ASSERT_EQ(msgs_->openMessageFile(path, 'z'), 0);
        design_ = std::make_unique<PLAdsgn>();
        dsgn_ = std::make_unique<logicalDsgn>();
    }

    void TearDown() override {
        dsgn_.reset();
        design_.reset();
        scope_.reset();
        msgs_.reset();
        std::filesystem::remove_all(dir_);
    }

    // ---- the parsed design ----
    uint16_t pinNode(const std::string &name, bool pin, uint16_t number = 0, uint8_t registerType = 0) {
        const uint16_t index = design_->pins.isEmpty() ? 0 : uint16_t(design_->pins.lastIndex() + 1);
        PinNode &p = design_->pins.at(index);
        p.name = texts_.emplace_back(name).c_str();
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
        literals_.push_back(std::move(literals));
        sets_.push_back({1, uint16_t(literals_.size() - 1)});
        setMap_.push_back(uint16_t(sets_.size() - 1));
        return uint16_t(sets_.size() - 1);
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
        terms_.clear();
        for (auto &l : literals_)
            terms_.push_back(ProductTerm{uint16_t(l.size()), nullptr, l.empty() ? nullptr : l.data()});
        setPointers_.clear();
        for (auto &s : sets_)
            setPointers_.push_back(s.data());
        design_->productTermCount = uint16_t(terms_.size());
        design_->productTerms = terms_.empty() ? nullptr : terms_.data();
        design_->setCount = uint16_t(sets_.size());
        design_->sets = setPointers_.empty() ? nullptr : setPointers_.data();
        design_->setWords = setMap_.empty() ? nullptr : setMap_.data();
        NormalizationSetup setup;
        setup.design = design_.get();
        setup.targetDevice = &dev;
        setup.deviceKnown = known;
        setup.globalNodeNumber = uint16_t(dev.firstNodeNumber() - 1);
        setup.selectGlobalClocks = selectGlobalClocks;
        if (checks)
            setup.runNormalizationChecks = [](logicalDsgn &d) { lastResult() = runNormalizationChecks(d); };
        runNormalization(*dsgn_, setup);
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

    std::string logText() {
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        for (int c; (c = std::fgetc(log_)) != EOF;)
            text += char(c);
        return text;
    }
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
    std::FILE *log_ = nullptr;
    std::unique_ptr<MsgSys> msgs_;
    std::unique_ptr<ScopedMsgSys> scope_;
    std::deque<std::string> texts_;
    std::deque<std::vector<uint16_t>> literals_;
    std::deque<std::vector<uint16_t>> sets_;
    std::vector<ProductTerm> terms_;
    std::vector<uint16_t *> setPointers_;
    std::vector<uint16_t> setMap_;
    uint16_t din_ = kNoIndex;
};

} // namespace vosk::clocktest
