// A small hand-built parsed design, a device, and a message file with the
// normalization's messages, for the normalized-design tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fitter/core/device/device.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/normalized/logical_design.h"
#include "tools/msgc/catalogue_compiler.h"

namespace vosk::testing_support {

class NormalizedTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("vosk_norm_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        const std::string path = (dir_ / "VOSKFITR.MSG").string();
        std::ofstream(path, std::ios::binary)
            << msgc::buildMessageFile({{5041, 2, "dropped"}, {5048, 3, "\t"}, {5051, 2, "\t"}, {5062, 2, "\t"}});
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
        EXPECT_EQ(heap::heapInfo().firstSegment, 0) << "normalized design storage left behind";
    }

    // ---- building the parsed design ----
    uint16_t pinNode(const std::string &name, bool pin, uint16_t number = 0, uint8_t registerType = 0) {
        const uint16_t index = design_->pins.isEmpty() ? 0 : uint16_t(design_->pins.lastIndex() + 1);
        PinNode &p = design_->pins.at(index);
        p.name = texts_.emplace_back(name).c_str();
        p.number = number;
        p.type = registerType;
        p.flags = uint16_t((p.flags & ~PinNode::kPin) | (pin ? PinNode::kPin : 0));
        return index;
    }
    PinNode &at(uint16_t index) { return design_->pins.at(index); }
    // A signal of the PinNode with a suffix code, listed as its member.
    uint16_t signal(uint16_t pinNode, uint16_t suffix = 0) {
        const uint16_t index = design_->signals.isEmpty() ? 0 : uint16_t(design_->signals.lastIndex() + 1);
        Signal &s = design_->signals.at(index);
        s.pinNode = pinNode;
        s.suffix = suffix;
        design_->pins.at(pinNode).addMember(index);
        return index;
    }
    // A product term over signal literals (bit 15 complements).
    uint16_t row(std::vector<uint16_t> literals) {
        literals_.push_back(std::move(literals));
        return uint16_t(literals_.size() - 1);
    }
    // A product-term set of rows; canonical is its set-map entry (self by default).
    uint16_t set(std::vector<uint16_t> rows, uint16_t canonical = 0xFFFE) {
        rows.insert(rows.begin(), uint16_t(rows.size()));
        sets_.push_back(std::move(rows));
        const uint16_t index = uint16_t(sets_.size() - 1);
        setMap_.push_back(canonical == 0xFFFE ? index : canonical);
        return index;
    }
    void control(uint16_t pinNode, PinNode::Control which, uint16_t value, bool polarity = true) {
        ControlRef &c = design_->pins.at(pinNode).controls[which];
        c.value = value;
        c.flags = polarity ? ControlRef::kPolarity : 0;
    }

    // Hands the rows and sets to the design and runs the phase.
    void normalize(const device &dev, bool known = true, uint8_t debugLevel = 0,
                   void (*clocks)(logicalDsgn &) = nullptr, void (*checks)(logicalDsgn &) = nullptr) {
        terms_.clear();
        for (auto &l : literals_) {
            ProductTerm pt;
            pt.literalCount = uint16_t(l.size());
            pt.literals = l.empty() ? nullptr : l.data();
            terms_.push_back(pt);
        }
        setPointers_.clear();
        for (auto &s : sets_)
            setPointers_.push_back(s.data());
        design_->productTermCount = uint16_t(terms_.size());
        design_->productTerms = terms_.empty() ? nullptr : terms_.data();
        design_->setCount = uint16_t(sets_.size());
        design_->sets = setPointers_.empty() ? nullptr : setPointers_.data();
        design_->setWords = setMap_.empty() ? nullptr : setMap_.data();
        design_->options.setDebugLevel(debugLevel);
        NormalizationSetup setup;
        setup.design = design_.get();
        setup.targetDevice = &dev;
        setup.deviceKnown = known;
        setup.globalNodeNumber = uint16_t(dev.firstNodeNumber() - 1);
        setup.selectGlobalClocks = clocks;
        setup.runNormalizationChecks = checks;
        runNormalization(*dsgn_, setup);
    }

    // ---- reading the result ----
    static std::vector<uint16_t> items(const indexArray *a) {
        return a ? std::vector<uint16_t>(a->items, a->items + a->count) : std::vector<uint16_t>{};
    }
    placeObj &object(uint16_t index) { return dsgn_->placeObjList[index]; }
    uint16_t symbolOf(const std::string &name) {
        for (uint16_t i = 0; i <= dsgn_->symbolList.lastIndex(); ++i)
            if (dsgn_->symbolList[i].name == name)
                return i;
        return kNoIndex;
    }

    std::string logText() {
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        for (int c; (c = std::fgetc(log_)) != EOF;)
            text += char(c);
        return text;
    }
    // The messages logged so far, as "<number> <text>".
    std::vector<std::string> messages() {
        std::istringstream lines(logText());
        std::vector<std::string> all;
        for (std::string line; std::getline(lines, line);) {
            size_t z = line.find(" z"), dash = line.find(" - ");
            if (z != std::string::npos && dash != std::string::npos)
                all.push_back(line.substr(z + 2, dash - z - 2) + " " + line.substr(dash + 3));
        }
        return all;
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
};

// The device descriptions the build put into the runnable tree.
inline const device &vosk835() {
    static const device d(835, std::string(VOSK_RUN_DIR) + "/");
    return d;
}
inline const device &vosk865() {
    static const device d(865, std::string(VOSK_RUN_DIR) + "/");
    return d;
}

} // namespace vosk::testing_support
