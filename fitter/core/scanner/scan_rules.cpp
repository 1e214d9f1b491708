// The rule tables of the scanner. Each pattern returns the longest prefix it
// accepts; together with the priority order of the tables this is exactly the
// longest-match automaton of the input format. Every pattern reads as far as
// its own spelling can go, so the scanner looks ahead no further than needed.

#include "fitter/core/scanner/scan_rules.h"

#include "fitter/core/scanner/token.h"

#include <array>
#include <string_view>
#include <vector>

namespace vosk::scan {
namespace {

constexpr size_t kNoMatch = static_cast<size_t>(-1);

bool isLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isNameChar(int c) {
    return isLetter(c) || isDigit(c) || c == '_';
}
bool isBlankOrTab(int c) {
    return c == ' ' || c == '\t';
}
int upper(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// End of `text` when it stands at pos (letters folded when noCase), else kNoMatch.
size_t literalAt(Lookahead &in, size_t pos, std::string_view text, bool noCase = false) {
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = in.at(pos + i);
        const int want = static_cast<unsigned char>(text[i]);
        if (noCase ? upper(c) != upper(want) : c != want)
            return kNoMatch;
    }
    return pos + text.size();
}

// End of a run of characters for which `accepts` holds, starting at pos.
template <typename Pred> size_t runAt(Lookahead &in, size_t pos, Pred accepts) {
    while (in.at(pos) >= 0 && accepts(in.at(pos)))
        ++pos;
    return pos;
}

struct Spelling {
    std::string_view text;
    int token;
};

// The longest of the spellings at the token start; the first one on a tie.
Match longestSpelling(Lookahead &in, std::span<const Spelling> spellings, bool noCase) {
    Match best;
    for (const Spelling &s : spellings) {
        if (literalAt(in, 0, s.text, noCase) != kNoMatch && s.text.size() > best.length)
            best = {s.text.size(), s.token};
    }
    return best;
}

// Header lines: newline, the prefix, blanks or tabs, the keyword, blanks or tabs.
struct HeaderKeyword {
    std::string_view prefix;
    std::string_view word;
    int token;
};

Match headerLine(Lookahead &in, std::span<const HeaderKeyword> keywords) {
    Match best;
    for (const HeaderKeyword &k : keywords) {
        size_t pos = literalAt(in, 0, "\n");
        if (pos != kNoMatch)
            pos = literalAt(in, pos, k.prefix);
        if (pos == kNoMatch)
            continue;
        size_t end = runAt(in, pos, isBlankOrTab);
        if (end == pos)
            continue;
        pos = literalAt(in, end, k.word);
        if (pos == kNoMatch)
            continue;
        end = runAt(in, pos, isBlankOrTab);
        if (end == pos)
            continue;
        if (end > best.length)
            best = {end, k.token};
    }
    return best;
}

constexpr HeaderKeyword kHeaderTextKeywords[] = {
    {"#ZAQ", "TITLE", tok::TITLE},         {"#ZAQ", "PATTERN", tok::PATTERN},
    {"#ZAQ", "REVISION", tok::REVISION},   {"#ZAQ", "AUTHOR", tok::AUTHOR},
    {"#ZAQ", "COMPANY", tok::COMPANY},     {"#ZAQ", "DATE", tok::DATE},
    {"#ZAQ", "CHIP", tok::CHIP},           {"#ZAQ", "FILENAME", tok::FNAME},
    {"#ZAQ", "DEVICE", tok::DEVICE},       {"#ZAQ", "JED_FILE", tok::JED_FILE},
    {"#ZAQ", "XREFILE", tok::XREFILE},     {"#ZAQ", "FIRSTNONGLOBALNODE", tok::FIRST_NODE},
    {"#ZAQ", "SIGNATURE", tok::SIGNATURE}, {"#$", "DEVICE", tok::DEVICE},
};

constexpr HeaderKeyword kHeaderStatementKeywords[] = {
    {"#ZAQ", "PIN", tok::PIN},           {"#ZAQ", "NODE", tok::NODE},       {"#ZAQ", "GROUP", tok::GROUP},
    {"#ZAQ", "GCLOCK", tok::GCLOCK},     {"#ZAQ", "COMMAND", tok::COMMAND}, {"#ZAQ", "XREF", tok::XREF},
    {"#ZAQ", "PROPERTY", tok::PROPERTY}, {"#$", "PINS", tok::PIN},          {"#$", "NODES", tok::NODE},
    {"#$", "GROUP", tok::GROUP},         {"#$", "PROPERTY", tok::PROPERTY},
};

constexpr Spelling kDirectives[] = {
    {".type", tok::DIR_TYPE}, {".i", tok::DIR_I},   {".o", tok::DIR_O},         {".p", tok::DIR_P},
    {".ilb", tok::DIR_ILB},   {".ob", tok::DIR_OB}, {".phase", tok::DIR_PHASE}, {".e", tok::DIR_E},
};

constexpr Spelling kWords[] = {{"ZAQVOSK", tok::ZAQVOSK}, {"GROUP", tok::AB_GROUP}};

// Suffix spellings, matched with every letter in either case.
constexpr Spelling kSuffixes[] = {
    {".C", tok::DOT_C},
    {".CE", tok::DOT_CP},
    {".CP", tok::DOT_CP},
    {".CLK", tok::DOT_CP},
    {".COM", tok::DOT_COM},
    {".LH", tok::DOT_LH},
    {".RE", tok::DOT_RE},
    {".AR", tok::DOT_RE},
    {".SR", tok::DOT_RE},
    {".PR", tok::DOT_PR},
    {".AP", tok::DOT_PR},
    {".SP", tok::DOT_PR},
    {".OE", tok::DOT_OE},
    {".T", tok::DOT_T},
    {".FB", tok::DOT_FB},
    {".REG", tok::DOT_REG},
    {".J", tok::DOT_J},
    {".K", tok::DOT_K},
    {".L", tok::DOT_L},
    {".G", tok::DOT_G},
    {".LD", tok::DOT_G},
    {".LE", tok::DOT_LE},
    {".PIN", tok::DOT_PIN},
    {".Q", tok::DOT_Q},
    {".R", tok::DOT_R},
    {".D", tok::DOT_D},
    {".S", tok::DOT_S},
    {".X", tok::DOT_X},
    {".PLC", tok::DOT_PLC},
    {".XORR_T", tok::DOT_XORR_T},
    {".T.X1", tok::DOT_XORR_T},
    {".XORL_T", tok::DOT_XORL_T},
    {".T.X2", tok::DOT_XORL_T},
    {".XORR_LE", tok::DOT_XORR_LE},
    {".XORR_LAT", tok::DOT_XORR_LE},
    {".XORR_G", tok::DOT_XORR_LE},
    {".XORL_LAT", tok::DOT_XORL_LE},
    {".XORL_G", tok::DOT_XORL_LE},
    {".XORR_REG", tok::DOT_XORR_REG},
    {".REG.X1", tok::DOT_XORR_REG},
    {".XORL_REG", tok::DOT_XORL_REG},
    {".REG.X2", tok::DOT_XORL_REG},
    {".D.X1", tok::DOT_XORR_D},
    {".D.X2", tok::DOT_XORL_D},
    {".XORR_FB", tok::DOT_XORR_FB},
    {".XORR", tok::DOT_XORR_FB},
    {".X1", tok::DOT_XORR_FB},
    {".XORL_FB", tok::DOT_XORL_FB},
    {".XORL", tok::DOT_XORL_FB},
    {".X2", tok::DOT_XORL_FB},
};

Match headerTextLine(Lookahead &in) {
    return headerLine(in, kHeaderTextKeywords);
}
Match headerStatementLine(Lookahead &in) {
    return headerLine(in, kHeaderStatementKeywords);
}
Match commentLine(Lookahead &in) {
    return {literalAt(in, 0, "\n#") == kNoMatch ? 0 : 2u};
}
Match emptyComment(Lookahead &in) {
    return {literalAt(in, 0, "\n#\n") == kNoMatch ? 0 : 3u};
}

// "'", then anything but "'" and newline, then the closing character.
Match quotedUpTo(Lookahead &in, int closing) {
    if (in.at(0) != '\'')
        return {};
    const size_t end = runAt(in, 1, [](int c) { return c != '\'' && c != '\n'; });
    return {in.at(end) == closing ? end + 1 : 0};
}
Match quotedString(Lookahead &in) {
    return quotedUpTo(in, '\'');
}
Match unterminatedString(Lookahead &in) {
    return quotedUpTo(in, '\n');
}

Match directive(Lookahead &in) {
    return longestSpelling(in, kDirectives, false);
}
Match wordKeyword(Lookahead &in) {
    return longestSpelling(in, kWords, false);
}
Match suffix(Lookahead &in) {
    return longestSpelling(in, kSuffixes, true);
}

Match punctuation(Lookahead &in) {
    const int c = in.at(0);
    if (c == ':' || c == '/' || c == '@' || c == '+' || c == '-')
        return {1, c};
    return {};
}

Match number(Lookahead &in) {
    return {runAt(in, 0, isDigit)};
}

// Letters, digits and "_" holding a letter, then optionally "=", "[" or "]"
// and any run of letters, digits, "_", "=", "[" and "]".
Match identifier(Lookahead &in) {
    bool hasLetter = false;
    const size_t run = runAt(in, 0, [&](int c) {
        hasLetter = hasLetter || isLetter(c);
        return isNameChar(c);
    });
    if (!hasLetter)
        return {};
    const int next = in.at(run);
    if (next != '=' && next != '[' && next != ']')
        return {run};
    return {runAt(in, run + 1, [](int c) { return isNameChar(c) || c == '=' || c == '[' || c == ']'; })};
}

Match blanks(Lookahead &in) {
    return {runAt(in, 0, [](int c) { return c == ' ' || c == '\t' || c == '\f'; })};
}
Match newline(Lookahead &in) {
    return {in.at(0) == '\n' ? 1u : 0};
}
Match backslash(Lookahead &in) {
    return {in.at(0) == '\\' ? 1u : 0};
}
Match anyCharacter(Lookahead &in) {
    return {in.at(0) >= 0 ? 1u : 0};
}
Match blanksAndTabs(Lookahead &in) {
    return {runAt(in, 0, isBlankOrTab)};
}

Match row(Lookahead &in) {
    return {runAt(in, 0, [](int c) { return c == '-' || c == '0' || c == '1' || c == '?' || c == '~'; })};
}

Match restOfLineText(Lookahead &in) {
    return {runAt(in, 0, [](int c) { return c != '\n'; })};
}

Match restOfLineWithNewline(Lookahead &in) {
    const size_t end = runAt(in, 0, [](int c) { return c != '\n'; });
    return {in.at(end) == '\n' ? end + 1 : 0};
}

constexpr std::array<Rule, 16> kNormalRules{{
    {headerTextLine, Effect::HeaderTextLine},
    {headerStatementLine, Effect::HeaderStatement},
    {commentLine, Effect::CommentLine},
    {emptyComment, Effect::EmptyComment},
    {quotedString, Effect::QuotedString},
    {unterminatedString, Effect::UnterminatedString},
    {directive, Effect::Directive},
    {wordKeyword, Effect::Keyword},
    {suffix, Effect::Keyword},
    {punctuation, Effect::Keyword},
    {number, Effect::Number},
    {identifier, Effect::Identifier},
    {blanks, Effect::Skip},
    {newline, Effect::Skip},
    {backslash, Effect::Skip},
    {anyCharacter, Effect::StrayCharacter},
}};

// The rows condition tries the row rule before every normal rule.
constexpr auto kRowsRules = [] {
    std::array<Rule, kNormalRules.size() + 1> rules{};
    rules[0] = {row, Effect::Row};
    for (size_t i = 0; i < kNormalRules.size(); ++i)
        rules[i + 1] = kNormalRules[i];
    return rules;
}();

constexpr Rule kHeaderTextRules[] = {
    {restOfLineText, Effect::HeaderTextRest},
    {newline, Effect::HeaderTextEmpty},
};
constexpr Rule kRestRules[] = {{restOfLineWithNewline, Effect::RestOfLine}};
constexpr Rule kCountRules[] = {
    {number, Effect::CountNumber},
    {blanksAndTabs, Effect::Skip},
    {anyCharacter, Effect::CountInvalid},
};

std::span<const Rule> activeRules(Condition condition) {
    switch (condition) {
    case Condition::Normal:
        return kNormalRules;
    case Condition::HeaderText:
        return kHeaderTextRules;
    case Condition::CommentRest:
    case Condition::ErrorRest:
        return kRestRules;
    case Condition::Count:
        return kCountRules;
    case Condition::Rows:
        return kRowsRules;
    }
    return kNormalRules;
}

// Offers one character and records whether the pattern asked for more.
class FirstCharacterProbe final : public Lookahead {
public:
    explicit FirstCharacterProbe(int first) : first_(static_cast<char>(first)) { setAvailable(&first_, 1); }
    bool readBeyond() const { return readBeyond_; }

private:
    int readMore(size_t) override {
        readBeyond_ = true;
        return -1;
    }
    char first_;
    bool readBeyond_ = false;
};

// Most rules reject most characters at once, so the scanner tries only the
// rules that can start with the character at hand. A pattern is a function of
// the characters it reads: one that rejects a first character without reading
// past it rejects every text beginning with it, so leaving it out changes
// neither the match nor how far the input is read.
class FirstCharacterIndex {
public:
    FirstCharacterIndex() {
        for (size_t condition = 0; condition < kConditions; ++condition) {
            for (int first = 0; first < 256; ++first) {
                std::vector<Rule> &rules = rules_[condition][static_cast<size_t>(first)];
                for (const Rule &rule : activeRules(static_cast<Condition>(condition))) {
                    FirstCharacterProbe probe(first);
                    if (rule.pattern(probe).length > 0 || probe.readBeyond())
                        rules.push_back(rule);
                }
            }
        }
    }

    std::span<const Rule> rules(Condition condition, int first) const {
        return rules_[static_cast<size_t>(condition)][static_cast<size_t>(first)];
    }

private:
    static constexpr size_t kConditions = static_cast<size_t>(Condition::Rows) + 1;
    std::array<std::array<std::vector<Rule>, 256>, kConditions> rules_;
};

} // namespace

std::span<const Rule> rulesFor(Condition condition, int first) {
    if (first < 0 || first > 255)
        return activeRules(condition);
    static const FirstCharacterIndex index;
    return index.rules(condition, first);
}

} // namespace vosk::scan
