// The parse loop: shift, reduce, and yacc's error recovery. On a syntax error
// the stack is popped to a state that shifts the error token; its rule's
// action reports the error. Until a real token has been shifted after that,
// further errors only discard the offending token, so one mistake gives one
// message; an error at end of input in that phase ends the parse. Each step
// costs one table look-up; the stack is bounded at 150 states.

#include "fitter/core/reader/parse_loop.h"

#include "fitter/core/scanner/token.h"

#include <array>
#include <cctype>
#include <string>

namespace vosk {
namespace {

constexpr int kMaxKind = tok::LAST_TOKEN + 1;

// Inverts the grammar's terminal-to-code table at compile time, so looking up a token is one array
// read. Entries start at -1 because 0 is itself a terminal number; codes outside the array are
// skipped.
constexpr std::array<int16_t, kMaxKind> buildTerminalMap() {
    std::array<int16_t, kMaxKind> map{};
    for (auto &m : map)
        m = -1;
    for (int t = 0; t < grammar::kTerminalCount; ++t) {
        const int code = grammar::kTerminalCode[t];
        if (code >= 0 && code < kMaxKind)
            map[code] = static_cast<int16_t>(t);
    }
    return map;
}

constexpr std::array<int16_t, kMaxKind> kTerminalOfKind = buildTerminalMap();

} // namespace

// The range check keeps a negative or oversized kind from indexing the table. run treats the
// resulting -1 as a syntax error.
int terminalOf(int kind) {
    return kind >= 0 && kind < kMaxKind ? kTerminalOfKind[kind] : -1;
}

// Trace text for kinds without a name of their own: -1 stands for no lookahead held, control codes
// use caret form (9 gives '^I', as 9 + 64 is 'I'), and the rest show their decimal code.
std::string ParseLoop::tokenName(int kind) const {
    if (const char *name = tok::tokenName(kind))
        return name;
    if (kind < 0)
        return "-none-";
    if (kind < 256 && std::isprint(kind))
        return std::string("'") + static_cast<char>(kind) + "'";
    if (kind < 32)
        return std::string("'^") + static_cast<char>(kind + '@') + "'";
    return "'\\" + std::to_string(kind) + "'";
}

bool ParseLoop::push(int state, ParseValue value) {
    if (states_.size() >= kStackLimit)
        return false; // "Parser stack overflow": the error routine prints nothing
    states_.push_back(state);
    values_.push_back(value);
    return true;
}

void ParseLoop::readToken() {
    token_ = next_();
    haveToken_ = true;
    if (trace_)
        std::fprintf(trace_, "read %s (%d)\n", tokenName(token_.kind).c_str(), token_.kind);
}

// States are popped before the action but values only after it, because rhs is a view into
// values_. When the action stops the parse, nothing is pushed for the left-hand side.
std::optional<int> ParseLoop::reduceBy(int rule) {
    const grammar::RuleInfo &info = grammar::kRule[rule];
    const size_t base = values_.size() - info.length;
    // An empty rule has no first value, and values_[base] would then lie past the end.
    ParseValue result = info.length ? values_[base] : ParseValue{};
    const std::span<const ParseValue> rhs(values_.data() + base, info.length);
    states_.resize(states_.size() - info.length);
    const int uncovered = states_.back();
    if (trace_)
        std::fprintf(trace_, "reduce %d (%d), pops %d (%d)\n", rule, rule, uncovered, uncovered);
    std::optional<int> stop = reduce_(info.action, rhs, result);
    values_.resize(base);
    if (stop)
        return stop;
    // Nonterminals are numbered after the terminals, so subtracting the terminal count gives the
    // goto column.
    const int next = grammar::kGoto[uncovered][info.lhs - grammar::kTerminalCount];
    if (next < 0 || !push(next, result))
        return 1;
    return std::nullopt;
}

// Returns no value when run should carry on, either with the error token shifted or with the
// offending token dropped.
std::optional<int> ParseLoop::recover() {
    if (recovering_) {
        // End of input cannot be discarded: there is no later token to resume on.
        if (token_.kind == 0)
            return 1;
        if (trace_)
            std::fprintf(trace_, "Error recovery discards %s (%d), ", tokenName(token_.kind).c_str(), token_.kind);
        haveToken_ = false;
        return std::nullopt;
    }
    for (;;) {
        const int top = states_.back();
        const int action = grammar::kAction[top][grammar::kErrorTerminal];
        if (action > 0) {
            // The offending token stays held, so it is tried again after the error token.
            if (!push(action - 1, ParseValue{}))
                return 1;
            if (trace_)
                std::fprintf(trace_, "shift %d (%d)\n", action - 1, action - 1);
            recovering_ = true;
            return std::nullopt;
        }
        // The start state is never popped, which keeps states_.back() valid.
        if (states_.size() == 1)
            return 1;
        states_.pop_back();
        values_.pop_back();
        if (trace_)
            std::fprintf(trace_, "Error recovery pops state %d (%d), uncovers %d (%d)\n", top, top, states_.back(),
                         states_.back());
    }
}

int ParseLoop::run() {
    states_.clear();
    values_.clear();
    states_.reserve(kStackLimit);
    values_.reserve(kStackLimit);
    haveToken_ = false;
    recovering_ = false;
    // The start state gets a dummy value so that both stacks have equal length between steps,
    // which reduceBy relies on to find a rule's values.
    push(0, ParseValue{});
    for (;;) {
        const int state = states_.back();
        if (trace_) {
            const int kind = haveToken_ ? token_.kind : -1;
            std::fprintf(trace_, "state %d (%d), char %s (%d)\n", state, state, tokenName(kind).c_str(), kind);
        }
        // A state with a default reduction reduces without asking for a token, so its action runs
        // before the scanner is called again.
        int rule = grammar::kDefaultReduction[state];
        if (rule < 0) {
            if (!haveToken_)
                readToken();
            const int terminal = terminalOf(token_.kind);
            // Apart from the accept value, a positive entry n shifts to state n - 1, a negative
            // one reduces by rule -n, and 0 is an error: 8 shifts to state 7, -3 reduces by rule
            // 3.
            const int action = terminal < 0 ? 0 : grammar::kAction[state][terminal];
            if (action == grammar::kAcceptAction)
                return 0;
            if (action > 0) {
                if (!push(action - 1, ParseValue{token_.text, 0}))
                    return 1;
                if (trace_)
                    std::fprintf(trace_, "shift %d (%d)\n", action - 1, action - 1);
                haveToken_ = false;
                // Only a real token ends recovery; the error token is pushed in recover and does
                // not pass here.
                recovering_ = false;
                continue;
            }
            if (action == 0) {
                if (std::optional<int> end = recover())
                    return *end;
                continue;
            }
            rule = -action;
        }
        if (std::optional<int> end = reduceBy(rule))
            return *end;
    }
}

} // namespace vosk
