/*
 * Checks how the settings store reads, completes and writes settings files, using real files in a
 * scratch directory. A text is read in keyed form, "[KEY]=value", or in the older record-number
 * form, "11=YN"; then defaults fill what is still unset and the store is written out. An active
 * line list makes the writer follow the order of the file it read, otherwise it goes by the key
 * table. The mode of a read decides whether global values are saved or restored, so the order of
 * reads matters.
 */
#include "common/settings/setup_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/scratch_dir.h"

using namespace vosk;
using vosk::test::ScratchDir;

namespace {

// Reads and writes settings texts through real files in a scratch directory.
class SetupStoreTest : public ::testing::Test {
protected:
    // Reads text as a settings file (mode 2) and applies the defaults.
    void read(const std::string &text, int mode = setupReadRestoreGlobals) {
        dir_.write("in.vkn", text);
        // A failed ASSERT leaves only this helper: the defaults are then not applied and the
        // calling test goes on.
        ASSERT_TRUE(store_.readSetupFile(dir_ / "in.vkn", mode));
        store_.applySetupDefaults();
    }
    // What writeSetupFile writes.
    std::string write(const std::string &workDir = "C:\\WORK", bool designFlag = false) {
        EXPECT_TRUE(store_.saveSetupFile(dir_ / "out.vkn", designFlag, workDir, false));
        return dir_.read("out.vkn");
    }
    // One round as the menu shell does it: list active unless the record
    // flag is set, read, defaults, write.
    std::string round(const std::string &text) {
        store_.freeSetupLineList();
        // Asks for the form of the previous read, so this has to come before read replaces it.
        store_.setLineListActive(!store_.recordNumberForm());
        read(text);
        return write();
    }

    ScratchDir dir_;
    SetupStore store_;
};

// One key line after a [VERSION] line, and the value it leaves after the defaults.
struct KeyCase {
    const char *line;
    int key;
    const char *value;
};

// A value longer than its field is cut: "12345" in a field of three becomes "123". An empty value
// counts as unset and takes the default, if the key has one.
TEST_F(SetupStoreTest, KeyedLinesStoreWhatTheirKindHolds) {
    const KeyCase cases[] = {
        {"[bell_opt]=y", KEY_BELL_OPT, "y"},         // key in any case, value as written
        {"[THRESHOLD]=20 ", KEY_THRESHOLD, "20 "},   // trailing blank kept
        {"[THRESHOLD]=12345", KEY_THRESHOLD, "123"}, // a field of three
        {"[FLOAT_ALL]", KEY_FLOAT_ALL, "N"},         // no "=": empty, then the default
        {"[FLOAT_ALL]=", KEY_FLOAT_ALL, "N"},        // nothing after "="
        {"[JTAG_PORT]=lpt12345", KEY_JTAG_PORT, "lpt12"},
        {"[SIM_OPT]=No", KEY_SIM_OPT, "N"}, // one character
        {"[RUN_MODE]=Run Fitter Only  ", KEY_RUN_MODE, "Run Fitter Only  "},
        {"[MIN_DISK]=12345", KEY_MIN_DISK, "123"},                                 // a full field ends at its width...
        {"[MIN_DISK]=12345", KEY_EDIT_FILE, "*.*"},                                // ...and leaves [EDIT_FILE] alone
        {"[RUN_LOG]=counter4_test_run.log", KEY_RUN_LOG, "counter4_test_run.log"}, // names whole
        {"[DESIGN_FILE]=", KEY_DESIGN_FILE, ""},                                   // no default for the design
        {"[V7XX_RUNTIME]=0   \r", KEY_V7XX_RUNTIME, "0   "},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.line);
        // Starts from an empty store, as a value left by the case before could hide a missing
        // default.
        SetupStore fresh;
        store_ = fresh;
        read(std::string("[VERSION]=VOSKAN 1.3\r\n") + c.line + "\r\n");
        EXPECT_EQ(store_.value(c.key), c.value);
    }
}

// The writer puts in its own version, drops the comment, keeps the unknown line under a notice and
// then appends each key the file lacked under a notice of its own.
TEST_F(SetupStoreTest, ReadOrderWriterListsUnknownLinesAndNewKeys) {
    store_.setLineListActive(true);
    read("[VERSION]=VOSKAN 1.2\n; a comment\nOLD_SETTING=1\n");
    EXPECT_EQ(store_.fileVersion(), "VOSKAN 1.2");
    std::string expected = "[VERSION]=VOSKAN 1.3\n;next entry not in use in this version\nOLD_SETTING=1\n";
    // Starts at 1 because [VERSION] is already in the input and so is not new.
    for (int key = 1; key < setupKeyCount; ++key) {
        const SetupKey &k = setupKeyTable[key];
        // These two do not follow the table: the work directory is the one handed to write, and
        // KEY_SUPPORT_NT comes out as "N".
        std::string value = key == KEY_WORK_DIR     ? "C:\\WORK"
                            : key == KEY_SUPPORT_NT ? "N"
                            : k.hasDefault          ? std::string(k.defaultValue)
                                                    : "";
        expected += ";next entry is new in this version\n" + std::string(k.text) + "=" + value + "\n";
    }
    std::string first = write();
    EXPECT_EQ(first, expected);

    // The second write drops the first write's notices and adds only the one
    // that still applies.
    store_.setLineListActive(true);
    read(first);
    std::string second = write();
    EXPECT_EQ(second.find(";next entry is new"), std::string::npos);
    // The version line takes 21 characters with its newline, so the remaining notice must follow
    // it directly.
    EXPECT_EQ(second.find(";next entry not in use in this version\nOLD_SETTING=1\n[EXE_DIR]=\n"), 21u);
    // The version, the notice and OLD_SETTING make three lines, which leaves 63 for the other
    // keys, one line each.
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 66);
}

// The later line sets the value, and both places show it: the first [BELL_OPT]=N comes back as y.
// The key is written in the table's spelling.
TEST_F(SetupStoreTest, KeyGivenTwiceIsWrittenTwiceWithItsCurrentValue) {
    store_.setLineListActive(true);
    read("[VERSION]=V\n[BELL_OPT]=N\n[PAIR]=N\n[bell_opt]=y\n");
    std::string out = write();
    EXPECT_EQ(out.rfind("[VERSION]=VOSKAN 1.3\n[BELL_OPT]=y\n[PAIR]=N\n[BELL_OPT]=y\n", 0), 0u);
}

// Each line fills several keys by position. Record 11 holds one character per option, and record
// 10 gives the first 15 characters to the run log and what follows to the download configuration.
// "x1x0" counts as record 10.
TEST_F(SetupStoreTest, RecordNumberLinesFillTheirSlotsKeys) {
    read("; old file\n11=YNYNYNY\n3=99 edit.txt\n25=zzz\nx1x0=voskan.log     down.cfg\n5\n=1\n");
    EXPECT_TRUE(store_.recordNumberForm());
    const char *expected[] = {"Y", "N", "Y", "N", "Y", "N", "Y"};
    for (int key = KEY_COMP_OPT; key <= KEY_SILENT_OPT; ++key)
        EXPECT_EQ(store_.value(key), expected[key - KEY_COMP_OPT]) << key;
    EXPECT_EQ(store_.value(KEY_BUCKET_SIZE), "20"); // the text ended before offset 8
    EXPECT_EQ(store_.value(KEY_MIN_DISK), "50 ");   // record 3 ignored
    EXPECT_EQ(store_.value(KEY_EDIT_FILE), "*.*");
    EXPECT_EQ(store_.value(KEY_RUN_LOG), "voskan.log     "); // record 10 by offset and width
    EXPECT_EQ(store_.value(KEY_DOWN_CONFIG), "down.cfg");
    // A record-number file is written back in key order.
    EXPECT_EQ(write().rfind("[VERSION]=VOSKAN 1.3\n[EXE_DIR]=\n[WORK_DIR]=C:\\WORK\n", 0), 0u);
}

// The first read saves the global values, the second restores them: the editor stays "vi" although
// the keyed file names another, and the work directory survives. The options of record 11 do not
// carry over, so KEY_COMP_OPT is "Y" and not "N".
TEST_F(SetupStoreTest, KeyedFileAfterRecordNumberFileKeepsItsOptions) {
    read("1=C:\\WORK\n7=vi\n11=NNNNNNN\n", setupReadSaveGlobals);
    EXPECT_EQ(store_.globalCopies().editorName, "vi");
    read("[VERSION]=VOSKAN 1.3\n[EQN_1_BPP]=2\n[V7XX_MSG]=Y\n[EDITOR_NAME]=emacs\n[DESIGN_FILE]=c4.pla\n");
    EXPECT_EQ(store_.value(KEY_EQN_1_BPP), "2");
    EXPECT_EQ(store_.value(KEY_V7XX_MSG), "Y");
    EXPECT_EQ(store_.value(KEY_WORK_DIR), "C:\\WORK");
    EXPECT_EQ(store_.value(KEY_EDITOR_NAME), "vi"); // the editor always comes from the global file
    EXPECT_EQ(store_.value(KEY_DESIGN_FILE), "c4.pla");
    EXPECT_EQ(store_.value(KEY_COMP_OPT), "Y");
}

TEST_F(SetupStoreTest, LongValuesRoundTripWhole) {
    // With the drive prefix the path is 200 characters long.
    const std::string workDir = "C:\\" + std::string(197, 'w');
    const std::string runLog = "counter4_test_run.log";
    store_.setLineListActive(true);
    read("[VERSION]=VOSKAN 1.3\n[WORK_DIR]=" + workDir + "\n[RUN_LOG]=" + runLog +
             "\n[DOWN_CONFIG]=down.cfg\n[DESIGN_FILE]=" + std::string(150, 'd') + ".pla\n",
         setupReadSaveGlobals);
    EXPECT_EQ(store_.value(KEY_WORK_DIR), workDir);
    std::string out = write(workDir);
    // If a long line were read in pieces, its tail would come back as an unknown line under this
    // notice.
    EXPECT_EQ(out.find("not in use"), std::string::npos); // no tail of a long line
    SetupStore again;
    store_ = again;
    read(out, setupReadSaveGlobals);
    EXPECT_EQ(store_.value(KEY_WORK_DIR), workDir);
    EXPECT_EQ(store_.value(KEY_RUN_LOG), runLog);
    EXPECT_EQ(store_.value(KEY_DOWN_CONFIG), "down.cfg");
    EXPECT_EQ(store_.value(KEY_DESIGN_FILE).size(), 154u);
}

// This reader applies no defaults, so keys set only by a comment or a record-number line stay
// empty. Field widths still hold, and no lines are listed even though the list is active.
TEST_F(SetupStoreTest, RunnerReaderTakesKeyedLinesOnly) {
    store_.setLineListActive(true);
    dir_.write("d.vkn", "[pair]=Y\n;[BELL_OPT]=N\n11=NNNNNNN\n[JTAG_PORT]=lpt12345\n[RUN_LOG]=counter4_test.log\n");
    ASSERT_TRUE(store_.readKeyedSetupFile(dir_ / "d.vkn"));
    EXPECT_EQ(store_.value(KEY_PAIR), "Y");
    EXPECT_EQ(store_.value(KEY_BELL_OPT), "");
    EXPECT_EQ(store_.value(KEY_COMP_OPT), "");
    EXPECT_EQ(store_.value(KEY_JTAG_PORT), "lpt12");
    EXPECT_EQ(store_.value(KEY_RUN_LOG), "counter4_test.log");
    EXPECT_TRUE(store_.setupLines().empty());
    EXPECT_FALSE(store_.recordNumberForm());
    EXPECT_FALSE(store_.readKeyedSetupFile(dir_ / "none.vkn"));
}

TEST_F(SetupStoreTest, DesignFlagEmptiesAnUnsetDesign) {
    read("[VERSION]=VOSKAN 1.3\n[DESIGN_FILE]=< None >\n");
    EXPECT_NE(write("C:\\", true).find("[DESIGN_FILE]=\n"), std::string::npos);
}

TEST_F(SetupStoreTest, DefaultsInKeyOrderMatchTheGoldenFile) {
    store_.applySetupDefaults();
    std::FILE *out = std::tmpfile();
    ASSERT_TRUE(store_.writeSetupInKeyOrder(out));
    // The position after writing is the length of the output, so the buffer holds all of it.
    std::string text(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    EXPECT_EQ(text, ScratchDir::readFile(VOSK_SOURCE_DIR "/tests/unit/settings/golden/defaults.vkn"));
}

// The first round may still change the text, for example by turning record numbers into keys. From
// then on a round must give back exactly what it read.
TEST_F(SetupStoreTest, FromTheSecondRoundOnReadingAndWritingIsAFixedPoint) {
    // The length 39 keeps the zero bytes inside the third text; without it the string would end at
    // the first one.
    const std::string inputs[] = {
        "",
        "[VERSION]=x\n\n\n[BELL_OPT]=\r\r\r\n[THRESHOLD]=2\r\r5\n\x1a\n[RUN_MODE]=a\0b\n",
        std::string("[VERSION]=1\n[PAIR]=\0\n\0tail\n[EDIT_FILE]=", 39) + std::string(300, 'e'),
        "11=YN\r\r\n10=\r\n;\n[VERSION]\n1=a=b\n99999999999999=x\n",
        "[VERSION]=\n[VERSION]=VOSKAN 1.3\n[SIM_OPT]=N\n",
    };
    for (const std::string &input : inputs) {
        SCOPED_TRACE(input);
        SetupStore fresh;
        store_ = fresh;
        std::string first = round(input);
        std::string second = round(first);
        EXPECT_EQ(round(second), second);
    }
}

TEST_F(SetupStoreTest, FailedSaveKeepsTheOldFile) {
    dir_.write("out.vkn", "old\n");
    dir_.write("taken/file", ""); // a directory where the file should go
    EXPECT_FALSE(store_.saveSetupFile(dir_ / "taken", false, "C:\\", false));
    EXPECT_FALSE(store_.saveSetupFile(dir_ / "no/such/dir/x.vkn", false, "C:\\", false));
    EXPECT_FALSE(store_.readSetupFile(dir_ / "missing.vkn", 2));
    EXPECT_EQ(dir_.read("out.vkn"), "old\n");
    // Two entries, out.vkn and the directory taken, mean that the failed saves left no partial or
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

// Keys match in any case, so the empty [version] line is found first and hides the filled one
// after it. The legacy lookup returns its value without the line end.
TEST_F(SetupStoreTest, KeyValueAndLegacyLookups) {
    std::FILE *f = std::tmpfile();
    std::fputs("6=design.pla\r\n[version]=\n[VERSION]=VOSKAN 1.3\n", f);
    std::rewind(f);
    EXPECT_FALSE(findSetupKeyValue(KEY_VERSION, f)); // an empty value ends the search...
    EXPECT_EQ(std::ftell(f), 0);                     // ...and rewinds
    EXPECT_FALSE(findSetupKeyValue(KEY_PAIR, f));
    EXPECT_EQ(findLegacySetupValue("6=", f), "design.pla");
    std::rewind(f);
    EXPECT_FALSE(findLegacySetupValue("7=", f));
    std::fclose(f);
    dir_.write("k.vkn", "[VERSION]=VOSKAN 1.2\n");
    EXPECT_EQ(keyedSetupVersion(dir_ / "k.vkn"), "VOSKAN 1.2");
}

} // namespace
