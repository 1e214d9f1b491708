// Reading one input file as a whole: open it, bind the scanner, parse, and
// give the design file name and the JEDEC file name their defaults.

#include "fitter/core/reader/pla_reader.h"

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/scanner/scanner.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

#include <cstdio>
#include <memory>

namespace vosk {

std::string jedecFileName(const std::string &inputFile, const std::string &name) {
    return designOutputName(inputFile, name, ".JED");
}

int readPlaFile(PLAinput &reader, PLAdsgn &design) {
    reader.design = &design;
    const char *inputName = design.header(PLAdsgn::kInputFileName);
    if (!inputName || !*inputName) {
        msgSys().overrideSeverity(SEV_FATAL).msg(5026).apply(endMsg);
        return 1;
    }
    // Copied so that the name remains usable for the defaults below, whatever the parse does to
    // the headers.
    const std::string input = inputName;
    const std::optional<std::string> hostPath = dosToHostPath(input);
    // A name that has no host path leaves the pointer null and ends in the same fatal message as a
    // failed open. The deleter closes the file on return, after the parse has finished with it.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(hostPath ? openForReading(*hostPath, "r") : nullptr,
                                                          &std::fclose);
    if (!file) {
        msgSys().overrideSeverity(SEV_FATAL).msg(5027).putString(input).apply(endMsg);
        return 1;
    }
    startScanner(file.get());
    const int result = yyparse(reader);

    // Runs even when the parse failed, and must come before the JEDEC step, which falls back on
    // this header. With neither header set, both names derive from the input file name.
    if (!design.header(PLAdsgn::kDesignFileName))
        design.setHeader(PLAdsgn::kDesignFileName, input);
    const char *jedec = design.header(PLAdsgn::kJedecFileName);
    design.setHeader(PLAdsgn::kJedecFileName,
                     jedecFileName(input, jedec ? jedec : design.header(PLAdsgn::kDesignFileName)));
    return result;
}

} // namespace vosk
