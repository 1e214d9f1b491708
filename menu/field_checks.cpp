// The checks the option forms attach to their fields: each reads the kit's
// current field and answers 1 to accept or 0 to keep the cursor there. Their
// status messages are silent.
#include <unistd.h>

#include <cctype>

#include "menu/shell.h"
#include "platform/text.h"

namespace vosk::menu {

namespace {

// An all-blank string must return early, as it has no first character to cut from. For "  ab " the
// bounds are 2 and 3, giving a length of 2.
std::string trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

} // namespace

// Only the first character is judged, so "1" and "2 Text" both pass.
int Shell::inputFormatCheck() {
    std::string text = kit().currentField()->trimmedText();
    if (!text.empty() && (text[0] == '1' || text[0] == '2'))
        return 1;
    beepFlag = false;
    showStatusMessage(14);
    return 0;
}

// Accepts one or more digits and nothing else: "-5", "1.5" and an empty field are refused. The
// size of the number is not tested.
int Shell::numberCheck() {
    std::string text = trimmed(kit().currentField()->trimmedText());
    bool digits = !text.empty();
    for (char c : text)
        digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits)
        return 1;
    beepFlag = false;
    showStatusMessage(14);
    return 0;
}

// formMode decides how strict the check is. Mode 1 accepts anything, but "Schematic" also needs
// the design's .sch file; mode 5 only needs a file that can be opened for appending; the others
// test reserved names, the extension and the file itself. The name is left in scratchName for the
// caller.
int Shell::designFileCheck() {
    tui::Field *field = kit().currentField();
    std::string name = trimmed(field->trimmedText());
    scratchName = name;
    if (formMode == 1) {
        if (name.compare(0, 9, "Schematic") == 0) {
            beepFlag = false;
            return fileCheck(replaceExtension(designName, ".sch"), "r", true, 0);
        }
        return 1;
    }
    if (formMode == 5) {
        // Append mode creates a missing file and keeps the contents of an existing one, so this
        // proves the name can be written without losing data.
        std::FILE *f = guardedOpen(name, "a+");
        if (!f)
            return reportInvalidInput(name);
        std::fclose(f);
        return 1;
    }
    if (reservedNameCheck(name, "VOSKAN2.TRE", 1) || reservedNameCheck(name, value(KEY_RUN_LOG), 3))
        return 0;
    bool text = inputFormatText.compare(0, 4, "Text") == 0;
    size_t dot = name.rfind('.');
    // "MUX" and "MUX." both become "MUX.pds" for text input; the lone dot is removed first so that
    // it is not doubled. The field and scratchName are brought into line with the completed name.
    if (dot == std::string::npos || dot + 1 == name.size()) {
        if (dot != std::string::npos)
            name.pop_back();
        name += text ? ".pds" : ".sch";
        scratchName = name;
        kit().setFieldText(*field, name);
    }
    std::string upper = name;
    upcaseN(upper, upper.size());
    bool fits = text ? upper.find("SCH") == std::string::npos && upper.find("CTL") == std::string::npos
                     : upper.find("SCH") != std::string::npos;
    if (!fits) {
        // The message shows just the part after the last dot, such as "SCH" for "MUX.SCH".
        size_t at = name.rfind('.');
        currentFileName = at == std::string::npos ? name : name.substr(at + 1);
        beepFlag = false;
        showStatusMessage(15);
        return 0;
    }
    // formMode doubles as the kind of file check: 0 demands an existing, non-empty file, while 2
    // asks before an existing one is overwritten.
    if (!fileCheck(name, "r", true, formMode))
        return 0;
    if (formMode == 2) {
        // The check above may have deleted the old file; this creates the new one, empty, and
        // shows that it can be written.
        std::FILE *f = guardedOpen(name, "a+");
        if (!f)
            return reportInvalidInput(name);
        std::fclose(f);
    }
    return 1;
}

// Refuses drives, backslashes and inner blanks. A wildcard opens the file picker, except for a new
// file (formMode 2), where there is nothing to pick from. The picker writes its choice into
// scratchName, from where it goes into the field.
int Shell::plainFileNameCheck() {
    tui::Kit &k = kit();
    tui::Field *field = k.currentField();
    scratchName = trimmed(field->trimmedText());
    if (scratchName.find_first_of(":\\") != std::string::npos) {
        beepFlag = false;
        showStatusMessage(27);
        return 0;
    }
    if (scratchName.find(' ') != std::string::npos) {
        beepFlag = false;
        return reportInvalidInput(scratchName);
    }
    if (formMode != 2 && scratchName.find('*') != std::string::npos) {
        // The picker runs its own screen dialogue, so the current form is remembered and put back
        // whether or not a file was picked.
        tui::Form *form = k.currentForm;
        if (filePicker(scratchName, pickRow, pickColumn, false)) {
            k.currentForm = form;
            k.setFieldText(*field, scratchName);
            return 1;
        }
        k.currentForm = form;
        field->cursor = 0;
        return 0;
    }
    return 1;
}

// Changes the process's directory as a side effect of checking. workDir is not updated here;
// readWorkDirectory does that.
int Shell::directoryCheck() {
    tui::Field *field = kit().currentField();
    scratchName = trimmed(field->trimmedText());
    if (changeDir(scratchName, true) == -1) {
        currentFileName = scratchName;
        beepFlag = false;
        showStatusMessage(4);
        return 0;
    }
    // The field now names the directory reached, so the form's second check
    // (on F10, after the one on leaving the field) goes nowhere else: a
    // relative name such as ".." would otherwise be followed twice.
    char reached[4096];
    if (::getcwd(reached, sizeof reached) != nullptr) {
        scratchName = reached;
        kit().setFieldText(*field, scratchName);
    }
    return 1;
}

// Completes the name in place, then tests it. Mode 0 is an input, which must exist and not be
// empty; mode 1 is an output, which must be writable and asks before replacing data. "CHIP." as an
// output of kind 1 becomes "CHIP.JDM", while a name with an extension keeps it.
int Shell::defaultExtensionCheck(std::string &name, int kind, int mode) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) {
        if (dot != std::string::npos)
            name.pop_back();
        if (mode == 0)
            name += kind == 2 ? ".pld" : ".JED";
        else
            name += kind == 1 ? ".JDM" : kind == 0 ? ".PL2" : ".PDS";
    }
    return mode == 1 ? fileCheck(name, "a+", true, 2) : fileCheck(name, "r", true, 0);
}

} // namespace vosk::menu
