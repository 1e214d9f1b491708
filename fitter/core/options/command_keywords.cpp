// Keywords of the input file's COMMAND statements. The grammar hands over one
// keyword at a time with the sign the statement wrote before it. The table is
// searched from its last entry, so a token beginning with "sh" is "sh" while
// "s" must stand alone. A "p" keyword makes the next unknown keyword of the
// file the placement file name.

#include "fitter/core/options/options.h"

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/options/option_text.h"

#include <array>
#include <bit>

namespace vosk {
namespace {

using option_text::equalsNoCase;
using option_text::readDecimal;
using option_text::startsWithNoCase;

enum class Kind : uint8_t {
    Sign,      // the field := 1, or 0 with a '-' sign
    Placement, // as Sign; the next unknown keyword names the placement file
    SetOnly,   // as Sign, but a '-' never clears the field
    Ranged,    // "k=n", n within [lo, hi] and no sign, else message 5048
    LowBits,   // "k=n", the low bits of n, no range check
    KeyCode,   // "x=n", n sign-extended from 16 bits
};

using Word = uint16_t OptionBlock::*;

struct Keyword {
    const char *text;
    Word word;
    int shift;
    int width;
    Kind kind;
    int lo = 0;
    int hi = 0;
};

constexpr int bitOf(uint16_t mask) {
    return std::countr_zero(mask);
}

using O = OptionBlock;
const std::array<Keyword, 18> kKeywords{{
    {"h", &O::optionWord1, bitOf(O::kHelp), 1, Kind::Sign},
    {"q", &O::optionWord2, bitOf(O::kQOption), 1, Kind::Sign},
    {"c", &O::optionWord1, bitOf(O::kSetResetCompatible), 1, Kind::Sign},
    {"d=", &O::optionWord1, O::kDValueShift, 2, Kind::Ranged, 1, 3},
    {"p", &O::optionWord2, bitOf(O::kPlacementFromFile), 1, Kind::Placement},
    {"e", &O::optionWord1, bitOf(O::kImplicitSetResetGnd), 1, Kind::Sign},
    {"t", &O::optionWord3, bitOf(O::kTOption), 1, Kind::SetOnly},
    {"l=", &O::optionWord2, O::kRunTimeLimitShift, 10, Kind::Ranged, 0, 99},
    {"u=", &O::optionWord3, O::kUnplaceShift, 2, Kind::Ranged, 1, 3},
    {"y", &O::optionWord3, O::kYValueShift, 3, Kind::Sign},
    {"z=", &O::optionWord3, O::kUnusedPinsShift, 3, Kind::Ranged, 1, 3},
    {"g", &O::optionWord1, bitOf(O::kClockPinsUnroutable), 1, Kind::Sign},
    {"i", &O::optionWord1, bitOf(O::kIOption), 1, Kind::Sign},
    {"j=", &O::optionWord1, O::kGlobalClockReductionShift, 2, Kind::LowBits},
    {"x=", nullptr, 0, 0, Kind::KeyCode},
    {"sh", &O::optionWord2, bitOf(O::kInputRegisterHold), 1, Kind::Sign},
    {"r", &O::optionWord2, bitOf(O::kRetryPartitioning), 1, Kind::Sign},
    {"s", &O::optionWord2, bitOf(O::kSOption), 1, Kind::Sign},
}};

constexpr size_t kMaxValuedTokenLength = 5;

const Keyword *findKeyword(std::string_view token) {
    for (auto it = kKeywords.rbegin(); it != kKeywords.rend(); ++it) {
        const std::string_view text = it->text;
        if (text.size() == 1 ? equalsNoCase(token, text) : startsWithNoCase(token, text))
            return &*it;
    }
    return nullptr;
}

int refuse(std::string_view token) {
    msgSys().msg(5008).putString(std::string(token)).apply(endMsg);
    return 1;
}

// Reads the number of a "k=n" keyword; false when the token is malformed.
bool readValue(const Keyword &k, std::string_view token, int64_t &value) {
    const std::string_view digits = token.substr(2);
    const option_text::Decimal number = readDecimal(digits);
    value = number.value;
    if (k.kind == Kind::KeyCode)
        return true;
    return number.end == digits.size() && token.size() <= kMaxValuedTokenLength;
}

} // namespace

int applyCommandKeyword(OptionBlock &options, std::string_view keyword, char sign) {
    const Keyword *k = findKeyword(keyword);
    if (!k) {
        if (!options.placementNamePending)
            return refuse(keyword);
        options.placementFileName = std::string(keyword);
        options.placementNamePending = false;
        return 0;
    }
    options.placementNamePending = k->kind == Kind::Placement;

    const unsigned signValue = sign == '-' ? 0 : 1;
    int64_t value = 0;
    switch (k->kind) {
    case Kind::Sign:
    case Kind::Placement:
        OptionBlock::setField(options.*k->word, k->shift, k->width, signValue);
        return 0;
    case Kind::SetOnly:
        if (signValue)
            OptionBlock::setField(options.*k->word, k->shift, k->width, 1);
        return 0;
    case Kind::Ranged:
        if (!readValue(*k, keyword, value))
            return refuse(keyword);
        if (value < k->lo || value > k->hi || sign != ' ') {
            reportBadValue(std::string(keyword.substr(2)));
            return 0;
        }
        OptionBlock::setField(options.*k->word, k->shift, k->width, static_cast<unsigned>(value));
        return 0;
    case Kind::LowBits:
        if (!readValue(*k, keyword, value))
            return refuse(keyword);
        OptionBlock::setField(options.*k->word, k->shift, k->width, static_cast<unsigned>(value));
        return 0;
    case Kind::KeyCode:
        readValue(*k, keyword, value);
        options.keyCode = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
        return 0;
    }
    return 0;
}

} // namespace vosk
