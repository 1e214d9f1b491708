/*
 * Checks how a RunnerSetup is filled from .VKN files and what is derived from the stored texts.
 * Each test runs in its own empty work directory, because the files are looked up by relative
 * name: write() places one, readRunnerSetup loads it, and the values and derived fields are
 * compared.
 */
#include "chain/runner/runner_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vosk;

namespace {

// A scratch work directory for one test.
class RunnerSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vosk_runner_setup_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    // The work directory is left before it is deleted, so the process never stands in a removed
    // directory.
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void write(const std::string &name, const std::string &text) { std::ofstream(name) << text; }
    fs::path dir_, old_;
};

TEST_F(RunnerSetupTest, DesignFileFirstThenTheWorkDirectorysSetup) {
    // One setup is read three times on purpose, to show that nothing survives from the read
    // before. Once DESIGN.VKN exists, setup.vkn is not consulted even for a missing key.
    RunnerSetup s;
    readRunnerSetup(s, 5, "design.pds");
    EXPECT_EQ(s.value(KEY_RUN_LOG), ""); // neither file: everything stays empty
    write("setup.vkn", "[RUN_LOG]=work.log\n[pair]=Y\n");
    readRunnerSetup(s, 5, "design.pds");
    EXPECT_EQ(s.value(KEY_RUN_LOG), "work.log");
    EXPECT_TRUE(s.is(KEY_PAIR, 'Y'));
    write("DESIGN.VKN", "[RUN_LOG]=own.log\r\n;[PAIR]=N\r\n");
    readRunnerSetup(s, 5, "design.pds");
    EXPECT_EQ(s.value(KEY_RUN_LOG), "own.log");
    EXPECT_EQ(s.value(KEY_PAIR), ""); // a new read starts empty; comments are skipped
}

TEST_F(RunnerSetupTest, ValuesKeepTheirFieldsAndNeverRunIntoNeighbours) {
    write("setup.vkn", "[SUPPORT_NT]=Y\n[ORCAD_EXE]=ab\n[JTAG_PORT]=lpt12345\n"
                       "[RUN_LOG]=a-very-long-run-log-name.log\n[DOWN_CONFIG]=chain.jtc\n");
    RunnerSetup s;
    readRunnerSetup(s, 5, "d.pds");
    EXPECT_EQ(s.value(KEY_SUPPORT_NT), "Y");
    // Cut to the five characters its field holds.
    EXPECT_EQ(s.value(KEY_JTAG_PORT), "lpt12");
    EXPECT_EQ(s.value(KEY_RUN_LOG), "a-very-long-run-log-name.log");
    EXPECT_EQ(s.value(KEY_DOWN_CONFIG), "chain.jtc");
}

TEST_F(RunnerSetupTest, DerivedValues) {
    struct Case {
        const char *reg;
        int type;
        const char *preplace;
        const char *unplace;
    } cases[] = {
        {"D,T As specified. JK,RS to D", 2, "No Change", ""},
        {"JK,RS to T", 3, "Float Nodes", " U=1"},
        {"D-type and RS to B", 1, "Groups and Input", " U=3"},
        {"nothing known", 0, "Groups", " U=2"},
    };
    for (const auto &c : cases) {
        write("setup.vkn", std::string("[D_T_REG_OPTM]=") + c.reg + "\n[V7XX_PREPLACE]=" + c.preplace +
                               "\n[SIM_PLACE]=Last\n[FITR_PLACE]=Design file\n");
        RunnerSetup s;
        readRunnerSetup(s, 5, "d.pds");
        EXPECT_EQ(s.registerType, c.type) << c.reg;
        EXPECT_EQ(s.unplaceText, c.unplace) << c.preplace;
        EXPECT_EQ(s.simPlace, 'L');
        EXPECT_EQ(s.fitrPlace, 'D');
        // No polarity is in the file, so the derived letter stays null.
        EXPECT_EQ(s.mPolar, '\0');
    }
    RunnerSetup view;
    // The file of the last case is still there with SIM_PLACE=Last, yet the field keeps its
    // initial '0'.
    readRunnerSetup(view, 16, "d.pds"); // a view job derives nothing
    EXPECT_EQ(view.simPlace, '0');
    EXPECT_EQ(view.registerType, 0);
}

} // namespace
