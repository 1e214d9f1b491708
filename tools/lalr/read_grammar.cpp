// Reads a grammar file of this syntax:
//
//   # comment to the end of the line
//   %include "path/of/header.h"     a header the generated tables include
//   %token_namespace ns             named terminals have the code ns::NAME
//   %token NAME NAME ...            the named terminals
//   %expect SR RR                   the conflict counts the grammar is known to have
//   %start symbol
//   symbol : A b 'c' {action} | %empty {action} ;
//
// 'c' is a one-character terminal whose code is the character; "error" is the
// error token. An action is a name that the generated Action enum carries.

#include "tools/lalr/grammar.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vosk::lalr {
namespace {

// Turns grammar text into a filled Grammar in two stages. Lexemes are pulled one at a time into
// cur_, and directives and rules are parsed with that single look-ahead, while token names and
// rules are parked as strings. Only when the whole text has parsed does finish() number the
// symbols, because terminals must come before nonterminals and a rule may use a symbol defined
// further down. The first failure clears ok_, which ends the parse loop and becomes the result of
// readGrammar().
struct Lexeme {
    enum Kind { End, Name, Char, Action, Directive, String, Number, Colon, Bar, Semicolon, Bad } kind = End;
    std::string text;
    int line = 0;
};

class GrammarReader {
public:
    GrammarReader(std::string path, std::string text, Grammar &g)
        : path_(std::move(path)), text_(std::move(text)), g_(g) {}

    bool read() {
        // These two calls must stay first and in this order: addSymbol() numbers by position, so
        // they fix $end at 0 and error at 1.
        addSymbol("$end", true, "0");
        addSymbol("error", true, "-1");
        next();
        while (ok_ && cur_.kind != Lexeme::End) {
            if (cur_.kind == Lexeme::Directive)
                directive();
            else if (cur_.kind == Lexeme::Name)
                ruleGroup();
            else
                fail("a directive or a rule expected");
        }
        if (ok_)
            finish();
        return ok_;
    }

private:
    Lexeme lex() {
        // Repeats because more blanks or another comment can follow a comment. The newline that
        // ends a comment is left for the blank loop, so line_ still counts it.
        for (;;) {
            while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                if (text_[pos_] == '\n')
                    ++line_;
                ++pos_;
            }
            if (pos_ < text_.size() && text_[pos_] == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
                continue;
            }
            break;
        }
        Lexeme l;
        l.line = line_;
        if (pos_ >= text_.size())
            return l;
        const char c = text_[pos_];
        auto isNameChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
        // '%' is accepted only as the first character, so "%empty" is one Directive lexeme with
        // the '%' kept in its text.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '%') {
            const size_t b = pos_++;
            while (pos_ < text_.size() && isNameChar(text_[pos_]))
                ++pos_;
            l.kind = c == '%' ? Lexeme::Directive : Lexeme::Name;
            l.text = text_.substr(b, pos_ - b);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            const size_t b = pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            l.kind = Lexeme::Number;
            l.text = text_.substr(b, pos_ - b);
        } else if (c == '\'' && pos_ + 2 < text_.size() && text_[pos_ + 2] == '\'') {
            // Exactly one character must stand between the quotes; 'ab' or an unclosed quote ends
            // up as Bad.
            l.kind = Lexeme::Char;
            l.text = text_.substr(pos_ + 1, 1);
            pos_ += 3;
        } else if (c == '{' || c == '"') {
            const char close = c == '{' ? '}' : '"';
            const size_t e = text_.find(close, pos_ + 1);
            // The closing mark must be on the same line. When no newline is left, find() gives
            // npos, the largest size_t, which is not below e, so a last line without a newline
            // still passes.
            if (e == std::string::npos || text_.find('\n', pos_) < e) {
                l.kind = Lexeme::Bad;
                return l;
            }
            l.kind = c == '{' ? Lexeme::Action : Lexeme::String;
            l.text = text_.substr(pos_ + 1, e - pos_ - 1);
            pos_ = e + 1;
        } else {
            ++pos_;
            l.kind = c == ':' ? Lexeme::Colon : c == '|' ? Lexeme::Bar : c == ';' ? Lexeme::Semicolon : Lexeme::Bad;
        }
        return l;
    }

    void next() { cur_ = lex(); }

    // Prints only the first failure, with the line of the look-ahead lexeme, which can lie below
    // the construct at fault.
    void fail(const std::string &what) {
        if (ok_)
            std::fprintf(stderr, "%s:%d: %s\n", path_.c_str(), cur_.line, what.c_str());
        ok_ = false;
    }

    // A known name returns its existing number and ignores the other arguments, so the first
    // registration decides kind and code. That lets finish() call this for every use of a
    // character or left side without making duplicates.
    int addSymbol(const std::string &name, bool terminal, const std::string &code) {
        auto it = g_.byName.find(name);
        if (it != g_.byName.end())
            return it->second;
        g_.symbols.push_back({name, terminal, code});
        const int id = static_cast<int>(g_.symbols.size()) - 1;
        g_.byName[name] = id;
        return id;
    }

    void directive() {
        const std::string d = cur_.text;
        next();
        if (d == "%include" && cur_.kind == Lexeme::String) {
            g_.includes.push_back(cur_.text);
            next();
        } else if (d == "%token_namespace" && cur_.kind == Lexeme::Name) {
            g_.tokenNamespace = cur_.text;
            next();
            // Allow a qualified name written as ns::sub.
            while (cur_.kind == Lexeme::Colon) {
                // Each ':' is a lexeme of its own, so a::b is joined again in steps: "a", "a:",
                // "a::", "a::b".
                g_.tokenNamespace += ":";
                next();
                if (cur_.kind == Lexeme::Name) {
                    g_.tokenNamespace += cur_.text;
                    next();
                }
            }
        } else if (d == "%token") {
            // Line ends do not stop the list; it runs to the first lexeme that is not a name.
            while (cur_.kind == Lexeme::Name) {
                tokenNames_.push_back(cur_.text);
                next();
            }
        } else if (d == "%expect" && cur_.kind == Lexeme::Number) {
            g_.expectShiftReduce = std::stoi(cur_.text);
            next();
            // The second count is optional: "%expect 3" leaves the reduce/reduce count as it was,
            // 0 by default.
            if (cur_.kind == Lexeme::Number) {
                g_.expectReduceReduce = std::stoi(cur_.text);
                next();
            }
        } else if (d == "%start" && cur_.kind == Lexeme::Name) {
            startName_ = cur_.text;
            next();
        } else {
            fail("bad directive " + d);
        }
    }

    // symbol : alternatives ;  -- kept as names until every nonterminal is known.
    void ruleGroup() {
        const std::string lhs = cur_.text;
        const int line = cur_.line;
        next();
        if (cur_.kind != Lexeme::Colon)
            return fail("':' expected after " + lhs);
        // The first pass steps over ':' and later passes over '|', so each starts at the first
        // lexeme of an alternative.
        do {
            next();
            PendingRule r{lhs, {}, "", line};
            bool empty = false;
            while (cur_.kind == Lexeme::Name || cur_.kind == Lexeme::Char || cur_.kind == Lexeme::Directive) {
                if (cur_.kind == Lexeme::Directive) {
                    if (cur_.text != "%empty")
                        return fail("only %empty may stand in a rule");
                    empty = true;
                } else {
                    r.rhs.push_back(cur_.kind == Lexeme::Char ? "'" + cur_.text + "'" : cur_.text);
                }
                // Moves along with the symbols, so an alternative spread over several lines is
                // reported at its last symbol.
                r.line = cur_.line;
                next();
            }
            if (cur_.kind == Lexeme::Action) {
                r.action = cur_.text;
                next();
            }
            // Symbols alone give false and false, %empty alone gives true and true. A bare
            // alternative (false, true) and "%empty a" (true, false) differ and are refused.
            if (empty != r.rhs.empty())
                return fail("an empty alternative is written %empty, and only alone");
            pending_.push_back(std::move(r));
        } while (cur_.kind == Lexeme::Bar);
        if (cur_.kind != Lexeme::Semicolon)
            return fail("';' expected to end the rules of " + lhs);
        next();
    }

    // The order of the steps fixes the numbering: named tokens, characters, the terminal count,
    // then nonterminals. With "%token NUM" and "e : e '+' NUM", NUM is 2, '+' is 3, terminalCount
    // is 4, $accept is 4 and e is 5.
    void finish() {
        const std::string ns = g_.tokenNamespace.empty() ? "" : g_.tokenNamespace + "::";
        for (const std::string &t : tokenNames_)
            addSymbol(t, true, ns + t);
        for (const PendingRule &r : pending_)
            for (const std::string &s : r.rhs)
                if (s.size() == 3 && s[0] == '\'') {
                    // The cast keeps bytes above 127 positive where char is signed; byte 255 would
                    // otherwise get -1, the code of the error token.
                    const int code = static_cast<unsigned char>(s[1]);
                    addSymbol(s, true, std::to_string(code));
                }
        g_.terminalCount = static_cast<int>(g_.symbols.size());
        addSymbol("$accept", false, "");
        for (const PendingRule &r : pending_)
            addSymbol(r.lhs, false, "");
        // With no rules either, the name stays empty, the lookup finds nothing and the read fails.
        if (startName_.empty() && !pending_.empty())
            startName_ = pending_.front().lhs;
        auto it = g_.byName.find(startName_);
        if (it == g_.byName.end() || g_.symbols[it->second].terminal)
            return fail("no start symbol");
        g_.start = it->second;
        g_.rules.push_back({g_.byName["$accept"], {g_.start}, "", 0});
        for (const PendingRule &r : pending_) {
            Rule out{g_.byName[r.lhs], {}, r.action, r.line};
            for (const std::string &s : r.rhs) {
                auto found = g_.byName.find(s);
                if (found == g_.byName.end()) {
                    // Does not go through fail(), since cur_ is at the end of the text by now and
                    // the rule's own line is wanted.
                    std::fprintf(stderr, "%s:%d: unknown symbol %s\n", path_.c_str(), r.line, s.c_str());
                    ok_ = false;
                    return;
                }
                out.rhs.push_back(found->second);
            }
            g_.rules.push_back(std::move(out));
        }
    }

    // A rule whose symbols are still names. Character terminals keep their quotes here, which is
    // also how byName spells them.
    struct PendingRule {
        std::string lhs;
        std::vector<std::string> rhs;
        std::string action;
        int line;
    };

    std::string path_;
    std::string text_;
    // The caller's object is filled directly, so a failed read can leave it partly filled.
    Grammar &g_;
    size_t pos_ = 0;
    int line_ = 1;
    bool ok_ = true;
    // The look-ahead: a parsing method starts with it on its first lexeme and, on success, leaves
    // it just past its last.
    Lexeme cur_;
    std::vector<std::string> tokenNames_;
    std::vector<PendingRule> pending_;
    std::string startName_;
};

} // namespace

bool readGrammar(const std::string &path, Grammar &g) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return GrammarReader(path, text.str(), g).read();
}

} // namespace vosk::lalr
