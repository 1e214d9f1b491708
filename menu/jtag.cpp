// The JTAG side of DOWNLOAD: the programming tool's port setting, the JTAG
// options form, the warning for devices outside the JTAG table, and the
// cable and JTAG result handlers.
#include "menu/chain_file.h"
#include "menu/shell.h"
#include "platform/dos_path.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/tui/keys.h"
#include "platform/whole_file.h"

namespace vosk::menu {

using namespace tui;

// Rewrites the port line of voskpro.stf, taking the copy in the work directory first and the
// installed one under EXE otherwise. The new text is collected whole before anything is written.
// Returns 1 when the file was written, 0 when it was not found or could not be written.
int Shell::updateProgrammerPort() {
    std::string path = "voskpro.stf";
    auto host = dosToHostPath(path);
    if (!host || !TextLineReader(*host).isOpen()) {
        path = root + "EXE/voskpro.stf";
        if (!fileCheck(path, "r", true, 0))
            return 0;
        host = dosToHostPath(path);
    }
    TextLineReader reader(*host);
    std::string line, content;
    while (reader.readLine(line)) {
        // Lines starting with a semicolon are copied unchanged, so a port line that is commented
        // out is not replaced.
        if (!line.empty() && line[0] == ';') {
            content += line + "\n";
            continue;
        }
        size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t");
        std::string t = a == std::string::npos ? "" : line.substr(a, b - a + 1);
        // Short lines keep their line end: joined to the next they would damage the file.
        if (t.size() > 3 && startsWithNoCase(t, "port"))
            content += "port = " + value(KEY_JTAG_PORT) + ";\n";
        else
            content += t + "\n";
    }
    return writeWholeFile(*host, content) ? 1 : 0;
}

int Shell::jtagOptionsForm(int row, int col) {
    MemoryFile *choices = loadChoiceFile(2000, 80);
    if (!choices)
        return 0;
    Kit &k = kit();
    // Kept for two uses: to see whether the port changed, and to go back to it if the tool's file
    // cannot be updated.
    std::string oldPort = value(KEY_JTAG_PORT);
    std::string status = value(KEY_JTAG_STATUS), error = value(KEY_JTAG_ERROR), erase = value(KEY_JTAG_ERASE),
                port = oldPort;
    Form form;
    form.window.define(WindowSpec(row, col, 6, 46, Border::Double, 3));
    const char *labels[] = {"Display Status Messages:", "If error, continue processing chain:",
                            "Erase device if verification fails:", "Communication port:"};
    // The order must match the labels; index 3, the port, is the one field filled from a choice
    // list instead of typed.
    std::string *values[] = {&status, &error, &erase, &port};
    for (int i = 0; i < 4; ++i) {
        form.addText(i, 1, labels[i]);
        Field &f = form.addField(i, 38, i == 3 ? "XXXX" : "!", values[i]);
        f.prompt = i == 3 ? std::string("Protected: <\x18\x19> move cursor, <F2> choice, <F10> form ok, <Esc> abort")
                          : std::string("Enter Y/N, <\x18\x19> move cursor, <F10> form ok, <Esc> abort");
        if (i == 3) {
            f.protect = true;
            f.choices = choices;
            f.choiceKey = "*JTAG_0";
        }
    }
    k.fm_up(form);
    int result = k.formRead(0, form, true);
    k.formDown(form);
    // The edited values are stored before the result is tested, so they are kept after an abort
    // too.
    setValue(KEY_JTAG_STATUS, status);
    setValue(KEY_JTAG_ERROR, error);
    setValue(KEY_JTAG_ERASE, erase);
    setValue(KEY_JTAG_PORT, port);
    if (result != action::kAccept)
        return 0;
    // The tool reads its port from its own file. If that file cannot be rewritten the setting goes
    // back, so that the two do not disagree.
    if (!equalsNoCase(port, oldPort) && !updateProgrammerPort()) {
        setValue(KEY_JTAG_PORT, oldPort);
        return 0;
    }
    return 1;
}

// Returns the answer to the question; the callers go on for anything but 0. The box is taken down
// before the return, whatever the answer.
int Shell::confirmNonJtagDevice(int row) {
    Window box(WindowSpec(row, 33, 6, 45, Border::Double, 0x4F));
    box.show(kit().screen());
    box.write(0, 14, "=== WARNING ===");
    box.write(1, 1, "Currently selected device is neither a");
    box.write(2, 1, "JTAG device nor cross programmable to");
    box.write(3, 1, "a JTAG device.");
    int answer = askOnStatusLine(true, "Are you sure you want to continue? (Y/N) : ", 0);
    box.remove();
    return answer;
}

// Item 0 views the chain file, item 1 edits it and item 2 programs the device. Programming also
// goes through the editing steps when there is no chain file yet.
int Shell::cableMenuHandler() {
    int item = currentItem();
    resumeCode = 0;
    if (!isJtagDevice(deviceName) && !confirmNonJtagDevice(item + 7))
        return 0;
    if (item == 0) {
        std::string name = value(KEY_DOWN_CONFIG);
        // The name is a local copy: viewing another file does not change the configured one.
        if (fileNamePrompt(name, 7, 33, 3) && fileCheck(name, "r", false, 0))
            viewFileAt(name, 7, 0, 160, false, "", 0);
        return 0;
    }
    std::string tool;
    if (item == 2) {
        if (!jtagOptionsForm(9, 33))
            return 0;
        tool = installPath("VOSKPRO", 0);
        if (!fileCheck(tool, "rb", true, 0))
            return 0;
    }
    std::string design = value(KEY_DESIGN_FILE);
    // The configured chain file comes first, then one named after the design, "cnt.pds" giving
    // "cnt.CHN", and without a design the fixed name.
    std::string chain = value(KEY_DOWN_CONFIG) != kNone ? value(KEY_DOWN_CONFIG)
                        : design != kNone               ? replaceExtension(design, ".CHN")
                                                        : "NONAME.CHN";
    if (item == 1 && !fileNamePrompt(chain, 8, 33, 3))
        return 0;
    auto host = dosToHostPath(chain);
    // An existing chain file is used for programming as it stands, without opening the editor.
    if (item == 2 && host && TextLineReader(*host).isOpen()) {
        setValue(KEY_DOWN_CONFIG, chain);
    } else {
        if (!editChainFile(chain))
            return 0;
        setValue(KEY_DOWN_CONFIG, chain);
        // The editor runs on the saved file with an argument vector.
        std::string editor = value(KEY_EDITOR_NAME);
        if (programNamed(KEY_EDITOR_NAME)) {
            if (auto program = findProgram(editor)) {
                callSystemSCR(*program, {chain});
            } else {
                // A missing editor is reported but does not stop the programming: the chain file
                // has already been saved by editChainFile.
                currentFileName = editor;
                showStatusMessage(2);
            }
        }
        if (item == 1)
            return 0;
    }
    // The runner needs an input word even without a design, hence the stand-by name. After the
    // job, code 8 makes showResumeFile show status.jtg and puts the cursor on DOWNLOAD's item 1.
    spawnCall(design != kNone ? design : "setup.vkn", tool, 8, "", 8, 0);
    return 0;
}

int Shell::jtagResultHandler() {
    int item = currentItem();
    if (!isJtagDevice(deviceName) && !confirmNonJtagDevice(item + 7))
        return 0;
    if (item == 0) {
        viewFile("status.jtg");
    } else {
        // The pattern is only the prompt's starting text; the name that comes back from it is
        // opened in the editor.
        std::string name = "*.OUT";
        if (fileNamePrompt(name, 12, 35, 3))
            editFile(name);
    }
    return 0;
}

} // namespace vosk::menu
