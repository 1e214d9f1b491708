// The driver's report steps: once per run, 8014 in place of a report that
// has no fit behind it, and message 8013 with the report's own figure.
#include "fitter/main/driver.h"
#include "tests/unit/report/report_fixture.h"

namespace vosk::test {
namespace {

// The run state these steps read, back to that of a fresh run.
void resetRun(FitterRun &run) {
    run.runStatus = 0;
    run.reportWritten = 0;
    run.fatalStopCount = 0;
    run.design = nullptr;
    run.statusWord = nullptr;
    run.normalized = nullptr;
    run.dev = nullptr;
    run.fitView = nullptr;
    run.hasRoutingTable = false;
}

class DriverReport : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        loadExample("counter4.pla");
        placeByHand();
        FitterRun &run = fitterRun();
        resetRun(run);
        run.design = &loaded_->design;
        run.statusWord = &loaded_->design.options.statusWord;
        run.normalized = &loaded_->normalized;
        run.dev = loaded_->dev.get();
        run.fitView = &fit_;
        log_->fresh(); // the messages of reading the design
    }
    void TearDown() override {
        resetRun(fitterRun());
        ReportFixture::TearDown();
    }
    std::vector<std::string> numbers() {
        std::vector<std::string> out;
        for (const std::string &m : log_->fresh())
            out.push_back(m.substr(0, 4));
        return out;
    }
};

TEST_F(DriverReport, OneReportPerRunFromWhicheverStepComesFirst) {
    FitterRun &run = fitterRun();
    writeReportOnce(run);
    EXPECT_TRUE(numbers().empty()) << "nothing to report before the engine is set up";
    run.runStatus = 5;
    writeReportOnce(run);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"8015", "8016"}));
    EXPECT_TRUE(std::filesystem::exists("counter4.rpt"));
    writeReportOnce(run);
    writeReportFromFatalStop(run);
    EXPECT_TRUE(numbers().empty());

    run.reportWritten = 0;
    run.runStatus = 2;
    writeReportFromFatalStop(run);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"8015", "8016"}));
    writeReportOnce(run);
    EXPECT_TRUE(numbers().empty());
}

TEST_F(DriverReport, SkippedOrAbortedFitsGive8014FromBothSteps) {
    FitterRun &run = fitterRun();
    for (const uint16_t status : {uint16_t(1), uint16_t(2), uint16_t(3)})
        for (const bool fatal : {false, true}) {
            SCOPED_TRACE(std::to_string(status) + (fatal ? " fatal" : " main"));
            std::filesystem::remove("counter4.rpt");
            run.reportWritten = 0;
            run.runStatus = 1;
            *run.statusWord = status;
            fatal ? writeReportFromFatalStop(run) : writeReportOnce(run);
            EXPECT_EQ(numbers(), (std::vector<std::string>{"8014"}));
            EXPECT_FALSE(std::filesystem::exists("counter4.rpt"));
        }
}

TEST_F(DriverReport, PartitionedPercentIsOne32BitFigure) {
    struct Case {
        uint32_t placed;
        int32_t signals, clocks;
        uint16_t percent;
    } cases[] = {
        {3, 8, 0, 37},  {700, 800, 0, 87}, // 16-bit arithmetic would give 5
        {5, 6, 1, 100}, {1, 2, 2, 0},      {1, 1, 3, 0}, {0, 0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(partitionedPercent(c.placed, c.signals, c.clocks), c.percent) << c.placed << "/" << c.signals;

    reportPartitionFailure(700, 800);
    const auto messages = log_->fresh();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].substr(0, 4), "8007");
    EXPECT_EQ(messages[1], "8013 87 percent of the design partitioned.");
}

} // namespace
} // namespace vosk::test

namespace vosk::test {
namespace {

// With 8015 made FATAL the report stops at its first message: the fatal
// hook finds the report already taken and writes none, and no file exists.
TEST_F(DriverReport, AFatalFirstMessageLeavesNoFileAndNoSecondReport) {
    std::vector<MessageSpec> catalogue = numberedCatalogue();
    for (MessageSpec &m : catalogue)
        if (m.number == 8015)
            m.severity = SEV_FATAL;
    log_.reset();
    log_ = std::make_unique<MessageLog>(dir_.path(), catalogue);
    int hookCalls = 0;
    static int *calls = nullptr;
    calls = &hookCalls;
    log_->sys().setHook([](int16_t, int16_t) -> int16_t {
        ++*calls;
        // What fatalStop does before it ends the run.
        writeReportFromFatalStop(fitterRun());
        throw CoreStop{};
    });
    FitterRun &run = fitterRun();
    run.runStatus = 5;
    EXPECT_THROW(writeReportOnce(run), CoreStop);
    EXPECT_EQ(hookCalls, 1);
    std::vector<std::string> numbers;
    for (const std::string &m : log_->messages())
        numbers.push_back(m.substr(0, 4));
    EXPECT_EQ(numbers, (std::vector<std::string>{"8015"})) << "no 8016, no second report";
    EXPECT_FALSE(std::filesystem::exists("counter4.rpt"));
    EXPECT_FALSE(std::filesystem::exists("counter4.tal"));
}

} // namespace
} // namespace vosk::test
