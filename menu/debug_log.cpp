// The design's debug log <design>.dbg under "-D": the command line and the
// commands the shell runs.
#include <cstdio>

#include "menu/shell.h"
#include "platform/dos_path.h"

namespace vosk::menu {

// Zero stops tracing and forgets the log's name. Any other flag only records the name and opens
// nothing; that is left to openDebugLog.
void Shell::resetDebugLog(int flag) {
    if (flag == 0) {
        traceActive = false;
        debugTrace = false;
        closeDebugLog();
        debugLogName.clear();
        return;
    }
    debugLogName = replaceExtension(designName, ".dbg");
}

void Shell::openDebugLog() {
    if (!traceActive || !(resumeCode == 0 || (resumeCode == 9 && !commandDesignName.empty())))
        return;
    std::string name = replaceExtension(designName, ".dbg");
    // The previous log is closed before its file may be removed and its pointer replaced.
    closeDebugLog();
    auto host = dosToHostPath(name);
    if (name == debugLogName && host)
        std::remove(host->c_str()); // each fresh start of a design begins an empty log
    debugLogName = name;
    // Append mode keeps the log of a design whose name was not the recorded one. If opening fails,
    // tracing is switched off and later calls return at once.
    debugLogFile = host ? std::fopen(host->c_str(), "a+") : nullptr;
    if (!debugLogFile)
        traceActive = false;
}

void Shell::closeDebugLog() {
    if (debugLogFile)
        std::fclose(debugLogFile);
    // Clearing the pointer makes a second close harmless and silences the two log functions.
    debugLogFile = nullptr;
}

void Shell::logCommand(const char *traceName, int argc, char **argv) {
    if (!debugLogFile)
        return;
    std::fprintf(debugLogFile, "%s\n<COMMAND> ", traceName);
    for (int i = 0; i < argc; ++i)
        std::fprintf(debugLogFile, "%s ", argv[i]);
    std::fputc('\n', debugLogFile);
    // Flushed after each record so that the text doesn't wait in the buffer until the log is
    // closed.
    std::fflush(debugLogFile);
}

void Shell::logSystem(const char *traceName, const std::string &command) {
    if (!debugLogFile)
        return;
    std::fprintf(debugLogFile, "%s\n<SYSTEM> %s\n", traceName, command.c_str());
    std::fflush(debugLogFile);
}

} // namespace vosk::menu
