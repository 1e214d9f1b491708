// AUTOEXEC.BAT and CONFIG.SYS in the boot directory: the environment block
// (PATH and VOSKAN) and at least 20 file handles. With the answer Y the new
// file is the old lines followed by the new statements, written whole under
// a temporary name after the old file was saved as the backup; with N the
// new statements go into the alternative file for the user to merge. Lines
// are read whole and written with CR LF. Afterwards the shell profile
// voskan.sh gives a Linux shell what AUTOEXEC.BAT gives DOS.
#include "install/installer.h"

#include "platform/dos_path.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vosk::install {

namespace {

// A DOS path with no host equivalent becomes an empty string, which exists() reports as absent and
// fopen cannot open.
std::string hostPath(std::string_view dosPath) {
    return dosToHostPath(dosPath).value_or(std::string());
}

bool exists(const std::string &dosPath) {
    std::error_code ec;
    std::string host = hostPath(dosPath);
    return !host.empty() && fs::is_regular_file(host, ec);
}

// Makes lines comparable whatever their case and indent: "  path = c:\dos" becomes "PATH =
// C:\DOS", and a blank line becomes empty.
std::string upperNoLeadingBlanks(std::string_view line) {
    size_t start = line.find_first_not_of(" \t");
    std::string text(start == std::string_view::npos ? std::string_view() : line.substr(start));
    for (char &c : text)
        c = upperAscii(c);
    return text;
}

// The text of a statement after its first word, without "%PATH%" and
// without blanks, tabs, line ends and '='.
std::string statementValue(std::string_view rest, bool dropPathVariable) {
    std::string text(rest);
    if (dropPathVariable) {
        // The search is case-sensitive and relies on the caller's upper-cased text. " =
        // %PATH%;C:\BIN" ends up as ";C:\BIN" once the blanks and '=' are dropped below.
        for (size_t at; (at = text.find("%PATH%")) != std::string::npos;)
            text.erase(at, 6);
    }
    std::string value;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '=')
            value += c;
    }
    return value;
}

bool writeAll(const std::string &hostPath, const std::string &content) {
    std::FILE *out = std::fopen(hostPath.c_str(), "wb");
    if (out == nullptr)
        return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), out) == content.size();
    // Buffered bytes may fail only when flushed, so the close counts too. It is called first in
    // the expression so that the file is closed even after a short write.
    return std::fclose(out) == 0 && ok;
}

// An unreadable file gives nullopt and an empty one an empty string, so callers can tell them
// apart.
std::optional<std::string> readAll(const std::string &hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Only the first character counts, so "yes" is a Y; an empty answer is an N.
bool yes(std::string_view answer) {
    return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
}

// A single-quoted shell word: no character of it is shell syntax.
std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace

std::string Installer::bootPath(std::string_view name) const {
    std::string boot = values.bootDir;
    if (!endsWithSeparator(boot))
        boot += '\\';
    return boot + std::string(name);
}

std::string Installer::environmentBlock() const {
    std::string exe = targetPath("EXE");
    char drive = values.drive.empty() ? 'C' : values.drive[0];
    // The REM line doubles as the marker by which updateAutoexec recognises an earlier
    // installation, so its wording must stay in step with the search text there. "%%" prints one
    // '%'; the default form values give "PATH = %PATH%;C:\VOSKAN\EXE".
    return formatText(
        "\r\necho off\r\nREM %c:%s VOSKAN Environment Setup\r\nPATH = %%PATH%%;%s\r\nSET VOSKAN=%c:%s\r\n", drive,
        values.root.c_str(), exe.c_str(), drive, values.root.c_str());
}

int Installer::replaceSystemFile(std::string_view answer, const std::string &alternative, const std::string &systemFile,
                                 const std::string &backup) {
    if (!yes(answer)) {
        logLine(formatText("%s created to contain VOSKAN set-up statements\n", alternative.c_str()));
        return kAlternative;
    }
    // The alternative file is still on disk at each failure, since it is removed only at the end;
    // hence the result kAlternative.
    auto failed = [&] {
        logLine(formatText("Error: %s not updated\n", systemFile.c_str()));
        return kAlternative;
    };
    std::error_code ec;
    if (exists(systemFile)) {
        // An earlier backup is overwritten. If the copy fails, the system file has not been
        // touched yet.
        if (!fs::copy_file(hostPath(systemFile), hostPath(backup), fs::copy_options::overwrite_existing, ec))
            return failed();
        logLine(formatText("%s saved to %s\n", systemFile.c_str(), backup.c_str()));
    }
    auto content = readAll(hostPath(alternative));
    if (!content || !writeWholeFile(hostPath(systemFile), *content))
        return failed();
    logLine(formatText("%s updated\n", systemFile.c_str()));
    // Removed only now that the system file holds the same contents.
    fs::remove(hostPath(alternative), ec);
    fs::remove(hostPath(kScratch), ec);
    return kUpdated;
}

// The alternative file is made first, so a boot directory that cannot take
// it leaves every file as it was.
bool Installer::createAlternativeFile(const std::string &alternative) {
    // "wb" also empties a file that already has this name.
    std::FILE *out = std::fopen(hostPath(alternative).c_str(), "wb");
    if (out == nullptr) {
        logLine("Error: creating " + alternative + "\n");
        return false;
    }
    std::fclose(out);
    return true;
}

// Makes the alternative file, scans the old AUTOEXEC.BAT for the marker and the PATH it builds up,
// then hands over to replaceSystemFile. With the answer N the old lines are not collected, so the
// alternative file holds the new block alone.
int Installer::updateAutoexec(const std::string &alternativeName) {
    const std::string alternative = bootPath(alternativeName), autoexec = bootPath("AUTOEXEC.BAT");
    if (!createAlternativeFile(alternative))
        return -1;
    const std::string block = environmentBlock();
    if (!exists(autoexec)) {
        logLine("AUTOEXEC.BAT not found\n");
        writeAll(hostPath(alternative), block);
        int replaced = replaceSystemFile(values.autoexecAnswer, alternative, autoexec, bootPath("AUTOEXEC.BAK"));
        if (replaced == kUpdated)
            logLine("new AUTOEXEC.BAT created\n");
        autoexecResult = replaced == kUpdated ? kCreated : kAlternative;
        return 0;
    }

    char drive = values.drive.empty() ? 'C' : values.drive[0];
    // Built from the same drive and root as the block's REM line and upper-cased like the lines it
    // is compared with. An installation under another root does not match and gets its own block.
    std::string marker = upperNoLeadingBlanks(formatText("REM %c:%s VOSKAN", drive, values.root.c_str()));
    const std::string exe = targetPath("EXE");
    std::string content, path;
    bool markerFound = false;
    TextLineReader reader(hostPath(autoexec));
    std::string line;
    // Stopping at the marker leaves content incomplete, which does no harm because that case
    // writes nothing from it.
    while (!markerFound && reader.readLine(line)) {
        if (yes(values.autoexecAnswer))
            content += line + "\r\n";
        std::string upper = upperNoLeadingBlanks(line);
        if (upper.find(marker) != std::string::npos)
            markerFound = true;
        // The number of characters to skip before the value: 4 after PATH, 5 after @PATH, 0 for a
        // line that is no PATH statement.
        size_t word = upper.rfind("PATH", 0) == 0 ? 4 : upper.rfind("@PATH", 0) == 0 ? 5 : 0;
        if (word == 0)
            continue;
        bool appends = upper.find("%PATH%") != std::string::npos;
        std::string text = statementValue(std::string_view(upper).substr(word), true);
        // Follows PATH through the file: "PATH=C:\DOS" and then "PATH=%PATH%;C:\BIN" give
        // "C:\DOS;C:\BIN", while a statement without %PATH% starts afresh.
        path = appends ? path + text : text;
        // Reaching 127 already warns, because the ';' before the new directory is not counted. For
        // C:\VOSKAN\EXE, 13 characters, a path of 113 still fits and 114 warns. The update goes on
        // after the key.
        if (path.size() + exe.size() >= 127) {
            logLine("\n");
            logLine(formatText("Warning: %s is appended to PATH\n", exe.c_str()));
            logLine("PATH limit of 127 bytes is exceeded\n");
            ui_.prompt("Hit any key to continue . . .       ");
            ui_.readKey();
        }
    }
    if (markerFound) {
        // The block is already there, so the empty alternative file goes and autoexecResult keeps
        // its value.
        std::error_code ec;
        fs::remove(hostPath(alternative), ec);
        logLine("no update to AUTOEXEC.BAT needed\n");
        return 0;
    }
    writeAll(hostPath(alternative), content + block);
    autoexecResult = replaceSystemFile(values.autoexecAnswer, alternative, autoexec, bootPath("AUTOEXEC.BAK"));
    return 0;
}

int Installer::updateConfigSys(const std::string &alternativeName) {
    const std::string alternative = bootPath(alternativeName), config = bootPath("CONFIG.SYS");
    if (!createAlternativeFile(alternative))
        return -1;
    const std::string statement = formatText("FILES = %d\r\n", kFileHandles);
    if (!exists(config)) {
        logLine("CONFIG.SYS not found\n");
        writeAll(hostPath(alternative), statement);
        int replaced = replaceSystemFile(values.configAnswer, alternative, config, bootPath("CONFIG.BAK"));
        configResult = replaced == kUpdated ? kCreated : kAlternative;
        return 0;
    }
    std::string content;
    long files = 0;
    TextLineReader reader(hostPath(config));
    std::string line;
    while (reader.readLine(line)) {
        if (yes(values.configAnswer))
            content += line + "\r\n";
        std::string upper = upperNoLeadingBlanks(line);
        // The last FILES line decides: "FILES = 30" is reduced to "30" and read as 30. Text that
        // does not start with a number reads as 0, which leads to an update.
        if (upper.rfind("FILES", 0) == 0)
            files = std::strtol(statementValue(std::string_view(upper).substr(5), false).c_str(), nullptr, 10);
    }
    if (files >= kFileHandles) {
        std::error_code ec;
        fs::remove(hostPath(alternative), ec);
        logLine("no update to CONFIG.SYS needed\n");
        return 0;
    }
    // The statement goes after the old lines, so an earlier, lower FILES line stays in the file.
    writeAll(hostPath(alternative), content + statement);
    configResult = replaceSystemFile(values.configAnswer, alternative, config, bootPath("CONFIG.BAK"));
    return 0;
}

std::string Installer::shellProfilePath() const {
    return hostPath(rootPath() + "voskan.sh");
}

std::string Installer::shellProfileCommand() const {
    return ". " + shellQuoted(shellProfilePath());
}

bool Installer::writeShellProfile() {
    std::string root = hostPath(rootPath());
    std::string exe = hostPath(targetPath("EXE"));
    if (root.empty() || exe.empty())
        return false;
    std::string text = "# The VOSKAN tool set in a shell: source this file with the command \".\".\n";
    text += "export VOSKAN=" + shellQuoted(root) + "\n";
    // Colons around both PATH and the directory make the pattern match a whole entry at either end
    // or in the middle, so reading the profile twice adds the directory once. Quoting keeps
    // pattern characters in the path literal.
    text += "case \":$PATH:\" in *:" + shellQuoted(exe) + ":*) ;; *) export PATH=\"$PATH\":" + shellQuoted(exe) +
            " ;; esac\n";
    if (!writeWholeFile(shellProfilePath(), text)) {
        logLine("Error: creating " + shellProfilePath() + "\n");
        return false;
    }
    return true;
}

// The results are not checked here, so a step that fails does not keep the next ones from running.
void Installer::updateStartupFiles() {
    ui_.prompt("Checking AUTOEXEC.BAT . . .             ");
    updateAutoexec(values.autoexecFile);
    ui_.prompt("Checking CONFIG.SYS  . . .              ");
    updateConfigSys(values.configFile);
    writeShellProfile();
}

} // namespace vosk::install
