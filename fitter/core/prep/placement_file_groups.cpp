// GROUP lines of the placement file: the bracket syntax of bus ranges and the
// assignment of a range's members to a block. A range such as "D [ 3 .. 1 ]"
// is first turned into one token by replacing its blanks with dots, then
// split at blanks, tabs, dots and brackets into a name and two numbers.
#include <cctype>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/prep/placement_file.h"
#include "fitter/core/prep/prep_util.h"

namespace vosk {
namespace {

// More members than a 16-bit design can hold is no range but a typing error.
constexpr long long kMaxRangeSpan = 0x10000;
constexpr long long kMaxRangeNumber = 0x7FFFFFFF;

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}
bool isRangeDelimiter(char c) {
    return c == ' ' || c == '[' || c == '\t' || c == '.';
}
bool allDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

size_t skipDelimiters(std::string_view s, size_t i) {
    while (i < s.size() && isRangeDelimiter(s[i]))
        ++i;
    return i;
}

// The token at i: up to a delimiter, or up to a "]" that is not its first
// character. i moves past it.
std::string_view nextToken(std::string_view s, size_t &i) {
    i = skipDelimiters(s, i);
    const size_t start = i;
    while (i < s.size() && !isRangeDelimiter(s[i]) && !(s[i] == ']' && i > start))
        ++i;
    return s.substr(start, i - start);
}

// Decimal digits to a number; anything past the 32-bit range saturates so
// that the caller can refuse it.
long long toLong(std::string_view digits) {
    long long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > kMaxRangeNumber)
            return kMaxRangeNumber + 1;
    }
    return value;
}

// The number inside "name[...]" when the PinNode name is a member of the bus
// (letter case ignored, the number written as "%d" writes it), else -1.
long long busMemberNumber(std::string_view pinName, std::string_view bus) {
    if (pinName.size() < bus.size() + 3 || pinName.back() != ']' || pinName[bus.size()] != '[' ||
        !vosk::equalsNoCase(pinName.substr(0, bus.size()), bus))
        return -1;
    std::string_view digits = pinName.substr(bus.size() + 1, pinName.size() - bus.size() - 2);
    if (!allDigits(digits) || (digits.size() > 1 && digits[0] == '0') || digits.size() > 10)
        return -1;
    return toLong(digits);
}

std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

bool isValidGroupLine(std::string &line) {
    size_t pos = 0;
    for (;;) {
        const size_t open = line.find('[', pos), close = line.find(']', pos);
        if (open == std::string::npos)
            return close == std::string::npos;
        if (close == std::string::npos || close < open)
            return false;
        for (size_t i = open; i > pos && isBlankOrTab(line[i - 1]); --i)
            line[i - 1] = '.';
        for (size_t i = open + 1; i < close; ++i) {
            if (isBlankOrTab(line[i]))
                line[i] = '.';
            if (line[i] != '.' && !std::isdigit(static_cast<unsigned char>(line[i])))
                return false;
        }
        pos = close + 1;
    }
}

// The members are found by walking the design once rather than by forming
// every name of the range, so the cost is the design's size whatever the
// span. A single member "D[3]" is a range of one.
void assignGroupRange(PLAdsgn &design, const std::string &token, uint8_t block) {
    size_t i = 0;
    const std::string_view name = nextToken(token, i);
    const std::string_view first = nextToken(token, i);
    const std::string_view second = nextToken(token, i);
    const bool single = !second.empty() && second.front() == ']';
    if (name.empty() || !allDigits(first) || (!single && !allDigits(second))) {
        msgSys().msg(5114).putString(token).apply(endMsg);
        return;
    }
    long long low = toLong(first), high = single ? low : toLong(second);
    if (low > high)
        std::swap(low, high);
    if (high > kMaxRangeNumber || high - low >= kMaxRangeSpan) {
        msgSys().msg(5114).putString(token).apply(endMsg);
        return;
    }
    std::unordered_set<std::string> seen; // only the first PinNode of a name
    forEachValid(design.pins, [&](uint16_t, PinNode &p) {
        if (!p.name)
            return;
        const long long n = busMemberNumber(p.name, name);
        if (n >= low && n <= high && seen.insert(upperCased(p.name)).second)
            p.block = block;
    });
}

} // namespace vosk
