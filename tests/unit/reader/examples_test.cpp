// The bundled example designs and the regression inputs read through the
// whole reader; a CR LF copy of a design reads the same as the LF one.

#include "reader_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vosk::testing {
namespace {

using ExamplesTest = ReaderTest;

std::vector<std::filesystem::path> filesIn(const std::string &dir, const std::string &prefix) {
    std::vector<std::filesystem::path> out;
    for (const auto &e : std::filesystem::directory_iterator(std::string(VOSK_SOURCE_DIR) + "/" + dir))
        if (e.path().extension() == ".pla" && e.path().filename().string().rfind(prefix, 0) == 0)
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::string fileText(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Everything the reader produced, as text, for comparing two readings.
std::string summary(ReaderTest &t, PLAdsgn &d) {
    std::ostringstream s;
    s << d.productTermCount << " terms, " << d.setCount << " sets\n";
    for (uint16_t i = 0; i < d.productTermCount; ++i)
        s << t.literals(i) << "\n";
    for (uint32_t i = 0; !d.signals.isEmpty() && i <= d.signals.lastIndex(); ++i) {
        Signal &sig = d.signals.at(static_cast<uint16_t>(i));
        s << d.pins.at(sig.pinNode).name << sig.suffix << " " << int(sig.flags) << " " << t.set(sig.onSet) << " "
          << t.set(sig.offSet) << "\n";
    }
    return s.str();
}

TEST_F(ExamplesTest, EveryExampleReadsWithoutErrors) {
    const auto examples = filesIn("examples", "");
    ASSERT_GE(examples.size(), 4u);
    for (const auto &p : examples) {
        SCOPED_TRACE(p.string());
        TearDown();
        SetUp();
        EXPECT_EQ(read(fileText(p), p.filename().string()), 0);
        EXPECT_EQ(messages(), Lines{});
        EXPECT_GT(design().setCount, 0);
        EXPECT_NE(design().header(PLAdsgn::kDeviceName), nullptr);
    }
}

TEST_F(ExamplesTest, CrLfCopyReadsTheSame) {
    const std::string lf = fileText(std::string(VOSK_SOURCE_DIR) + "/examples/counter4.pla");
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_EQ(read(lf, "lf.pla"), 0);
    const std::string first = summary(*this, design());
    ASSERT_EQ(read(crlf, "crlf.pla"), 0);
    EXPECT_EQ(summary(*this, design()), first);
    EXPECT_STREQ(design().header(PLAdsgn::kTitle), "4-bit counter");
    EXPECT_EQ(messages(), Lines{});
}

// Inputs that once broke the reader: each must read to some result without
// touching memory it does not own (the sanitizer build checks that).
TEST_F(ExamplesTest, RegressionInputsReadToAResult) {
    for (const auto &p : filesIn("tests/fixtures/reader", "regress-")) {
        SCOPED_TRACE(p.string());
        TearDown();
        SetUp();
        const int result = read(fileText(p), p.filename().string());
        EXPECT_GE(result, 0);
        EXPECT_LE(result, 2);
    }
}

} // namespace
} // namespace vosk::testing
