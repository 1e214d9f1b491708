// A message system over the catalogue's own severities, with every text
// replaced by "#<number>" and its argument slots, so a test reads each
// message as "<number> <arguments>"; and helpers that read a design text
// through the whole reader.
#pragma once

#include "fitter/core/design/pla_design.h"
#include "fitter/core/reader/pla_reader.h"
#include "tests/support/design_text.h"
#include "tests/support/message_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vosk::testing {

using Lines = std::vector<std::string>;

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::testDirectory("reader");
        log_ = std::make_unique<test::MessageLog>(dir_);
        log_->keepRunningOnFatal();
        ASSERT_EQ(log_->open(test::writeMessageFile((dir_ / "VOSKFITR.MSG").string(), test::numberedCatalogue())), 0);
    }

    void TearDown() override {
        log_.reset();
        std::filesystem::remove_all(dir_);
    }

    // The whole log so far.
    std::string logText() { return log_->text(); }

    // The messages so far, each "<number> <arguments>".
    Lines messages() { return test::numberedMessages(logText(), false); }

    std::string writeFile(const std::string &name, const std::string &text) {
        return test::writeFile(dir_, name, text);
    }

    // Reads the text as the driver does: the tool line, then the file.
    int read(const std::string &text, const std::string &name = "design.pla") {
        design_ = std::make_unique<PLAdsgn>();
        reader_ = std::make_unique<PLAinput>();
        reader_->trace = trace_;
        return test::readDesignFile(*design_, *reader_, writeFile(name, text));
    }

    PLAdsgn &design() { return *design_; }
    PLAinput &reader() { return *reader_; }

    // The Signal index of a name and suffix, or 0xFFFF.
    uint16_t signalIndex(const char *name, uint16_t suffix = 0) {
        SignalList &signals = design_->signals;
        for (uint32_t i = 0; !signals.isEmpty() && i <= signals.lastIndex(); ++i) {
            Signal &s = signals.at(static_cast<uint16_t>(i));
            if (s.suffix == suffix && std::string(design_->pins.at(s.pinNode).name) == name)
                return static_cast<uint16_t>(i);
        }
        return kNoIndex;
    }
    Signal &signal(const char *name, uint16_t suffix = 0) { return design_->signals.at(signalIndex(name, suffix)); }

    PinNode &pin(const char *name) {
        PinNode *p = nullptr;
        EXPECT_NE(design_->pins.find(name, &p), kNoIndex) << name;
        return *p;
    }

public:
    // Product term t as its literals, "a" for a, "!a" for a complemented.
    std::string literals(uint16_t t) {
        const ProductTerm &term = design_->productTerms[t];
        std::string out;
        for (uint16_t i = 0; i < term.literalCount; ++i) {
            const uint16_t l = term.literals[i];
            const Signal &s = design_->signals.at(l & 0x7FFF);
            out += (i ? " " : "") + std::string(l & 0x8000 ? "!" : "") + design_->pins.at(s.pinNode).name;
        }
        return out;
    }

    // A product-term set as its indexes, "" for none.
    std::string set(uint16_t index) {
        if (index == kNoIndex)
            return "none";
        std::string out;
        const uint16_t *s = design_->sets[index];
        for (uint16_t i = 1; i <= s[0]; ++i)
            out += (i > 1 ? "," : "") + std::to_string(s[i]);
        return out;
    }

protected:
    std::filesystem::path dir_;
    std::unique_ptr<test::MessageLog> log_;
    std::FILE *trace_ = nullptr;
    std::unique_ptr<PLAdsgn> design_;
    std::unique_ptr<PLAinput> reader_;
};

} // namespace vosk::testing
