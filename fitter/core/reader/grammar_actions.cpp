// The grammar's actions. Messages quote the scanner's current line number,
// which is the line of the last token read: a rule that the parser reduces
// without a look-ahead reports the line of its own last token.

#include "fitter/core/reader/grammar_actions.h"

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/options/option_text.h"
#include "fitter/core/reader/suffix_names.h"
#include "fitter/core/scanner/scanner.h"
#include "fitter/core/scanner/symbol_table.h"

#include <cstring>
#include <optional>
#include <string>

namespace vosk {
namespace {

using grammar::Action;

// These codes travel as the number of the polarity rules, and declarePinNode shifts them unchanged
// into a two-bit field of PinNode::flags, so they must stay below 4. Signal columns use other
// numbers, which columnKind derives from them.
constexpr uint16_t kPolarityPlus = 0;
constexpr uint16_t kPolarityMinus = 1;
constexpr uint16_t kPolarityNone = 2;

// Suffix codes.
constexpr uint16_t kCom = 2, kFb = 11, kPin = 18, kQ = 19, kX = 23;

// A missing text gives 0, which the rule for a pin without a number relies on. The cast keeps the
// low 16 bits, so 65537 would read as 1; counts go through countValue instead.
uint16_t decimal(const char *text) {
    return text ? static_cast<uint16_t>(option_text::readDecimal(text).value) : 0;
}

uint16_t line() {
    return scannerLineNumber();
}

void lineMessage(uint16_t number) {
    msgSys().msg(number).putUnsigned(line()).apply(endMsg);
}

// The value of ".i", ".o" or ".p". The counts are 16-bit: a larger value is
// refused as written rather than read modulo 65536, which would describe a
// different design.
std::optional<uint16_t> countValue(const char *directive, const char *text) {
    // A missing text counts as 0, and 65535 is the largest value that passes. At 65536 the message
    // is given and no value returned, so the caller has to handle an empty result before it stores
    // a count.
    const int64_t value = text ? option_text::readDecimal(text).value : 0;
    if (value <= UINT16_MAX)
        return static_cast<uint16_t>(value);
    msgSys().msg(5049).putUnsigned(line()).putText(directive).putText(text).apply(endMsg);
    return std::nullopt;
}

// The column kind of a polarity mark: 1 none, 2 "-", 3 "+".
uint8_t columnKind(uint16_t polarity) {
    // Zero is left free to mean that the column has not been listed yet; inputColumn and
    // outputColumn find repeated columns by testing for it.
    return polarity == kPolarityNone ? 1 : polarity == kPolarityMinus ? 2 : 3;
}

// Links a grammar action to the suffix code it stands for. outputSuffix searches the table by
// action, so the order of the entries carries no meaning.
struct SuffixEntry {
    Action action;
    uint16_t code;
};

// Output suffixes that carry a code; the five input-only spellings are
// handled on their own.
constexpr SuffixEntry kOutputSuffixes[] = {
    {Action::outputC, 1},       {Action::outputCp, 3},      {Action::outputLh, 4},       {Action::outputRe, 5},
    {Action::outputPr, 7},      {Action::outputOe, 9},      {Action::outputD, 21},       {Action::outputReg, 12},
    {Action::outputT, 10},      {Action::outputG, 16},      {Action::outputLe, 17},      {Action::outputJ, 13},
    {Action::outputK, 14},      {Action::outputS, 22},      {Action::outputXorrT, 24},   {Action::outputXorlT, 25},
    {Action::outputXorrLe, 26}, {Action::outputXorlLe, 27}, {Action::outputXorrReg, 28}, {Action::outputXorlReg, 29},
    {Action::outputXorrD, 30},  {Action::outputXorlD, 31},  {Action::outputXorrFb, 32},  {Action::outputXorlFb, 33},
};

} // namespace

void GrammarActions::header(PLAdsgn::Header which, uint16_t repeatMessage, const char *text) {
    if (d_.header(which)) {
        lineMessage(repeatMessage); // the first text stays
        return;
    }
    d_.setHeader(which, text ? text : "");
}

void GrammarActions::declarePinNode(const char *name, uint16_t polarity, const char *number, uint16_t pair) {
    PinNode *p = nullptr;
    const uint16_t index = d_.pins.findOrAdd(name, &p);
    // The record may already exist without a declaration, because a pair name, a group member or a
    // column adds it too. kDeclared tells the cases apart: such a record is completed here, while
    // a second declaration gets 5003 and changes nothing.
    if (p->flags & PinNode::kDeclared) {
        msgSys().msg(5003).putUnsigned(line()).putText(name).apply(endMsg);
        return;
    }
    // The rule itself does not say whether it declares a pin or a node. statementPin or
    // statementNode left that in r_.statement, and it holds until the next such statement.
    const bool pin = r_.statement & PLAinput::kStatementPin;
    p->number = decimal(number);
    p->type = static_cast<uint8_t>(p->type & ~(3u << PinNode::kOutputPolarityShift));
    // The sign is dropped from the polarity code but not lost: signal typing later uses
    // kForeignPolarity to invert the equation of a .D, .XORR_D or .XORR_T member.
    if (polarity == kPolarityMinus && foreignInput()) {
        polarity = kPolarityPlus; // another tool's "-" is already applied in its equations
        p->type |= PinNode::kForeignPolarity;
    }
    // Only the kind and polarity bits are replaced. Flags that an earlier group statement may have
    // set, such as kAsync or kLowPower, survive the declaration.
    uint16_t flags = static_cast<uint16_t>(p->flags & ~(PinNode::kPin | (3u << PinNode::kPolarityShift)));
    flags |=
        (pin ? PinNode::kPin : 0) | static_cast<uint16_t>(polarity << PinNode::kPolarityShift) | PinNode::kDeclared;
    p->flags = flags;
    if (pair == kNoIndex)
        return;
    // The link is written on both sides so that either record leads to the other. The kind of the
    // current statement chooses between pinPair and nodePair; the partner itself may still be
    // undeclared at this point.
    PinNode &partner = d_.pins.at(pair);
    if (pin) {
        p->pinPair = pair;
        partner.pinPair = index;
    } else {
        p->nodePair = pair;
        partner.nodePair = index;
    }
}

// Sets the mode that the following groupMember calls read from r_. A one-letter name is a block,
// counted from 1, so "B" gives 66 - 64 = 2 and 0 stays free for no block. The reset at the start
// keeps an unknown group name from inheriting the mode of the group before it.
void GrammarActions::groupHead(const char *name) {
    r_.lowPowerList = r_.asyncList = r_.syncList = false;
    r_.blockLetter = 0;
    if (std::strlen(name) == 1) {
        r_.blockLetter = static_cast<uint8_t>(static_cast<unsigned char>(name[0]) - 64);
        return;
    }
    if (sameTextNoCase(name, "LOW_POWER_LIST"))
        r_.lowPowerList = true;
    else if (sameTextNoCase(name, "ASYNC_LIST"))
        r_.asyncList = true;
    else if (sameTextNoCase(name, "SYNC_LIST"))
        r_.syncList = true;
}

// Prepares the same state as groupHead for two other rules. With abGroup set only a one-letter
// name has a meaning, without it only ASYNC and SYNC; after another name the members are added to
// the list but given no property.
void GrammarActions::abGroupHead(const char *name, bool abGroup) {
    r_.lowPowerList = r_.asyncList = r_.syncList = false;
    r_.blockLetter = 0;
    if (abGroup) {
        if (std::strlen(name) == 1)
            r_.blockLetter = static_cast<uint8_t>(static_cast<unsigned char>(name[0]) - 64);
    } else if (sameTextNoCase(name, "ASYNC")) {
        r_.asyncList = true;
    } else if (sameTextNoCase(name, "SYNC")) {
        r_.syncList = true;
    }
}

// A name not seen before is added without kDeclared, so its declaration may still follow. The
// group heads set at most one of the four modes, which means the order of these tests decides
// nothing.
void GrammarActions::groupMember(const char *name) {
    PinNode *p = nullptr;
    d_.pins.findOrAdd(name, &p);
    if (r_.blockLetter)
        p->block = r_.blockLetter;
    else if (r_.asyncList)
        p->flags |= PinNode::kAsync;
    else if (r_.syncList)
        p->flags |= PinNode::kSync;
    else if (r_.lowPowerList)
        p->flags |= PinNode::kLowPower;
}

// For a placement command the word is the base name of a file: "top" becomes "top.plc" and is
// passed on with '+', whatever sign came in. Other commands pass the word and sign on unchanged.
void GrammarActions::command(const char *word, char sign, bool placement) {
    if (placement) {
        const std::string file = std::string(word) + ".plc";
        applyCommandKeyword(d_.options, file, '+');
        return;
    }
    applyCommandKeyword(d_.options, word, sign);
}

// The caller supplies the flag that belongs to its suffix, so .Q and .COM are each announced once
// per reader, however many columns use them.
void GrammarActions::replacementNotice(bool &written, const char *suffix) {
    if (written)
        return;
    written = true;
    msgSys().msg(5534).putText(suffix).apply(endMsg);
    msgSys().logText("                   will be replaced by .FB\n");
}

// Another tool's input keeps .Q and .COM under their own codes; otherwise both turn into .FB. The
// suffixes .REG, .T and .G are reported and become 0, so the column is then read as the plain
// name.
uint16_t GrammarActions::inputSuffix(Action action) {
    switch (action) {
    case Action::inputQ:
        if (foreignInput())
            return kQ;
        replacementNotice(r_.qNoticeWritten, ".Q");
        return kFb;
    case Action::inputCom:
        if (foreignInput())
            return kCom;
        replacementNotice(r_.comNoticeWritten, ".COM");
        return kFb;
    case Action::inputX:
        return kX;
    case Action::inputL:
        return 15;
    case Action::inputD:
        return 19;
    case Action::inputFb:
        return kFb;
    case Action::inputPin:
        return kPin;
    case Action::inputReg:
        msgSys().msg(5534).putText(".REG").apply(endMsg);
        return 0;
    case Action::inputT:
        msgSys().msg(5534).putText(".T").apply(endMsg);
        return 0;
    default: // inputG
        msgSys().msg(5534).putText(".G").apply(endMsg);
        return 0;
    }
}

// Spellings outside the table are reported with 5535 and give code 0, so the column goes on as the
// plain name. The last text is the fallback, which means that a new output action without a table
// entry would be reported as .PIN.
uint16_t GrammarActions::outputSuffix(Action action) {
    for (const SuffixEntry &e : kOutputSuffixes)
        if (e.action == action)
            return e.code;
    const char *text = action == Action::outputQ    ? ".Q"
                       : action == Action::outputX  ? ".X"
                       : action == Action::outputL  ? ".L"
                       : action == Action::outputFb ? ".FB"
                                                    : ".PIN";
    msgSys().msg(5535).putText(text).apply(endMsg);
    return 0;
}

// The signal must already have its pin or node, which the column functions ensure by calling
// findOrAdd first. A true result from addMember is treated as failure and reported with fatal
// severity.
void GrammarActions::addToMembers(uint16_t signal) {
    PinNode &p = d_.pins.at(d_.signals.at(signal).pinNode);
    if (p.addMember(signal))
        msgSys().overrideSeverity(SEV_FATAL).msg(5006).putUnsigned(line()).apply(endMsg);
}

void GrammarActions::inputColumn(const char *name, uint16_t suffix, uint16_t polarity) {
    PinNode *existing = nullptr;
    // Looks the name up without adding it: an unknown name is not known to be a node, so its
    // suffix stays. For this reason the declarations have to come before the columns.
    if (d_.pins.find(name, &existing) != kNoIndex && !(existing->flags & PinNode::kPin) &&
        (suffix == kQ || suffix == kX || suffix == kFb || suffix == kCom || suffix == kPin)) {
        // A node has no pin to read: the suffix goes, but another tool's
        // register output (".Q") and combinatorial output (".COM") stay.
        if (!(foreignInput() && (suffix == kQ || suffix == kCom))) {
            // A dropped .FB is not reported. It is also the code that inputSuffix puts in for .Q
            // and .COM, after a notice of its own.
            if (suffix != kFb && suffix != kCom)
                msgSys().msg(5534).putString(std::string(suffixName(suffix)) + " for Node").apply(endMsg);
            suffix = 0;
        }
    }
    Signal *s = nullptr;
    const uint16_t index = d_.signals.findOrAdd(d_.pins, name, suffix, &s);
    // The test sees the suffix after all replacements. On a node, "A" and "A.FB" both end with
    // suffix 0 and thus name the same signal, so the second of them is refused with 5013.
    if (s->inputKind() != 0) {
        msgSys().msg(5013).putUnsigned(line()).putText(name).putText(suffixName(suffix)).apply(endMsg);
        return;
    }
    // The kind field is known to be zero after the test above, so the new kind can be ORed in
    // without clearing; a "-" column stores 2.
    s->flags = static_cast<uint8_t>(s->flags | Signal::kListed | (columnKind(polarity) << Signal::kInputKindShift));
    d_.inputColumns.addUnique(index);
    addToMembers(index);
}

void GrammarActions::outputColumn(const char *name, uint16_t suffix, uint16_t polarity, bool secondXor) {
    Signal *s = nullptr;
    const uint16_t index = d_.signals.findOrAdd(d_.pins, name, suffix, &s);
    // Only the output kind is tested, because a signal may be listed once as an input column and
    // once as an output column.
    if (s->outputKind() != 0) {
        msgSys().msg(5013).putUnsigned(line()).putText(name).putText(suffixName(suffix)).apply(endMsg);
        return;
    }
    s->flags = static_cast<uint8_t>(s->flags | Signal::kListed | (columnKind(polarity) << Signal::kOutputKindShift));
    d_.outputColumns.addUnique(index);
    // Writes 1 into the output polarity field of the pin. declarePinNode clears that field, so the
    // mark lasts only if the declaration came first.
    if (secondXor) {
        PinNode &p = d_.pins.at(s->pinNode);
        p.type = static_cast<uint8_t>((p.type & ~(3u << PinNode::kOutputPolarityShift)) |
                                      (1u << PinNode::kOutputPolarityShift));
    }
    addToMembers(index);
}

// The directive counts as seen even when its word is unknown; the type then stays as it was and
// only 5007 tells of it. The comparison minds case, so "FR" is not accepted.
void GrammarActions::directiveType(const char *word) {
    r_.directives |= PLAinput::kSeenType;
    if (std::strcmp(word, "f") == 0)
        d_.setTypeFr(false);
    else if (std::strcmp(word, "fr") == 0)
        d_.setTypeFr(!foreignInput()); // another tool's "fr" is read as "f"
    else
        msgSys().msg(5007).putUnsigned(line()).putText(word).apply(endMsg);
}

// Carries out one reduction. Values are addressed by their position in the rule, from 0: text
// comes from tokens, and number from what an earlier reduction left in its result. A number is
// returned only at the end of the input and for a product-term header that fails; the other
// actions return nullopt.
std::optional<int> GrammarActions::run(Action action, std::span<const ParseValue> rhs, ParseValue &result) {
    auto text = [&](size_t i) { return rhs[i].text; };
    auto number = [&](size_t i) { return rhs[i].number; };
    switch (action) {
    case Action::None:
        return std::nullopt;
    case Action::endOfFile:
        return buildTermSets(r_);
    case Action::headerTitle:
        header(PLAdsgn::kTitle, 5004, text(0));
        break;
    case Action::headerAuthor:
        header(PLAdsgn::kAuthor, 5081, text(0));
        break;
    case Action::headerChip:
        header(PLAdsgn::kChip, 5082, text(0));
        break;
    case Action::headerCompany:
        header(PLAdsgn::kCompany, 5083, text(0));
        break;
    case Action::headerDate:
        header(PLAdsgn::kDate, 5084, text(0));
        break;
    case Action::headerDevice:
        header(PLAdsgn::kDeviceName, 5001, text(0));
        break;
    case Action::headerFileName:
        header(PLAdsgn::kDesignFileName, 5080, text(0));
        break;
    case Action::headerPattern:
        header(PLAdsgn::kPattern, 5085, text(0));
        break;
    case Action::headerRevision:
        header(PLAdsgn::kRevision, 5086, text(0));
        break;
    case Action::headerJedFile:
        header(PLAdsgn::kJedecFileName, 5002, text(0));
        break;
    case Action::headerXrefFile:
        header(PLAdsgn::kXrefFileName, 5005, text(0));
        break;
    case Action::headerSignature:
        header(PLAdsgn::kSignature, 5108, text(0));
        break;
    case Action::headerFirstNode:
        d_.firstNodeNumber = decimal(text(0));
        break;
    case Action::syntaxError:
        lineMessage(5006);
        break;
    case Action::statementPin:
        r_.statement |= PLAinput::kStatementPin;
        break;
    case Action::statementNode:
        r_.statement &= static_cast<uint8_t>(~PLAinput::kStatementPin);
        break;
    case Action::pinNodeNumbered:
        declarePinNode(text(0), number(1), text(3), number(4));
        break;
    case Action::pinNodeBare:
        // This rule has no number token, so the pair moves from position 4 to 2. The null text
        // makes the number 0, the value unplacePinNode also uses for a pin or node without a fixed
        // place.
        declarePinNode(text(0), number(1), nullptr, number(2));
        break;
    case Action::polarityNone:
        result.number = kPolarityNone;
        break;
    case Action::polarityMinus:
        result.number = kPolarityMinus;
        break;
    case Action::polarityPlus:
        result.number = kPolarityPlus;
        break;
    case Action::noSecondXor:
        result.number = 0;
        break;
    case Action::secondXor:
        result.number = 1;
        break;
    case Action::noPair:
        result.number = kNoIndex;
        break;
    case Action::pairName:
        // Adds the partner if it is new and passes its index up to declarePinNode, where the value
        // of noPair, kNoIndex, means that there is nothing to link.
        result.number = d_.pins.findOrAdd(text(1));
        break;
    case Action::gclockItem: {
        gclock *g = nullptr;
        d_.clocks.findOrAdd(text(0), &g);
        g->setPinNumber(decimal(text(3)) & gclock::kPinMask);
        break;
    }
    case Action::abGroupHead:
        abGroupHead(text(2), true);
        break;
    case Action::propertyHead:
        abGroupHead(text(0), false);
        break;
    case Action::groupHead:
        groupHead(text(2));
        break;
    case Action::groupMember:
        groupMember(text(0));
        break;
    case Action::commandPlacement:
        command(text(1), '+', true);
        break;
    case Action::commandPlacementBare:
        command(text(0), '+', true);
        break;
    case Action::commandMinus:
        command(text(1), '-', false);
        break;
    case Action::commandPlus:
        command(text(1), '+', false);
        break;
    case Action::commandPlain:
        command(text(0), ' ', false);
        break;
    case Action::xrefHead: {
        Signal *s = nullptr;
        // The signal's index becomes the value of this rule. The two xrefSecond actions get it
        // back as number(0) and so complete the same signal.
        result.number = d_.signals.findOrAdd(d_.pins, text(1), number(2), &s);
        s->xref1 = text(3);
        break;
    }
    case Action::xrefSecond:
        d_.signals.at(number(0)).xref2 = text(1);
        break;
    case Action::xrefSecondNumbered: {
        Signal &s = d_.signals.at(number(0));
        s.xref2 = text(1);
        s.xrefNumber = decimal(text(2));
        break;
    }
    case Action::noSuffix:
        result.number = 0;
        break;
    case Action::suffixR:
        result.number = 20;
        break;
    case Action::inputQ:
    case Action::inputCom:
    case Action::inputX:
    case Action::inputL:
    case Action::inputD:
    case Action::inputFb:
    case Action::inputPin:
    case Action::inputReg:
    case Action::inputT:
    case Action::inputG:
        result.number = inputSuffix(action);
        break;
    case Action::outputC:
    case Action::outputCp:
    case Action::outputLh:
    case Action::outputRe:
    case Action::outputPr:
    case Action::outputOe:
    case Action::outputD:
    case Action::outputReg:
    case Action::outputT:
    case Action::outputG:
    case Action::outputLe:
    case Action::outputJ:
    case Action::outputK:
    case Action::outputS:
    case Action::outputXorrT:
    case Action::outputXorlT:
    case Action::outputXorrLe:
    case Action::outputXorlLe:
    case Action::outputXorrReg:
    case Action::outputXorlReg:
    case Action::outputXorrD:
    case Action::outputXorlD:
    case Action::outputXorrFb:
    case Action::outputXorlFb:
    case Action::outputQ:
    case Action::outputX:
    case Action::outputL:
    case Action::outputFb:
    case Action::outputPin:
        result.number = outputSuffix(action);
        break;
    case Action::directiveType:
        directiveType(text(1));
        break;
    case Action::directiveInputs:
        // The seen bit is set before the count is checked, so a refused ".i" can be told from a
        // missing one. kRefusedInputs then records that inputCount was not set by this directive.
        r_.directives |= PLAinput::kSeenInputs;
        if (const auto count = countValue(".i", text(1))) {
            // A count of 0 is stored as well as reported, unlike a refused one, which leaves the
            // field alone.
            r_.inputCount = *count;
            if (r_.inputCount == 0)
                lineMessage(5009);
        } else {
            r_.directives |= PLAinput::kRefusedInputs;
        }
        break;
    case Action::directiveOutputs:
        r_.directives |= PLAinput::kSeenOutputs;
        // Follows the same scheme as ".i": the seen bit marks the directive, the refused bit a
        // count that was too large, and 0 is stored with a message.
        if (const auto count = countValue(".o", text(1))) {
            r_.outputCount = *count;
            if (r_.outputCount == 0)
                lineMessage(5010);
        } else {
            r_.directives |= PLAinput::kRefusedOutputs;
        }
        break;
    case Action::directivePhase:
        r_.phaseText = text(1);
        break;
    case Action::directiveIlb:
        r_.directives |= PLAinput::kSeenIlb;
        break;
    case Action::directiveOb:
        r_.directives |= PLAinput::kSeenOb;
        break;
    case Action::inputColumn:
        inputColumn(text(0), number(1), number(2));
        break;
    case Action::outputColumn:
        outputColumn(text(0), number(1), number(2), number(3) != 0);
        break;
    case Action::productTermHeader: {
        const auto count = countValue(".p", text(1));
        // The missing count is tested first, because beginProductTerms needs a value to work with.
        // Both failures end in the same result, 2.
        if (!count || beginProductTerms(r_, *count))
            return 2;
        break;
    }
    case Action::productTermRow:
        collectRowText(r_, text(0));
        break;
    }
    return std::nullopt;
}

// Tokens come from the shared inputScanner() and not from the reader, so that scanner must be set
// up on the input before the call. The actions object is captured by reference and therefore has
// to live until the loop has finished.
int yyparse(PLAinput &reader) {
    GrammarActions actions(reader);
    ParseLoop loop(
        [] {
            const Token t = inputScanner().nextToken();
            return ParseToken{t.kind, t.value};
        },
        [&actions](grammar::Action a, std::span<const ParseValue> rhs, ParseValue &result) {
            return actions.run(a, rhs, result);
        },
        reader.trace);
    return loop.run();
}

} // namespace vosk
