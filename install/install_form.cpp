/*
 * Runs the installation form: a constant table lays out the fields, and define ties them to the
 * installer's values. define can run before loadHelpFile, but has to run again after it to give
 * the fields their choice lists. During read the kit calls back for help and the abort question,
 * and the field checks copy the shown texts into the installer before they call its validators.
 * Fields are matched by position throughout, so the table, both value arrays and the numbered
 * checks must change together.
 */
#include "install/install_form.h"

#include "install/help_sections.h"
#include "platform/text_file.h"
#include "platform/tui/kit.h"

namespace vosk::install {

using tui::Border;
using tui::WindowSpec;

namespace {

struct FieldSpec {
    int row;
    const char *label;
    int width;
    size_t maxLength;
    const char *help;
    const char *choices; // F2 list, or null
};

constexpr FieldSpec kFields[] = {
    {1, "Installation Mode is             ", 39, 200, "*HELPMODE", "*MODE"},
    {2, "    ... on Drive                 ", 1, 1, "*HELPDRIVE", nullptr},
    {3, "    ... starting at Directory    ", 18, 200, "*HELPROOT", nullptr},
    {5, "COMMAND.COM is in directory      ", 39, 200, "*HELPCOMMAND", nullptr},
    {7, "Which parallel port will be used for programming via cable? ", 5, 5, "*HELPPORT", "*PORT"},
    {9, "Update AUTOEXEC.BAT ?            ", 1, 1, "*HELPAUTOEXEC", nullptr},
    {10, "    ... if 'N' send changes to   ", 12, 12, "*HELPAUTOFILE", nullptr},
    {12, "Update CONFIG.SYS ?              ", 1, 1, "*HELPCONFIG", nullptr},
    {13, "    ... if 'N' send changes to   ", 12, 12, "*HELPCONFILE", nullptr},
};

constexpr int kLabelCol = 3;

} // namespace

InstallForm::InstallForm(KitUi &ui, Installer &installer) : ui_(ui), installer_(installer) {}

// Takes the window off the screen if a caller leaves while the form is still up.
InstallForm::~InstallForm() {
    if (form_.window.shown())
        down();
}

bool InstallForm::loadHelpFile() {
    auto path = installer_.sourceFile("INSTALL.VKN");
    TextLineReader reader(path.value_or(std::string()));
    if (!reader.isOpen()) {
        ui_.kit().showStatus("Unable to read file: " + installer_.sourceDrive + "INSTALL.VKN");
        ui_.kit().bell();
        return false;
    }
    helpLines_.clear();
    // Frees any earlier list. Fields hold a plain pointer to it, so define must run after each
    // load before F2 is used. The lines are kept twice: helpLines_ serves F1, choices_ the F2
    // lists.
    choices_ = tui::mf_def("INSTALL.VKN", 200, 40);
    std::string line;
    while (reader.readLine(line)) {
        helpLines_.push_back(line);
        choices_->add(line);
    }
    return true;
}

void InstallForm::define() {
    // A form on screen is taken down before its fields are cleared, and put back at the end with
    // the new ones.
    bool wasUp = form_.window.shown();
    if (wasUp)
        down();
    form_.fields.clear();
    form_.texts.clear();
    form_.window.define(WindowSpec(0, 0, 24, 80, Border::Double, 0x1F, "VOSKAN Installation"));
    form_.acceptAtLastField = false; // only F10 installs
    InstallValues &v = installer_.values;
    std::string *values[] = {&v.mode,           &v.drive,        &v.root,         &v.bootDir,   &v.port,
                             &v.autoexecAnswer, &v.autoexecFile, &v.configAnswer, &v.configFile};
    helpTags_.clear();
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const FieldSpec &layout = kFields[i];
        std::string label = layout.label;
        form_.addText(layout.row, kLabelCol, label);
        tui::Field &f = form_.addField(layout.row, kLabelCol + int(label.size()),
                                       std::string(size_t(layout.width), '!'), values[i], layout.maxLength);
        helpTags_.push_back(layout.help);
        if (layout.choices && choices_) {
            f.choices = choices_.get();
            f.choiceKey = layout.choices;
        }
    }
    // Builds a field check from an installer method. The inner lambda copies the method pointer,
    // because it is called long after checked has returned. The field texts are taken first, since
    // the method works on the installer's values and not on the form.
    auto checked = [this](bool (Installer::*check)()) {
        return [this, check] {
            takeFieldTexts();
            int ok = (installer_.*check)() ? 1 : 0;
            // ValDrive upper-cases the letter.
            ui_.kit().setFieldText(form_.field(1), installer_.values.drive);
            return ok;
        };
    };
    form_.field(1).check = checked(&Installer::ValDrive);
    form_.field(2).check = checked(&Installer::ValRoot);
    form_.field(3).check = checked(&Installer::ValCommandCom);
    // ValFileOut gets the field number counted from 1, so field 6 passes 7 and field 8 passes 9.
    form_.field(6).check = [this] {
        takeFieldTexts();
        return installer_.ValFileOut(7) ? 1 : 0;
    };
    form_.field(8).check = [this] {
        takeFieldTexts();
        return installer_.ValFileOut(9) ? 1 : 0;
    };
    form_.field(5).after = [this] { return SkipNextIfY(); };
    form_.field(7).after = [this] { return SkipNextIfY(); };

    std::string copyright = kCopyrightLine;
    form_.addText(21, (78 - int(copyright.size())) / 2, copyright);
    if (wasUp)
        up();
}

int InstallForm::SkipNextIfY() {
    tui::Kit &kit = ui_.kit();
    int from = form_.current;
    const std::string answer = form_.field(from).trimmedText();
    // Acts just on a forward move. With Y in field 5, a move to 6 becomes 7; from field 7 the sum
    // 9 is held to the last index, 8. Backward moves and other answers keep their target.
    if (kit.targetField > from && (answer == "Y" || answer == "y"))
        kit.targetField = std::min(from + 2, form_.count() - 1);
    return 1;
}

void InstallForm::takeFieldTexts() {
    InstallValues &v = installer_.values;
    std::string *values[] = {&v.mode,           &v.drive,        &v.root,         &v.bootDir,   &v.port,
                             &v.autoexecAnswer, &v.autoexecFile, &v.configAnswer, &v.configFile};
    for (int i = 0; i < form_.count(); ++i)
        *values[i] = form_.field(i).trimmedText();
}

void InstallForm::showFieldHelp() {
    auto *field = ui_.kit().currentField();
    int index = -1;
    // The kit gives a pointer, while the help tags go by index, so the field is found by its
    // address. A field outside this form leaves -1 and shows no help.
    for (int i = 0; i < form_.count(); ++i)
        if (&form_.field(i) == field)
            index = i;
    if (index < 0 || helpLines_.empty())
        return;
    auto section = helpSection(helpLines_, helpTags_[size_t(index)]);
    if (!section.empty())
        ui_.showHelp(section);
}

void InstallForm::up() {
    ui_.kit().fm_up(form_);
}

void InstallForm::down() {
    ui_.kit().formDown(form_);
}

bool InstallForm::read() {
    tui::Kit &kit = ui_.kit();
    kit.hooks.help = [this] { showFieldHelp(); };
    kit.hooks.confirmAbort = [this] { return installer_.confirmDialog(kConfirmAbort); };
    ui_.prompt(kFormPrompt);
    int result = kit.formRead(0, form_, true);
    // The hooks capture this form, so they are cleared before the kit can outlive it.
    kit.hooks.help = nullptr;
    kit.hooks.confirmAbort = nullptr;
    return result == tui::action::kAccept;
}

} // namespace vosk::install
