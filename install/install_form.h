// The form "VOSKAN Installation": nine fields over the installer's values,
// each with its label, width, help tag and check; F1 shows the field's help
// section, F2 the choice lists of fields 1 and 5, F10 installs once every
// check accepts, Esc asks whether to abort.
#pragma once

#include "install/installer.h"
#include "install/kit_ui.h"
#include "platform/tui/form.h"
#include "platform/tui/list_picker.h"

#include <memory>
#include <string>
#include <vector>

namespace vosk::install {

// The maker's copyright line, as the fitter's banner has it.
inline constexpr const char *kCopyrightLine = "Copyright (C) 1992-1994 VOSK Logic Systems. All rights reserved.";
inline constexpr const char *kFormPrompt =
    "Enter data.         [Esc] Cancel,  [F1] Help,  [F2] Options,  [F10] Install";

class InstallForm {
public:
    InstallForm(KitUi &ui, Installer &installer);
    ~InstallForm();

    // Loads "INSTALL.VKN" from the source drive as help text and choice
    // lists; false (with the kit's error report) when it cannot be read.
    bool loadHelpFile();
    // Defines the form (again), with the choice lists once they are loaded.
    void define();
    void up();
    void down();
    // Reads the form until F10 accepts (true) or Esc and Y abort (false).
    bool read();

    tui::Form &form() { return form_; }

private:
    // SkipNextIfY: forward from a Y answer goes past the "send changes to" field.
    int SkipNextIfY();
    // Copies what every field shows into the installer's values.
    void takeFieldTexts();
    void showFieldHelp();

    KitUi &ui_;
    Installer &installer_;
    tui::Form form_;
    std::vector<std::string> helpLines_;
    std::unique_ptr<tui::MemoryFile> choices_;
    std::vector<std::string> helpTags_;
};

} // namespace vosk::install
