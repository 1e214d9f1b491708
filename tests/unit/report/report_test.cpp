/*
 * Drives the whole report writer on small designs with hand-made fits and checks the report and
 * timing files it leaves in the scratch directory, together with the numbered messages in the log.
 * A test loads a design, places it, then writes the report; the order is fixed because placing
 * reads the loaded design and writing reads both. The status number passed in decides the closing
 * block and the failure section. Later tests cover missing fit records, a blocked output name,
 * file naming, the option listing and how often the writer asks the fit for capacities.
 */
#include "tests/unit/report/report_fixture.h"

#include "fitter/core/messages/msgsys.h"

namespace vosk::test {
namespace {

using Report = ReportFixture;

// One report per bundled example, each fitted by hand as a complete fit.
TEST_F(Report, GoldenReportsOfTheExamples) {
    // Both files of an example come from the single report(5) call, so the timing file can be read
    // only after it. Read earlier, it would be empty, and with VOSK_UPDATE_GOLDEN=1 that empty
    // text would become the golden file.
    for (const char *example : {"counter4", "decoder3to8", "traffic_fsm", "xor_sync", "halfadd755", "inreg845"}) {
        SCOPED_TRACE(example);
        // The fit is a fixture member, so without this the placement of the previous example would
        // still be in it.
        fit_ = HandFit();
        loadExample(std::string(example) + ".pla");
        placeByHand();
        expectGolden(std::string(example) + ".rpt", report(5));
        expectGolden(std::string(example) + ".tal", readWhole(reportPath(".tal")));
    }
}

TEST_F(Report, CompletionBlockInTheReportAndTheLog) {
    loadExample("counter4.pla");
    placeByHand();
    const std::string full = "\nPartitioning 100% - Completed\nPlacement    100% - Completed\nRouting      100% - "
                             "Completed\n";
    // Status 5 alone counts as success; status 4 reports the same 100% figures but ends as
    // unsuccessful. Status 2 covers two failures told apart by the routed figure: 0 gives the
    // placement section with placement at 0%, while 37 gives the routing section with placement at
    // 100%.
    struct Case {
        uint16_t status;
        int routed;
        std::string section; // the failure section's box, none when empty
        std::string figures;
        bool success;
    } cases[] = {
        {5, 100, "", full, true},
        {4, 100, "", full, false},
        {2, 0, "* PLACEMENT FAILURE REPORT *",
         "\nPartitioning 100% - Completed\nPlacement      0% - Completed\nRouting        0% - Completed\n", false},
        {2, 37, "* ROUTING FAILURE REPORT *",
         "\nPartitioning 100% - Completed\nPlacement    100% - Completed\nRouting       37% - Completed\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        fit_.routed = c.routed;
        // Drops the messages of loading and of the previous case, so that front() below is the
        // first message of this report.
        log_->fresh();
        const std::string text = lf(report(c.status));
        const std::string closing = c.figures + (c.success ? "%%% Fitting process is successful %%%\n"
                                                           : "%%% Fitting process is unsuccessful %%%\n");
        // The size test has to come first: with a shorter text the subtraction would wrap round
        // and compare would throw out_of_range.
        EXPECT_TRUE(text.size() >= closing.size() &&
                    text.compare(text.size() - closing.size(), closing.size(), closing) == 0)
            << text.substr(text.size() > 300 ? text.size() - 300 : 0);
        // Compares two truth values, so a failure section that appears for status 4 or 5 fails
        // just as a missing one does for status 2.
        EXPECT_EQ(text.find("FAILURE REPORT") != std::string::npos, !c.section.empty());
        if (!c.section.empty()) {
            EXPECT_NE(text.find(c.section), std::string::npos);
        }
        EXPECT_NE(log_->text().find(closing), std::string::npos) << "the log carries the block too";
        const auto messages = log_->fresh();
        // Stops the test before front() and back() are used on an empty list, and makes 8015 and
        // 8016 two separate messages.
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.front().substr(0, 4), "8015");
        EXPECT_EQ(messages.back().substr(0, 4), "8016");
    }
}

TEST_F(Report, MissingEngineRecordsWriteNoFileButTheLogGetsTheFigures) {
    loadExample("counter4.pla");
    // Round 0 drops the signal records, round 1 the pin records, and round 2 both, along with the
    // fit pointer itself.
    for (int missing = 0; missing < 3; ++missing) {
        SCOPED_TRACE(missing);
        fit_ = HandFit();
        placeByHand();
        if (missing != 1)
            fit_.signalRecords.reset();
        if (missing != 0)
            fit_.pinRecords.reset();
        log_->fresh();
        ReportInputs in = inputs();
        if (missing == 2)
            in.fit = nullptr;
        // Called directly because report() builds its own inputs and would put the fit pointer
        // back.
        writeFittingReport(in, 1);
        EXPECT_FALSE(std::filesystem::exists("counter4.rpt"));
        EXPECT_FALSE(std::filesystem::exists("counter4.tal"));
        std::vector<std::string> numbers;
        for (const std::string &m : log_->fresh())
            numbers.push_back(m.substr(0, 4));
        // The whole list is compared, so an extra message fails the test as well as a missing one.
        EXPECT_EQ(numbers, (std::vector<std::string>{"8015", "9000"})) << "no report, no 8016";
        EXPECT_NE(log_->text().find("Partitioning   0% - Completed\nPlacement      0% - Completed\nRouting        "
                                    "0% - Completed\n%%% Fitting process is unsuccessful %%%\n"),
                  std::string::npos);
    }
}

TEST_F(Report, AFileThatCannotBeWrittenGives9002AndLeavesNothing) {
    loadExample("counter4.pla");
    placeByHand();
    std::filesystem::create_directory("counter4.rpt"); // no file can take its place
    // The old text shows later that the timing file was really replaced, though the report before
    // it failed.
    std::ofstream("counter4.tal") << "old";
    report(5);
    std::vector<std::string> warnings;
    for (const std::string &m : log_->messages())
        if (m.compare(0, 4, "9002") == 0)
            warnings.push_back(m);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("counter4.rpt"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory("counter4.rpt"));
    EXPECT_NE(readWhole("counter4.tal"), "old") << "the timing file is still written";
    // The second dot matters: it matches a name with something after the .rpt part, but not the
    // directory counter4.rpt itself.
    for (const auto &entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".rpt."), std::string::npos) << "temporary left";
}

TEST_F(Report, FileNamesAreCutAtTheFirstDot) {
    load("ABC.X.PLA", readWhole(kSourceDir + "examples/counter4.pla"));
    placeByHand();
    writeFittingReport(inputs(), 5);
    EXPECT_TRUE(std::filesystem::exists("ABC.rpt"));
    EXPECT_TRUE(std::filesystem::exists("ABC.tal"));
    // A name without a dot is used whole. The design text is the same as before, so the fit made
    // above still serves.
    load("nodot", readWhole(kSourceDir + "examples/counter4.pla"));
    writeFittingReport(inputs(), 5);
    EXPECT_TRUE(std::filesystem::exists("nodot.rpt"));
}

TEST_F(Report, HeaderOptionsAndKeyFollowTheDeviceAndTheOptions) {
    loadExample("inreg845.pla", {"-SH", "J=2", "+R", "L=12", "+C", "+E", "-G"});
    placeByHand();
    const std::string text = lf(report(5));
    // Position 0 means the banner opens the report with nothing before it, not even an empty line.
    EXPECT_EQ(text.find("VOSKAN 1.3 VOSKFITR (05-15-94)\nCopyright"), 0u);
    EXPECT_NE(text.find("* Design Name = inreg845.pla, Device = VOSK845, Dec  7 14:03:05 2026 *\n"), std::string::npos);
    for (const char *line : {
             "  Zero hold time for input register?             Y\n",
             "  Reduce Unforced Global Clocks?                 Y ( 2 )\n",
             "  Iterate between partitioning and place/route?  Y\n",
             "  Run Time Upper Bound in 15 minutes             12\n",
             "  22V10/VOSK5XX/6XX S/R Compatibility?           Y\n",
             "  SET/RESET treated as DONT_CARE?                N\n",
             "  Global clocks routable as PT clocks?           Y\n",
             "inode         - Input node\n",
             "<X>ir         - Input register in block <X>\n",
             "Ck2           - Block clock generated from pin 63 or pin 88\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;

    loadExample("halfadd755.pla", {"+P", "mine.plc", "U=3"});
    const std::string plain = lf(report(5));
    EXPECT_NE(plain.find("  Handling of Preplacements                      Float Non-Input Nodes, Groups\n"),
              std::string::npos);
    EXPECT_NE(plain.find("  Use placement data from                        mine.plc\n\nFITTING OPTIONS:\n"),
              std::string::npos);
    // These texts belong to input registers and must be gone for this design. The blanks after
    // inode and ipair match the padded entries of the key.
    for (const char *absent : {"Zero hold time", "inode  ", "ipair  ", "<X>ir", "Input Registers"})
        EXPECT_EQ(plain.find(absent), std::string::npos) << absent;
    EXPECT_NE(plain.find("          Fanin    PTs    Pins      "), std::string::npos) << "no Reg heading";
}

} // namespace
} // namespace vosk::test

namespace vosk::test {
namespace {

// The engine's capacity search can be slow: one question per macrocell.
struct CountingFit : HandFit {
    // Mutable because the question is a const method of the fit, yet has to be counted.
    mutable int capacityQuestions = 0;
    int maxPtCapacity(int block, int slot) const override {
        ++capacityQuestions;
        return HandFit::maxPtCapacity(block, slot);
    }
};

TEST_F(Report, EachCapacityIsAskedOncePerReport) {
    loadExample("decoder3to8.pla");
    CountingFit fit;
    // placeByHand() would fill the fixture's own fit, so the counting one is placed here and then
    // put into the inputs.
    handPlace(fit, loaded_->normalized, *loaded_->dev);
    ReportInputs in = inputs();
    in.fit = &fit;
    in.hasRoutingTable = true;
    writeFittingReport(in, 5);
    // Equality catches both a capacity asked for twice and a macrocell passed over.
    EXPECT_EQ(fit.capacityQuestions, loaded_->dev->blockCount() * loaded_->dev->macrocellsPerBlock());
}

} // namespace
} // namespace vosk::test
