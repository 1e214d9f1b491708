// Reading the block-limits file. Each line is taken whole (a long BLOCK line
// keeps all its letters), upper-cased and split at tabs, commas and blanks.
// A value must fit a signed 16-bit limit: a larger one would wrap and raise
// the limit it is meant to lower, so it is refused like any bad token.

#include "fitter/partition/limits_file.h"

#include "fitter/core/design/pla_design.h"
#include "fitter/core/messages/msgsys.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

#include <algorithm>

namespace vosk {
namespace {

constexpr int32_t kLargestValue = 32767;

// Upper case is enough here: readLine has already raised the line's letters before a block list is
// parsed.
bool isLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

std::vector<std::string> tokensOf(const std::string &line) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line) {
        if (c == '\t' || c == ',' || c == ' ' || c == '\n') {
            // Runs of separators yield no empty tokens, so parseBlockList can take token[0] and
            // token.back() without testing the length.
            if (!token.empty())
                tokens.push_back(std::move(token));
            // A moved-from string has unspecified contents; clearing it gives the next token an
            // empty start.
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        tokens.push_back(std::move(token));
    return tokens;
}

// The fan-in limit as the signed 10-bit field it is.
int signedFaninLimit(uint16_t field) {
    const int value = field & 0x3FF;
    // Bit 9 is the sign: 0x1FF reads as 511, 0x200 as -512 and 0x3FF as -1.
    return (value & 0x200) ? value - 0x400 : value;
}

} // namespace

std::string limitsFileName(std::string_view inputFile, std::string_view designFileName) {
    return designOutputName(inputFile, designFileName, ".lim");
}

std::string limitsFileName(const PLAdsgn &design) {
    const char *designName = design.header(PLAdsgn::kDesignFileName);
    if (!designName || !*designName)
        return "";
    const char *input = design.header(PLAdsgn::kInputFileName);
    return limitsFileName(input ? input : "", designName);
}

// A sign is no digit, so "-5" is refused and the values passed to the lowering methods are never
// negative.
int isDecimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The span does not own the blocks: they must outlive the reader and stay where they are.
// selected_ runs parallel to them, one flag per block.
LimitsFileReader::LimitsFileReader(std::span<block_835_struct> blocks, std::string fileName)
    : blocks_(blocks), fileName_(std::move(fileName)), selected_(blocks.size(), false) {}

void LimitsFileReader::read(TextLineReader &in) {
    // With nothing selected at the start, a limit statement ahead of the first BLOCK line changes
    // no block.
    std::fill(selected_.begin(), selected_.end(), false);
    std::string line;
    uint32_t number = 0;
    // The line number stops at 65535 instead of wrapping back to 0 in the 16-bit parameter.
    while (in.readLine(line))
        readLine(line, static_cast<uint16_t>(std::min<uint32_t>(++number, UINT16_MAX)));
}

void LimitsFileReader::readLine(std::string line, uint16_t lineNumber) {
    for (char &c : line)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const std::vector<std::string> tokens = tokensOf(line);
    if (tokens.empty())
        return;
    const std::string &statement = tokens[0];
    if (statement.starts_with("BLOCK")) {
        // Each BLOCK line replaces the earlier selection rather than adding to it. After a bad
        // token the blocks already marked by this line stay selected, since the result of the
        // parse is not used here.
        std::fill(selected_.begin(), selected_.end(), false);
        parseBlockList(tokens, 1, lineNumber);
        return;
    }
    using Lower = void (LimitsFileReader::*)(int16_t);
    // Keywords match as prefixes, and none is a prefix of another, so the order of the table does
    // not matter.
    static constexpr std::pair<std::string_view, Lower> kStatements[] = {
        {"MAX_CLUSTER", &LimitsFileReader::lowerMaxCluster},
        {"MAX_FANIN", &LimitsFileReader::lowerMaxFanin},
        {"MAX_IO_PIN", &LimitsFileReader::lowerMaxIoPin},
        {"MAX_SIGNAL", &LimitsFileReader::lowerMaxSignal},
    };
    for (const auto &[keyword, lower] : kStatements) {
        if (!statement.starts_with(keyword))
            continue;
        if (tokens.size() < 2)
            return; // a statement without a value changes nothing
        const std::string &value = tokens[1];
        int32_t number = 0;
        // The clamp keeps a long run of digits from overflowing and still leaves the result too
        // large to accept: "99999" goes 9, 99, 999, 9999, 32768, which is above kLargestValue.
        if (isDecimal(value))
            for (char c : value)
                number = std::min<int32_t>(number * 10 + (c - '0'), kLargestValue + 1);
        if (!isDecimal(value) || number > kLargestValue) {
            reportBadToken(value, lineNumber);
            return;
        }
        (this->*lower)(static_cast<int16_t>(number));
        return;
    }
    reportBadToken(statement, lineNumber);
}

bool LimitsFileReader::parseBlockList(const std::vector<std::string> &tokens, size_t first, uint16_t lineNumber) {
    // Lets a token that begins with ".." continue from the letter before it, so "A..C", "A.. C",
    // "A ..C" and "A .. C" all select A to C. With no letter before it, such a token is refused.
    char remembered = 0; // the last single letter; 0 none
    for (size_t i = first; i < tokens.size(); ++i) {
        const std::string &token = tokens[i];
        auto fail = [&](const std::string &bad) {
            reportBadToken(bad, lineNumber);
            return false;
        };
        if (token.find("..") == std::string::npos) {
            if (!isLetter(token[0]))
                return fail(token);
            remembered = token[0];
            selectBlockRange(remembered, remembered);
            continue;
        }
        if (isLetter(token[0])) {
            remembered = token[0];
        } else if (token[0] != '.' || remembered == 0) {
            return fail(token);
        }
        char end = token.back();
        if (end == '.') {
            if (i + 1 == tokens.size())
                return true; // "A.." at the end of the line: the list ends
            // The range's end stands in the next token; advancing i here keeps the loop from
            // reading it again as a block of its own.
            const std::string &next = tokens[++i];
            if (!isLetter(next[0]))
                return fail(next);
            end = next[0];
        } else if (!isLetter(end)) {
            return fail(token);
        }
        // The remembered letter stays the start of the range, so a following "..E" after "A..C"
        // selects A to E.
        selectBlockRange(remembered, end);
    }
    return true;
}

void LimitsFileReader::selectBlockRange(char a, char b) {
    // Either order of letters works, and letters beyond the last block are ignored without a
    // message: with four blocks, "Z..B" gives 1 to 25 and marks 1, 2 and 3.
    const int low = std::min(a, b) - 'A', high = std::max(a, b) - 'A';
    for (int i = std::max(low, 0); i <= high && i < int(selected_.size()); ++i)
        selected_[i] = true;
}

void LimitsFileReader::lowerMaxCluster(int16_t value) {
    // The strict comparison means a value equal to or above the present limit leaves the block as
    // it is, so repeated statements end at the smallest value.
    for (size_t i = 0; i < blocks_.size(); ++i)
        if (selected_[i] && value < blocks_[i].maxCluster)
            blocks_[i].maxCluster = value;
}

void LimitsFileReader::lowerMaxFanin(int16_t value) {
    // The field is compared sign-extended but written back masked, keeping the bits above the low
    // ten: 20 applied to 0x0421 (limit 33) gives 0x0414. A value that passes the test is below
    // 511, so it fits the field.
    for (size_t i = 0; i < blocks_.size(); ++i)
        if (selected_[i] && value < signedFaninLimit(blocks_[i].faninLimit))
            blocks_[i].faninLimit = static_cast<uint16_t>((blocks_[i].faninLimit & ~0x3FF) | (value & 0x3FF));
}

void LimitsFileReader::lowerMaxIoPin(int16_t value) {
    for (size_t i = 0; i < blocks_.size(); ++i)
        if (selected_[i] && value < blocks_[i].maxIoPin)
            blocks_[i].maxIoPin = value;
}

void LimitsFileReader::lowerMaxSignal(int16_t value) {
    for (size_t i = 0; i < blocks_.size(); ++i)
        if (selected_[i] && value < blocks_[i].maxSignal)
            blocks_[i].maxSignal = value;
}

void LimitsFileReader::reportBadToken(const std::string &token, uint16_t lineNumber) const {
    msgSys().msg(8011).putString(token).putString(fileName_).putUnsigned(lineNumber).apply(endMsg);
}

} // namespace vosk
