// A small hand-built parsed design, a device, and a message file with the
// normalization's messages, for the normalized-design tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"
#include "tests/support/hand_design.h"
#include "tests/support/message_log.h"

namespace vosk::testing_support {

class NormalizedTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("norm");
        log_ = std::make_unique<test::MessageLog>(dir_);
        ASSERT_EQ(log_->open(test::writeMessageFile(
                      (dir_ / "VOSKFITR.MSG").string(),
                      {{5041, 2, "dropped"}, {5048, 3, "\t"}, {5051, 2, "\t"}, {5062, 2, "\t"}})),
                  0);
        design_ = std::make_unique<PLAdsgn>();
        dsgn_ = std::make_unique<logicalDsgn>();
    }

    void TearDown() override {
        dsgn_.reset();
        design_.reset();
        log_.reset();
        std::filesystem::remove_all(dir_);
        EXPECT_EQ(heap::heapInfo().firstSegment, 0) << "normalized design storage left behind";
    }

    // ---- building the parsed design ----
    uint16_t pinNode(const std::string &name, bool pin, uint16_t number = 0, uint8_t registerType = 0) {
        const uint16_t index = design_->pins.isEmpty() ? 0 : uint16_t(design_->pins.lastIndex() + 1);
        PinNode &p = design_->pins.at(index);
        p.name = tables_.keep(name);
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
    uint16_t row(std::vector<uint16_t> literals) { return tables_.addTerm(std::move(literals)); }
    // A product-term set of rows; canonical is its set-map entry (self by default).
    uint16_t set(std::vector<uint16_t> rows, uint16_t canonical = test::TermTables::kSelf) {
        return tables_.addSet(std::move(rows), canonical);
    }
    void control(uint16_t pinNode, PinNode::Control which, uint16_t value, bool polarity = true) {
        ControlRef &c = design_->pins.at(pinNode).controls[which];
        c.value = value;
        c.flags = polarity ? ControlRef::kPolarity : 0;
    }

    // Hands the rows and sets to the design and runs the phase.
    void normalize(const device &dev, bool known = true, uint8_t debugLevel = 0,
                   void (*clocks)(logicalDsgn &) = nullptr, void (*checks)(logicalDsgn &) = nullptr) {
        tables_.handTo(*design_);
        design_->options.setDebugLevel(debugLevel);
        test::normalizeDesign(*dsgn_, *design_, dev, known, clocks, checks);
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

    std::string logText() { return log_->text(); }
    // The messages logged so far, as "<number> <text>".
    std::vector<std::string> messages() { return log_->messages(); }

    std::unique_ptr<PLAdsgn> design_;
    std::unique_ptr<logicalDsgn> dsgn_;

private:
    std::filesystem::path dir_;
    std::unique_ptr<test::MessageLog> log_;
    test::TermTables tables_;
};

// The device descriptions the build put into the runnable tree.
inline const device &vosk835() {
    return test::runTreeDevice(835);
}
inline const device &vosk865() {
    return test::runTreeDevice(865);
}

} // namespace vosk::testing_support
