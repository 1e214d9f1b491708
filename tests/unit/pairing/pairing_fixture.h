// A hand-built parsed design for the pairing and placement-file tests: pins,
// nodes, one Signal per PinNode, and product-term sets written as lists of
// literals; the real message catalogue and device files of the runnable tree;
// and the messages logged, read back as "<number> <severity> <text>".
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/device/device_name.h"
#include "fitter/core/prep/prep_context.h"
#include "tests/support/message_log.h"

namespace vosk::test {

class DesignFixture {
public:
    explicit DesignFixture(uint16_t deviceNumber = 835)
        : dev_(deviceNumber, std::string(VOSK_RUN_DIR) + "/"), log_(std::filesystem::temp_directory_path()) {
        EXPECT_EQ(log_.open(runTreeMessageFile()), 0);
        saved_ = deviceRecognition();
        deviceRecognition() = {deviceNumber, 1};
    }
    ~DesignFixture() { deviceRecognition() = saved_; }

    PLAdsgn design;
    const device &dev() const { return dev_; }
    PrepContext context() { return PrepContext(design, dev_); }

    uint16_t pin(const std::string &name, uint16_t number = 0, uint8_t block = 0) {
        return add(name, number, block, true);
    }
    uint16_t node(const std::string &name, uint16_t number = 0, uint8_t block = 0) {
        return add(name, number, block, false);
    }
    PinNode &at(uint16_t index) { return design.pins.at(index); }
    PinNode &named(const std::string &name) {
        uint16_t i = design.pins.find(name.c_str());
        EXPECT_NE(i, kNoIndex) << name;
        return design.pins.at(i);
    }

    // A set of product terms, each a list of PinNode indexes read as
    // literals of their Signals.
    uint16_t set(const std::vector<std::vector<uint16_t>> &terms) {
        std::vector<uint16_t> &words = sets_.emplace_back();
        words.push_back(uint16_t(terms.size()));
        for (const auto &literals : terms) {
            std::vector<uint16_t> &store = literals_.emplace_back();
            for (uint16_t p : literals)
                store.push_back(signals_.at(p));
            ProductTerm t;
            t.literalCount = uint16_t(store.size());
            t.literals = store.data();
            words.push_back(uint16_t(terms_.size()));
            terms_.push_back(t);
        }
        setPointers_.push_back(words.data());
        design.productTerms = terms_.data();
        design.productTermCount = uint16_t(terms_.size());
        design.sets = setPointers_.data();
        design.setCount = uint16_t(setPointers_.size());
        return uint16_t(setPointers_.size() - 1);
    }
    // p's reference `which` names the set of one term of one literal of `by`.
    void control(uint16_t p, int which, uint16_t by) { at(p).controls[which].value = set({{by}}); }

    // Messages since the last call, "<number> <severity> <text>".
    std::vector<std::string> messages() {
        const std::string text = log_.text().substr(readTo_);
        readTo_ += text.size();
        std::vector<std::string> out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("|> ", 0) == 0) {
                std::istringstream head(line.substr(3));
                std::string severity, number, dash;
                head >> severity >> number >> dash;
                std::string rest;
                std::getline(head, rest);
                out.push_back(number.substr(1) + " " + severity + rest);
            } else if (!out.empty()) {
                out.back() +=
                    " " + line.substr(line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                                       : line.find_first_not_of(' '));
            }
        }
        return out;
    }
    // Only the numbers.
    std::vector<std::string> numbers() {
        std::vector<std::string> out;
        for (const std::string &m : messages())
            out.push_back(m.substr(0, m.find(' ')));
        return out;
    }

private:
    uint16_t add(const std::string &name, uint16_t number, uint8_t block, bool isPin) {
        const char *text = names_.emplace_back(name).c_str();
        PinNode *p = nullptr;
        const uint16_t index = design.pins.findOrAdd(text, &p);
        p->number = number;
        p->block = block;
        p->flags = uint16_t(p->flags | PinNode::kDeclared | (isPin ? PinNode::kPin : 0));
        const uint16_t signal = nextSignal_++;
        design.signals.at(signal).pinNode = index;
        p->addMember(signal);
        if (signals_.size() <= index)
            signals_.resize(index + 1, kNoIndex);
        signals_[index] = signal;
        return index;
    }

    device dev_;
    MessageLog log_;
    DeviceRecognition saved_;
    size_t readTo_ = 0;
    uint16_t nextSignal_ = 0;
    std::deque<std::string> names_;
    std::vector<uint16_t> signals_; // Signal of each PinNode index
    std::deque<std::vector<uint16_t>> literals_;
    std::deque<std::vector<uint16_t>> sets_;
    std::vector<ProductTerm> terms_;
    std::vector<uint16_t *> setPointers_;
};

} // namespace vosk::test
