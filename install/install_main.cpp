#include "install/install_main.h"

#include "install/install_form.h"
#include "install/installer.h"
#include "install/kit_ui.h"
#include "install/title_screen.h"
#include "platform/dos_path.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace vosk::install {

namespace {

// Ends an answer-bearing path with the backslash the steps join names to.
void endWithBackslash(std::string &path) {
    if (!endsWithSeparator(path))
        path += '\\';
}

} // namespace

namespace {

// The installation on the kit's screen; the command that readies a shell for
// the software when the notes named it, else empty.
std::string installOnScreen(tui::Kit &kit, int argc, char **argv) {
    KitUi ui(kit);
    Installer installer(ui);
    installer.readCommandLine(argc, argv);
    // The defaults name drive C, so its host directory must be there.
    if (auto c = driveRoot('C')) {
        std::error_code ec;
        std::filesystem::create_directories(*c, ec);
    }

    showTitleScreen(kit, installer);
    if (installer.dosMajor < 3) {
        ui.showFinalNotes(installer);
        return {};
    }
    ui.showBackground();
    InstallForm form(ui, installer);
    form.define();
    form.up();
    ui.prompt("Please wait . . .");
    form.loadHelpFile();
    form.define(); // again, now with the choice lists

    bool accepted = form.read();
    endWithBackslash(installer.values.root);
    endWithBackslash(installer.values.bootDir);
    std::string command;
    if (accepted) {
        int result = installer.runInstallSteps();
        form.down();
        if (result == -1 || installer.diskFullPosition != -1 || installer.archiveFailed) {
            ui.showFinalNotes(installer);
            if (installer.installedForUse())
                command = installer.shellProfileCommand();
        }
    }
    form.down();
    ui.removeBackground();
    kit.refresh();
    return command;
}

} // namespace

int installerMain(int argc, char **argv) {
    std::unique_ptr<tui::Kit> kit = tui::Kit::forTerminalOrHeadless();
    if (!kit->onTerminal()) {
        std::fputs("install: a terminal is needed\n", stderr);
        return 1;
    }
    std::string command = installOnScreen(*kit, argc, argv);
    // The full screen ends first: the command stays on the terminal, whole,
    // for the user to copy.
    kit.reset();
    if (!command.empty()) {
        std::printf("To use the software in a shell, first enter:\n    %s\nthen start it with VOSKAN.\n",
                    command.c_str());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace vosk::install
