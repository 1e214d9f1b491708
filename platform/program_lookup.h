// Finding a program the way a DOS command line names it. The name may be a
// DOS-style or a host path; "VOSKFITR.EXE" finds the host program VOSKFITR.
// A name without a directory is looked up along PATH only, never in the
// current directory, so a file dropped into a work directory cannot stand in
// for a tool.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vosk {

// True for a regular file (links followed) that this process may execute.
bool isExecutableFile(const std::string &hostPath);

// The host path of the program that name stands for, or nothing. The name
// loses its trailing blanks and goes through the DOS path layer; in its
// directory (or in each absolute PATH entry, for a bare name) the tries are:
// the exact name, the name whatever its letter case, then the name without
// a final ".EXE" or ".COM" (any case), exact and whatever its case.
std::optional<std::string> findProgram(std::string_view name);

// The words of a command tail, split at runs of blanks and tabs.
std::vector<std::string> splitWords(std::string_view text);

} // namespace vosk
