// The message file: lookup by binary search over the index, and every way a
// file or a lookup can fail (built-in messages, fatal stop with code 2).

#include "message_fixture.h"

namespace vosk::test {
namespace {

class MessageFileTest : public MessageFixture {
protected:
    // A message system that logs on standard error, so a death test sees
    // the built-in message before the termination line.
    MsgSys &onStderr() { return install(stderr); }

    static std::string u16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
};

// Every present number is found and every absent one refused, for index
// sizes around the search's boundaries; the records are written in reverse
// order, so the index has to be sorted by the builder.
TEST_F(MessageFileTest, BinarySearchFindsEveryNumber) {
    for (uint16_t n = 1; n <= 9; ++n) {
        SCOPED_TRACE("entries: " + std::to_string(n));
        Records records;
        for (uint16_t i = n; i >= 1; --i)
            records.push_back({static_cast<uint16_t>(i * 10), SEV_INFO, "m" + std::to_string(i * 10)});
        MsgSys &m = open(records);
        std::string expected;
        for (uint16_t i = 1; i <= n; ++i) {
            m.msg(static_cast<uint16_t>(i * 10)).apply(endMsg);
            expected += "|> INFO z" + std::to_string(i * 10) + " - m" + std::to_string(i * 10) + "\n";
        }
        EXPECT_EQ(log(), expected);
    }
}

TEST_F(MessageFileTest, AbsentNumbersAreFatal) {
    const Records records = {{10, SEV_INFO, "a"}, {20, SEV_INFO, "b"}, {30, SEV_INFO, "c"}};
    for (uint16_t missing : {0, 5, 15, 25, 31, 65535}) {
        SCOPED_TRACE(missing);
        EXPECT_EXIT(
            {
                MsgSys &m = onStderr();
                m.openMessageFile(writeMessageFile(records), 'z');
                m.msg(missing).putText("dropped").apply(endMsg);
            },
            ::testing::ExitedWithCode(2),
            "^\\|> FATAL S11 - Invalid message number: " + std::to_string(missing) +
                "\nAbnormal program termination; status 4, code 2\n$");
    }
}

// Files that openMessageFile refuses, each with its built-in message.
TEST_F(MessageFileTest, DamagedFilesAreRefused) {
    const std::string good = msgc::buildMessageFile({{1, SEV_INFO, "x"}});
    const std::string magic = good.substr(0, 4);
    struct Case {
        const char *name;
        std::string bytes; // empty: no file at all
        const char *expected;
    };
    const Case cases[] = {
        {"no file", "", "S2 - Cannot open input message file"},
        {"shorter than the magic", "\x64\x9B", "S8 - Read error on input message file"},
        {"wrong magic", "\x65" + good.substr(1), "S3 - Input message file"},
        {"magic but no count", magic + "\x01", "S8 - Read error on input message file"},
        {"index count 0", magic + u16(0), "S3 - Input message file"},
        {"index count 0 after records", good.substr(0, good.size() - 2) + u16(0), "S3 - Input message file"},
        {"index longer than the file", magic + std::string(6, '\0') + u16(2), "S8 - Read error on input message file"},
        {"huge count", magic + u16(0xFFFF), "S8 - Read error on input message file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.bytes.empty() ? path("absent.msg") : writeBytes("bad.msg", c.bytes);
        EXPECT_EXIT(
            {
                MsgSys &m = onStderr();
                std::exit(m.openMessageFile(file, 'z') == 1 ? 0 : 3);
            },
            ::testing::ExitedWithCode(2),
            std::string("^\\|> FATAL ") + c.expected + ".*Abnormal program termination; status 4, code 2\n$");
    }
}

// With a hook that lets the run go on, a refused file gives result 1 and
// leaves no file open, so later messages are built-in 10.
int16_t keepGoing(int16_t, int16_t) {
    return 0;
}

TEST_F(MessageFileTest, RefusedFileLeavesNoFileOpen) {
    MsgSys &m = install();
    ASSERT_EQ(m.openLogFile(path("test.log").c_str()), 0);
    m.setHook(keepGoing);
    EXPECT_EQ(m.openMessageFile(writeBytes("bad.msg", "\x64\x9B\x0F\xED" + u16(0)), 'z'), 1);
    m.msg(1).putUnsigned(1).apply(endMsg);
    const std::string text = log();
    EXPECT_EQ(text.rfind("|> FATAL S3 - Input message file ", 0), 0u) << text;
    EXPECT_NE(text.find("format\n|> FATAL S10 - No input message file open\n"), std::string::npos) << text;
}

TEST_F(MessageFileTest, RecordFaultsAreFatal) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string expected;
    };
    // One index entry for 42 pointing at offset 4.
    auto file = [](const std::string &records, uint32_t offset) {
        std::string f = "\x64\x9B\x0F\xED" + records;
        f += u16(42) + u16(offset & 0xFFFF) + u16(offset >> 16) + u16(1);
        return f;
    };
    const Case cases[] = {
        {"record offset beyond the end", file("", 4000), "S9 - Read error for message # 42"},
        {"record cut off by the end of the file", file("", 10), "S9 - Read error for message # 42"},
        {"severity byte 6", file(u16(0) + "\x06" + "x" + std::string(1, '\0'), 4), "S14 - Internal error, aborting"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeBytes("rec.msg", c.bytes);
        EXPECT_EXIT(
            {
                MsgSys &m = onStderr();
                m.openMessageFile(path, 'z');
                m.msg(42).apply(endMsg);
            },
            ::testing::ExitedWithCode(2),
            "^\\|> FATAL " + c.expected + "\nAbnormal program termination; status 4, code 2\n$");
    }
}

TEST_F(MessageFileTest, NoFileOrBadBuiltinNumberIsFatal) {
    EXPECT_EXIT(
        {
            MsgSys &m = onStderr();
            m.msg(4549).putText("design.pla").apply(endMsg);
        },
        ::testing::ExitedWithCode(2),
        "^\\|> FATAL S10 - No input message file open\nAbnormal program termination; status 4, code 2\n$");
    EXPECT_EXIT(
        {
            MsgSys &m = onStderr();
            m.builtin(15).apply(endMsg);
        },
        ::testing::ExitedWithCode(2),
        "^\\|> FATAL S12 - Invalid internal message number: 15\nAbnormal program termination");
    EXPECT_EXIT(
        {
            MsgSys &m = onStderr();
            m.builtin(13).apply(endMsg);
        },
        ::testing::ExitedWithCode(2), "^\\|> FATAL S13 - Internal error, aborting\n");
}

} // namespace
} // namespace vosk::test
