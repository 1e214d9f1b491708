// The generator's model of a grammar and of its LALR(1) tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vosk::lalr {

// Symbol numbering: terminals first ($end is 0, error is 1), then the
// nonterminals ($accept is the first of them).
struct Symbol {
    std::string name;
    bool terminal = false;
    std::string code; // C++ expression of a terminal's token code
};

struct Rule {
    int lhs = 0;
    std::vector<int> rhs;
    std::string action; // empty: the value of the first symbol passes on
    int line = 0;       // grammar-file line, for conflict reports
};

struct Grammar {
    std::vector<Symbol> symbols;
    std::vector<Rule> rules; // rule 0 is $accept: start
    std::map<std::string, int> byName;
    std::vector<std::string> includes;
    std::string tokenNamespace; // qualifies the named terminals' codes
    int terminalCount = 0;
    int start = -1;
    int expectShiftReduce = 0;
    int expectReduceReduce = 0;

    int nonterminalCount() const { return static_cast<int>(symbols.size()) - terminalCount; }
};

// Action encoding: 0 error, >0 shift to state (value - 1), <0 reduce by rule
// (-value), kAccept accept.
inline constexpr int kAccept = -32768;

struct Tables {
    int stateCount = 0;
    std::vector<std::vector<int>> action; // [state][terminal]
    std::vector<std::vector<int>> go;     // [state][nonterminal]: state or -1
    std::vector<int> defaultReduction;    // [state]: rule or -1 (reduce without a look-ahead)
    int shiftReduceConflicts = 0;
    int reduceReduceConflicts = 0;
    std::vector<std::string> conflictReports;
};

// Reads the grammar file; on error prints "file:line: message" and returns false.
bool readGrammar(const std::string &path, Grammar &g);
Tables buildTables(const Grammar &g);
bool writeHeader(const std::string &path, const std::string &ns, const Grammar &g, const Tables &t);

} // namespace vosk::lalr
