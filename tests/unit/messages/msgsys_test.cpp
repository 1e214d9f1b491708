// Writing messages: slots and inserts, word splitting, wrapping and indent,
// severities and counts, the override, the temporary log and the fatal stop.

#include "message_fixture.h"

#include <algorithm>
#include <functional>

namespace vosk::test {
namespace {

using Inserts = std::function<void(MsgSys &)>;

const std::string kHeader = "|> INFO z100 - "; // 15 characters
const std::string kIndent(kHeader.size(), ' ');

class MsgSysTest : public MessageFixture {};

// One INFO message 100 with the given text and inserts, against the log.
TEST_F(MsgSysTest, TextsSlotsAndInserts) {
    struct Case {
        const char *name;
        std::string text;
        Inserts inserts;
        std::string expected;
    };
    const std::string word150(150, 'x');
    const Case cases[] = {
        {"two slots, one insert: text stops at the second slot", "A\tB\tC", [](MsgSys &m) { m.putText("x"); },
         kHeader + "A x B\n"},
        {"more inserts than slots: the rest is dropped", "A\tB", [](MsgSys &m) { m.putText("x").putText("y"); },
         kHeader + "A x B\n"},
        {"blanks, tabs and newlines between words give single blanks", "\t.",
         [](MsgSys &m) { m.putText("  a \t\t b\r\n\nc  "); }, kHeader + "a b c .\n"},
        {"spacing of the text itself collapses", "  one    two  ", [](MsgSys &) {}, kHeader + "one two\n"},
        {"bytes of 128 and above are left out of a word", "\t",
         [](MsgSys &m) {
             m.putText("ab\xE9\xFF"
                       "cd");
         },
         kHeader + "abcd\n"},
        {"numbers: unsigned 16-bit, signed 16-bit, signed 32-bit", "\t\t\t\t",
         [](MsgSys &m) { m.putUnsigned(65535).putInt(-1).putLong(-100000).putLong(2147483647); },
         kHeader + "65535 -1 -100000 2147483647\n"},
        {"a character; a blank or control character inserts nothing", "[\t|\t|\t]",
         [](MsgSys &m) { m.putChar('Q').putChar(' ').putChar('\x01'); }, kHeader + "[ Q | | ]\n"},
        {"an empty text argument fills its slot with nothing", "Internal error\t- check",
         [](MsgSys &m) { m.putText(""); }, kHeader + "Internal error - check\n"},
        {"a null text argument counts as empty", "a\tb", [](MsgSys &m) { m.putText(nullptr); }, kHeader + "a b\n"},
        {"a 150-character word stays whole", "\t", [&](MsgSys &m) { m.putString(word150); },
         kHeader + "\n" + kIndent + word150 + "\n"},
        {"a longer run is cut into 150-character words, nothing lost", "\t",
         [&](MsgSys &m) { m.putString(word150 + "yz"); }, kHeader + "\n" + kIndent + word150 + "\n" + kIndent + "yz\n"},
        {"\"~~\" in the text breaks the line and is not written", "first~~second third", [](MsgSys &) {},
         kHeader + "first\n" + kIndent + "second third\n"},
        {"\"~~\" at the start of a word and twice in a row", "a ~~b~~~~c", [](MsgSys &) {},
         kHeader + "a\n" + kIndent + "b\n" + kIndent + "\n" + kIndent + "c\n"},
        {"\"~~\" in an argument is written as it is", "\t", [](MsgSys &m) { m.putText("a~~b"); }, kHeader + "a~~b\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MsgSys &m = open({{100, SEV_INFO, c.text}});
        m.msg(100);
        c.inserts(m);
        m.apply(endMsg);
        EXPECT_EQ(log(), c.expected);
    }
}

TEST_F(MsgSysTest, WrappingAndIndent) {
    struct Case {
        const char *name;
        std::string text;
        std::string expected;
    };
    const std::string w59(59, 'a'), w60(60, 'b'), w58(58, 'c');
    const Case cases[] = {
        {"a first word of 59 fits after the header", w59, kHeader + w59 + "\n"},
        {"a first word of 60 leaves the header alone on its line", w60, kHeader + "\n" + kIndent + w60 + "\n"},
        {"a line never reaches 76 characters: 15 + 58 + 1 + 1 = 75 fits", w58 + " d e",
         kHeader + w58 + " d\n" + kIndent + "e\n"},
        {"continuation lines are indented to the end of the header", w58 + " " + w58 + " " + w58,
         kHeader + w58 + "\n" + kIndent + w58 + "\n" + kIndent + w58 + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MsgSys &m = open({{100, SEV_INFO, c.text}});
        m.msg(100).apply(endMsg);
        EXPECT_EQ(log(), c.expected);
    }

    // Any text: every line holds at most 75 characters.
    MsgSys &m = open({{100, SEV_WARNING, "\t"}});
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += std::string(1 + i % 13, static_cast<char>('a' + i % 26)) + " ";
    m.msg(100).putString(many).apply(endMsg);
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 75u) << line;
}

TEST_F(MsgSysTest, SeveritiesHeadersAndCounts) {
    MsgSys &m = open({{1, SEV_MESSAGE, "m"},
                      {2, SEV_INFO, "i"},
                      {3, SEV_WARNING, "w"},
                      {4, SEV_ERROR, "e"},
                      {5, SEV_PLAIN, std::string(50, 'p') + " " + std::string(30, 'q')}});
    for (uint16_t n : {1, 2, 3, 4, 3})
        m.msg(n).apply(endMsg);
    EXPECT_EQ(m.warningCount(), 2);
    EXPECT_EQ(m.errorCount(), 1);
    EXPECT_EQ(m.highestSeverity(), SEV_ERROR);
    // Severity 5: no header, wrapped without indent, nothing counted.
    m.msg(5).apply(endMsg);
    EXPECT_EQ(log(), "|> MESSAGE z1 - m\n|> INFO z2 - i\n|> WARNING z3 - w\n|> ERROR z4 - e\n|> WARNING z3 - w\n" +
                         std::string(50, 'p') + "\n" + std::string(30, 'q') + "\n");
    EXPECT_EQ(m.warningCount(), 2);
    EXPECT_EQ(m.errorCount(), 1);
    EXPECT_EQ(m.highestSeverity(), SEV_ERROR);
}

// A count that wrapped would turn 65,536 errors into none and the run
// into a success; the counts stop at 65,535 instead.
TEST_F(MsgSysTest, CountsStopAtTheirLargestValue) {
    MsgSys &m = open({{3, SEV_WARNING, "w"}, {4, SEV_ERROR, "e"}});
    for (int i = 0; i < 65537; ++i)
        m.msg(4).apply(endMsg).msg(3).apply(endMsg);
    EXPECT_EQ(m.errorCount(), 65535);
    EXPECT_EQ(m.warningCount(), 65535);
}

TEST_F(MsgSysTest, PlainMessageLeavesHighestSeverity) {
    MsgSys &m = open({{5, SEV_PLAIN, "p"}, {2, SEV_INFO, "i"}});
    m.msg(5).apply(endMsg);
    EXPECT_EQ(m.highestSeverity(), SEV_MESSAGE);
    m.msg(2).apply(endMsg);
    EXPECT_EQ(m.highestSeverity(), SEV_INFO);
}

TEST_F(MsgSysTest, EmptyTextLeavesHeaderOpenAndNextMessageEndsPrevious) {
    MsgSys &m = open({{7, SEV_INFO, ""}, {8, SEV_INFO, "a\tb"}, {9, SEV_INFO, "c"}});
    m.msg(7).apply(endMsg);
    m.msg(8).putText("x"); // not ended: the next message ends it
    m.msg(9).apply(endMsg);
    EXPECT_EQ(log(), "|> INFO z7 - |> INFO z8 - a x b\n|> INFO z9 - c\n");
}

TEST_F(MsgSysTest, OverrideAppliesToNextFileMessageOnly) {
    MsgSys &m = open({{100, SEV_INFO, "i"}});
    m.overrideSeverity(SEV_WARNING).msg(100).apply(endMsg);
    m.msg(100).apply(endMsg);
    // Set before a built-in message, the override waits for the next file message.
    m.overrideSeverity(SEV_ERROR);
    EXPECT_EQ(m.openLogFile(nullptr), -1); // built-in 5, ERROR by its own record
    m.msg(100).apply(endMsg);
    m.overrideSeverity(SEV_PLAIN).msg(100).apply(endMsg);
    EXPECT_EQ(log(), "|> WARNING z100 - i\n|> INFO z100 - i\n|> ERROR S5 - Logfile already opened\n"
                     "|> ERROR z100 - i\ni\n");
    EXPECT_EQ(m.warningCount(), 1);
    EXPECT_EQ(m.errorCount(), 2);
}

TEST_F(MsgSysTest, SecondMessageFileOrLogIsAnError) {
    MsgSys &m = open({{100, SEV_INFO, "i"}});
    EXPECT_EQ(m.openMessageFile(path("test.msg"), 'q'), -1);
    m.msg(100).apply(endMsg); // the first file stays, with its letter
    EXPECT_EQ(log(), "|> ERROR S1 - Input message file already open\n|> INFO z100 - i\n");
    EXPECT_EQ(m.errorCount(), 1);
}

TEST_F(MsgSysTest, RawTextGoesIntoTheLogUnchanged) {
    MsgSys &m = open({{100, SEV_INFO, "i"}});
    m.logText("\n*** Retry Partitioning\n").logText(std::string("  two  blanks"));
    m.msg(100).apply(endMsg);
    EXPECT_EQ(log(), "\n*** Retry Partitioning\n  two  blanks|> INFO z100 - i\n");
}

TEST_F(MsgSysTest, InternalErrorAndBadValue) {
    MsgSys &m = open({{4501, SEV_ERROR, "Internal error\t- check"}, {5048, SEV_ERROR, "Value\tout of range"}});
    EXPECT_EQ(internalError(), 0);
    EXPECT_EQ(&reportBadValue(65535), &m);
    EXPECT_EQ(log(), "|> ERROR z4501 - Internal error - check\n|> ERROR z5048 - Value 65535 out of range\n");
    EXPECT_EQ(m.errorCount(), 2);
}

// Messages before the attach wait in "voskan.log" in the working directory
// (a deep one here: the full path is used), and appear first in the log.
TEST_F(MsgSysTest, TemporaryLogIsCopiedIntoTheAttachedLog) {
    const std::filesystem::path deep = dir_ / std::string(70, 'd') / std::string(70, 'e');
    std::filesystem::create_directories(deep);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    scope_.reset();
    msgs_ = std::make_unique<MsgSys>(); // as the driver has it: no log, no directory set
    scope_ = std::make_unique<ScopedMsgSys>(*msgs_);
    MsgSys &m = *msgs_;
    ASSERT_EQ(m.openMessageFile(writeMessageFile({{1, SEV_INFO, "early\t"}, {2, SEV_INFO, "late"}}), 'z'), 0);
    m.msg(1).putUnsigned(1).apply(endMsg);
    m.logText("raw\n");
    m.msg(1).putUnsigned(2).apply(endMsg);
    std::filesystem::current_path(previous);

    const std::filesystem::path temporary = deep / "voskan.log";
    ASSERT_TRUE(std::filesystem::exists(temporary));
    ASSERT_EQ(m.openLogFile(path("test.log").c_str()), 0);
    m.msg(2).apply(endMsg);
    EXPECT_EQ(log(), "|> INFO z1 - early 1\nraw\n|> INFO z1 - early 2\n|> INFO z2 - late\n");
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

// Names come the DOS way: either separator, any letter case for a file
// that exists.
TEST_F(MsgSysTest, DosStyleNamesOfMessageFileAndLog) {
    std::string dosDir = dir_.string();
    std::replace(dosDir.begin(), dosDir.end(), '/', '\\');
    writeMessageFile({{100, SEV_INFO, "i"}}, "voskfitr.msg");
    MsgSys &m = install();
    ASSERT_EQ(m.openMessageFile(dosDir + "\\VOSKFITR.MSG", 'z'), 0);
    ASSERT_EQ(m.openLogFile((dosDir + "\\test.log").c_str()), 0);
    m.msg(100).apply(endMsg);
    EXPECT_EQ(log(), "|> INFO z100 - i\n");
}

// A held log is opened but left as it was until it is released; only then
// is an older log emptied and the messages of the hold written out.
TEST_F(MsgSysTest, AHeldLogIsEmptiedOnlyWhenReleased) {
    MsgSys &m = install();
    ASSERT_EQ(m.openMessageFile(writeMessageFile({{100, SEV_INFO, "i"}}), 'z'), 0);
    writeBytes("run.log", "an older log, longer than the new one\n");
    writeBytes("other.txt", "x");
    ASSERT_EQ(m.holdLogFile(path("RUN.LOG").c_str()), 0);
    m.msg(100).apply(endMsg);
    EXPECT_EQ(readFile("run.log"), "an older log, longer than the new one\n");
    EXPECT_TRUE(m.heldLogIs(path("run.log")));
    EXPECT_TRUE(m.heldLogIs(path(".") + "/./run.log"));
    EXPECT_FALSE(m.heldLogIs(path("other.txt")));
    EXPECT_FALSE(m.heldLogIs(path("missing.txt")));
    m.releaseLog();
    EXPECT_FALSE(m.heldLogIs(path("run.log")));
    m.msg(100).apply(endMsg);
    EXPECT_EQ(readFile("run.log"), "|> INFO z100 - i\n|> INFO z100 - i\n");
}

// A refused log keeps its bytes (one the hold made is gone again) and the
// messages go to standard output.
TEST_F(MsgSysTest, ARefusedLogStaysAsItWas) {
    for (bool existed : {true, false}) {
        MsgSys &m = install();
        ASSERT_EQ(m.openMessageFile(writeMessageFile({{100, SEV_INFO, "i"}}), 'z'), 0);
        std::filesystem::remove(path("input.lim"));
        if (existed)
            writeBytes("input.lim", "BLOCK A\n");
        ASSERT_EQ(m.holdLogFile(path("input.lim").c_str()), 0);
        m.msg(100).apply(endMsg);
        ASSERT_TRUE(m.heldLogIs(path("input.lim")));
        ::testing::internal::CaptureStdout();
        m.refuseHeldLog();
        m.msg(100).apply(endMsg);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "|> INFO z100 - i\n|> INFO z100 - i\n");
        EXPECT_EQ(std::filesystem::exists(path("input.lim")), existed);
        if (existed) {
            EXPECT_EQ(readFile("input.lim"), "BLOCK A\n");
        }
    }
}

// A run that ends while the log is held still leaves its messages in it.
TEST_F(MsgSysTest, TheEndOfTheProcessReleasesAHeldLog) {
    const std::string messages = writeMessageFile({{100, SEV_INFO, "i"}});
    writeBytes("run.log", "an older log\n");
    EXPECT_EXIT(
        {
            static MsgSys m; // as the process's own: destroyed by the exit
            ScopedMsgSys scope(m);
            m.openMessageFile(messages, 'z');
            m.holdLogFile(path("run.log").c_str());
            m.msg(100).apply(endMsg);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(readFile("run.log"), "|> INFO z100 - i\n");
}

// The failure is reported in the temporary log, which then stays.
TEST_F(MsgSysTest, LogThatCannotBeOpenedIsFatal) {
    const std::string bad = path("no/such/dir/x.log");
    EXPECT_EXIT(install().openLogFile(bad.c_str()), ::testing::ExitedWithCode(2),
                "Abnormal program termination; status 4, code 2");
    MsgSys &m = install();
    m.setHook([](int16_t, int16_t) -> int16_t { return 0; });
    EXPECT_EQ(m.openLogFile(bad.c_str()), 1);
    EXPECT_EQ(readFile("voskan.log").rfind("|> FATAL S6 - Unable to open specified logfile", 0), 0u);
}

// Before the attach nobody reads the temporary log: a FATAL built-in
// message is shown on standard error as well.
TEST_F(MsgSysTest, FatalBuiltinBeforeTheAttachAlsoGoesToStandardError) {
    EXPECT_EXIT(install().openMessageFile(path("missing.msg"), 'z'), ::testing::ExitedWithCode(2),
                "^\\|> FATAL S2 - Cannot open input message file[[:space:]]+[^[:space:]]*missing.msg\n");
    MsgSys &m = install();
    m.setHook([](int16_t, int16_t) -> int16_t { return 0; });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m.openMessageFile(writeBytes("bad.msg", "NOPE"), 'z'), 1);
    m.builtin(5).endMessage(); // an ERROR stays in the temporary log only
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("|> FATAL S3 - Input message file", 0), 0u) << err;
    EXPECT_EQ(err.find("S5"), std::string::npos) << err;
    EXPECT_EQ(readFile("voskan.log").rfind("|> FATAL S3 - Input message file", 0), 0u);
}

// Without a temporary log the messages go to standard error, after a
// built-in 7 that names the log the user asked for.
TEST_F(MsgSysTest, TemporaryLogThatCannotBeOpenedGivesWayToStandardError) {
    MsgSys &m = install();
    m.setHook([](int16_t, int16_t) -> int16_t { return 0; });
    m.setTemporaryLogDirectory(path("no/such/dir"));
    m.setRequestedLogName("run.log");
    ASSERT_EQ(m.openMessageFile(writeMessageFile({{1, SEV_ERROR, "the real cause"}}), 'z'), 0);
    ::testing::internal::CaptureStderr();
    m.msg(1).apply(endMsg);
    // Continuation lines joined, since the path's length decides the wrapping.
    std::string err = ::testing::internal::GetCapturedStderr();
    for (size_t at; (at = err.find("\n ")) != std::string::npos;)
        err.replace(at, err.find_first_not_of(' ', at + 1) - at, " ");
    EXPECT_EQ(err, "|> FATAL S7 - Unable to open temporary logfile " + path("no/such/dir/voskan.log") +
                       " - messages meant for run.log go to standard error\n|> ERROR z1 - the real cause\n");
    EXPECT_EQ(m.highestSeverity(), SEV_FATAL);
}

// A log that cannot be written cannot carry its failure: it is reported on
// standard error and the run ends with exit code 2, also when the failure
// only shows as the log is closed at the end.
TEST_F(MsgSysTest, LogWriteFailureEndsTheRun) {
    const std::string messages = writeMessageFile({{1, SEV_INFO, "i"}});
    EXPECT_EXIT(
        {
            MsgSys &m = install();
            m.openMessageFile(messages, 'z');
            m.openLogFile("/dev/full");
            m.msg(1).apply(endMsg);
            std::exit(0);
        },
        ::testing::ExitedWithCode(2), "^Write error on logfile /dev/full: No space left on device. Run aborted.\n$");
    EXPECT_EXIT(
        {
            auto m = std::make_unique<MsgSys>(std::fopen("/dev/full", "w"));
            m->logText("buffered, written at the close");
            m.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(2), "^Write error on logfile the log: No space left on device");
}

// The hook decides: 0 lets the run go on; messages that the hook issues do
// not enter the fatal stop again.
int16_t hookCalls = 0;
int16_t hookStatus = 0;
int16_t hookCode = 0;

int16_t continuingHook(int16_t status, int16_t code) {
    ++hookCalls;
    hookStatus = status;
    hookCode = code;
    msgSys().msg(2).apply(endMsg);
    return 0;
}

TEST_F(MsgSysTest, FatalHookReturningZeroContinues) {
    MsgSys &m = open({{1, SEV_FATAL, "stop"}, {2, SEV_INFO, "summary"}});
    hookCalls = 0;
    m.setHook(continuingHook);
    m.msg(1).apply(endMsg);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(hookStatus, 4);
    EXPECT_EQ(hookCode, 2);
    EXPECT_EQ(m.highestSeverity(), SEV_FATAL);
    EXPECT_EQ(log(), "|> FATAL z1 - stop\n|> INFO z2 - summary\n");
}

int16_t stoppingHook(int16_t, int16_t) {
    std::fputs("hook ran\n", stderr);
    return 1;
}

TEST_F(MsgSysTest, FatalMessageEndsTheProgram) {
    EXPECT_EXIT(
        {
            MsgSys &m = open({{1, SEV_FATAL, "stop"}});
            m.msg(1).apply(endMsg);
        },
        ::testing::ExitedWithCode(2), "^Abnormal program termination; status 4, code 2\n$");
    EXPECT_EXIT(
        {
            MsgSys &m = open({{1, SEV_FATAL, "stop"}});
            m.setHook(stoppingHook);
            m.msg(1).apply(endMsg);
        },
        ::testing::ExitedWithCode(2), "^hook ran\nAbnormal program termination; status 4, code 2\n$");
    EXPECT_EXIT(
        {
            MsgSys &m = install();
            m.fatalExit(1, 7);
        },
        ::testing::ExitedWithCode(7), "status 1, code 7");
}

} // namespace
} // namespace vosk::test
