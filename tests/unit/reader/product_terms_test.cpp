// The product-term section: cutting the row stream, decoding rows, building
// and sharing the sets, the checks when ".p" starts the section, and the
// JEDEC file name.

#include "reader_fixture.h"

namespace vosk::testing {
namespace {

using ProductTermTest = ReaderTest;

const std::string kHeader = "#ZAQ PIN a:3 b:4 c:5 y:6 z:7\n.type f\n";

TEST_F(ProductTermTest, RowStreamIsCutEveryRowLength) {
    ASSERT_EQ(read(kHeader + ".i 2\n.o 1\n.ilb a b\n.ob y\n.phase 1\n.p 2\n0 11\n-01\n.e\n"), 0);
    EXPECT_EQ(messages(), Lines{});
    EXPECT_EQ(literals(0), "!a b");
    EXPECT_EQ(literals(1), "!b"); // tokens 0, 11 and -01: rows 011 and -01
    EXPECT_EQ(set(signal("y").onSet), "0,1");
}

TEST_F(ProductTermTest, RowDecoding) {
    // a is declared "-": its column reads inverted. Row 1 is special ("?"),
    // row 2 feeds nothing, rows 3 and 4 have off-set characters.
    ASSERT_EQ(read(kHeader + ".i 3\n.o 2\n.ilb a - b c\n.ob y z\n.phase 11\n.p 5\n"
                             "1-0 1~\n-?0 ~1\n--- ~~\n0-1 01\n--1 -1\n.e\n"),
              0);
    EXPECT_EQ(messages(), Lines{});
    EXPECT_EQ(literals(0), "!a !c");
    EXPECT_EQ(literals(1), "b !b");
    EXPECT_EQ(literals(2), "");
    EXPECT_EQ(literals(3), "a c");
    EXPECT_EQ(set(signal("y").onSet), "0");
    EXPECT_EQ(set(signal("y").offSet), "3,4");
    EXPECT_EQ(set(signal("z").onSet), "1,3,4");
    EXPECT_EQ(signal("z").offSet, kNoIndex);
    EXPECT_EQ(design().setCount, 3);
    for (uint16_t t = 0; t < design().productTermCount; ++t)
        EXPECT_EQ(design().productTerms[t].outputUse, nullptr); // released with the section
}

TEST_F(ProductTermTest, EqualSetsShareTheFirstIndexAndTheTableStaysFull) {
    ASSERT_EQ(read(kHeader + ".i 1\n.o 3\n.ilb a\n.ob y z c\n.phase 101\n.p 2\n1 111\n0 1~1\n.e\n"), 0);
    EXPECT_EQ(signal("y").onSet, 0);
    EXPECT_EQ(signal("z").onSet, 1);
    EXPECT_EQ(signal("c").onSet, 0);
    EXPECT_EQ(design().setCount, 3);
    EXPECT_EQ(design().sets[2], design().sets[0]);
    EXPECT_EQ(signal("y").flags & Signal::kPhase, Signal::kPhase);
    EXPECT_EQ(signal("z").flags & Signal::kPhase, 0);
}

TEST_F(ProductTermTest, PhaseTextIsReadOnlyAsFarAsItGoes) {
    ASSERT_EQ(read(kHeader + ".i 1\n.o 3\n.ilb a\n.ob y z c\n.phase 0\n.p 1\n1 111\n.e\n"), 0);
    EXPECT_EQ(signal("y").flags & Signal::kPhase, 0);
    EXPECT_EQ(signal("z").flags & Signal::kPhase, Signal::kPhase); // no digit: positive
    EXPECT_EQ(signal("c").flags & Signal::kPhase, Signal::kPhase);
}

TEST_F(ProductTermTest, NoPhaseIsAWarning) {
    ASSERT_EQ(read(kHeader + ".i 1\n.o 1\n.ilb a\n.ob y\n.p 1\n1 1\n.e\n"), 0);
    EXPECT_EQ(messages(), Lines{"5021"});
    EXPECT_NE(logText().find("WARNING z5021"), std::string::npos);
    EXPECT_EQ(signal("y").flags & Signal::kPhase, Signal::kPhase);
}

TEST_F(ProductTermTest, RowCountsThatDisagreeWithP) {
    struct Case {
        const char *rows;
        Lines expected;
    };
    const Case cases[] = {
        {".p 1\n1 1\n0 1\n.e\n", {"5024 2", "5024 2"}},
        // Every extra row is refused, not only the first.
        {".p 1\n1 1\n0 1\n- 1\n.e\n", {"5024 2", "5024 3", "5024 3"}},
        {".p 3\n1 1\n0 1\n.e\n", {"5024 2"}},
        // An incomplete last row is ignored.
        {".p 1\n1 1 0\n.e\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        TearDown();
        SetUp();
        EXPECT_EQ(read(kHeader + ".i 1\n.o 1\n.ilb a\n.ob y\n.phase 1\n" + c.rows), 0);
        EXPECT_EQ(messages(), c.expected);
        if (!c.expected.empty()) {
            EXPECT_EQ(design().setCount, 0);
            EXPECT_EQ(signal("y").onSet, kNoIndex);
        }
    }
}

TEST_F(ProductTermTest, SectionStartChecks) {
    struct Case {
        const char *descriptor;
        Lines expected;
    };
    const Case cases[] = {
        // Lists longer than their counts are errors: the section never starts.
        {".type f\n.i 1\n.o 1\n.ilb a b\n.ob y\n.phase 1\n", {"5016 1", "5025 1"}},
        {".type f\n.i 1\n.o 1\n.ilb a\n.ob y z\n.phase 11\n", {"5023 1", "5025 1"}},
        {".i 1\n.o 1\n.ilb a\n.ob y\n.phase 1\n", {"5022"}},
        {".type f\n.ilb a\n.ob y\n.phase 1\n", {"5018", "5020", "5025 2"}},
        {".type f\n.i 1\n.o 1\n.phase 1\n", {"5016 1", "5023 1", "5017", "5019", "5025 4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.descriptor);
        TearDown();
        SetUp();
        const int result = read("#ZAQ PIN a:3 b:4 y:6 z:7\n" + std::string(c.descriptor) + ".p 1\n1 1\n.e\n");
        EXPECT_EQ(result, c.expected.back().rfind("5025", 0) == 0 ? 2 : 0);
        EXPECT_EQ(messages(), c.expected);
    }
}

TEST_F(ProductTermTest, ForcedErrorStopsEvenWhenTheFileSaysWarning) {
    // A list longer than its count must stop the section whatever severity
    // the message file gives 5016, or decoding would run past the row.
    std::vector<test::MessageSpec> records = test::numberedCatalogue();
    for (test::MessageSpec &r : records)
        if (r.number == 5016)
            r.severity = SEV_WARNING;
    const std::string msgPath = test::writeMessageFile((dir_ / "WARN.MSG").string(), records);
    log_.reset();
    log_ = std::make_unique<test::MessageLog>();
    ASSERT_EQ(log_->open(msgPath), 0);
    EXPECT_EQ(read(kHeader + ".i 1\n.o 1\n.ilb a b c\n.ob y\n.phase 1\n.p 1\n1 1\n.e\n"), 2);
    EXPECT_NE(logText().find("ERROR z5016"), std::string::npos) << logText();
    // A shorter list keeps the file's severity and the section reads.
    EXPECT_EQ(read(kHeader + ".i 3\n.o 1\n.ilb a b\n.ob y\n.phase 1\n.p 1\n11- 1\n.e\n"),
              2); // the first run's error counts
}

TEST_F(ProductTermTest, JedecFileName) {
    struct Case {
        const char *name;
        const char *jedec;
    };
    const Case cases[] = {
        {"x.pla", "x.JED"},
        {"./x.pla", "x.JED"},
        {"d.1/x.pla", "d.1/x.JED"},
        {"C:\\v.2\\des.pla", "C:\\v.2\\des.JED"},
        {"noext", "noext.JED"},
        {"a.b.c", "a.JED"},
        {"dir\\.hidden", "dir\\.JED"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jedecFileName(c.name, c.name), c.jedec) << c.name;
    // A JED_FILE header names the file; the input file's directory holds it.
    EXPECT_EQ(jedecFileName("d.1/x.pla", "out\\y.jed"), "d.1/y.JED");
}

TEST_F(ProductTermTest, DesignAndJedecNamesDefaultAfterReading) {
    ASSERT_EQ(read(kHeader + ".i 1\n.o 1\n.ilb a\n.ob y\n.phase 1\n.p 1\n1 1\n.e\n", "x.pla"), 0);
    EXPECT_EQ(std::string(design().header(PLAdsgn::kDesignFileName)), (dir_ / "x.pla").string());
    EXPECT_EQ(std::string(design().header(PLAdsgn::kJedecFileName)), (dir_ / "x.JED").string());
    ASSERT_EQ(read("#ZAQ FILENAME top.pla\n#ZAQ JED_FILE out.jed\n" + kHeader +
                   ".i 1\n.o 1\n.ilb a\n.ob y\n.phase 1\n.p 1\n1 1\n.e\n"),
              0);
    EXPECT_STREQ(design().header(PLAdsgn::kDesignFileName), "top.pla");
    EXPECT_EQ(std::string(design().header(PLAdsgn::kJedecFileName)), (dir_ / "out.JED").string());
    EXPECT_EQ(design().outputFileName(".rpt"), (dir_ / "top.rpt").string());
}

TEST_F(ProductTermTest, MissingInputFileIsFatal) {
    design_ = std::make_unique<PLAdsgn>();
    reader_ = std::make_unique<PLAinput>();
    EXPECT_EQ(readPlaFile(*reader_, *design_), 1);
    design_->setHeader(PLAdsgn::kInputFileName, (dir_ / "absent.pla").string());
    EXPECT_EQ(readPlaFile(*reader_, *design_), 1);
    EXPECT_EQ(messages(), (Lines{"5026", "5027"})); // the long name wraps onto the next line
    EXPECT_NE(logText().find("absent.pla"), std::string::npos);
    EXPECT_NE(logText().find("FATAL z5027"), std::string::npos);
}

} // namespace
} // namespace vosk::testing
