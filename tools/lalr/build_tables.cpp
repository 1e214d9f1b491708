// LALR(1) table construction: the LR(0) automaton of item sets, then the
// look-ahead sets of its kernel items by propagation to a fixed point (each
// pass closes every state with the current look-aheads and hands them on
// along the transitions), then the action and goto tables. Conflicts resolve
// as yacc does: shift over reduce, the earlier rule among reduces.

#include "tools/lalr/grammar.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <set>
#include <sstream>

namespace vosk::lalr {
namespace {

// Builds the parser tables for a grammar in four passes that share the members of TableBuilder.
// Nullability and FIRST sets come first, then the LR(0) states with their transitions, then
// look-aheads for the kernel items, and last the action and goto rows. Each pass reads what the
// earlier ones stored, so their order is fixed. Only kernels are kept per state; closures are
// recomputed whenever they are needed.
constexpr size_t kMaxTerminals = 256;
using TermSet = std::bitset<kMaxTerminals>;

// dot counts the right-hand symbols already passed, so it equals the rule's length once the item
// is complete. The ordering is needed for sorting kernels and for use as a map key.
struct Item {
    int rule;
    int dot;
    auto operator<=>(const Item &) const = default;
};

// Holds the grammar by reference, so the grammar must outlive the builder.
class TableBuilder {
public:
    explicit TableBuilder(const Grammar &g) : g_(g) {}

    Tables build() {
        computeNullableAndFirst();
        buildLr0States();
        computeLookaheads();
        fillActions();
        // Moves the tables out of the member, so a builder serves for a single build.
        return std::move(t_);
    }

private:
    // Terminals take the symbol numbers below terminalCount and nonterminals follow. With 10
    // terminals, symbol 12 is a nonterminal and nt() gives it index 2.
    bool isTerminal(int s) const { return s < g_.terminalCount; }
    int nt(int s) const { return s - g_.terminalCount; }

    void computeNullableAndFirst() {
        nullable_.assign(g_.nonterminalCount(), false);
        first_.assign(g_.nonterminalCount(), TermSet());
        // Repeats over all rules until a pass changes nothing, since a rule may use a nonterminal
        // whose sets are filled later. Sets only grow, so the loop ends.
        for (bool changed = true; changed;) {
            changed = false;
            for (const Rule &r : g_.rules) {
                TermSet f = first_[nt(r.lhs)];
                // Stays true for an empty right-hand side, which is how the first nullable
                // nonterminals are found.
                bool allNullable = true;
                for (int s : r.rhs) {
                    if (isTerminal(s)) {
                        // std::bitset::set throws std::out_of_range for a number of kMaxTerminals
                        // or more, so a larger grammar ends in an exception and not in a damaged
                        // set.
                        f.set(s);
                        allNullable = false;
                        break;
                    }
                    f |= first_[nt(s)];
                    if (!nullable_[nt(s)]) {
                        allNullable = false;
                        break;
                    }
                }
                if (f != first_[nt(r.lhs)]) {
                    first_[nt(r.lhs)] = f;
                    changed = true;
                }
                if (allNullable && !nullable_[nt(r.lhs)]) {
                    nullable_[nt(r.lhs)] = true;
                    changed = true;
                }
            }
        }
    }

    // FIRST of rhs[from..] and whether all of it can derive the empty string.
    std::pair<TermSet, bool> firstOfTail(const Rule &r, size_t from) const {
        // With from at the end of the rule the loop does not run, and the result is an empty set
        // and true: the tail derives the empty string.
        TermSet f;
        for (size_t i = from; i < r.rhs.size(); ++i) {
            const int s = r.rhs[i];
            if (isTerminal(s)) {
                f.set(s);
                return {f, false};
            }
            f |= first_[nt(s)];
            if (!nullable_[nt(s)])
                return {f, false};
        }
        return {f, true};
    }

    std::vector<Item> closure0(const std::vector<Item> &kernel) const {
        std::vector<Item> items = kernel;
        // Nonterminals already expanded. Without it, a left-recursive rule such as list: list item
        // would add its own items forever.
        std::set<int> added;
        // items grows inside the loop, hence the index in place of an iterator. r stays valid
        // because it refers to the grammar's rules.
        for (size_t i = 0; i < items.size(); ++i) {
            const Rule &r = g_.rules[items[i].rule];
            if (items[i].dot >= static_cast<int>(r.rhs.size()))
                continue;
            const int s = r.rhs[items[i].dot];
            if (isTerminal(s) || !added.insert(s).second)
                continue;
            for (size_t k = 0; k < g_.rules.size(); ++k)
                if (g_.rules[k].lhs == s)
                    items.push_back({static_cast<int>(k), 0});
        }
        return items;
    }

    void buildLr0States() {
        std::map<std::vector<Item>, int> index;
        // State 0 starts from rule 0 with the dot at its front, so rule 0 must be the accept rule.
        kernels_.push_back({{0, 0}});
        index[kernels_[0]] = 0;
        // kernels_ doubles as the work list: new states are appended and reached later by this
        // loop. Each turn adds one entry to transitions_, which keeps both vectors indexed by
        // state number.
        for (size_t s = 0; s < kernels_.size(); ++s) {
            std::map<int, std::vector<Item>> moves; // symbol -> next kernel
            for (const Item &it : closure0(kernels_[s])) {
                const Rule &r = g_.rules[it.rule];
                if (it.dot < static_cast<int>(r.rhs.size()))
                    moves[r.rhs[it.dot]].push_back({it.rule, it.dot + 1});
            }
            std::map<int, int> out;
            for (auto &[sym, kernel] : moves) {
                // Sorting gives each item set a single form, so the same set reached by two paths
                // is found in index and shares a state.
                std::sort(kernel.begin(), kernel.end());
                kernel.erase(std::unique(kernel.begin(), kernel.end()), kernel.end());
                // The number offered is the one the next state would get. emplace leaves an
                // existing entry alone, and pos then holds the older state's number.
                auto [pos, fresh] = index.emplace(kernel, static_cast<int>(kernels_.size()));
                if (fresh)
                    kernels_.push_back(kernel);
                out[sym] = pos->second;
            }
            transitions_.push_back(std::move(out));
        }
        t_.stateCount = static_cast<int>(kernels_.size());
    }

    // The closure of a state with look-aheads, starting from its kernel's sets.
    std::map<Item, TermSet> closure1(int state) const {
        std::map<Item, TermSet> items;
        std::vector<Item> work;
        for (const Item &k : kernels_[state]) {
            items[k] = lookahead_.at({state, k});
            work.push_back(k);
        }
        while (!work.empty()) {
            const Item it = work.back();
            work.pop_back();
            const Rule &r = g_.rules[it.rule];
            if (it.dot >= static_cast<int>(r.rhs.size()) || isTerminal(r.rhs[it.dot]))
                continue;
            // What can follow the nonterminal after the dot: for A: . B c the rules of B get c.
            // For A: . B the tail is empty, so they inherit the look-aheads of the item itself.
            auto [f, tailNullable] = firstOfTail(r, it.dot + 1);
            if (tailNullable)
                f |= items[it];
            for (size_t k = 0; k < g_.rules.size(); ++k) {
                if (g_.rules[k].lhs != r.rhs[it.dot])
                    continue;
                const Item closed{static_cast<int>(k), 0};
                auto [pos, fresh] = items.try_emplace(closed);
                // An item whose set grew is queued again, because items derived from it may
                // inherit the growth. A fresh item is queued even with an empty set, so the
                // closure is complete in early passes too.
                if (fresh || (pos->second | f) != pos->second) {
                    pos->second |= f;
                    work.push_back(closed);
                }
            }
        }
        return items;
    }

    void computeLookaheads() {
        // Gives every kernel item an entry, since closure1 reads them with at(), which throws on a
        // missing key.
        for (int s = 0; s < t_.stateCount; ++s)
            for (const Item &k : kernels_[s])
                lookahead_[{s, k}] = TermSet();
        lookahead_[{0, Item{0, 0}}].set(0); // $accept: . start, followed by $end
        for (bool changed = true; changed;) {
            changed = false;
            for (int s = 0; s < t_.stateCount; ++s) {
                // closure1 returns its own map, so changing lookahead_ in the loop does not
                // disturb the iteration. A state that leads to itself sees the change in the next
                // pass.
                for (const auto &[it, la] : closure1(s)) {
                    const Rule &r = g_.rules[it.rule];
                    if (it.dot >= static_cast<int>(r.rhs.size()))
                        continue;
                    const int to = transitions_[s].at(r.rhs[it.dot]);
                    // Moving the dot past the symbol gives a kernel item of the target state,
                    // whose entry was seeded above.
                    TermSet &dest = lookahead_[{to, Item{it.rule, it.dot + 1}}];
                    if ((dest | la) != dest) {
                        dest |= la;
                        changed = true;
                    }
                }
            }
        }
    }

    void conflict(int state, int terminal, const std::string &what) {
        std::ostringstream os;
        os << "state " << state << ", on " << g_.symbols[terminal].name << ": " << what;
        t_.conflictReports.push_back(os.str());
    }

    void fillActions() {
        const int nts = g_.nonterminalCount();
        // In an action cell 0 means no action, a positive value is a shift to state value - 1, and
        // a negative one a reduction by that rule. A shift to state 4 is stored as 5, which keeps
        // state 0 apart from an empty cell. In go, -1 means no transition.
        t_.action.assign(t_.stateCount, std::vector<int>(g_.terminalCount, 0));
        t_.go.assign(t_.stateCount, std::vector<int>(nts, -1));
        t_.defaultReduction.assign(t_.stateCount, -1);
        for (int s = 0; s < t_.stateCount; ++s) {
            std::vector<int> &row = t_.action[s];
            // Shifts go in before any reduction, so a positive cell met below is a shift, and it
            // wins by being left in place.
            for (const auto &[sym, to] : transitions_[s]) {
                if (isTerminal(sym))
                    row[sym] = to + 1;
                else
                    t_.go[s][nt(sym)] = to;
            }
            std::set<int> reduceRules;
            for (const auto &[it, la] : closure1(s)) {
                if (it.dot < static_cast<int>(g_.rules[it.rule].rhs.size()))
                    continue;
                reduceRules.insert(it.rule);
                for (int a = 0; a < g_.terminalCount; ++a) {
                    if (!la.test(a))
                        continue;
                    // Rule 0 needs a marker of its own because -0 would read as an empty cell.
                    const int mine = it.rule == 0 ? kAccept : -it.rule;
                    int &cell = row[a];
                    if (cell == 0) {
                        cell = mine;
                    } else if (cell > 0) {
                        ++t_.shiftReduceConflicts;
                        conflict(s, a,
                                 "shift over reduce by rule " + std::to_string(it.rule) + " (line " +
                                     std::to_string(g_.rules[it.rule].line) + ")");
                    } else {
                        ++t_.reduceReduceConflicts;
                        // Turns the cell back into a rule number. With -4 in the cell and rule 7
                        // arriving, keep is 4 and the cell stays -4.
                        const int other = cell == kAccept ? 0 : -cell;
                        const int keep = std::min(other, it.rule);
                        conflict(s, a,
                                 "reduce by rule " + std::to_string(keep) + " over rule " +
                                     std::to_string(std::max(other, it.rule)));
                        cell = keep == 0 ? kAccept : -keep;
                    }
                }
            }
            chooseDefaultReduction(s, reduceRules);
        }
    }

    // yacc's default reductions: the state's most frequent reduction takes
    // every look-ahead that has no action of its own, so an item complete
    // before a bad token is kept; a state with no shift at all then reduces
    // without reading, so a token's action runs before the next one is
    // scanned. A state that shifts the error token keeps its error entries,
    // so a list with an error alternative recovers within the list.
    void chooseDefaultReduction(int s, const std::set<int> &reduceRules) {
        std::vector<int> &row = t_.action[s];
        // Counts how many terminals each rule reduces on; accept is left out and can never become
        // the default.
        std::map<int, int> uses;
        for (int v : row)
            if (v < 0 && v != kAccept)
                ++uses[-v];
        if (uses.empty())
            return;
        // The map is in rule order and only a higher count replaces best, so a tie goes to the
        // earlier rule.
        int best = uses.begin()->first;
        for (const auto &[rule, n] : uses)
            if (n > uses[best])
                best = rule;
        const bool shifts = std::any_of(row.begin(), row.end(), [](int v) { return v > 0; });
        // reduceRules also holds rule 0 and rules that lost all their cells to conflicts, so a
        // state with either beside another rule gets no unread default.
        if (!shifts && reduceRules.size() == 1)
            t_.defaultReduction[s] = best;
        if (row[1] > 0) // shifts the error token
            return;
        // Fills only empty cells, so shifts, accept and other reductions stay. Terminal 1, the
        // error token, keeps its empty cell.
        for (int a = 0; a < g_.terminalCount; ++a)
            if (row[a] == 0 && a != 1)
                row[a] = -best;
    }

    const Grammar &g_;
    Tables t_;
    std::vector<bool> nullable_;
    std::vector<TermSet> first_;
    std::vector<std::vector<Item>> kernels_;
    std::vector<std::map<int, int>> transitions_;
    // Look-aheads by state and kernel item. The state is part of the key because the same item can
    // occur in several states with different sets.
    std::map<std::pair<int, Item>, TermSet> lookahead_;
};

} // namespace

Tables buildTables(const Grammar &g) {
    return TableBuilder(g).build();
}

} // namespace vosk::lalr
