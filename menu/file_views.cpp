// The shell's file handling: the memory-file loader, the viewer, the file
// picker over a directory listing, the editor call, the reserved-name check,
// the choice-list file and the F5 merge of the option summaries.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "menu/shell.h"
#include "platform/dos_path.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace vosk::menu {

using namespace tui;

namespace {

// Matches the pattern from i against the name from j. A '*' tries each remaining tail of the name,
// down to the empty one: for "A*C" and "ABC" it first fails at "BC", then succeeds at "C".
bool matchFrom(const std::string &p, size_t i, const std::string &n, size_t j) {
    while (i < p.size()) {
        if (p[i] == '*') {
            for (size_t k = j; k <= n.size(); ++k)
                if (matchFrom(p, i + 1, n, k))
                    return true;
            return false;
        }
        if (j >= n.size())
            return false;
        if (p[i] != '?' && upperAscii(p[i]) != upperAscii(n[j]))
            return false;
        ++i, ++j;
    }
    // The pattern is used up, so the name must be too; otherwise "AB" would match "ABC".
    return j == n.size();
}

// Without a slash or backslash the colon of a drive is the cut: "B:MUX.PDS" gives "MUX.PDS".
std::string fileOf(const std::string &path) {
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        cut = path.size() >= 2 && path[1] == ':' ? 1 : std::string::npos;
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Keeps the trailing separator or colon, so that the result followed by a file name is a complete
// path again. filePicker relies on this.
std::string dirOf(const std::string &path) {
    std::string file = fileOf(path);
    return path.substr(0, path.size() - file.size());
}

} // namespace

// DOS wildcards without regard to case: '*' any run, '?' one character;
// "*.*" is every name and a pattern ending in '.' names without a dot.
bool Shell::dosWildcardMatch(const std::string &pattern, const std::string &name) {
    // Taken literally the pattern would demand a dot and miss names such as "README".
    if (pattern == "*.*")
        return true;
    // Applies only if the final dot is the only one: "READ*." matches "README" but not
    // "README.TXT". The dot is cut off before matching, as the name has none.
    if (!pattern.empty() && pattern.back() == '.' && pattern.find('.') == pattern.size() - 1)
        return name.find('.') == std::string::npos && matchFrom(pattern.substr(0, pattern.size() - 1), 0, name, 0);
    return matchFrom(pattern, 0, name, 0);
}

// Loads the whole file, or with a section the lines after its heading up to the next line starting
// with '*'. A file too long for the memory file counts as success with the lines that fitted.
// Failure to open sets loaderError to 6 and shows no message here; the other failures show one.
bool Shell::loadMemoryFile(MemoryFile &file, const std::string &section) {
    loaderError = 0;
    file.clear();
    std::FILE *f = guardedOpen(file.fileName, "r");
    if (!f) {
        loaderError = 6;
        return false;
    }
    TextLineReader reader(f);
    std::string line;
    bool inSection = section.empty();
    while (reader.readLine(line)) {
        // The heading is recognised by its beginning and is itself not loaded.
        if (!inSection) {
            inSection = line.compare(0, section.size(), section) == 0;
            continue;
        }
        if (!section.empty() && !line.empty() && line[0] == '*')
            break;
        if (!file.add(line)) {
            loaderError = 10;
            break;
        }
    }
    // A failed close replaces an earlier 10, so the partly loaded text is then discarded and not
    // shown.
    if (std::fclose(f) != 0)
        loaderError = 7;
    if (loaderError == 10) {
        showStatusMessage(11);
        return true;
    }
    if (loaderError == 7) {
        showStatusMessage(3);
        file.clear();
        return false;
    }
    // Also reached when the requested section does not occur in the file.
    if (file.lines.empty()) {
        showStatusMessage(13);
        return false;
    }
    return true;
}

// Returns 0 if nothing could be shown, 1 if a line was chosen and 2 if the text was only viewed. A
// chosen line is left in scratchName, and what was typed for its parameter in commandBuffer.
int Shell::viewFileAt(const std::string &name, int row, int col, int width, bool startAtEnd, const std::string &section,
                      int kind) {
    currentFileName = name;
    if (kind == 0) {
        auto host = dosToHostPath(name);
        struct stat st {};
        // An empty file is reported before any loading starts. A missing one falls through and
        // fails in loadMemoryFile.
        if (host && stat(host->c_str(), &st) == 0 && st.st_size == 0) {
            showStatusMessage(13);
            return 0;
        }
    }
    auto file = mf_def(name, 2000, width);
    showHint(100);
    if (!loadMemoryFile(*file, section))
        return 0;
    // The lower right corner is fixed, so the window shrinks as its start moves: from row 2,
    // column 0, kind 0 gets 21 rows and 80 columns.
    int lastRow = kind == 1 ? 19 : 22, lastCol = kind == 1 ? 69 : 79;
    Window window(WindowSpec(row, col, lastRow - row + 1, lastCol - col + 1, Border::Double, kind == 0 ? 21 : 1));
    if (value(KEY_DESIGN_OPT) == "Y" && !designWindowUp)
        viewerActive = true;
    currentFileName = name;
    if (!kit().statusUp())
        showHint(4);
    std::string chosen;
    int picked =
        listPicker(kit(), window, *file, int(file->lines.size()), width, 1, 21 - row, startAtEnd, true, &chosen, kind);
    int result = 2;
    // The pick counts from 1, and 0 or less means none. Empty lines and lines starting with byte
    // C9 hex cannot be chosen.
    if (picked > 0 && !file->lines[size_t(picked - 1)].empty() && file->lines[size_t(picked - 1)][0] != '\xC9') {
        scratchName = chopLineEnd(file->lines[size_t(picked - 1)]);
        result = 1;
        // Leaving the parameter prompt cancels the choice. The row is held at 20 at most, so that
        // the three-row prompt ends no lower than row 22.
        if (section.empty() || section == "*SUPPL")
            if (!parameterPrompt(std::min(row + picked + 1, 20), col + 2))
                result = 2;
    }
    window.remove();
    viewerActive = false;
    showHint(0);
    return result;
}

// Cuts the line at "[parameter]", dropping whatever follows, and asks for the text to use instead.
// On success commandBuffer is never empty: a single blank stands for no parameter. If the prompt
// is left, scratchName has already been shortened.
int Shell::parameterPrompt(int row, int col) {
    size_t at = scratchName.find("[parameter]");
    if (at == std::string::npos) {
        commandBuffer = " ";
        return 1;
    }
    scratchName.resize(at);
    commandBuffer.clear();
    if (!fileNamePrompt(commandBuffer, row, col, 2))
        return 0;
    if (commandBuffer.empty())
        commandBuffer = " ";
    return 1;
}

// Returns bare names without their directory, in byte order, so capitals sort before small
// letters. An attribute value of 16 only suppresses the message for an empty result; it does not
// add directories.
std::vector<std::string> Shell::listDirectory(const std::string &pattern, int attributes) {
    std::vector<std::string> names;
    std::string dir = dirOf(pattern), filePattern = fileOf(pattern);
    auto hostDir = dosToHostPath(dir.empty() ? "." : dir);
    if (hostDir) {
        if (DIR *d = opendir(hostDir->c_str())) {
            while (dirent *e = readdir(d)) {
                std::string name = e->d_name;
                // The full path is needed because the listed directory need not be the current
                // one. stat follows links, so a link to a regular file is listed.
                struct stat st {};
                std::string full = *hostDir + (endsWithSeparator(*hostDir) ? "" : "/") + name;
                // Directories and empty files never appear (DOS gave them size 0).
                if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
                    continue;
                if (dosWildcardMatch(filePattern, name))
                    names.push_back(name);
            }
            closedir(d);
        }
    }
    std::sort(names.begin(), names.end());
    if (names.empty() && attributes != 16)
        showStatusMessage(9);
    return names;
}

// The pattern goes in and the picked path comes out; it stays as it was when 0 is returned.
int Shell::filePicker(std::string &pattern, int row, int col, bool directories) {
    if (pattern.size() >= 2 && pattern[1] == ':' && !driveCheck(pattern[0], true))
        return 0;
    std::vector<std::string> names = listDirectory(pattern, directories ? 16 : 0);
    if (names.empty())
        return 0;
    HintScope keepHint(kit());
    showHint(2);
    auto file = mf_def("tmp_file.@@1", 2000, 15);
    // Names beyond what the memory file takes are left out, and the picker offers the rest.
    for (std::string &n : names)
        if (!file->add(n))
            break;
    // A dialog low on the screen would leave few lines for the list, so it moves up and to the
    // right edge. Row 15 becomes 8, giving a window of 12 rows where there would have been 5. The
    // last row is 21 in either case.
    if (row > 13) {
        row -= 7;
        col = 62;
    }
    Window window(WindowSpec(row + 2, std::min(col, 62) + 1, 20 - row, 16, Border::Double, 1));
    std::string chosen;
    int picked = listPicker(kit(), window, *file, int(file->lines.size()), 14, 1, 19 - row, false, true, &chosen,
                            picklist::kFilePicker);
    window.remove();
    if (picked <= 0) {
        kit().removeStatus();
        return 0;
    }
    pattern = dirOf(pattern) + file->lines[size_t(picked - 1)]; // the whole name
    return 1;
}

// The result is 1 whatever the program did. The joined line serves the log only; the child gets
// its arguments separately, so a blank inside one does not split it.
int Shell::callSystemSCR(const std::string &program, const std::vector<std::string> &args) {
    std::string line = program;
    for (const std::string &a : args)
        line += " " + a;
    logSystem("callSystemSCR():", line);
    Kit &k = kit();
    baseWindow.define(WindowSpec(0, 0, 25, 80, Border::None, 0x07));
    baseWindow.show(k.screen());
    k.runChild(program, args);
    baseWindow.remove();
    k.screen().showCursor(false);
    return 1;
}

// Returns 0 if the editor was not run and 2 after editing an ordinary file. For the current design
// the second fileStamp call decides between 1, where nothing more is done, and 2, where the
// shell's view of the design is renewed.
int Shell::editFile(const std::string &file) {
    bool design = file == value(KEY_DESIGN_FILE);
    if (design && !fileStamp(file, 1, 0))
        return 0;
    if (!programNamed(KEY_EDITOR_NAME))
        return 0;
    std::string editor = value(KEY_EDITOR_NAME);
    // The program is located before the screen is handed over, so a missing editor is reported
    // with the menu still in place.
    auto program = findProgram(editor);
    if (!program) {
        currentFileName = editor;
        showStatusMessage(2);
        return 0;
    }
    callSystemSCR(*program, {file});
    if (!design)
        return 2;
    if (!fileStamp(file, 1, 1))
        return 1;
    // Editing may have changed the device named in the design. It must be read first, because the
    // tools are selected from deviceName, and the design window is drawn last so that it shows the
    // new state.
    chipDeviceOfDesign(file, deviceName);
    selectToolsForDevice(deviceName);
    fileStamp(file, 1, 0);
    fileStamp(replaceExtension(designName, ".sim"), 2, 0);
    showDesignWindow();
    return 2;
}

// Here 1 means the name is reserved and the message has been shown, the reverse of the field
// checks. Case is ignored, and the kind only selects the words put in front of the name.
int Shell::reservedNameCheck(const std::string &name, const std::string &reserved, int kind) {
    if (!equalsNoCase(name, reserved))
        return 0;
    static const char *const kTexts[] = {
        "", "reserved TRE file: ", "current design file: ", "current log file: ", "reserved file name: "};
    currentFileName = name;
    scratchLine = kind >= 1 && kind <= 4 ? kTexts[kind] : "";
    showStatusMessage(6);
    return 1;
}

// The shell keeps the list and lends it out; callers must not free it. Once it is loaded, later
// calls ignore the line count and width, but the file is still checked on each call and null is
// returned if it has gone.
MemoryFile *Shell::loadChoiceFile(size_t lines, int width) {
    std::string path = installPath("txt.inf", 1);
    if (!fileCheck(path, "r", true, 0))
        return nullptr;
    currentFileName = path;
    if (!choiceFile || choiceFile->lines.empty()) {
        choiceFile = mf_def(path, lines, width);
        if (!loadMemoryFile(*choiceFile, "")) {
            choiceFile.reset();
            return nullptr;
        }
    }
    return choiceFile.get();
}

int Shell::viewRunSetup() {
    currentFileName = "Merging configuration files....";
    showHint(100);
    struct Summary {
        const char *file, *note, *hint;
    } summaries[] = {
        {"comp_stp.inf", "*** Compile information not recorded! ***\n", "    (select RUN | COMPILE options first)\n\n"},
        {"simu_stp.inf", "*** Simulation information not recorded! ***\n",
         "    (select RUN | SIMULATION options first)\n\n"},
        {"synt_stp.inf", "*** Logical Synthesis information not recorded! ***\n",
         "    (select RUN | COMPILATION options first)\n\n"},
    };
    // The notes for what is missing come first, then the summaries there are.
    std::string notes, contents;
    // A summary that cannot be opened is a normal state here and becomes a note. With just
    // comp_stp.inf present, the result is two notes followed by that file's text.
    for (const Summary &s : summaries) {
        auto host = dosToHostPath(s.file);
        std::FILE *f = host ? std::fopen(host->c_str(), "rb") : nullptr;
        if (!f) {
            notes += std::string(s.note) + s.hint;
            continue;
        }
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            contents.append(buffer, n);
        std::fclose(f);
    }
    logSystem("viewRunSetup():", "CONFIG.LOG");
    auto out = dosToHostPath("CONFIG.LOG");
    // The merged text must be on disk before viewing, since viewFile reads it back by name. A
    // failed write ends here without a message of its own.
    if (!out || !writeWholeFile(*out, notes + contents))
        return 0;
    return viewFile("CONFIG.LOG");
}

// Missing and empty files are refused with a message before the viewer opens. The viewer's results
// 1 and 2 both count as shown.
int Shell::viewFile(const std::string &name) {
    if (!fileCheck(name, "r", true, 0))
        return 0;
    int shown = viewFileAt(name, 2, 0, 160, false, "", 0);
    showHint(0);
    return shown != 0;
}

// scratchName receives the design's name in every case, even when the flag is off and the missing
// design is therefore not reported.
int Shell::requireDesign(bool flag) {
    scratchName = value(KEY_DESIGN_FILE);
    if (flag && scratchName == kNone) {
        currentFileName = kNone;
        showStatusMessage(7);
        return 0;
    }
    return 1;
}

} // namespace vosk::menu
