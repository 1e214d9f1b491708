// The table-driven LALR(1) parse loop of the input grammar, apart from the
// scanner and the actions so that its recovery and trace can be driven by a
// token list. Internal to the reader module.
#pragma once

#include "fitter/core/reader/pla_tables.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vosk {

// The value of a token or grammar symbol: a text for the tokens that carry
// one, else a 16-bit number that the actions set.
struct ParseValue {
    const char *text = nullptr;
    uint16_t number = 0;
};

struct ParseToken {
    int kind = 0; // a tok::Kind or a single character; 0 is end of input
    const char *text = nullptr;
};

class ParseLoop {
public:
    static constexpr size_t kStackLimit = 150;

    using TokenSource = std::function<ParseToken()>;
    // Runs the action of a rule on the values of its right-hand side; the
    // result cell starts as the first value (or empty). A returned number
    // ends the parse with that result.
    using Reducer =
        std::function<std::optional<int>(grammar::Action, std::span<const ParseValue> rhs, ParseValue &result)>;

    ParseLoop(TokenSource next, Reducer reduce, std::FILE *trace)
        : next_(std::move(next)), reduce_(std::move(reduce)), trace_(trace) {}

    // 0 accepted, 1 syntax failure (stack overflow, or no way to recover),
    // else the result an action ended the parse with.
    int run();

private:
    bool push(int state, ParseValue value);
    void readToken();
    std::optional<int> reduceBy(int rule);
    std::optional<int> recover();
    std::string tokenName(int kind) const;

    TokenSource next_;
    Reducer reduce_;
    std::FILE *trace_;
    std::vector<int> states_;
    std::vector<ParseValue> values_;
    ParseToken token_;
    bool haveToken_ = false;
    bool recovering_ = false; // an error was shifted and no token since
};

// The terminal of a token code, or -1 for a code the grammar does not know.
int terminalOf(int kind);

} // namespace vosk
