/*
 * Cuts one tagged section out of the help lines, matching the heading without regard to letter
 * case or trailing blanks.
 */
#include "install/help_sections.h"

#include "platform/text.h"

namespace vosk::install {

std::vector<std::string> helpSection(const std::vector<std::string> &lines, std::string_view tag) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string &line : lines) {
        if (!line.empty() && line[0] == '*') {
            // The next heading ends the search, so a later section with the same tag isn't read.
            if (inside)
                break;
            size_t end = line.find_last_not_of(" \t\r");
            inside = equalsNoCase(std::string_view(line).substr(0, end + 1), tag);
            continue;
        }
        if (inside)
            section.push_back(line);
    }
    return section;
}

} // namespace vosk::install
