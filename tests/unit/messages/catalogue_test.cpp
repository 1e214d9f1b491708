// The catalogue against the code: every message that the fitter's sources
// issue as msg(<number>) is in data/messages.txt with at least as many
// argument slots as the call adds. The sources are scanned as they stand,
// so the test follows the tree as it grows.

#include "tools/msgc/catalogue_compiler.h"

#include "fitter/core/messages/msgsys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace vosk {
namespace {

namespace fs = std::filesystem;

struct Call {
    uint16_t number;
    size_t arguments;
    std::string where; // file:line
};

std::string readAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Comments and the insides of string and character literals become blanks
// (newlines kept), so neither can fake or hide a call.
std::string codeOnly(const std::string &src) {
    std::string out = src;
    for (size_t i = 0; i < out.size(); ++i) {
        auto blank = [&](size_t from, size_t to) {
            for (size_t k = from; k < to && k < out.size(); ++k)
                if (out[k] != '\n')
                    out[k] = ' ';
        };
        if (out.compare(i, 2, "//") == 0) {
            const size_t end = out.find('\n', i);
            blank(i, end);
            i = end == std::string::npos ? out.size() : end;
        } else if (out.compare(i, 2, "/*") == 0) {
            const size_t end = out.find("*/", i + 2);
            blank(i, end == std::string::npos ? out.size() : end + 2);
            i = end == std::string::npos ? out.size() : end + 1;
        } else if (out[i] == '"' || out[i] == '\'') {
            const char quote = out[i];
            size_t k = i + 1;
            while (k < out.size() && out[k] != quote)
                k += out[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k;
        }
    }
    return out;
}

// The inserts of the chain that starts at pos: ".put...(" calls at the
// chain's own depth, up to endMsg or the end of the statement.
size_t countInserts(const std::string &code, size_t pos) {
    static const std::regex insert(R"(\.\s*put(Text|String|Unsigned|Int|Long|Char)\s*\()");
    size_t count = 0;
    int depth = 0;
    for (size_t i = pos; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            if (--depth < 0)
                break; // the chain was an argument of an enclosing call
        } else if (depth == 0 && (c == ';' || c == ',')) {
            break;
        } else if (code.compare(i, 6, "endMsg") == 0) {
            break;
        } else if (depth == 0 && c == '.') {
            const auto from = code.begin() + static_cast<std::ptrdiff_t>(i);
            const auto to = code.begin() + static_cast<std::ptrdiff_t>(std::min(code.size(), i + 40));
            if (std::regex_search(from, to, insert, std::regex_constants::match_continuous))
                ++count;
        }
    }
    return count;
}

std::vector<Call> scanCalls(const fs::path &root) {
    static const std::regex call(R"(\.\s*msg\s*\(\s*([0-9]+)\s*\))");
    std::vector<Call> calls;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        const std::string code = codeOnly(readAll(entry.path()));
        for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            const size_t line =
                1 + static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<long>(at), '\n'));
            calls.push_back({static_cast<uint16_t>(std::stoul((*it)[1].str())),
                             countInserts(code, at + static_cast<size_t>(it->length(0))),
                             fs::relative(entry.path(), root.parent_path()).string() + ":" + std::to_string(line)});
        }
    }
    return calls;
}

msgc::CatalogueResult catalogue() {
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/data/messages.txt", std::ios::binary);
    return msgc::parseCatalogue(in, "messages.txt");
}

size_t slots(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\t'));
}

TEST(CatalogueTest, ScannerReadsChains) {
    const std::string src = "void f() {\n"
                            "  m.msg(5029)  // .putText(\"fake\")\n"
                            "     .putText(a.c_str()).putString(std::string(b))\n"
                            "     .putChar(';').apply(endMsg).putText(\"after the end\");\n"
                            "  msgSys().msg(1).putUnsigned(x); m.putText(y);\n"
                            "  g(m.msg(2).putInt(k), z.putText(w));\n"
                            "  m.msg(kNumber).putText(q).apply(endMsg);\n"
                            "}\n";
    const std::string code = codeOnly(src);
    const size_t a = code.find("msg(5029)") + 9, b = code.find("msg(1)") + 6, c = code.find("msg(2)") + 6;
    EXPECT_EQ(countInserts(code, a), 3u);
    EXPECT_EQ(countInserts(code, b), 1u);
    EXPECT_EQ(countInserts(code, c), 1u);
}

TEST(CatalogueTest, CatalogueCompilesAndSummaryTextsSuitTheRunner) {
    const auto cat = catalogue();
    ASSERT_TRUE(cat.errors.empty()) << cat.errors.front();
    std::map<uint16_t, std::string> texts;
    for (const auto &r : cat.records)
        texts[r.number] = r.text;
    // The runner takes a log line with "%%" and "SUCCESSFUL" as success:
    // only the success summary may have both, and only it has "%%".
    ASSERT_TRUE(texts.count(6029) && texts.count(6025) && texts.count(6024));
    EXPECT_NE(texts[6029].find("%%"), std::string::npos);
    EXPECT_NE(texts[6029].find("SUCCESSFUL"), std::string::npos);
    for (const auto &[number, text] : texts) {
        if (number == 6029)
            continue;
        EXPECT_EQ(text.find("%%"), std::string::npos) << number;
    }
    std::string upper = texts[6025];
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(upper.find("SUCCESSFUL"), std::string::npos);
    // The success line must stay whole: "%%" and "SUCCESSFUL" before the
    // design name, so a long name cannot wrap them apart.
    EXPECT_LT(texts[6029].find("SUCCESSFUL"), texts[6029].rfind('\t'));
}

TEST(CatalogueTest, EveryIssuedMessageHasItsSlots) {
    const auto cat = catalogue();
    ASSERT_TRUE(cat.errors.empty()) << cat.errors.front();
    std::map<uint16_t, size_t> slotCount;
    for (const auto &r : cat.records)
        slotCount[r.number] = slots(r.text);
    const std::vector<Call> calls = scanCalls(fs::path(VOSK_SOURCE_DIR) / "fitter");
    EXPECT_FALSE(calls.empty());
    for (const Call &c : calls) {
        const auto it = slotCount.find(c.number);
        if (it == slotCount.end()) {
            ADD_FAILURE() << c.where << ": message " << c.number << " is not in data/messages.txt";
            continue;
        }
        EXPECT_GE(it->second, c.arguments)
            << c.where << ": message " << c.number << " is issued with " << c.arguments << " arguments";
    }
}

} // namespace
} // namespace vosk
