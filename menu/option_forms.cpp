// The option forms: each field is bound to a settings key, so an accepted
// form has changed the settings. Accepted compilation, fitting, synthesis and
// simulation forms leave their screens as text summaries.
#include <sys/stat.h>

#include "menu/shell.h"
#include "platform/dos_path.h"
#include "platform/text.h"
#include "platform/tui/keys.h"
#include "platform/whole_file.h"

namespace vosk::menu {

using namespace tui;

namespace {

constexpr const char *kUpDown = "\x18\x19";
constexpr const char *kArrows = "\x18\x19\x1A\x1B";

std::string hintYesNo() {
    return std::string("Enter Y/N, <") + kUpDown + "> move cursor, <F10> form ok, <Esc> abort";
}
std::string hintChoice() {
    return std::string("Protected: <") + kUpDown + "> move cursor, <F2> choice, <F10> form ok, <Esc> abort";
}
std::string hintFileKeys() {
    return std::string("Protected:<") + kUpDown + "> move,<F2> choice,<F3> save,<F9> edit,<F10> form ok,<Esc> abort";
}
std::string hintFileName() {
    return std::string("Enter file name, <") + kArrows + "> move cursor, <F10> form ok, <Esc> abort";
}

// Text is typed freely. Choice is protected and takes its value from a list. Shown is protected as
// well, and the cursor passes over it.
enum class Kind { YesNo, Text, Choice, Shown };

// One field of an OptionForm, passed by position. The defaults at the end let simple rows stop
// early; an empty hint is replaced in OptionForm::add by one that suits the kind.
struct Spec {
    Spec(int row, int promptCol, std::string prompt, int dataCol, int key, Kind kind, int width = 1,
         std::string list = {}, std::string help = {}, std::string hint = {}, int skipDown = 0, int backHook = 0,
         std::function<int()> check = {}, size_t keep = 0)
        : row(row), promptCol(promptCol), prompt(std::move(prompt)), dataCol(dataCol), key(key), kind(kind),
          width(width), list(std::move(list)), help(std::move(help)), hint(std::move(hint)), skipDown(skipDown),
          backHook(backHook), check(std::move(check)), keep(keep) {}
    int row;
    int promptCol;
    std::string prompt;
    int dataCol;
    int key;
    Kind kind;
    int width;
    std::string list;
    std::string help;
    std::string hint;
    // These two appear in pairs around a Y/N field and the fields that depend on it. With one
    // dependent field the values are 2 and 1, with two they are 3 and 2.
    int skipDown, backHook;
    std::function<int()> check;
    size_t keep; // the key's first characters only
};

// A form over settings keys: the values are bound to copies that go back into
// the settings after every read (Esc keeps what was edited in place).
class OptionForm {
public:
    OptionForm(Shell &shell, int row, int col, int rows, int cols, const char *title) : shell_(shell) {
        form.window.define(WindowSpec(row, col, rows, cols, Border::Double, 3, title ? title : ""));
    }
    // Binds a field to a private copy of its setting. The choices are kept by pointer, so the
    // choice file has to stay loaded while the form is read.
    bool add(const Spec &s, const MemoryFile *choices) {
        // Each string is allocated on its own because the form keeps its address; strings held
        // directly in the vector would move when it grows.
        values_.push_back(std::make_unique<std::string>(shell_.value(s.key)));
        keys_.push_back(s.key);
        std::string &v = *values_.back();
        // The cut copy is what writeBack stores later: with keep at 2, a longer setting is
        // shortened to two characters in the settings too.
        if (s.keep && v.size() > s.keep)
            v.resize(s.keep);
        form.addText(s.row, s.promptCol, s.prompt);
        std::string picture = s.kind == Kind::YesNo ? "!" : std::string(size_t(s.width), 'X');
        // File names scroll in their fields; fixed-width values do not.
        Field &f = form.addField(s.row, s.dataCol, picture, &v, s.kind == Kind::Text && !s.keep ? 1024 : 0);
        f.help = s.help;
        f.prompt = !s.hint.empty() ? s.hint : s.kind == Kind::YesNo ? hintYesNo() : hintChoice();
        f.skipDown = s.skipDown;
        f.backHook = s.backHook;
        f.check = s.check;
        if (s.kind == Kind::Text)
            f.flags |= fieldflag::kClearOnFirstKey; // a name typed at its start replaces the old one
        if (s.kind == Kind::Choice) {
            f.protect = true;
            f.choices = choices;
            f.choiceKey = s.list;
        }
        if (s.kind == Kind::Shown) {
            f.protect = true;
            f.flags |= fieldflag::kSkip;
        }
        return true;
    }
    // May be called again on the same form: the window is raised only if it is not up yet, which
    // compilationForm needs for its loop. The copies are written back before the caller sees the
    // result.
    int read(int start) {
        Kit &k = shell_.kit();
        if (!form.window.shown())
            k.fm_up(form);
        int result = k.formRead(start, form, true);
        writeBack();
        return result;
    }
    // keys_ and values_ are parallel, one entry per added field.
    void writeBack() {
        for (size_t i = 0; i < keys_.size(); ++i)
            shell_.setValue(keys_[i], *values_[i]);
    }
    std::string &valueOf(int key) {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == key)
                return *values_[i];
        // A key that was not added gets this shared empty string, which belongs to no setting and
        // is not written back.
        static std::string none;
        return none;
    }
    Form form;

private:
    Shell &shell_;
    std::vector<std::unique_ptr<std::string>> values_;
    std::vector<int> keys_;
};

// An empty file, a directory and a name that cannot be translated all count as missing, so no
// placement is copied from them.
bool existsNonEmpty(const std::string &path) {
    auto host = dosToHostPath(path);
    struct stat st {};
    return host && stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The source is read whole and closed before the target is written. Returns false if either name
// cannot be translated or the source does not open; the target is then left alone.
bool copyNatively(const std::string &from, const std::string &to) {
    auto src = dosToHostPath(from), dst = dosToHostPath(to);
    std::FILE *in = src ? std::fopen(src->c_str(), "rb") : nullptr;
    if (!in || !dst) {
        if (in)
            std::fclose(in);
        return false;
    }
    // Collected in memory, so the size of the file is bounded only by what fits there.
    std::string content;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        content.append(buffer, n);
    std::fclose(in);
    return writeWholeFile(*dst, content);
}

} // namespace

// Returns 1 when the form was accepted and 0 after an abort or when the choice file cannot be
// loaded. The edited values are in the settings in either case.
int Shell::synthesisForm(int row, int col) {
    MemoryFile *choices = loadChoiceFile(2000, 80);
    if (!choices)
        return 0;
    // For devices whose names start with "VOSK7" the pairing question is not asked: its setting is
    // fixed to N here and its row left out below, so the other rows move up by one.
    bool kind1 = startsWithNoCase(deviceName, "VOSK7");
    setValue(KEY_PAIR, "Y");
    if (kind1)
        setValue(KEY_P_N, "N");
    OptionForm f(*this, row, col, 10, 73, "LOGIC SYNTHESIS OPTIONS");
    int r = 0;
    if (!kind1)
        f.add({r++, 1, "Use automatic pin/node input pairing?", 40, KEY_P_N, Kind::YesNo, 1, "", "166"}, choices);
    // The row counter stays put, because the threshold belongs on the same line. The two fields
    // after this one, threshold and split size, are those that depend on its answer; the 3 here
    // and the 2 on the D/T row go with that count.
    f.add({r, 1, "Use automatic gate splitting?", 40, KEY_GATE_SPLIT, Kind::YesNo, 1, "", "", "", 3}, choices);
    f.add({r++, 43, ".. if 'Y', Threshold =", 66, KEY_THRESHOLD, Kind::Choice, 2, "*SYNTHESIS_1", "166", "", 0, 0,
           nullptr, 2},
          choices);
    f.add({r++, 1, "Gate split max num. pterms per eqn", 40, KEY_BUCKET_SIZE, Kind::Choice, 2, "*SYNTHESIS_5", "166"},
          choices);
    f.add({r++, 1, "Optimize registers for D/T-type", 40, KEY_D_T_REG_OPTM, Kind::Choice, 31, "*SYNTHESIS_2", "166", "",
           0, 2},
          choices);
    f.add({r++, 1, "Ensure polarity after minimization is", 40, KEY_M_POLAR, Kind::Choice, 27, "*SYNTHESIS_3", "166"},
          choices);
    f.add({r++, 1, "Use 'IF-THEN-ELSE','CASE' default as", 40, KEY_BPP_SIGNAL, Kind::Choice, 10, "*SYNTHESIS_4", "000"},
          choices);
    f.add({r++, 1, "Use fast minimization?", 40, KEY_FAST_MIN, Kind::YesNo, 1, "", "166"}, choices);
    int result = f.read(0);
    // The summary is taken from the window, so it has to be saved before formDown takes the window
    // away. If the name cannot be translated, it is used as it is.
    if (result == action::kAccept)
        saveWindowText(f.form.window, dosToHostPath("synt_stp.inf").value_or("synt_stp.inf"), false);
    kit().formDown(f.form);
    return result == action::kAccept ? 1 : 0;
}

// Tells whether a simulation source file belongs to the design. 1 means its first word is the
// design's name; -1 that the design could not be stamped; -2 that the file does not open; -3 that
// it does not match. In the plain case a file that does not open gives -3 as well.
int Shell::simulationSourceCheck(const std::string &file, const std::string &design, int kind) {
    auto host = dosToHostPath(file);
    std::FILE *f = host ? std::fopen(host->c_str(), "r") : nullptr;
    // Plain is kind 3, or kind 1 without an auxiliary simulation file. Only then are the file
    // stamps looked at.
    bool plain = kind == 3 || (kind == 1 && value(KEY_SIMF_OPT) == "N");
    if (!f)
        return plain ? -3 : -2;
    if (plain) {
        // The design comes first, so that its failure is told apart as -1, at which simulationForm
        // stops, while the file's own result leads to -3.
        if (!fileStamp(design, 1, 0)) {
            std::fclose(f);
            return -1;
        }
        if (fileStamp(file, 1, 1)) {
            std::fclose(f);
            return -3;
        }
    }
    char line[82] = {0};
    bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // Only the text up to the first blank counts: the line "cnt.pds 12" gives "cnt.pds". An empty
    // file gives an empty word and so does not match a named design.
    std::string first = got ? chopLineEnd(line) : "";
    first = first.substr(0, first.find(' '));
    while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
        first.pop_back();
    return first == design ? 1 : -3;
}

// With run at 0 it only edits the options. For any other value it also settles simulationPlan: 5
// without an auxiliary file, otherwise 1 or 2. A return of 0 stops the run before a plan is
// chosen.
int Shell::simulationForm(int row, int col, int run) {
    MemoryFile *choices = loadChoiceFile(2000, 80);
    if (!choices)
        return 0;
    // Set up shows the form in any case; a run shows it only if the setting asks for it, and
    // otherwise uses the stored options.
    if (run == 0 || value(KEY_SIM_OPT) == "Y") {
        OptionForm f(*this, row, col, 4, 61, "SIMULATION OPTIONS");
        f.add({0, 1, "Use auxiliary simulation file:", 32, KEY_SIMF_OPT, Kind::YesNo, 1, "", "165",
               "Enter Y/N, <F10> form ok, <Esc> abort"},
              choices);
        f.add({1, 1, "Use placement data from:", 32, KEY_SIM_PLACE, Kind::Choice, 25, "*VOSK_6", "000"}, choices);
        int result = f.read(0);
        if (result == action::kAccept)
            saveWindowText(f.form.window, dosToHostPath("simu_stp.inf").value_or("simu_stp.inf"), false);
        kit().formDown(f.form);
        if (result != action::kAccept)
            return 0;
        if (run == 0)
            return 1;
    }
    std::string design = value(KEY_DESIGN_FILE);
    // An auxiliary file needs a simulator other than "sim", and the design's .sim file must be
    // there.
    if (value(KEY_SIMF_OPT) == "Y") {
        if (simulatorName == "sim") {
            showStatusMessage(16);
            return 0;
        }
        if (!fileCheck(replaceExtension(design, ".sim"), "r", true, 0))
            return 0;
    }
    std::string tre = replaceExtension(design, ".TRE");
    int source = simulationSourceCheck(tre, design, 1);
    if (source == -1)
        return 0;
    if (value(KEY_SIMF_OPT) == "N") {
        // A .TRE file that does not match is deleted before plan 5 goes ahead. A missing one gives
        // -3 too; there is then nothing to remove and the result is not looked at.
        if (source == -3)
            if (auto host = dosToHostPath(tre))
                std::remove(host->c_str());
        simulationPlan = 5;
        return 1;
    }
    // Plan 2 needs all three tests to pass; as soon as one fails, plan 1 is taken.
    if (source != 1 || !fileStamp(tre, 1, 1) || fileStamp(design, 1, 1)) {
        simulationPlan = 1;
        return 1;
    }
    // Only plan 2 needs this program, so its absence does not stop the other plans.
    if (!fileCheck(installPath("SIMPREP", 0), "r", true, 0))
        return 0;
    simulationPlan = 2;
    return 1;
}

// Called for the placement keys while the fitting form is being read. <F3> saves the last
// placement by copying .plc to .blc; any other key opens one of the two files in the editor.
void Shell::placementKey(int key) {
    std::string design = value(KEY_DESIGN_FILE);
    std::string plc = replaceExtension(design, ".plc"), blc = replaceExtension(design, ".blc");
    if (key == key::kF3) {
        if (!existsNonEmpty(plc)) {
            currentFileName = plc;
            showStatusMessage(17);
            return;
        }
        kit().showStatus("Saving last successful placement...");
        // The copy is logged in the form of a system command but carried out by copyNatively.
        logSystem("_line_ed():", "copy " + plc + " " + blc);
        copyNatively(plc, blc);
        kit().removeHint();
        return;
    }
    Form *form = kit().currentForm;
    // Field 2 is the <F9> row, the third field added in fittingForm; a field put before it would
    // break this. A value starting with S selects the saved .blc file, any other the .plc file.
    bool saved = form && form->count() > 2 && form->field(2).trimmedText().compare(0, 1, "S") == 0;
    editFile(saved ? blc : plc);
}

// Reads the fitting options, then prepares fitr.plc, the placement file for the fitter. Which rows
// appear depends on the device; a question that is left out for want of support has its setting
// fixed to N first, so an earlier device's Y does not stay in force.
int Shell::fittingForm(int row, int col) {
    MemoryFile *choices = loadChoiceFile(2000, 80);
    if (!choices)
        return 0;
    std::string d = deviceName;
    bool vosk865 = startsWithNoCase(d, "VOSK865");
    bool unusedIo = startsWithNoCase(d, "VOSK510") || startsWithNoCase(d, "VOSK530") ||
                    startsWithNoCase(d, "VOSK610") || startsWithNoCase(d, "VOSK520");
    bool preliminary = devicePreliminaryFlag(2, d) == 1;
    if (vosk865)
        setValue(KEY_PTERM_CLK, "N");
    if (!preliminary)
        setValue(KEY_ZERO_HOLD_TM, "N");
    OptionForm f(*this, row, col, 17, 76, "VOSK FITTING OPTIONS");
    f.form.addText(0, 1, "SIGNAL PLACEMENT:");
    f.form.addText(3, 3, "Save last successful placement            <F3>");
    f.form.addText(6, 1, "FITTING OPTIONS:");
    f.add({1, 3, "Handling of Preplacements", 45, KEY_V7XX_PREPLACE, Kind::Choice, 29, "*VOSK_10", "", hintFileKeys()},
          choices);
    f.add({2, 3, "Use placement data from", 45, KEY_FITR_PLACE, Kind::Choice, 25, "*VOSK_6", "164", hintFileKeys()},
          choices);
    f.add({4, 3, "Press <F9> to edit file containing", 45, KEY_FITR_DATA, Kind::Choice, 25, "*VOSK_4", "",
           hintFileKeys()},
          choices);
    // Rows 0 to 6 are fixed; from 7 on they are counted, since some of them appear only for
    // certain devices.
    int r = 7;
    if (!vosk865)
        f.add({r++, 3, "Global Clocks routable as Pterm Clocks?", 45, KEY_PTERM_CLK, Kind::YesNo, 1, "", "164"},
              choices);
    if (unusedIo) {
        // The level shares this row and depends on the answer. The row that follows carries a
        // backHook of 1 only when this pair is present.
        f.add({r, 3, "Unused I/O pins configured as outputs?", 45, KEY_UNUSED_IO, Kind::YesNo, 1, "", "", "", 2},
              choices);
        f.add({r++, 48, ".. if 'Y', Level =", 68, KEY_UNUSED_IO_L, Kind::Choice, 1, "*VOSK_8", ""}, choices);
    }
    f.add({r++, 3, "22V10/VOSK5XX/6XX S/R Compatibility?", 45, KEY_EQN_22V10, Kind::YesNo, 1, "", "", "", 0,
           unusedIo ? 1 : 0},
          choices);
    f.add({r++, 3, "SET/RESET treated as DONT_CARE?", 45, KEY_V7XX_SET_RST, Kind::YesNo, 1, "", "164"}, choices);
    // The value is typed, so it is limited to three characters and tested by numberCheck.
    f.add({r++, 3, "Run Time Upper Bound in 15 minutes", 45, KEY_V7XX_RUNTIME, Kind::Text, 3, "", "",
           "Enter a number from 0 to 999, <F10> form ok, <Esc> abort", 0, 0, [this] { return numberCheck(); }, 3},
          choices);
    f.add({r++, 3, "Iterate between partition & place/route?", 45, KEY_ITERATE_FITR, Kind::YesNo, 1, "", ""}, choices);
    f.add({r, 3, "Reduce Non-forced Global Clocks?", 45, KEY_SIZE_REDUCE, Kind::YesNo, 1, "", "", "", 2}, choices);
    f.add({r++, 48, ".. if 'Y', Number =", 68, KEY_SIZE_REDUCE_N, Kind::Choice, 1, "*VOSK_1", "", "", 0, 0,
           [this] {
               std::string v = kit().currentField()->trimmedText();
               // Only 1 and 2 are accepted. Returning 0 rejects the value, and message 14 is
               // shown.
               if (v == "1" || v == "2")
                   return 1;
               beepFlag = false;
               showStatusMessage(14);
               return 0;
           }},
          choices);
    f.add({r++, 3, "Reduce Routes Per Placement?", 45, KEY_ROUTE_PER_PL, Kind::YesNo, 1, "", "", "", 0, 1}, choices);
    if (preliminary)
        f.add({r++, 3, "Zero Hold Time For Input Registers?", 45, KEY_ZERO_HOLD_TM, Kind::YesNo, 1, "", "164"},
              choices);
    // The placement keys are switched on only for this one read; the flag is cleared right after
    // it, so the hook is not used by other forms.
    kit().placementKeys = true;
    kit().hooks.placementKey = [this](int key) { placementKey(key); };
    int result = f.read(0);
    kit().placementKeys = false;
    // compilationForm writes the same file but passes false; runMenuHandler and setupMenuHandler
    // both run that form before this one.
    if (result == action::kAccept)
        saveWindowText(f.form.window, dosToHostPath("comp_stp.inf").value_or("comp_stp.inf"), true);
    kit().formDown(f.form);
    if (result != action::kAccept)
        return 0;
    std::string place = value(KEY_FITR_PLACE);
    // Done before the copy below: with zero hold at N, a missing source then leaves no earlier
    // fitr.plc for the fitter to find. A value starting with D asks for no placement data, so the
    // file goes in that case too.
    if (value(KEY_ZERO_HOLD_TM) == "N" || place.compare(0, 1, "D") == 0)
        if (auto host = dosToHostPath("fitr.plc"))
            std::remove(host->c_str());
    if (place.compare(0, 1, "D") != 0) {
        std::string design = value(KEY_DESIGN_FILE);
        // L takes the last successful placement, .plc; any other letter except D takes the saved
        // one, .blc.
        std::string source = replaceExtension(design, place.compare(0, 1, "L") == 0 ? ".plc" : ".blc");
        if (existsNonEmpty(source)) {
            logSystem("setFitrFields():", "copy " + source + " fitr.plc");
            copyNatively(source, "fitr.plc");
            // A saved placement also becomes the last one: for "cnt.pds", cnt.blc goes to fitr.plc
            // and from there over cnt.plc.
            if (place.compare(0, 1, "L") != 0) {
                logSystem("setFitrFields():", "copy fitr.plc " + replaceExtension(design, ".plc"));
                copyNatively("fitr.plc", replaceExtension(design, ".plc"));
            }
        } else {
            // A missing placement file is reported, but the form still counts as accepted and the
            // run goes on.
            currentFileName = source;
            showStatusMessage(17);
        }
    }
    return 1;
}

// Asks for the log file and the run mode, and repeats until the log name can be used or the form
// is aborted. Needs a design, since the checks compare the log name with the design's own files.
int Shell::compilationForm(int row, int col) {
    std::string design = value(KEY_DESIGN_FILE);
    if (design == kNone) {
        currentFileName = design;
        showStatusMessage(7);
        return 0;
    }
    MemoryFile *choices = loadChoiceFile(2000, 80);
    if (!choices)
        return 0;
    // The form writes each read back into the settings, so the old log name is kept here for an
    // abort. The run mode is not put back.
    std::string savedLog = value(KEY_RUN_LOG);
    OptionForm f(*this, row, col, 6, 62, "COMPILATION OPTIONS");
    f.add({0, 2, "Log file name: ", 20, KEY_RUN_LOG, Kind::Text, 15, "", "163", hintFileName()}, choices);
    f.add({1, 2, "Run mode: ", 20, KEY_RUN_MODE, Kind::Choice, 39, "*SETUP", "163"}, choices);
    f.add({3, 2, "Format:", 11, KEY_FILE_FORMAT, Kind::Shown, 9, "", ""}, choices);
    f.add({3, 20, "File:", 27, KEY_DESIGN_FILE, Kind::Shown, 12, "", ""}, choices);
    int result;
    for (;;) {
        result = f.read(0);
        if (result != action::kAccept)
            break;
        std::string log = f.valueOf(KEY_RUN_LOG);
        // Only a plain name is accepted: "C:run.log" is refused for its colon in second place,
        // "logs\run.log" for its backslash.
        if ((log.size() > 1 && log[1] == ':') || log.find('\\') != std::string::npos) {
            reportInvalidInput(log);
            continue;
        }
        log = removeBlanks(log);
        // A name made of blanks only is asked for again without a message.
        if (log.empty())
            continue;
        // The cleaned name has to go into the form's own copy; stored only in the settings, it
        // would be overwritten by the next read.
        f.valueOf(KEY_RUN_LOG) = log;
        f.writeBack();
        kit().formUpdate(f.form);
        // The log must not take the name of the .TRE file, the design or sp.log, since writing it
        // would damage them.
        if (reservedNameCheck(log, replaceExtension(design, ".TRE"), 1) || reservedNameCheck(log, design, 2) ||
            reservedNameCheck(log, "sp.log", 4))
            continue;
        // Opening for appending proves that the file can be written without losing an earlier log.
        // A log that did not exist yet is left behind as an empty file.
        std::FILE *created = guardedOpen(log, "a");
        if (!created) {
            reportInvalidInput(log);
            continue;
        }
        std::fclose(created);
        break;
    }
    if (result == action::kAccept)
        saveWindowText(f.form.window, dosToHostPath("comp_stp.inf").value_or("comp_stp.inf"), false);
    kit().formDown(f.form);
    if (result != action::kAccept) {
        setValue(KEY_RUN_LOG, savedLog);
        return 0;
    }
    showHint(0);
    return 1;
}

} // namespace vosk::menu
