// The design-source dump: its name, its layout, and when it is written.
#include "prep_fixture.h"

#include "platform/clock.h"

namespace vosk::testing {
namespace {

// Sets the calendar clock to a constant for each test and offers the written dump in a form that
// can be compared as one string.
class DesignSourceDumpTest : public PrepTest {
protected:
    void SetUp() override {
        PrepTest::SetUp();
        setCalendarClockForTest([] { return std::time_t(0); });
    }
    void TearDown() override {
        // Replaces the fixed clock so that later tests in the same process do not run with it.
        setCalendarClockForTest({});
        PrepTest::TearDown();
    }
    // The dump with CR LF read back as LF, the date line left out.
    std::string dump(const std::string &name) {
        std::string text = fileText(name), out;
        for (char c : text)
            if (c != '\r')
                out += c;
        // Erases from the label through the newline: with the label at 30 and the newline at 50,
        // that is 21 characters. A text without the label is returned whole.
        const size_t date = out.find("DATE     ");
        if (date != std::string::npos)
            out.erase(date, out.find('\n', date) + 1 - date);
        return out;
    }
};

TEST_F(DesignSourceDumpTest, LayoutOfHeaderDeclarationsGroupsAndEquations) {
    // The first two rows feed y and q.D, giving a + b for both; the third feeds q.C and q.RE,
    // giving /a. Pin q has no number, hence the "?" in the dump, and its q.D input makes it a REG
    // pin written with ":=".
    read("#ZAQ TITLE small\n#ZAQ PIN a:2 b:3 y:4 q\n#ZAQ NODE n:40/q\n#ZAQ GROUP A a b y q n\n.type f\n.i 2\n.o 4\n"
         ".ilb a b\n.ob y q.D q.C q.RE\n.phase 1111\n.p 3\n1- 11~~\n-1 11~~\n0- ~~11\n.e\n");
    d().options.setDebugLevel(1);
    prepareToTyping();
    writeDesignSource(d());
    // The character before each "=" stands in column 14.
    EXPECT_EQ(dump("design.pds"), "TITLE    FILE small\n"
                                  "PATTERN  unspecified\n"
                                  "AUTHOR   unspecified\n"
                                  "REVISION Created from PLA file \n"
                                  "COMPANY  unspecified\n"
                                  "\n"
                                  "CHIP     unspecified VOSK835\n"
                                  "PIN    2              a \n"
                                  "PIN    3              b \n"
                                  "PIN    4              y \n"
                                  "PIN    ?              q  REG ;\n"
                                  "NODE  40                n PAIR q\n"
                                  "GROUP VOSK_SEG_A a b y q n \n"
                                  "\n"
                                  "\n"
                                  "EQUATIONS\n"
                                  "\n"
                                  "y              = a\n"
                                  "               + b\n"
                                  "\n"
                                  "q             := a\n"
                                  "               + b\n"
                                  "\n"
                                  "q.RSTF         = /a\n"
                                  "\n"
                                  "q.CLKF         = /a\n"
                                  "\n");
}

// A set without product terms writes no text of its own: the equation's
// line ends with the caller's newline alone.
TEST_F(DesignSourceDumpTest, EmptySetWritesNothing) {
    read("#ZAQ PIN a:2 q\n.type f\n.i 1\n.o 3\n.ilb a\n.ob q.D q.C q.RE\n.phase 111\n.p 1\n1 111\n.e\n");
    prepareToTyping();
    // The control's value serves as an index into sets, so it is checked against setCount before
    // the set is changed.
    const uint16_t reset = pin("q").controls[PinNode::kReset].value;
    ASSERT_LT(reset, d().setCount);
    // A zero in the first element is what makes the set empty.
    d().sets[reset][0] = 0;
    writeDesignSource(d());
    const std::string text = dump("design.pds");
    // The next equation follows directly. The blank line that separates equations elsewhere
    // belongs to the text of the terms, which is absent here.
    EXPECT_NE(text.find("q.RSTF         = \nq.CLKF         = "), std::string::npos) << text;
}

TEST_F(DesignSourceDumpTest, GroupsOfSevenAndLongTermsWrap) {
    std::string names, ilb, row;
    // Twelve inputs and a row of twelve ones make a single product term with twelve factors, long
    // enough to wrap.
    for (int i = 0; i < 12; ++i) {
        names += " signal_name_" + std::to_string(i);
        ilb += " signal_name_" + std::to_string(i);
        row += "1";
    }
    // Cutting the list before signal_name_7 leaves names 0 to 6, seven members for the group.
    read("#ZAQ PIN" + names + " y\n#ZAQ GROUP A" + names.substr(0, names.find(" signal_name_7")) +
         "\n.type f\n.i 12\n.o 1\n.ilb" + ilb + "\n.ob y\n.phase 1\n.p 1\n" + row + " 1\n.e\n");
    prepareToTyping();
    writeDesignSource(d());
    const std::string text = dump("design.pds");
    // A GROUP line holds six names; the seventh goes on a second line that repeats the keyword and
    // the group name.
    EXPECT_NE(text.find("GROUP VOSK_SEG_A signal_name_0 signal_name_1 signal_name_2 signal_name_3 signal_name_4 "
                        "signal_name_5 \nGROUP VOSK_SEG_A signal_name_6 \n\n"),
              std::string::npos)
        << text;
    // The break comes after the operator, so the first line ends in "* " and the sixth factor
    // opens the next.
    EXPECT_NE(text.find("y              = signal_name_0 * signal_name_1 * signal_name_2 * signal_name_3 * "
                        "signal_name_4 * \n             signal_name_5 * "),
              std::string::npos)
        << text;
}

// The header supplies only a base name: directories with either kind of slash are dropped, and so
// is everything from the first dot, which turns steer.x.pla into steer.pds. Letter case stays, as
// in DOS.pds. A header of "/" leaves no base name, and the input file's name is used as if no
// header were set.
TEST_F(DesignSourceDumpTest, NameIsTheBaseNameBesideTheInputFile) {
    struct Case {
        const char *fileNameHeader;
        const char *expected;
    };
    const Case cases[] = {
        {nullptr, "design.pds"},
        {"other.pla", "other.pds"},
        {"../../elsewhere/steer.x.pla", "steer.pds"},
        {"C:\\DESIGNS\\DOS.PLA", "DOS.pds"},
        {"/", "design.pds"},
    };
    for (const Case &c : cases) {
        read("#ZAQ PIN a:2 y:4\n.type f\n.i 1\n.o 1\n.ilb a\n.ob y\n.phase 1\n.p 1\n1 1\n.e\n");
        if (c.fileNameHeader)
            d().setHeader(PLAdsgn::kDesignFileName, c.fileNameHeader);
        // The directory is that of the input file in each case, even when the header names another
        // one.
        EXPECT_EQ(designSourceFileName(d()), (dir_ / c.expected).string());
    }
}

TEST_F(DesignSourceDumpTest, WrittenOnlyUnderDebugAndTheLogEndsThePhase) {
    const std::string text = "#ZAQ PIN a:2 y:4\n.type f\n.i 1\n.o 1\n.ilb a\n.ob y\n.phase 1\n.p 1\n1 1\n.e\n";
    read(text);
    runPla2db(ctx());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "design.pds"));
    EXPECT_NE(logText().find("\n*** End of Pla2db. \n"), std::string::npos);

    // A second input name gives this run a dump file of its own, apart from the design.pds checked
    // above.
    read(text, "debug.pla");
    d().options.setDebugLevel(1);
    // The log keeps the first run's text, end line included, so the search below starts where the
    // second run's output begins.
    const size_t before = logText().size();
    runPla2db(ctx());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "debug.pds"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "debug.pds.tmp"));
    // With the debug level set, the phase writes the dump and leaves its closing line out of the
    // log.
    EXPECT_EQ(logText().find("End of Pla2db", before), std::string::npos);
}

} // namespace
} // namespace vosk::testing
