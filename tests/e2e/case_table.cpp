/*
 * Turns the text of a case file into Case records. loadCaseFile reads line by line: a "case" line
 * opens a record, and the directives after it fill the record opened last, so their order in the
 * file matters. splitWords cuts arguments into words, and decodeEscapes turns written escapes in
 * expected texts, stdin and environment values into bytes. A line the parser rejects ends the load
 * with a message in the error string and an empty vector, so a caller tests that string before it
 * uses the cases.
 */
#include "tests/e2e/case_table.h"

#include <fstream>
#include <sstream>

namespace vosk::e2e {

// One pass from left to right, so a decoded backslash is not looked at again: two backslashes and
// an n give a backslash and an n, not a newline. An unknown escape keeps its backslash: C:\DOS
// passes unchanged, while a path part starting with n, t, r or s needs a doubled backslash.
std::string decodeEscapes(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied. The test also keeps the
        // s[++i] below within the string.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 's':
            out += ' ';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += c;
            break;
        }
    }
    return out;
}

// Splits a command line into words; double quotes group, \" escapes.
static std::vector<std::string> splitWords(const std::string &line) {
    std::vector<std::string> words;
    std::string cur;
    // `any` records that quotes were seen, so an empty pair still makes a word: a "" b gives three
    // words, the middle one empty. Runs of blanks give none.
    bool quoted = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            // A backslash is dropped only before a quote, and that quote does not toggle grouping.
            // Other backslashes fall through to the last branch and stay.
            cur += '"';
            ++i;
        } else if (c == ' ' && !quoted) {
            if (any || !cur.empty())
                words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    // The last word has no blank after it to push it.
    if (any || !cur.empty())
        words.push_back(cur);
    return words;
}

// `error` is not touched on success, so the caller must pass it in empty. A file without cases
// returns an empty vector and no error.
std::vector<Case> loadCaseFile(const std::string &path, std::string &error) {
    std::vector<Case> cases;
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return cases;
    }
    std::string line;
    int lineNo = 0;
    // lineNo is captured by reference, so the message names the line being read at the call.
    // Clearing the vector keeps a half-read table from the caller.
    auto fail = [&](const std::string &why) {
        error = path + ":" + std::to_string(lineNo) + ": " + why;
        cases.clear();
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::string body = line.substr(start);
        size_t sp = body.find(' ');
        // Without a blank, sp is npos: the whole line is the word and rest is empty, as for
        // "sigint-ignored".
        std::string word = body.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : body.substr(sp + 1);
        if (word == "case") {
            Case c;
            c.name = rest;
            c.source = path + ":" + std::to_string(lineNo);
            cases.push_back(std::move(c));
            continue;
        }
        if (cases.empty()) {
            fail("directive before the first case");
            return cases;
        }
        // The reference holds for this line only. The vector grows just in the "case" branch,
        // which has already moved on to the next line.
        Case &c = cases.back();
        if (word == "layout") {
            c.layout = rest;
        } else if (word == "copy" || word == "copy-crlf") {
            // copy FIXTURE [NAME]
            auto w = splitWords(rest);
            FileSetup f;
            f.fixture = w.at(0);
            // "copy a/b.pla" is laid out as b.pla. Without a slash find_last_of gives npos, npos +
            // 1 wraps to 0, and the whole name is kept.
            f.name = w.size() > 1 ? w[1] : w[0].substr(w[0].find_last_of('/') + 1);
            f.crlf = word == "copy-crlf";
            c.files.push_back(f);
        } else if (word == "text" || word == "text-crlf") {
            // text NAME, then the file's lines up to a line holding only "."
            FileSetup f;
            f.name = rest;
            f.crlf = word == "text-crlf";
            std::string t;
            bool closed = false;
            while (std::getline(in, t)) {
                ++lineNo;
                if (!t.empty() && t.back() == '\r')
                    t.pop_back();
                if (t == ".") {
                    closed = true;
                    break;
                }
                // "@repeat N LINE" stands for N copies of LINE (large designs).
                if (t.rfind("@repeat ", 0) == 0) {
                    // The prefix is 8 characters long. For "@repeat 3 X" the blank is at 9, so n
                    // is 3 and "X\n" is added three times. Without a LINE part, n empty lines are
                    // added.
                    const size_t sp = t.find(' ', 8);
                    const long n = std::stol(t.substr(8, sp - 8));
                    const std::string one = (sp == std::string::npos ? "" : t.substr(sp + 1)) + "\n";
                    for (long k = 0; k < n; ++k)
                        f.text += one;
                    continue;
                }
                f.text += t + "\n";
            }
            if (!closed) {
                fail("text block without closing '.'");
                return cases;
            }
            c.files.push_back(f);
        } else if (word == "hex") {
            // hex NAME BYTES: a binary file from hexadecimal digits (blanks ignored)
            auto w = splitWords(rest);
            FileSetup f;
            f.name = w.at(0);
            std::string digits;
            // The blanks are gone before pairing, so "0d 0a" and "0d0a" both give four digits and
            // two bytes.
            for (size_t i = 1; i < w.size(); ++i)
                digits += w[i];
            if (digits.size() % 2 != 0) {
                fail("odd number of hex digits");
                return cases;
            }
            for (size_t i = 0; i < digits.size(); i += 2)
                f.text += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
            f.binary = true;
            c.files.push_back(f);
        } else if (word == "exe") {
            // exe NAME BUILT: a built program copied in under NAME
            auto w = splitWords(rest);
            FileSetup f;
            f.name = w.at(0);
            f.built = w.at(1);
            c.files.push_back(f);
        } else if (word == "sigint-ignored") {
            c.sigintIgnored = true;
        } else if (word == "remove") {
            c.removals.push_back(rest);
        } else if (word == "fifo") {
            c.fifos.push_back(rest);
        } else if (word == "time-limit") {
            c.timeLimit = std::stoi(rest);
        } else if (word == "env") {
            // Only the first '=' splits: A=b=c sets A to b=c. Without one the value is empty,
            // which differs from the marker that unsetenv stores.
            size_t eq = rest.find('=');
            c.env.emplace_back(rest.substr(0, eq), eq == std::string::npos ? "" : decodeEscapes(rest.substr(eq + 1)));
        } else if (word == "unsetenv") {
            c.env.emplace_back(rest, std::string("\x01"));
        } else if (word == "run") {
            // "\s" in an argument is a blank within it.
            c.argv = splitWords(rest);
            // Done after splitting, so the blank cannot cut the argument in two. Other escapes
            // stay as written, since decodeEscapes is not applied here.
            for (std::string &a : c.argv)
                for (size_t at; (at = a.find("\\s")) != std::string::npos;)
                    a.replace(at, 2, " ");
        } else if (word == "file-size-limit") {
            c.fileSizeLimit = std::stoll(rest);
        } else if (word == "stdin") {
            c.stdinText = decodeEscapes(rest);
        } else if (word == "exit" || word == "stdout-has" || word == "stdout-lacks" || word == "stderr-has" ||
                   word == "stderr-is" || word == "stdout-is" || word == "stdout-starts") {
            c.checks.push_back({word, "", decodeEscapes(rest)});
        } else if (word == "stdout-count") {
            // N TEXT: the text occurs exactly N times.
            size_t sp2 = rest.find(' ');
            // The count travels in the target field: "stdout-count 2 foo" gives target "2" and
            // text "foo".
            c.checks.push_back(
                {word, rest.substr(0, sp2), sp2 == std::string::npos ? "" : decodeEscapes(rest.substr(sp2 + 1))});
        } else if (word == "file-has" || word == "file-lacks" || word == "file-exists" || word == "file-absent" ||
                   word == "file-starts" || word == "file-ends" || word == "file-is" || word == "file-matches" ||
                   word == "dir-empty" || word == "dir-is" || word == "file-jedec" || word == "file-jedutil" ||
                   word == "file-unchanged") {
            size_t sp2 = rest.find(' ');
            std::string target = rest.substr(0, sp2);
            std::string text = sp2 == std::string::npos ? "" : decodeEscapes(rest.substr(sp2 + 1));
            c.checks.push_back({word, target, text});
        } else {
            // A new kind of check has to be named in a branch above as well as in
            // CaseTest::TestBody, or its line ends up here.
            fail("unknown directive '" + word + "'");
            return cases;
        }
    }
    return cases;
}

} // namespace vosk::e2e
