// A hand-built normalized design for the design-rule check tests: objects,
// registers, control terms and input lists made directly, checked against a
// real device description and the fitter's own message file.
#pragma once

#include "fitter/core/device/device.h"
#include "fitter/core/drc/design_rule_check.h"
#include "fitter/core/normalized/logical_design.h"
#include "tests/support/message_log.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vosk::test {

inline const std::string kRunDir = std::string(VOSK_RUN_DIR) + "/";

class DrcFixture : public ::testing::Test {
public:
    static constexpr uint16_t kTerms = 400;

    void SetUp() override { fresh(); }
    void TearDown() override { release(); }

    // An empty design and an empty log, for the next case of a table.
    void fresh() {
        release();
        next_ = 0;
        log_ = std::make_unique<MessageLog>();
        ASSERT_EQ(log_->open(runTreeMessageFile()), 0);
        dsgn_ = std::make_unique<logicalDsgn>();
        dsgn_->findOrAddSymbol("GND");
        dsgn_->findOrAddSymbol("VCC");
        dsgn_->findOrAddSymbol("NO_NODE_NAME");
        // Made as the normalization makes them: the design frees them.
        auto *terms =
            static_cast<controlTerm *>(heap::allocAligned(sizeof(controlTerm) * kTerms, alignof(controlTerm), true));
        for (uint16_t t = 0; t < kTerms; ++t)
            new (&terms[t]) controlTerm{{}, uint16_t(t == kTermNone ? 0 : 1), t};
        dsgn_->controlTerms = terms;
        dsgn_->controlTermCount = kTerms;
    }
    void release() {
        dsgn_.reset();
        log_.reset();
    }

    // Term t (3 and up) gets pts product terms over the given signals.
    void setTerm(uint16_t t, uint16_t pts, std::initializer_list<uint16_t> signals = {}) {
        controlTerm &term = dsgn_->controlTerms[t];
        term.productTermCount = pts;
        const std::vector<uint16_t> items(signals);
        setIndexItems(term.signalList, items.data(), uint16_t(items.size()));
    }
    uint16_t symbol(const std::string &name) { return dsgn_->findOrAddSymbol(name); }
    // Symbols <prefix><from> to <prefix><from + count - 1>.
    std::vector<uint16_t> symbols(const std::string &prefix, int from, int count) {
        std::vector<uint16_t> list;
        for (int i = from; i < from + count; ++i)
            list.push_back(symbol(prefix + std::to_string(i)));
        return list;
    }

    // A new object of the kind (9 a node, else a pin) in the block.
    placeObj &add(const std::string &name, uint16_t kind, uint16_t block = 0, uint16_t primary = kTermNone) {
        placeObj &p = dsgn_->placeObjList[next_++];
        p.setSymbol(symbol(name));
        p.setKind(kind);
        p.setIsPin(kind != 9);
        p.setBlock(block);
        p.setPrimaryTerm(primary);
        return p;
    }
    static registerRec &reg(uint16_t kind, uint16_t set = kTermNone, uint16_t reset = kTermNone,
                            uint16_t clock = kTermNone) {
        registerRec *r = newRegisterRec();
        r->setKind(kind);
        r->setSymbol(kSymbolNoName);
        r->setSetTerm(set);
        r->setResetTerm(reset);
        r->setClockTerm(clock);
        return *r;
    }
    static registerRec &macrocell(placeObj &p, uint16_t kind, uint16_t set = kTermNone, uint16_t reset = kTermNone,
                                  uint16_t clock = kTermNone) {
        registerRec &r = reg(kind, set, reset, clock);
        p.setMacrocell(&r);
        return r;
    }
    static registerRec &inputRegister(placeObj &p, uint16_t kind, uint16_t set = kTermNone,
                                      uint16_t reset = kTermNone) {
        registerRec &r = reg(kind, set, reset);
        p.setInputReg(&r);
        return r;
    }
    static void setList(placeObj &p, const std::vector<uint16_t> &symbols, bool fanout = false) {
        indexArray *list = newIndexArray();
        setIndexItems(*list, symbols.data(), uint16_t(symbols.size()));
        fanout ? p.setFanout(list) : p.setInputs(list);
    }

    // Runs the check on the device; the messages it issued, each as
    // "<number> <text>" with the text's blanks collapsed.
    std::vector<std::string> check(uint16_t deviceNumber, bool known = true) {
        const device dev(deviceNumber, kRunDir);
        EXPECT_EQ(dev.number(), deviceNumber);
        errors_ = runDRC(*dsgn_, dev, known);
        return messages();
    }
    std::vector<std::string> messages() {
        const std::string text = logText();
        std::vector<std::string> out;
        for (size_t at = text.find("|> "); at != std::string::npos;) {
            const size_t next = text.find("|> ", at + 3);
            const std::string one = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
            const size_t z = one.find(" z"), dash = one.find(" - ");
            std::string body;
            for (size_t i = dash + 3; i < one.size(); ++i) {
                const char c = one[i] == '\n' || one[i] == '\r' ? ' ' : one[i];
                if (c != ' ' || (!body.empty() && body.back() != ' '))
                    body += c;
            }
            const size_t cut = body.find(" *** End of DRC.");
            if (cut != std::string::npos)
                body.erase(cut);
            while (!body.empty() && body.back() == ' ')
                body.pop_back();
            out.push_back(one.substr(z + 2, dash - z - 2) + " " + body);
            at = next;
        }
        return out;
    }
    std::string logText() { return log_->text(); }
    // The message numbers alone.
    std::vector<std::string> numbers() {
        std::vector<std::string> out;
        for (const std::string &m : messages())
            out.push_back(m.substr(0, m.find(' ')));
        return out;
    }

    std::unique_ptr<MessageLog> log_;
    std::unique_ptr<logicalDsgn> dsgn_;
    uint16_t next_ = 0;
    int errors_ = -1;
};

} // namespace vosk::test
