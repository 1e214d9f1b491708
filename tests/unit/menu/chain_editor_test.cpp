// The JTAG chain file's editor and the DOWNLOAD cable items: entries created
// in the form and saved on Q, the backup of a file with a long old line, the
// editor run on the saved file, Program device with an existing chain file,
// and a port change that cannot be written.
#include "tests/unit/menu/shell_fixture.h"

#include <sys/stat.h>

#include "platform/tui/keys.h"

namespace vosk::menu::test {

namespace k = tui::key;

class ChainEditorTest : public ShellTest {
protected:
    ChainEditorTest() {
        writeFile(scratch / "root/EXE/VOSKSP", "#!/bin/sh\n");
        chmod((scratch / "root/EXE/VOSKSP").c_str(), 0755);
        writeFile(scratch / "root/EXE/VOSKPRO", "#!/bin/sh\n");
        chmod((scratch / "root/EXE/VOSKPRO").c_str(), 0755);
        // A stand-in editor that records the words it was given, one a line.
        writeFile(scratch / "editor", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n");
        chmod((scratch / "editor").c_str(), 0755);
        writeFile(scratch / "work/d.pds", "CHIP x VOSK835\n");
        writeFile(scratch / "work/cpu.jed", "jedec\n");
    }
    Shell &prepare() {
        Shell &s = make();
        s.seams.handOver = [this](const std::string &path, const std::vector<std::string> &args) {
            handedPath = path;
            handed = args;
            throw ProgramEnded(0, true);
        };
        s.root = (scratch / "root").string() + "/";
        s.setup.applySetupDefaults();
        s.setValue(KEY_DESIGN_FILE, "d.pds");
        s.setValue(KEY_EDITOR_NAME, (scratch / "editor").string());
        s.designName = "d.pds";
        s.deviceName = "VOSK835";
        s.kit();
        return s;
    }
    // Runs a cable item; true when it handed a job over.
    bool cableItem(Shell &s, int item) {
        tui::Form menu;
        for (const char *text : {"View configuration file", "Create/Edit configuration file", "Program device"})
            menu.addItem(text, "", [] { return 0; });
        menu.current = item;
        s.kit().currentForm = &menu;
        try {
            s.cableMenuHandler();
        } catch (const ProgramEnded &) {
            return true;
        }
        return false;
    }
    std::string statusRow() { return tui::cp437ToUtf8(shell->kit().screen().rowText(23)); }
    std::string handedPath;
    std::vector<std::string> handed;
};

TEST_F(ChainEditorTest, CreatedEntrySavedOnQuitAfterTheOldLines) {
    writeFile(scratch / "work/d.CHN", "; note\nOLD 1 2 3\n");
    Shell &s = prepare();
    // C, then part VOSK835, Program device (F2, first choice), JEDEC cpu.jed, F10, Q.
    memory->push({'c', k::kTab, k::kHome});
    memory->type("VOSK835       ");
    memory->push({k::kTab, k::kF2, k::kHome, k::kEnter, k::kTab, k::kTab});
    memory->type("cpu.jed");
    memory->push({k::kTab, k::kF10, 'q'});
    EXPECT_EQ(s.editChainFile("d.CHN"), 1);
    std::string text = readFile(scratch / "work/d.CHN");
    EXPECT_EQ(text.substr(0, 36), "; note\n;OLD 1 2 3\n;EDIT VERSION===> ");
    // The old device line stays an entry (not a JTAG part: bypass); the
    // result file still "*.out" took the JEDEC file's name.
    EXPECT_EQ(text.substr(text.size() - 46), "\nOLD n 2 3;\nVOSK835 p 6 cpu.jed / -f cpu.out;\n") << text;
    EXPECT_FALSE(fs::exists(scratch / "work/@@jtg##@.tmp"));
}

TEST_F(ChainEditorTest, ProgramDeviceNeedsAJedecFileAndDeleteMarksTheEntry) {
    writeFile(scratch / "work/c.chn", "VOSK835 p 6 cpu.jed;\nVOSK755 n 6 x.jed;\n");
    Shell &s = prepare();
    // Entry 1 loaded: clear its JEDEC file, F10 refuses with 60; Esc aborts the edit.
    memory->push({'s', k::kF10});                       // select: "1 " accepted
    memory->push({k::kTab, k::kTab, k::kTab, k::kTab}); // to the JEDEC field
    memory->push({k::kHome, k::kF6});                   // cleared
    memory->push({k::kF10, k::kEsc, 'y', k::kEnter});   // 60, then Esc (abort question: Y)
    memory->push({'d', 'y', 'd', 'q'});                 // delete entry 1; again rings
    int before = memory->bells();
    EXPECT_EQ(s.editChainFile("c.chn"), 1);
    EXPECT_TRUE(shown("STATUS: File name required for current instruction code!"));
    EXPECT_GT(memory->bells(), before);
    std::string text = readFile(scratch / "work/c.chn");
    EXPECT_EQ(text.substr(text.size() - 20), "\nVOSK755 n 6 x.jed;\n") << text;
    EXPECT_EQ(text.find("\nVOSK835 p 6 cpu.jed;"), std::string::npos);
}

TEST_F(ChainEditorTest, LongOldLineKeepsTheOldFileAsBackup) {
    Shell &s = prepare();
    writeFile(scratch / "work/c.chn", std::string(199, 'x') + "\n");
    std::vector<ChainEntry> list{parseChainLine("VOSK835 p 6 a.jed")};
    memory->push(' ');
    EXPECT_EQ(s.saveChainFile(list, "c.chn"), 1);
    EXPECT_TRUE(shown("Warning: Your chain file may be invalid..."));
    EXPECT_TRUE(shown("'c.@#@' if recovery is necessary."));
    EXPECT_EQ(readFile(scratch / "work/c.@#@"), std::string(199, 'x') + "\n");
    EXPECT_EQ(readFile(scratch / "work/c.chn").substr(0, 200), ";" + std::string(199, 'x'));
    EXPECT_EQ(s.saveChainFile({}, "c.chn"), 0); // an empty list writes nothing
    // A backup name in use is offered for another name (the overwrite question
    // answered N); Esc there leaves the old file as it is.
    writeFile(scratch / "work/c.chn", std::string(200, 'y') + "\n");
    memory->push({' ', 'n', k::kHome});
    memory->type("other.bak");
    memory->push({k::kF10});
    EXPECT_EQ(s.saveChainFile(list, "c.chn"), 1);
    EXPECT_EQ(readFile(scratch / "work/other.bak"), std::string(200, 'y') + "\n");
    EXPECT_EQ(readFile(scratch / "work/c.@#@"), std::string(199, 'x') + "\n");
    writeFile(scratch / "work/c.chn", std::string(201, 'z') + "\n");
    memory->push({' ', 'n', k::kEsc});
    EXPECT_EQ(s.saveChainFile(list, "c.chn"), 0);
    EXPECT_EQ(readFile(scratch / "work/c.chn"), std::string(201, 'z') + "\n");
}

TEST_F(ChainEditorTest, CreateEditRunsTheEditorOnTheSavedFile) {
    writeFile(scratch / "work/d.CHN", "VOSK835 p 6 cpu.jed;\n");
    Shell &s = prepare();
    s.setValue(KEY_DOWN_CONFIG, kNone);
    memory->push({k::kF10, 'q'}); // the name d.CHN as offered, then Q
    EXPECT_FALSE(cableItem(s, 1));
    std::string text = readFile(scratch / "work/d.CHN");
    EXPECT_EQ(text.substr(0, 40), ";VOSK835 p 6 cpu.jed;\n;EDIT VERSION===> ");
    EXPECT_EQ(text.substr(text.size() - 22), "\nVOSK835 p 6 cpu.jed;\n");
    EXPECT_EQ(s.value(KEY_DOWN_CONFIG), "d.CHN");
    EXPECT_EQ(readFile(scratch / "editor.args"), "d.CHN\n");
}

TEST_F(ChainEditorTest, ProgramDeviceWithAnExistingChainFileSkipsTheEditor) {
    writeFile(scratch / "work/d.CHN", "VOSK835 p 6 cpu.jed;\n");
    writeFile(scratch / "work/voskpro.stf", "port = lpt1;\n");
    Shell &s = prepare();
    s.setValue(KEY_DOWN_CONFIG, kNone);
    s.setValue(KEY_JTAG_PORT, "lpt1");
    memory->push({k::kF10}); // the JTAG options as they are
    ASSERT_TRUE(cableItem(s, 2));
    EXPECT_FALSE(fs::exists(scratch / "editor.args"));
    EXPECT_EQ(handed.at(1), "8");
    EXPECT_EQ(handed.at(3), "d.pds");
    EXPECT_EQ(handed.at(4), (scratch / "root/EXE/VOSKPRO").string());
    EXPECT_EQ(handed.at(7), "16");
    EXPECT_EQ(readFile(scratch / "work/voskpro.stf"), "port = lpt1;\n"); // port unchanged: not rewritten
}

TEST_F(ChainEditorTest, NonJtagDeviceAsksFirst) {
    Shell &s = prepare();
    s.deviceName = "OTHER22";
    memory->push('n');
    EXPECT_FALSE(cableItem(s, 1));
    EXPECT_TRUE(shown("Currently selected device is neither a"));
    EXPECT_TRUE(shown("STATUS: Are you sure you want to continue? (Y/N) : "));
}

TEST_F(ChainEditorTest, AChangedPortThatCannotBeWrittenIsPutBack) {
    Shell &s = prepare();
    s.setValue(KEY_JTAG_PORT, "lpt1");
    memory->push({k::kDown, k::kDown, k::kDown, k::kF2, k::kDown, k::kEnter, k::kF10});
    EXPECT_EQ(s.jtagOptionsForm(9, 33), 0); // no voskpro.stf anywhere
    EXPECT_EQ(s.value(KEY_JTAG_PORT), "lpt1");
    writeFile(scratch / "work/voskpro.stf", "port = lpt1;\n");
    memory->push({k::kDown, k::kDown, k::kDown, k::kF2, k::kDown, k::kEnter, k::kF10});
    EXPECT_EQ(s.jtagOptionsForm(9, 33), 1);
    EXPECT_EQ(s.value(KEY_JTAG_PORT), "lpt2");
    EXPECT_EQ(readFile(scratch / "work/voskpro.stf"), "port = lpt2;\n");
}

} // namespace vosk::menu::test
