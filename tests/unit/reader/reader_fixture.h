// A message system over the catalogue's own severities, with every text
// replaced by "#<number>" and its argument slots, so a test reads each
// message as "<number> <arguments>"; and helpers that read a design text
// through the whole reader.
#pragma once

#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "fitter/core/reader/pla_reader.h"
#include "tools/msgc/catalogue_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vosk::testing {

using Lines = std::vector<std::string>;

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("vosk_reader_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        const std::string msgPath = (dir_ / "VOSKFITR.MSG").string();
        std::ofstream(msgPath, std::ios::binary) << msgc::buildMessageFile(catalogue());
        log_ = std::tmpfile();
        ASSERT_NE(log_, nullptr);
        msgs_ = std::make_unique<MsgSys>(log_);
        msgs_->setTemporaryLogDirectory(dir_.string());
        msgs_->setHook([](int16_t, int16_t) -> int16_t { return 0; }); // a fatal message does not end the test
        scope_ = std::make_unique<ScopedMsgSys>(*msgs_);
        ASSERT_EQ(msgs_->openMessageFile(msgPath, 'z'), 0);
    }

    void TearDown() override {
        scope_.reset();
        msgs_.reset();
        std::filesystem::remove_all(dir_);
    }

    static std::vector<msgc::MessageRecord> catalogue() {
        std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/data/messages.txt");
        msgc::CatalogueResult parsed = msgc::parseCatalogue(in, "messages.txt");
        EXPECT_TRUE(parsed.errors.empty());
        for (msgc::MessageRecord &r : parsed.records) {
            std::string text = "#" + std::to_string(r.number);
            for (char c : r.text)
                if (c == '\t')
                    text += " \t";
            r.text = text;
        }
        return parsed.records;
    }

    // The whole log so far.
    std::string logText() {
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        for (int c; (c = std::fgetc(log_)) != EOF;)
            text += static_cast<char>(c);
        std::fseek(log_, 0, SEEK_END);
        return text;
    }

    // The messages so far, each "<number> <arguments>".
    Lines messages() {
        Lines out;
        std::istringstream lines(logText());
        for (std::string line; std::getline(lines, line);) {
            const size_t hash = line.find('#');
            if (hash == std::string::npos)
                continue;
            std::string m = line.substr(hash + 1);
            while (!m.empty() && m.back() == ' ')
                m.pop_back();
            out.push_back(m);
        }
        return out;
    }

    std::string writeFile(const std::string &name, const std::string &text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reads the text as the driver does: the tool line, then the file.
    int read(const std::string &text, const std::string &name = "design.pla") {
        design_ = std::make_unique<PLAdsgn>();
        reader_ = std::make_unique<PLAinput>();
        reader_->trace = trace_;
        design_->setHeader(PLAdsgn::kInputFileName, writeFile(name, text));
        readToolLine(*design_);
        return readPlaFile(*reader_, *design_);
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
    std::FILE *log_ = nullptr;
    std::FILE *trace_ = nullptr;
    std::unique_ptr<MsgSys> msgs_;
    std::unique_ptr<ScopedMsgSys> scope_;
    std::unique_ptr<PLAdsgn> design_;
    std::unique_ptr<PLAinput> reader_;
};

} // namespace vosk::testing
