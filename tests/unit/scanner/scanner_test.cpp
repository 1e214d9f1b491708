/*
 * Checks the scanner by turning whole texts into one line of readable tokens and comparing that
 * line with the expected one. A Scan object owns the symbol table, the scanner and a list of the
 * messages issued; run feeds it a text, collect pulls tokens until the end of input, and
 * expectTokens also demands that no message came. The first tests cover the token forms, the later
 * ones line numbers, DOS line ends, echoed characters and the size limits. Overflows end the
 * process, so they run as death tests.
 */
#include "fitter/core/scanner/scanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vosk {
namespace {

// Scans a text into one line of readable tokens: NAME, NAME(value) or 'c'.
struct Scan {
    // Must be declared before scanner, which takes a reference to it during construction. Token
    // values point into this table, so they last as long as the Scan does.
    SymTabMgr symbols{0, 61};
    std::vector<std::pair<uint16_t, uint16_t>> messages; // number, line
    // The callback holds this, so a Scan has to stay where it was built; a copy's scanner would
    // report into the original's list.
    Scanner scanner{symbols, [this](uint16_t number, uint16_t line) { messages.emplace_back(number, line); }};
    std::vector<Token> tokens;

    std::string run(const std::string &text, bool withLines = false) {
        scanner.startText(text);
        return collect(withLines);
    }

    // Drains the scanner up to END_OF_INPUT, which itself is not recorded. The input "a:1" gives
    // "IDENTIFIER(a) ':' NUMBER(1)", and with lines each token gains a suffix such as "@1". The
    // tokens vector is not cleared, so a second run on the same Scan adds to it.
    std::string collect(bool withLines) {
        std::string out;
        for (Token t = scanner.nextToken(); t.kind != tok::END_OF_INPUT; t = scanner.nextToken()) {
            tokens.push_back(t);
            if (!out.empty())
                out += ' ';
            // Single-character tokens have no name: their kind is the character code itself,
            // printed in quotes.
            const char *name = tok::tokenName(t.kind);
            out += name ? std::string(name) : "'" + std::string(1, static_cast<char>(t.kind)) + "'";
            if (t.value)
                out += "(" + std::string(t.value) + ")";
            if (withLines)
                out += "@" + std::to_string(t.line);
        }
        return out;
    }
};

struct Case {
    const char *input;
    const char *tokens;
};

// Every case gets a new Scan, so a scanner state such as product-term rows cannot leak into the
// next input. Inputs that should issue a message need a test of their own.
void expectTokens(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        Scan s;
        EXPECT_EQ(s.run(c.input), c.tokens) << "input: " << c.input;
        EXPECT_TRUE(s.messages.empty()) << "input: " << c.input;
    }
}

// The rest of the line becomes the token's value: blanks before the text go, blanks after it stay,
// as in "me  ". Quotes and slashes in it have no meaning.
TEST(Scanner, HeaderTextLines) {
    expectTokens({
        {"#ZAQ TITLE my design\n", "TITLE(my design)"},
        {"#ZAQ PATTERN p1\n", "PATTERN(p1)"},
        {"#ZAQ REVISION 2\n", "REVISION(2)"},
        {"#ZAQ  \t AUTHOR \t me  \n", "AUTHOR(me  )"},
        {"#ZAQ COMPANY Acme 'x'\n", "COMPANY(Acme 'x')"},
        {"#ZAQ DATE 1/2/93\n", "DATE(1/2/93)"},
        {"#ZAQ CHIP c\n", "CHIP(c)"},
        {"#ZAQ FILENAME d.pla\n", "FNAME(d.pla)"},
        {"#ZAQ DEVICE VOSK835\n", "DEVICE(VOSK835)"},
        {"#$ DEVICE VOSK755\n", "DEVICE(VOSK755)"},
        {"#ZAQ JED_FILE out.jed\n", "JED_FILE(out.jed)"},
        {"#ZAQ XREFILE x.xrf\n", "XREFILE(x.xrf)"},
        {"#ZAQ FIRSTNONGLOBALNODE 600\n", "FIRST_NODE(600)"},
        {"#ZAQ SIGNATURE abc\n", "SIGNATURE(abc)"},
        {"x\n#ZAQ TITLE t", "IDENTIFIER(x) TITLE(t)"}, // text up to the end of a file without a newline
    });
}

// Here the keyword is a token by itself and its arguments are scanned as ordinary text. GROUP
// right after the prefix is the statement keyword, while GROUP further along the line, as after
// ZAQVOSK, is AB_GROUP.
TEST(Scanner, HeaderStatementLines) {
    expectTokens({
        {"#ZAQ PIN 2 a:1 b\n", "PIN NUMBER(2) IDENTIFIER(a) ':' NUMBER(1) IDENTIFIER(b)"},
        {"#ZAQ NODE n\n", "NODE IDENTIFIER(n)"},
        {"#ZAQ GROUP A x\n", "GROUP IDENTIFIER(A) IDENTIFIER(x)"},
        {"#ZAQ GCLOCK c:2\n", "GCLOCK IDENTIFIER(c) ':' NUMBER(2)"},
        {"#ZAQ COMMAND +R\n", "COMMAND '+' IDENTIFIER(R)"},
        {"#ZAQ XREF a 'b'\n", "XREF IDENTIFIER(a) STRING('b')"},
        {"#ZAQ PROPERTY ZAQVOSK GROUP B a\n", "PROPERTY ZAQVOSK AB_GROUP IDENTIFIER(B) IDENTIFIER(a)"},
        {"#$ PINS a\n", "PIN IDENTIFIER(a)"},
        {"#$ NODES a\n", "NODE IDENTIFIER(a)"},
        {"#$ GROUP g\n", "GROUP IDENTIFIER(g)"},
        {"#$ PROPERTY p\n", "PROPERTY IDENTIFIER(p)"},
        {"#ZAQ PIN a\n  b\n", "PIN IDENTIFIER(a) IDENTIFIER(b)"}, // arguments may run over lines
    });
}

// A "#" line that fits no header form is a comment, dropped without a message. The "end" on the
// next line shows that scanning resumes there and that nothing of the comment came through.
TEST(Scanner, CommentLinesAreSkipped) {
    expectTokens({
        {"#zaq TITLE x\nend", "IDENTIFIER(end)"},   // lower-case prefix
        {"#ZAQ title x\nend", "IDENTIFIER(end)"},   // lower-case keyword
        {"#ZAQTITLE x\nend", "IDENTIFIER(end)"},    // no blank after #ZAQ
        {"#ZAQ TITLE\nend", "IDENTIFIER(end)"},     // no blank after the keyword
        {"#ZAQ TITLE  \t\nend", "IDENTIFIER(end)"}, // only blanks after it: the keyword is dropped
        {"#ZAQ PINS a\nend", "IDENTIFIER(end)"},    // PINS only with #$
        {"#$ TITLE x\nend", "IDENTIFIER(end)"},     // only DEVICE takes a text with #$
        {"#ZAQ PINX a\nend", "IDENTIFIER(end)"},
        {"# any 'thing\nend", "IDENTIFIER(end)"},
        {"#\n#\nend", "IDENTIFIER(end)"}, // empty comments
    });
}

// Directives match in lower case, suffixes in either case or a mix. ".TYPE" is thus no directive:
// the longest match is the suffix ".T", and "YPE" is left over as an identifier.
TEST(Scanner, DirectivesAndTheirUpperCaseSpellings) {
    expectTokens({
        {".type f .i 2 .o 1\n.ilb a b .ob c .phase 1 .e",
         "DIR_TYPE IDENTIFIER(f) DIR_I NUMBER(2) DIR_O NUMBER(1) DIR_ILB IDENTIFIER(a) IDENTIFIER(b) DIR_OB "
         "IDENTIFIER(c) DIR_PHASE NUMBER(1) DIR_E"},
        {".TYPE fr", "DOT_T IDENTIFIER(YPE) IDENTIFIER(fr)"},
        {".t .pin .Plc .pR .oE .o", "DOT_T DOT_PIN DOT_PLC DOT_PR DOT_OE DIR_O"},
        {".ilbx", "DIR_ILB IDENTIFIER(x)"},
    });
}

// Several spellings share one token, and many begin with a shorter one, such as ".X", ".XORR" and
// ".XORR_LE". The longest that matches has to win.
TEST(Scanner, EverySuffixSpellingInEitherCase) {
    const std::vector<std::pair<std::string, const char *>> spellings = {
        {".C", "DOT_C"},
        {".CE", "DOT_CP"},
        {".CP", "DOT_CP"},
        {".CLK", "DOT_CP"},
        {".COM", "DOT_COM"},
        {".LH", "DOT_LH"},
        {".RE", "DOT_RE"},
        {".AR", "DOT_RE"},
        {".SR", "DOT_RE"},
        {".PR", "DOT_PR"},
        {".AP", "DOT_PR"},
        {".SP", "DOT_PR"},
        {".OE", "DOT_OE"},
        {".T", "DOT_T"},
        {".FB", "DOT_FB"},
        {".REG", "DOT_REG"},
        {".J", "DOT_J"},
        {".K", "DOT_K"},
        {".L", "DOT_L"},
        {".G", "DOT_G"},
        {".LD", "DOT_G"},
        {".LE", "DOT_LE"},
        {".PIN", "DOT_PIN"},
        {".Q", "DOT_Q"},
        {".R", "DOT_R"},
        {".D", "DOT_D"},
        {".S", "DOT_S"},
        {".X", "DOT_X"},
        {".PLC", "DOT_PLC"},
        {".XORR_T", "DOT_XORR_T"},
        {".T.X1", "DOT_XORR_T"},
        {".XORL_T", "DOT_XORL_T"},
        {".T.X2", "DOT_XORL_T"},
        {".XORR_LE", "DOT_XORR_LE"},
        {".XORR_LAT", "DOT_XORR_LE"},
        {".XORR_G", "DOT_XORR_LE"},
        {".XORL_LAT", "DOT_XORL_LE"},
        {".XORL_G", "DOT_XORL_LE"},
        {".XORR_REG", "DOT_XORR_REG"},
        {".REG.X1", "DOT_XORR_REG"},
        {".XORL_REG", "DOT_XORL_REG"},
        {".REG.X2", "DOT_XORL_REG"},
        {".D.X1", "DOT_XORR_D"},
        {".D.X2", "DOT_XORL_D"},
        {".XORR_FB", "DOT_XORR_FB"},
        {".XORR", "DOT_XORR_FB"},
        {".X1", "DOT_XORR_FB"},
        {".XORL_FB", "DOT_XORL_FB"},
        {".XORL", "DOT_XORL_FB"},
        {".X2", "DOT_XORL_FB"},
    };
    for (const auto &[spelling, name] : spellings) {
        std::string lower = spelling;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string &text : {spelling, lower}) {
            Scan s;
            // The name before and the "+" after show that the suffix takes exactly its own
            // characters.
            EXPECT_EQ(s.run("q" + text + " +"), std::string("IDENTIFIER(q) ") + name + " '+'") << text;
        }
    }
    expectTokens({
        {"a.XORL_LE", "IDENTIFIER(a) DOT_XORL_FB IDENTIFIER(_LE)"}, // no spelling of its own
        {"a.T.X", "IDENTIFIER(a) DOT_T DOT_X"},
        {"a.CLKX", "IDENTIFIER(a) DOT_CP IDENTIFIER(X)"},
    });
}

// "=" and brackets belong to names, and digits with letters behind them are a name because that
// match is longer than the number. A number keeps its leading zero. A backslash and a form feed
// separate like blanks, and a doubled quote is no escape: it ends one string and begins the next.
TEST(Scanner, NumbersIdentifiersAndPunctuation) {
    expectTokens({
        {"d=2 bus[3] A[1]=x 12ab 0123 x_1 _a", "IDENTIFIER(d=2) IDENTIFIER(bus[3]) IDENTIFIER(A[1]=x) IDENTIFIER(12ab) "
                                               "NUMBER(0123) IDENTIFIER(x_1) IDENTIFIER(_a)"},
        {"GROUP GROUPS ZAQVOSK zaqvosk Group",
         "AB_GROUP IDENTIFIER(GROUPS) ZAQVOSK IDENTIFIER(zaqvosk) IDENTIFIER(Group)"},
        {":/@+-", "':' '/' '@' '+' '-'"},
        {"a\\b\f\tc", "IDENTIFIER(a) IDENTIFIER(b) IDENTIFIER(c)"},
        {"'a b' 'it''s'", "STRING('a b') STRING('it') STRING('s')"},
        {"0101 --", "NUMBER(0101) '-' '-'"}, // rows only after ".p" and its count
    });
}

// EXPECT_EQ on these values compares pointers, not characters: equal spellings must yield the very
// same stored text, and numbers are interned too.
TEST(Scanner, NamesAreInternedNumbersUpperCased) {
    Scan s;
    s.run("abc ABC abc 12");
    ASSERT_EQ(s.tokens.size(), 4u);
    EXPECT_EQ(s.tokens[0].value, s.tokens[2].value);
    EXPECT_NE(s.tokens[0].value, s.tokens[1].value);
    EXPECT_EQ(s.tokens[3].value, s.symbols.intern("12"));
    // Reaching the end of input leaves the value of the last real token in place.
    EXPECT_EQ(s.scanner.value(), s.tokens[3].value);
}

// A stray character gives no token, just message 5006 and a jump to the next line. An unterminated
// string does both: it returns INVALID and issues the message. After ".p" and its count "~" is
// data, so that case expects no message.
TEST(Scanner, StrayCharactersSkipTheRestOfTheLine) {
    struct StrayCase {
        const char *input;
        const char *tokens;
        // The line the message must name, or 0 where none may be issued.
        uint16_t line;
    } cases[] = {
        {"a ~ b c\nd", "IDENTIFIER(a) IDENTIFIER(d)", 1},
        {"12_ x\ny", "NUMBER(12) IDENTIFIER(y)", 1}, // "_" alone is no identifier
        {"x\n. y\nz", "IDENTIFIER(x) IDENTIFIER(z)", 2},
        {"x\n'ab\ny", "IDENTIFIER(x) INVALID IDENTIFIER(y)", 2}, // unterminated string
        {".p 1\n01\n~x 1\n", "DIR_P NUMBER(1) PROD_TERM(01) PROD_TERM(~) IDENTIFIER(x) PROD_TERM(1)", 0},
        {"a ?\n0", "IDENTIFIER(a) NUMBER(0)", 1}, // "?" outside rows; rows end at the stray character
    };
    for (const StrayCase &c : cases) {
        Scan s;
        EXPECT_EQ(s.run(c.input), c.tokens) << c.input;
        if (c.line == 0) {
            EXPECT_TRUE(s.messages.empty()) << c.input;
        } else {
            ASSERT_EQ(s.messages.size(), 1u) << c.input;
            EXPECT_EQ(s.messages[0], std::make_pair(uint16_t{5006}, c.line)) << c.input;
        }
    }
}

// The longest match decides, and a tie goes to the row: "0102" is a number because the "2" cannot
// belong to a row, "0a1" is a name, and the lone "1" is a PROD_TERM. The count is not enforced:
// ".p 2" is followed by three terms in the first case. Header lines and non-empty comments end the
// rows.
TEST(Scanner, ProductTermRows) {
    expectTokens({
        {".p 2\n01-1 ~?\n-\n.e", "DIR_P NUMBER(2) PROD_TERM(01-1) PROD_TERM(~?) PROD_TERM(-) DIR_E"},
        {".p 2\n0102 0a1 1.d\n", "DIR_P NUMBER(2) NUMBER(0102) IDENTIFIER(0a1) PROD_TERM(1) DOT_D"},
        {".p 2\n01\n10\n", "DIR_P NUMBER(2) PROD_TERM(01) PROD_TERM(10)"},         // split row
        {".p 2\n01\n# c\n10 -\n", "DIR_P NUMBER(2) PROD_TERM(01) NUMBER(10) '-'"}, // comment ends the rows
        {".p 2\n01\n#\n10\n", "DIR_P NUMBER(2) PROD_TERM(01) PROD_TERM(10)"},      // an empty comment does not
        {".p 1\n01\n#ZAQ PIN a\n10\n", "DIR_P NUMBER(1) PROD_TERM(01) PIN IDENTIFIER(a) NUMBER(10)"},
        {".p \t3 1", "DIR_P NUMBER(3) PROD_TERM(1)"},
        {".p\n3\n", "DIR_P INVALID NUMBER(3)"},               // the count condition takes no newline
        {".p x 4 0", "DIR_P INVALID NUMBER(4) PROD_TERM(0)"}, // blanks skipped, "x" is INVALID
    });
}

TEST(Scanner, LineNumbers) {
    struct LineCase {
        const char *input;
        const char *tokens;
    } cases[] = {
        // The first line is 1: the newline pushed back at the start is not a line.
        {"#ZAQ TITLE a\n#ZAQ TITLE b\n.i 2\n", "TITLE(a)@1 TITLE(b)@2 DIR_I@3 NUMBER(2)@3"},
        // A header line's token begins with the newline before it.
        {"x\n#ZAQ PIN a\n", "IDENTIFIER(x)@1 PIN@1 IDENTIFIER(a)@2"},
        {"# c\n#\n\n  x\ny", "IDENTIFIER(x)@4 IDENTIFIER(y)@5"},
        {".p\n\n5 1\n0", "DIR_P@1 INVALID@1 INVALID@2 NUMBER(5)@3 PROD_TERM(1)@3 PROD_TERM(0)@4"},
        {"'a\nb", "INVALID@1 IDENTIFIER(b)@2"},
        {"#ZAQ TITLE \nx", "IDENTIFIER(x)@2"},
    };
    for (const LineCase &c : cases) {
        Scan s;
        EXPECT_EQ(s.run(c.input, true), c.tokens) << c.input;
    }
}

// The text mixes headers, an unterminated string, rows and empty comments, since each of these
// forms looks at the line end in its own way. Tokens, line numbers and messages must all agree.
TEST(Scanner, CrLfScansLikeLf) {
    const std::string lf = "#ZAQ TITLE t \n#ZAQ PIN a:1\n.type f\n# c\n'q\n.p 1\n0\n1\n#\n.e\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Scan a, b;
    EXPECT_EQ(a.run(lf, true), b.run(crlf, true));
    EXPECT_EQ(a.messages, b.messages);
    Scan marked, plain; // a DOS end-of-file mark is not data
    EXPECT_EQ(marked.run(lf + "\x1a\x1a", true), plain.run(lf, true));
    Scan inner;
    EXPECT_EQ(inner.run("a\x1a\nb"), "IDENTIFIER(a) IDENTIFIER(b)");
    EXPECT_EQ(inner.messages.size(), 1u); // elsewhere Ctrl-Z is a character like any other
    Scan lone;
    EXPECT_EQ(lone.run("a\rb\nc"), "IDENTIFIER(a) IDENTIFIER(c)"); // a lone CR is a stray character
    EXPECT_EQ(lone.messages.size(), 1u);
}

// A comment or a skipped line is matched together with its newline. If the file ends first, the
// characters left over match nothing and are echoed; they give neither a token nor a change to the
// ones before.
TEST(Scanner, UnmatchedCharactersAtEndOfFileGoToStandardOutput) {
    struct EchoCase {
        const char *input;
        const char *echoed;
    } cases[] = {
        {"x\n# hi", " hi"}, // comment line without a final newline
        {"x ~ab", "ab"},    // rest of a line after a stray character
        {"x\n#", ""},
    };
    for (const EchoCase &c : cases) {
        Scan s;
        testing::internal::CaptureStdout();
        const std::string tokens = s.run(c.input);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.echoed) << c.input;
        EXPECT_EQ(tokens, "IDENTIFIER(x)");
    }
}

std::string wordsLine(size_t length) {
    // "a a a ... a\n" of exactly `length` characters, the newline included.
    std::string line;
    // Even positions get "a" and odd ones a blank, so a length of 4 gives "a a" and the newline. A
    // length of 5000 holds 4999 characters before the newline and thus 2500 names.
    while (line.size() + 1 < length)
        line += line.size() % 2 ? ' ' : 'a';
    return line + '\n';
}

// A line may have 5000 characters with its newline. One more prints the fatal text on standard
// output and ends the input, so only the "x" of the line before is returned. The third case has
// 5001 bytes in the file but passes, because its carriage return is not counted.
TEST(Scanner, LineLimit) {
    struct LimitCase {
        std::string input;
        size_t tokens;
        std::string printed;
    } cases[] = {
        {"x\n" + wordsLine(5000) + "y\n", 2 + 2500, ""},
        {"x\n" + wordsLine(5001) + "y\n", 1, "Fatal: Line 2 too long\n"},
        {"x\n" + wordsLine(5000).insert(4999, "\r") + "y\n", 2 + 2500, ""}, // the CR is dropped first
        {wordsLine(6001), 0, "Fatal: Line 1 too long\n"},
    };
    for (const LimitCase &c : cases) {
        Scan s;
        testing::internal::CaptureStdout();
        s.run(c.input);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(s.tokens.size(), c.tokens);
        EXPECT_EQ(s.scanner.nextToken().kind, tok::END_OF_INPUT); // end of input from then on
    }
}

TEST(Scanner, ReadsAFile) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("#ZAQ DEVICE VOSK845\r\n.i 1\r\n", file);
    std::rewind(file);
    Scan s;
    // The scanner reads from the caller's file, so the file stays open until collect has reached
    // the end, and the test closes it.
    s.scanner.start(file);
    EXPECT_EQ(s.collect(true), "DEVICE(VOSK845)@1 DIR_I@2 NUMBER(1)@2");
    std::fclose(file);
}

using ScannerDeathTest = testing::Test;

// EXPECT_EXIT runs the scan in a child process and matches the text against standard error. The
// last input is the exact boundary: 2500 characters fail here, while LongestTokenThatFits gets
// 2499 back whole.
TEST_F(ScannerDeathTest, TokenBufferOverflowEndsWithExitCode1) {
    const std::string longName(2600, 'a');
    const std::string inputs[] = {
        longName + "\n", "#ZAQ TITLE " + longName + "\n",
        "# " + longName + "\n",               // a comment is matched as one text too
        "x " + std::string(2500, 'b') + "\n", // one more than the longest token that fits
    };
    for (const std::string &input : inputs) {
        EXPECT_EXIT(
            {
                Scan s;
                s.run(input);
            },
            testing::ExitedWithCode(1), "yylex: Token buffer overflow\n");
    }
}

// Nothing is scanned between the calls, so no pushed character is consumed and the buffer has to
// fill up.
TEST_F(ScannerDeathTest, PushBackOverflowEndsWithExitCode1) {
    EXPECT_EXIT(
        {
            Scan s;
            s.scanner.startText("");
            for (int i = 0; i < 3000; ++i)
                s.scanner.pushBackChar('x');
        },
        testing::ExitedWithCode(1), "yylex: Push-back buffer overflow\n");
}

// Characters pushed back in front of input already read ahead: what no longer
// fits the buffer is read again later, nothing is lost or doubled.
TEST(Scanner, PushBackInFrontOfReadAheadInput) {
    // One character fits easily; 2499 makes the longest token the buffer holds and forces the
    // input behind it out.
    for (size_t pushed : {1u, 2499u}) {
        Scan s;
        s.scanner.startText("a bbbb\n");
        // Scanning "a" also reads the rest of the line ahead, so the pushed characters must land
        // before " bbbb".
        EXPECT_EQ(s.scanner.nextToken().kind, tok::IDENTIFIER);
        for (size_t i = 0; i < pushed; ++i)
            s.scanner.pushBackChar('x');
        EXPECT_EQ(s.collect(false), "IDENTIFIER(" + std::string(pushed, 'x') + ") IDENTIFIER(bbbb)") << pushed;
    }
}

TEST(Scanner, LongestTokenThatFits) {
    Scan s;
    EXPECT_EQ(s.run(std::string(2499, 'b') + "\n"), "IDENTIFIER(" + std::string(2499, 'b') + ")");
}

} // namespace
} // namespace vosk
