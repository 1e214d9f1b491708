// The default settings files of an installation: the master "SETUP.VKN" in
// DAT, written by the settings store's key-order writer over the defaults
// with the installation's own values (the editor is the user's, see
// defaultEditor), and the programming tool's settings in EXE. Old global
// settings files go first, so the menu shell starts from the new master copy.
#include "install/installer.h"

#include "common/settings/setup_store.h"
#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/program_lookup.h"
#include "platform/whole_file.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vosk::install {

namespace {

void removeDosFile(const std::string &dosPath) {
    if (auto host = dosToHostPath(dosPath)) {
        std::error_code ec;
        std::filesystem::remove(*host, ec);
    }
}

} // namespace

std::string InstallValues::defaultEditor() {
    for (const char *name : {"VISUAL", "EDITOR"}) {
        const char *value = std::getenv(name);
        std::vector<std::string> words = splitWords(value != nullptr ? value : "");
        if (!words.empty())
            return words[0];
    }
    return "vi";
}

int Installer::writeDefaultSetup() {
    char drive = values.drive.empty() ? 'C' : values.drive[0];
    removeDosFile(formatText("%c:\\global.vkn", drive));
    if (drive != 'c' && drive != 'C')
        removeDosFile("C:\\global.vkn");

    const std::string exeDir = targetPath("EXE");
    SetupStore store;
    store.applySetupDefaults();
    store.setValue(KEY_EXE_DIR, exeDir);
    store.setValue(KEY_MIN_DISK, "50");
    store.setValue(KEY_DESIGN_FILE, "TEST.PDS");
    // No editor and no RS-232 program ship with the software. The editor is
    // the user's (a bare name is found on the search path when the menu
    // starts); the RS-232 program stays unnamed until the user names one.
    store.setValue(KEY_EDITOR_NAME, values.editor);
    store.setValue(KEY_RS232_NAME, "");
    store.setValue(KEY_RUN_LOG, "TEST.LOG");
    store.setValue(KEY_THRESHOLD, "20 ");
    store.setValue(KEY_SIM_PLACE, "Last successful placement ");
    store.setValue(KEY_V7XX_RUNTIME, "0   ");
    store.setValue(KEY_JTAG_PORT, values.port);
    store.setValue(KEY_BALANCED_PAR, "N");

    const std::string setupPath = targetPath("DAT") + "\\SETUP.VKN";
    WholeFileWriter setup(dosToHostPath(setupPath).value_or(std::string()));
    if (!setup.isOpen() || !store.writeSetupInKeyOrder(setup.stream()) || !setup.commit()) {
        logLine("Error: creating " + setupPath + "\n");
        return -1;
    }
    const std::string stfPath = exeDir + "\\" + values.programmerSettings;
    std::string stf = formatText("device_data = %s\\;\nport = %s;\n", exeDir.c_str(), values.port.c_str());
    if (!writeWholeFile(dosToHostPath(stfPath).value_or(std::string()), stf)) {
        logLine("Error: creating " + stfPath + "\n");
        return -1;
    }
    return 0;
}

} // namespace vosk::install
