// "INSTALL.VKN", the installer's help and choice lists: sections that begin
// with a line "*NAME" and run to the next line that begins with '*'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vosk::install {

// The lines of section tag ("*HELPMODE"), without its heading; empty when
// the file has no such section.
std::vector<std::string> helpSection(const std::vector<std::string> &lines, std::string_view tag);

} // namespace vosk::install
