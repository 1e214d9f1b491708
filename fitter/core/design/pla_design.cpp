// The parsed design's header texts, banner and origin detection.
#include "fitter/core/design/pla_design.h"

#include <algorithm>

#include "fitter/core/messages/msgsys.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

namespace vosk {

// Stores and serves the design's texts: the placement file name lives in the option block, the
// other headers in headers_. outputFileName and readToolLine read them through header(), so
// readToolLine returns 1 until the input file name is set. What it finds in that file ends up in
// the origin byte.
void PLAdsgn::logBanner(const std::string &banner) {
    msgSys().logText(banner);
}

const char *PLAdsgn::header(Header which) const {
    const std::optional<std::string> &text = which == kPlacementFileName ? options.placementFileName : headers_[which];
    // The pointer leads into the stored string, so a later setHeader for the same header can leave
    // it dangling.
    return text ? text->c_str() : nullptr;
}

void PLAdsgn::setHeader(Header which, std::string_view text) {
    std::optional<std::string> &slot = which == kPlacementFileName ? options.placementFileName : headers_[which];
    slot = std::string(text);
}

std::string PLAdsgn::outputFileName(std::string_view extension) const {
    const char *input = header(kInputFileName);
    const char *name = header(kDesignFileName);
    // A design file name without a name of its own ("/") leaves the input's.
    if (!name || fileStem(name).empty())
        name = input;
    if (!name || fileStem(name).empty())
        return "";
    return designOutputName(input ? input : "", name, extension);
}

int readToolLine(PLAdsgn &design) {
    const char *inputName = design.header(PLAdsgn::kInputFileName);
    std::optional<std::string> hostPath = inputName ? dosToHostPath(inputName) : std::nullopt;
    if (!hostPath)
        return 1;
    TextLineReader reader(*hostPath);
    if (!reader.isOpen())
        return 1;
    std::string line;
    while (reader.readLine(line)) {
        if (line.find_first_not_of(" \t\n") == std::string::npos)
            continue;
        std::transform(line.begin(), line.end(), line.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
        size_t tool = line.find("TOOL");
        // The search for ZAQ starts past the four letters of TOOL, so only a later ZAQ counts:
        // "zaq tool" sets the origin value to 1, "tool zaq" leaves it unchanged.
        if (tool != std::string::npos && line.find("ZAQ", tool + 4) == std::string::npos)
            design.setOriginValue(1);
        break;
    }
    return 0;
}

} // namespace vosk
