// The small dialogs that ask for file names, the abort question and the
// environment form.
#include "menu/shell.h"
#include "platform/dos_path.h"
#include "platform/program_lookup.h"
#include "platform/tui/keys.h"

namespace vosk::menu {

using namespace tui;

namespace {

constexpr const char *kArrows = "\x18\x19\x1A\x1B";
constexpr const char *kUpDown = "\x18\x19";

std::string hintFullName() {
    return std::string("Enter full name, <") + kArrows + "> move cursor, <F10> form ok, <Esc> abort";
}
std::string hintYesNo() {
    return std::string("Enter Y/N, <") + kUpDown + "> move cursor, <F10> form ok, <Esc> abort";
}
std::string hintFileName() {
    return std::string("Enter file name, <") + kArrows + "> move cursor, <F10> form ok, <Esc> abort";
}

// Drops blanks wherever they stand, not just at the ends: " MUX 1.PDS" becomes "MUX1.PDS". Tabs
// and other white space stay.
std::string noBlanks(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

} // namespace

// Gives 1 only if the form is accepted while the field holds exactly "Y". The answer starts as
// "N", so accepting the form untouched, or leaving it with Esc, gives 0.
int Shell::confirmAbort() {
    Kit &k = kit();
    Form form;
    form.window.define(WindowSpec(10, 20, 5, 35, Border::Double, 3, " Abort! "));
    std::string answer = "N";
    form.addText(2, 4, "Are You Sure? Y/N");
    Field &f = form.addField(2, 23, "!", &answer);
    f.help = "000";
    f.prompt = "Enter Y/N, <Esc> abort";
    k.fm_up(form);
    int result = k.formRead(0, form, false);
    k.formDown(form);
    return result == action::kAccept && answer == "Y" ? 1 : 0;
}

// Returns 1 when a name was accepted. Kind 1 asks for a directory, kind 2 for program options, and
// the others for a file; kind 3 also takes a file that does not exist. The caller's name changes
// only on acceptance, except that an empty one becomes "*.*" at once for kind 0, even if the
// prompt is then left with Esc.
int Shell::fileNamePrompt(std::string &name, int row, int col, int kind) {
    Kit &k = kit();
    // The window is four columns wider than the field, so a directory prompt of 50 gets a window
    // of 54.
    int width = kind == 1 ? 50 : kind == 2 ? 46 : 40;
    Form form;
    form.window.define(WindowSpec(row, col, 3, width + 4, Border::Double, 3, kind == 2 ? "[parameter]" : ""));
    form.options = formoption::kNoAbortQuestion;
    if (kind == 0 && name.empty())
        name = "*.*";
    // The field edits this copy, which keeps a half-typed entry out of the caller's string.
    std::string text = name;
    Field &f = form.addField(0, 1, std::string(size_t(width), 'X'), &text, 1024);
    f.help = "251";
    f.flags |= fieldflag::kClearOnFirstKey;
    f.prompt = kind == 1   ? "Enter directory name,  <Esc> to exit"
               : kind == 2 ? "Enter program option(s),  <Esc> to exit"
                           : "Enter full file name, <Esc> to exit";
    // The change of directory itself happens inside this check, so by the time formRead reports
    // acceptance the shell is already in the new directory.
    if (kind == 1)
        f.check = [this] { return directoryCheck(); };
    k.fm_up(form);
    int accepted = 0;
    for (;;) {
        if (k.formRead(0, form, false) != action::kAccept)
            break;
        // Options are taken exactly as typed: blanks separate them and a '*' may belong to them,
        // so neither the blank removal nor the file picker below may touch them. Empty text is
        // accepted too.
        if (kind == 2) {
            name = text;
            accepted = 1;
            break;
        }
        std::string typed = noBlanks(text);
        if (!typed.empty() && typed.find('*') == std::string::npos) {
            currentFileName = typed;
            // A directory must not reach fileCheck, because guardedOpen refuses directories. The
            // file check runs without a message, since a name that fails may still be a directory,
            // which is tried next.
            if (kind == 1 || fileCheck(typed, "r", false, 0)) {
                name = typed;
                accepted = 1;
                break;
            }
            std::string pattern = typed + "/*.*";
            if (filePicker(pattern, row, col, false)) {
                name = pattern;
                accepted = 1;
                break;
            }
            if (kind == 3) {
                name = typed;
                accepted = 1;
                break;
            }
            showStatusMessage(2);
            k.formUpdate(form);
            continue;
        }
        // An empty or wildcard entry names no single directory, so the form is simply read again.
        if (kind == 1)
            continue;
        // An empty entry lists the current directory, and "*.pds" lists its matches. If nothing is
        // picked, the loop returns to the form with the typed text unchanged.
        std::string pattern = typed.empty() ? "*.*" : typed;
        if (filePicker(pattern, row, col, false)) {
            name = pattern;
            accepted = 1;
            break;
        }
    }
    k.formDown(form);
    if (!k.statusUp())
        showHint(0);
    return accepted;
}

// Returns 1 once designFileCheck has accepted a name; the caller finds that name in scratchName.
// The kind becomes formMode, which steers both checks: 2 asks for a new file, and 0 starts from
// the current design, or from "*.pds" if there is none.
int Shell::designNameDialog(int row, int col, int kind) {
    Kit &k = kit();
    HintScope keepHint(k);
    Form form;
    form.window.define(WindowSpec(row, col, 4, 35, Border::Double, 3));
    form.addText(0, 1, "Input format:  Text");
    form.addText(1, 1, kind == 2 ? "New file name:" : "File name:");
    std::string pattern;
    if (kind == 0)
        pattern = value(KEY_DESIGN_FILE) == kNone ? "*.pds" : value(KEY_DESIGN_FILE);
    Field &f = form.addField(1, 16, std::string(12, 'X'), &pattern, 1024);
    f.help = kind == 2 ? "110" : "120";
    f.flags |= fieldflag::kClearOnFirstKey;
    f.prompt = hintFileName();
    f.check = [this] { return plainFileNameCheck(); };
    // plainFileNameCheck and designFileCheck read these members, so they must be set before the
    // form is read.
    formMode = std::uint8_t(kind);
    inputFormatText = "Text";
    pickRow = row;
    pickColumn = col;
    k.fm_up(form);
    int result = 0;
    for (;;) {
        if (k.formRead(0, form, false) != action::kAccept)
            break;
        // designFileCheck works on the kit's current field. Outside formRead that need not be this
        // form's, so the form and its single field are made current for the call and the previous
        // form is put back afterwards.
        Form *saved = k.currentForm;
        k.currentForm = &form;
        form.current = 0;
        int ok = designFileCheck();
        k.currentForm = saved;
        if (ok) {
            result = 1;
            break;
        }
    }
    k.formDown(form);
    // A temporary file left beside the chosen design would belong to earlier work: for "MUX.pds"
    // it is "MUX.tmp" that goes.
    if (result && kind == 0)
        if (auto host = dosToHostPath(replaceExtension(scratchName, ".tmp")))
            std::remove(host->c_str());
    return result;
}

// Edits seven stored settings through local copies. The result is 0 on every path, so callers
// learn nothing from it about acceptance.
int Shell::environmentForm(int row, int col) {
    Kit &k = kit();
    struct Bound {
        int key;
        std::string text;
    };
    // The order must match the rows below, since row i edits entry i, and the two program names
    // must stay first because the check after acceptance covers entries 0 and 1. The fields hold
    // the addresses of these texts, so the vector must not grow once they are added.
    std::vector<Bound> bound = {{KEY_EDITOR_NAME, ""}, {KEY_RS232_NAME, ""}, {KEY_COMP_OPT, ""},  {KEY_SIM_OPT, ""},
                                {KEY_DESIGN_OPT, ""},  {KEY_BELL_OPT, ""},   {KEY_SILENT_OPT, ""}};
    for (Bound &b : bound)
        b.text = value(b.key);
    Form form;
    form.window.define(WindowSpec(row, col, 11, 74, Border::Double, 3));
    struct Row {
        int row;
        const char *label;
        int dataCol;
        int width; // 0: yes/no
    } rows[] = {{0, "Editor program:", 21, 50},
                {1, "RS-232 communication program:", 32, 39},
                {2, "Provide compile options on each run:", 41, 0},
                {3, "Provide simulation options on each run:", 41, 0},
                {4, "Display design information window:", 41, 0},
                {5, "Turn system bell on:", 41, 0},
                {7, "Display execution result on each run:", 41, 0}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &r = rows[i];
        form.addText(r.row, 1, r.label);
        // A width of 0 makes a one-character field; the others get a picture as wide as the row
        // says.
        Field &f = form.addField(r.row, r.dataCol, r.width ? std::string(size_t(r.width), 'X') : "!", &bound[i].text,
                                 r.width ? 1024 : 1);
        f.help = i == 6 ? "000" : "161";
        f.prompt = r.width ? hintFullName() : hintYesNo();
    }
    k.fm_up(form);
    int start = 0;
    for (;;) {
        if (k.formRead(start, form, true) != action::kAccept)
            break;
        bool ok = true;
        // Stops at the first program that cannot be found. Its index becomes the field where the
        // next read starts.
        for (int i = 0; i < 2 && ok; ++i) {
            std::string name = noBlanks(bound[size_t(i)].text);
            bound[size_t(i)].text = name;
            // Neither program ships with the system: a blank field or
            // "< None >" names none, which is asked for where it is needed.
            if (name.empty() || name == noBlanks(kNone)) {
                // With its blanks gone the marker reads "<None>", hence the same treatment of
                // kNone in the comparison. Storing the constant brings back its usual spelling.
                bound[size_t(i)].text = kNone;
                continue;
            }
            // Zero means found. The name goes back into the field as resolveOnPath leaves it.
            if (resolveOnPath(name) == 0) {
                bound[size_t(i)].text = name;
                continue;
            }
            // A program that is not on the path still passes if its name leads to a readable,
            // non-empty file; otherwise fileCheck shows the message.
            if (!fileCheck(name, "r", true, 0)) {
                ok = false;
                start = i;
            }
        }
        // The values are stored even when a program was refused, and the redraw shows the names as
        // cleaned up above.
        for (Bound &b : bound)
            setValue(b.key, b.text);
        k.formUpdate(form);
        if (ok)
            break;
    }
    for (Bound &b : bound)
        setValue(b.key, b.text);
    k.formDown(form);
    showDesignWindow();
    showHint(0);
    return 0;
}

// Tells whether the setting names a program at all, not whether that program exists. If it names
// none, currentFileName receives a description in place of a file name for the message.
int Shell::programNamed(int key) {
    std::string name = value(key);
    if (!name.empty() && noBlanks(name) != noBlanks(kNone))
        return 1;
    currentFileName = key == KEY_EDITOR_NAME ? "Editor program" : "RS-232 communication program";
    showStatusMessage(31);
    return 0;
}

namespace {

// The two file names (and for the disassembly the device) of a job dialog.
int fileJobDialog(Shell &shell, int kind, std::string &input, std::string &output, std::string *device, int row,
                  int col) {
    Kit &k = shell.kit();
    Form form;
    form.window.define(WindowSpec(row, col, device ? 5 : 4, 40, Border::Double, 3));
    // With no device the string stays empty and is never copied back.
    std::string in = input, out = output, dev = device ? *device : "";
    const char *help = device ? (kind == 0 ? "344" : "346") : "347";
    form.addText(0, 3, "Input file name:");
    form.addText(1, 3, "Output file name:");
    for (std::string *v : {&in, &out}) {
        Field &f = form.addField(v == &in ? 0 : 1, 21, std::string(15, 'X'), v, 1024);
        f.help = help;
        f.prompt = hintFileName();
        f.flags |= fieldflag::kClearOnFirstKey;
        f.check = [&shell] { return shell.plainFileNameCheck(); };
    }
    // The list belongs to the shell, so the form only borrows it. Without it the device could not
    // be chosen, and the dialog returns before it opens, leaving the caller's strings untouched.
    MemoryFile *choices = device ? shell.loadChoiceFile(2000, 80) : nullptr;
    if (device) {
        if (!choices)
            return 0;
        form.addText(2, 3, "Device name:");
        Field &f = form.addField(2, 21, std::string(15, 'X'), &dev);
        f.help = help;
        f.protect = true;
        f.choices = choices;
        f.choiceKey = "*MKT_DEVICE";
        f.prompt = std::string("Protected: <") + kUpDown + "> move cursor, <F2> choice, <F10> form ok, <Esc> abort";
    }
    shell.pickRow = row;
    shell.pickColumn = col;
    shell.formMode = 0;
    k.fm_up(form);
    int start = 0, result = 0;
    // Selects the default extensions: with a device, kind 0 turns .JED into .PL2 and kind 1 turns
    // it into .JDM; without one, .pld becomes .PDS.
    int checkKind = device ? kind : 2;
    for (;;) {
        if (k.formRead(start, form, true) != action::kAccept)
            break;
        // The input name loses only its leading blanks, while the output name below loses every
        // blank.
        size_t lead = in.find_first_not_of(' ');
        in = lead == std::string::npos ? "" : in.substr(lead);
        // The check may append an extension to the name, so the form is redrawn before the cursor
        // returns to the refused field.
        if (!shell.defaultExtensionCheck(in, checkKind, 0)) {
            start = 0;
            k.formUpdate(form);
            continue;
        }
        out = noBlanks(out);
        // The output comes second because this check can ask about overwriting and delete the old
        // file, which should not happen while the input is still unusable.
        if (!shell.defaultExtensionCheck(out, checkKind, 1)) {
            start = 1;
            k.formUpdate(form);
            continue;
        }
        result = 1;
        break;
    }
    k.formDown(form);
    // The caller's strings are updated whether the form was accepted or left; only the result
    // tells the two apart.
    input = in;
    output = out;
    if (device) {
        *device = dev;
        // Only the first four characters count, in capitals. A shorter device name compares
        // unequal and clears the flag.
        shell.deviceFamilyFlag = dev.compare(0, 4, "VOSK") == 0;
    }
    return result;
}

} // namespace

int Shell::disassemblyDialog(int kind, std::string &input, std::string &output, std::string &device, int row, int col) {
    return fileJobDialog(*this, kind, input, output, &device, row, col);
}

int Shell::inputOutputDialog(std::string &input, std::string &output, int row, int col) {
    return fileJobDialog(*this, 2, input, output, nullptr, row, col);
}

// packingShown records whether the lines are on the window, so hiding them when they were never
// drawn writes nothing. The 42 blanks cover the text and the "< >" that starts at offset 39.
int Shell::showPackingChoices(int row, int col, Window &window, bool show) {
    static const char *const kTexts[] = {"Maximize packing of logic blocks?", "Expand small PT spacing?",
                                         "Expand all PT spacing?"};
    if (show) {
        // Bytes 43 to 45 of record 20 belong to no key: they show as blanks.
        for (int i = 0; i < 3; ++i) {
            window.write(row + i, col, kTexts[i]);
            window.write(row + i, col + 39, "< >");
        }
        packingShown = true;
    } else if (packingShown) {
        for (int i = 0; i < 3; ++i)
            window.write(row + i, col, std::string(42, ' '));
        packingShown = false;
    }
    return 1;
}

} // namespace vosk::menu
