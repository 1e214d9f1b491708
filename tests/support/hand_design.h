// Test support for parsed designs built by hand: the product terms and sets
// kept alive beside the design and handed to it in one go, the normalization
// run over it, and the device descriptions of the runnable tree. Header-only;
// a suite using normalizeDesign() links vosk_normalized.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fitter/core/design/pla_design.h"
#include "fitter/core/device/device.h"
#include "fitter/core/normalized/logical_design.h"

namespace vosk::test {

class TermTables {
public:
    static constexpr uint16_t kSelf = 0xFFFE; // a set that is its own canonical set

    // A copy of the text that lives as long as the tables.
    const char *keep(const std::string &text) { return texts_.emplace_back(text).c_str(); }
    // A product term over Signal literals (bit 15 complements); its index.
    uint16_t addTerm(std::vector<uint16_t> literals) {
        literals_.push_back(std::move(literals));
        return uint16_t(literals_.size() - 1);
    }
    // A set of the product terms; canonical is its set-map entry.
    uint16_t addSet(std::vector<uint16_t> terms, uint16_t canonical = kSelf) {
        terms.insert(terms.begin(), uint16_t(terms.size()));
        sets_.push_back(std::move(terms));
        const uint16_t index = uint16_t(sets_.size() - 1);
        setMap_.push_back(canonical == kSelf ? index : canonical);
        return index;
    }
    // Points the design's product terms, sets and set map at the tables.
    void handTo(PLAdsgn &design) {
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
        design.productTermCount = uint16_t(terms_.size());
        design.productTerms = terms_.empty() ? nullptr : terms_.data();
        design.setCount = uint16_t(sets_.size());
        design.sets = setPointers_.empty() ? nullptr : setPointers_.data();
        design.setWords = setMap_.empty() ? nullptr : setMap_.data();
    }

private:
    std::deque<std::string> texts_;
    std::deque<std::vector<uint16_t>> literals_;
    std::deque<std::vector<uint16_t>> sets_;
    std::vector<ProductTerm> terms_;
    std::vector<uint16_t *> setPointers_;
    std::vector<uint16_t> setMap_;
};

// Builds the normalized design from the parsed one on the device, with the
// clock selection and the normalization checks when given.
inline void normalizeDesign(logicalDsgn &dsgn, PLAdsgn &design, const device &dev, bool known,
                            void (*clocks)(logicalDsgn &), void (*checks)(logicalDsgn &)) {
    NormalizationSetup setup;
    setup.design = &design;
    setup.targetDevice = &dev;
    setup.deviceKnown = known;
    setup.globalNodeNumber = uint16_t(dev.firstNodeNumber() - 1);
    setup.selectGlobalClocks = clocks;
    setup.runNormalizationChecks = checks;
    runNormalization(dsgn, setup);
}

// The device description of the number from the runnable tree, read once.
inline const device &runTreeDevice(uint16_t number) {
    static std::map<uint16_t, std::unique_ptr<device>> devices;
    auto &d = devices[number];
    if (!d)
        d = std::make_unique<device>(number, std::string(VOSK_RUN_DIR) + "/");
    return *d;
}

} // namespace vosk::test
