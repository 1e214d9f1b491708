/*
 * Checks the texts the runner produces and reads: tool command lines, run log lines and the choice
 * of the next compile step. Settings go into a RunnerSetup in memory, names() adds the file names,
 * and a builder turns the two into a command whose program, option tail and setting words are
 * compared character by character. No tool is started. The last test alone writes a real log, with
 * clocks and disk space replaced by variables it controls.
 */
#include "chain/runner/command_lines.h"
#include "chain/runner/run_log.h"
#include "chain/runner/runner.h"

#include "platform/clock.h"
#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace vosk;

namespace {

// Settings with the given values, the derived values taken from them.
RunnerSetup settings(std::initializer_list<std::pair<int, const char *>> values) {
    RunnerSetup s;
    for (const auto &[key, text] : values)
        s.store.setValue(key, text);
    // Deriving comes after the last value is stored, because fields such as the register type are
    // worked out from the stored texts and would miss a later change.
    deriveRunnerValues(s);
    return s;
}

// Each call returns a fresh set, so a test may change the device or output name without touching
// another test.
CommandNames names() {
    CommandNames n;
    n.program = "/v/exe/TOOL.EXE";
    n.design = "design.pds";
    n.tree = "design.TRE";
    n.fitDesign = "design.pla";
    n.devN = "VOSK835";
    n.outFn = "out.PL2";
    return n;
}

// Blanks count. The threshold "20 " keeps its trailing blank, so two blanks stand before -P, and
// with no settings three blanks remain ahead of -tre. The register type is chosen by the wording
// of the setting: "JK,RS to D" leads to -ID and "RS to B" to -IDT.
TEST(CommandLines, MinimizerBlanksAndRegisterTypes) {
    struct Case {
        RunnerSetup setup;
        const char *rest;
    } cases[] = {
        {settings({{KEY_GATE_SPLIT, "Y"}, {KEY_THRESHOLD, "20 "}, {KEY_BUCKET_SIZE, "20"}}),
         "  -TH 20  -P 20 -tre design.TRE -log sp.log"},
        {settings({{KEY_D_T_REG_OPTM, "D,T As specified. JK,RS to D"}}), "   -ID  -tre design.TRE -log sp.log"},
        {settings({{KEY_D_T_REG_OPTM, "D-type or RS to B"}}), "   -IDT  -tre design.TRE -log sp.log"},
        {settings({{KEY_D_T_REG_OPTM, "Best type"}, {KEY_M_POLAR, "Both"}, {KEY_FAST_MIN, "Y"}}),
         "   -AO -DT  -tre design.TRE -efast -log sp.log"},
        {settings({{KEY_M_POLAR, "Low"}, {KEY_EQN_22V10, "Y"}, {KEY_PTERM_CLK, "N"}}),
         "   -AL -CON -N -tre design.TRE -log sp.log"},
        {settings({}), "   -tre design.TRE -log sp.log"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(buildMinimizerCommand(c.setup, names()).rest, c.rest);
}

// The device name is matched with its case: VOSK865 gets +SH +G, while vosk865 gets -G and no SH
// option. The runtime goes behind l= as stored, so "0   " leaves its three blanks on the line and
// an unset one leaves a bare l=.
TEST(CommandLines, FitterOptions) {
    auto n = names();
    struct Case {
        const char *devN;
        RunnerSetup setup;
        const char *rest;
    } cases[] = {
        {"VOSK865", settings({{KEY_V7XX_RUNTIME, "0   "}, {KEY_PTERM_CLK, "Y"}}),
         " design.pla l=0    +P +SH +G x=2048 -log sp.log"},
        {"vosk865", settings({{KEY_V7XX_RUNTIME, "0"}, {KEY_PTERM_CLK, "Y"}}),
         " design.pla l=0 +P -G x=2048 -log sp.log"},
        {"VOSK845", settings({{KEY_ZERO_HOLD_TM, "Y"}, {KEY_FITR_PLACE, "Last"}, {KEY_V7XX_PREPLACE, "Nodes"}}),
         " design.pla l= U=1 +P -SH -G W=4 x=2048 -log sp.log"},
        {"vosk510x",
         settings({{KEY_UNUSED_IO, "Y"},
                   {KEY_UNUSED_IO_L, "H"},
                   {KEY_ITERATE_FITR, "Y"},
                   {KEY_V7XX_SET_RST, "N"},
                   {KEY_SIZE_REDUCE, "Y"},
                   {KEY_SIZE_REDUCE_N, "2"},
                   {KEY_ROUTE_PER_PL, "Y"}}),
         " design.pla +r +E j=2 z=1 l= +P -G x=18434 -log sp.log"},
        {"VOSK610", settings({{KEY_UNUSED_IO, "N"}, {KEY_FITR_PLACE, "S"}}),
         " design.pla z=0 l= +P -G W=8 x=2048 -log sp.log"},
        {"VOSK530", settings({{KEY_FITR_PLACE, "D"}, {KEY_V7XX_PREPLACE, "Input pins"}}),
         " design.pla z=2 l= U=3 -G x=2048 -log sp.log"},
    };
    for (const auto &c : cases) {
        // The names are shared by the cases and just the device changes, so differences in the
        // line come from the device and the settings.
        n.devN = c.devN;
        std::string rest = buildFitterCommand(c.setup, n).rest;
        EXPECT_EQ(rest, c.rest) << c.devN;
    }
}

// Blanks and tabs at either end are ignored, and a text passes if no white space remains between
// its characters. Empty text passes. A line end fails wherever it stands, even last as in "a\r" or
// alone.
TEST(CommandLines, OneWordOrSeveral) {
    struct Case {
        const char *text;
        bool one;
    } cases[] = {
        {"design.pds", true}, {"", true},       {"20 ", true},           {"0   ", true},
        {" -jdm ", true},     {"\t2\t", true}, {"v.pds -log x.pds", false}, {"a\tb", false},
        {"a\nb", false},      {"a\r", false},   {"\n", false},           {"< None >", false},
    };
    // PrintToString shows tabs and line ends as escapes, so a failing case can be told apart in
    // the message.
    for (const Case &c : cases)
        EXPECT_EQ(passesAsOneWord(c.text), c.one) << testing::PrintToString(c.text);
}

// The settings a line carries where its tool reads one word each, so the
// runner can refuse one that would split.
TEST(CommandLines, SettingWordsOfEachLine) {
    using Words = std::vector<std::string>;
    // Several values have a blank inside on purpose: the builders must hand them on unchanged,
    // since a trimmed or split word would hide the problem from the runner.
    const RunnerSetup s = settings({{KEY_GATE_SPLIT, "Y"},
                                    {KEY_THRESHOLD, "2 0"},
                                    {KEY_BUCKET_SIZE, "20"},
                                    {KEY_SIZE_REDUCE, "Y"},
                                    {KEY_SIZE_REDUCE_N, "1"},
                                    {KEY_V7XX_RUNTIME, "1 5 "},
                                    {KEY_DOWN_CONFIG, "my chain.chn"},
                                    {KEY_EDITOR_NAME, "ED.EXE"}});
    EXPECT_EQ(buildMinimizerCommand(s, names()).settingWords, (Words{"2 0", "20"}));
    // Unset settings add no word at all, not an empty one.
    EXPECT_EQ(buildMinimizerCommand(settings({}), names()).settingWords, Words{});
    // The order is part of the check: the runtime comes before the size number, although l=
    // follows j= on the line itself. The trailing blank of "1 5 " is kept.
    EXPECT_EQ(buildFitterCommand(s, names()).settingWords, (Words{"1 5 ", "1"}));
    EXPECT_EQ(buildJtagDownloadCommand(s, "VOSKPRO.EXE").settingWords, Words{"my chain.chn"});
    // The directory is listed as it appears on the line, without its final slash.
    EXPECT_EQ(buildDesignGeneratorCommand(s, "new.pds", "/v/my dat/").settingWords, (Words{"ED.EXE", "/v/my dat"}));
    // The parser line takes no free text from the settings, so its list is empty even with this
    // full setup.
    EXPECT_EQ(buildParserCommand(s, names()).settingWords, Words{});
}

TEST(CommandLines, ParserPairsExpansionAndListing) {
    auto s = settings({{KEY_P_N, "Y"},
                       {KEY_PAIR, "Y"},
                       {KEY_BPP_SIGNAL, "Off"},
                       {KEY_EQN_1_BPP, "1"},
                       {KEY_EQN_1_BRANEL2, "1"},
                       {KEY_COMP_OPT, "N"}});
    auto n = names();
    EXPECT_EQ(buildParserCommand(s, n).line(), "/v/exe/TOOL.EXE  design.pds -tre design.TRE -lis sp.log -log sp.@@1");
    // The option depends on the program code: with these settings codes 1 and 11 give -1eqn and
    // code 2 gives nothing. The names keep the last value, so it has to be set again before each
    // line is built.
    n.eqn = oneEquationOption(s, 1);
    EXPECT_EQ(buildPairCommand(s, n).rest, "  design.TRE -IPAIR -PAIR -1eqn -tre design.TRE -dc0 -log sp.log");
    n.devN = "vosk755"; // no -IPAIR for the small devices when compile options are off
    EXPECT_EQ(buildPairCommand(s, n).rest, "  design.TRE -PAIR -1eqn -tre design.TRE -dc0 -log sp.log");
    n.eqn = oneEquationOption(s, 2);
    EXPECT_EQ(n.eqn, "");
    // The empty option still leaves its separating blanks, which is why three stand between
    // design.TRE and -tre.
    EXPECT_EQ(buildExpansionCommand(s, n).rest, "  design.TRE   -tre design.TRE -log sp.log");
    n.eqn = oneEquationOption(s, 11);
    EXPECT_EQ(buildListingCommand(n).rest, " design.pds -1eqn -pds out.PL2 -log sp.log");
    EXPECT_EQ(buildTreToPlaCommand(n).rest, " -tre2pla -tre design.TRE -pla design.pla -log sp.log");
}

// The placement setting selects the -plc file: Last gives design.plc, Saved design.blc, None the
// design itself, while "Design file" and "0" give no -plc. Program code 50 adds -s in front. Code
// 6 leaves out -v, -plc and -C even when a placement and KEY_EQN_22V10 are set.
TEST(CommandLines, SimulatorForms) {
    auto n = names();
    struct Case {
        int code;
        RunnerSetup setup;
        const char *rest;
    } cases[] = {
        {9, settings({{KEY_SIM_PLACE, "Last successful placement "}}),
         "  design.TRE -v 30000 -plc design.plc -log sp.log"},
        {50, settings({{KEY_SIM_PLACE, "Saved"}, {KEY_EQN_22V10, "Y"}}),
         " -s design.TRE -v 30000 -plc design.blc -C  -log sp.log"},
        {9, settings({{KEY_SIM_PLACE, "Design file"}}), "  design.TRE -v 30000 -log sp.log"},
        {9, settings({{KEY_SIM_PLACE, "0"}}), "  design.TRE -v 30000 -log sp.log"},
        {9, settings({{KEY_SIM_PLACE, "None"}}), "  design.TRE -v 30000 -plc design.pds -log sp.log"},
        {6, settings({{KEY_SIM_PLACE, "L"}, {KEY_EQN_22V10, "Y"}}), "  design.TRE -log sp.log"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(buildSimulatorCommand(c.setup, n, c.code).rest, c.rest) << c.code;
}

TEST(CommandLines, JedecToolOptionText) {
    auto n = names();
    n.outFn = "out.JDM";
    std::set<std::string> present{"design.PLC"};
    // The set is captured by reference, so clearing it further down changes what the builder sees
    // without installing a new function.
    n.fileExists = [&](const std::string &f) { return present.count(f) > 0; };
    // An option text that starts with -jdm makes the output file follow -jdm; the cases below,
    // without it, use -pl2.
    n.optionText = jedecOptionText("-jdm -more", 13);
    EXPECT_EQ(buildJedecCommand(n, 13).rest, " design.pds -plc  -dev VOSK835 -jdm out.JDM -log sp.log");
    // Code 13 completes the bare number to the full device name, while code 10 further down passes
    // 835 as it is and turns "Manual" into no -dev at all.
    n.optionText = jedecOptionText("835", 13);
    EXPECT_EQ(n.optionText, " -dev VOSK835");
    present.clear();
    EXPECT_EQ(buildJedecCommand(n, 13).rest, " design.pds -dev VOSK835 -pl2 out.JDM -log sp.log");
    n.optionText = jedecOptionText("835", 10);
    EXPECT_EQ(buildJedecCommand(n, 10).rest, " design.pds -dev 835 -pl2 out.JDM -log sp.log");
    n.optionText = jedecOptionText("Manual", 10);
    EXPECT_EQ(buildJedecCommand(n, 10).rest, " design.pds -pl2 out.JDM -log sp.log");
}

TEST(CommandLines, SpecialJobs) {
    // In these cases -z appears when the status setting is Y, and the error setting changes its
    // number. Erase on its own adds nothing, as the third line shows.
    struct Jtag {
        const char *status, *error, *erase, *line;
    } jtag[] = {
        {"Y", "Y", "N", "/v/VOSKPRO.EXE -i chain.jtc -z 43 -o status.jtg"},
        {"Y", "N", "Y", "/v/VOSKPRO.EXE -i chain.jtc -z 3 -o status.jtg"},
        {"N", "N", "Y", "/v/VOSKPRO.EXE -i chain.jtc -o status.jtg"},
    };
    for (const auto &j : jtag) {
        auto s = settings({{KEY_JTAG_STATUS, j.status},
                           {KEY_JTAG_ERROR, j.error},
                           {KEY_JTAG_ERASE, j.erase},
                           {KEY_DOWN_CONFIG, "chain.jtc"}});
        auto c = buildJtagDownloadCommand(s, "/v/VOSKPRO.EXE");
        EXPECT_EQ(c.program, "/v/VOSKPRO.EXE");
        EXPECT_EQ(c.line(), j.line);
    }
    auto gen = buildDesignGeneratorCommand(settings({{KEY_EDITOR_NAME, "C:\\E\\ED.EXE"}}), "new.pds", "/v/dat/");
    EXPECT_EQ(gen.program, "DSNGEN.EXE");
    EXPECT_EQ(gen.rest, " C:\\E\\ED.EXE new.pds /v/dat -log sp.log");
    // Leading blanks are dropped, the first word becomes the program and the remainder keeps its
    // own blank before the log option is added.
    auto out = buildOutFnCommand("  viewer.exe a.log");
    EXPECT_EQ(out.program, "viewer.exe");
    EXPECT_EQ(out.rest, " a.log -log sp.log");
    // Program code 14 asks for the text form with -TXT; code 15 runs the same program without it.
    EXPECT_EQ(buildSigviewCommand("/v/", "d.HST", 14).line(), "/v/sigview.exe d.HST -TXT");
    EXPECT_EQ(buildSigviewCommand("/v/", "d.HST", 15).line(), "/v/sigview.exe d.HST");
    auto n = names();
    // Just design.tbl exists for this builder. The line names it last, and names design.sim
    // although the function reports it absent.
    n.fileExists = [](const std::string &f) { return f == "design.tbl"; };
    EXPECT_EQ(buildSimPrepCommand("/v/", n).line(), "/v/SIMPREP.EXE design.pds  design.sim design.tbl");
    // The output name serves as a selector here: "3" gives -pbk with the placement file, "1" gives
    // -udo, and another digit such as "9" adds neither.
    n.outFn = "3";
    EXPECT_EQ(buildBackAnnotateCommand(n).rest, " design.pds -pbk -plc design.blc -log tmp_file.@@1");
    n.outFn = "1";
    EXPECT_EQ(buildBackAnnotateCommand(n).rest, " design.pds -udo -log tmp_file.@@1");
    n.outFn = "9";
    EXPECT_EQ(buildBackAnnotateCommand(n).rest, " design.pds -log tmp_file.@@1");
}

TEST(RunLog, ElapsedTimes) {
    EXPECT_EQ(elapsedText("VOSKFITR", 48, 96), "; (VOSKFITR= 0.8 min.) elapsed time= 1.6 min.\n");
    EXPECT_EQ(elapsedText("VOSKFITR", 59, 59), "; (VOSKFITR=59 sec.) elapsed time=59 sec.\n");
    EXPECT_EQ(elapsedText("VOSKMIN", 30, 7200), "; (VOSKMIN= 0.0 hrs.) elapsed time= 2.0 hrs.\n");
}

// A line counts when it has two adjacent percent signs and the word in either case without UN in
// front. An earlier UNSUCCESSFUL does not spoil a later plain match, and two single percent signs
// apart do not add up to a pair.
TEST(RunLog, SuccessLines) {
    struct Case {
        const char *line;
        bool success;
    } cases[] = {
        {"|> INFO z6029 - %%% VOSKFITR %%% SUCCESSFUL: d.pla processed.", true},
        {"%%% VOSKP32 %%% successful", true},
        {"SUCCESSFUL without the marks", false},
        {"%%% Fitting process is unsuccessful %%%", false},
        {"%%% VOSKP32 %%% UNSUCCESSFUL", false},
        {"%%% UNSUCCESSFUL once, then SUCCESSFUL", true},
        {"%% SUCCESSFUL", true},
        {"% SUCCESSFUL %", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSuccessLine(c.line), c.success) << c.line;
}

// The flag switches the parser's name to VOSKPAR. Code 13 yields an empty name, for which the log
// writes no line.
TEST(RunLog, StepNamesFromTheLineWithoutItsDirectory) {
    EXPECT_EQ(runLogStepName("VOSKP32.EXE  d.pds", 0, false), "VOSKP32");
    EXPECT_EQ(runLogStepName("VOSKP32.EXE  d.pds", 0, true), "VOSKPAR");
    EXPECT_EQ(runLogStepName("VOSKMIN.EXE -tre2pla -tre d.TRE -pla d.pla", 20, false), "VOSKMIN");
    EXPECT_EQ(runLogStepName("VOSKFITR.EXE d.pla +r", 5, false), "VOSKFITR");
    EXPECT_EQ(runLogStepName("VOSKSIM.EXE  d.TRE", 9, false), "VOSKSIM");
    EXPECT_EQ(runLogStepName("VOSKJED.EXE d.pds -pl2 o", 13, false), "");
}

// With p the position of the first blank, the flags F1, F2 and F3 are the characters at p + 4, p +
// 5 and p + 6, set when X. From step 0 the next is 1 if F1, else 2 if F2, else 4 if F3, else the
// end step. Step 1 looks at F2 then F3, step 2 at F1 (giving 3) then F3, and step 3 at F3 alone.
// For "TREE FLGX--" that gives 1, 9, 3 and 9.
TEST(CompileSteps, TreeFileFlags) {
    struct Case {
        const char *line;
        int after0, after1, after2, after3, kind3;
    } cases[] = {
        {"TREE FLGXXX", 1, 2, 3, 4, 1}, {"TREE FLG--X", 4, 4, 4, 4, 3},
        {"TREE FLG-X-", 2, 2, 9, 9, 2}, {"TREE FLGX--", 1, 9, 3, 9, 1},
        {"TREE FLG---", 9, 9, 9, 9, 3}, {"TREE FLGX", 1, 9, 3, 9, 1}, // F2 and F3 past the end of the line: not set
        {"TREE", 9, 9, 9, 9, 3},        {"XXXXXXX", 1, 2, 3, 4, 1},   // no blank: p is 0, flags at 4, 5, 6
        {"XXXX---", 9, 9, 9, 9, 3},     {"AAAXXX", 1, 2, 3, 9, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(nextStepByFlags(c.line, 0, 9), c.after0) << c.line;
        EXPECT_EQ(nextStepByFlags(c.line, 1, 9), c.after1) << c.line;
        EXPECT_EQ(nextStepByFlags(c.line, 2, 9), c.after2) << c.line;
        EXPECT_EQ(nextStepByFlags(c.line, 3, 9), c.after3) << c.line;
        EXPECT_EQ(nextStepByFlags(c.line, 4, 9), 9);
        // With an end step of 3 the third flag no longer matters: "TREE FLG--X" goes to 3, not 4.
        EXPECT_EQ(nextStepByFlags(c.line, 0, 3), c.kind3) << c.line;
    }
}

TEST(ProgCodes, Table) {
    auto t = progCodeTable(false);
    EXPECT_EQ(t[0], "VOSKP32.EXE");
    EXPECT_EQ(progCodeTable(true)[0], "VOSKPAR.EXE");
    EXPECT_EQ(t[5], "VOSKFITR.EXE");
    EXPECT_EQ(t[20], "VOSKMIN.EXE");
    // These codes have no program of their own; an empty name marks that, so a caller must test
    // for it before building a line.
    for (int code : {6, 7, 8, 10, 12, 14, 15, 16, 17, 18, 19})
        EXPECT_EQ(t[size_t(code)], "") << code;
}

} // namespace

namespace {

// Start and End lines with fixed clocks and a disk of more than 4 GB: the
// free space and its use print in full, never wrapped at 32 bits.
TEST(RunLog, StartAndEndLines) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vosk_runlog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string file = std::string(pattern) + "/TEST.LOG";
    // The log prints local time, so the zone is fixed to keep the expected hours the same on every
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
    double mono = 100;
    uint64_t free = 6000000000ULL;
    setMonotonicClockForTest([&] { return mono; });
    // The base is a whole number of days, so the printed time is just the monotonic value: 100
    // seconds is 00:01:40 and 148 is 00:02:28.
    setCalendarClockForTest([&] { return std::time_t(315532800 + long(mono)); });
    setFreeSpaceQueryForTest([&](const std::string &) { return std::optional<uint64_t>(free); });
    {
        // The inner block destroys the log before the file is read back, so its output is complete
        // by then.
        RunLog log;
        ASSERT_TRUE(log.open(file));
        log.writeStepLine("VOSKP32", false);
        mono = 148;
        // 6000000000 - 1000 leaves 5999999000, and the difference is the 1000 bytes reported as
        // used.
        free -= 1000;
        log.writeStepLine("VOSKP32", true);
        log.writeStepLine("", false); // a line without a step name writes nothing
    }
    // The replacements are global and refer to locals of this test, so they must be removed before
    // it returns.
    setMonotonicClockForTest(nullptr);
    setCalendarClockForTest(nullptr);
    setFreeSpaceQueryForTest(nullptr);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "\n*** Start VOSKP32 00:01:40 \n"
                          "\n*** End VOSKP32 00:02:28; (VOSKP32=48 sec.) elapsed time=48 sec.\n"
                          "Accumulated Disk space used = 1000 bytes\nFree Disk space = 5999999000 bytes\n");
    std::filesystem::remove_all(pattern);
}

} // namespace
