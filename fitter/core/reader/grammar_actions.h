// The actions of the input grammar's rules: they fill the parsed design from
// the header items, declarations, column lists and the product-term section.
// Internal to the reader module.
#pragma once

#include "fitter/core/reader/parse_loop.h"
#include "fitter/core/reader/pla_reader.h"

#include <optional>
#include <span>

namespace vosk {

class GrammarActions {
public:
    explicit GrammarActions(PLAinput &reader) : r_(reader), d_(*reader.design) {}

    // Runs one rule's action; a number ends the parse with that result.
    std::optional<int> run(grammar::Action action, std::span<const ParseValue> rhs, ParseValue &result);

private:
    bool foreignInput() const { return d_.originValue() == 1; }
    void header(PLAdsgn::Header which, uint16_t repeatMessage, const char *text);
    void declarePinNode(const char *name, uint16_t polarity, const char *number, uint16_t pair);
    void groupHead(const char *name);
    void abGroupHead(const char *name, bool abGroup);
    void groupMember(const char *name);
    void command(const char *word, char sign, bool placement);
    uint16_t inputSuffix(grammar::Action action);
    uint16_t outputSuffix(grammar::Action action);
    void replacementNotice(bool &written, const char *suffix);
    void inputColumn(const char *name, uint16_t suffix, uint16_t polarity);
    void outputColumn(const char *name, uint16_t suffix, uint16_t polarity, bool secondXor);
    void addToMembers(uint16_t signal);
    void directiveType(const char *word);

    PLAinput &r_;
    PLAdsgn &d_;
};

} // namespace vosk
