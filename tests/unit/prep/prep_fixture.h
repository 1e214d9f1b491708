// Designs read from text through the whole reader, the device built from the
// generated parameter files, and a message system over the catalogue's own
// severities whose texts read "#<number>" and the arguments; so a test sees
// each message as "<number> <arguments>", and an argument the catalogue has
// no slot for is missing from it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/design_checks/design_checks.h"
#include "fitter/core/device/device.h"
#include "fitter/core/device/device_name.h"
#include "fitter/core/prep/design_prep.h"
#include "fitter/core/reader/pla_reader.h"
#include "tests/support/design_text.h"
#include "tests/support/message_log.h"

namespace vosk::testing {

using Lines = std::vector<std::string>;

class PrepTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("prep");
        log_ = std::make_unique<test::MessageLog>(dir_);
        log_->keepRunningOnFatal();
        ASSERT_EQ(log_->open(test::writeMessageFile((dir_ / "VOSKFITR.MSG").string(), test::numberedCatalogue())), 0);
        controlNotesIssued() = {};
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }

    void TearDown() override {
        std::filesystem::current_path(oldDir_);
        ctx_.reset();
        log_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string logText() { return log_->text(); }

    // The messages so far, each "<number> <arguments>"; a message wrapped at
    // the line width is joined again.
    Lines messages() { return test::numberedMessages(logText(), true); }

    // The messages of one number.
    Lines messages(unsigned number) {
        Lines out;
        for (const std::string &m : messages())
            if (m.rfind(std::to_string(number), 0) == 0)
                out.push_back(m);
        return out;
    }

    // Reads the design and builds the device it names (VOSK835 when the text
    // has no DEVICE line); a fresh preparation context for it.
    void read(const std::string &text, const std::string &name = "design.pla") {
        std::string full = text;
        if (full.find("DEVICE") == std::string::npos)
            full = "#ZAQ DEVICE VOSK835\n" + full;
        design_ = std::make_unique<PLAdsgn>();
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << full;
        PLAinput reader;
        ASSERT_EQ(test::readDesignFile(*design_, reader, path), 0) << logText();
        deviceRecognition() = {};
        std::string deviceName = design_->header(PLAdsgn::kDeviceName);
        deviceNumberFromName(&deviceName);
        dev_ = std::make_unique<device>(deviceRecognition().deviceNumber, std::string(VOSK_RUN_DIR) + "/");
        ctx_ = std::make_unique<PrepContext>(*design_, *dev_);
        logText();
        seenBefore_ = messages().size();
    }

    // The messages issued since read().
    Lines newMessages() {
        Lines all = messages();
        return Lines(all.begin() + std::ptrdiff_t(seenBefore_), all.end());
    }

    // Steps 3 to 6 of the preparation: up to signal typing.
    void prepareToTyping() {
        normalizePolarity(d());
        mergeEqualSets(d());
        addBufferNodes(ctx());
        typeSignals(ctx());
    }

    PLAdsgn &d() { return *design_; }
    PrepContext &ctx() { return *ctx_; }
    const device &dev() { return *dev_; }

    PinNode &pin(const char *name) {
        const uint16_t i = d().pins.find(name);
        EXPECT_NE(i, kNoIndex) << name;
        return d().pins.at(i == kNoIndex ? 0 : i);
    }
    bool hasPinNode(const char *name) { return d().pins.find(name) != kNoIndex; }

    // A set or reference as text: "GND", "VCC", "-", or its terms "a*/b + c".
    std::string refText(uint16_t value) {
        if (value == ControlRef::kGnd)
            return "GND";
        if (value == ControlRef::kVcc)
            return "VCC";
        if (value == ControlRef::kNone)
            return "-";
        if (value >= d().setCount)
            return "?";
        std::string out;
        const uint16_t *set = d().sets[value];
        for (uint16_t i = 1; i <= set[0]; ++i) {
            if (i > 1)
                out += " + ";
            out += termText(set[i]);
        }
        return out;
    }
    std::string termText(uint16_t t) {
        const ProductTerm &term = d().productTerms[t];
        std::string out;
        for (uint16_t l = 0; l < term.literalCount; ++l) {
            const uint16_t lit = term.literals[l];
            if (l)
                out += "*";
            if (!(lit & ProductTerm::kComplemented))
                out += "/";
            const Signal &s = d().signals.at(lit & 0x7FFF);
            out += d().pins.at(s.pinNode).name;
        }
        return out;
    }
    std::string ref(const char *name, int which) { return refText(pin(name).controls[which].value); }

    std::string fileText(const std::string &name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_, oldDir_;
    std::unique_ptr<test::MessageLog> log_;
    std::unique_ptr<PLAdsgn> design_;
    std::unique_ptr<device> dev_;
    std::unique_ptr<PrepContext> ctx_;
    size_t seenBefore_ = 0;
};

} // namespace vosk::testing
