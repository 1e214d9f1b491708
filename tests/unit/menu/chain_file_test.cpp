// The chain file's reader and writer.
#include "menu/chain_file.h"

#include "tests/unit/menu/shell_fixture.h"

namespace vosk::menu::test {

// The line is read as an optional quoted description, a part name, an instruction letter, a
// register length digit and an optional JEDEC name; what follows the slash are options.
TEST(ChainFile, DeviceLines) {
    ChainEntry p = parseChainLine("VOSK835 p 6 cpu.jed;");
    EXPECT_EQ(p.instruction, "Program device");
    EXPECT_EQ(p.registerLength, '6');
    EXPECT_EQ(p.jedecFile, "cpu.jed");
    EXPECT_EQ(p.description, "");
    EXPECT_EQ(p.options, 'N');
    // The letter alone does not settle the instruction: p means Program device for VOSK835, but
    // Bypass mode for a part that is not known.
    EXPECT_EQ(parseChainLine("OTHER99 p 6 cpu.jed;").instruction, "Bypass mode");
    // With no JEDEC name before the slash, jedecFile stays empty instead of taking the slash, and
    // the slash is what turns options to Y.
    ChainEntry m = parseChainLine("'board cpu' VOSK835 m 8 / -f result_file_with_a_long_name.out;");
    EXPECT_EQ(m.description, "board cpu");
    EXPECT_EQ(m.instruction, "Read Jtag ID");
    EXPECT_EQ(m.jedecFile, "");
    EXPECT_EQ(m.resultFile, "result_file_with_a_long_name.out"); // kept whole
    EXPECT_EQ(m.options, 'Y');
    ChainEntry o = parseChainLine("'a very long description here' VOSK865 r 5 in.jed / -s 1 -S 2 -o X -f out.txt ;");
    EXPECT_EQ(o.description, "a very long description here");
    EXPECT_EQ(o.fuse1, 'Y');
    EXPECT_EQ(o.fuse2, 'Y');
    EXPECT_EQ(o.pinState, 'X');
    // Writing normalizes the text: -S comes back as -s, and the blank before the semicolon goes.
    EXPECT_EQ(formatChainLine(o), "'a very long description here' VOSK865 r 5 in.jed / -s 1 -s 2 -o X -f out.txt;");
    // Fields left unset show their defaults in the written line: register length 6, pin state Z,
    // and no second -s because fuse2 was not set.
    ChainEntry ex;
    ex.description = "board cpu";
    ex.partName = "VOSK835";
    ex.instruction = "Program device";
    ex.jedecFile = "cpu.jed";
    ex.options = 'Y';
    ex.fuse1 = 'Y';
    ex.resultFile = "cpu.out";
    EXPECT_EQ(formatChainLine(ex), "'board cpu' VOSK835 p 6 cpu.jed / -s 1 -o Z -f cpu.out;");
    EXPECT_EQ(parseChainLine(formatChainLine(ex)), ex);
}

class ChainFileTest : public ShellTest {};

TEST_F(ChainFileTest, TheHundredthLineIsNotRead) {
    std::string text = "; a comment\n\n";
    // The comment and the blank line take no place in the limit: counting them would leave 97
    // entries of the 102 lines, not 99.
    for (int i = 0; i < 100; ++i)
        text += "VOSK835 p 6 f" + std::to_string(i) + ".jed;\n";
    writeFile(scratch / "work/c.chn", text);
    ChainRead r = readChainFile((scratch / "work/c.chn").string());
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.exceeded);
    EXPECT_EQ(r.entries.size(), 99u);
    EXPECT_FALSE(readChainFile((scratch / "work/none.chn").string()).opened);
}

TEST_F(ChainFileTest, SavingTwiceCommentsTheFirstSave) {
    std::string path = (scratch / "work/c.chn").string();
    writeFile(path, ";old comment\nVOSK835 p 6 cpu.jed;\n");
    ChainRead r = readChainFile(path);
    ASSERT_EQ(r.entries.size(), 1u);
    ASSERT_TRUE(writeChainFile(r.entries, path, "Thu Jan 01 00:00:00 1970").written);
    // A save keeps the old text as history: live lines gain a semicolon, lines that already have
    // one stay as they are, then come the stamp and the new entries.
    EXPECT_EQ(readFile(path), ";old comment\n;VOSK835 p 6 cpu.jed;\n;EDIT VERSION===> Thu Jan 01 00:00:00 1970\n"
                              "VOSK835 p 6 cpu.jed;\n");
    r = readChainFile(path);
    // A deleted entry still makes the list non-empty, so the save goes ahead and comments the old
    // line, but nothing follows the new stamp.
    r.entries[0].deleted = true;
    ASSERT_TRUE(writeChainFile(r.entries, path, "Fri Jan 02 00:00:00 1970").written);
    EXPECT_EQ(readFile(path), ";old comment\n;VOSK835 p 6 cpu.jed;\n;EDIT VERSION===> Thu Jan 01 00:00:00 1970\n"
                              ";VOSK835 p 6 cpu.jed;\n;EDIT VERSION===> Fri Jan 02 00:00:00 1970\n");
    EXPECT_FALSE(writeChainFile({}, path, "x").written); // no entries: nothing written
}

TEST_F(ChainFileTest, ALongOldLineKeepsTheOldFileAsBackup) {
    std::string path = (scratch / "work/c.chn").string();
    // This line is 213 characters long: 12 before the run of j, the 200 and the semicolon.
    std::string old = "VOSK835 p 6 " + std::string(200, 'j') + ";\n";
    writeFile(path, old);
    ChainWrite w = writeChainFile(readChainFile(path).entries, path, "d");
    EXPECT_TRUE(w.written);
    EXPECT_TRUE(w.longOldLine);
    EXPECT_EQ(readFile(scratch / "work/c.@#@"), old);
    EXPECT_NE(readFile(path).find(std::string(200, 'j')), std::string::npos); // the name kept whole
}

} // namespace vosk::menu::test

namespace vosk::menu::test {

TEST_F(ChainFileTest, ProgrammerPortRewrite) {
    Shell &s = make();
    s.root = (scratch / "root").string() + "/";
    s.setValue(KEY_JTAG_PORT, "lpt2");
    // The port line is found despite its indent and capitals and is replaced whole; the other
    // lines, even the two-letter one, must come through unchanged.
    writeFile(scratch / "work/voskpro.stf", "; tool settings\ndevice_data = x\\;\n  PORT = lpt1;  \nab\nend\n");
    EXPECT_EQ(s.updateProgrammerPort(), 1);
    EXPECT_EQ(readFile(scratch / "work/voskpro.stf"), "; tool settings\ndevice_data = x\\;\nport = lpt2;\nab\nend\n");
    fs::remove(scratch / "work/voskpro.stf");
    s.kit();
    EXPECT_EQ(s.updateProgrammerPort(), 0); // neither here nor in EXE
    writeFile(scratch / "root/EXE/voskpro.stf", "port = lpt1;\n");
    EXPECT_EQ(s.updateProgrammerPort(), 1);
    EXPECT_EQ(readFile(scratch / "root/EXE/voskpro.stf"), "port = lpt2;\n");
}

} // namespace vosk::menu::test

namespace vosk::menu::test {

// What the reader makes of a line, the writer writes so that it reads back the same.
TEST(ChainFile, WrittenLinesReadBackTheSame) {
    for (const char *line : {"  ;x p 6 a.jed", "'' 'x p 6", "'only a description'", "VOSK835", "VOSK835 P 6 a;;",
                             "'abc def VOSK835 m 8 / -f -s", "OTHER p 6 / -o 1"}) {
        ChainEntry e = parseChainLine(line);
        // Entries are compared, not text, because the writer may spell the same entry differently.
        // The lines are malformed on purpose: open quotes, missing fields, options without values.
        EXPECT_EQ(parseChainLine(formatChainLine(e)), e) << line << " -> " << formatChainLine(e);
    }
}

} // namespace vosk::menu::test
