// The catalogue compiler: what it accepts, what it refuses (with the line),
// and that its output is the file the message system reads.

#include "message_fixture.h"

namespace vosk::test {
namespace {

// Takes the catalogue compiler through its stages: source text parsed into records or errors,
// records built into a binary image, and both joined in a compile from file to file. The parsing
// tests feed strings through parse(), whose fixed name "cat.txt" is the prefix of the expected
// errors. The compile tests use real files in the fixture's scratch directory. One of them opens
// the result in a MsgSys, so the writer and the reader must agree on the format.
class MsgcTest : public MessageFixture {
protected:
    static msgc::CatalogueResult parse(const std::string &source) {
        std::istringstream in(source);
        return msgc::parseCatalogue(in, "cat.txt");
    }
};

TEST_F(MsgcTest, AcceptedSource) {
    // 150 characters is the longest word allowed; RefusedLines tries 151.
    const std::string word150(150, 'w');
    const auto r = parse("# comment\n"
                         "\n"
                         "   # indented comment\n"
                         "4549 INFO Fitting design <> for device <>\r\n"
                         "5025 PLAIN <>\n"
                         "7 FATAL  two  blanks  \n"
                         "65535 WARNING " +
                         word150 +
                         "\n"
                         "0 MESSAGE\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    ASSERT_EQ(r.records.size(), 5u);
    EXPECT_EQ(r.records[0].number, 4549);
    EXPECT_EQ(r.records[0].severity, SEV_INFO);
    // Each "<>" is stored as one tab, the mark of an argument slot, which is why a tab typed in
    // the source is refused. The carriage return at the line's end is dropped.
    EXPECT_EQ(r.records[0].text, "Fitting design \t for device \t");
    EXPECT_EQ(r.records[1].severity, SEV_PLAIN);
    EXPECT_EQ(r.records[1].text, "\t");
    // Blanks around the text are trimmed, but those between words are kept.
    EXPECT_EQ(r.records[2].text, "two  blanks");
    EXPECT_EQ(r.records[3].number, 65535);
    // A message may have no text, but it needs a severity: "1" alone is refused below.
    EXPECT_EQ(r.records[4].text, "");
}

TEST_F(MsgcTest, RefusedLines) {
    struct Case {
        std::string source;
        std::string error;
    };
    const Case cases[] = {
        {"1 INFO a\n\n1 ERROR b\n", "cat.txt:3: message 1 already defined on line 1"},
        {"1 INFO tab\there\n", "cat.txt:1: text holds a character that is not printable ASCII"},
        {"1 INFO caf\xE9\n", "cat.txt:1: text holds a character that is not printable ASCII"},
        {"1 INFO " + std::string(151, 'w') + "\n", "cat.txt:1: text holds a word longer than 150 characters"},
        {"1 INFO <>" + std::string(151, 'w') + "<>\n", "cat.txt:1: text holds a word longer than 150 characters"},
        {"1 NOTE a\n", "cat.txt:1: bad severity \"NOTE\""},
        {"1 info a\n", "cat.txt:1: bad severity \"info\""},
        {"1\n", "cat.txt:1: bad severity \"\""},
        {"65536 INFO a\n", "cat.txt:1: bad message number \"65536\""},
        {"-1 INFO a\n", "cat.txt:1: bad message number \"-1\""},
        {"x12 INFO a\n", "cat.txt:1: bad message number \"x12\""},
        {"# nothing but comments\n", "cat.txt: the catalogue holds no message"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const auto r = parse(c.source);
        // Exactly one error is expected, so a source whose sole line is refused must not also be
        // reported as holding no message. The ASSERT also protects errors[0].
        ASSERT_EQ(r.errors.size(), 1u);
        // rfind from position 0 can match only at the start, so this checks a prefix and allows
        // further detail after it.
        EXPECT_EQ(r.errors[0].rfind(c.error, 0), 0u) << r.errors[0];
    }
    // Words split by slot markers stay within the limit.
    EXPECT_TRUE(parse("1 INFO " + std::string(150, 'w') + "<>" + std::string(150, 'v') + "\n").errors.empty());
}

TEST_F(MsgcTest, ImageLayout) {
    const std::string image = msgc::buildMessageFile({{300, SEV_ERROR, "b\t"}, {20, SEV_INFO, "a"}});
    // Records keep the order given, while the index is sorted by number. The first record takes 6
    // bytes from offset 4, so the second starts at 10; index numbers are low byte first, 2C 01
    // being 300. The lengths are passed because the literals hold NULs, and "\x03" is split from
    // "b" because the escape would otherwise swallow it as a hex digit.
    const std::string expected = std::string("\x64\x9B\x0F\xED") + // magic
                                 std::string("\0\0\x03"
                                             "b\t\0",
                                             6) + // 300 at offset 4
                                 std::string("\0\0\x01"
                                             "a\0",
                                             5) + // 20 at offset 10
                                 std::string("\x14\0\x0A\0\0\0"
                                             "\x2C\x01\x04\0\0\0",
                                             12) + // index, sorted
                                 std::string("\x02\0", 2);
    EXPECT_EQ(image, expected);
}

TEST_F(MsgcTest, CompiledFileIsReadByTheMessageSystem) {
    // Number 5 comes before 2 here, so the lookup below also depends on the index being sorted.
    writeBytes("cat.txt", "5 WARNING Hello <> and <>\n2 INFO x\n");
    std::ostringstream err;
    ASSERT_EQ(msgc::compileCatalogue(path("cat.txt"), path("out.msg"), err), 0) << err.str();
    MsgSys &m = install();
    ASSERT_EQ(m.openMessageFile(path("out.msg"), 'z'), 0);
    ASSERT_EQ(m.openLogFile(path("test.log").c_str()), 0);
    // Arguments fill the slots from left to right, and endMsg completes the message.
    m.msg(5).putText("a").putUnsigned(7).apply(endMsg);
    EXPECT_EQ(log(), "|> WARNING z5 - Hello a and 7\n");
}

TEST_F(MsgcTest, RefusedCatalogueWritesNothing) {
    writeBytes("cat.txt", "5 WARNING a\n5 INFO b\n");
    // An output from an earlier compile must survive a refused one unchanged, with no partial file
    // left beside it.
    writeBytes("out.msg", "previous");
    std::ostringstream err;
    EXPECT_EQ(msgc::compileCatalogue(path("cat.txt"), path("out.msg"), err), 1);
    EXPECT_NE(err.str().find("cat.txt:2: message 5 already defined on line 1"), std::string::npos) << err.str();
    EXPECT_EQ(readFile("out.msg"), "previous");
    EXPECT_FALSE(std::filesystem::exists(path("out.msg.partial")));
    // A source that cannot be opened gives the same result 1 as a refused one.
    EXPECT_EQ(msgc::compileCatalogue(path("absent.txt"), path("out.msg"), err), 1);
}

} // namespace
} // namespace vosk::test
