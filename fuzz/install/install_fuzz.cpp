// Arbitrary AUTOEXEC.BAT, CONFIG.SYS and "voskan.scr" contents through the
// installer's start-up file updates and its title screen. No crash; with the
// answer Y each start-up file is either unchanged (no update needed) or its
// old lines, each with a CR LF, followed by the new statements; with N it is
// unchanged.
#include "install/installer.h"
#include "install/title_screen.h"
#include "platform/text_file.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vosk::install;

namespace {

// Each input rebuilds a scratch tree whose two subdirectories stand in for drives C and A, then
// fills it from the fuzz bytes. Both start-up file updates run against that tree, and their
// results are compared with text captured beforehand. The title screen runs last, on the same
// installer. This interface discards all output and gives fixed replies, so a run never waits for
// a person.
class QuietUi : public InstallerUi {
public:
    void prompt(std::string_view) override {}
    void showLog() override {}
    void log(std::string_view) override {}
    void removeLog() override {}
    void fieldMessage(std::string_view) override {}
    int readKey() override { return 'x'; }
    std::optional<int> pollKey() override { return std::nullopt; }
    char confirmAnswer(ConfirmKind) override { return 'N'; }
    char diskSpaceAnswer(char, const DriveSpace &, uint64_t) override { return 'N'; }
};

// The path is made once per process, and the drive variables are set with it, so the first call
// must come before the installer looks up a drive.
const std::string &scratch() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/vosk_install_fuzz_XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        setenv("VOSK_DRIVE_C", (std::string(pattern) + "/c").c_str(), 1);
        setenv("VOSK_DRIVE_A", (std::string(pattern) + "/a").c_str(), 1);
        return std::string(pattern);
    }();
    return dir;
}

std::string readAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeAll(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The old lines of a text, each ended with CR LF, as the update copies them.
std::string copiedLines(const fs::path &path) {
    vosk::TextLineReader reader(path.string());
    std::string line, lines;
    while (reader.readLine(line))
        lines += line + "\r\n";
    return lines;
}

// Aborts rather than asserts, so the checks still work in builds with NDEBUG.
void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fs::path c = fs::path(scratch()) / "c";
    // Removes the directory itself, so nothing written for an earlier input can affect this one;
    // the path stays the same and is created again below.
    fs::remove_all(scratch());
    fs::create_directories(c);
    fs::create_directories(fs::path(scratch()) / "a");

    FuzzedDataProvider input(data, size);
    bool yes = input.ConsumeBool();
    // 4000 is an upper bound: a backslash followed by another character ends the string sooner,
    // leaving bytes for the later fields.
    std::string autoexec = input.ConsumeRandomLengthString(4000);
    std::string config = input.ConsumeRandomLengthString(4000);
    std::string screen = input.ConsumeRemainingBytesAsString();
    writeAll(c / "AUTOEXEC.BAT", autoexec);
    writeAll(c / "CONFIG.SYS", config);
    writeAll(fs::path(scratch()) / "a/voskan.scr", screen);
    writeAll(fs::path(scratch()) / "a/voskan.pcx", "\x0A");

    QuietUi ui;
    Installer installer(ui);
    installer.values.autoexecAnswer = installer.values.configAnswer = yes ? "Y" : "N";
    // Must be read before the updates, which may rewrite both files. Lines A and B give
    // "A\r\nB\r\n" here, even if B had no line end.
    std::string oldAutoexec = copiedLines(c / "AUTOEXEC.BAT"), oldConfig = copiedLines(c / "CONFIG.SYS");
    check(installer.updateAutoexec("AUTOEXEC.V94") == 0);
    check(installer.updateConfigSys("CONFIG.V94") == 0);
    std::string newAutoexec = readAll(c / "AUTOEXEC.BAT"), newConfig = readAll(c / "CONFIG.SYS");
    if (yes) {
        // An untouched file is compared with the raw input, since its line ends were never
        // normalised; a rewritten one is compared with the copied lines plus the added block.
        check(installer.autoexecResult == kUntouched ? newAutoexec == autoexec
                                                     : newAutoexec == oldAutoexec + installer.environmentBlock());
        check(installer.configResult == kUntouched ? newConfig == config : newConfig == oldConfig + "FILES = 20\r\n");
    } else {
        check(newAutoexec == autoexec && newConfig == config);
    }

    vosk::tui::Kit kit(std::make_unique<vosk::tui::MemoryBackend>(vosk::tui::MemoryBackend::WhenEmpty::Escape));
    // The result must be 1 whatever bytes the screen file holds.
    check(showTitleScreen(kit, installer) == 1);
    return 0;
}
